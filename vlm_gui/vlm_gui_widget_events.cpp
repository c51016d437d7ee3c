// Event dispatch on a widget and the default handlers of the base class.
#include "vlm_core/vlm_log.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_state_registry.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

constexpr int32_t kTabKeyCode = 9;

// An unchecked downcast: the event's type code must agree with its real class, or the handler
// reads the wrong object.
template <typename T>
T& As(CVlmGuiEvent& event)
{
    return static_cast<T&>(event);
}

// The mouse part is a range test, so it depends on the order of the enumerators; a type placed
// between move and wheel would count as input too.
bool IsInputEvent(int32_t type)
{
    return (type >= VlmGui::EVENT_MOUSE_MOVE && type <= VlmGui::EVENT_MOUSE_WHEEL) ||
           type == VlmGui::EVENT_KEY_PRESS || type == VlmGui::EVENT_KEY_RELEASE;
}

} // namespace

// The return value tells whether the event was dispatched, not whether it was accepted; acceptance
// is kept in the event itself. A disabled widget returns false for input before any handler runs,
// but still gets the other types.
bool CVlmGuiWidget::HandleEvent(CVlmGuiEvent& event)
{
    using namespace VlmGui;
    const int32_t type = event.GetType();
    if (!IsEnabled() && IsInputEvent(type))
        return false;
    switch (type)
    {
    case EVENT_CHILD_ADDED:
        OnChildAdded(As<CVlmGuiChildEvent>(event));
        break;
    case EVENT_CHILD_REMOVED:
        OnChildRemoved(As<CVlmGuiChildEvent>(event));
        break;
    case EVENT_DATA_CONTEXT_CHANGED:
        OnDataContextChanged(As<CVlmGuiDataContextChangedEvent>(event));
        break;
    case EVENT_STACK_CHANGED:
        OnStackChanged(As<CVlmGuiStackChangedEvent>(event));
        break;
    case EVENT_MOVE:
        OnMove(As<CVlmGuiMoveEvent>(event));
        break;
    case EVENT_RESIZE:
        OnResize(As<CVlmGuiResizeEvent>(event));
        break;
    case EVENT_SHOW:
        OnShow(As<CVlmGuiShowEvent>(event));
        break;
    case EVENT_HIDE:
        // Focus is given up before OnHide, and outside it, so that an overriding handler cannot
        // leave a hidden widget with the focus.
        if (m_context->GetFocusWidget() == this)
            m_context->SetFocus(nullptr, 0, FOCUS_HIDDEN);
        OnHide(As<CVlmGuiHideEvent>(event));
        break;
    case EVENT_PARENT_MOVED:
        OnParentMoved(As<CVlmGuiMoveEvent>(event));
        break;
    case EVENT_MOUSE_MOVE:
        OnMouseMove(As<CVlmGuiMouseEvent>(event));
        break;
    case EVENT_MOUSE_PRESS:
    case EVENT_MOUSE_RELEASE:
    case EVENT_MOUSE_DOUBLE_CLICK:
    {
        CVlmGuiMouseEvent& mouse = As<CVlmGuiMouseEvent>(event);
        if (type == EVENT_MOUSE_PRESS)
            OnMousePress(mouse);
        else if (type == EVENT_MOUSE_RELEASE)
            OnMouseRelease(mouse);
        else
            OnMouseDoubleClick(mouse);
        // Must follow the handler: the base handlers ignore the event, which would undo an earlier
        // accept. The wheel case below keeps the same order.
        if (SwallowsMouseButton(mouse.button))
            event.Accept();
        break;
    }
    case EVENT_MOUSE_WHEEL:
        OnMouseWheel(As<CVlmGuiMouseWheelEvent>(event));
        if (SwallowsWheel())
            event.Accept();
        break;
    // The hover states switch here, before the handlers, so that widgets overriding them keep them.
    case EVENT_MOUSE_ENTER:
        // A disabled widget keeps its hover state as it is, yet its handler still runs. The leave
        // case passes the same two states the other way round.
        if (IsEnabled())
            SwitchWidgetState(this, GUI_STATE_MOUSE_LEAVE, GUI_STATE_MOUSE_ENTER);
        OnMouseEnter(As<CVlmGuiMouseEnterEvent>(event));
        break;
    case EVENT_MOUSE_LEAVE:
        if (IsEnabled())
            SwitchWidgetState(this, GUI_STATE_MOUSE_ENTER, GUI_STATE_MOUSE_LEAVE);
        OnMouseLeave(As<CVlmGuiMouseLeaveEvent>(event));
        break;
    case EVENT_MOUSE_HIERARCHY_ENTER:
        if (IsEnabled())
            SwitchWidgetState(this, GUI_STATE_MOUSE_HIERARCHY_LEAVE, GUI_STATE_MOUSE_HIERARCHY_ENTER);
        OnMouseHierarchyEnter(event);
        break;
    case EVENT_MOUSE_HIERARCHY_LEAVE:
        if (IsEnabled())
            SwitchWidgetState(this, GUI_STATE_MOUSE_HIERARCHY_ENTER, GUI_STATE_MOUSE_HIERARCHY_LEAVE);
        OnMouseHierarchyLeave(event);
        break;
    case EVENT_FOCUS_IN:
        OnFocusIn(As<CVlmGuiFocusEvent>(event));
        break;
    case EVENT_FOCUS_OUT:
        OnFocusOut(As<CVlmGuiFocusEvent>(event));
        break;
    case EVENT_KEY_PRESS:
    {
        CVlmGuiKeyEvent& key = As<CVlmGuiKeyEvent>(event);
        // Tab moves the focus only from the widget that has it, and only without Ctrl or Alt; with
        // Shift the argument is false and the direction reverses. The move comes last in the
        // condition because it has an effect. If it finds no target, Tab goes on to OnKeyPress
        // like any other key; if it succeeds, OnKeyPress is skipped.
        if (key.keyCode == kTabKeyCode && m_context->GetFocusWidget() == this &&
            !(key.modifiers & (MODIFIER_CTRL | MODIFIER_ALT)) &&
            FocusNextTabTarget(!(key.modifiers & MODIFIER_SHIFT)))
            return true;
        OnKeyPress(key);
        break;
    }
    case EVENT_KEY_RELEASE:
        OnKeyRelease(As<CVlmGuiKeyEvent>(event));
        break;
    case EVENT_TEXT_INPUT:
        OnTextInput(As<CVlmGuiTextInputEvent>(event));
        break;
    case EVENT_TIMER:
        OnTimer(As<CVlmGuiTimerEvent>(event));
        break;
    case EVENT_TOOLTIP:
        OnTooltip(As<CVlmGuiTooltipEvent>(event));
        break;
    case EVENT_DRAG_QUERY:
        OnDragQuery(event);
        break;
    case EVENT_DRAG_START:
        OnDragStart(As<CVlmGuiDragStartEvent>(event));
        break;
    case EVENT_DRAG_ENTER:
        OnDragEnter(As<CVlmGuiDragDropEvent>(event));
        break;
    case EVENT_DRAG_LEAVE:
        OnDragLeave(As<CVlmGuiDragDropEvent>(event));
        break;
    case EVENT_DRAG_MOVE:
        OnDragMove(As<CVlmGuiDragDropEvent>(event));
        break;
    case EVENT_DROP:
        OnDrop(As<CVlmGuiDragDropEvent>(event));
        break;
    case EVENT_DROP_COMPLETED:
        OnDropCompleted(As<CVlmGuiDragDropCompletedEvent>(event));
        break;
    default:
        // Below 2 or above 35, LayoutRequest and Shortcut reach only filters and overriding handlers.
        return false;
    }
    return true;
}

// Like many base handlers below, this only marks the event as not accepted. An override that
// accepts an event and then calls the base version loses its accept.
void CVlmGuiWidget::OnStackChanged(CVlmGuiStackChangedEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnMove(CVlmGuiMoveEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnDataContextChanged(CVlmGuiDataContextChangedEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnResize(CVlmGuiResizeEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnShow(CVlmGuiShowEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnHide(CVlmGuiHideEvent& event)
{
    event.Ignore();
}

// A child that gets this event comes back here for its own children, so the move travels down the
// subtree. An override that does not call this version stops it there. The positions in the event
// stay those of the widget that moved.
void CVlmGuiWidget::OnParentMoved(CVlmGuiMoveEvent& event)
{
    // By index: a child's handler may change the children.
    for (int i = 0; i < m_children.GetSize(); ++i)
        m_context->SendEventToWidget(m_children[i], event);
}

void CVlmGuiWidget::OnMouseMove(CVlmGuiMouseEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnMousePress(CVlmGuiMouseEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnMouseDoubleClick(CVlmGuiMouseEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnMouseWheel(CVlmGuiMouseWheelEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnMouseEnter(CVlmGuiMouseEnterEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnMouseLeave(CVlmGuiMouseLeaveEvent& event)
{
    event.Ignore();
}

// Unlike the other mouse defaults, this and the leave version do not touch the accepted flag.
void CVlmGuiWidget::OnMouseHierarchyEnter(CVlmGuiEvent&)
{
}

void CVlmGuiWidget::OnMouseHierarchyLeave(CVlmGuiEvent&)
{
}

void CVlmGuiWidget::OnFocusIn(CVlmGuiFocusEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnFocusOut(CVlmGuiFocusEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnKeyPress(CVlmGuiKeyEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnKeyRelease(CVlmGuiKeyEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnTextInput(CVlmGuiTextInputEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnTimer(CVlmGuiTimerEvent& event)
{
    event.Ignore();
}

// Fills the request the event points to, in a fixed order: begin callbacks, custom widget, text,
// the widget's own callback, end callbacks. If a begin callback already supplies a widget or a
// text, the rest is skipped, including the end callbacks.
void CVlmGuiWidget::OnTooltip(CVlmGuiTooltipEvent& event)
{
    SVlmGuiTooltipRequest& request = *event.request;
    m_tooltipBeginCallbacks.Invoke(this, event);
    if (request.customWidget || (request.text && request.text->HasText()))
        return;

    const bool enabled = m_behaviorFlags & kBehaviorTooltipEnabled;
    if (enabled && m_tooltipWidgetHolder)
    {
        // Created at the first tooltip that needs it and then kept in the holder. After a failure
        // the holder stays empty, so the next tooltip tries again.
        if (!m_tooltipWidgetHolder->widget)
        {
            m_tooltipWidgetHolder->widget = CreateCustomTooltipWidget();
            if (m_tooltipWidgetHolder->widget)
                m_tooltipWidgetHolder->widget->SetVisible(false);
            else
                VLM_LOG_ERROR("Unable to create custom tooltip widget for '%s'", m_name.c_str());
        }
        // May still be null here; the text alone can then carry the tooltip.
        request.customWidget = m_tooltipWidgetHolder->widget;
    }
    // Runs before the text is tested, so that a text changed by this update is the one used.
    UpdateTooltipDataProperties(this);

    const bool hasText = m_tooltipText && m_tooltipText->HasText();
    if (enabled && hasText)
        request.text = m_tooltipText;
    // With tooltips off or nothing to show the event is ignored, but the end callbacks still run.
    // Otherwise the accepted flag is left as it was.
    if (!enabled || (!hasText && !request.customWidget))
        event.Ignore();

    if (enabled && (hasText || request.customWidget))
    {
        if (const STooltipData* settings = m_extensionData.Find<STooltipData>())
        {
            // Held while it runs: the function may replace the widget's settings.
            const CVlmPtr<CVlmGuiTooltipCallback> callback = settings->callback;
            if (callback && !callback->function.empty())
                callback->function(this, event);
            // Looked up again because the callback may have replaced or removed the settings,
            // after which the earlier pointer must not be used.
            if (const STooltipData* current = m_extensionData.Find<STooltipData>())
            {
                request.offset = current->offset;
                request.callback = current->callback;
            }
        }
    }
    m_tooltipEndCallbacks.Invoke(this, event);
}

// The holder must exist; OnTooltip checks that before calling. The new widget is placed under the
// context's tooltip root and not under its owner, so the link to the owner's data has to be set
// explicitly.
CVlmGuiWidget* CVlmGuiWidget::CreateCustomTooltipWidget()
{
    if (!m_tooltipWidgetHolder->description)
        return nullptr;
    CVlmGuiWidget* widget = m_context->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(
        *m_tooltipWidgetHolder->description, m_context->GetTooltipRoot());
    // The tooltip shows its owner's data.
    if (widget)
        GetOrCreateWidgetDataProperties(widget)->dataContextParent = this;
    return widget;
}

// Offers the event to the proxies in order until one takes it. Each proxy starts with an accepted
// event and declines by ignoring it: if the first of three ignores it and the second leaves it
// alone, the second has taken it and the third is not asked.
template <typename TEvent>
void CVlmGuiWidget::OfferToProxies(TEvent& event,
                                   void (CVlmGuiDragDropProxy::*operation)(CVlmGuiWidget*, TEvent&))
{
    // Decides the result when there are no proxies.
    event.Ignore();
    for (int i = 0; i < m_dragDropProxies.GetSize(); ++i)
    {
        // Held while it runs, in case it changes the widget's proxies.
        const CVlmPtr<CVlmGuiDragDropProxy> proxy = m_dragDropProxies[i];
        event.Accept();
        (proxy.Get()->*operation)(this, event);
        if (event.IsAccepted())
            return;
    }
}

// Answers from the presence of proxies alone; none of them is asked.
void CVlmGuiWidget::OnDragQuery(CVlmGuiEvent& event)
{
    event.SetAccepted(!m_dragDropProxies.IsEmpty());
}

void CVlmGuiWidget::OnDragStart(CVlmGuiDragStartEvent& event)
{
    OfferToProxies(event, &CVlmGuiDragDropProxy::OnDragStart);
}

void CVlmGuiWidget::OnDragEnter(CVlmGuiDragDropEvent& event)
{
    OfferToProxies(event, &CVlmGuiDragDropProxy::OnDragEnter);
}

// The search starts again at the first proxy for each event; which one accepted the enter is not
// remembered.
void CVlmGuiWidget::OnDragLeave(CVlmGuiDragDropEvent& event)
{
    OfferToProxies(event, &CVlmGuiDragDropProxy::OnDragLeave);
}

void CVlmGuiWidget::OnDragMove(CVlmGuiDragDropEvent& event)
{
    OfferToProxies(event, &CVlmGuiDragDropProxy::OnDragMove);
}

void CVlmGuiWidget::OnDrop(CVlmGuiDragDropEvent& event)
{
    OfferToProxies(event, &CVlmGuiDragDropProxy::OnDrop);
}

void CVlmGuiWidget::OnDropCompleted(CVlmGuiDragDropCompletedEvent& event)
{
    OfferToProxies(event, &CVlmGuiDragDropProxy::OnDropCompleted);
}

void CVlmGuiWidget::OnChildAdded(CVlmGuiChildEvent& event)
{
    event.Ignore();
}

void CVlmGuiWidget::OnChildRemoved(CVlmGuiChildEvent& event)
{
    event.Ignore();
}
