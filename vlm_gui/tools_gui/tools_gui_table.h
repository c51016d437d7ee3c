// CVlmGuiToolsTable (type `tools_table`): a header of column widgets over a scroll area of rows,
// with column widths fitted to the width by minimums and weights. Rows come from a one-column data
// model, and only the rows in view get widgets; each row widget's data context "VlmGuiTableRow"
// gives its row number to the cells' bindings.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiDataModel;
class CVlmGuiScrollArea;
struct SVlmGuiDataHandler;

// The data context of a row widget.
struct SVlmGuiTableRowContext
{
    int32_t rowIndex = 0;
};

namespace VlmTools
{

class CVlmGuiToolsTable : public CVlmGuiWidget
{
public:
    struct SColumn
    {
        float minWidth = 0.0f;
        float weight = 1.0f;
        boost::function<CVlmGuiWidget*(CVlmGuiWidget* parent, int32_t row)> cellCreator;
        boost::function<CVlmGuiWidget*(CVlmGuiWidget* parent)> headerCreator;
    };

    struct SRow
    {
        CVlmHybridArray<CVlmGuiWidget*, 8> cells;
        CVlmGuiWidget* rowWidget = nullptr;
        int32_t rowIndex = 0;
    };

    using RemovalCallback = boost::function<void(CVlmGuiWidget* item)>;

    explicit CVlmGuiToolsTable(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiToolsTable() override;

    bool SetProperty(const SVlmGuiProperty& property) override;
    void OnResize(CVlmGuiResizeEvent& event) override;

    void SetColumns(const SVlmGuiOptimizedDesc& columns);
    void SetRowHeight(float height);
    void SetHeaderHeight(float height);
    void SetDataModel(CVlmGuiDataModel* model, const RemovalCallback& removal);
    // Without a handler the table's own is used.
    void UpdateRows(SVlmGuiDataHandler* handler = nullptr);
    void UpdateLayout();

    // Grows the widths to fill the available width by weight, or shrinks them towards their
    // minimums; the widths persist between layouts.
    static void ComputeColumnWidths(const CVlmArray<SColumn>& columns, CVlmArray<float>& widths,
                                    float available);

    const CVlmArray<float>& GetColumnWidths() const { return m_columnWidths; }
    const CVlmArray<SRow>& GetRows() const { return m_rows; }
    const CVlmArray<CVlmGuiWidget*>& GetHeaderCells() const { return m_headerCells; }
    int32_t GetColumnCount() const { return m_columns.GetSize(); }
    int32_t GetRowCount() const { return m_rowCount; }
    CVlmGuiWidget* GetHeaderWidget() const { return m_header; }
    CVlmGuiWidget* GetRowsContainer() const { return m_rowsContainer; }
    CVlmGuiScrollArea* GetScrollArea() const { return m_scrollArea; }

private:
    void ClearColumns();
    bool ParseColumn(const SVlmGuiOptimizedDesc& description, SColumn& column);
    void BuildHeader();
    void PlaceCells(const CVlmHybridArray<CVlmGuiWidget*, 8>& cells, float height);
    void PlaceCells(const CVlmArray<CVlmGuiWidget*>& cells, float height);
    float GetAvailableWidth() const;
    // Every row widget goes; the next data handler update makes the visible ones again.
    void ReleaseAllRows();

    CVlmGuiWidget* CreateRowWidget(int32_t row);
    void SetupRow(CVlmGuiWidget* rowWidget, int32_t row);
    void ReleaseRow(CVlmGuiWidget* rowWidget);
    bool GetVisibleRange(CVector2i& first, CVector2i& last) const;

    // No defaults: a table description sets both.
    float m_headerHeight = 0.0f;
    float m_rowHeight = 0.0f;
    CVlmArray<float> m_columnWidths;
    CVlmArray<CVlmGuiWidget*> m_headerCells;
    CVlmArray<SColumn> m_columns;
    CVlmArray<SRow> m_rows;
    int32_t m_rowCount = 0;
    CVlmGuiWidget* m_header = nullptr;
    CVlmGuiWidget* m_rowsContainer = nullptr;
    CVlmGuiScrollArea* m_scrollArea = nullptr;
    // The last model reported for its column count; compared only.
    const CVlmGuiDataModel* m_reportedModel = nullptr;
    SVlmGuiOptimizedDesc m_evenRowDesc;
    SVlmGuiOptimizedDesc m_oddRowDesc;
};

} // namespace VlmTools
