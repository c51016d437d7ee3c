// CVlmGuiFlowContainer (type `flowcontainer`): stacks its children one after the other along one
// direction at their own sizes, aligns each across by its anchors and resizes itself to fit them.
#pragma once

#include "vlm_gui/layouts/vlm_gui_container.h"
#include "vlm_gui/vlm_gui_datatypes.h"

class CVlmGuiFlowContainer : public CVlmGuiContainer
{
public:
    explicit CVlmGuiFlowContainer(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr)
        : CVlmGuiContainer(context, debugData)
    {
    }

    // Each lays out again when the value changes.
    void SetDirection(VlmGui::EDirection direction);
    void SetSpacing(float spacing);
    void SetReversed(bool reversed);

    VlmGui::EDirection GetDirection() const { return m_direction; }
    float GetSpacing() const { return m_spacing; }
    bool IsReversed() const { return m_reversed; }
    // Left, right, top, bottom.
    const float* GetMargins() const { return m_margins; }

    // A child's SetParent and Resize, and its Show and Hide while hidden children are ignored.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    // The child's own SetParent event comes after the filter is gone, so the gap closes here.
    void OnChildRemoved(CVlmGuiChildEvent& event) override;
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;
    void LayoutChildren() override;
    // Counts the passes that placed every child; one that placed only an appended child does not
    // count, so an owner that moves the children itself can tell whether they were moved back.
    uint32_t GetRestackCount() const { return m_restacks; }

private:
    // Where the stack ended after the last pass, so that a child appended at the end is placed from
    // there: filling a container of n children then costs n placements, not n squared.
    struct SStackEnd
    {
        const CVlmGuiWidget* last = nullptr;
        int count = 0;
        float room = 0.0f;
        float cursor = 0.0f;
        bool first = true;
        CVector2f size;
        bool valid = false;
    };

    // The room across, which the cross alignment of every child depends on.
    float CrossRoom() const;
    void StackChild(CVlmGuiWidget* child, SStackEnd& end) const;
    // Sizes the container to the stack and keeps where it ended.
    void FinishStack(SStackEnd& end);
    // False when the child is not simply the next one at the end, and every child must be stacked.
    bool StackAppendedChild(const CVlmGuiWidget* child);

    SStackEnd m_stackEnd;
    uint32_t m_restacks = 0;
    float m_margins[4] = {};
    float m_spacing = 0.0f;
    VlmGui::EDirection m_direction = VlmGui::DIRECTION_HORIZONTAL;
    bool m_reversed = false;
};
