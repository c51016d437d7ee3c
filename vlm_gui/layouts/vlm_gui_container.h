// CVlmGuiContainer: the widget of type container, which has no look of its own and sizes itself to
// the extent of its children, fitting again whenever a child moves, resizes, changes parent or is
// shown or hidden.
#pragma once

#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiContainer : public CVlmGuiWidget
{
public:
    explicit CVlmGuiContainer(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr)
        : CVlmGuiWidget(context, debugData)
    {
    }

    // Fits again when the value changes.
    void SetIgnoreInvisible(bool ignore);
    bool GetIgnoreInvisible() const { return m_ignoreInvisible; }

    // Clears the flags of the axes on which the child's size or position is a percentage of its
    // parent: such a child follows the container and would feed its own extent back into it.
    static void ExcludePercentAxes(const CVlmGuiWidget& child, bool& countX, bool& countY);

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    ~CVlmGuiContainer() override = default;
    void OnChildAdded(CVlmGuiChildEvent& event) override;
    void OnChildRemoved(CVlmGuiChildEvent& event) override;

    // The fitting pass; the flow container lays its children out instead.
    virtual void LayoutChildren();

private:
    bool m_ignoreInvisible = true;
};
