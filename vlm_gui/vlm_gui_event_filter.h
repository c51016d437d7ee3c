// Filters that follow one widget (and its parent): the counted helper bases that install themselves
// on their widgets and leave when the widget is destroyed, the helpers behind `resizeparent`, percent
// sizes and positions and `attachto`, and the wrapper that keeps a helper alive in a widget's
// extension data. Every helper observes events and never consumes them.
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

// Filters the widget and its parent, following the widget to each new parent.
class CVlmGuiWidgetAndParentEventFilterHelper : public CVlmGuiWidgetEventFilterHelper
{
public:
    explicit CVlmGuiWidgetAndParentEventFilterHelper(CVlmGuiWidget* widget);
    ~CVlmGuiWidgetAndParentEventFilterHelper() override;

    // A SetParent event of the widget itself moves the parent filter.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    void Detach() override;
    CVlmGuiWidget* GetParent() const { return m_parent; }

protected:
    virtual void OnSetParent(CVlmGuiSetParentEvent& event);

private:
    CVlmGuiWidget* m_parent;
    uint64_t m_parentHandle = 0;
};

// `resizeparent`: the parent always has the widget's size; any other resize of it is undone.
class CVlmGuiWidgetResizeParentEventFilterHelper : public CVlmGuiWidgetAndParentEventFilterHelper
{
public:
    explicit CVlmGuiWidgetResizeParentEventFilterHelper(CVlmGuiWidget* widget);

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;

protected:
    void OnSetParent(CVlmGuiSetParentEvent& event) override;

private:
    void ResizeParent(uint32_t anchor);
};

// Applies the widget's percent value again whenever the parent resizes or changes.
class CVlmGuiWidgetPercentEventFilterHelper : public CVlmGuiWidgetAndParentEventFilterHelper
{
public:
    using CVlmGuiWidgetAndParentEventFilterHelper::CVlmGuiWidgetAndParentEventFilterHelper;

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;

protected:
    void OnSetParent(CVlmGuiSetParentEvent& event) override;
    virtual void Apply() = 0;

private:
    // Set while the value is applied: a parent resized by that (a layout that follows its child)
    // does not apply it again, which could go on without end.
    bool m_applying = false;
};

class CVlmGuiSizePercentEventFilterHelper : public CVlmGuiWidgetPercentEventFilterHelper
{
public:
    using CVlmGuiWidgetPercentEventFilterHelper::CVlmGuiWidgetPercentEventFilterHelper;

protected:
    void Apply() override;
};

class CVlmGuiPositionPercentEventFilterHelper : public CVlmGuiWidgetPercentEventFilterHelper
{
public:
    using CVlmGuiWidgetPercentEventFilterHelper::CVlmGuiWidgetPercentEventFilterHelper;

protected:
    void Apply() override;
};

// `attachto`: watches the target and keeps the attached widget placed against it and stacked by its
// stack mode.
class CVlmGuiAttachToWidgetEventFilterHelper : public CVlmGuiWidgetEventFilterHelper
{
public:
    CVlmGuiAttachToWidgetEventFilterHelper(CVlmGuiWidget* target, CVlmGuiWidget* attached)
        : CVlmGuiWidgetEventFilterHelper(target), m_attached(attached)
    {
    }

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    CVlmGuiWidget* GetAttached() const { return m_attached; }

private:
    CVlmGuiWidget* m_attached;
};

// Held in a widget's extension data; removing it releases the helper, which detaches it.
template <typename THelper>
struct CVlmGuiWidgetEventFilterWrapper
{
    CVlmPtr<THelper> helper;
};
