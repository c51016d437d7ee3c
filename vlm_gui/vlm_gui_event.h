// GUI events: the counted event base with its type id and accepted flag, the event classes with
// their payloads, and the event filter interface.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"

class CVlmAnyArray;
class CVlmGuiWidget;
struct SVlmGuiDataContextValue;
struct SVlmGuiTooltipRequest;

namespace VlmGui
{
// One class serves several ids; the handler of each is listed with the widget.
enum EEventType : int32_t
{
    EVENT_SET_PARENT = 1,
    EVENT_CHILD_ADDED = 2,
    EVENT_CHILD_REMOVED = 3,
    EVENT_DATA_CONTEXT_CHANGED = 4,
    EVENT_LAYOUT_REQUEST = 5,
    EVENT_STACK_CHANGED = 6,
    EVENT_MOVE = 7,
    EVENT_RESIZE = 8,
    EVENT_SHOW = 9,
    EVENT_HIDE = 10,
    EVENT_PARENT_MOVED = 11,
    EVENT_MOUSE_MOVE = 12,
    EVENT_MOUSE_PRESS = 13,
    EVENT_MOUSE_RELEASE = 14,
    EVENT_MOUSE_DOUBLE_CLICK = 15,
    EVENT_MOUSE_WHEEL = 16,
    EVENT_MOUSE_ENTER = 17,
    EVENT_MOUSE_LEAVE = 18,
    EVENT_MOUSE_HIERARCHY_ENTER = 19,
    EVENT_MOUSE_HIERARCHY_LEAVE = 20,
    EVENT_FOCUS_IN = 21,
    EVENT_FOCUS_OUT = 22,
    EVENT_KEY_PRESS = 23,
    EVENT_KEY_RELEASE = 24,
    EVENT_TEXT_INPUT = 25,
    EVENT_TIMER = 26,
    EVENT_SHORTCUT = 27,
    EVENT_TOOLTIP = 28,
    EVENT_DRAG_QUERY = 29,
    EVENT_DRAG_START = 30,
    EVENT_DRAG_ENTER = 31,
    EVENT_DRAG_LEAVE = 32,
    EVENT_DRAG_MOVE = 33,
    EVENT_DROP = 34,
    EVENT_DROP_COMPLETED = 35,
};

// Mouse button bits of GUI events and of the swallowing flags.
enum EMouseButtonBit : int32_t
{
    MOUSE_LEFT = 1,
    MOUSE_RIGHT = 2,
    MOUSE_MIDDLE = 4,
    MOUSE_WHEEL = 8,
};

// Modifier bits of GUI mouse and key events.
enum EModifierBit : int32_t
{
    MODIFIER_SHIFT = 1,
    MODIFIER_CTRL = 2,
    MODIFIER_ALT = 4,
    MODIFIER_OS = 8,
};

// The input layer's modifiers (ctrl 1, alt 2, shift 4, os 8) as GUI modifier bits.
int32_t MapInputModifiers(int32_t modifiers);

// Reasons carried by focus events.
enum EFocusReason : int32_t
{
    FOCUS_MOUSE = 0,
    FOCUS_TAB_FORWARD = 1,
    FOCUS_TAB_BACKWARD = 2,
    FOCUS_HIDDEN = 3,
    FOCUS_MODAL = 4,
    FOCUS_DESTROYED = 5,
};
} // namespace VlmGui

// Made on the sender's stack with accepted set; a default handler clears it, a handler that takes
// the event leaves it set. Nothing keeps an event after its delivery.
class CVlmGuiEvent : public CVlmRefCounted
{
public:
    explicit CVlmGuiEvent(int32_t type) : m_type(type) {}

    int32_t GetType() const { return m_type; }
    bool IsAccepted() const { return m_accepted; }
    void SetAccepted(bool accepted) { m_accepted = accepted; }
    void Accept() { m_accepted = true; }
    void Ignore() { m_accepted = false; }
    // Stamped by the context as each delivery starts, 0 before the first: a filter called again as
    // the event bubbles tells it by this, as the next event may be made at the same address.
    uint64_t GetSerial() const { return m_serial; }
    void SetSerial(uint64_t serial) { m_serial = serial; }

private:
    int32_t m_type;
    bool m_accepted = true;
    uint64_t m_serial = 0;
};

class CVlmGuiSetParentEvent : public CVlmGuiEvent
{
public:
    CVlmGuiSetParentEvent(CVlmGuiWidget* oldParent, CVlmGuiWidget* newParent)
        : CVlmGuiEvent(VlmGui::EVENT_SET_PARENT), oldParent(oldParent), newParent(newParent)
    {
    }

    CVlmGuiWidget* oldParent;
    CVlmGuiWidget* newParent;
};

// ChildAdded and ChildRemoved.
class CVlmGuiChildEvent : public CVlmGuiEvent
{
public:
    CVlmGuiChildEvent(int32_t type, CVlmGuiWidget* child) : CVlmGuiEvent(type), child(child) {}

    CVlmGuiWidget* child;
};

// Sent by data binding to the widget whose data context was set.
class CVlmGuiDataContextChangedEvent : public CVlmGuiEvent
{
public:
    CVlmGuiDataContextChangedEvent(CVlmGuiWidget* widget, const SVlmGuiDataContextValue* value,
                                   const int32_t* typeId)
        : CVlmGuiEvent(VlmGui::EVENT_DATA_CONTEXT_CHANGED), widget(widget), value(value), typeId(typeId)
    {
    }

    CVlmGuiWidget* widget;
    const SVlmGuiDataContextValue* value;
    const int32_t* typeId;
};

// The second index is what the stacking operation reports: 0 after StackTop, the last index after
// StackBottom, the new index after StackUnder.
class CVlmGuiStackChangedEvent : public CVlmGuiEvent
{
public:
    CVlmGuiStackChangedEvent(int32_t oldIndex, int32_t secondIndex)
        : CVlmGuiEvent(VlmGui::EVENT_STACK_CHANGED), oldIndex(oldIndex), secondIndex(secondIndex)
    {
    }

    int32_t oldIndex;
    int32_t secondIndex;
};

// Move, and ParentMoved with the positions of the ancestor that moved.
class CVlmGuiMoveEvent : public CVlmGuiEvent
{
public:
    CVlmGuiMoveEvent(int32_t type, const CVector2f& newPosition, const CVector2f& oldPosition)
        : CVlmGuiEvent(type), newPosition(newPosition), oldPosition(oldPosition)
    {
    }

    CVector2f newPosition;
    CVector2f oldPosition;
};

class CVlmGuiResizeEvent : public CVlmGuiEvent
{
public:
    CVlmGuiResizeEvent(const CVector2f& newSize, const CVector2f& oldSize, uint32_t anchor)
        : CVlmGuiEvent(VlmGui::EVENT_RESIZE), newSize(newSize), oldSize(oldSize), anchor(anchor)
    {
    }

    CVector2f newSize;
    CVector2f oldSize;
    uint32_t anchor;
};

class CVlmGuiShowEvent : public CVlmGuiEvent
{
public:
    CVlmGuiShowEvent() : CVlmGuiEvent(VlmGui::EVENT_SHOW) {}
};

class CVlmGuiHideEvent : public CVlmGuiEvent
{
public:
    CVlmGuiHideEvent() : CVlmGuiEvent(VlmGui::EVENT_HIDE) {}
};

// Move, press, release and double click; the position is in root space.
class CVlmGuiMouseEvent : public CVlmGuiEvent
{
public:
    CVlmGuiMouseEvent(int32_t type, const CVector2f& position, int32_t buttons, int32_t button,
                      int32_t modifiers, CVlmGuiWidget* hit)
        : CVlmGuiEvent(type), position(position), buttons(buttons), button(button), modifiers(modifiers),
          hit(hit)
    {
    }

    CVector2f position;
    // Bits of the buttons held.
    int32_t buttons;
    // The button pressed or released, 0 for a move.
    int32_t button;
    int32_t modifiers;
    // The widget under the cursor.
    CVlmGuiWidget* hit;
};

class CVlmGuiMouseWheelEvent : public CVlmGuiEvent
{
public:
    CVlmGuiMouseWheelEvent(const CVector2f& position, int32_t wheel, int32_t buttons, int32_t modifiers)
        : CVlmGuiEvent(VlmGui::EVENT_MOUSE_WHEEL), position(position), wheel(wheel), buttons(buttons),
          modifiers(modifiers)
    {
    }

    CVector2f position;
    int32_t wheel;
    int32_t buttons;
    int32_t modifiers;
};

class CVlmGuiMouseEnterEvent : public CVlmGuiEvent
{
public:
    explicit CVlmGuiMouseEnterEvent(CVlmGuiWidget* previous)
        : CVlmGuiEvent(VlmGui::EVENT_MOUSE_ENTER), previous(previous)
    {
    }

    // The widget hovered before.
    CVlmGuiWidget* previous;
};

class CVlmGuiMouseLeaveEvent : public CVlmGuiEvent
{
public:
    explicit CVlmGuiMouseLeaveEvent(CVlmGuiWidget* current)
        : CVlmGuiEvent(VlmGui::EVENT_MOUSE_LEAVE), current(current)
    {
    }

    // The widget hovered now.
    CVlmGuiWidget* current;
};

// FocusIn and FocusOut.
class CVlmGuiFocusEvent : public CVlmGuiEvent
{
public:
    CVlmGuiFocusEvent(int32_t type, int32_t reason) : CVlmGuiEvent(type), reason(reason) {}

    int32_t reason;
};

// KeyPress and KeyRelease; the key code is SDL's (9 is Tab).
class CVlmGuiKeyEvent : public CVlmGuiEvent
{
public:
    CVlmGuiKeyEvent(int32_t type, int32_t keyCode, int32_t scanCode, int32_t modifiers)
        : CVlmGuiEvent(type), keyCode(keyCode), scanCode(scanCode), modifiers(modifiers)
    {
    }

    int32_t keyCode;
    int32_t scanCode;
    int32_t modifiers;
};

class CVlmGuiTextInputEvent : public CVlmGuiEvent
{
public:
    explicit CVlmGuiTextInputEvent(const CString& text) : CVlmGuiEvent(VlmGui::EVENT_TEXT_INPUT), text(text)
    {
    }

    // UTF-8.
    CString text;
};

class CVlmGuiTimerEvent : public CVlmGuiEvent
{
public:
    explicit CVlmGuiTimerEvent(int32_t timerId) : CVlmGuiEvent(VlmGui::EVENT_TIMER), timerId(timerId) {}

    int32_t timerId;
};

class CVlmGuiShortcutEvent : public CVlmGuiEvent
{
public:
    explicit CVlmGuiShortcutEvent(const CString& text, uint32_t handle = 0, int32_t key = 0, uint32_t modifiers = 0)
        : CVlmGuiEvent(VlmGui::EVENT_SHORTCUT), text(text), handle(handle), key(key), modifiers(modifiers)
    {
    }

    // The shortcut's name.
    CString text;
    uint32_t handle;
    int32_t key;
    uint32_t modifiers;
};

// The handler fills the request, which the context shows afterwards.
class CVlmGuiTooltipEvent : public CVlmGuiEvent
{
public:
    CVlmGuiTooltipEvent(const CVector2f& position, SVlmGuiTooltipRequest* request)
        : CVlmGuiEvent(VlmGui::EVENT_TOOLTIP), position(position), request(request)
    {
    }

    CVector2f position;
    SVlmGuiTooltipRequest* request;
};

class CVlmGuiDragDropEventBase : public CVlmGuiEvent
{
public:
    CVlmGuiDragDropEventBase(int32_t type, const CVector2f& position, CVlmAnyArray* dragData)
        : CVlmGuiEvent(type), position(position), dragData(dragData)
    {
    }

    CVector2f position;
    // The context's drag data.
    CVlmAnyArray* dragData;
};

class CVlmGuiDragStartEvent : public CVlmGuiDragDropEventBase
{
public:
    CVlmGuiDragStartEvent(const CVector2f& position, int32_t buttons, int32_t modifiers,
                          CVlmAnyArray* dragData)
        : CVlmGuiDragDropEventBase(VlmGui::EVENT_DRAG_START, position, dragData), buttons(buttons),
          modifiers(modifiers)
    {
    }

    int32_t buttons;
    int32_t modifiers;
};

// DragEnter, DragLeave, DragMove and Drop.
class CVlmGuiDragDropEvent : public CVlmGuiDragDropEventBase
{
public:
    CVlmGuiDragDropEvent(int32_t type, const CVector2f& position, int32_t buttons, int32_t modifiers,
                         CVlmAnyArray* dragData, CVlmGuiWidget* source)
        : CVlmGuiDragDropEventBase(type, position, dragData), buttons(buttons), modifiers(modifiers),
          source(source)
    {
    }

    int32_t buttons;
    int32_t modifiers;
    // The widget the drag started from.
    CVlmGuiWidget* source;
};

class CVlmGuiDragDropCompletedEvent : public CVlmGuiDragDropEvent
{
public:
    CVlmGuiDragDropCompletedEvent(const CVector2f& position, int32_t buttons, int32_t modifiers,
                                  CVlmAnyArray* dragData, CVlmGuiWidget* source)
        : CVlmGuiDragDropEvent(VlmGui::EVENT_DROP_COMPLETED, position, buttons, modifiers, dragData, source)
    {
    }

    // What the finished drag did, filled by the context.
    int32_t values[5] = {};
    // Whether the target took the drop.
    bool dropped = false;
};

// Something that may consume an event before the widget it is for sees it.
class CVlmGuiEventFilter
{
public:
    virtual ~CVlmGuiEventFilter() = default;
    // True when the event was consumed. handle is the one the filter was installed with.
    virtual bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) = 0;
};

// One installed filter of a widget or of the context. Removal only disables the entry; the context
// drops disabled entries after its input pass, so a removal during a delivery shifts nothing.
struct SVlmGuiEventFilterEntry
{
    CVlmGuiEventFilter* filter = nullptr;
    uint64_t handle = 0;
    bool disabled = false;
};

// The handle that stands for every entry of a filter when removing.
constexpr uint64_t kGuiAllFilterHandles = ~uint64_t(0);
