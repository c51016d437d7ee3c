// Animation state blocks as read, and the state registry: triggers, curves, failures, merging,
// starting and queueing, removal with the widget.
#include <cmath>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_state_support.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"

namespace
{

using GuiStateBlocks = CGuiTest;

// The plainest block, read but not registered: the reserved name selects the trigger, and a bare
// property becomes an animation.
TEST_F(GuiStateBlocks, AShowBlockReadsItsTriggerDurationAndOneAlphaAnimation)
{
    CRecordingWidget* widget = Make("w");
    bool ok = false;
    const SVlmGuiWidgetStateDesc state = ReadGuiState(
        widget, "_show", {MakeGuiProperty("alpha", 0.0f), MakeGuiProperty("duration", 0.3f)}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(state.widget, widget);
    EXPECT_EQ(state.trigger, GUI_STATE_SHOW);
    EXPECT_EQ(state.name, "_show");
    EXPECT_TRUE(state.durationGiven);
    // Whether a time was given is kept apart from its value, because merging two blocks must tell
    // a missing delay from a delay of zero.
    EXPECT_FALSE(state.delayGiven);
    EXPECT_FLOAT_EQ(state.duration, 0.3f);
    ASSERT_EQ(state.animations.GetSize(), 1);
    EXPECT_EQ(state.animations[0].type, GUI_ANIMATION_ALPHA);
    EXPECT_EQ(state.animations[0].GetFloat(0), 1.0f);
    // The alpha from the block lands in slot 1. Slot 0 reads 1 here, so the two must not be
    // confused.
    EXPECT_EQ(state.animations[0].GetFloat(1), 0.0f);
    EXPECT_EQ(state.animations[0].curve.kind, SVlmGuiAnimationCurve::kLinear);
}

// Covers the mapping from name to trigger, and which names are reported. The triggers are written
// as plain numbers, so the test also pins the order of the enumeration.
TEST_F(GuiStateBlocks, NamesGiveTheirTriggersAndReservedUnknownNamesAreLogged)
{
    struct Case
    {
        const char* name;
        int32_t trigger;
        bool logged;
    };
    // 12 is the result for a name without a built-in trigger. "foo" gets it silently, while "_foo"
    // is logged for its underscore. "_Show" shows that matching is case-sensitive.
    const Case cases[] = {
        {"_show", 0, false},        {"_hide", 1, false},
        {"_mouse_enter", 2, false}, {"_mouse_hierarchy_leave", 5, false},
        {"_mouse_click", 8, false}, {"_sub_item_removed", 11, false},
        {"_foo", 12, true},         {"foo", 12, false},
        {"_Show", 12, true},
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case, so that a message from an earlier name cannot satisfy a later
        // check.
        CLogCapture log;
        const SVlmGuiWidgetStateDesc state = ReadGuiState(Make("w"), c.name, {});
        EXPECT_EQ(state.trigger, c.trigger) << c.name;
        EXPECT_EQ(log.Contains(LOG_CHANNEL_ERROR, "Names starting with '_' are reserved by the engine"),
                  c.logged)
            << c.name;
    }
    CLogCapture log;
    ReadGuiState(Make("w"), "_foo", {});
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Unknown widget state: \"_foo\". Names starting with '_' are "
                                                "reserved by the engine"));
}

// A bezier at the level of the state is a default for its animations, wherever it stands among the
// properties. A curve inside an animation block takes precedence over it.
TEST_F(GuiStateBlocks, ABezierReachesEveryAnimationWithoutItsOwnWhereverItStands)
{
    const CColor ease = Curve(0.25f, 0.1f, 0.25f, 1.0f);
    const CColor own = Curve(0.5f, 0.0f, 0.5f, 1.0f);
    // The state's bezier comes after three animations and before the fourth, so it has to reach
    // both backwards and forwards.
    const SVlmGuiWidgetStateDesc state = ReadGuiState(
        Make("w"), "fade",
        {MakeGuiProperty("alpha", 0.5f),
         MakeGuiProperty("animation",
                         GuiBlock("", {MakeGuiProperty("scale", 2.0f), MakeGuiProperty("bezier", own)})),
         MakeGuiProperty("size", Pixels(10.0f, 20.0f)), MakeGuiProperty("bezier", ease),
         MakeGuiProperty("position_x", 4.0f)});
    ASSERT_EQ(state.animations.GetSize(), 4);
    // One row per animation in the order of the block: alpha, scale, size, position_x. The second
    // row differs because the scale animation brought its own curve.
    const float expected[4][4] = {{0.25f, 0.1f, 0.25f, 1.0f},
                                  {0.5f, 0.0f, 0.5f, 1.0f},
                                  {0.25f, 0.1f, 0.25f, 1.0f},
                                  {0.25f, 0.1f, 0.25f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(state.animations[i].curve.kind, SVlmGuiAnimationCurve::kBezier) << i;
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(state.animations[i].curve.values[v], expected[i][v]) << i << " " << v;
    }
    EXPECT_EQ(state.animations[2].type, GUI_ANIMATION_SIZE);
    EXPECT_EQ(state.animations[2].GetTarget(), CVector2f(10.0f, 20.0f));
    EXPECT_EQ(state.animations[3].type, GUI_ANIMATION_POSITION_X);
    // The target of position_x is in slot 2, whereas alpha has its target in slot 1. Which slot to
    // read depends on the animation type.
    EXPECT_EQ(state.animations[3].GetFloat(2), 4.0f);
}

// Feeds single properties to the reader and checks three separate outcomes: the return value, the
// animations left in the state and the message logged.
TEST_F(GuiStateBlocks, ReadsThatFailOrDropAnAnimationSayWhy)
{
    CVlmGuiPercentValue<2> percent = Pixels(0.5f, 10.0f);
    // One component in percent is enough to make the property unsupported; y stays in pixels.
    percent.percent[0] = true;
    // `ok` and `animations` are independent. A percent position fails yet leaves an entry behind,
    // while an animation holding just a bezier reads as true and is dropped. A null message means
    // that nothing at all may be logged.
    struct Case
    {
        const char* what;
        SVlmGuiProperty property;
        bool ok;
        int animations;
        const char* message;
    };
    const Case cases[] = {
        {"percent position", MakeGuiProperty("position", percent), false, 1,
         "Invalid property for animation - percent position is unsupported"},
        {"percent size", MakeGuiProperty("size", percent), false, 1,
         "Invalid property for animation - percent size is unsupported"},
        {"animation of only a bezier",
         MakeGuiProperty("animation", GuiBlock("", {MakeGuiProperty("bezier", Curve(0, 0, 1, 1))})), true, 0,
         "Animation has invalid animation type"},
        {"two properties in one animation",
         MakeGuiProperty("animation", GuiBlock("", {MakeGuiProperty("alpha", 0.0f),
                                                    MakeGuiProperty("position", Pixels(1, 2))})),
         true, 1, "Animation already has an animation type"},
        {"unknown key", MakeGuiProperty("widgetid", CString("x")), false, 0, nullptr},
        {"wrong type", MakeGuiProperty("duration", CString("long")), false, 0, "property has wrong type"},
        {"null sound",
         MakeGuiProperty("start_sound",
                         GuiBlock("", {MakeGuiProperty("soundeffect", (CVlmAudio2EventInfo*)nullptr)})),
         false, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        SVlmGuiWidgetStateDesc state;
        state.widget = Make("w");
        // Goes through the reader for one property, as reading a whole block would not show which
        // property gave which result.
        EXPECT_EQ(ReadWidgetStateProperty(state, c.property), c.ok) << c.what;
        EXPECT_EQ(state.animations.GetSize(), c.animations) << c.what;
        EXPECT_TRUE(state.startSounds.IsEmpty()) << c.what;
        if (c.message)
            EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.message)) << c.what;
        else
            EXPECT_EQ(log.GetMessages().size(), 0u) << c.what;
    }
    // Two properties in one animation: the later one wins.
    SVlmGuiWidgetStateDesc state;
    // Refers to the table by position, so a case inserted before the fourth one would shift what
    // is read here.
    ReadWidgetStateProperty(state, cases[3].property);
    EXPECT_EQ(state.animations[0].type, GUI_ANIMATION_POSITION);
    EXPECT_EQ(state.animations[0].GetTarget(), CVector2f(1.0f, 2.0f));
}

// Checks the properties that do more than move the widget, including nested blocks whose own name
// carries meaning: the texture to modify and the sound parameter.
TEST_F(GuiStateBlocks, TextureSoundAndTimingPropertiesAreKept)
{
    std::vector<std::string> played;
    CRecordingAudioEventInfo click(played, "event:/click");
    const SVlmGuiWidgetStateDesc state = ReadGuiState(
        Make("w"), "glow",
        {MakeGuiProperty("delay", 0.5f), MakeGuiProperty("next", CString("fade")),
         MakeGuiProperty("trigger_on_create", true),
         MakeGuiProperty("modify_texture",
                         GuiBlock("shine", {MakeGuiProperty("alpha", 0.25f),
                                            MakeGuiProperty("translate_uv", CVector2f(0.5f, 1.0f)),
                                            MakeGuiProperty("rotate_uv", 90.0f)})),
         MakeGuiProperty("frame", int32_t(3)),
         MakeGuiProperty(
             "end_sound",
             GuiBlock(
                 "", {MakeGuiProperty("soundeffect", static_cast<CVlmAudio2EventInfo*>(&click)),
                      MakeGuiProperty("soundparam", GuiBlock("pitch", {MakeGuiProperty("value", 2.0f)}))}))});
    EXPECT_TRUE(state.delayGiven);
    EXPECT_FLOAT_EQ(state.delay, 0.5f);
    EXPECT_EQ(state.next, "fade");
    EXPECT_TRUE(state.triggerOnCreate);
    ASSERT_EQ(state.animations.GetSize(), 2);
    const SVlmGuiTextureModification& texture = state.animations[0].textureModification;
    EXPECT_EQ(state.animations[0].type, GUI_ANIMATION_MODIFY_TEXTURE);
    EXPECT_EQ(texture.name, "shine");
    EXPECT_EQ(texture.alpha, 0.25f);
    EXPECT_EQ(texture.translateUv, CVector2f(0.5f, 1.0f));
    // The block gives degrees and the state keeps radians: 90 becomes pi / 2.
    EXPECT_FLOAT_EQ(texture.rotateUv, 1.5707964f);
    // Reading records the texture's name alone; its index stays at -1.
    EXPECT_EQ(texture.index, -1);
    EXPECT_EQ(state.animations[1].type, GUI_ANIMATION_FRAME);
    // The frame number is an integer in slot 0, so it is read with GetInt and not from the slot
    // that alpha uses.
    EXPECT_EQ(state.animations[1].GetInt(0), 3);
    ASSERT_EQ(state.endSounds.GetSize(), 1);
    // The state points at the very event info it was given, so that object has to outlive the
    // state.
    EXPECT_EQ(state.endSounds[0].eventInfo, &click);
    ASSERT_EQ(state.endSounds[0].params.GetSize(), 1);
    EXPECT_EQ(state.endSounds[0].params[0].name, "pitch");
    EXPECT_EQ(state.endSounds[0].params[0].value, 2.0f);
}

// The four values are the two control points (0.25, 0.1) and (0.25, 1) of the CSS `ease` curve.
// Time is the x coordinate, so the curve parameter has to be solved for first. For t = 0.5 it is
// about 0.7, where y is about 0.019 + 0.441 + 0.343 = 0.80. Using t itself as the parameter would
// give other values.
TEST_F(GuiStateBlocks, CurvesEaseAsCssTimingFunctions)
{
    SVlmGuiAnimationCurve ease;
    ease.kind = SVlmGuiAnimationCurve::kBezier;
    const float values[4] = {0.25f, 0.1f, 0.25f, 1.0f};
    for (int i = 0; i < 4; ++i)
        ease.values[i] = values[i];
    struct Case
    {
        float t;
        float eased;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.4094f}, {0.5f, 0.8024f}, {0.75f, 0.9604f}, {1.0f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ease.Evaluate(c.t), c.eased, 1e-3f) << c.t;
    // A curve that was never given a kind is linear and returns its input unchanged.
    EXPECT_EQ(SVlmGuiAnimationCurve().Evaluate(0.3f), 0.3f);
}

// ---- Registry

class GuiStateRegistry : public CGuiTest
{
protected:
    // A callback that counts its runs.
    static VlmGuiStateCallbacks::Function Counter(int& count)
    {
        // Holds a reference to the counter, so the variable must live until the callback can no
        // longer run, queued runs included.
        return [&count](CVlmGuiWidget*) { ++count; };
    }
};

// Registering a name twice on one widget updates the first state in place. Animations are matched
// by type, and times are replaced where the second block gives them.
TEST_F(GuiStateRegistry, ASecondBlockOfTheSameNameMergesIntoTheFirst)
{
    CRecordingWidget* widget = Make("w");
    std::vector<std::string> played;
    CRecordingAudioEventInfo click(played, "event:/click");
    const int32_t first = AddGuiState(
        widget, "_mouse_enter",
        {MakeGuiProperty("alpha", 0.5f), MakeGuiProperty("duration", 0.2f), MakeGuiProperty("delay", 0.1f)});
    SVlmGuiWidgetStateDesc second = ReadGuiState(
        widget, "_mouse_enter",
        {MakeGuiProperty("alpha", 0.8f), MakeGuiProperty("scale", 1.5f), MakeGuiProperty("duration", 0.4f),
         MakeGuiProperty(
             "start_sound",
             GuiBlock("", {MakeGuiProperty("soundeffect", static_cast<CVlmAudio2EventInfo*>(&click))}))});
    int finished = 0;
    second.onFinish.Add(widget, Counter(finished));
    // The index of the first block comes back, so indices handed out before the merge stay valid.
    EXPECT_EQ(AddWidgetState(second, {}, {}), first);

    const SVlmGuiWidgetState* state = GetWidgetState(first);
    ASSERT_NE(state, nullptr);
    // Alpha occurs in both blocks and is replaced by 0.8, while scale is new and is appended,
    // which makes two animations rather than three.
    ASSERT_EQ(state->animations.GetSize(), 2);
    EXPECT_EQ(state->animations[0].type, GUI_ANIMATION_ALPHA);
    EXPECT_EQ(state->animations[0].GetFloat(1), 0.8f);
    EXPECT_EQ(state->animations[1].type, GUI_ANIMATION_SCALE);
    EXPECT_FLOAT_EQ(state->duration, 0.4f);
    // The second block gave no delay, so the 0.1 s of the first stays, whereas its duration of 0.4
    // s replaced 0.2 s.
    EXPECT_FLOAT_EQ(state->delay, 0.1f);
    // The merge takes over the finish callback of the second block but not its start sound.
    EXPECT_TRUE(state->startSounds.IsEmpty());
    EXPECT_EQ(state->onFinish.GetCount(), 1);
    EXPECT_EQ(FindWidgetStateByTrigger(widget, GUI_STATE_MOUSE_ENTER), first);
    EXPECT_EQ(FindWidgetStateByTrigger(widget, GUI_STATE_MOUSE_LEAVE), -1);
    EXPECT_FALSE(state->running);

    // A merging block that starts on creation starts the merged state.
    SVlmGuiWidgetStateDesc third =
        ReadGuiState(widget, "_mouse_enter", {MakeGuiProperty("trigger_on_create", true)});
    EXPECT_EQ(AddWidgetState(third, {}, {}), first);
    // Nothing called StartWidgetState here; trigger_on_create alone set the existing state going.
    EXPECT_TRUE(IsWidgetStateRunning(first));
}

// Starting a state only queues work for the next update. Whether the start callback is queued
// along with it depends on the delay and on the fraction left to play.
TEST_F(GuiStateRegistry, StartingQueuesTheStartAndOnStartOnlyWhenItPlaysAtOnce)
{
    CRecordingWidget* widget = Make("w");
    struct Case
    {
        float delay;
        float fraction;
        int queuedCallbacks;
    };
    // A full start with a delay has to wait, so no callback is queued. With 0.4 left the state
    // resumes part-way and skips the delay, so the callback is queued. Without a delay it is
    // queued as well.
    const Case cases[] = {{0.5f, 1.0f, 0}, {0.5f, 0.4f, 1}, {0.0f, 1.0f, 1}};
    for (const Case& c : cases)
    {
        SVlmGuiWidgetStateDesc description = ReadGuiState(
            widget, "pulse", {MakeGuiProperty("delay", c.delay), MakeGuiProperty("alpha", 0.0f)});
        int started = 0;
        description.onStart.Add(widget, Counter(started));
        const int32_t index = AddWidgetState(description, {}, {});
        // Counts are compared as differences, so that whatever else the registry holds does not
        // matter.
        const SVlmGuiStateRegistryCounts before = GetWidgetStateRegistryCounts();
        EXPECT_TRUE(StartWidgetState(index, c.fraction));
        EXPECT_TRUE(StartWidgetState(index, c.fraction)) << "a running state starts again without effect";
        const SVlmGuiStateRegistryCounts after = GetWidgetStateRegistryCounts();
        // One start for two calls: the second returned true but queued nothing.
        EXPECT_EQ(after.pendingStarts - before.pendingStarts, 1) << c.delay << " " << c.fraction;
        EXPECT_EQ(after.pendingCallbacks - before.pendingCallbacks, c.queuedCallbacks)
            << c.delay << " " << c.fraction;
        // The callback sits in the queue and does not run inside StartWidgetState; that takes an
        // update.
        EXPECT_EQ(started, 0);
        // Drops the queued start and callback too. The callback refers to `started`, which ends
        // with this pass. Without the removal, the next pass would also merge into this "pulse"
        // instead of registering a new one.
        RemoveWidgetStates(widget);
        EXPECT_EQ(GetWidgetStateRegistryCounts().pendingStarts, before.pendingStarts);
        EXPECT_EQ(GetWidgetStateRegistryCounts().pendingCallbacks, before.pendingCallbacks);
    }
    // -1 is what the lookups return when they find no state, so a failed lookup can be passed
    // straight on.
    EXPECT_FALSE(StartWidgetState(-1, 1.0f));
}

// The successor's name is resolved at the start, not at registration, so the two states may be
// registered in either order.
TEST_F(GuiStateRegistry, TheNextStateIsFoundAtTheFirstStartAfterItsRegistration)
{
    CRecordingWidget* widget = Make("w");
    const int32_t first = AddGuiState(widget, "first", {MakeGuiProperty("next", CString("second"))});
    StartWidgetState(first, 1.0f);
    EXPECT_EQ(GetWidgetState(first)->nextIndex, -1);
    // Needed because starting a running state has no effect, and the name would then not be looked
    // up again.
    InterruptWidgetState(first);
    const int32_t second = AddGuiState(widget, "second", {});
    StartWidgetState(first, 1.0f);
    EXPECT_EQ(GetWidgetState(first)->nextIndex, second);
}

TEST_F(GuiStateRegistry, InterruptingRunsFinishCallbacksOnlyOfARunningStateAndSwitchingHandsOnItsProgress)
{
    CRecordingWidget* widget = Make("w");
    SVlmGuiWidgetStateDesc enter = ReadGuiState(widget, "_mouse_enter", {MakeGuiProperty("alpha", 0.0f)});
    int finished = 0;
    enter.onFinish.Add(widget, Counter(finished));
    const int32_t enterIndex = AddWidgetState(enter, {}, {});
    const int32_t leaveIndex = AddGuiState(widget, "_mouse_leave", {MakeGuiProperty("alpha", 1.0f)});

    // The state is not running, so there is nothing to finish: the result is the full 1 and the
    // callback is left alone.
    EXPECT_EQ(InterruptWidgetState(enterIndex), 1.0f);
    EXPECT_EQ(finished, 0);
    // The state switched from is not running, yet the switch still starts the other one.
    EXPECT_TRUE(SwitchWidgetState(widget, GUI_STATE_MOUSE_ENTER, GUI_STATE_MOUSE_LEAVE));
    EXPECT_TRUE(IsWidgetStateRunning(leaveIndex));
    EXPECT_TRUE(SwitchWidgetState(widget, GUI_STATE_MOUSE_LEAVE, GUI_STATE_MOUSE_ENTER));
    EXPECT_FALSE(IsWidgetStateRunning(leaveIndex));
    EXPECT_TRUE(IsWidgetStateRunning(enterIndex));
    // No update has played since the start, so all of the state is still to come. As it was
    // running this time, the finish callback runs, directly within the call.
    EXPECT_EQ(InterruptWidgetState(enterIndex), 1.0f);
    EXPECT_EQ(finished, 1);
    // The widget has no state for the press trigger, so there is nothing to switch to.
    EXPECT_FALSE(SwitchWidgetState(widget, GUI_STATE_MOUSE_LEAVE, GUI_STATE_MOUSE_PRESS));
}

// Destroying a widget must clear its states, its queued starts and its names, and hand the indices
// back for reuse.
TEST_F(GuiStateRegistry, ADestroyedWidgetsStatesAreForgottenAndTheLastFreedIndexIsReusedFirst)
{
    CRecordingWidget* widget = Make("w");
    const int32_t show = AddGuiState(widget, "_show", {MakeGuiProperty("alpha", 1.0f)});
    const int32_t named = AddGuiState(widget, "glow", {MakeGuiProperty("alpha", 0.5f)});
    // Leaves a start in the queue, so that the destruction has a pending entry to remove as well.
    StartWidgetState(named, 1.0f);
    CVlmGuiWidget::Destroy(widget);

    EXPECT_EQ(FindWidgetStateByName(widget, "glow"), -1);
    EXPECT_EQ(FindWidgetStateByTrigger(widget, GUI_STATE_SHOW), -1);
    EXPECT_EQ(GetWidgetState(show), nullptr);
    EXPECT_EQ(GetWidgetState(named), nullptr);
    const SVlmGuiStateRegistryCounts counts = GetWidgetStateRegistryCounts();
    EXPECT_EQ(counts.pendingStarts, 0);
    EXPECT_EQ(counts.stateCopies, 0);

    CRecordingWidget* other = Make("other");
    const int32_t reused = AddGuiState(other, "any", {});
    const int32_t again = AddGuiState(other, "more", {});
    // Freed in the name table's order; whichever went last comes back first.
    EXPECT_TRUE((reused == show && again == named) || (reused == named && again == show));
    // The same index now belongs to another widget. An index kept after its widget is destroyed
    // may therefore name a different state.
    EXPECT_EQ(GetWidgetState(reused)->widget, other);
}

// A hover callback has no path of its own: it becomes a state named after the trigger, and its
// statement runs as that state's start callback.
TEST_F(GuiStateRegistry, HoverCallbacksBecomeStatesThatRunTheirStatementOnStart)
{
    CVlmDataFactory dataFactory;
    SetDataFactory(&dataFactory);
    // Static so that the lambda below can reach it without a capture. It is reset on the next line
    // because a static keeps its value if the test is repeated in one process.
    static int s_entered = 0;
    s_entered = 0;
    RegisterTypeDataFunction<CVlmGuiWidget, void>(
        "CountEnter", nullptr, nullptr, nullptr,
        [](void*, void*, const SVlmDataCallArguments&)
        {
            ++s_entered;
            return true;
        },
        0);
    CRecordingWidget* widget = Make("w");
    SVlmGuiCallback callback{LookupToken("onmouseenter"), {}};
    const char* text = "VlmGuiWidget.CountEnter";
    ASSERT_TRUE(dataFactory.BuildStatement(text, static_cast<int>(strlen(text)), callback.statement, true));
    EXPECT_TRUE(widget->SetCallbackProperty(callback));
    // The statement needs an object to be called on, so the contexts are set up before the event
    // arrives.
    AddWidgetCallbackDataContexts(widget, std::vector<SVlmGuiCallback>{callback});
    SetWidgetOwnDataContext(widget);

    const int32_t index = FindWidgetStateByTrigger(widget, GUI_STATE_MOUSE_ENTER);
    ASSERT_GE(index, 0);
    EXPECT_EQ(GetWidgetState(index)->name, "_mouse_enter");
    CVlmGuiMouseEnterEvent enter(nullptr);
    widget->HandleEvent(enter);
    EXPECT_TRUE(IsWidgetStateRunning(index));
    // The event merely queued the start callback. An update of zero seconds is enough to run it.
    UpdateWidgetAnimations(context, 0.0f);
    EXPECT_EQ(s_entered, 1);
    // The widget goes while the factory that built its statement is still set. The factory is a
    // local, so the global pointer to it is cleared before it goes out of scope.
    CVlmGuiWidget::Destroy(widget);
    SetDataFactory(nullptr);
}

} // namespace
