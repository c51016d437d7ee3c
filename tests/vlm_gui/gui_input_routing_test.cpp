// Input routing: scripted mouse, key and text input through an input queue into the widget trees,
// with hover, capture, focus, shortcuts, window raising and widgets destroyed while in use.
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_input/sdl_test_support.h"
#include "vlm_core/thread/vlm_thread.h"
#include "vlm_gui/widgets/vlm_gui_window.h"
#include "vlm_input/sdl_events.h"
#include "vlm_input/vlm_window.h"

namespace
{

using namespace VlmGui;

// Taking the journal with this list leaves out the moves that the steps also cause. In the
// recorded strings 17 is enter, 18 leave, 19 hierarchy enter and 20 hierarchy leave.
const std::initializer_list<int> kHoverTypes = {EVENT_MOUSE_ENTER, EVENT_MOUSE_LEAVE,
                                                EVENT_MOUSE_HIERARCHY_ENTER, EVENT_MOUSE_HIERARCHY_LEAVE};

// Sets up the screen for mouse tests on top of the shared harness. Tests feed input, then compare
// the journal, which records events as "name:type", with the hover, pressed and focus widgets the
// context reports.
class GuiInputRouting : public CGuiTest
{
protected:
    GuiInputRouting()
    {
        // The reference size equals the screen size, so the mouse positions in the tests can be
        // read directly as widget coordinates.
        SetGuiReferenceScreenSize({800.0f, 600.0f});
        context->SetScreenSize({800.0f, 600.0f});
    }

    // A widget that mouse hits find: opaque to the mouse.
    CRecordingWidget* MakeSolid(const char* name, CVlmGuiWidget* parent, CVector2f size, CVector2f position)
    {
        CRecordingWidget* widget = Make(name, parent, size, position);
        widget->SetTransparent(false);
        return widget;
    }
};

TEST_F(GuiInputRouting, HoverFollowsTheMouseWithEnterLeaveAndHierarchyEvents)
{
    // The child covers 10 to 60 on both axes, the sibling 100 to 150 across and 10 to 60 down,
    // both inside the parent. The tip lies outside them all, in the tooltip root.
    CRecordingWidget* parent = MakeSolid("parent", nullptr, {200.0f, 200.0f}, {0.0f, 0.0f});
    MakeSolid("child", parent, {50.0f, 50.0f}, {10.0f, 10.0f});
    MakeSolid("sibling", parent, {50.0f, 50.0f}, {100.0f, 10.0f});
    CRecordingWidget* tip = MakeSolid("tip", context->GetTooltipRoot(), {20.0f, 20.0f}, {300.0f, 300.0f});
    ASSERT_EQ(tip->GetParent(), context->GetTooltipRoot());
    struct Step
    {
        int x, y;
        std::vector<std::string> events;
    };
    // The steps run in order and build on each other. From the parent to its child, the parent
    // gets a leave but no hierarchy leave, because the mouse is still inside its subtree. From the
    // child to the sibling, the parent hears nothing at all.
    const Step steps[] = {
        {150, 150, {"parent:17", "parent:19"}},
        {20, 20, {"parent:18", "child:17", "child:19"}},
        {110, 20, {"child:18", "child:20", "sibling:17", "sibling:19"}},
        // Into the tooltip tree: the whole old chain is left.
        {305, 305, {"sibling:18", "sibling:20", "parent:20", "tip:17", "tip:19"}},
        {700, 500, {"tip:18", "tip:20"}},
    };
    for (const Step& step : steps)
    {
        Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, step.x, step.y)});
        // Taking the events also removes them from the journal, so a step is compared with its own
        // events alone.
        EXPECT_EQ(journal.Take(kHoverTypes), step.events) << step.x << "," << step.y;
    }
}

TEST_F(GuiInputRouting, APressedWidgetKeepsTheMouseUntilTheRelease)
{
    CRecordingWidget* button = MakeSolid("button", nullptr, {50.0f, 50.0f}, {0.0f, 0.0f});
    // The filter is what makes the button take the left press: it has no hook and does not accept
    // events by itself.
    button->SetMouseFilter(MOUSE_LEFT);
    MakeSolid("other", nullptr, {50.0f, 50.0f}, {100.0f, 0.0f});
    Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 10, 10),
          MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 10, 10)});
    EXPECT_EQ(context->GetPressedWidget(), button);
    journal.Clear();

    // The mouse is now over the other widget, but the button holds the press. It keeps the hover
    // and gets the move, type 12, and the other widget is not entered.
    Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 110, 10)});
    EXPECT_EQ(context->GetHoverWidget(), button);
    EXPECT_EQ(journal.Take({EVENT_MOUSE_MOVE, EVENT_MOUSE_ENTER}), (std::vector<std::string>{"button:12"}));
    Feed({MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, 110, 10)});
    EXPECT_EQ(context->GetPressedWidget(), nullptr);
    // The release, type 14, goes to the button although the mouse is outside it. The hover is
    // worked out again in the same step, after the release, so the other widget is entered.
    EXPECT_EQ(journal.Take({EVENT_MOUSE_RELEASE, EVENT_MOUSE_ENTER}),
              (std::vector<std::string>{"button:14", "other:17"}));
}

TEST_F(GuiInputRouting, PressesSetTheFocusOnlyOnWidgetsThatTakeItByClickAndTheWheelLeavesIt)
{
    CRecordingWidget* box = MakeSolid("box", nullptr, {50.0f, 50.0f}, {0.0f, 0.0f});
    box->SetFocusPolicy(kGuiFocusPolicyClick);
    box->acceptAll = true;
    CRecordingWidget* label = MakeSolid("label", nullptr, {50.0f, 50.0f}, {100.0f, 0.0f});
    // The label takes its press as well, so the focus staying on the box is due to the label's
    // policy. A press that nothing takes clears the focus, as the last step shows.
    label->acceptAll = true;
    struct Step
    {
        SVlmInputEvent input;
        CVlmGuiWidget* focus;
    };
    // The focus carries over from step to step. The last two inputs hit the same empty spot: the
    // wheel leaves the focus alone, and the left button clears it.
    const Step steps[] = {
        {MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 10, 10), box},
        {MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, 10, 10), box},
        {MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 110, 10), box},
        {MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, 110, 10), box},
        {MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_WHEEL, 400, 400, -1), box},
        {MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 400, 400), nullptr},
    };
    for (const Step& step : steps)
    {
        Feed({step.input});
        EXPECT_EQ(context->GetFocusWidget(), step.focus)
            << step.input.mouse.x << " " << step.input.mouse.button;
    }
}

TEST_F(GuiInputRouting, ButtonsAndModifiersAreMappedToGuiBits)
{
    CRecordingWidget* widget = MakeSolid("w", nullptr, {50.0f, 50.0f}, {0.0f, 0.0f});
    widget->acceptAll = true;
    std::vector<int> buttons;
    std::vector<int> modifiers;
    // The event's type has to be checked before the cast, since one hook receives all kinds of
    // events.
    widget->hook = [&](CRecordingWidget&, CVlmGuiEvent& event)
    {
        if (event.GetType() == EVENT_MOUSE_PRESS)
            buttons.push_back(static_cast<CVlmGuiMouseEvent&>(event).button);
        if (event.GetType() == EVENT_KEY_PRESS)
            modifiers.push_back(static_cast<CVlmGuiKeyEvent&>(event).modifiers);
    };
    for (int button : {MOUSE_BUTTON_LEFT, MOUSE_BUTTON_RIGHT, MOUSE_BUTTON_MIDDLE})
        Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, button, 10, 10)});
    // Left, right and middle, in the order they were fed, become separate bits that can be
    // combined.
    EXPECT_EQ(buttons, (std::vector<int>{1, 2, 4}));

    // Keys go to the focus widget, and this one has no click policy, so the presses above did not
    // give it the focus.
    context->SetFocus(widget, 0, FOCUS_MOUSE);
    for (int input : {KEY_MODIFIER_SHIFT, KEY_MODIFIER_CONTROL, KEY_MODIFIER_ALT, KEY_MODIFIER_SYSTEM})
        Feed({KeyInput('a', input)});
    // Shift, control, alt and system, in the order fed.
    EXPECT_EQ(modifiers, (std::vector<int>{1, 2, 4, 8}));

    // Held buttons and modifiers come from the devices.
    mouse.left = mouse.middle = true;
    // Both device states differ from what the events said: three buttons were pressed above and
    // none released, yet the right button is missing from the expected bits below.
    keyboard.ctrl = keyboard.os = true;
    int held = 0, keys = 0;
    widget->hook = [&](CRecordingWidget&, CVlmGuiEvent& event)
    {
        if (event.GetType() == EVENT_MOUSE_MOVE)
        {
            held = static_cast<CVlmGuiMouseEvent&>(event).buttons;
            keys = static_cast<CVlmGuiMouseEvent&>(event).modifiers;
        }
    };
    Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 11, 11)});
    EXPECT_EQ(held, MOUSE_LEFT | MOUSE_MIDDLE);
    EXPECT_EQ(keys, MODIFIER_CTRL | MODIFIER_OS);
}

TEST_F(GuiInputRouting, AFrameWithoutMotionRepeatsTheLastMoveOnce)
{
    CRecordingWidget* widget = MakeSolid("w", nullptr, {50.0f, 50.0f}, {0.0f, 0.0f});
    // An empty frame has no position to repeat until a first move has arrived.
    Feed({});
    EXPECT_TRUE(journal.Take({EVENT_MOUSE_MOVE}).empty()) << "no move known yet";
    Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 10, 10)});
    journal.Clear();
    // The frame holds a key but no motion, so the last move to (10, 10) is sent again, once. This
    // keeps the hover right when the widgets change and the mouse does not.
    Feed({KeyInput('a', 0)});
    EXPECT_EQ(journal.Take({EVENT_MOUSE_MOVE}), (std::vector<std::string>{"w:12"}));
    // A widget that moved under the still mouse loses the hover.
    widget->Move({100.0f, 100.0f});
    // The repeated move at (10, 10) now hits nothing, because the widget starts at (100, 100).
    Feed({});
    EXPECT_EQ(context->GetHoverWidget(), nullptr);
}

TEST_F(GuiInputRouting, TabWithoutAFocusWidgetWalksTheRootsRing)
{
    // These widgets get no size and are not made solid: walking with the tab key goes by the tree
    // and the focus policy, not by a mouse hit.
    CRecordingWidget* first = new CRecordingWidget(context, &journal, "first");
    first->SetParent(context->GetRoot());
    CRecordingWidget* second = new CRecordingWidget(context, &journal, "second");
    second->SetParent(context->GetRoot());
    first->SetFocusPolicy(kGuiFocusPolicyTab);
    second->SetFocusPolicy(kGuiFocusPolicyTab);

    // Key 9 is the tab key. With shift and no focus widget the walk enters the ring from its end,
    // so the second widget gets the focus. Without shift it enters at the first.
    EXPECT_TRUE(context->ProcessKeyInput({9, KEY_MODIFIER_SHIFT, 0}));
    EXPECT_EQ(context->GetFocusWidget(), second);
    // The focus is dropped before the next key, so that walk also starts without a focus widget.
    context->SetFocus(nullptr, 0, FOCUS_MOUSE);
    EXPECT_TRUE(context->ProcessKeyInput({9, 0, 0}));
    EXPECT_EQ(context->GetFocusWidget(), first);
    context->SetFocus(nullptr, 0, FOCUS_MOUSE);
    for (int modifiers : {KEY_MODIFIER_CONTROL, KEY_MODIFIER_ALT})
        EXPECT_FALSE(context->ProcessKeyInput({9, modifiers, 0}));
    EXPECT_FALSE(context->ProcessKeyInput({9, 0, 1})) << "a release moves nothing";
    EXPECT_EQ(context->GetFocusWidget(), nullptr);
}

TEST_F(GuiInputRouting, TextReachesTheFocusWidgetAndKeysNoWidgetTookAreOfferedToShortcuts)
{
    // The test switches SDL's text input on and off, so SDL's video and the event source must
    // exist first.
    ASSERT_TRUE(StartDummySdlVideo());
    CreateSdlEventSource();
    std::vector<int> offered;
    // The handler records the key and does not accept it, which is why the offered keys below
    // still return false.
    context->SetShortcutHandler([&](CVlmGuiWidget*, CVlmGuiKeyEvent& event)
                                { offered.push_back(event.keyCode); });

    EXPECT_FALSE(context->ProcessTextInput("x")) << "no focus widget";
    CRecordingWidget* box = MakeSolid("box", nullptr, {50.0f, 50.0f}, {0.0f, 0.0f});
    CString received;
    box->hook = [&](CRecordingWidget&, CVlmGuiEvent& event)
    {
        // The box takes text and nothing else, so keys pass it untaken and can go on to the
        // shortcuts.
        if (event.GetType() == EVENT_TEXT_INPUT)
        {
            received += static_cast<CVlmGuiTextInputEvent&>(event).text;
            event.Accept();
        }
    };
    context->SetFocus(box, 0, FOCUS_MOUSE);
    // One character of two UTF-8 bytes: the text must arrive whole, not byte by byte.
    EXPECT_TRUE(context->ProcessTextInput("\xc3\xa4"));
    EXPECT_EQ(received, "\xc3\xa4");

    // While text input is on, 'a' alone or with shift is typing and is kept from the shortcuts.
    // With control it is offered, and so is F5, which types nothing. The last key is a release and
    // is not offered.
    GetSdlEventSource()->StartTextInput(0, 0, 10, 10);
    for (const SVlmKeyPart& key :
         {SVlmKeyPart{'a', 0, 0}, SVlmKeyPart{'a', KEY_MODIFIER_SHIFT, 0},
          SVlmKeyPart{'a', KEY_MODIFIER_CONTROL, 0}, SVlmKeyPart{SDLK_F5, 0, 0}, SVlmKeyPart{'b', 0, 1}})
        EXPECT_FALSE(context->ProcessKeyInput(key));
    GetSdlEventSource()->StopTextInput();
    // With text input off, a plain letter is offered as well.
    EXPECT_FALSE(context->ProcessKeyInput({'c', 0, 0}));
    // The single 'a' is the one pressed with control.
    EXPECT_EQ(offered, (std::vector<int>{'a', SDLK_F5, 'c'}));
}

TEST_F(GuiInputRouting, ClicksRestackWindowsAsTheirReorderValueSays)
{
    struct Case
    {
        int32_t reorder;
        bool onPress;
        int clicked; // of the windows a, b, c
        // The children from bottom to top: a window brought to the top ends up last, one sent to
        // the bottom comes first.
        const char* order;
    };
    // Most values are tried in both phases: a press value must do nothing on a release, and a
    // release value nothing on a press. The others keep their relative order, so raising a gives
    // "b c a".
    const Case cases[] = {
        {CVlmGuiWindow::kReorderPressTop, true, 0, "b c a"},
        {CVlmGuiWindow::kReorderPressTop, false, 0, "a b c"},
        {CVlmGuiWindow::kReorderPressBottom, true, 1, "b a c"},
        {CVlmGuiWindow::kReorderPressBottom, false, 1, "a b c"},
        {CVlmGuiWindow::kReorderReleaseTop, false, 0, "b c a"},
        {CVlmGuiWindow::kReorderReleaseTop, true, 0, "a b c"},
        {CVlmGuiWindow::kReorderReleaseBottom, false, 2, "c a b"},
        {CVlmGuiWindow::kReorderNever, true, 0, "a b c"},
    };
    for (const Case& c : cases)
    {
        // A new parent for each case, destroyed at its end, so one case's restacking does not
        // carry over into the next.
        CRecordingWidget* parent = Make("parent");
        CVlmGuiWindow* windows[3];
        for (int i = 0; i < 3; ++i)
        {
            windows[i] = new CVlmGuiWindow(context);
            windows[i]->SetName(std::string(1, char('a' + i)));
            windows[i]->SetParent(parent);
        }
        windows[c.clicked]->SetReorderOnMouse(c.reorder);
        // The click lands on a child: the window is found among its ancestors.
        context->RaiseWindows(Make("inside", windows[c.clicked]), c.onPress);
        EXPECT_EQ(ChildNames(parent), c.order) << c.reorder << " " << c.onPress;
        CVlmGuiWidget::Destroy(parent);
    }
}

TEST_F(GuiInputRouting, TakenEventsLeaveTheQueueAndAWalkedQueueOnlyMarksThem)
{
    CRecordingWidget* widget = MakeSolid("w", nullptr, {50.0f, 50.0f}, {0.0f, 0.0f});
    widget->SetMouseFilter(MOUSE_LEFT);
    // The widget takes the press and the release. The key has no focus widget to go to and the
    // last press hits nothing, so these two stay for whoever reads the queue next.
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 10, 10),
          MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, 10, 10), KeyInput('a', 0),
          MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 400, 400)});
    ASSERT_EQ(inputs.GetCount(), 2);
    // What remains keeps its order: the key first, then the press at 400.
    EXPECT_EQ(inputs.GetFirst()->event.kind, INPUT_EVENT_KEY);
    EXPECT_EQ(inputs.GetLast()->event.mouse.x, 400);

    inputs.Clear();
    inputs.Append(MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 10, 10));
    // During a walk an entry may not be removed, as the walker could be standing on it. A taken
    // event is marked instead, and it is still in the queue after the walk has ended.
    inputs.BeginWalk();
    context->ProcessInput(inputs);
    inputs.EndWalk();
    ASSERT_EQ(inputs.GetCount(), 1);
    EXPECT_TRUE(inputs.GetFirst()->consumed);
}

// ---- Widgets destroyed while in use

TEST_F(GuiInputRouting, ATakerDestroyedInItsPressHandlerIsNotKeptAsPressed)
{
    // Both widgets cover the point (10, 10). The popup is made later and lies on top, so it gets
    // the press.
    CRecordingWidget* under = MakeSolid("under", nullptr, {100.0f, 100.0f}, {0.0f, 0.0f});
    CRecordingWidget* popup = MakeSolid("popup", nullptr, {50.0f, 50.0f}, {0.0f, 0.0f});
    bool popupFreed = false;
    // The flag reports when the widget is actually freed, which can be later than the call to
    // Destroy.
    popup->deletedFlag = &popupFreed;
    popup->hook = [](CRecordingWidget& widget, CVlmGuiEvent& event)
    {
        if (event.GetType() == EVENT_MOUSE_PRESS)
        {
            // Accepting makes the popup the taker of the press, and a taker is normally kept as
            // the pressed widget. Here it is gone by the time that would happen.
            event.Accept();
            CVlmGuiWidget::Destroy(&widget);
        }
    };
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 10, 10)});
    EXPECT_TRUE(popupFreed);
    // A pointer kept here would send the next move to a freed widget.
    EXPECT_EQ(context->GetPressedWidget(), nullptr);
    EXPECT_EQ(context->GetFocusWidget(), nullptr);
    journal.Clear();
    Feed({MouseInput(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 20, 20)});
    // With no press held, the move finds the widget that was underneath.
    EXPECT_EQ(journal.Take({EVENT_MOUSE_MOVE}).front(), "under:12");
    EXPECT_EQ(context->GetHoverWidget(), under);
}

TEST_F(GuiInputRouting, AWidgetDestroyedFromAnotherWidgetsKeyHandlerIsForgottenAndFreedAfterTheInput)
{
    CRecordingWidget* target = MakeSolid("target", nullptr, {50.0f, 50.0f}, {0.0f, 0.0f});
    target->SetFocusPolicy(kGuiFocusPolicyClick);
    target->acceptAll = true;
    CRecordingWidget* killer = MakeSolid("killer", nullptr, {50.0f, 50.0f}, {100.0f, 0.0f});
    bool targetFreed = false;
    target->deletedFlag = &targetFreed;
    // One press makes the target the pressed, focus and hover widget at once, so its destruction
    // has three references to clear.
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 10, 10)});
    ASSERT_EQ(context->GetPressedWidget(), target);
    ASSERT_EQ(context->GetFocusWidget(), target);
    ASSERT_EQ(context->GetHoverWidget(), target);
    // From here on the target no longer takes events by itself, so the key is left to the hooks
    // below.
    target->acceptAll = false;
    // The key goes to the focus widget and bubbles; the killer takes it from a filter of the layer.
    killer->hook = [&](CRecordingWidget&, CVlmGuiEvent& event)
    {
        if (event.GetType() == EVENT_KEY_PRESS)
        {
            EXPECT_FALSE(targetFreed);
            CVlmGuiWidget::Destroy(target);
            // The target's own handler is still running at this point, because its hook called the
            // killer's. Freeing it now would leave that handler working on a deleted object.
            EXPECT_FALSE(targetFreed) << "alive until the input step ends";
        }
    };
    journal.Clear();
    // The target gets the key as the focus widget and passes it straight to the killer, which
    // makes the two handlers nest.
    target->hook = [&](CRecordingWidget&, CVlmGuiEvent& event)
    {
        if (event.GetType() == EVENT_KEY_PRESS)
            context->SendEventToWidget(killer, event);
    };
    Feed({KeyInput('k', 0)});
    EXPECT_TRUE(targetFreed);
    EXPECT_EQ(context->GetFocusWidget(), nullptr);
    EXPECT_EQ(context->GetHoverWidget(), nullptr);
    EXPECT_EQ(context->GetPressedWidget(), nullptr);
    const std::vector<std::string> events = journal.Take({EVENT_FOCUS_OUT, EVENT_MOUSE_LEAVE});
    // The target still hears that it loses the hover, type 18, and the focus, type 22, in that
    // order, although it is already being destroyed.
    EXPECT_EQ(events, (std::vector<std::string>{"target:18", "target:22(5)"}));
}

TEST_F(GuiInputRouting, DestructionMidBubbleEndsTheBubble)
{
    CRecordingWidget* outer = MakeSolid("outer", nullptr, {100.0f, 100.0f}, {0.0f, 0.0f});
    CRecordingWidget* inner = MakeSolid("inner", outer, {50.0f, 50.0f}, {0.0f, 0.0f});
    // The press is not accepted, so it would normally go on to the outer widget. Destroying the
    // inner one ends that: the journal holds its press, type 13, and none for the outer.
    inner->hook = [](CRecordingWidget& widget, CVlmGuiEvent& event)
    {
        if (event.GetType() == EVENT_MOUSE_PRESS)
            CVlmGuiWidget::Destroy(&widget);
    };
    journal.Clear();
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, 10, 10)});
    EXPECT_EQ(journal.Take({EVENT_MOUSE_PRESS}), (std::vector<std::string>{"inner:13"}));
    EXPECT_EQ(context->GetPressedWidget(), nullptr);
}

// ---- SDL's queue through the event source into a window's queue

TEST_F(GuiInputRouting, SdlEventsPumpedIntoAQueueGiveAWidgetFocusAndItsTextByteForByte)
{
    ASSERT_TRUE(StartDummySdlVideo());
    CreateSdlEventSource();
    SetMainThreadName();
    // Events that SDL queued while starting up are thrown away, so they do not mix with those
    // pushed below.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EnsureWindowHolder()->SetActive(true);
    CRecordingWidget* box = MakeSolid("box", nullptr, {100.0f, 40.0f}, {20.0f, 20.0f});
    box->SetFocusPolicy(kGuiFocusPolicyClick);
    CString text;
    box->hook = [&](CRecordingWidget&, CVlmGuiEvent& event)
    {
        // The press is accepted so that the box is its taker. Together with the click policy this
        // gives the box the focus.
        if (event.GetType() == EVENT_MOUSE_PRESS)
            event.Accept();
        if (event.GetType() == EVENT_TEXT_INPUT)
        {
            text += static_cast<CVlmGuiTextInputEvent&>(event).text;
            event.Accept();
        }
    };

    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    // The point (40, 30) lies inside the box, which covers 20 to 120 across and 20 to 60 down.
    event.motion.x = 40;
    event.motion.y = 30;
    SDL_PushEvent(&event);
    // SDL_Event is a union, so fields of the previous event would show through in the next one if
    // it were not cleared.
    event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.x = 40;
    event.button.y = 30;
    SDL_PushEvent(&event);
    event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_b;
    event.key.keysym.scancode = SDL_SCANCODE_B;
    SDL_PushEvent(&event);
    event = {};
    event.type = SDL_TEXTINPUT;
    // Two bytes and the terminator, which fit in SDL's fixed text array.
    std::strcpy(event.text.text, "\xc3\xa4");
    SDL_PushEvent(&event);

    CQueueingHandler handler(inputs);
    // The pump turns SDL's events into entries of the input queue through the handler. No widget
    // hears of them until the context processes that queue.
    GetSdlEventSource()->Pump(&handler, &mouse, &keyboard, nullptr, nullptr);
    // At least the motion, the press, the key and the text. SDL may add events of its own, so the
    // count is not exact.
    ASSERT_GE(inputs.GetCount(), 4);
    context->ProcessInput(inputs);
    // The queue is worked through in order: the press gives the box the focus before the text
    // arrives, and text goes to the focus widget.
    EXPECT_EQ(context->GetFocusWidget(), box);
    EXPECT_EQ(text, "\xc3\xa4");
    DeleteWindowHolder();
}

} // namespace
