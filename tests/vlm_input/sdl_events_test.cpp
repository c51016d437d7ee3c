/*
 * Puts hand-made SDL events into the queue and checks what the event source makes of them. Pump
 * takes events off the queue, updates the mouse and the window holder, and calls the handler,
 * whose recorder writes each call as a line so that tests compare whole sequences. Some state
 * lasts from one Pump to the next, such as the active flag. The input mode and the mouse setting
 * belong to the process, so the test that changes them sets them back.
 */
#include "platform/native_input.h"
#include "sdl_test_support.h"
#include "vlm_core/thread/vlm_thread.h"
#include "vlm_input/sdl_events.h"
#include "vlm_input/vlm_touch_device.h"
#include "vlm_input/vlm_window.h"
#include "vlm_input/vlminput.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

// Writes every call as one short line so a test compares the whole sequence.
class CRecordingHandler : public CVlmEventHandler
{
public:
    // Mouse lines read type, button, wheel, position, motion; key lines read code, modifiers,
    // released; text lines read kind, text, start, length. So "mouse 3 1 0 5,6 0,0" is a left
    // press at 5, 6, and "key 97 0 0" is the a key going down.
    void OnInputEvent(const SVlmInputEvent& e) override
    {
        std::string line;
        switch (e.kind)
        {
        case INPUT_EVENT_MOUSE:
            line = "mouse " + std::to_string(e.mouse.type) + " " + std::to_string(e.mouse.button) + " " +
                   std::to_string(e.mouse.wheelDelta) + " " + std::to_string(e.mouse.x) + "," +
                   std::to_string(e.mouse.y) + " " + std::to_string(e.mouse.dx) + "," +
                   std::to_string(e.mouse.dy);
            break;
        case INPUT_EVENT_KEY:
            line = "key " + std::to_string(e.key.keyCode) + " " + std::to_string(e.key.modifiers) + " " +
                   std::to_string(e.key.released);
            break;
        case INPUT_EVENT_TEXT_INPUT:
        case INPUT_EVENT_TEXT_EDITING:
            line = "text " + std::to_string(e.kind) + " " + e.text.text + " " + std::to_string(e.text.start) +
                   " " + std::to_string(e.text.length);
            break;
        // A kind without a format of its own still leaves a line, so an unexpected event breaks
        // the comparison instead of passing unnoticed.
        default:
            line = "other " + std::to_string(e.kind);
        }
        calls.push_back(line);
    }
    void OnAltTab() override { calls.push_back("alttab"); }
    void OnMinimizeShortcut() override { calls.push_back("minimize"); }
    void OnResize(int w, int h) override
    {
        calls.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void OnToggleFullscreen() override { calls.push_back("fullscreen"); }
    void OnFocusChanged(bool focused) override { calls.push_back(focused ? "focus 1" : "focus 0"); }
    void OnClose() override { calls.push_back("close"); }

    std::vector<std::string> calls;
};

// Counts presses and double clicks apart, to show that an event reaches only one of the two lists.
class CButtonRecorder : public CMouseButtonPressedObserver, public CMouseDoubleClickObserver
{
public:
    void OnMouseButtonPressed(const SMouseButtonPositions*) override { ++presses; }
    void OnMouseDoubleClick(const SMouseButtonPositions*) override { ++doubleClicks; }
    int presses = 0;
    int doubleClicks = 0;
};

class SdlEventsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartDummySdlVideo()) << SDL_GetError();
        // Pump consumes nothing off the main thread, so the thread that runs the test is named as
        // the main one first.
        SetMainThreadName();
        // Starting video can leave events in the queue. The pump gathers them and the flush drops
        // them, so a test sees only what it pushed itself.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EnsureWindowHolder()->SetActive(true);
    }
    void TearDown() override
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // The active flag outlives the holder, so it is switched back on before the holder goes.
        EnsureWindowHolder()->SetActive(true);
        DeleteWindowHolder();
    }

    // SDL copies the event into its queue, so the local one may go away. A result of 1 means it
    // was queued; 0 means a filter dropped it, and a negative value is an error.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static void PushButton(bool down, Uint8 button, int x, int y)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    static void PushMotion(int x, int y, int dx, int dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }
    static void PushKey(bool down, SDL_Keycode key, Uint16 mod)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        Push(e);
    }
    static void PushWindow(Uint8 event, int data1 = 0, int data2 = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        Push(e);
    }
    // Runs one pump with the fixture's devices. The result is true when a quit event stopped it.
    bool Pump() { return m_events.Pump(&m_handler, &m_mouse, &m_keyboard, &m_touch, nullptr); }

    CSdlEvents m_events;
    CRecordingHandler m_handler;
    CVlmMouse m_mouse;
    CVlmKeyBoard m_keyboard;
    CVlmTouchDevice m_touch;
};

using Calls = std::vector<std::string>;

TEST_F(SdlEventsTest, ASecondPressWithoutMotionBecomesADoubleClick)
{
    CButtonRecorder recorder;
    static_cast<CMouseButtonPressedObservable&>(m_mouse).AddObserver(&recorder);
    static_cast<CMouseDoubleClickObservable&>(m_mouse).AddObserver(&recorder);
    PushButton(true, SDL_BUTTON_LEFT, 5, 6);
    PushButton(false, SDL_BUTTON_LEFT, 5, 6);
    // With no motion since the first press, this one is delivered as type 5, a double click, in
    // place of type 3 and not in addition to it.
    PushButton(true, SDL_BUTTON_LEFT, 5, 6);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(m_handler.calls, (Calls{"mouse 3 1 0 5,6 0,0", "mouse 4 1 0 5,6 0,0", "mouse 5 1 0 5,6 0,0"}));
    EXPECT_EQ(recorder.presses, 1);
    EXPECT_EQ(recorder.doubleClicks, 1);
    // The release let the button up, and a double click does not press it again.
    EXPECT_TRUE(m_mouse.IsLeftButtonDown() == false);
}

TEST_F(SdlEventsTest, MotionOrAnotherButtonCancelsThePendingClick)
{
    PushButton(true, SDL_BUTTON_LEFT, 1, 1);
    PushMotion(2, 3, 1, 2);
    // This would be a double click but for the motion just before it, which cancelled the pending
    // click, so it arrives as a plain press.
    PushButton(true, SDL_BUTTON_LEFT, 2, 3);
    // A right press cancels the left click, and the next left press is a press again.
    PushButton(true, SDL_BUTTON_RIGHT, 2, 3);
    PushButton(true, SDL_BUTTON_LEFT, 2, 3);
    // Side buttons produce nothing.
    PushButton(true, SDL_BUTTON_X1, 2, 3);
    PushButton(false, SDL_BUTTON_X2, 2, 3);
    Pump();
    // Seven events go in and five lines come out, as the two side button events leave no trace.
    EXPECT_EQ(m_handler.calls, (Calls{"mouse 3 1 0 1,1 0,0", "mouse 1 0 0 2,3 1,2", "mouse 3 1 0 2,3 0,0",
                                      "mouse 3 2 0 2,3 0,0", "mouse 3 1 0 2,3 0,0"}));
    // The mouse gets the sum of the motion seen during the pump, here a single step of 1, 2.
    EXPECT_EQ(m_mouse.GetRelativeMotion(), CVector2i(1, 2));
    EXPECT_TRUE(m_mouse.IsLeftButtonDown() && m_mouse.IsRightButtonDown());

    // The next pump starts its motion sum at zero.
    Pump();
    EXPECT_EQ(m_mouse.GetRelativeMotion(), CVector2i(0, 0));
}

TEST_F(SdlEventsTest, APendingClickExpiresAfterTheDoubleClickTime)
{
    PushButton(true, SDL_BUTTON_MIDDLE, 1, 1);
    Pump();
    // Waits 20 milliseconds past the limit, so the second press counts as a fresh one and both
    // lines have type 3. The wait is worked out from GetDoubleClickTime, so the test holds
    // whatever that time is.
    SDL_Delay(GetDoubleClickTime() + 20);
    PushButton(true, SDL_BUTTON_MIDDLE, 1, 1);
    Pump();
    EXPECT_EQ(m_handler.calls, (Calls{"mouse 3 3 0 1,1 0,0", "mouse 3 3 0 1,1 0,0"}));
}

TEST_F(SdlEventsTest, WheelStepsBecomeOneNotchAndHorizontalOnesAreDropped)
{
    // Only the sign of y counts: 3 becomes one notch of 1, and -2 one notch of -1. The last event
    // has nothing but its horizontal 4 and gives no call, hence two lines.
    for (const int y : {3, -2, 0})
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = 4;
        e.wheel.y = y;
        Push(e);
    }
    Pump();
    ASSERT_EQ(m_handler.calls.size(), 2u);
    // Only the start of the line is compared, leaving out the position and motion, which these
    // events do not set.
    EXPECT_EQ(m_handler.calls[0].substr(0, 11), "mouse 3 4 1");
    EXPECT_EQ(m_handler.calls[1].substr(0, 12), "mouse 3 4 -1");
    // The notches 1 and -1 cancel out in the total, while the delta holds the last notch alone.
    EXPECT_EQ(m_mouse.GetWheelTotal(), 0);
    EXPECT_EQ(m_mouse.GetWheelDelta(), -1);
}

TEST_F(SdlEventsTest, KeyShortcutsReachTheHandlerAndTheKeyEventsStillFollow)
{
    // Modifier bits add up: ctrl 1, alt 2, shift 4 and the system key 8, so the last case gives 1
    // + 4 + 8 = 13. Alt+Tab and the minimize shortcut fire on the press and again on the release,
    // the fullscreen one on the press only. A shortcut comes before the key event, which is
    // delivered as well. Keypad enter arrives as 13, the code of the return key.
    const struct
    {
        SDL_Keycode key;
        Uint16 mod;
        Calls calls;
    } cases[] = {
        {SDLK_TAB, KMOD_LALT, {"alttab", "key 9 2 0", "alttab", "key 9 2 1"}},
        {SDLK_KP_ENTER, KMOD_RALT, {"fullscreen", "key 13 2 0", "key 13 2 1"}},
        {SDLK_DOWN, KMOD_LGUI, {"minimize", "key 1073741905 8 0", "minimize", "key 1073741905 8 1"}},
        // Extra modifiers make these plain keys.
        {SDLK_TAB, KMOD_LALT | KMOD_LSHIFT, {"key 9 6 0", "key 9 6 1"}},
        {'a', KMOD_LCTRL | KMOD_RSHIFT | KMOD_RGUI, {"key 97 13 0", "key 97 13 1"}},
    };
    for (const auto& c : cases)
    {
        m_handler.calls.clear();
        PushKey(true, c.key, c.mod);
        PushKey(false, c.key, c.mod);
        Pump();
        EXPECT_EQ(m_handler.calls, c.calls) << c.key;
    }
}

TEST_F(SdlEventsTest, KeysAreIgnoredInControllerModeButMiceOnlyWhenNotAlwaysOn)
{
    // The getters return references to settings of the whole process, so what is written here
    // stays in force for later tests until it is set back.
    GetInputMode() = 1;
    PushKey(true, 'a', 0);
    PushButton(true, SDL_BUTTON_LEFT, 1, 1);
    Pump();
    // EXPECT rather than ASSERT, because leaving the test here would skip the lines below that set
    // both values back. The two events were taken off the queue all the same, as they do not turn
    // up after the next pump.
    EXPECT_TRUE(m_handler.calls.empty());
    // Lets mouse events through again while keys are still dropped, which leaves a single line.
    GetMouseAlwaysOn() = true;
    PushKey(true, 'a', 0);
    PushButton(true, SDL_BUTTON_LEFT, 1, 1);
    Pump();
    GetMouseAlwaysOn() = false;
    GetInputMode() = 0;
    EXPECT_EQ(m_handler.calls, (Calls{"mouse 3 1 0 1,1 0,0"}));
}

TEST_F(SdlEventsTest, WindowEventsKeepTheActiveFlagAndReachTheHandler)
{
    // The cases share one flag and run in order. The focus losses in between switch it off, so a
    // later true is owed to the event itself, as with shown and resized. Exposed comes after a
    // loss and leaves it off; close comes after a gain and leaves it on.
    const struct
    {
        Uint8 event;
        bool active;
        Calls calls;
    } cases[] = {
        {SDL_WINDOWEVENT_MINIMIZED, false, {}},
        {SDL_WINDOWEVENT_RESTORED, true, {}},
        {SDL_WINDOWEVENT_FOCUS_LOST, false, {"focus 0"}},
        {SDL_WINDOWEVENT_SHOWN, true, {}},
        {SDL_WINDOWEVENT_FOCUS_LOST, false, {"focus 0"}},
        {SDL_WINDOWEVENT_RESIZED, true, {"resize 640x480"}},
        {SDL_WINDOWEVENT_FOCUS_LOST, false, {"focus 0"}},
        {SDL_WINDOWEVENT_EXPOSED, false, {}},
        {SDL_WINDOWEVENT_FOCUS_GAINED, true, {"focus 1"}},
        {SDL_WINDOWEVENT_CLOSE, true, {"close"}},
    };
    for (const auto& c : cases)
    {
        m_handler.calls.clear();
        // Each event carries 640 and 480, but only the resize passes them on.
        PushWindow(c.event, 640, 480);
        Pump();
        EXPECT_EQ(EnsureWindowHolder()->IsActive(), c.active) << int(c.event);
        EXPECT_EQ(m_handler.calls, c.calls) << int(c.event);
    }

    // Enter and leave set a flag of the mouse, which tells whether the pointer is over the window;
    // that is separate from the window being active.
    PushWindow(SDL_WINDOWEVENT_ENTER);
    Pump();
    EXPECT_TRUE(m_mouse.IsInsideWindow());
    PushWindow(SDL_WINDOWEVENT_LEAVE);
    Pump();
    EXPECT_FALSE(m_mouse.IsInsideWindow());

    // A button press makes the window active again.
    EnsureWindowHolder()->SetActive(false);
    PushButton(true, SDL_BUTTON_RIGHT, 0, 0);
    Pump();
    EXPECT_TRUE(EnsureWindowHolder()->IsActive());
}

TEST_F(SdlEventsTest, TextEventsCarryTheirTextAndComposition)
{
    SDL_Event input{};
    input.type = SDL_TEXTINPUT;
    // The text is UTF-8, here five bytes for three characters, and has to arrive unchanged. SDL's
    // event holds it in a fixed array, so the copy is bounded and zero-terminated.
    SDL_strlcpy(input.text.text, "\xc3\xa9t\xc3\xa9", sizeof(input.text.text));
    Push(input);
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    SDL_strlcpy(editing.edit.text, "ka", sizeof(editing.edit.text));
    editing.edit.start = 1;
    editing.edit.length = 1;
    Push(editing);
    Pump();
    // Kind 2 is text input, whose start and length stay 0. Kind 3 is editing and carries the start
    // and length of the composition.
    EXPECT_EQ(m_handler.calls, (Calls{"text 2 \xc3\xa9t\xc3\xa9 0 0", "text 3 ka 1 1"}));
}

TEST_F(SdlEventsTest, QuitStopsThePumpWithTheRestStillQueued)
{
    PushKey(true, 'a', 0);
    // The quit sits between two keys. Pump returns true when it reaches it, so b stays queued and
    // is delivered by the next call.
    m_events.PushQuit();
    PushKey(true, 'b', 0);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(m_handler.calls, (Calls{"key 97 0 0"}));
    EXPECT_FALSE(Pump());
    EXPECT_EQ(m_handler.calls, (Calls{"key 97 0 0", "key 98 0 0"}));
}

TEST_F(SdlEventsTest, PumpingWithoutAHandlerOrOffTheMainThreadConsumesNothing)
{
    PushKey(true, 'a', 0);
    // Without a handler the queue is left alone rather than emptied, so the key is still there for
    // the last Pump.
    EXPECT_FALSE(m_events.Pump(nullptr, &m_mouse, &m_keyboard, &m_touch, nullptr));
    // Starts as true, so the false checked below must have come from Pump. The join before the
    // check makes it valid to read what the other thread wrote.
    bool result = true;
    std::thread other([&] { result = Pump(); });
    other.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(m_handler.calls.empty());
    EXPECT_TRUE(Pump() == false);
    EXPECT_EQ(m_handler.calls, (Calls{"key 97 0 0"}));

    PushKey(true, 'a', 0);
    // Flush empties the queue, so the pump after it finds nothing and the count stays at 1.
    m_events.Flush();
    Pump();
    EXPECT_EQ(m_handler.calls.size(), 1u);
}

TEST_F(SdlEventsTest, DroppedFilesReachTheCallbackWithItsContext)
{
    struct SDrop
    {
        std::vector<std::string> paths;
    } drops;
    // The lambda captures nothing and reaches drops through the context pointer, so drops must
    // exist when Pump runs.
    m_events.SetDropFileCallback(
        [](void* context, const char* path) { static_cast<SDrop*>(context)->paths.push_back(path); }, &drops);
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    // In SDL2 the receiver of a drop event frees the string with SDL_free, so it has to come from
    // SDL's allocator; a literal would not do.
    e.drop.file = SDL_strdup("/tmp/crash dump.txt");
    Push(e);
    Pump();
    EXPECT_EQ(drops.paths, (std::vector<std::string>{"/tmp/crash dump.txt"}));
}

TEST_F(SdlEventsTest, TextInputIsOffUntilStarted)
{
    // SDL's video start turns text input on; the source made after it turns it off.
    SDL_StartTextInput();
    CSdlEvents events;
    EXPECT_FALSE(events.IsTextInputActive());
    events.StartTextInput(1, 2, 3, 4);
    EXPECT_TRUE(events.IsTextInputActive());
    events.StopTextInput();
    EXPECT_FALSE(events.IsTextInputActive());
}

TEST(KeyModifiersTest, EitherSideOfAModifierSetsItsBit)
{
    // The left and the right key of a modifier set the same bit, and caps and num lock set none.
    // All four modifiers together give 4 + 1 + 2 + 8 = 15.
    const struct
    {
        Uint16 sdl;
        std::int32_t bits;
    } cases[] = {{0, 0},
                 {KMOD_RSHIFT, 4},
                 {KMOD_LCTRL, 1},
                 {KMOD_RALT, 2},
                 {KMOD_LGUI, 8},
                 {KMOD_CAPS | KMOD_NUM, 0},
                 {KMOD_LSHIFT | KMOD_RCTRL | KMOD_LALT | KMOD_RGUI, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(ToKeyModifiers(c.sdl), c.bits) << c.sdl;
}

TEST(MouseToTouchTest, MouseTypesMapToTouchPhases)
{
    // A double click has no matching phase and maps to TOUCH_PHASE_NONE, yet the result is still a
    // touch event with its position.
    const struct
    {
        std::int32_t type, phase;
    } cases[] = {{MOUSE_EVENT_TYPE_MOVED, TOUCH_PHASE_MOVED},
                 {MOUSE_EVENT_TYPE_PRESSED, TOUCH_PHASE_DOWN},
                 {MOUSE_EVENT_TYPE_RELEASED, TOUCH_PHASE_UP},
                 {MOUSE_EVENT_TYPE_DOUBLE_CLICK, TOUCH_PHASE_NONE}};
    for (const auto& c : cases)
    {
        const SVlmInputEvent touch =
            MouseEventToTouchEvent(SVlmInputEvent(SVlmMousePart{c.type, 1, 0, 3, 4, 5, 6}));
        EXPECT_EQ(touch.kind, INPUT_EVENT_TOUCH);
        EXPECT_EQ(touch.touch.phase, c.phase) << c.type;
        // The mouse stands in for a single finger with id 0, and its position and motion carry
        // over unchanged, so x stays 3 and dy stays 6.
        EXPECT_EQ(touch.touch.id, 0);
        EXPECT_EQ(touch.touch.x, 3);
        EXPECT_EQ(touch.touch.dy, 6);
    }
}

} // namespace
