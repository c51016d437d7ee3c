#include "vlm_gui/vlm_gui_event_filter.h"

#include "vlm_gui/vlm_gui_widget.h"

CVlmGuiWidgetEventFilterHelper::CVlmGuiWidgetEventFilterHelper(CVlmGuiWidget* widget) : m_widget(widget)
{
    if (!widget)
        return;
    m_handle = widget->AddEventFilter(this);
    widget->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { Detach(); });
}

CVlmGuiWidgetEventFilterHelper::~CVlmGuiWidgetEventFilterHelper()
{
    CVlmGuiWidgetEventFilterHelper::Detach();
}

void CVlmGuiWidgetEventFilterHelper::Detach()
{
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
