// SVlmGuiFilterRegistration: one registration of an event filter, global or on one widget, kept by
// its handle so that it is made at most once and removed exactly: removing the handle with every bit
// set would take each registration of the filter away.
#pragma once

#include <cstdint>

#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_widget.h"

struct SVlmGuiFilterRegistration
{
    static constexpr uint64_t kNone = ~uint64_t(0);

    void AddGlobal(CVlmGuiContext* context, CVlmGuiEventFilter* filter)
    {
        if (handle == kNone)
            handle = context->AddGlobalEventFilter(filter);
    }
    void AddTo(CVlmGuiWidget* widget, CVlmGuiEventFilter* filter)
    {
        if (handle == kNone)
            handle = widget->AddEventFilter(filter);
    }
    void RemoveGlobal(CVlmGuiContext* context, CVlmGuiEventFilter* filter)
    {
        if (handle != kNone)
            context->RemoveGlobalEventFilter(filter, handle);
        handle = kNone;
    }
    void RemoveFrom(CVlmGuiWidget* widget, CVlmGuiEventFilter* filter)
    {
        if (handle != kNone && widget)
            widget->RemoveEventFilter(filter, handle);
        handle = kNone;
    }
    bool Is(uint64_t filterHandle) const { return handle != kNone && filterHandle == handle; }

    uint64_t handle = kNone;
};
