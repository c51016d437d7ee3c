// CVlmGuiBasicTimer: one context timer that sends timer events to a widget, as the caret blink uses.
#pragma once

#include <cstdint>

class CVlmGuiWidget;

class CVlmGuiBasicTimer
{
public:
    CVlmGuiBasicTimer() = default;
    ~CVlmGuiBasicTimer() { Stop(); }
    CVlmGuiBasicTimer(const CVlmGuiBasicTimer&) = delete;
    CVlmGuiBasicTimer& operator=(const CVlmGuiBasicTimer&) = delete;

    // Removes a running timer first; with a null widget nothing is started. A widget whose timer
    // handler asks for the frame it needs itself says so, so that a step does not redraw everything.
    void Start(uint32_t intervalMilliseconds, CVlmGuiWidget* widget, bool handlerAsksRedraw = false);
    void Stop();
    bool IsActive() const { return m_timerId != 0; }
    int32_t GetTimerId() const { return m_timerId; }

private:
    int32_t m_timerId = 0;
    CVlmGuiWidget* m_widget = nullptr;
};
