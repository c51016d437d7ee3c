/*
 * Keeps at most one context timer running: Start stops the previous one, and each firing sends the
 * widget a timer event carrying the id.
 */
#include "vlm_gui/vlm_gui_basic_timer.h"

#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"

void CVlmGuiBasicTimer::Start(uint32_t intervalMilliseconds, CVlmGuiWidget* widget, bool handlerAsksRedraw)
{
    Stop();
    if (!widget)
        return;
    CVlmGuiContext* context = widget->GetContext();
    m_timerId = context->AddTimer(
        intervalMilliseconds,
        [context, widget](int32_t id)
        {
            CVlmGuiTimerEvent event(id);
            context->SendEventToWidget(widget, event);
        },
        handlerAsksRedraw);
    m_widget = widget;
}

void CVlmGuiBasicTimer::Stop()
{
    // The context is reached through the widget, so the widget must still exist here.
    if (m_widget)
        m_widget->GetContext()->RemoveTimer(m_timerId);
    m_timerId = 0;
    m_widget = nullptr;
}
