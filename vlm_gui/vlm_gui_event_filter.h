// Filters that follow one widget (and its parent): the counted helper bases that install themselves
// on their widgets and leave when the widget is destroyed, and the wrapper that keeps a helper alive
// in a widget's extension data.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_ref_counted.h"
#include "vlm_gui/vlm_gui_event.h"

// Installs itself as a filter of its widget when made and subscribes to the widget's destroyed
// callbacks; Detach removes both, and the destructor detaches.
class CVlmGuiWidgetEventFilterHelper : public CVlmRefCounted, public CVlmGuiEventFilter
{
public:
    explicit CVlmGuiWidgetEventFilterHelper(CVlmGuiWidget* widget);
    ~CVlmGuiWidgetEventFilterHelper() override;

    virtual void Detach();
    // Null once detached.
    CVlmGuiWidget* GetWidget() const { return m_widget; }

private:
    CVlmGuiWidget* m_widget;
    uint64_t m_handle = 0;
};

// Filters the widget and the parent it had when the helper was made.
class CVlmGuiWidgetAndParentEventFilterHelper : public CVlmGuiWidgetEventFilterHelper
{
public:
    explicit CVlmGuiWidgetAndParentEventFilterHelper(CVlmGuiWidget* widget);
    ~CVlmGuiWidgetAndParentEventFilterHelper() override;

    void Detach() override;
    CVlmGuiWidget* GetParent() const { return m_parent; }

private:
    CVlmGuiWidget* m_parent;
    uint64_t m_parentHandle = 0;
};

// Held in a widget's extension data; removing it releases the helper, which detaches it.
template <typename THelper>
struct CVlmGuiWidgetEventFilterWrapper
{
    CVlmPtr<THelper> helper;
};
