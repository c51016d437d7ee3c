// CVlmGuiSignalEventFilterHelper: the filter behind a widget's signal properties. It hands chosen
// events of its widget on to the widget whose widget id a signal names, and keeps each target
// through the context's id callbacks.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/vlm_gui_event_filter.h"

class CVlmGuiContext;

class CVlmGuiSignalEventFilterHelper : public CVlmGuiWidgetEventFilterHelper
{
public:
    struct SSignal
    {
        CString name;
        // Null until a widget registers the name as its id.
        CVlmGuiWidget* target = nullptr;
        int32_t eventType = 0;
    };

    explicit CVlmGuiSignalEventFilterHelper(CVlmGuiWidget* widget);
    ~CVlmGuiSignalEventFilterHelper() override;

    // No check for duplicates: a name given twice hands each event on twice.
    void AddSignal(const CString& name, int32_t eventType);
    // Every signal of the name goes; the last signal takes each removed one's place.
    void RemoveSignal(const CString& name);
    void SetSignalTarget(const CString& name, CVlmGuiWidget* target);
    // Connects the name's signals to the widget of that id now and whenever one registers it, and
    // removes them when it is released.
    void WatchTarget(const CString& name);
    const CVlmArray<SSignal>& GetSignals() const { return m_signals; }

    // Observes only: the watched widget still gets every event.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    void Detach() override;

private:
    CVlmGuiContext* m_context;
    CVlmArray<SSignal> m_signals;
    // The ids this helper has callbacks under, for Detach to remove.
    CVlmArray<CString> m_watchedIds;
    // The event on its way to the targets; the same event coming back meanwhile is swallowed.
    CVlmGuiEvent* m_handingOn = nullptr;
    bool m_reportedLoop = false;
};
