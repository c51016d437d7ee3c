// Push buttons, button groups and check buttons driven through the context's input.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_state_support.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/file/vlm_gui_file_reader.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

using namespace VlmGui;

namespace
{

// Drives push buttons, button groups and check buttons with synthetic mouse and key events and
// checks what comes back out of the context. The fixture's helper makes a button and hooks
// callbacks that append a word to a shared event list; a test feeds input frames, then takes the
// list, which empties it for the next check. What reaches other widgets is read from the journal
// of the recording widgets, as name and event number. Tests that hold a button across frames also
// set the shared mouse state before feeding, because the event helpers build events and leave that
// state alone.
class GuiButton : public CGuiTest
{
protected:
    // A null parent puts the button on the context's default layer. With the default size and
    // position it covers 0 to 50 on both axes, which is why tests use (10, 10) as inside and (200,
    // 200) as outside. The helper does not delete the button; a test that needs it gone calls
    // Destroy.
    template <typename T = CVlmGuiPushButton>
    T* MakeButton(CVlmGuiWidget* parent, CVector2f size = {50.0f, 50.0f}, CVector2f position = {})
    {
        T* button = new T(context);
        button->SetParent(parent ? parent : context->GetDefaultLayer());
        button->Resize(size, kGuiAnchorTopLeft, false, false);
        button->Move(position);
        Count(button);
        return button;
    }

    // Takes the base class, so groups and check buttons are counted the same way. MakeButton calls
    // it before a test can add its own callbacks. Buttons share one list, so two buttons reacting
    // to the same press show up as two entries.
    void Count(CVlmGuiButtonBase* button)
    {
        button->GetClickedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { events.push_back("click"); });
        button->GetRightClickedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { events.push_back("right"); });
        button->GetPressedCallbacks().Add(this, [this](CVlmGuiButtonBase*) { events.push_back("pressed"); });
    }

    // Builds a property the way a description holds it, keyed by the token of its name. The type
    // stored in the value matters: setters refuse a value of another type, so callers pass an
    // enum, bool or CString exactly as the property expects.
    static SVlmGuiProperty Property(const char* name, const CVlmAny<32>& value)
    {
        SVlmGuiProperty property;
        property.tokenId = LookupToken(name);
        property.value = value;
        return property;
    }

    // Swapping leaves the member empty, so each call returns only what happened since the last
    // one. A test that skips a call finds the older entries at the front of its next result.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    // Reads a .gui text into the context's factory, its types ready to be made.
    void ReadGui(const std::string& text, const char* fileName = "gui/t.gui")
    {
        ReadGuiText(context, CString(text.c_str()), fileName, false);
        context->ResetAfterGuiReload(false);
    }

    // The engine's defaults, which give labels their type.
    void ReadEngineDefaults()
    {
        // Binary mode hands the bytes on unchanged, with no newline translation on the platforms
        // that do it.
        std::ifstream file(SourcePath("/data/karvane/gui/karvane_defaults.gui"), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        // A file that can't be opened leaves the text empty, and this reports it here instead of
        // as a missing type later. A fatal assertion returns from this helper only, so the calling
        // test still goes on.
        ASSERT_FALSE(text.str().empty());
        ReadGui(text.str(), "gui/karvane_defaults.gui");
    }

    // A `buttonText`-style holder of one child description of that type.
    static SVlmGuiOptimizedDesc Holder(const char* childName, const char* childType, int children = 1)
    {
        // With the default of one child this is a well-formed holder. Passing 0 children gives the
        // malformed one used to check that the label survives a bad description.
        SVlmGuiOptimizedDesc holder;
        holder.name = "buttonText";
        for (int i = 0; i < children; ++i)
        {
            SVlmGuiOptimizedDesc child;
            child.name = childName;
            child.widgetTypeId = LookupToken(childType);
            holder.children.Add(child);
        }
        return holder;
    }

    // Words in the order the callbacks ran, across all buttons made by MakeButton.
    std::vector<std::string> events;
};

// Counts the instances a button asks for; it makes none, so nothing plays.
class CCountingSound : public CVlmAudio2EventInfo
{
public:
    CVlmAudio2Event* CreateInstance() override
    {
        // Counted before returning null, so a request counts as a play although no instance
        // exists.
        ++plays;
        return nullptr;
    }
    // The remaining overrides give fixed answers and hold no state; tests read only the count.
    void LoadSampleData() override {}
    bool IsSampleDataLoaded() override { return true; }
    float GetMinimumDistance() override { return 0.0f; }
    float GetMaximumDistance() override { return 0.0f; }
    void UnloadSampleData() override {}
    bool GetParameterMinimum(const char*, float*) override { return false; }
    bool GetParameterMaximum(const char*, float*) override { return false; }
    int GetInstanceCount() override { return 0; }
    void ReleaseAllInstances() override {}
    void GetPath(CString& path) override { path = "event:/test"; }

    int plays = 0;
};

// A look whose sprite asks for a size.
class CSizedLook : public CVlmGuiGfxType
{
public:
    CSizedLook(CVlmGuiWidget* widget, CVector2f size) : CVlmGuiGfxType(widget), m_size(size) {}
    // Writes the wanted size into the settings list, from where the button may take it. With a
    // null list nothing is asked for and the call still succeeds.
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc&, SVlmGuiWidgetSettingsList* settings) override
    {
        if (settings)
            SetWidgetSetting(*settings, CVlmGuiWidget::SPreferredSize{m_size.x, m_size.y});
        return true;
    }

private:
    // A negative component means no size is asked for: {-1, 20} leaves a button at its own 50 by
    // 50, and the 20 is not applied alone.
    CVector2f m_size;
};

// The helpers from here on only build an event. They do not touch mouse.left, so a test whose
// result depends on the held button sets that itself.
SVlmInputEvent Move(int x, int y)
{
    return MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, x, y);
}
SVlmInputEvent Press(int x, int y, int button = MOUSE_BUTTON_LEFT)
{
    return MouseInput(MOUSE_EVENT_TYPE_PRESSED, button, x, y);
}
SVlmInputEvent Release(int x, int y, int button = MOUSE_BUTTON_LEFT)
{
    return MouseInput(MOUSE_EVENT_TYPE_RELEASED, button, x, y);
}
// Stands in place of the second press, so a full double click is Press, Release, DoubleClick,
// Release.
SVlmInputEvent DoubleClick(int x, int y)
{
    return MouseInput(MOUSE_EVENT_TYPE_DOUBLE_CLICK, MOUSE_BUTTON_LEFT, x, y);
}

} // namespace

// Runs each sequence on a fresh button, one event per frame, and counts only the clicks. A release
// counts when it happens over the button, even if the mouse left and came back while it was held.
TEST_F(GuiButton, ClicksFollowTheTriggerAndWhereTheMouseIsReleased)
{
    struct Case
    {
        const char* name;
        EButtonTrigger trigger;
        std::vector<SVlmInputEvent> frames;
        int clicks;
    };
    // The three double click cases share one sequence. It holds two releases, so the release
    // trigger gives 2; the press trigger counts both the Press and the DoubleClick, also 2; the
    // double click trigger sees one DoubleClick and gives 1.
    const Case cases[] = {
        {"in and release in", BUTTON_TRIGGER_RELEASE, {Move(10, 10), Press(10, 10), Release(10, 10)}, 1},
        {"press in, out, release out", BUTTON_TRIGGER_RELEASE,
         {Move(10, 10), Press(10, 10), Move(200, 200), Release(200, 200)}, 0},
        {"back in before the release", BUTTON_TRIGGER_RELEASE,
         {Move(10, 10), Press(10, 10), Move(200, 200), Move(20, 20), Release(20, 20)}, 1},
        {"double click, trigger release", BUTTON_TRIGGER_RELEASE,
         {Move(10, 10), Press(10, 10), Release(10, 10), DoubleClick(10, 10), Release(10, 10)}, 2},
        {"double click, trigger press", BUTTON_TRIGGER_PRESS,
         {Move(10, 10), Press(10, 10), Release(10, 10), DoubleClick(10, 10), Release(10, 10)}, 2},
        {"double click, trigger doubleclick", BUTTON_TRIGGER_DOUBLE_CLICK,
         {Move(10, 10), Press(10, 10), Release(10, 10), DoubleClick(10, 10), Release(10, 10)}, 1},
        {"trigger none", BUTTON_TRIGGER_NONE, {Move(10, 10), Press(10, 10), Release(10, 10)}, 0},
    };
    for (const Case& c : cases)
    {
        CVlmGuiPushButton* button = MakeButton(nullptr);
        button->SetTrigger(c.trigger);
        for (const SVlmInputEvent& frame : c.frames)
        {
            // Keeps the polled button state in step with the event: down on a press or double
            // click, unchanged on a move, up on a release. For "press in, out, release out" it
            // runs false, true, true, false, so the button is still held while the mouse is
            // outside.
            mouse.left = frame.mouse.type == MOUSE_EVENT_TYPE_PRESSED ||
                         frame.mouse.type == MOUSE_EVENT_TYPE_DOUBLE_CLICK ||
                         (mouse.left && frame.mouse.type == MOUSE_EVENT_TYPE_MOVED);
            Feed({frame});
        }
        mouse.left = false;
        int clicks = 0;
        // The list also holds "pressed" entries, so its length would not be the number of clicks.
        for (const std::string& event : Take())
            clicks += event == "click";
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_FALSE(button->IsPressed()) << c.name;
        CVlmGuiWidget::Destroy(button);
        // Moves the mouse off the spot where the next case makes its button, so that one starts
        // with the mouse outside and its first Move enters it.
        Feed({Move(500, 500)});
    }
}

// Puts a whole double click and a typed key into a single ProcessInput call, then checks both how
// many clicks the button raised and which events were left unconsumed for the application.
TEST_F(GuiButton, AClickThatHeldTheProgramDropsThePressesQueuedBehindItInTheSameFrame)
{
    // On a busy machine a double click lands in one frame's input; the first click's handler holds
    // the program (an upload, a message box) and drops what was queued meanwhile.
    struct Case
    {
        const char* name;
        EButtonTrigger trigger;
        bool drops;
        int clicks;
    };
    // With the release trigger the first Release clicks, and the drop removes the DoubleClick
    // before its own Release could click again: 1 instead of 2. With the press trigger the first
    // Press clicks and the DoubleClick is dropped just the same.
    const Case cases[] = {
        {"without the drop both clicks act", BUTTON_TRIGGER_RELEASE, false, 2},
        {"trigger release", BUTTON_TRIGGER_RELEASE, true, 1},
        {"trigger press", BUTTON_TRIGGER_PRESS, true, 1},
    };
    for (const Case& c : cases)
    {
        CVlmGuiPushButton* button = MakeButton(nullptr);
        button->SetTrigger(c.trigger);
        // Holding c by reference works because the button, and with it this callback, is destroyed
        // within the same pass of the loop.
        button->GetClickedCallbacks().Add(this,
                                          [this, &c](CVlmGuiButtonBase*)
                                          {
                                              if (c.drops)
                                                  context->DropQueuedPresses();
                                          });
        // The list is filled by hand and processed in one call, so all nine events share a frame
        // and their consumed flags can be read afterwards.
        inputs.Clear();
        for (const SVlmInputEvent& event :
             {Move(10, 10), Press(10, 10), Release(10, 10), DoubleClick(10, 10), Move(12, 12),
              Release(12, 12), KeyInput('a', 0), TextInput("a"), KeyInput('a', 0, true)})
            inputs.Append(event);
        context->ProcessInput(inputs);

        int clicks = 0;
        for (const std::string& event : Take())
            clicks += event == "click";
        EXPECT_EQ(clicks, c.clicks) << c.name;
        // The releases went on to the button, which shows released; what the GUI did not take
        // stays for the application, of what came behind the click only the key's release.
        EXPECT_FALSE(button->IsPressed()) << c.name;
        // A leftover mouse event of whatever type is written as "move", so a press or release the
        // GUI failed to take would show up as one "move" too many.
        std::vector<std::string> left;
        for (const SVlmInputListNode* node = inputs.GetFirst(); node; node = node->next)
            if (!node->consumed)
                left.push_back(node->event.kind == INPUT_EVENT_MOUSE        ? "move"
                               : node->event.kind == INPUT_EVENT_TEXT_INPUT ? "text"
                               : node->event.key.released                   ? "key up"
                                                                            : "key down");
        // With the drop, the first Move stays because it came before the click, while the second
        // Move, the key press and the text behind it are gone. Without the drop all five events
        // the button has no use for remain, in their order.
        const std::vector<std::string> kept =
            c.drops ? std::vector<std::string>{"move", "key up"}
                    : std::vector<std::string>{"move", "move", "key down", "text", "key up"};
        EXPECT_EQ(left, kept) << c.name;
        CVlmGuiWidget::Destroy(button);
        Feed({Move(500, 500)});
    }
    // Outside a frame there is nothing queued to drop.
    context->DropQueuedPresses();
}

// Gives the button one animation state for each of press, release and click and checks which of
// them run after each frame.
TEST_F(GuiButton, PressReleaseAndClickRaiseTheButtonsAnimationStates)
{
    CVlmGuiPushButton* button = MakeButton(nullptr);
    // Long enough that only a switch ends them.
    const int32_t press = AddGuiState(button, "_mouse_press",
                                      {MakeGuiProperty("scale", 1.0f), MakeGuiProperty("duration", 10.0f)});
    const int32_t release = AddGuiState(button, "_mouse_release",
                                      {MakeGuiProperty("scale", 1.0f), MakeGuiProperty("duration", 10.0f)});
    const int32_t click = AddGuiState(button, "_mouse_click",
                                      {MakeGuiProperty("scale", 1.0f), MakeGuiProperty("duration", 10.0f)});
    struct Step
    {
        SVlmInputEvent frame;
        bool left;
        bool press;
        bool release;
        bool click;
    };
    // The release ends the press state and starts both others. The click state is not running
    // after the press, which shows that a button whose trigger was never set clicks on release.
    const Step steps[] = {
        {Move(10, 10), false, false, false, false},
        {Press(10, 10), true, true, false, false},
        {Release(10, 10), false, false, true, true},
    };
    for (const Step& step : steps)
    {
        // Set before feeding, so the polled state already agrees with the event when the frame is
        // processed.
        mouse.left = step.left;
        Feed({step.frame});
        EXPECT_EQ(IsWidgetStateRunning(press), step.press);
        EXPECT_EQ(IsWidgetStateRunning(release), step.release);
        EXPECT_EQ(IsWidgetStateRunning(click), step.click);
    }
    // Collected over all three frames: the press reports before the click that follows it.
    EXPECT_EQ(Take(), (std::vector<std::string>{"pressed", "click"}));
}

// Separates the two queries: IsPressed holds from press to release wherever the mouse goes, while
// IsDown also needs the mouse inside.
TEST_F(GuiButton, VisualStateFollowsHoverPressAndTheMouseBeingInside)
{
    CVlmGuiPushButton* button = MakeButton(nullptr);
    Feed({Move(10, 10)});
    EXPECT_TRUE(button->IsHovered());
    mouse.left = true;
    Feed({Press(10, 10)});
    EXPECT_TRUE(button->IsPressed());
    EXPECT_TRUE(button->IsDown());
    // mouse.left is still true here, so this is a drag out of the button, not a release.
    Feed({Move(200, 200)});
    EXPECT_TRUE(button->IsPressed());
    EXPECT_FALSE(button->IsDown());
    mouse.left = false;
    Feed({Release(200, 200)});
    EXPECT_FALSE(button->IsPressed());
    Feed({Move(300, 300)});
    EXPECT_FALSE(button->IsHovered());
}

// Compares a button that ignores a mouse button with one that is disabled. An ignored press passes
// through to the parent; a disabled button raises nothing and still keeps the press from the
// parent.
TEST_F(GuiButton, RightClicksIgnoredButtonsAndDisabledButtons)
{
    CRecordingWidget* parent = Make("parent", nullptr, {200.0f, 200.0f});
    CVlmGuiPushButton* button = MakeButton(parent);

    Feed({Move(10, 10), Press(10, 10, MOUSE_BUTTON_RIGHT), Release(10, 10, MOUSE_BUTTON_RIGHT)});
    EXPECT_EQ(Take(), (std::vector<std::string>{"right"}));
    // The button handled the right press, so the parent behind it has no entry.
    EXPECT_TRUE(journal.Take({EVENT_MOUSE_PRESS}).empty());

    button->SetIgnoredButton(BUTTON_IGNORE_RIGHT);
    Feed({Press(10, 10, MOUSE_BUTTON_RIGHT), Release(10, 10, MOUSE_BUTTON_RIGHT)});
    EXPECT_TRUE(Take().empty());
    // Journal entries are the widget's name and the number of the event type; 13 is the one for
    // EVENT_MOUSE_PRESS.
    EXPECT_EQ(journal.Take({EVENT_MOUSE_PRESS}), (std::vector<std::string>{"parent:13"}));

    // Lifts the ignore setting first, so the silence that follows comes from being disabled alone.
    button->SetIgnoredButton(BUTTON_IGNORE_NONE);
    button->SetEnabled(false);
    Feed({Press(10, 10), Release(10, 10), Press(10, 10, MOUSE_BUTTON_RIGHT), Release(10, 10, MOUSE_BUTTON_RIGHT)});
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(journal.Take({EVENT_MOUSE_PRESS, EVENT_MOUSE_RELEASE}).empty());
}

// Sends the shortcut straight to the widget, without any mouse input. The result is a "click" with
// no "pressed" before it.
TEST_F(GuiButton, AShortcutClicksOnceAndOnlyWhenEnabled)
{
    CVlmGuiPushButton* button = MakeButton(nullptr);
    CVlmGuiShortcutEvent shortcut("ok");
    EXPECT_TRUE(context->SendEventToWidget(button, shortcut));
    EXPECT_EQ(Take(), (std::vector<std::string>{"click"}));
    button->SetEnabled(false);
    // A new event for the second send, so nothing the first one left in its event can decide the
    // outcome.
    CVlmGuiShortcutEvent ignored("ok");
    context->SendEventToWidget(button, ignored);
    EXPECT_TRUE(Take().empty());
}

// The handler destroys the button's parent while the button is still in the middle of raising its
// click. Both events must have been recorded, and the same spot must react to nothing afterwards.
TEST_F(GuiButton, AClickThatDestroysItsOwnWindowIsSafe)
{
    CRecordingWidget* window = Make("window", nullptr, {200.0f, 200.0f});
    CVlmGuiPushButton* button = MakeButton(window);
    // The window is captured by value as a pointer, so the callback does not depend on the test's
    // local variable.
    button->GetClickedCallbacks().Add(this, [window](CVlmGuiButtonBase*) { CVlmGuiWidget::Destroy(window); });
    Feed({Move(10, 10), Press(10, 10), Release(10, 10)});
    EXPECT_EQ(Take(), (std::vector<std::string>{"pressed", "click"}));
    Feed({Move(20, 20), Press(20, 20), Release(20, 20)});
    EXPECT_TRUE(Take().empty());
}

// Sets the four settings by property name and reads them back through the getters, which ties each
// name to its member.
TEST_F(GuiButton, PropertiesReachTheButton)
{
    CVlmGuiPushButton* button = MakeButton(nullptr);
    EXPECT_TRUE(button->SetProperty(Property("button_trigger", CVlmAny<32>(BUTTON_TRIGGER_PRESS))));
    EXPECT_TRUE(button->SetProperty(Property("button_ignore", CVlmAny<32>(BUTTON_IGNORE_LEFT))));
    EXPECT_TRUE(button->SetProperty(Property("distribute_visual_state", CVlmAny<32>(false))));
    EXPECT_TRUE(button->SetProperty(Property("inherit_visual_state", CVlmAny<32>(false))));
    EXPECT_EQ(button->GetTrigger(), BUTTON_TRIGGER_PRESS);
    EXPECT_EQ(button->GetIgnoredButton(), BUTTON_IGNORE_LEFT);
    EXPECT_FALSE(button->GetDistributeVisualState());
    EXPECT_FALSE(button->GetInheritVisualState());
    // A value of the wrong type is refused and changes nothing.
    EXPECT_FALSE(button->SetProperty(Property("button_trigger", CVlmAny<32>(CString("press")))));
    EXPECT_EQ(button->GetTrigger(), BUTTON_TRIGGER_PRESS);
}

// A recording widget sits between the outer and inner buttons, so the state has to travel through
// a widget that is not a button. The two inner buttons are siblings that differ only in
// inherit_visual_state.
TEST_F(GuiButton, VisualStateReachesNestedPushButtonsAsTheirSettingsSay)
{
    CVlmGuiPushButton* outer = MakeButton(nullptr, {100.0f, 100.0f});
    CRecordingWidget* plain = Make("plain", outer, {100.0f, 100.0f});
    CVlmGuiPushButton* inner = MakeButton(plain);
    CVlmGuiPushButton* stubborn = MakeButton(plain);
    stubborn->SetProperty(Property("inherit_visual_state", CVlmAny<32>(false)));

    outer->UpdateButtonState(outer, CVlmGuiButtonBase::STATE_HOVERED, true);
    EXPECT_TRUE(inner->IsHovered());
    EXPECT_FALSE(stubborn->IsHovered());

    // From the inner button the change goes up to the outer one.
    outer->UpdateButtonState(outer, CVlmGuiButtonBase::STATE_HOVERED, false);
    inner->UpdateButtonState(inner, CVlmGuiButtonBase::STATE_PRESSED, true);
    EXPECT_TRUE(outer->IsPressed());
    // The press went up from one sibling to the shared outer button, yet the other sibling still
    // refuses it.
    EXPECT_FALSE(stubborn->IsPressed());
}

// Covers two halves: the size a group takes from its children, and a click on a child counting as
// one click of the group.
TEST_F(GuiButton, AGroupClicksOnceForAClickOnAnyChildAndFitsItsChildren)
{
    CVlmGuiButtonGroup* group = MakeButton<CVlmGuiButtonGroup>(nullptr, {0.0f, 0.0f}, {0.0f, 0.0f});
    CRecordingWidget* first = Make("first", group, {50.0f, 20.0f}, {10.0f, 0.0f});
    // This button reports into the same event list as the group, so handling a press itself would
    // add a second "pressed".
    CVlmGuiPushButton* second = MakeButton(group, {30.0f, 40.0f});
    second->SetParentAnchor(kGuiAnchorHCenter | kGuiAnchorTop);
    second->SetPosition({0.0f, 0.0f}, kGuiAnchorHCenter | kGuiAnchorTop, false);
    group->FitToChildren();
    // The first child starts at x 10 and is 50 wide, giving 60; the second is centred and only 30
    // wide, so it adds nothing to the width. The height comes from the taller child, 40 against
    // 20.
    EXPECT_EQ(group->GetSize(), CVector2f(60.0f, 40.0f));
    Take();

    // (15, 5) lies on the first child, which covers x 10 to 60 and y 0 to 20.
    Feed({Move(15, 5), Press(15, 5), Release(15, 5)});
    EXPECT_EQ(Take(), (std::vector<std::string>{"pressed", "click"}));
    // The recording child sees neither press nor release, because the group takes them in its
    // place.
    EXPECT_TRUE(journal.Take({EVENT_MOUSE_PRESS, EVENT_MOUSE_RELEASE}).empty()) << first->GetName().c_str();

    // The group's visual state reaches the push buttons inside it.
    Feed({Move(30, 30)});
    mouse.left = true;
    Feed({Press(30, 30)});
    EXPECT_TRUE(group->IsPressed());
    EXPECT_TRUE(second->IsPressed());
    mouse.left = false;
    Feed({Release(30, 30)});
    EXPECT_FALSE(second->IsPressed());
}

// A click flips an unbound check button and reports it once. When the description binds "checked"
// to data, the same click changes nothing.
TEST_F(GuiButton, CheckButtonsToggleUnlessTheirStateIsBound)
{
    CVlmGuiCheckButton* check = MakeButton<CVlmGuiCheckButton>(nullptr);
    int toggles = 0;
    check->GetToggledCallbacks().Add(this, [&](CVlmGuiCheckButton*) { ++toggles; });
    Feed({Move(10, 10), Press(10, 10), Release(10, 10)});
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(toggles, 1);
    // The button is already checked, so setting the same value is accepted without another toggle
    // report.
    EXPECT_TRUE(check->SetProperty(Property("checked", CVlmAny<32>(true))));
    EXPECT_EQ(toggles, 1);

    // Only the token of the data property is filled in; its presence under "checked" is enough to
    // mark the state as bound.
    SVlmGuiOptimizedDesc bound;
    SVlmGuiDataProperty data;
    data.tokenId = LookupToken("checked");
    bound.dataProperties.Add(data);
    check->BeginApplyDescription(bound, nullptr);
    Feed({Press(10, 10), Release(10, 10)});
    EXPECT_TRUE(check->IsChecked());
    EXPECT_EQ(toggles, 1);
}

// At most one member is checked: clicking the current one leaves it checked, and clicking another
// moves the choice over.
TEST_F(GuiButton, AnExclusiveGroupKeepsItsCurrentMember)
{
    CVlmGuiCheckButtonGroup group;
    CVlmGuiCheckButton* a = MakeButton<CVlmGuiCheckButton>(nullptr);
    CVlmGuiCheckButton* b = MakeButton<CVlmGuiCheckButton>(nullptr, {50.0f, 50.0f}, {100.0f, 0.0f});
    std::vector<CVlmGuiCheckButton*> toggled;
    group.GetToggledCallbacks().Add(this, [&](CVlmGuiCheckButton* member) { toggled.push_back(member); });
    group.Add(a);
    group.Add(b);
    a->SetChecked(true);
    EXPECT_EQ(group.GetCurrent(), a);

    Feed({Move(10, 10), Press(10, 10), Release(10, 10)});
    EXPECT_TRUE(a->IsChecked());

    // Drops the reports from setting up the first member, so only the switch is compared.
    toggled.clear();
    Feed({Move(110, 10), Press(110, 10), Release(110, 10)});
    EXPECT_TRUE(b->IsChecked());
    EXPECT_FALSE(a->IsChecked());
    EXPECT_EQ(group.GetCurrent(), b);
    // One click gives two reports: first the member that became checked, then the one that lost
    // its check.
    EXPECT_EQ(toggled, (std::vector<CVlmGuiCheckButton*>{b, a}));
}

// Checks that a member's destruction removes it from the group, and that a group's destruction
// releases its members.
TEST_F(GuiButton, EitherSideOfACheckButtonGroupMayGoFirst)
{
    {
        CVlmGuiCheckButtonGroup group;
        CVlmGuiCheckButton* a = MakeButton<CVlmGuiCheckButton>(nullptr);
        group.Add(a);
        a->SetChecked(true);
        CVlmGuiWidget::Destroy(a);
        // An empty frame runs the context once after Destroy, before the group is asked what it
        // still holds.
        Feed({});
        EXPECT_TRUE(group.GetMembers().empty());
        EXPECT_EQ(group.GetCurrent(), nullptr);
    }
    CVlmGuiCheckButton* b = MakeButton<CVlmGuiCheckButton>(nullptr);
    {
        CVlmGuiCheckButtonGroup group;
        group.Add(b);
        b->SetChecked(true);
    }
    // The group has left its scope while its current member lives on, so the member must have let
    // go of its pointer. The uncheck that follows would otherwise reach a dead group.
    EXPECT_EQ(b->GetGroup(), nullptr);
    b->SetChecked(false);
    EXPECT_FALSE(b->IsChecked());
}

// Setting the text makes the label on first use and only changes it afterwards, so setting it
// twice still leaves two children, the label and the icon.
TEST_F(GuiButton, TextMakesOneLabelUnderTheOtherChildrenThatFollowsTheButtonsSize)
{
    ReadEngineDefaults();
    CVlmGuiPushButton* button = MakeButton(nullptr, {80.0f, 24.0f});
    CRecordingWidget* icon = Make("icon", button, {10.0f, 10.0f});
    EXPECT_TRUE(button->SetProperty(Property("text", CVlmAny<32>(CString("Send")))));
    EXPECT_TRUE(button->SetProperty(Property("text", CVlmAny<32>(CString("Send now")))));
    auto* label = dynamic_cast<CVlmGuiTextbox*>(button->GetLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(button->GetChildren().GetSize(), 2);
    // The label is made after the icon and still takes index 0, which puts it under the other
    // children.
    EXPECT_EQ(button->GetChildIndex(label), 0);
    EXPECT_EQ(button->GetChildIndex(icon), 1);
    EXPECT_EQ(label->GetText(), "Send now");
    EXPECT_EQ(label->GetAlignment(), 68);
    EXPECT_NE(dynamic_cast<CVlmGuiGfxTypeTextbox*>(label->GetGfxType()), nullptr) << "the type's look";
    // The label takes the button's full size when it is made and again after the resize below.
    EXPECT_EQ(label->GetSize(), CVector2f(80.0f, 24.0f));
    button->Resize({120.0f, 30.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(label->GetSize(), CVector2f(120.0f, 30.0f));
}

// Plays through a small dialog: focus the editbox by clicking it, type and paste, then click the
// send button, whose handler reads the text.
TEST_F(GuiButton, ADialogFindsItsButtonsAndReadsTheTypedDescriptionAsExactUtf8)
{
    CRecordingTextServices services;
    context->SetTextServices(&services);
    CRecordingWidget* window = Make("window", nullptr, {480.0f, 320.0f});
    auto* description = new CVlmGuiEditbox(context);
    description->SetName("description_editbox");
    description->SetParent(window);
    description->Resize({400.0f, 200.0f}, kGuiAnchorTopLeft, false, false);
    description->SetProperty(Property("multiline", CVlmAny<32>(true)));
    CVlmGuiPushButton* send = MakeButton(window, {80.0f, 24.0f}, {300.0f, 280.0f});
    send->SetName("send_button");
    CVlmGuiPushButton* cancel = MakeButton(window, {80.0f, 24.0f}, {390.0f, 280.0f});
    cancel->SetName("cancel_button");

    ASSERT_EQ(window->FindChild<CVlmGuiPushButton>(CString("send_button")), send);
    window->FindChild<CVlmGuiPushButton>(CString("cancel_button"))->SetVisible(false);
    CString sent;
    // The editbox is looked up when the click runs, so the handler picks up what has been typed by
    // then.
    send->GetClickedCallbacks().Add(this, [&](CVlmGuiButtonBase*) {
        sent = window->FindChild<CVlmGuiEditbox>(CString("description_editbox"))->GetText();
    });

    // (20, 20) lies on the editbox, which is 400 by 200 from the window's corner. It must have the
    // focus before the text events below, as they carry no position.
    Feed({Move(20, 20), Press(20, 20), Release(20, 20)});
    ASSERT_EQ(context->GetFocusWidget(), description);
    // A pasted link keeps its control character; markup is off, so nothing acts on it.
    services.clipboard = "\x15link\x15";
    // The escapes are a two-byte and a three-byte UTF-8 character. The paste follows in the same
    // frame and lands after the typed text, so the expected string is both parts joined byte for
    // byte.
    Feed({TextInput("Crashed in the m\xc3\xa9nu \xe2\x80\x94 "), KeyInput('v', KEY_MODIFIER_CONTROL)});
    Feed({Move(310, 290), Press(310, 290), Release(310, 290)});
    EXPECT_EQ(sent, "Crashed in the m\xc3\xa9nu \xe2\x80\x94 \x15link\x15");
    // Clicks in the editbox are not counted, so this is the send button alone.
    EXPECT_EQ(Take(), (std::vector<std::string>{"pressed", "click"}));
    // The hidden cancel button takes no click.
    Feed({Move(400, 290), Press(400, 290), Release(400, 290)});
    EXPECT_TRUE(Take().empty());
}

// Checks that a text or font property fails cleanly when no label can be made: it is refused, an
// error is logged and no child stays behind.
TEST_F(GuiButton, ALabelIsMadeOnlyFromATextboxType)
{
    struct Case
    {
        const char* gui;
        const char* error;
    };
    // In the first case no type named textbox exists at all. In the second it exists but is built
    // on a button, so the made widget is of the wrong class.
    const Case cases[] = {
        {"", "Unknown type 'textbox'"},
        {"types t { type textbox = button { } }", "Widget has wrong type"},
    };
    for (const Case& c : cases)
    {
        // Types read earlier stay with their context, so each case starts from a new one. The
        // fixture's pointer has to be replaced right away, since MakeButton and the other helpers
        // use it.
        DestroyGuiContext(context);
        context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
        ReadGui(c.gui);
        CLogCapture log;
        CVlmGuiPushButton* button = MakeButton(nullptr, {80.0f, 24.0f});
        EXPECT_FALSE(button->SetProperty(Property("text", CVlmAny<32>(CString("Send"))))) << c.gui;
        // The font size belongs to the label as well, so it needs one made and fails for the same
        // reason as the text.
        EXPECT_FALSE(button->SetProperty(Property("fontsize", CVlmAny<32>(uint32_t(12))))) << c.gui;
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.error)) << c.gui;
        EXPECT_EQ(button->GetLabel(), nullptr) << c.gui;
        EXPECT_TRUE(button->GetChildren().IsEmpty()) << c.gui;
    }
}

// A description may bring its own label widget, which takes the place of the one made from the
// text property. Bad descriptions are then tried on that new label and must leave it alone.
TEST_F(GuiButton, AButtonTextDescriptionReplacesTheLabel)
{
    ReadEngineDefaults();
    CVlmGuiPushButton* button = MakeButton(nullptr, {96.0f, 28.0f});
    ASSERT_TRUE(button->SetProperty(Property("text", CVlmAny<32>(CString("Old")))));
    // Kept to see what becomes of it. The object may still be read below because deferred
    // deletions have not been processed since.
    CVlmGuiTextbox* old = button->GetLabel();

    SVlmGuiOptimizedDesc description;
    description.properties.Add(Property("buttonText", CVlmAny<32>(Holder("custom", "textbox"))));
    EXPECT_TRUE(button->ApplyDescription(description));
    CVlmGuiTextbox* label = button->GetLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(old->IsDestroyed());
    EXPECT_EQ(label->GetName(), "custom");
    EXPECT_EQ(label->GetParent(), button);
    EXPECT_EQ(button->GetChildren().GetSize(), 1);
    // The holder gives no size, so the label takes the button's, as the default label does.
    EXPECT_EQ(label->GetSize(), CVector2f(96.0f, 28.0f));
    button->Resize({120.0f, 30.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(label->GetSize(), CVector2f(120.0f, 30.0f));
    // Label properties after it reach the new label.
    EXPECT_TRUE(button->SetProperty(Property("text", CVlmAny<32>(CString("Send")))));
    EXPECT_EQ(label->GetText(), "Send");

    // A malformed description, or one of another class, leaves the label as it was.
    struct Case
    {
        SVlmGuiOptimizedDesc holder;
        const char* error;
    };
    // The first holder has no child to make a label from. The second has one, but a plain widget
    // cannot serve as a textbox.
    const Case cases[] = {
        {Holder("none", "textbox", 0), "Malformed property widget buttonText"},
        {Holder("plain", "widget"), "Widget has wrong type"},
    };
    for (const Case& c : cases)
    {
        CLogCapture log;
        SVlmGuiOptimizedDesc bad;
        bad.properties.Add(Property("buttonText", CVlmAny<32>(c.holder)));
        button->ApplyDescription(bad);
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.error)) << c.error;
        EXPECT_EQ(button->GetLabel(), label) << c.error;
        EXPECT_FALSE(label->IsDestroyed()) << c.error;
        // Lets a rejected widget that was already destroyed go first, so the count shows only what
        // was really left in the button.
        context->ProcessDeferredDeletions();
        EXPECT_EQ(button->GetChildren().GetSize(), 1) << c.error;
    }
}

// Applies descriptions with and without own values and checks which source wins: a property of the
// button, then the context's default sound or the size its look asks for, then what the button
// already had.
TEST_F(GuiButton, SettingsGiveDefaultSoundsAndTheLooksSize)
{
    CCountingSound defaultOver;
    CCountingSound defaultClick;
    CCountingSound own;
    context->SetDefaultButtonSounds(&defaultOver, &defaultClick);
    struct Case
    {
        const char* name;
        std::vector<SVlmGuiProperty> properties;
        CVector2f lookSize;
        CVlmAudio2EventInfo* over;
        CVlmAudio2EventInfo* click;
        CVector2f size;
    };
    // Each own sound replaces just its own default; the other stays. An own size of 30 by 10 beats
    // the look's 64 by 20, and with the look asking for none the button keeps the 50 by 50 from
    // MakeButton.
    const Case cases[] = {
        {"defaults", {}, {64.0f, 20.0f}, &defaultOver, &defaultClick, {64.0f, 20.0f}},
        {"own over sound", {Property("oversound", CVlmAny<32>(static_cast<CVlmAudio2EventInfo*>(&own)))},
         {64.0f, 20.0f}, &own, &defaultClick, {64.0f, 20.0f}},
        {"own click sound", {Property("clicksound", CVlmAny<32>(static_cast<CVlmAudio2EventInfo*>(&own)))},
         {64.0f, 20.0f}, &defaultOver, &own, {64.0f, 20.0f}},
        {"own size", {Property("size", CVlmAny<32>(CVector2f(30.0f, 10.0f)))}, {64.0f, 20.0f}, &defaultOver,
         &defaultClick, {30.0f, 10.0f}},
        {"no size asked", {}, {-1.0f, 20.0f}, &defaultOver, &defaultClick, {50.0f, 50.0f}},
    };
    for (const Case& c : cases)
    {
        CVlmGuiPushButton* button = MakeButton(nullptr);
        button->SetGfxType(new CSizedLook(button, c.lookSize));
        SVlmGuiOptimizedDesc description;
        for (const SVlmGuiProperty& property : c.properties)
            description.properties.Add(property);
        EXPECT_TRUE(button->ApplyDescription(description)) << c.name;
        EXPECT_EQ(button->GetOverSound(), c.over) << c.name;
        EXPECT_EQ(button->GetClickSound(), c.click) << c.name;
        EXPECT_EQ(button->GetSize(), c.size) << c.name;
        CVlmGuiWidget::Destroy(button);
    }

    // The sounds play on entering and on each click, and not while disabled.
    CVlmGuiPushButton* button = MakeButton(nullptr);
    // Even an empty description gives the button the default sounds.
    button->ApplyDescription(SVlmGuiOptimizedDesc());
    Feed({Move(10, 10), Press(10, 10), Release(10, 10)});
    // The cases above fed no input, so these counts come from this one enter and click.
    EXPECT_EQ(defaultOver.plays, 1);
    EXPECT_EQ(defaultClick.plays, 1);
    button->SetEnabled(false);
    // Leaves first, so that moving back is a real entry that would play the over sound if the
    // button were enabled.
    Feed({Move(300, 300), Move(10, 10), Press(10, 10), Release(10, 10)});
    EXPECT_EQ(defaultOver.plays, 1);
    EXPECT_EQ(defaultClick.plays, 1);
}

// Runs one mouse sequence for each signal property and compares what arrives at the named panel.
TEST_F(GuiButton, SignalPropertiesHandMouseEventsToTheWidgetOfThatId)
{
    struct Case
    {
        const char* property;
        int eventType;
        size_t count;
    };
    // Two releases: one after the press, one after the double click.
    const Case cases[] = {
        {"onpress_signal", EVENT_MOUSE_PRESS, 1},        {"onrelease_signal", EVENT_MOUSE_RELEASE, 2},
        {"ondoubleclick_signal", EVENT_MOUSE_DOUBLE_CLICK, 1}, {"onenter_signal", EVENT_MOUSE_ENTER, 1},
        {"onleave_signal", EVENT_MOUSE_LEAVE, 1},
    };
    // All five kinds are taken from the journal, not just the expected one, so an event handed on
    // by the wrong signal would show up as well.
    const std::initializer_list<int> kMouse = {EVENT_MOUSE_PRESS, EVENT_MOUSE_RELEASE, EVENT_MOUSE_DOUBLE_CLICK,
                                               EVENT_MOUSE_ENTER, EVENT_MOUSE_LEAVE};
    for (const Case& c : cases)
    {
        // The panel lies at (300, 300), and the mouse only visits (10, 10) and (200, 200). Its
        // journal entries can therefore come only from the signal.
        CRecordingWidget* panel = Make("panel", nullptr, {20.0f, 20.0f}, {300.0f, 300.0f});
        panel->SetWidgetId("panel");
        CVlmGuiPushButton* button = MakeButton(nullptr);
        EXPECT_TRUE(button->SetProperty(Property(c.property, CVlmAny<32>(CString("panel"))))) << c.property;
        Feed({Move(10, 10), Press(10, 10), Release(10, 10), DoubleClick(10, 10), Release(10, 10), Move(200, 200)});
        EXPECT_EQ(journal.Take(kMouse),
                  std::vector<std::string>(c.count, "panel:" + std::to_string(c.eventType)))
            << c.property;
        // The button still handles what it hands on.
        EXPECT_EQ(Take(), (std::vector<std::string>{"pressed", "click", "pressed", "click"})) << c.property;
        CVlmGuiWidget::Destroy(button);
        CVlmGuiWidget::Destroy(panel);
        // Both widgets must be gone before the next case registers the id "panel" again.
        context->ProcessDeferredDeletions();
    }
}

// Follows a signal through its target's life: waiting for an id nobody has, delivering once it is
// registered, and ending when the target or the button goes.
TEST_F(GuiButton, SignalsFollowTheirTargetsComingAndGoing)
{
    CVlmGuiPushButton* button = MakeButton(nullptr);
    // Ends with the mouse outside, so each call starts with a fresh entry, and returns only the
    // presses handed to recording widgets.
    const auto press = [&] {
        Feed({Move(10, 10), Press(10, 10), Release(10, 10), Move(200, 200)});
        return journal.Take({EVENT_MOUSE_PRESS});
    };
    // No widget has the id yet: nothing is handed on, until one registers it.
    EXPECT_TRUE(button->SetProperty(Property("onpress_signal", CVlmAny<32>(CString("late")))));
    // The same property set again adds a second signal and does not replace the first, which is
    // why one press later arrives twice.
    EXPECT_TRUE(button->SetProperty(Property("onpress_signal", CVlmAny<32>(CString("late")))));
    EXPECT_TRUE(press().empty());
    CRecordingWidget* late = Make("late", nullptr, {20.0f, 20.0f}, {300.0f, 300.0f});
    late->SetWidgetId("late");
    EXPECT_EQ(press(), (std::vector<std::string>{"late:13", "late:13"})) << "one per signal";

    // A target whose own filter takes the event is not handed it; the button still is.
    CRecordingWidget* blocker = Make("blocker", nullptr, {20.0f, 20.0f}, {300.0f, 300.0f});
    blocker->SetWidgetId("blocker");
    CRecordingWidget* target = Make("target", nullptr, {20.0f, 20.0f}, {300.0f, 300.0f});
    target->SetWidgetId("target");
    // Returning true tells the context that the event has been taken, so the filtered widget does
    // not get it.
    struct CTakeAll : CVlmGuiEventFilter
    {
        bool Filter(CVlmGuiWidget*, CVlmGuiEvent&, uint64_t) override { return true; }
    } takeAll;
    blocker->AddEventFilter(&takeAll);
    CVlmGuiPushButton* second = MakeButton(nullptr, {50.0f, 50.0f}, {100.0f, 0.0f});
    // The blocked target comes first on purpose: a filter taking the event there must not stop the
    // next signal from being handed on.
    second->SetProperty(Property("onpress_signal", CVlmAny<32>(CString("blocker"))));
    second->SetProperty(Property("onpress_signal", CVlmAny<32>(CString("target"))));
    // Clears what the first button reported during the presses above.
    Take();
    Feed({Move(110, 10), Press(110, 10), Release(110, 10), Move(200, 200)});
    EXPECT_EQ(journal.Take({EVENT_MOUSE_PRESS}), (std::vector<std::string>{"target:13"}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"pressed", "click"}));
    // The filter is a local of this test and the blocker is not destroyed here, so it has to be
    // detached before the filter goes out of scope.
    blocker->RemoveEventFilter(&takeAll, kGuiAllFilterHandles);

    // A released target is forgotten for good, even when the id comes back.
    CVlmGuiWidget::Destroy(late);
    context->ProcessDeferredDeletions();
    EXPECT_TRUE(press().empty());
    // The first signal waited for its id to appear, but once its target has been released a new
    // widget with that id gets nothing.
    Make("again", nullptr, {20.0f, 20.0f}, {300.0f, 300.0f})->SetWidgetId("late");
    EXPECT_TRUE(press().empty());

    // The button going first leaves nothing behind that the id's comings and goings could reach.
    CVlmGuiWidget::Destroy(second);
    context->ProcessDeferredDeletions();
    // Clearing and restoring the id, then handing it to another widget, goes through registration
    // and removal with the button already gone.
    target->SetWidgetId("");
    target->SetWidgetId("target");
    CVlmGuiWidget::Destroy(target);
    context->ProcessDeferredDeletions();
    Make("new_target", nullptr)->SetWidgetId("target");
    EXPECT_TRUE(journal.Take({EVENT_MOUSE_PRESS}).empty());
}

// The three buttons stand apart at x 0, 100 and 200, so one mouse position touches just one of
// them and further presses come through signals.
TEST_F(GuiButton, ASignalLeadingBackToItsButtonIsHandedOnOnce)
{
    // One button naming itself, and two naming each other: every press reaches each button once.
    CVlmGuiPushButton* self = MakeButton(nullptr);
    self->SetWidgetId("self");
    CVlmGuiPushButton* left = MakeButton(nullptr, {50.0f, 50.0f}, {100.0f, 0.0f});
    left->SetWidgetId("left");
    CVlmGuiPushButton* right = MakeButton(nullptr, {50.0f, 50.0f}, {200.0f, 0.0f});
    right->SetWidgetId("right");
    CLogCapture log;
    self->SetProperty(Property("onpress_signal", CVlmAny<32>(CString("self"))));
    left->SetProperty(Property("onpress_signal", CVlmAny<32>(CString("right"))));
    right->SetProperty(Property("onpress_signal", CVlmAny<32>(CString("left"))));
    Feed({Move(10, 10), Press(10, 10)});
    // One entry, although the button names itself as the target.
    EXPECT_EQ(Take(), (std::vector<std::string>{"pressed"}));
    // The "click" in the result belongs to the first button's release; the two "pressed" entries
    // come from the one press on the left button.
    Feed({Release(10, 10), Move(110, 10), Press(110, 10)});
    EXPECT_EQ(Take(), (std::vector<std::string>{"click", "pressed", "pressed"})) << "right, handed it first, then left";
    // Running into the loop is also reported as an error in the log.
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Signal of widget"));
}

namespace
{

// A button whose five pointer states all animate its scale for a long time, so that only the
// button's own handling ends them.
struct SAnimatedButton
{
    // The indices are those returned when the states are added; -1 means not added yet.
    CVlmGuiPushButton* button = nullptr;
    int32_t enter = -1;
    int32_t leave = -1;
    int32_t press = -1;
    int32_t release = -1;
    int32_t click = -1;

    // Names the running states in a fixed order, enter, leave, press, release, click, whichever
    // started first. With release and click running it gives "release click", and with none an
    // empty string.
    std::string Running() const
    {
        std::string running;
        const std::pair<const char*, int32_t> states[] = {
            {"enter", enter}, {"leave", leave}, {"press", press}, {"release", release}, {"click", click}};
        for (const auto& [name, index] : states)
            if (IsWidgetStateRunning(index))
                running += running.empty() ? name : std::string(" ") + name;
        return running;
    }
};

} // namespace

// Feeds one event per step and compares the full set of running states, so a state that fails to
// stop is caught as well as one that fails to start.
TEST_F(GuiButton, PointerStatesRunAsTheButtonIsHoveredPressedAndReleased)
{
    SAnimatedButton animated;
    animated.button = MakeButton(nullptr);
    auto add = [&](const char* name)
    {
        return AddGuiState(animated.button, name,
                           {MakeGuiProperty("scale", 1.0f), MakeGuiProperty("duration", 10.0f)});
    };
    animated.enter = add("_mouse_enter");
    animated.leave = add("_mouse_leave");
    animated.press = add("_mouse_press");
    animated.release = add("_mouse_release");
    animated.click = add("_mouse_click");
    CVlmGuiPushButton* button = animated.button;

    struct Step
    {
        const char* what;
        SVlmInputEvent frame;
        bool left;
        const char* running;
    };
    // The release state outlives leaving and entering, so it appears next to "leave" and then
    // "enter" until the next press ends it. The click state does not, and is gone as soon as the
    // mouse leaves.
    const Step steps[] = {
        {"enter", Move(10, 10), false, "enter"},
        {"a press cuts the enter state short", Press(10, 10), true, "press"},
        {"a release stops the hover states", Release(10, 10), false, "release click"},
        {"leaving stops the click", Move(200, 200), false, "leave release"},
        {"entering again", Move(10, 10), false, "enter release"},
        {"a middle release is not taken, yet shows the button released", Release(10, 10, MOUSE_BUTTON_MIDDLE),
         false, "release"},
        {"a right click starts the click state too", Press(10, 10, MOUSE_BUTTON_RIGHT), false, "press"},
        {"", Release(10, 10, MOUSE_BUTTON_RIGHT), false, "release click"},
    };
    for (const Step& step : steps)
    {
        mouse.left = step.left;
        Feed({step.frame});
        EXPECT_EQ(animated.Running(), step.running) << step.what;
    }
    // The right click ran the press and click states like a left one, but reported only "right",
    // without a "pressed".
    EXPECT_EQ(Take(), (std::vector<std::string>{"pressed", "click", "right"}));

    // Entering and leaving hand the release state on to the hover state the mouse is in.
    EXPECT_EQ(GetWidgetState(animated.release)->nextIndex, animated.enter);
    Feed({Move(200, 200)});
    EXPECT_EQ(GetWidgetState(animated.release)->nextIndex, animated.leave);
    EXPECT_FALSE(button->IsPressed());
}

// Compares a button without states, whose hover flag changes within the input frame, with one
// whose flag waits until the context's update starts the state.
TEST_F(GuiButton, AStateMakesTheLooksChangeWhenItStartsAndWithoutOneItIsMadeAtOnce)
{
    CVlmGuiPushButton* plain = MakeButton(nullptr);
    CVlmGuiPushButton* faded = MakeButton(nullptr, {50.0f, 50.0f}, {100.0f, 0.0f});
    AddGuiState(faded, "_mouse_enter", {MakeGuiProperty("alpha", 1.0f), MakeGuiProperty("duration", 0.3f)});
    AddGuiState(faded, "_mouse_leave", {MakeGuiProperty("alpha", 0.5f), MakeGuiProperty("duration", 0.3f)});
    // Starts at the leave state's alpha, so the fade in has a visible way to go and the fade out
    // ends where it began.
    faded->SetAlpha(0.5f);

    Feed({Move(10, 10)});
    EXPECT_TRUE(plain->IsHovered());
    Feed({Move(110, 10)});
    EXPECT_FALSE(plain->IsHovered());
    EXPECT_FALSE(faded->IsHovered()) << "the enter state has not started yet";
    // A third of the 0.3 duration has passed, so the alpha must lie strictly between 0.5 and 1.0.
    // The next 0.3 carries it past the end, where it stays at the target.
    context->UpdateBy(0.1f);
    EXPECT_TRUE(faded->IsHovered());
    // Fades in over the state's duration, then out again once the mouse leaves.
    EXPECT_GT(faded->GetAlpha(), 0.5f);
    EXPECT_LT(faded->GetAlpha(), 1.0f);
    context->UpdateBy(0.3f);
    EXPECT_FLOAT_EQ(faded->GetAlpha(), 1.0f);
    Feed({Move(300, 300)});
    // The same steps again for leaving: after 0.1 the flag has changed and the alpha has begun to
    // drop, and after 0.4 in all it is back at 0.5.
    context->UpdateBy(0.1f);
    EXPECT_FALSE(faded->IsHovered());
    EXPECT_LT(faded->GetAlpha(), 1.0f);
    context->UpdateBy(0.3f);
    EXPECT_FLOAT_EQ(faded->GetAlpha(), 0.5f);
}

// The properties are applied to a recording widget and not to a button, and still change the
// defaults held by the context.
TEST_F(GuiButton, DefaultSoundPropertiesSetTheContextsDefaultsForLaterButtons)
{
    CCountingSound over;
    CCountingSound click;
    CRecordingWidget* holder = Make("holder");
    SVlmGuiOptimizedDesc description;
    description.properties.Add(
        Property("default_oversound", CVlmAny<32>(static_cast<CVlmAudio2EventInfo*>(&over))));
    description.properties.Add(
        Property("default_clicksound", CVlmAny<32>(static_cast<CVlmAudio2EventInfo*>(&click))));
    EXPECT_TRUE(holder->ApplyDescription(description));
    EXPECT_EQ(context->GetDefaultOverSound(), &over);
    EXPECT_EQ(context->GetDefaultClickSound(), &click);

    // Made after the defaults were set and given an empty description, so both sounds can only
    // have come from the context.
    CVlmGuiPushButton* button = MakeButton(nullptr);
    button->ApplyDescription(SVlmGuiOptimizedDesc());
    EXPECT_EQ(button->GetOverSound(), &over);
    EXPECT_EQ(button->GetClickSound(), &click);

    // A value of another type leaves the default as it was.
    CLogCapture log;
    // An integer where a sound is expected: the call fails, one error is logged and the sound set
    // before stays in place.
    EXPECT_FALSE(holder->SetProperty(Property("default_clicksound", CVlmAny<32>(3))));
    EXPECT_EQ(context->GetDefaultClickSound(), &click);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "property has wrong type"), 1);
}
