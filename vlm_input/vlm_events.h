// The input event record SVlmInputEvent in which every kind of input travels to the GUI, the
// event handler the pump reports to, and the abstract event source CVlmEvents.
#pragma once

#include "vlm_core/vlm_string.h"

#include <cstdint>

class CMouse;
class CKeyBoard;
class CTouchDevice;
class CVlmGameControllerGroup;

enum EKeyModifier : std::int32_t
{
    KEY_MODIFIER_CONTROL = 1,
    KEY_MODIFIER_ALT = 2,
    KEY_MODIFIER_SHIFT = 4,
    KEY_MODIFIER_SYSTEM = 8,
};

enum EInputEventKind : std::int32_t
{
    INPUT_EVENT_MOUSE = 0,
    INPUT_EVENT_KEY = 1,
    INPUT_EVENT_TEXT_INPUT = 2,
    INPUT_EVENT_TEXT_EDITING = 3,
    INPUT_EVENT_TOUCH = 6,
    INPUT_EVENT_GAME_CONTROLLER = 7,
};

enum EMouseEventType : std::int32_t
{
    MOUSE_EVENT_TYPE_NONE = 0,
    MOUSE_EVENT_TYPE_MOVED = 1,
    MOUSE_EVENT_TYPE_PRESSED = 3,
    MOUSE_EVENT_TYPE_RELEASED = 4,
    MOUSE_EVENT_TYPE_DOUBLE_CLICK = 5,
};

enum EMouseButton : std::int32_t
{
    MOUSE_BUTTON_NONE = 0,
    MOUSE_BUTTON_LEFT = 1,
    MOUSE_BUTTON_RIGHT = 2,
    MOUSE_BUTTON_MIDDLE = 3,
    MOUSE_BUTTON_WHEEL = 4,
};

enum ETouchPhase : std::int32_t
{
    TOUCH_PHASE_DOWN = 0,
    TOUCH_PHASE_UP = 1,
    TOUCH_PHASE_MOVED = 2,
    TOUCH_PHASE_TAP = 3,
    TOUCH_PHASE_SECONDARY_TAP = 4,
    TOUCH_PHASE_NONE = 5,
};

enum EControllerEventType : std::int32_t
{
    CONTROLLER_EVENT_ADDED = 1,
    CONTROLLER_EVENT_REMOVED = 2,
    CONTROLLER_EVENT_BUTTON_PRESSED = 4,
    CONTROLLER_EVENT_BUTTON_RELEASED = 8,
    CONTROLLER_EVENT_BUTTON_HELD = 16,
    CONTROLLER_EVENT_AXIS_MOVED = 32,
    CONTROLLER_EVENT_NONE = 64,
};

constexpr std::int32_t kControllerButtonNone = 15;
constexpr std::int32_t kControllerAxisNone = 7;

struct SVlmKeyPart
{
    std::int32_t keyCode = 0;
    std::int32_t modifiers = 0;
    // 0 pressed (repeats included), 1 released.
    std::int32_t released = 0;
};

struct SVlmTextPart
{
    CString text;
    std::int32_t start = 0;
    std::int32_t length = 0;
};

struct SVlmMousePart
{
    std::int32_t type = MOUSE_EVENT_TYPE_NONE;
    std::int32_t button = MOUSE_BUTTON_NONE;
    std::int32_t wheelDelta = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};

struct SVlmTouchPart
{
    std::int32_t id = 0;
    std::int32_t phase = TOUCH_PHASE_NONE;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};

struct SVlmControllerPart
{
    std::int32_t type = CONTROLLER_EVENT_NONE;
    std::int32_t button = kControllerButtonNone;
    std::int32_t axis = kControllerAxisNone;
    std::int32_t stickX = 0;
    std::int32_t stickY = 0;
    std::int32_t triggerValue = 0;
    std::int32_t controllerIndex = -1;
};

// One input event, copied by value. Only the part that matches the kind is meaningful; the others
// keep their defaults. The layout is what the GUI context reads.
struct SVlmInputEvent
{
    // kind is INPUT_EVENT_TEXT_INPUT or INPUT_EVENT_TEXT_EDITING.
    SVlmInputEvent(const SVlmTextPart& textPart, std::int32_t textKind);
    explicit SVlmInputEvent(const SVlmKeyPart& keyPart);
    explicit SVlmInputEvent(const SVlmMousePart& mousePart);
    explicit SVlmInputEvent(const SVlmTouchPart& touchPart);
    explicit SVlmInputEvent(const SVlmControllerPart& controllerPart);

    SVlmKeyPart key;
    SVlmTextPart text;
    SVlmMousePart mouse;
    SVlmTouchPart touch;
    SVlmControllerPart controller;
    // Not filled by any producer yet.
    CString secondText;
    std::int32_t secondId = -1;
    std::int64_t value64 = 0;
    std::int32_t furtherValue = 0;
    std::int32_t kind;
    bool flags[2] = {false, false};
};

// What the event source reports to; the application window implements it.
class CVlmEventHandler
{
public:
    virtual ~CVlmEventHandler() = default;
    virtual void OnInputEvent(const SVlmInputEvent& event) = 0;
    virtual void OnAltTab() = 0;
    virtual void OnMinimizeShortcut() = 0;
    virtual void OnResize(int width, int height) = 0;
    virtual void OnToggleFullscreen() = 0;
    virtual void OnFocusChanged(bool focused) = 0;
    virtual void OnClose() = 0;
    // The window's pixels were lost (uncovered, shown again) and must be drawn anew.
    virtual void OnExpose() {}
};

using TDropFileCallback = void (*)(void* context, const char* path);

class CVlmEvents
{
public:
    virtual ~CVlmEvents() = default;
    // Turns every pending platform event into input events for the handler and the devices;
    // true when a quit request was met.
    virtual bool Pump(CVlmEventHandler* handler, CMouse* mouse, CKeyBoard* keyboard, CTouchDevice* touch,
                      CVlmGameControllerGroup* controllers) = 0;
    virtual void Flush() = 0;
    virtual void SetDropFileCallback(TDropFileCallback callback, void* context) = 0;
    virtual void PushQuit() = 0;
    // Turns text input on with the candidate window's rectangle.
    virtual void StartTextInput(int x, int y, int w, int h) = 0;
    virtual void StopTextInput() = 0;
    virtual bool IsTextInputActive() = 0;
    virtual void SetTextInputRect(int x, int y, int w, int h) = 0;
};
