// Input routing of the GUI context: event filters and bubbling, the frame's input step, the mouse,
// key and text handlers, and restacking windows on clicks.
#include <SDL_keyboard.h>
#include <SDL_keycode.h>

#include <algorithm>

#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_input/keyevent.h"
#include "vlm_input/sdl_events.h"
#include "vlm_input/vlm_input_list.h"
#include "vlm_input/vlminput.h"

namespace
{

constexpr int32_t kTabKeyCode = 9;
// Modality "all" blocks every input from the application while its widget is shown.
constexpr int32_t kModalityAll = 0;

// Unique across the global list and the widget lists fed from it, because DisableEntries matches
// on the handle alone and would otherwise switch off somebody else's filter.
uint64_t g_nextFilterHandle = 0;
// Incremented before use, so the first event sent gets serial 1.
uint64_t g_lastEventSerial = 0;

// Input buttons 1 left, 2 right, 3 middle to GUI button bits; anything else to 0.
int32_t MapInputButton(int32_t button)
{
    switch (button)
    {
    case MOUSE_BUTTON_LEFT:
        return VlmGui::MOUSE_LEFT;
    case MOUSE_BUTTON_RIGHT:
        return VlmGui::MOUSE_RIGHT;
    case MOUSE_BUTTON_MIDDLE:
        return VlmGui::MOUSE_MIDDLE;
    // A press or release of another button is still delivered, but with button 0, so handlers
    // cannot tell which one it was.
    default:
        return 0;
    }
}

// Disables the matching entries; true when the list holds any.
bool DisableEntries(std::vector<SVlmGuiEventFilterEntry>& entries, CVlmGuiEventFilter* filter,
                    uint64_t handle)
{
    // A specific handle is enough to match and the filter pointer is then not compared;
    // kGuiAllFilterHandles matches every entry of that filter. Entries are only marked, because
    // RunFilterList may be walking this list by index: erasing entry 0 while it runs would move
    // entry 1 into its place, and the step to index 1 would skip it.
    bool disabled = false;
    for (SVlmGuiEventFilterEntry& entry : entries)
        if (!entry.disabled &&
            (entry.handle == handle || (handle == kGuiAllFilterHandles && entry.filter == filter)))
        {
            entry.disabled = true;
            disabled = true;
        }
    return disabled;
}

// Shifts the remaining entries down in their old order, so it must not run while RunFilterList
// walks the same list.
void DropDisabled(std::vector<SVlmGuiEventFilterEntry>& entries)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const SVlmGuiEventFilterEntry& entry) { return entry.disabled; }),
                  entries.end());
}

// By index with a copy of each entry: a filter may add or remove filters of the same list.
bool RunFilterList(std::vector<SVlmGuiEventFilterEntry>& entries, CVlmGuiWidget* widget, CVlmGuiEvent& event)
{
    // The size is read again at each step, so a filter appended by a running filter still sees
    // this event. The copy keeps the handle valid when such an append reallocates the vector.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const SVlmGuiEventFilterEntry entry = entries[i];
        if (!entry.disabled && entry.filter->Filter(widget, event, entry.handle))
            return true;
    }
    return false;
}

} // namespace

int32_t VlmGui::MapInputModifiers(int32_t modifiers)
{
    // Each flag is tested by itself, so shift with control gives MODIFIER_SHIFT | MODIFIER_CTRL;
    // input bits without a GUI counterpart are dropped.
    int32_t bits = 0;
    if (modifiers & KEY_MODIFIER_SHIFT)
        bits |= VlmGui::MODIFIER_SHIFT;
    if (modifiers & KEY_MODIFIER_CONTROL)
        bits |= VlmGui::MODIFIER_CTRL;
    if (modifiers & KEY_MODIFIER_ALT)
        bits |= VlmGui::MODIFIER_ALT;
    if (modifiers & KEY_MODIFIER_SYSTEM)
        bits |= VlmGui::MODIFIER_OS;
    return bits;
}

uint64_t TakeGuiFilterHandle()
{
    return g_nextFilterHandle++;
}

// ---- Delivery and filters

bool CVlmGuiContext::RunFilters(CVlmGuiWidget* widget, CVlmGuiEvent& event)
{
    // Global filters go first, and one that consumes the event keeps it from the widget's own
    // filters.
    return RunFilterList(m_globalFilters, widget, event) ||
           RunFilterList(widget->GetEventFilters(), widget, event);
}

bool CVlmGuiContext::SendEventToWidget(CVlmGuiWidget* widget, CVlmGuiEvent& event)
{
    if (!widget || widget->IsDestroyed())
        return false;
    event.SetSerial(++g_lastEventSerial);
    // A consuming filter counts as handled here whatever the accepted flag says, unlike in
    // SendEvent. The flag is not reset either, so the caller decides its starting state.
    if (RunFilters(widget, event))
        return true;
    return widget->HandleEvent(event);
}

CVlmGuiWidget* CVlmGuiContext::SendEvent(CVlmGuiWidget* stop, CVlmGuiWidget* widget, CVlmGuiEvent& event)
{
    // One serial serves the whole bubble: the ancestors see the same number as the first widget.
    event.SetSerial(++g_lastEventSerial);
    // A widget destroyed on the way is detached, so its parent is null and the bubble ends there.
    for (; widget; widget = widget->GetParent())
    {
        // Set again for each widget, or the refusal of a child would still stand when its parent
        // handles the event, and the parent would not count as the taker.
        event.Accept();
        if (!widget->IsDestroyed())
        {
            // A filter that consumes the event but ignores it skips this widget's HandleEvent, and
            // the event still goes on to the parent.
            if (RunFilters(widget, event))
            {
                if (event.IsAccepted())
                    return widget;
            }
            else if (widget->HandleEvent(event) && event.IsAccepted())
            {
                return widget;
            }
        }
        // Tested after delivery, so the stop widget gets its turn. If the stop widget is not among
        // the ancestors, the bubble runs to the top of the tree.
        if (widget == stop)
            return nullptr;
    }
    return nullptr;
}

uint64_t CVlmGuiContext::AddGlobalEventFilter(CVlmGuiEventFilter* filter)
{
    const uint64_t handle = TakeGuiFilterHandle();
    m_globalFilters.push_back({filter, handle, false});
    return handle;
}

void CVlmGuiContext::RemoveGlobalEventFilter(CVlmGuiEventFilter* filter, uint64_t handle)
{
    RemoveEventFilter(nullptr, filter, handle);
}

void CVlmGuiContext::RemoveEventFilter(CVlmGuiWidget* widget, CVlmGuiEventFilter* filter, uint64_t handle)
{
    // Set even when nothing matches; the cost is one extra pass over the global list. A widget is
    // noted only when one of its entries was really disabled.
    m_filterCompactionPending = true;
    if (!widget)
    {
        DisableEntries(m_globalFilters, filter, handle);
        return;
    }
    if (DisableEntries(widget->GetEventFilters(), filter, handle))
        m_filterCompactionWidgets.insert(widget);
}

void CVlmGuiContext::CompactFilterLists()
{
    // The noted widgets are raw pointers, so this has to run before any of them is freed.
    if (!m_filterCompactionPending)
        return;
    for (CVlmGuiWidget* widget : m_filterCompactionWidgets)
        DropDisabled(widget->GetEventFilters());
    DropDisabled(m_globalFilters);
    m_filterCompactionWidgets.clear();
    m_filterCompactionPending = false;
}

// ---- The frame's input step

bool CVlmGuiContext::IsInputBlocked() const
{
    // Looks at every shown modal widget, not just the top one: a blocking dialog keeps blocking
    // while a modal widget of another modality is shown above it.
    for (auto it = m_modalWidgets.rbegin(); it != m_modalWidgets.rend(); ++it)
        if ((*it)->IsVisible() && (*it)->GetModality() == kModalityAll)
            return true;
    return false;
}

void CVlmGuiContext::DropQueuedPresses()
{
    if (m_walkedInputs)
        m_walkedInputs->DropStaleAfter(m_walkedNode);
}

// Timers run first, then each queued event goes to the debug overlay, and if that declines, to the
// handler of its kind. With no move in the queue the last one is replayed, and the deletion pass
// closes the step. The walk state is saved and restored around all this so that nested calls work.
void CVlmGuiContext::ProcessInput(CVlmInputList& inputs)
{
    UpdateTimers();
    bool moved = false;
    // A handler may run a frame of its own.
    CVlmInputList* const outerInputs = m_walkedInputs;
    SVlmInputListNode* const outerNode = m_walkedNode;
    m_walkedInputs = &inputs;
    for (SVlmInputListNode* node = inputs.GetFirst(); node;)
    {
        // Taken first: a removed node is freed when nobody else walks the list. Those a handler
        // drops are only marked, and passed over here.
        SVlmInputListNode* next = node->next;
        if (node->consumed)
        {
            node = next;
            continue;
        }
        m_walkedNode = node;
        const SVlmInputEvent& input = node->event;
        // Asked for every event still in the queue, including those the GUI does not take.
        RequestRedraw();
        if (HandleDebugInput(input))
        {
            inputs.Remove(node);
            node = next;
            continue;
        }
        bool taken = false;
        switch (input.kind)
        {
        case INPUT_EVENT_MOUSE:
            taken = ProcessMouseInput(input.mouse);
            // Remembered whether or not a widget took the move, since the replay below needs the
            // pointer's latest position.
            if (input.mouse.type == MOUSE_EVENT_TYPE_MOVED)
            {
                m_lastMouseMove = input.mouse;
                m_hasLastMouseMove = true;
                moved = true;
            }
            else if (m_hasLastMouseMove)
            {
                // A button met where no move led: the repeated move starts from there, or it would
                // carry a press back to where the pointer was before.
                m_lastMouseMove.x = input.mouse.x;
                m_lastMouseMove.y = input.mouse.y;
            }
            break;
        case INPUT_EVENT_KEY:
            taken = ProcessKeyInput(input.key);
            break;
        case INPUT_EVENT_TEXT_INPUT:
            taken = ProcessTextInput(input.text.text);
            break;
        default:
            break;
        }
        // Asked after the handler ran, so the event that opens a blocking modal widget is itself
        // withheld from the application.
        if (taken || IsInputBlocked())
            inputs.Remove(node);
        node = next;
    }
    // Puts the outer walk back, so that a DropQueuedPresses call after a nested frame drops from
    // the outer list, behind the event still being handled there.
    m_walkedInputs = outerInputs;
    m_walkedNode = outerNode;
    // The replay takes the full path of a real move, so it also reaches UpdateDrag while a drag is
    // running.
    if (!moved && m_hasLastMouseMove)
    {
        // The repeated move changes what is shown only when it finds another widget under the
        // mouse; events it sends otherwise repeat those of the last frame.
        const SRedrawRequest requested = m_redraw;
        const CVlmGuiWidget* hovered = m_hoverWidget;
        ProcessMouseInput(m_lastMouseMove);
        m_redraw = requested;
        if (hovered != m_hoverWidget)
            RequestRedraw();
    }
    ProcessDeferredDeletions();
}

CVlmGuiWidget* CVlmGuiContext::GetInputRoot() const
{
    // Searched from the last registered backwards; hidden modal widgets are passed over, and with
    // none shown the whole tree takes input.
    for (auto it = m_modalWidgets.rbegin(); it != m_modalWidgets.rend(); ++it)
        if ((*it)->IsVisible())
            return *it;
    return m_root;
}

CVlmGuiWidget* CVlmGuiContext::FindMouseHit(const CVector2f& position, CVlmGuiWidget* inputRoot) const
{
    // GetWidgetAt gets the position in the widget's own coordinates, so it is mapped anew for
    // every tree tried.
    auto hitIn = [&](CVlmGuiWidget* widget)
    { return widget->GetWidgetAt(widget->MapFromGlobal(position), false, false); };
    if (CVlmGuiWidget* hit = hitIn(m_tooltipRoot))
        return hit;
    // Each list is walked from its end because the popup drawn last lies on top.
    for (const std::vector<CVlmGuiWidget*>& popups : m_popupLists)
        for (auto it = popups.rbegin(); it != popups.rend(); ++it)
            if (CVlmGuiWidget* hit = hitIn(*it))
                return hit;
    CVlmGuiWidget* hit = hitIn(inputRoot);
    // A miss falls back to the input root: with a modal widget shown, a click beside it is sent to
    // the modal widget and not to what lies behind.
    return hit ? hit : inputRoot;
}

bool CVlmGuiContext::ProcessMouseInput(const SVlmMousePart& mouse)
{
    using namespace VlmGui;
    const CVector2f position(static_cast<float>(mouse.x), static_cast<float>(mouse.y));
    CVlmGuiWidget* inputRoot = GetInputRoot();
    CVlmGuiWidget* hit = FindMouseHit(position, inputRoot);
    // While a widget holds the press it gets the mouse events even when the pointer has left it;
    // the event still carries the widget really under the pointer.
    CVlmGuiWidget* target = m_pressedWidget ? m_pressedWidget : hit;

    // Held buttons and modifiers come from the mouse and keyboard objects; the event itself
    // supplies only the position, the changed button and the wheel delta.
    int32_t buttons = 0;
    if (m_mouse->IsLeftButtonDown())
        buttons |= MOUSE_LEFT;
    if (m_mouse->IsRightButtonDown())
        buttons |= MOUSE_RIGHT;
    if (m_mouse->IsMiddleButtonDown())
        buttons |= MOUSE_MIDDLE;
    int32_t modifiers = 0;
    if (m_keyboard->IsShiftDown())
        modifiers |= MODIFIER_SHIFT;
    if (m_keyboard->IsControlDown())
        modifiers |= MODIFIER_CTRL;
    if (m_keyboard->IsAltDown())
        modifiers |= MODIFIER_ALT;
    if (m_keyboard->IsSystemKeyDown())
        modifiers |= MODIFIER_OS;

    CVlmGuiWidget* taker = nullptr;
    bool accepted = false;
    bool setsFocus = false;
    switch (mouse.type)
    {
    case MOUSE_EVENT_TYPE_MOVED:
    {
        CVlmGuiMouseEvent event(EVENT_MOUSE_MOVE, position, buttons, 0, modifiers, hit);
        SendEvent(inputRoot, target, event);
        accepted = event.IsAccepted();
        // Drag handling follows the delivery of the move. A release clears the candidate, so
        // StartDrag is not reached again until a later press finds a new one.
        if (m_dragSource)
            UpdateDrag(position, buttons, modifiers);
        else if (m_pressPending && m_dragCandidate)
            StartDrag(position, buttons, modifiers);
        break;
    }
    case MOUSE_EVENT_TYPE_PRESSED:
        // The wheel arrives as a press of its own button. It leaves the candidate, the pressed
        // widget and the pending press untouched, so scrolling cannot start or end a drag.
        if (mouse.button == MOUSE_BUTTON_WHEEL)
        {
            // The focus stays where it is: scrolling over the dialog must not take the caret out of
            // its text box.
            CVlmGuiMouseWheelEvent event(position, mouse.wheelDelta, buttons, modifiers);
            SendEvent(inputRoot, target, event);
            accepted = event.IsAccepted();
        }
        else
        {
            const int32_t button = MapInputButton(mouse.button);
            CVlmGuiEvent query(EVENT_DRAG_QUERY);
            CVlmGuiMouseEvent press(EVENT_MOUSE_PRESS, position, buttons, button, modifiers, hit);
            // The query goes out before the press, so the candidate is found in the tree as it was
            // before the press handlers could change it.
            m_dragCandidate = Live(SendEvent(inputRoot, target, query));
            // A taker that destroyed itself in its handler would be kept after the context forgot it.
            taker = Live(SendEvent(inputRoot, target, press));
            accepted = press.IsAccepted();
            if (accepted && taker)
                RaiseWindows(taker, true);
            // Checked again because the press handlers and the restacking may have destroyed
            // either widget after it was found.
            taker = Live(taker);
            m_dragCandidate = Live(m_dragCandidate);
            // Only a draggable taker captures the mouse; otherwise later moves and the release go
            // to whatever is under the pointer.
            m_pressedWidget = taker && taker->CanDrag() ? taker : nullptr;
            m_pressTime = GetClockTime();
            m_pressPosition = position;
            m_pressPending = true;
            setsFocus = true;
        }
        break;
    case MOUSE_EVENT_TYPE_RELEASED:
    {
        CVlmGuiMouseEvent event(EVENT_MOUSE_RELEASE, position, buttons, MapInputButton(mouse.button),
                                modifiers, hit);
        CVlmGuiWidget* releaseTaker = Live(SendEvent(inputRoot, target, event));
        accepted = event.IsAccepted();
        if (accepted && releaseTaker)
            RaiseWindows(releaseTaker, false);
        // The source and target hear of the drop after the release event was delivered, and before
        // the capture is cleared.
        if (m_dragSource)
            FinishDrag(position, buttons, modifiers);
        m_pressedWidget = nullptr;
        m_dragCandidate = nullptr;
        break;
    }
    case MOUSE_EVENT_TYPE_DOUBLE_CLICK:
    {
        CVlmGuiMouseEvent event(EVENT_MOUSE_DOUBLE_CLICK, position, buttons, MapInputButton(mouse.button),
                                modifiers, hit);
        taker = Live(SendEvent(inputRoot, target, event));
        accepted = event.IsAccepted();
        setsFocus = true;
        break;
    }
    default:
        break;
    }

    // The order matters: the capturing widget stays hovered wherever the pointer is, then the
    // taker of this press or double click, then the widget hit. The bare root counts as no hover.
    UpdateHover(m_pressedWidget ? m_pressedWidget : taker ? taker : hit == m_root ? nullptr : hit);
    // Reached with null when nobody took the press, so a click on empty space goes through
    // SetFocus as well.
    if (setsFocus)
        SetFocus(taker, kGuiFocusPolicyClick, FOCUS_MOUSE);
    return accepted;
}

namespace
{

// Looks the event source up on every call and does nothing while there is none, so the object
// holds no state and can be used before the source exists.
class CPlatformTextServices : public CVlmGuiTextServices
{
public:
    void StartTextInput(int x, int y, int w, int h) override
    {
        if (CVlmEvents* source = GetSdlEventSource())
            source->StartTextInput(x, y, w, h);
    }
    void SetTextInputRect(int x, int y, int w, int h) override
    {
        if (CVlmEvents* source = GetSdlEventSource())
            source->SetTextInputRect(x, y, w, h);
    }
    void StopTextInput() override
    {
        if (CVlmEvents* source = GetSdlEventSource())
            source->StopTextInput();
    }
    // The leading :: is needed: without it the name would resolve to this method, which would call
    // itself without end.
    CString GetClipboardText() override { return ::GetClipboardText(); }
    void SetClipboardText(const CString& text) override { ::SetClipboardText(text); }
};

} // namespace

CVlmGuiTextServices& GetPlatformGuiTextServices()
{
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // any context that falls back to it.
    static CPlatformTextServices services;
    return services;
}

bool CVlmGuiContext::ShouldOfferKeyToShortcuts(const SVlmKeyPart& key) const
{
    // Control with C is offered even while text is being typed; shift with A falls through to the
    // tests below.
    if (key.modifiers & ~KEY_MODIFIER_SHIFT)
        return true;
    if (key.keyCode >= SDLK_F1 && key.keyCode <= SDLK_F12)
        return true;
    // Without an event source no text input can be active, so every key is offered.
    CVlmEvents* source = GetSdlEventSource();
    return !source || !source->IsTextInputActive();
}

// Tries the focus widget first, then the shortcut handler, then tab navigation; each later step
// runs only for a press that is still not accepted.
bool CVlmGuiContext::ProcessKeyInput(const SVlmKeyPart& key)
{
    using namespace VlmGui;
    const int32_t modifiers = MapInputModifiers(key.modifiers);
    const bool released = key.released != 0;
    CVlmGuiKeyEvent event(released ? EVENT_KEY_RELEASE : EVENT_KEY_PRESS, key.keyCode,
                          SDL_GetScancodeFromKey(key.keyCode), modifiers);
    CVlmGuiWidget* focus = Live(m_focusWidget);
    if (focus)
        SendEvent(m_root, focus, event);
    else
        event.Ignore();

    // The focus is read again, since the handlers just run may have moved it or destroyed the
    // widget.
    if (!event.IsAccepted() && !released && ShouldOfferKeyToShortcuts(key) && !m_shortcutHandler.empty())
        m_shortcutHandler(Live(m_focusWidget), event);

    // Covers only the case without a focus widget: Tab searches forward and shift with Tab
    // backward. When no target is found, the key is reported as not taken.
    if (!Live(m_focusWidget) && !event.IsAccepted() && !released && key.keyCode == kTabKeyCode &&
        !(modifiers & (MODIFIER_CTRL | MODIFIER_ALT)) &&
        m_root->FocusNextTabTarget(!(modifiers & MODIFIER_SHIFT)))
        return true;
    return event.IsAccepted();
}

bool CVlmGuiContext::ProcessTextInput(const CString& text)
{
    CVlmGuiWidget* focus = Live(m_focusWidget);
    // Without a focus widget the text is not taken and stays in the list for the application,
    // unless a blocking modal widget is shown.
    if (!focus)
        return false;
    CVlmGuiTextInputEvent event(text);
    SendEvent(m_root, focus, event);
    return event.IsAccepted();
}

void CVlmGuiContext::RaiseWindows(CVlmGuiWidget* widget, bool onPress)
{
    // The parent is read after the call, so a widget that gets detached by its own OnPressedWithin
    // ends the climb.
    for (; widget; widget = widget->GetParent())
        widget->OnPressedWithin(onPress);
}
