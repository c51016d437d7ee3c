// CVlmGuiListbox (type `listbox`): a grid box of one column whose rows are as tall as their items,
// stacked from the top in an inner flow container that scrolls behind an optional vertical scroll
// bar.
#pragma once

#include <vector>

#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/vlm_gui_datatypes.h"

class CVlmGuiFlowContainer;
class CVlmGuiScrollBar;

class CVlmGuiListbox : public CVlmGuiGridBox
{
public:
    // The content is made from the factory's flow container type; without one it stays null and the
    // items are children of the list box itself.
    explicit CVlmGuiListbox(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiListbox() override;

    // The previous bar is destroyed.
    void SetScrollBar(CVlmGuiScrollBar* bar);
    // Range, enabling and place of the bar from the content's overflow; nothing without a bar.
    void UpdateScrollBar();
    void OnScrollBarValueChanged();

    CVlmGuiFlowContainer* GetContent() const { return m_content; }
    CVlmGuiScrollBar* GetScrollBar() const { return m_scrollBar; }
    VlmGui::EAlign GetScrollBarSide() const { return m_scrollBarSide; }
    const std::vector<float>& GetRowHeights() const { return m_rowHeights; }
    const std::vector<float>& GetRowOffsets() const { return m_rowOffsets; }

    // Resize, Show and Hide of an item re-measure its row; an item leaving the content is no longer
    // watched.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    void OnResize(CVlmGuiResizeEvent& event) override;
    // To the bar, so that a wheel turned over an item scrolls too.
    void OnMouseWheel(CVlmGuiMouseWheelEvent& event) override;
    void OnChildRemoved(CVlmGuiChildEvent& event) override;

    void LayoutChildren() override;
    void GetVisibleCellRange(CVector2i& first, CVector2i& last) override;
    void AttachItem(CVlmGuiWidget* item) override;
    void UpdateCellArrays() override;
    void OnItemAdded(int index, bool& changed) override;
    void OnItemRemoved(int index, bool& changed) override;
    int ColumnAt(const CVector2f&) override { return 0; }
    int RowAt(const CVector2f& point) override;
    void GetCellRect(const CVector2i& cell, CVector2f& position, CVector2f& size) override;

protected:
    // Rows appended at the end move no other row: the content grows and the new item is placed.
    void LayoutAddedItem(int index, bool extentChanged) override;

private:
    // The content as tall as the rows; then the bar and the clipping that follow its size.
    void ResizeContent();
    void FitScrolling();
    // The largest height of the shown items in the row, leaving out the one given.
    float MeasureRow(int row, const CVlmGuiWidget* leftOut) const;
    // True when the row's height changed.
    bool StoreRowHeight(int row, float height);
    void RemeasureItemRow(const CVlmGuiWidget* item);
    void ForgetItem(CVlmGuiWidget* item);
    bool SetScrollBarSide(const SVlmGuiProperty& property);
    float ScrollBarWidth() const;

    // Enough for items resized to their cells to settle; more would only repeat the same walk.
    static constexpr int kMaxLayoutWalks = 4;

    std::vector<float> m_rowHeights;
    std::vector<float> m_rowOffsets;
    VlmGui::EAlign m_scrollBarSide = VlmGui::ALIGN_RIGHT;
    CVlmGuiScrollBar* m_scrollBar = nullptr;
    CVlmGuiFlowContainer* m_content = nullptr;
    // The content's restack count when the rows last put every item back at its cell.
    uint32_t m_placedAtRestack = 0;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
};
