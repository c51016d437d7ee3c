// CVlmGuiGridBox: the base of widgets that place item widgets in the cells of a grid (the list box
// and the fixed and dynamic grid boxes): the item list kept in row order, the grid's extent, layout
// from one of four corners, transposition, slot limits, the visible cell range and the item press
// and release callbacks. Column and row geometry belong to the concrete boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiDataModel;
struct SGridBoxDataHandler;

class CVlmGuiGridBox : public CVlmGuiWidget
{
public:
    // The cell is given as the user sees it, after the exchange of `flipdirection`.
    using ItemCallbacks = CVlmCallbackList<void(CVlmGuiWidget* box, const CVector2i& cell)>;

    // The one argument of `onitempressed` and `onitemreleased` statements.
    struct SItemPressedCallbackData
    {
        CVlmGuiWidget* box = nullptr;
        CVector2i cell;
    };

    // An item: a widget (not owned; the tree owns it), or none, at an internal cell.
    struct SItem
    {
        int32_t column = 0;
        int32_t row = 0;
        CVlmGuiWidget* widget = nullptr;
    };

    CVlmGuiGridBox(CVlmGuiContext* context, SVlmGuiDebugData* debugData, bool createOnlyVisibleItems);
    ~CVlmGuiGridBox() override;

    // ---- Operations added after the widget's, in slot order

    // Sizes the box to its last cell and places every item; nothing while the layout is suspended.
    virtual void LayoutChildren();
    // The first and last cell of the part of the box that can be seen.
    virtual void GetVisibleCellRange(CVector2i& first, CVector2i& last);
    // Makes the item a child of the box.
    virtual void AttachItem(CVlmGuiWidget* item);
    // The extent changed: per-column and per-row data take extent + 1 entries.
    virtual void UpdateCellArrays() = 0;
    // After the item at the index was inserted and the extent updated; changed when every cell must
    // be laid out again.
    virtual void OnItemAdded(int index, bool& changed) = 0;
    // Before the item at the index is removed.
    virtual void OnItemRemoved(int index, bool& changed) = 0;
    // The column and row at a point in unscaled, unmirrored box units.
    virtual int ColumnAt(const CVector2f& point) = 0;
    virtual int RowAt(const CVector2f& point) = 0;
    // The unmirrored rectangle of an internal cell; zero for a cell the box has no data for.
    virtual void GetCellRect(const CVector2i& cell, CVector2f& position, CVector2f& size) = 0;

    // ---- Widget operations

    bool SetProperty(const SVlmGuiProperty& property) override;
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    void OnHide(CVlmGuiHideEvent& event) override;
    // A left press or release on a cell runs the item callbacks with it, item or not.
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;

    // ---- Items

    // A null item makes an empty entry that still extends the grid. Cells beyond the slot limits
    // pile up in the last column or row.
    void AddItem(CVlmGuiWidget* item, const CVector2i& cell);
    // Every entry of the widget; its state `_sub_item_removed` starts even when it is not here.
    void RemoveItem(CVlmGuiWidget* item);
    void RemoveAllItems();
    void ClearItems();
    // The widget of the newest entry at the cell (which may be none).
    CVlmGuiWidget* GetItemAtCell(const CVector2i& cell) const;
    // The mirrored rectangle of the entry's cell; false for a cell beyond the extent.
    bool GetItemCellRect(const SItem& item, CVector2f& position, CVector2f& size);
    // The cell under a point in screen coordinates.
    void GetCellAtPoint(const CVector2f& point, CVector2i& cell);
    void PositionItem(int index);
    // Fixes the extent to a data model's last column and row; -1 in either returns to the items'.
    void SetModelExtent(int32_t lastColumn, int32_t lastRow);

    // ---- Data model

    // Binds the model: one item per cell, made by the creator (the `item` description without one).
    void CreateDataHandler(CVlmGuiDataModel* model, const DataItemCreator& creator = {},
                           const DataItemType& itemType = {}, bool reuse = false);
    void RemoveDataHandler();
    CVlmGuiDataModel* GetDataModel() const;
    SGridBoxDataHandler* GetDataHandler() const { return m_dataHandler; }
    // The default item creator: the `item` description, made under the box; null without one.
    CVlmGuiWidget* CreateItem(const CVector2i& cell);
    // Keeps the handler's layout resume in the context's end-of-update list while the box is shown.
    void ScheduleResumeLayout();
    void OnVisibilityChanged();

    const std::vector<SItem>& GetItems() const { return m_items; }
    const CVector2i& GetExtent() const { return m_extent; }
    ItemCallbacks& GetItemPressedCallbacks() { return m_itemPressedCallbacks; }
    ItemCallbacks& GetItemReleasedCallbacks() { return m_itemReleasedCallbacks; }
    bool IsFlipped() const { return m_flipDirection; }
    int32_t GetLayoutAnchor() const { return m_layoutAnchor; }
    int32_t GetMaxHorizontalSlots() const { return m_maxHorizontalSlots; }
    int32_t GetMaxVerticalSlots() const { return m_maxVerticalSlots; }
    bool CreatesOnlyVisibleItems() const { return m_createOnlyVisibleItems; }
    bool IsLayoutSuspended() const { return m_layoutSuspended; }
    void SetLayoutSuspended(bool suspended) { m_layoutSuspended = suspended; }
    const SVlmGuiOptimizedDesc* GetItemDescription() const { return m_itemDescription.get(); }
    int32_t GetDataModelWrap() const { return m_dataModelWrap; }

protected:
    // After an item was added that moved no other item's cell: places it, and lays every cell out
    // again when the extent grew; a box whose other cells stay put with its extent does less.
    virtual void LayoutAddedItem(int index, bool extentChanged);
    // False while a data model fixes the extent; true when the items' extent changed.
    bool RecomputeExtent();
    // Each offset is the sum of the sizes before it; the offsets take the sizes' count. Offsets before
    // the first changed size are kept, so a row appended at the end costs no walk.
    static void ComputeOffsets(const std::vector<float>& sizes, std::vector<float>& offsets,
                               size_t firstChanged = 0);
    // The index of the last offset at most the value (by bisection): -1 before the first, 0 without
    // offsets.
    static int FindLastOffsetAtMost(const std::vector<float>& offsets, float value);

private:
    // The corner cells are laid out from: bit 1 mirrors the columns, bit 2 the rows.
    bool MirrorsColumns() const { return m_layoutAnchor & 1; }
    bool MirrorsRows() const { return m_layoutAnchor & 2; }
    CVector2i Exchanged(const CVector2i& cell) const
    {
        return m_flipDirection ? CVector2i(cell.y, cell.x) : cell;
    }
    void GetOriginAndScale(CVector2f& origin, float& scale) const;
    void RunItemCallbacks(ItemCallbacks& callbacks, CVlmGuiMouseEvent& event);
    // The rows `datamodel` and `datahandler_update`; false for other names.
    bool SetDataHandlerProperty(const SVlmGuiProperty& property, bool& applied);

    ItemCallbacks m_itemPressedCallbacks;
    ItemCallbacks m_itemReleasedCallbacks;
    std::vector<SItem> m_items;
    CVector2i m_extent{-1, -1};
    bool m_extentFixedByModel = false;
    bool m_flipDirection = false;
    bool m_createOnlyVisibleItems;
    bool m_layoutSuspended = false;
    int32_t m_dataModelWrap = -1;
    // Below 1: no limit.
    int32_t m_maxHorizontalSlots = -1;
    int32_t m_maxVerticalSlots = -1;
    int32_t m_layoutAnchor = 0;
    std::unique_ptr<SVlmGuiOptimizedDesc> m_itemDescription;
    bool m_setItemSizeFromCell = false;
    // Owned; made by binding a data model.
    SGridBoxDataHandler* m_dataHandler = nullptr;
};
