// Box layouts: the layout base that follows its parent and watches its children, and the row
// (`hbox`) and column (`vbox`) that share their length among the children by hints, limits, layout
// policies and stretch factors.
#pragma once

#include <cstdint>

#include "vlm_gui/vlm_gui_widget.h"

// A layout whose parent is no layout fills that parent and follows its size; a nested layout hands
// its requests up, and its parent's pass resizes it.
class CVlmGuiLayout : public CVlmGuiWidget
{
public:
    static constexpr uint8_t kFlagDirty = 1;
    static constexpr uint8_t kFlagRestrictParentMinimum = 2;

    explicit CVlmGuiLayout(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr)
        : CVlmGuiWidget(context, debugData)
    {
    }

    // Marks the layout dirty and has it laid out, through the outermost layout when nested.
    void RequestLayout();
    bool IsDirty() const { return m_flags & kFlagDirty; }
    bool GetIgnoreInvisible() const { return m_ignoreInvisible; }
    bool GetRestrictParentMinimum() const { return m_flags & kFlagRestrictParentMinimum; }

    // Children's events and those of a parent that is no layout; never consumed.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool HandleEvent(CVlmGuiEvent& event) override;
    // `ignoreinvisible` and `restrictparent_min`; a change lays out at once.
    bool SetProperty(const SVlmGuiProperty& property) override;
    ~CVlmGuiLayout() override = default;
    void OnChildAdded(CVlmGuiChildEvent& event) override;
    void OnChildRemoved(CVlmGuiChildEvent& event) override;
    // Lays out: a description is applied once its whole subtree exists and has been applied, so
    // only now do the children's hints and this layout's spacing and margins hold.
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;

    // The layout pass.
    virtual void LayoutChildren() = 0;

protected:
    // Whether the child takes room: not when it hides itself and ignore invisible is set.
    bool Counts(const CVlmGuiWidget& child) const { return !m_ignoreInvisible || !child.IsHiddenBySelf(); }
    void BeginPass() { m_busy = true; }
    // Clears dirty and busy, then lifts the parent's minimum size to this layout's when asked to.
    void EndPass();

private:
    void FollowParent();

    bool m_ignoreInvisible = true;
    bool m_busy = false;
    uint8_t m_flags = kFlagDirty;
};

class CVlmGuiBoxLayout : public CVlmGuiLayout
{
public:
    enum EDirection : uint32_t
    {
        DIRECTION_LEFT_TO_RIGHT = 1,
        DIRECTION_RIGHT_TO_LEFT = 2,
        DIRECTION_TOP_TO_BOTTOM = 4,
        DIRECTION_BOTTOM_TO_TOP = 8,
    };

    CVlmGuiBoxLayout(CVlmGuiContext* context, SVlmGuiDebugData* debugData, uint32_t direction)
        : CVlmGuiLayout(context, debugData), m_direction(direction)
    {
    }

    uint32_t GetDirection() const { return m_direction; }
    float GetSpacing() const { return m_spacing; }

    // The children's hints in a row or column, with spacing and margins.
    CVector2f GetSizeHint() override;
    // At least what the children need to keep their minimums.
    CVector2f GetMinimumSize() override;
    CVector2f GetMaximumSize() override;
    // `spacing` and the margins take effect at the next pass.
    bool SetProperty(const SVlmGuiProperty& property) override;
    ~CVlmGuiBoxLayout() override = default;
    void LayoutChildren() override;

protected:
    // The `righttoleft` or `bottomtotop` of the subclass: yes switches to the reversed direction,
    // no leaves the direction as it is.
    bool SetReversed(const SVlmGuiProperty& property, uint32_t reversedDirection);

private:
    // 0 for rows, 1 for columns.
    int MainAxis() const { return m_direction <= DIRECTION_RIGHT_TO_LEFT ? 0 : 1; }
    // The content minimum, and the size hint when hint is set.
    CVector2f WalkChildren(bool hint) const;

    uint32_t m_direction;
    float m_spacing = 0.0f;
    // Left, right, top, bottom.
    float m_margins[4] = {};
};

class CVlmGuiHBoxLayout : public CVlmGuiBoxLayout
{
public:
    explicit CVlmGuiHBoxLayout(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr)
        : CVlmGuiBoxLayout(context, debugData, DIRECTION_LEFT_TO_RIGHT)
    {
    }

    bool SetProperty(const SVlmGuiProperty& property) override;
};

class CVlmGuiVBoxLayout : public CVlmGuiBoxLayout
{
public:
    explicit CVlmGuiVBoxLayout(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr)
        : CVlmGuiBoxLayout(context, debugData, DIRECTION_TOP_TO_BOTTOM)
    {
    }

    bool SetProperty(const SVlmGuiProperty& property) override;
};
