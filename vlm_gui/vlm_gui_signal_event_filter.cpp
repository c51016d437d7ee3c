#include "vlm_gui/vlm_gui_signal_event_filter.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"

CVlmGuiSignalEventFilterHelper::CVlmGuiSignalEventFilterHelper(CVlmGuiWidget* widget)
    : CVlmGuiWidgetEventFilterHelper(widget), m_context(widget ? widget->GetContext() : nullptr)
{
}

CVlmGuiSignalEventFilterHelper::~CVlmGuiSignalEventFilterHelper()
{
    CVlmGuiSignalEventFilterHelper::Detach();
}

void CVlmGuiSignalEventFilterHelper::AddSignal(const CString& name, int32_t eventType)
{
    m_signals.Add(SSignal{name, nullptr, eventType});
}

void CVlmGuiSignalEventFilterHelper::RemoveSignal(const CString& name)
{
    for (int i = m_signals.GetSize() - 1; i >= 0; --i)
    {
        if (m_signals[i].name != name)
            continue;
        const int last = m_signals.GetSize() - 1;
        if (i != last)
            m_signals[i] = m_signals[last];
        m_signals.EraseRange(last, last + 1);
    }
}

void CVlmGuiSignalEventFilterHelper::SetSignalTarget(const CString& name, CVlmGuiWidget* target)
{
    for (SSignal& signal : m_signals)
        if (signal.name == name)
            signal.target = target;
}

void CVlmGuiSignalEventFilterHelper::WatchTarget(const CString& name)
{
    if (!m_context || !GetWidget())
        return;
    m_watchedIds.Add(name);
    m_context->AddIdCallback(name, this,
                             [this, name](CVlmGuiWidget* target) { SetSignalTarget(name, target); });
    // A released target must not be reached again.
    m_context->AddOneShotIdCallback(name, this, [this, name](CVlmGuiWidget*) { RemoveSignal(name); });
    if (CVlmGuiWidget* target = m_context->FindWidgetById(name))
        SetSignalTarget(name, target);
}

bool CVlmGuiSignalEventFilterHelper::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    if (widget != GetWidget())
        return false;
    if (m_handingOn == &event)
    {
        // The event came back round a chain of signals (a widget naming itself, two naming each
        // other): the widget has it already, and handing it on again would never end.
        if (!m_reportedLoop)
            VLM_LOG_ERROR("Signal of widget '%s' leads back to it; the event is handed on once",
                          GetWidget() ? GetWidget()->GetName().c_str() : "");
        m_reportedLoop = true;
        return true;
    }
    // Held while targets run: one may destroy the watched widget and so release this helper.
    const CVlmPtr<CVlmGuiSignalEventFilterHelper> keep(this);
    const int32_t type = event.GetType();
    CVlmGuiEvent* const outer = m_handingOn;
    m_handingOn = &event;
    // By index: a target may add or remove signals.
    for (int i = 0; i < m_signals.GetSize(); ++i)
    {
        CVlmGuiWidget* target = m_signals[i].target;
        if (m_signals[i].eventType != type || !target || target->IsDestroyed())
            continue;
        m_context->SendEventToWidget(target, event);
    }
    m_handingOn = outer;
    return false;
}

void CVlmGuiSignalEventFilterHelper::Detach()
{
    if (m_context)
    {
        for (const CString& id : m_watchedIds)
        {
            m_context->RemoveIdCallbacks(id, this);
            m_context->RemoveOneShotIdCallbacks(id, this);
        }
    }
    m_watchedIds.Clear();
    CVlmGuiWidgetEventFilterHelper::Detach();
}
