// The per-frame player of animation states, driven with explicit seconds: fades that show and hide
// widgets, reversals, delays, curves, the animated properties, sounds, time scale 0 and widgets that
// go away or appear while states play.
#include <algorithm>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_state_support.h"
#include "vlm_gui/vlm_gui_static_registrations.h"

namespace
{

// Drives the player alone: widgets come from the base fixture, and time passes only as far as a
// test says.
class GuiStatePlayer : public CGuiTest
{
protected:
    // The time scale is a global that one test leaves at 2, so it is put back here for whichever
    // test runs next.
    ~GuiStatePlayer() override { g_guiAnimationTimeScale = 1.0f; }

    // Goes straight to the animation update instead of a whole context update, so no data binding
    // or clock takes part.
    void Play(float seconds) { UpdateWidgetAnimations(context, seconds); }

    // A widget with a 0.3 s fade in and out.
    CRecordingWidget* Fading(const char* name = "w")
    {
        CRecordingWidget* widget = Make(name);
        AddGuiState(widget, "_show", {MakeGuiProperty("alpha", 1.0f), MakeGuiProperty("duration", 0.3f)});
        AddGuiState(widget, "_hide", {MakeGuiProperty("alpha", 0.0f), MakeGuiProperty("duration", 0.3f)});
        return widget;
    }
};

// Follows one hide from request to end: visibility is held back until the fade is over, and the
// finish callback runs a single time.
TEST_F(GuiStatePlayer, AHideFadesOutAndHidesTheWidgetWhenItEnds)
{
    CRecordingWidget* widget = Fading();
    int finished = 0;
    GetWidgetState(FindWidgetStateByTrigger(widget, GUI_STATE_HIDE))
        ->onFinish.Add(this,
                       [&](CVlmGuiWidget* finishedWidget)
                       {
                           EXPECT_EQ(finishedWidget, widget);
                           ++finished;
                       });
    // The widget is already visible, so its show state is due to apply its targets at the next
    // update. This empty update settles that before the hide is asked for.
    Play(0.0f);
    widget->SetVisible(false);
    EXPECT_TRUE(widget->IsVisible()) << "the state takes the change over";
    // 0.2 of 0.3 s is two thirds of the way, so alpha is 1 - 2/3 = 1/3.
    Play(0.2f);
    EXPECT_NEAR(widget->GetAlpha(), 1.0f / 3.0f, 1e-4f);
    EXPECT_TRUE(widget->IsVisible());
    // The total of 0.31 s runs past the end. Alpha lands on the target itself, which is why it is
    // compared exactly.
    Play(0.11f);
    EXPECT_EQ(widget->GetAlpha(), 0.0f);
    EXPECT_FALSE(widget->IsVisible());
    EXPECT_EQ(finished, 1);
    Play(0.5f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(IsWidgetStateRunning(FindWidgetStateByTrigger(widget, GUI_STATE_HIDE)));
}

// A reversed fade must not jump: the hide takes over at the alpha the show had reached and needs
// just as long as the show had played.
TEST_F(GuiStatePlayer, AShowInterruptedPartWayHandsItsProgressToTheHide)
{
    CRecordingWidget* widget = Fading();
    Play(0.0f);
    widget->SetVisible(false);
    // Overshoots the 0.3 s on purpose, so that rounding cannot leave the hide unfinished.
    Play(0.31f);
    ASSERT_FALSE(widget->IsVisible());

    widget->SetVisible(true);
    // An update of zero seconds is enough to process the queued start, while alpha stays at the
    // hide's 0.
    Play(0.0f);
    EXPECT_TRUE(widget->IsVisible()) << "a show makes the widget visible as it starts";
    // 0.12 of 0.3 s gives alpha 0.4.
    Play(0.12f);
    EXPECT_NEAR(widget->GetAlpha(), 0.4f, 1e-4f);
    const int32_t show = FindWidgetStateByTrigger(widget, GUI_STATE_SHOW);
    const int32_t hide = FindWidgetStateByTrigger(widget, GUI_STATE_HIDE);

    // The reversal: the hide resumes at 0.4 of the way and ends 0.12 s later.
    widget->SetVisible(false);
    EXPECT_FALSE(IsWidgetStateRunning(show));
    EXPECT_TRUE(IsWidgetStateRunning(hide));
    // Starting from 0.4, another 0.06 s takes off 0.06 / 0.3 = 0.2 and leaves 0.2. A hide that
    // started afresh from full alpha would stand at 0.8.
    Play(0.06f);
    EXPECT_NEAR(widget->GetAlpha(), 0.2f, 1e-4f);
    EXPECT_TRUE(widget->IsVisible());
    Play(0.06f);
    EXPECT_FALSE(widget->IsVisible());
    EXPECT_FALSE(IsWidgetStateRunning(hide));
}

// A show on a visible widget, or a hide on a hidden one, has nothing to play, so its targets are
// set directly. The starting values here contradict the targets to make that visible.
TEST_F(GuiStatePlayer, AStateOfAWidgetAlreadyAtItsEndAppliesItsTargetsAtTheNextUpdate)
{
    CRecordingWidget* visible = Make("visible");
    visible->SetAlpha(0.0f);
    AddGuiState(visible, "_show", {MakeGuiProperty("alpha", 1.0f), MakeGuiProperty("duration", 0.3f)});
    CRecordingWidget* hidden = Make("hidden");
    hidden->SetVisible(false);
    AddGuiState(hidden, "_hide", {MakeGuiProperty("scale", 0.5f), MakeGuiProperty("duration", 0.3f)});
    // The counterexample: this widget is visible, so its hide must wait. Were the hide applied
    // anyway, alpha would become 1.
    CRecordingWidget* other = Make("other");
    other->SetAlpha(0.0f);
    AddGuiState(other, "_hide", {MakeGuiProperty("alpha", 1.0f)});

    Play(0.0f);
    EXPECT_EQ(visible->GetAlpha(), 1.0f);
    EXPECT_EQ(hidden->GetScale(), 0.5f);
    EXPECT_EQ(other->GetAlpha(), 0.0f) << "a hide of a visible widget is not at its end";
    // The targets were applied without leaving the state running, although it has a duration of
    // 0.3 s.
    EXPECT_FALSE(IsWidgetStateRunning(FindWidgetStateByTrigger(visible, GUI_STATE_SHOW)));
}

// Checks halfway and end values for several properties in one state, where one animation has its
// own curve and the others are linear.
TEST_F(GuiStatePlayer, EachAnimatedPropertyMovesAlongItsCurve)
{
    CRecordingWidget* parent = Make("parent", nullptr, {400.0f, 400.0f});
    CRecordingWidget* widget = Make("w", parent, {100.0f, 50.0f}, {10.0f, 20.0f});
    // The bezier sits inside the nested block, so it bends alpha alone. Position, size and scale
    // move evenly.
    const int32_t index = AddGuiState(
        widget, "move",
        {MakeGuiProperty("duration", 1.0f), MakeGuiProperty("position", Pixels(110.0f, 220.0f)),
         MakeGuiProperty("size", Pixels(200.0f, 150.0f)), MakeGuiProperty("scale", 3.0f),
         MakeGuiProperty("animation",
                         GuiBlock("", {MakeGuiProperty("alpha", 0.0f),
                                       MakeGuiProperty("bezier", Curve(0.25f, 0.1f, 0.25f, 1.0f))}))});
    StartWidgetState(index, 1.0f);
    Play(0.5f);
    // Halfway between (10, 20) and (110, 220). Size and scale are at their midpoints too, from
    // (100, 50) to (200, 150) and from 1 to 3.
    EXPECT_EQ(widget->GetAnchoredPosition(), CVector2f(60.0f, 120.0f));
    EXPECT_EQ(widget->GetSize(), CVector2f(150.0f, 100.0f));
    EXPECT_EQ(widget->GetScale(), 2.0f);
    // The curve gives 0.8024 at half time, so alpha, going from 1 to 0, has already lost that
    // much.
    EXPECT_NEAR(widget->GetAlpha(), 1.0f - 0.8024f, 1e-3f);
    Play(0.5f);
    EXPECT_EQ(widget->GetAnchoredPosition(), CVector2f(110.0f, 220.0f));
    EXPECT_EQ(widget->GetSize(), CVector2f(200.0f, 150.0f));
    EXPECT_EQ(widget->GetScale(), 3.0f);
    EXPECT_EQ(widget->GetAlpha(), 0.0f);

    // One axis moves; the other stays where it is.
    const int32_t slide = AddGuiState(
        widget, "slide", {MakeGuiProperty("duration", 1.0f), MakeGuiProperty("position_y", 20.0f)});
    StartWidgetState(slide, 1.0f);
    Play(0.25f);
    // A quarter of the way from 220 to 20 is 220 - 50 = 170, while x keeps the 110 the first state
    // left.
    EXPECT_EQ(widget->GetAnchoredPosition(), CVector2f(110.0f, 170.0f));
}

TEST_F(GuiStatePlayer, ADelayedStateWaitsThenRunsOnStartAndPlays)
{
    CRecordingWidget* widget = Make("w");
    // The block is read and registered in two steps because the start callback has to be in the
    // description before AddWidgetState takes it.
    SVlmGuiWidgetStateDesc description = ReadGuiState(
        widget, "late",
        {MakeGuiProperty("delay", 0.5f), MakeGuiProperty("duration", 1.0f), MakeGuiProperty("scale", 2.0f)});
    int started = 0;
    description.onStart.Add(widget, [&](CVlmGuiWidget*) { ++started; });
    const int32_t index = AddWidgetState(description, {}, {});
    StartWidgetState(index, 1.0f);
    Play(0.3f);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(widget->GetScale(), 1.0f);
    // The result is the share of the state still to play, so a state caught in its delay reports
    // the full 1.
    EXPECT_EQ(InterruptWidgetState(index), 1.0f) << "a waiting state has not played yet";

    StartWidgetState(index, 1.0f);
    // The delay counts from zero again after the restart. 0.3 + 0.45 = 0.75 s is 0.25 s past the
    // delay, so scale is a quarter of the way from 1 to 2.
    Play(0.3f);
    Play(0.45f);
    EXPECT_EQ(started, 1);
    EXPECT_NEAR(widget->GetScale(), 1.25f, 1e-4f) << "the frame's time past the delay counts";
    Play(1.0f);
    EXPECT_EQ(widget->GetScale(), 2.0f);
    EXPECT_EQ(started, 1);
}

// Chaining by name: "grow" names a successor that is registered after it, which works because the
// name is looked up when "grow" starts.
TEST_F(GuiStatePlayer, TheNextStateStartsWhenOneEnds)
{
    CRecordingWidget* widget = Make("w");
    const int32_t grow = AddGuiState(
        widget, "grow", {MakeGuiProperty("scale", 2.0f), MakeGuiProperty("next", CString("shrink"))});
    AddGuiState(widget, "shrink", {MakeGuiProperty("scale", 1.0f), MakeGuiProperty("duration", 1.0f)});
    StartWidgetState(grow, 1.0f);
    // With no duration, "grow" ends within this update. The 0.1 s is not passed on to "shrink",
    // which stands at exactly half after the next 0.5 s: 2 - 0.5 = 1.5.
    Play(0.1f);
    EXPECT_EQ(widget->GetScale(), 2.0f);
    EXPECT_TRUE(IsWidgetStateRunning(FindWidgetStateByName(widget, "shrink")));
    Play(0.5f);
    EXPECT_EQ(widget->GetScale(), 1.5f);
}

TEST_F(GuiStatePlayer, TimeScaleZeroEndsEveryStateAtOnce)
{
    CRecordingWidget* widget = Fading();
    g_guiAnimationTimeScale = 0.0f;
    widget->SetVisible(false);
    // At scale 0 a state does not depend on elapsed time, so even an update of zero seconds
    // carries the hide to its end.
    Play(0.0f);
    EXPECT_FALSE(widget->IsVisible());
    EXPECT_EQ(widget->GetAlpha(), 0.0f);

    g_guiAnimationTimeScale = 2.0f;
    widget->SetVisible(true);
    // 0.075 s at double speed counts as 0.15 s, half of the 0.3 s fade.
    Play(0.075f);
    EXPECT_NEAR(widget->GetAlpha(), 0.5f, 1e-4f) << "the speed multiplies the seconds";
}

TEST_F(GuiStatePlayer, StartAndEndSoundsPlayAndAreStoppedWithTheState)
{
    // Both event infos write to this one journal, which must outlive them and the events they
    // create.
    std::vector<std::string> played;
    CRecordingAudioEventInfo whoosh(played, "whoosh");
    CRecordingAudioEventInfo ding(played, "ding");
    CRecordingWidget* widget = Make("w");
    const auto sound = [](CVlmAudio2EventInfo* info, std::initializer_list<SVlmGuiProperty> more = {})
    {
        SVlmGuiOptimizedDesc block = GuiBlock("", {MakeGuiProperty("soundeffect", info)});
        for (const SVlmGuiProperty& property : more)
            block.properties.Add(property);
        return block;
    };
    // The second end sound uses the null event info. It writes nothing to the journal, so the
    // expected lists name just the whoosh and the ding.
    const int32_t index = AddGuiState(
        widget, "noisy",
        {MakeGuiProperty("duration", 1.0f), MakeGuiProperty("scale", 2.0f),
         MakeGuiProperty(
             "start_sound",
             sound(&whoosh,
                   {MakeGuiProperty("soundparam", GuiBlock("speed", {MakeGuiProperty("value", 3.0f)}))})),
         MakeGuiProperty("end_sound", sound(&ding)),
         MakeGuiProperty("end_sound",
                         sound(static_cast<CVlmAudio2EventInfo*>(&NAudio2Null::GetNullEventInfo())))});
    StartWidgetState(index, 1.0f);
    Play(0.5f);
    // The parameter stands in the start line because it was set on the event before Start was
    // called.
    EXPECT_EQ(played, (std::vector<std::string>{"start whoosh speed=3"}));
    Play(0.5f);
    EXPECT_EQ(played, (std::vector<std::string>{"start whoosh speed=3", "start ding"}));

    // Interrupting stops what is still playing under the state's index.
    played.clear();
    StartWidgetState(index, 1.0f);
    Play(0.5f);
    InterruptWidgetState(index);
    // Sorted because the order in which the sounds are stopped is not part of what is checked.
    std::sort(played.begin(), played.end());
    // The recording events play until stopped, so the first run's whoosh and ding are still alive
    // beside the second run's whoosh. That gives two whooshes and one ding to stop and release.
    // The interrupted run starts no ding of its own.
    EXPECT_EQ(played,
              (std::vector<std::string>{"release ding", "release whoosh", "release whoosh",
                                        "start whoosh speed=3", "stop ding", "stop whoosh", "stop whoosh"}));
    EXPECT_EQ(GetWidgetStateRegistryCounts().sounds, 0);
}

// Stresses changes to the registry from inside an update: a finish callback adds many states,
// starts them and destroys a widget whose own hide is in progress.
TEST_F(GuiStatePlayer, AWidgetDestroyedMidStateAndCallbacksMakingStatefulWidgetsAreSafe)
{
    CRecordingWidget* doomed = Fading("doomed");
    CRecordingWidget* maker = Make("maker");
    std::vector<CRecordingWidget*> made;
    SVlmGuiWidgetStateDesc spawn =
        ReadGuiState(maker, "spawn", {MakeGuiProperty("duration", 0.1f), MakeGuiProperty("scale", 2.0f)});
    spawn.onFinish.Add(maker,
                       [&](CVlmGuiWidget*)
                       {
                           // Enough new states to move the state array while it is being walked.
                           for (int i = 0; i < 40; ++i)
                           {
                               CRecordingWidget* child = Fading("child");
                               // Starts the hide by index, without SetVisible. It still hides the
                               // child when it ends, as the loop below checks.
                               StartWidgetState(FindWidgetStateByTrigger(child, GUI_STATE_HIDE), 1.0f);
                               made.push_back(child);
                           }
                           CVlmGuiWidget::Destroy(doomed);
                       });
    const int32_t index = AddWidgetState(spawn, {}, {});
    doomed->SetVisible(false);
    StartWidgetState(index, 1.0f);
    Play(0.05f);
    // Completes the 0.1 s of "spawn" and so runs its callback, while the hide of `doomed` is only
    // a third of the way through.
    Play(0.05f);
    EXPECT_TRUE(doomed->IsDestroyed());
    EXPECT_EQ(made.size(), 40u);
    // The children need 0.3 s. 0.15 + 0.2 = 0.35 s takes them past it in two steps.
    Play(0.15f);
    Play(0.2f);
    for (CRecordingWidget* child : made)
        EXPECT_FALSE(child->IsVisible());
    // Frees the destroyed widget, so `doomed` may not be used from here on. The update that
    // follows must not meet anything left over from it.
    context->ProcessDeferredDeletions();
    Play(1.0f);
    const SVlmGuiStateRegistryCounts counts = GetWidgetStateRegistryCounts();
    EXPECT_EQ(counts.playing, 0);
    EXPECT_EQ(counts.pendingCallbacks, 0);
}

// The registry holds states of several contexts together, so the player has to pick out those
// whose widgets belong to the context it is given.
TEST_F(GuiStatePlayer, OnlyTheUpdatedContextsWidgetsPlay)
{
    CVlmGuiContext* second = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    CRecordingWidget* here = Make("here");
    // Built by hand because the new widget has to belong to the second context, not the fixture's.
    CRecordingWidget* there = new CRecordingWidget(second, nullptr, "there");
    there->SetParent(second->GetDefaultLayer());
    for (CVlmGuiWidget* widget : {static_cast<CVlmGuiWidget*>(here), static_cast<CVlmGuiWidget*>(there)})
        StartWidgetState(
            AddGuiState(widget, "grow", {MakeGuiProperty("scale", 2.0f), MakeGuiProperty("duration", 1.0f)}),
            1.0f);
    Play(0.5f);
    EXPECT_EQ(here->GetScale(), 1.5f);
    EXPECT_EQ(there->GetScale(), 1.0f);
    UpdateWidgetAnimations(second, 0.25f);
    EXPECT_EQ(there->GetScale(), 1.25f);
    DestroyGuiContext(second);
    // Destroying the second context removed the state of `there`. The one still playing is that of
    // `here`, stopped halfway.
    EXPECT_EQ(GetWidgetStateRegistryCounts().playing, 1);
}

} // namespace
