// The two concrete grid boxes: CVlmGuiFixedGridBox (type `fixedgridbox`), whose declared columns and
// rows repeat periodically and whose items are made only for the visible cells, and
// CVlmGuiDynamicGridBox (type `dynamicgridbox`), whose columns and rows are as large as their largest
// items.
#pragma once

#include <vector>

#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/vlm_gui_datatypes.h"

class CVlmGuiFixedGridBox : public CVlmGuiGridBox
{
public:
    explicit CVlmGuiFixedGridBox(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiFixedGridBox() override;

    // Appends a column (row) of pixels or of a fraction of the parent's width (height).
    void AddColumn(const CVlmGuiPercentValue<1>& width);
    void AddRow(const CVlmGuiPercentValue<1>& height);
    // Resolve the definitions against the parent as it is now.
    void UpdateColumns();
    void UpdateRows();

    const std::vector<float>& GetColumnWidths() const { return m_columns.sizes; }
    const std::vector<float>& GetColumnOffsets() const { return m_columns.offsets; }
    const std::vector<float>& GetRowHeights() const { return m_rows.sizes; }
    float GetColumnPeriod() const { return m_columns.period; }
    float GetRowPeriod() const { return m_rows.period; }
    // The parent whose resizes the box follows: set while a column or row is a percentage.
    CVlmGuiWidget* GetWatchedParent() const { return m_watchedParent; }

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool HandleEvent(CVlmGuiEvent& event) override;
    bool SetProperty(const SVlmGuiProperty& property) override;

    void UpdateCellArrays() override {}
    void OnItemAdded(int, bool& changed) override { changed = false; }
    void OnItemRemoved(int, bool& changed) override { changed = false; }
    int ColumnAt(const CVector2f& point) override;
    int RowAt(const CVector2f& point) override;
    void GetCellRect(const CVector2i& cell, CVector2f& position, CVector2f& size) override;

private:
    // The declared columns or rows of one period.
    struct SAxis
    {
        float period = 0.0f;
        std::vector<float> sizes;
        std::vector<CVlmGuiPercentValue<1>> definitions;
        std::vector<float> offsets;
        bool usesPercent = false;
    };

    void Resolve(SAxis& axis, int parentAxis);
    // Filters the parent exactly while some column or row is a percentage of it.
    void WatchParent();
    static int IndexAt(const SAxis& axis, float coordinate);
    bool AddDefinition(const SVlmGuiProperty& property, bool column);

    SAxis m_columns;
    SAxis m_rows;
    CVlmGuiWidget* m_watchedParent = nullptr;
};

class CVlmGuiDynamicGridBox : public CVlmGuiGridBox
{
public:
    explicit CVlmGuiDynamicGridBox(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    // Measures every cell again; a change lays the box out.
    void SetIgnoreInvisible(bool ignore);
    bool GetIgnoreInvisible() const { return m_ignoreInvisible; }

    const std::vector<float>& GetColumnWidths() const { return m_columnWidths; }
    const std::vector<float>& GetColumnOffsets() const { return m_columnOffsets; }
    const std::vector<float>& GetRowHeights() const { return m_rowHeights; }
    const std::vector<float>& GetRowOffsets() const { return m_rowOffsets; }

    // An item's Resize, and its Show and Hide while hidden items are ignored, re-measure its cell.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    void OnChildAdded(CVlmGuiChildEvent& event) override;
    void OnChildRemoved(CVlmGuiChildEvent& event) override;

    void UpdateCellArrays() override;
    void OnItemAdded(int index, bool& changed) override;
    void OnItemRemoved(int index, bool& changed) override;
    int ColumnAt(const CVector2f& point) override;
    int RowAt(const CVector2f& point) override;
    void GetCellRect(const CVector2i& cell, CVector2f& position, CVector2f& size) override;

private:
    // The largest counted width in the cell's column and height in its row; with skipCell the
    // entries of the cell itself do not count.
    CVector2f MeasureCell(const CVector2i& cell, bool skipCell) const;
    // Stores a width or height that differs, with its offsets; true when anything was stored.
    bool StoreCellSize(const CVector2i& cell, const CVector2f& size);
    // Grows the sizes to hold the index and takes the size when it is larger; true on a change.
    static bool Grow(std::vector<float>& sizes, std::vector<float>& offsets, int index, float size);

    std::vector<float> m_columnWidths;
    std::vector<float> m_columnOffsets;
    std::vector<float> m_rowHeights;
    std::vector<float> m_rowOffsets;
    bool m_ignoreInvisible = true;
};
