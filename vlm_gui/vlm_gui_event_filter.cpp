/*
 * Each helper installs itself on a widget, and on that widget's parent where it needs one, then
 * answers the events delivered there by resizing, placing or restacking. A SetParent event moves
 * the parent filter, and Detach removes the filters, run by the widget's destroyed callback or by
 * the destructor. The OnSetParent overrides call the base first, so the stored parent is already
 * the new one when they size or place anything against it.
 */
#include "vlm_gui/vlm_gui_event_filter.h"

#include "vlm_gui/vlm_gui_widget.h"

CVlmGuiWidgetEventFilterHelper::CVlmGuiWidgetEventFilterHelper(CVlmGuiWidget* widget) : m_widget(widget)
{
    if (!widget)
        return;
    m_handle = widget->AddEventFilter(this);
    // Detach is called virtually here, so a derived helper leaves the parent as well when the
    // widget is destroyed. The callback is registered under this, the owner that Detach passes to
    // RemoveOwner.
    widget->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { Detach(); });
}

CVlmGuiWidgetEventFilterHelper::~CVlmGuiWidgetEventFilterHelper()
{
    // A destructor cannot reach the overrides of derived classes, so each class with its own
    // Detach calls it from its own destructor.
    CVlmGuiWidgetEventFilterHelper::Detach();
}

void CVlmGuiWidgetEventFilterHelper::Detach()
{
    // Detach may run from the destroyed callback and again from the destructors; the null widget
    // makes every later run do nothing.
    if (!m_widget)
        return;
    m_widget->RemoveEventFilter(this, m_handle);
    m_widget->GetDestroyedCallbacks().RemoveOwner(this);
    m_widget = nullptr;
}

CVlmGuiWidgetAndParentEventFilterHelper::CVlmGuiWidgetAndParentEventFilterHelper(CVlmGuiWidget* widget)
    : CVlmGuiWidgetEventFilterHelper(widget), m_parent(widget ? widget->GetParent() : nullptr)
{
    if (m_parent)
        m_parentHandle = m_parent->AddEventFilter(this);
}

CVlmGuiWidgetAndParentEventFilterHelper::~CVlmGuiWidgetAndParentEventFilterHelper()
{
    CVlmGuiWidgetAndParentEventFilterHelper::Detach();
}

void CVlmGuiWidgetAndParentEventFilterHelper::Detach()
{
    if (m_parent)
    {
        m_parent->RemoveEventFilter(this, m_parentHandle);
        m_parent = nullptr;
    }
    CVlmGuiWidgetEventFilterHelper::Detach();
}

bool CVlmGuiWidgetAndParentEventFilterHelper::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    // The same filter also sits on the parent, whose own SetParent events arrive here too and must
    // not change which parent is watched.
    if (widget == GetWidget() && event.GetType() == VlmGui::EVENT_SET_PARENT)
        OnSetParent(static_cast<CVlmGuiSetParentEvent&>(event));
    return false;
}

void CVlmGuiWidgetAndParentEventFilterHelper::OnSetParent(CVlmGuiSetParentEvent& event)
{
    // Removal needs the old parent and its handle, so it comes before both are overwritten. With a
    // null new parent only the widget stays watched.
    if (m_parent)
        m_parent->RemoveEventFilter(this, m_parentHandle);
    m_parent = event.newParent;
    if (m_parent)
        m_parentHandle = m_parent->AddEventFilter(this);
}

// ---- Resize parent

CVlmGuiWidgetResizeParentEventFilterHelper::CVlmGuiWidgetResizeParentEventFilterHelper(CVlmGuiWidget* widget)
    : CVlmGuiWidgetAndParentEventFilterHelper(widget)
{
    if (widget)
        ResizeParent(widget->GetWidgetAnchor());
}

bool CVlmGuiWidgetResizeParentEventFilterHelper::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event,
                                                        uint64_t handle)
{
    // A resize of the parent is answered with the anchor of that event, a resize of the widget
    // with the parent's own anchor. With a widget of 200 by 50, a parent set to 300 by 80 is asked
    // to go back to 200 by 50.
    if (event.GetType() == VlmGui::EVENT_RESIZE && GetParent() && GetWidget())
    {
        if (widget == GetParent())
            ResizeParent(static_cast<CVlmGuiResizeEvent&>(event).anchor);
        else if (widget == GetWidget())
            ResizeParent(GetParent()->GetWidgetAnchor());
    }
    return CVlmGuiWidgetAndParentEventFilterHelper::Filter(widget, event, handle);
}

void CVlmGuiWidgetResizeParentEventFilterHelper::OnSetParent(CVlmGuiSetParentEvent& event)
{
    CVlmGuiWidgetAndParentEventFilterHelper::OnSetParent(event);
    if (GetWidget())
        ResizeParent(GetWidget()->GetWidgetAnchor());
}

// The parent's Resize that this causes comes back here with the size it already has, which ends the
// chain.
void CVlmGuiWidgetResizeParentEventFilterHelper::ResizeParent(uint32_t anchor)
{
    if (CVlmGuiWidget* parent = GetParent())
        parent->Resize(GetWidget()->GetSize(), anchor, true, true);
}

// ---- Percent size and position

bool CVlmGuiWidgetPercentEventFilterHelper::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event,
                                                   uint64_t handle)
{
    if (event.GetType() == VlmGui::EVENT_RESIZE && widget == GetParent() && GetWidget() && !m_applying)
    {
        m_applying = true;
        Apply();
        m_applying = false;
    }
    return CVlmGuiWidgetAndParentEventFilterHelper::Filter(widget, event, handle);
}

void CVlmGuiWidgetPercentEventFilterHelper::OnSetParent(CVlmGuiSetParentEvent& event)
{
    CVlmGuiWidgetAndParentEventFilterHelper::OnSetParent(event);
    if (GetWidget())
        Apply();
}

void CVlmGuiSizePercentEventFilterHelper::Apply()
{
    CVlmGuiWidget* widget = GetWidget();
    // The flag and the stored value must both be present, otherwise the size is left alone. The
    // widget is not checked for null, as the callers have done that.
    if (!(widget->GetBehaviorFlags() & CVlmGuiWidget::kBehaviorPercentSize))
        return;
    if (const SVlmGuiSizePercentType* size = widget->GetExtensionData().Find<SVlmGuiSizePercentType>())
        widget->SetPercentSize(CVlmGuiPercentValue<2>(size->value));
}

void CVlmGuiPositionPercentEventFilterHelper::Apply()
{
    CVlmGuiWidget* widget = GetWidget();
    if (!(widget->GetBehaviorFlags() & CVlmGuiWidget::kBehaviorPercentPosition))
        return;
    if (const SVlmGuiPositionPercentType* position =
            widget->GetExtensionData().Find<SVlmGuiPositionPercentType>())
        widget->SetPercentPosition(CVlmGuiPercentValue<2>(position->value));
}

// ---- Attach to

bool CVlmGuiAttachToWidgetEventFilterHelper::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    // GetWidget is the target here. The filter can still be on the target after the attached
    // widget is destroyed, and that widget must then not be placed or stacked.
    if (widget != GetWidget() || m_attached->IsDestroyed())
        return false;
    switch (event.GetType())
    {
    case VlmGui::EVENT_MOVE:
    case VlmGui::EVENT_RESIZE:
    case VlmGui::EVENT_PARENT_MOVED:
        m_attached->ApplyAttachPlacement();
        break;
    case VlmGui::EVENT_STACK_CHANGED:
        m_attached->RestackAgainstAttachTarget();
        break;
    default:
        break;
    }
    return false;
}
