/*
 * Empties SDL's event queue and turns what it finds into the program's own input events for a
 * handler, keeping the mouse, touch, controller and window objects up to date on the way. Pump is
 * the entry point: it lets an old click expire, then works through the queue and reports whether
 * the program was asked to quit. Mouse events pass through DispatchPointerEvent, which can turn
 * them into touch events. The global input mode and the always-on flag decide whether keys and
 * mouse events get through. The last mouse position is kept in an atomic apart from that filter.
 */
#include "vlm_input/sdl_events.h"

#include "platform/native_input.h"
#include "vlm_core/thread/vlm_thread.h"
#include "vlm_input/vlm_game_controller.h"
#include "vlm_input/vlm_touch_device.h"
#include "vlm_input/vlm_window.h"
#include "vlm_input/vlminput.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>

namespace
{
// Null until CreateSdlEventSource has run.
CVlmEvents* g_eventSource = nullptr;

// The last mouse event's position, x in the low half and y in the high half, one word so that a
// reader never pairs one event's x with another's y.
constexpr std::uint64_t kNoMousePosition = ~std::uint64_t(0);
std::atomic<std::uint64_t> g_lastMousePosition{kNoMousePosition};

void NoteMousePosition(std::int32_t x, std::int32_t y)
{
    // The casts to 32 unsigned bits come first, because a negative x widened directly would fill
    // the upper half with ones. For x = -5 and y = 3, the low half is 0xFFFFFFFB and the high half
    // 3, and reading turns them back into -5 and 3. Relaxed order is enough, as no other data is
    // published with the word.
    g_lastMousePosition.store(std::uint64_t(std::uint32_t(x)) | std::uint64_t(std::uint32_t(y)) << 32,
                              std::memory_order_relaxed);
}

SVlmInputEvent MouseRecord(std::int32_t type, std::int32_t button, std::int32_t delta, std::int32_t x,
                           std::int32_t y, std::int32_t dx, std::int32_t dy)
{
    return SVlmInputEvent(SVlmMousePart{type, button, delta, x, y, dx, dy});
}

void SendControllerEvent(CVlmEventHandler* handler, std::int32_t type, int slot)
{
    handler->OnInputEvent(
        SVlmInputEvent(SVlmControllerPart{type, kControllerButtonNone, kControllerAxisNone, 0, 0, 0, slot}));
}

void SetWindowActive(bool active)
{
    EnsureWindowHolder()->SetActive(active);
}
} // namespace

// Returns a reference, so callers read and set the same value. It starts at 0, the mode in which
// keys and mouse events get through.
std::int32_t& GetInputMode()
{
    static std::int32_t mode = 0;
    return mode;
}

bool& GetMouseAlwaysOn()
{
    static bool on = false;
    return on;
}

// Before the first mouse event it returns false and leaves x and y as they were.
bool GetLastMousePosition(std::int32_t& x, std::int32_t& y)
{
    const std::uint64_t position = g_lastMousePosition.load(std::memory_order_relaxed);
    if (position == kNoMousePosition)
        return false;
    x = std::int32_t(std::uint32_t(position));
    y = std::int32_t(std::uint32_t(position >> 32));
    return true;
}

CSdlEvents::CSdlEvents()
{
    // SDL 2 can start with text input switched on; stopped here, it waits for StartTextInput.
    SDL_StopTextInput();
}

bool CSdlEvents::Pump(CVlmEventHandler* handler, CMouse* mouse, CKeyBoard*, CTouchDevice* touch,
                      CVlmGameControllerGroup* controllers)
{
    // SDL wants its events pumped on the thread that set up video. False here means that nothing
    // was done, the same answer as for an ordinary pass without a quit.
    if (!handler || !IsMainThread())
        return false;
    // Done before new events are read, so that a press long after the last one is not taken for a
    // double click.
    ExpirePendingClick();
    return PumpEvents(handler, mouse, touch, controllers);
}

// HandleButtonDown clears the other buttons' flags when it sets one, so at most one click is
// pending and the loop can stop at the first it finds.
void CSdlEvents::ExpirePendingClick()
{
    const std::uint32_t limit = GetDoubleClickTime();
    const std::uint32_t now = SDL_GetTicks();
    struct SPending
    {
        // A reference, so that clearing it below reaches the member itself.
        bool& pending;
        std::uint32_t pressTime;
    };
    SPending order[] = {{m_leftPending, m_leftPressTime},
                        {m_rightPending, m_rightPressTime},
                        {m_middlePending, m_middlePressTime}};
    for (SPending& p : order)
    {
        if (!p.pending)
            continue;
        // Unsigned subtraction stays right when the tick counter wraps: pressed at 4294967290 and
        // now at 10 gives 16. With a limit of 500, a click still counts at 500 and has expired at
        // 501.
        if (now - p.pressTime > limit)
            p.pending = false;
        return;
    }
}

// The always-on flag lifts the input-mode test but not the touch test. SDL_TOUCH_MOUSEID marks
// mouse events that SDL makes up from touches, which would otherwise report one touch twice.
bool CSdlEvents::IsMouseAllowed(std::uint32_t mouseId) const
{
    return (GetMouseAlwaysOn() || GetInputMode() == 0) &&
           (!m_ignoreTouchMouse || mouseId != SDL_TOUCH_MOUSEID);
}

bool CSdlEvents::PumpEvents(CVlmEventHandler* handler, CMouse* mouse, CTouchDevice* touch,
                            CVlmGameControllerGroup* controllers)
{
    // The movement is summed over one pass and handed to the mouse once, after the loop.
    m_relativeX = 0;
    m_relativeY = 0;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        switch (event.type)
        {
        case SDL_QUIT:
            // Leaves at once: later events stay in the queue, and neither the relative movement
            // nor the controllers are handled in this pass.
            return true;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(handler, mouse, event);
            break;
        case SDL_SYSWMEVENT:
            // A close request of the system's own arrives as a window event on this platform.
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Other input modes drop key events, while the text events below still reach the
            // handler.
            if (GetInputMode() == 0)
                HandleKey(handler, event);
            break;
        case SDL_TEXTEDITING:
            handler->OnInputEvent(
                SVlmInputEvent(SVlmTextPart{event.edit.text, event.edit.start, event.edit.length},
                               INPUT_EVENT_TEXT_EDITING));
            break;
        case SDL_TEXTINPUT:
            handler->OnInputEvent(
                SVlmInputEvent(SVlmTextPart{event.text.text, 0, 0}, INPUT_EVENT_TEXT_INPUT));
            break;
        case SDL_MOUSEMOTION:
            // Noted before the filter, so GetLastMousePosition also follows movements that are not
            // passed on.
            NoteMousePosition(event.motion.x, event.motion.y);
            if (!IsMouseAllowed(event.motion.which))
                break;
            // Motions of 3, -1 and 5 in one pass are reported to the mouse as 7.
            m_relativeX += event.motion.xrel;
            m_relativeY += event.motion.yrel;
            // Moving the mouse between two presses makes them two single clicks instead of a
            // double click.
            m_leftPending = m_rightPending = m_middlePending = false;
            DispatchPointerEvent(handler, touch,
                                 MouseRecord(MOUSE_EVENT_TYPE_MOVED, MOUSE_BUTTON_NONE, 0, event.motion.x,
                                             event.motion.y, event.motion.xrel, event.motion.yrel));
            break;
        case SDL_MOUSEBUTTONDOWN:
            NoteMousePosition(event.button.x, event.button.y);
            if (IsMouseAllowed(event.button.which))
                HandleButtonDown(handler, mouse, touch, event);
            break;
        case SDL_MOUSEBUTTONUP:
            NoteMousePosition(event.button.x, event.button.y);
            if (IsMouseAllowed(event.button.which))
                HandleButtonUp(handler, mouse, touch, event);
            break;
        case SDL_MOUSEWHEEL:
        {
            if (!IsMouseAllowed(event.wheel.which) || event.wheel.y == 0)
                break;
            // Keeps just the direction: 3 becomes 1 and -2 becomes -1. The test for 0 above also
            // keeps this from dividing by zero, as a purely horizontal scroll has y = 0.
            const int delta = event.wheel.y / std::abs(event.wheel.y);
            if (mouse)
                mouse->HandleEvent(MOUSE_EVENT_WHEEL, 0, delta);
            int x = 0;
            int y = 0;
            // The position comes from SDL's mouse state, not from the wheel event. The turn is
            // then sent as a press of a wheel button, with the direction as its delta.
            SDL_GetMouseState(&x, &y);
            DispatchPointerEvent(
                handler, touch, MouseRecord(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_WHEEL, delta, x, y, 0, 0));
            break;
        }
        case SDL_DROPFILE:
            if (m_dropFileCallback)
                m_dropFileCallback(m_dropFileContext, event.drop.file);
            // SDL leaves the file name to the program to free, whether or not a callback is set.
            // It is gone after this, so a callback that wants to keep it must copy it.
            SDL_free(event.drop.file);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            if (controllers)
            {
                // For an added device, SDL gives a device index here; the removed event below
                // carries an instance id instead, so the two numbers must not be mixed. A negative
                // slot means the controller was not taken, and the handler hears nothing.
                const int slot = controllers->AddController(event.cdevice.which);
                if (slot >= 0)
                    SendControllerEvent(handler, CONTROLLER_EVENT_ADDED, slot);
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (controllers)
            {
                // Only open slots: a free slot may still hold a closed device's id.
                const int slot = controllers->FindOpenSlot(event.cdevice.which);
                if (slot >= 0)
                {
                    // Closed before the handler is told, so it finds the slot already closed.
                    CloseControllerSlot(controllers->GetSlots()[slot]);
                    SendControllerEvent(handler, CONTROLLER_EVENT_REMOVED, slot);
                }
            }
            break;
        case SDL_CONTROLLERDEVICEREMAPPED:
            if (controllers)
                UpdateControllerSlots(controllers->GetSlots());
            break;
        default:
            break;
        }
    }
    // Sent even when both sums are 0, which tells the mouse that it did not move in this pass.
    if (mouse)
        mouse->HandleEvent(MOUSE_EVENT_RELATIVE_MOTION, m_relativeX, m_relativeY);
    // Polled after the queue is empty, so controllers added or removed in this pass are already
    // accounted for.
    if (GetInputMode() == kInputModeGameController && controllers)
        PollControllers(*controllers, *handler);
    return false;
}

void CSdlEvents::HandleWindowEvent(CVlmEventHandler* handler, CMouse* mouse, const SDL_Event& event)
{
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESTORED:
        SetWindowActive(true);
        break;
    case SDL_WINDOWEVENT_RESIZED:
        SetWindowActive(true);
        // For this event, data1 and data2 are the new width and height.
        handler->OnResize(event.window.data1, event.window.data2);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        SetWindowActive(false);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        // The window never stays maximised.
        SetWindowActive(true);
        if (SDL_Window* window = EnsureWindowHolder()->GetHandle())
            SDL_RestoreWindow(window);
        break;
    case SDL_WINDOWEVENT_ENTER:
        // Modifier keys can change while another window has the keyboard, and SDL does not see it.
        // Without this, a Ctrl released elsewhere would still seem held.
        SyncModifierState();
        if (mouse)
            mouse->SetInsideWindow(true);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        if (mouse)
            mouse->SetInsideWindow(false);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // The active state is set before the handler is told, here and on losing focus, so a
        // handler that asks for it gets the new value.
        SetWindowActive(true);
        handler->OnFocusChanged(true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SetWindowActive(false);
        handler->OnFocusChanged(false);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // Just a notice to the handler: unlike SDL_QUIT, it does not end the pass or make Pump
        // return true.
        handler->OnClose();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        handler->OnExpose();
        break;
    default:
        break;
    }
}

// Folds the two Enter keys into one, calls the handler's special methods for a few system
// shortcuts, then sends the key as an ordinary event, so a shortcut reaches the handler both ways.
void CSdlEvents::HandleKey(CVlmEventHandler* handler, const SDL_Event& event)
{
    std::int32_t keyCode = event.key.keysym.sym;
    if (keyCode == SDLK_KP_ENTER)
        keyCode = SDLK_RETURN;
    const std::int32_t modifiers = ToKeyModifiers(event.key.keysym.mod);
    const bool pressed = event.type == SDL_KEYDOWN;
    if (keyCode != 0)
    {
        // The comparison is exact: Ctrl+Alt+Tab is not this shortcut. Lock keys do not disturb it,
        // because ToKeyModifiers leaves them out.
        if (modifiers == KEY_MODIFIER_ALT && keyCode == SDLK_TAB)
            handler->OnAltTab();
        else if (modifiers == KEY_MODIFIER_ALT && keyCode == SDLK_RETURN)
        {
            // The release comes through here too, and toggling on both would undo the switch at
            // once.
            if (pressed)
                handler->OnToggleFullscreen();
        }
        else if (modifiers == KEY_MODIFIER_SYSTEM && keyCode == SDLK_DOWN)
            handler->OnMinimizeShortcut();
    }
    // The last field is a released flag: 0 for a press, 1 for a release.
    handler->OnInputEvent(SVlmInputEvent(SVlmKeyPart{keyCode, modifiers, pressed ? 0 : 1}));
}

void CSdlEvents::HandleButtonDown(CVlmEventHandler* handler, CMouse* mouse, CTouchDevice* touch,
                                  const SDL_Event& event)
{
    // Holds what differs between the buttons, with pointers to the members for the pending flag
    // and press time, so that one piece of code below serves the three.
    struct SButton
    {
        std::int32_t button;
        int pressCode;
        int doubleClickCode;
        bool* pending;
        std::uint32_t* pressTime;
    };
    SButton button;
    switch (event.button.button)
    {
    case SDL_BUTTON_LEFT:
        button = {MOUSE_BUTTON_LEFT, MOUSE_EVENT_LEFT_PRESSED, MOUSE_EVENT_LEFT_DOUBLE_CLICK, &m_leftPending,
                  &m_leftPressTime};
        break;
    case SDL_BUTTON_RIGHT:
        button = {MOUSE_BUTTON_RIGHT, MOUSE_EVENT_RIGHT_PRESSED, MOUSE_EVENT_RIGHT_DOUBLE_CLICK,
                  &m_rightPending, &m_rightPressTime};
        break;
    case SDL_BUTTON_MIDDLE:
        button = {MOUSE_BUTTON_MIDDLE, MOUSE_EVENT_MIDDLE_PRESSED, MOUSE_EVENT_MIDDLE_DOUBLE_CLICK,
                  &m_middlePending, &m_middlePressTime};
        break;
    default:
        // Side buttons produce nothing.
        return;
    }
    SetWindowActive(true);
    const int x = event.button.x;
    const int y = event.button.y;
    // Still pending means that the same button was pressed within the double-click time, with no
    // mouse movement passed on and no other button pressed since.
    if (*button.pending)
    {
        // A double click takes the place of the second press.
        if (mouse)
            mouse->HandleEvent(button.doubleClickCode, x, y);
        DispatchPointerEvent(handler, touch,
                             MouseRecord(MOUSE_EVENT_TYPE_DOUBLE_CLICK, button.button, 0, x, y, 0, 0));
        *button.pending = false;
        // With the flag cleared, a third quick press starts afresh: four quick presses give press,
        // double click, press, double click.
        return;
    }
    if (mouse)
        mouse->HandleEvent(button.pressCode, x, y);
    DispatchPointerEvent(handler, touch, MouseRecord(MOUSE_EVENT_TYPE_PRESSED, button.button, 0, x, y, 0, 0));
    // The other buttons' flags go as well: left, right, left in quick succession gives three
    // presses and no double click.
    m_leftPending = m_rightPending = m_middlePending = false;
    *button.pending = true;
    *button.pressTime = SDL_GetTicks();
}

// Leaves the pending flags alone, because a double click has a release between its two presses.
// The release after a double click is sent like any other.
void CSdlEvents::HandleButtonUp(CVlmEventHandler* handler, CMouse* mouse, CTouchDevice* touch,
                                const SDL_Event& event)
{
    std::int32_t button;
    int code;
    switch (event.button.button)
    {
    case SDL_BUTTON_LEFT:
        button = MOUSE_BUTTON_LEFT;
        code = MOUSE_EVENT_LEFT_RELEASED;
        break;
    case SDL_BUTTON_MIDDLE:
        button = MOUSE_BUTTON_MIDDLE;
        code = MOUSE_EVENT_MIDDLE_RELEASED;
        break;
    case SDL_BUTTON_RIGHT:
        button = MOUSE_BUTTON_RIGHT;
        code = MOUSE_EVENT_RIGHT_RELEASED;
        break;
    default:
        return;
    }
    if (mouse)
        mouse->HandleEvent(code, event.button.x, event.button.y);
    DispatchPointerEvent(
        handler, touch,
        MouseRecord(MOUSE_EVENT_TYPE_RELEASED, button, 0, event.button.x, event.button.y, 0, 0));
}

// Touch events pass unchanged, and mouse events do too unless mouse-to-touch is on. With it on, a
// left release at (40, 30) reaches the handler as an up and then a tap at the same point; a right
// or middle release ends in a secondary tap. The touch device gets the up but not the tap.
void CSdlEvents::DispatchPointerEvent(CVlmEventHandler* handler, CTouchDevice* touch,
                                      const SVlmInputEvent& event)
{
    if (event.kind == INPUT_EVENT_TOUCH)
    {
        handler->OnInputEvent(event);
        return;
    }
    if (event.kind != INPUT_EVENT_MOUSE)
        return;
    if (!m_mouseToTouch)
    {
        handler->OnInputEvent(event);
        return;
    }
    const SVlmInputEvent touchEvent = MouseEventToTouchEvent(event);
    handler->OnInputEvent(touchEvent);
    if (touch)
        touch->HandleTouchEvent(touchEvent.touch);
    if (touchEvent.touch.phase != TOUCH_PHASE_UP)
        return;
    SVlmTouchPart tap = touchEvent.touch;
    // The button is read from the mouse event, since the conversion does not carry it over.
    tap.phase = event.mouse.button == MOUSE_BUTTON_LEFT ? TOUCH_PHASE_TAP : TOUCH_PHASE_SECONDARY_TAP;
    handler->OnInputEvent(SVlmInputEvent(tap));
}

SVlmInputEvent MouseEventToTouchEvent(const SVlmInputEvent& mouseEvent)
{
    SVlmTouchPart touch;
    // The mouse stands for a single finger, so one fixed id will do.
    touch.id = 0;
    switch (mouseEvent.mouse.type)
    {
    case MOUSE_EVENT_TYPE_MOVED:
        touch.phase = TOUCH_PHASE_MOVED;
        break;
    case MOUSE_EVENT_TYPE_PRESSED:
        touch.phase = TOUCH_PHASE_DOWN;
        break;
    case MOUSE_EVENT_TYPE_RELEASED:
        touch.phase = TOUCH_PHASE_UP;
        break;
    // A double click has no touch phase of its own and goes out as TOUCH_PHASE_NONE, with its
    // position.
    default:
        touch.phase = TOUCH_PHASE_NONE;
        break;
    }
    touch.x = mouseEvent.mouse.x;
    touch.y = mouseEvent.mouse.y;
    touch.dx = mouseEvent.mouse.dx;
    touch.dy = mouseEvent.mouse.dy;
    return SVlmInputEvent(touch);
}

// Throws away what is waiting, including a quit request.
void CSdlEvents::Flush()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        // Dropped files and dropped text both carry a string that the program has to free, even
        // when the event is ignored.
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
            SDL_free(event.drop.file);
    }
}

// The context is handed back to the callback as it is, so it must stay valid until another one is
// set. With a null callback, dropped files are freed and otherwise ignored.
void CSdlEvents::SetDropFileCallback(TDropFileCallback callback, void* context)
{
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    m_dropFileCallback = callback;
    m_dropFileContext = context;
}

void CSdlEvents::PushQuit()
{
    // Zeroed first, so that no field is left undefined. SDL copies the event into its queue, and a
    // later Pump returns true when it reaches it.
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void CSdlEvents::StartTextInput(int x, int y, int w, int h)
{
    SDL_StartTextInput();
    // Tells the input method where the text field is, so that its candidate window can be placed
    // near it.
    SetTextInputRect(x, y, w, h);
}

void CSdlEvents::StopTextInput()
{
    SDL_StopTextInput();
}

bool CSdlEvents::IsTextInputActive()
{
    return SDL_IsTextInputActive() == SDL_TRUE;
}

void CSdlEvents::SetTextInputRect(int x, int y, int w, int h)
{
    SDL_Rect rect{x, y, w, h};
    SDL_SetTextInputRect(&rect);
}

// SDL's combined masks cover the left and right key, so either one gives the same bit. Caps Lock
// and Num Lock are dropped: left shift with Num Lock on gives just KEY_MODIFIER_SHIFT.
std::int32_t ToKeyModifiers(std::uint32_t sdlModifiers)
{
    std::int32_t modifiers = 0;
    if (sdlModifiers & KMOD_SHIFT)
        modifiers |= KEY_MODIFIER_SHIFT;
    if (sdlModifiers & KMOD_CTRL)
        modifiers |= KEY_MODIFIER_CONTROL;
    if (sdlModifiers & KMOD_ALT)
        modifiers |= KEY_MODIFIER_ALT;
    if (sdlModifiers & KMOD_GUI)
        modifiers |= KEY_MODIFIER_SYSTEM;
    return modifiers;
}

// Brings SDL's idea of the held modifiers in line with the system's keyboard state, key by key.
void SyncModifierState()
{
    std::uint32_t state = SDL_GetModState();
    // When SDL holds no modifier, there is none stuck to clear, and the keyboard is not read.
    if (state == 0)
        return;
    std::uint8_t keys[kKeyboardStateSize];
    if (!GetKeyboardState(keys))
        return;
    struct SPair
    {
        std::uint32_t bit;
        int virtualKey;
    };
    // Left and right keys are listed apart because SDL keeps a bit for each. Bits outside this
    // list, such as Caps Lock, are kept as they were.
    const SPair pairs[] = {{KMOD_LSHIFT, VK_LSHIFT},  {KMOD_RSHIFT, VK_RSHIFT}, {KMOD_LCTRL, VK_LCONTROL},
                           {KMOD_RCTRL, VK_RCONTROL}, {KMOD_LALT, VK_LMENU},    {KMOD_RALT, VK_RMENU},
                           {KMOD_LGUI, VK_LWIN},      {KMOD_RGUI, VK_RWIN}};
    for (const SPair& pair : pairs)
    {
        // The high bit of a key's byte says that it is down; the low bit is the toggle state and
        // does not matter here.
        if (keys[pair.virtualKey] & 0x80)
            state |= pair.bit;
        else
            state &= ~pair.bit;
    }
    SDL_SetModState(static_cast<SDL_Keymod>(state));
}

void CreateSdlEventSource()
{
    // A second call keeps the first source, so pointers already handed out stay good.
    if (!g_eventSource)
        g_eventSource = new CSdlEvents();
}

CVlmEvents* GetSdlEventSource()
{
    return g_eventSource;
}
