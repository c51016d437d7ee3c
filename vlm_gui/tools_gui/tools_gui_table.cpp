/*
 * Shows a scrolling table with a fixed header, making row widgets just for the rows in view.
 * Column descriptions are parsed into creators for header and cells, and the widths worked out in
 * UpdateLayout are shared by the header and each row. The data handler drives the rows: it asks
 * for the visible range, creates a row widget, attaches it through SetupRow and detaches it
 * through ReleaseRow, so m_rows mirrors what the handler holds. The row count has to be refreshed
 * by UpdateRows before the handler updates, since the visible range is clamped to it. Cells find
 * their row index through a data context registered at the end.
 */
#include "vlm_gui/tools_gui/tools_gui_table.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "vlm_core/parser/token.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

namespace VlmTools
{

namespace
{

// The row widget owns its context: the record goes with the widget's extension data.
using TRowContextOwner = std::shared_ptr<SVlmGuiTableRowContext>;

// Plain properties do not count as bindings; either a bound property or a callback is enough.
bool CarriesBindings(const SVlmGuiOptimizedDesc& description)
{
    return !description.dataProperties.IsEmpty() || !description.callbacks.IsEmpty();
}

// The internal widgets name the table's own source with a node id of their own.
SVlmGuiDebugData* MakePartDebugData(const SVlmGuiDebugData* tableData)
{
    return SVlmGuiDebugData::Create(tableData ? tableData->line : 0,
                                    tableData ? tableData->file.Get() : nullptr);
}

void LogTableError(const SLogLocation& place, const SVlmGuiDebugData* debugData, const char* message)
{
    LogGuiErrorAt(place.file, place.line, debugData, message);
}

// A macro rather than a function so that __FILE__ and __LINE__ are those of the place that
// reports. The do/while form makes it a single statement, usable in an unbraced if.
#define TABLE_ERROR(debugData, message)                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        static constexpr SLogLocation tableLogLocation = {__FILE__, __LINE__, LOG_CHANNEL_ERROR};            \
        LogTableError(tableLogLocation, (debugData), (message));                                             \
    } while (0)

// A creator's stored description makes exactly one widget under the parent.
CVlmGuiWidget* CreateFromDescription(const SVlmGuiOptimizedDesc& description, CVlmGuiWidget* parent)
{
    return parent->GetContext()->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(description, parent);
}

// Gives 0 when there is no area or no vertical bar, so callers can subtract it unconditionally.
float VerticalBarWidth(const CVlmGuiScrollArea* area)
{
    const CVlmGuiScrollBar* bar = area ? area->GetScrollBar(CVlmGuiScrollArea::BAR_VERTICAL) : nullptr;
    return bar ? bar->GetSize().x : 0.0f;
}

// Takes amount off the columns by weight without pushing one below its minimum. What a column at
// its minimum cannot give is left for the next pass, shared among those that still have slack.
// With widths 100 and 200, minimums 90 and 50, equal weights and 60 to remove, the first pass asks
// 30 of each and gets 10 and 30; the second takes the remaining 20 from the second column, ending
// at 90 and 150.
void ShrinkColumns(const CVlmArray<CVlmGuiToolsTable::SColumn>& columns, CVlmArray<float>& widths,
                   float amount)
{
    float weights = 0.0f;
    int count = 0;
    for (int i = 0; i < columns.GetSize(); ++i)
    {
        if (widths[i] > columns[i].minWidth)
        {
            weights += columns[i].weight;
            ++count;
        }
    }
    // At most a pixel stays unshrunk, so the passes end.
    while (amount > 1.0f && count > 0)
    {
        // Shares are taken from the amount at the start of the pass; using the shrinking amount
        // would make the result depend on column order.
        const float start = amount;
        float nextWeights = 0.0f;
        int nextCount = 0;
        for (int i = 0; i < columns.GetSize(); ++i)
        {
            const float slack = widths[i] - columns[i].minWidth;
            if (slack <= 0.0f)
                continue;
            // Once the columns left have a total weight of zero they share equally. This lets
            // zero-weight columns give way after the weighted ones have reached their minimum.
            const float share =
                weights > 0.0f ? columns[i].weight / weights : 1.0f / static_cast<float>(count);
            const float cut = std::min(slack, share * start);
            widths[i] -= cut;
            amount -= cut;
            if (widths[i] > columns[i].minWidth)
            {
                nextWeights += columns[i].weight;
                ++nextCount;
            }
        }
        // A pass that removed nothing would repeat forever, so it ends the loop.
        if (amount >= start)
            break;
        weights = nextWeights;
        count = nextCount;
    }
}

} // namespace

CVlmGuiToolsTable::CVlmGuiToolsTable(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    m_scrollArea = new CVlmGuiScrollArea(context, MakePartDebugData(debugData));
    m_scrollArea->SetParent(this);
    m_scrollArea->SetPolicy(CVlmGuiScrollArea::BAR_HORIZONTAL, VlmGui::SCROLLBAR_ALWAYS_OFF);
    // GetAvailableWidth subtracts the vertical bar whatever the number of rows, so the bar stays
    // on and columns do not change width as rows come and go.
    m_scrollArea->SetPolicy(CVlmGuiScrollArea::BAR_VERTICAL, VlmGui::SCROLLBAR_ALWAYS_ON);
    SVlmGuiProperty align;
    align.tokenId = LookupToken("scrollbaralign_vertical");
    align.value.Set(VlmGui::ALIGN_RIGHT);
    m_scrollArea->SetProperty(align);
    m_scrollArea->UpdateScrollBars();
    m_scrollArea->StackBottom();

    m_rowsContainer = new CVlmGuiWidget(context, MakePartDebugData(debugData));
    // The container is as tall as all rows together, which gives the area its scroll extent; row
    // widgets are placed inside it by index.
    m_scrollArea->SetScrollWidget(m_rowsContainer);
    m_rowsContainer->SetParentAnchor(kGuiAnchorTopLeft);
    m_rowsContainer->SetPosition({0.0f, 0.0f}, kGuiAnchorTopLeft, true);

    m_header = new CVlmGuiWidget(context, MakePartDebugData(debugData));
    m_header->SetParent(this);
}

// Members are destroyed before the CVlmGuiWidget base, while the detach callback set in
// SetDataModel captures this and erases from m_rows. Replacing it also means that the removal
// callback is not run for rows released from here on.
CVlmGuiToolsTable::~CVlmGuiToolsTable()
{
    // A handler still held here would report releases into the rows already gone.
    if (SVlmGuiDataHandler* handler = GetGuiDataHandler(this))
        handler->detach = [](CVlmGuiWidget*) {};
}

// Handles the table's own properties and passes the rest to the base. A value of the wrong type
// returns false and leaves the table as it was.
bool CVlmGuiToolsTable::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kRowHeight = LookupToken("row_height");
    static const int32_t kHeaderHeight = LookupToken("header_height");
    static const int32_t kEvenRow = LookupToken("even_row_widget");
    static const int32_t kOddRow = LookupToken("odd_row_widget");
    static const int32_t kColumns = LookupToken("columns");
    static const int32_t kDataModel = LookupToken("datamodel");
    static const int32_t kUpdate = LookupToken("datahandler_update");
    static const int32_t kScrollBar = LookupToken("scrollbar_vertical");
    static const int32_t kItem = LookupToken("item");

    const int32_t token = property.tokenId;
    if (token == kRowHeight || token == kHeaderHeight)
    {
        float value = 0.0f;
        if (!GetGuiPropertyValue(property, value))
            return false;
        token == kRowHeight ? SetRowHeight(value) : SetHeaderHeight(value);
        return true;
    }
    if (token == kEvenRow || token == kOddRow)
    {
        const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
        if (!description)
            return false;
        (token == kEvenRow ? m_evenRowDesc : m_oddRowDesc) = *description;
        // Rows built from the earlier description are dropped; CreateRowWidget uses the new one
        // for rows made afterwards.
        ReleaseAllRows();
        return true;
    }
    if (token == kColumns)
    {
        const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
        if (!description)
            return false;
        SetColumns(*description);
        return true;
    }
    if (token == kDataModel)
    {
        const SVlmGuiDataModelCreation* creation = property.value.Get<SVlmGuiDataModelCreation>();
        if (!creation)
            return false;
        // The wrap count is -1 when the widget has no handler data. A creation without a create
        // function gives a null model, which is still passed on to SetDataModel.
        const SVlmGuiWidgetDataHandlerData* data = FindWidgetData<SVlmGuiWidgetDataHandlerData>(*this);
        CVlmPtr<CVlmGuiDataModel> model =
            creation->create ? creation->create(*creation, data ? data->wrapCount : -1) : nullptr;
        SetDataModel(model.Get(), {});
        return true;
    }
    if (token == kUpdate)
    {
        if (const SVlmGuiDataHandlerUpdate* update = property.value.Get<SVlmGuiDataHandlerUpdate>())
        {
            if (update->handler)
            {
                // The count must be current before Update, because GetVisibleRange clamps its last
                // row to it.
                UpdateRows(update->handler);
                update->handler->Update();
            }
        }
        return true;
    }
    if (token == kScrollBar)
    {
        if (!m_scrollArea->SetProperty(property))
            return false;
        // The bar's width may have changed, and with it the width left for the columns.
        UpdateLayout();
        return true;
    }
    // Refused here instead of reaching the base: row widgets come from the even and odd
    // descriptions, not from a single item description.
    if (token == kItem)
        return false;
    return CVlmGuiWidget::SetProperty(property);
}

void CVlmGuiToolsTable::OnResize(CVlmGuiResizeEvent& event)
{
    CVlmGuiWidget::OnResize(event);
    UpdateLayout();
}

// ---- Columns

void CVlmGuiToolsTable::ClearColumns()
{
    // Rows go first, while the columns that made their cells still exist. Clearing the widths as
    // well makes the next set of columns start from its minimums instead of inheriting old sizes.
    ReleaseAllRows();
    m_rows.Clear();
    m_columns.Clear();
    m_columnWidths.Clear();
    for (CVlmGuiWidget* cell : m_headerCells)
        CVlmGuiWidget::Destroy(cell);
    m_headerCells.Clear();
}

// Replaces all columns. Bad entries are reported and left out while the others are kept: of three
// columns where one lacks a cell, two are shown. Bindings on the definition are reported but do
// not stop the parsing.
void CVlmGuiToolsTable::SetColumns(const SVlmGuiOptimizedDesc& columns)
{
    static const int32_t kColumn = LookupToken("column");
    ClearColumns();
    if (CarriesBindings(columns))
        VLM_GUI_ERROR(columns,
                      "Invalid Data Binding: The columns definition for a tools table may only contain "
                      "column properties, and these may not be specified as data bindings.");
    for (const SVlmGuiProperty& property : columns.properties)
    {
        if (property.tokenId != kColumn)
        {
            VLM_GUI_ERROR(property, "Wrong Property: The columns definition for a tools table may only "
                                    "contain column properties.");
            continue;
        }
        const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
        if (!description)
        {
            VLM_GUI_ERROR(property,
                          "Wrong Type: column description for a tools table must be a list of properties");
            continue;
        }
        if (CarriesBindings(*description))
            VLM_GUI_ERROR(*description,
                          "Invalid Data Binding: The columns definition for a tools table may not "
                          "contain data bindings (its header and cells, however, can use them).");
        SColumn column;
        if (ParseColumn(*description, column))
            m_columns.Add(column);
    }
    BuildHeader();
}

// Returns whether the column can be used, which takes both a valid header and a valid cell. A bad
// min_width or weight is reported without rejecting the column, and properties with other names
// are ignored.
bool CVlmGuiToolsTable::ParseColumn(const SVlmGuiOptimizedDesc& description, SColumn& column)
{
    static const int32_t kMinWidth = LookupToken("min_width");
    static const int32_t kWeight = LookupToken("weight");
    static const int32_t kHeader = LookupToken("header");
    static const int32_t kCell = LookupToken("cell");

    bool valid = true;
    bool hasHeader = false;
    bool hasCell = false;
    for (const SVlmGuiProperty& property : description.properties)
    {
        // The conversion runs inside the condition: on success the value is already stored in the
        // column and the remaining branches do not match.
        if (property.tokenId == kMinWidth && !GetGuiPropertyValue(property, column.minWidth))
            VLM_GUI_ERROR(property, "Wrong Type: min_width must be a number");
        else if (property.tokenId == kWeight && !GetGuiPropertyValue(property, column.weight))
            VLM_GUI_ERROR(property, "Wrong Type: weight must be a number");
        else if (property.tokenId == kHeader || property.tokenId == kCell)
        {
            // Noted before the type check, so a malformed header or cell is reported once as a
            // wrong type and not again as missing.
            const bool header = property.tokenId == kHeader;
            (header ? hasHeader : hasCell) = true;
            const SVlmGuiOptimizedDesc* widget = property.value.Get<SVlmGuiOptimizedDesc>();
            if (!widget || widget->children.GetSize() != 1)
            {
                VLM_GUI_ERROR(property, header ? "Wrong Type: header must be a widget specification."
                                               : "Wrong Type: cell must be a widget specification.");
                valid = false;
                continue;
            }
            // The description is copied into the creator because it is used long after parsing,
            // each time a row comes into view. The row number is ignored here; cells read it from
            // the row's data context.
            if (header)
                column.headerCreator = [copy = *widget](CVlmGuiWidget* parent)
                { return CreateFromDescription(copy, parent); };
            else
                column.cellCreator = [copy = *widget](CVlmGuiWidget* parent, int32_t)
                { return CreateFromDescription(copy, parent); };
        }
    }
    if (!hasHeader)
        VLM_GUI_ERROR(description, "Missing Property: header in the column description for a tools table.");
    if (!hasCell)
        VLM_GUI_ERROR(description, "Missing Property: cell in the column description for a tools table.");
    return valid && hasHeader && hasCell;
}

// Adds one entry per column to both m_headerCells and m_columnWidths, since PlaceCells pairs them
// by index. Widths start at the minimums and UpdateLayout then spreads the spare room.
void CVlmGuiToolsTable::BuildHeader()
{
    for (const SColumn& column : m_columns)
    {
        CVlmGuiWidget* cell = column.headerCreator(m_header);
        // A header that cannot be made keeps its column's place empty.
        if (cell)
            cell->SetParent(m_header);
        m_headerCells.Add(cell);
        m_columnWidths.Add(column.minWidth);
    }
    UpdateLayout();
}

// ---- Layout

float CVlmGuiToolsTable::GetAvailableWidth() const
{
    return GetSize().x - VerticalBarWidth(m_scrollArea);
}

// Column widths are computed before any cell is placed, as PlaceCells reads them. Rows get a new
// width and cell layout here but keep their vertical position, which SetupRow and SetRowHeight
// set.
void CVlmGuiToolsTable::UpdateLayout()
{
    const CVector2f size = GetSize();
    m_rowsContainer->Resize({size.x, m_rowsContainer->GetSize().y}, m_rowsContainer->GetWidgetAnchor(), false,
                            false);
    m_scrollArea->Resize({size.x, size.y - m_headerHeight}, m_scrollArea->GetWidgetAnchor(), false, false);
    m_scrollArea->SetParentAnchor(kGuiAnchorTopLeft);
    m_scrollArea->SetPosition({0.0f, m_headerHeight}, kGuiAnchorTopLeft, true);
    m_header->SetParentAnchor(kGuiAnchorTopLeft);
    m_header->SetPosition({0.0f, 0.0f}, kGuiAnchorTopLeft, true);
    const float available = GetAvailableWidth();
    ComputeColumnWidths(m_columns, m_columnWidths, available);
    m_header->Resize({available, m_headerHeight}, m_header->GetWidgetAnchor(), false, false);
    PlaceCells(m_headerCells, m_headerHeight);
    for (const SRow& row : m_rows)
    {
        PlaceCells(row.cells, m_rowHeight);
        row.rowWidget->Resize({available, m_rowHeight}, row.rowWidget->GetWidgetAnchor(), false, false);
    }
}

// Starts from the widths of the previous layout, raised to the minimums, then spreads or removes
// the difference by weight. With minimums 50 and 100, weights 1 and 3 and 350 available, the spare
// 200 is split 50 and 150, giving 100 and 250. No columns leaves widths untouched.
void CVlmGuiToolsTable::ComputeColumnWidths(const CVlmArray<SColumn>& columns, CVlmArray<float>& widths,
                                            float available)
{
    const int count = columns.GetSize();
    if (count == 0)
        return;
    widths.Resize(count);
    float minimums = 0.0f;
    float weights = 0.0f;
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        widths[i] = std::max(widths[i], columns[i].minWidth);
        minimums += columns[i].minWidth;
        weights += columns[i].weight;
        total += widths[i];
    }
    const float rest = available - total;
    if (rest < 0.0f)
    {
        // The cut is capped at what lies above the minimums, so in a table narrower than their sum
        // the columns keep their minimums and exceed the available width.
        ShrinkColumns(columns, widths, std::min(-rest, total - minimums));
        return;
    }
    for (int i = 0; i < count; ++i)
        widths[i] += weights > 0.0f ? rest * columns[i].weight / weights : rest / static_cast<float>(count);
}

void CVlmGuiToolsTable::PlaceCells(const CVlmArray<CVlmGuiWidget*>& cells, float height)
{
    float x = 0.0f;
    for (int i = 0; i < cells.GetSize() && i < m_columnWidths.GetSize(); ++i)
    {
        if (CVlmGuiWidget* cell = cells[i])
        {
            cell->Resize({m_columnWidths[i], height}, cell->GetWidgetAnchor(), false, false);
            cell->SetParentAnchor(kGuiAnchorTopLeft);
            cell->SetPosition({x, 0.0f}, kGuiAnchorTopLeft, true);
        }
        // The position advances for a null cell too, keeping later cells under their headers. With
        // widths 100, 50 and 200 and no second cell, the third is placed at 150.
        x += m_columnWidths[i];
    }
}

// Copies the row's cell pointers into the array type of the header cells, so both share one
// placement routine.
void CVlmGuiToolsTable::PlaceCells(const CVlmHybridArray<CVlmGuiWidget*, 8>& cells, float height)
{
    CVlmArray<CVlmGuiWidget*> list;
    for (CVlmGuiWidget* cell : cells)
        list.Add(cell);
    PlaceCells(list, height);
}

// Moves the existing rows only. Their heights follow at the next UpdateLayout, and the container's
// height at the next UpdateRows.
void CVlmGuiToolsTable::SetRowHeight(float height)
{
    m_rowHeight = height;
    for (const SRow& row : m_rows)
        row.rowWidget->SetPosition({0.0f, static_cast<float>(row.rowIndex) * height},
                                   row.rowWidget->GetWidgetAnchor(), true);
}

// Resizes the header cells at once; the header itself and the scroll area's offset below it follow
// at the next UpdateLayout.
void CVlmGuiToolsTable::SetHeaderHeight(float height)
{
    m_headerHeight = height;
    for (CVlmGuiWidget* cell : m_headerCells)
        if (cell)
            cell->Resize({cell->GetSize().x, height}, cell->GetWidgetAnchor(), false, false);
}

// ---- Rows

void CVlmGuiToolsTable::ReleaseAllRows()
{
    // m_rows is not touched here: records leave it through the detach callback set in
    // SetDataModel. Without a handler this does nothing.
    if (SVlmGuiDataHandler* handler = GetGuiDataHandler(this))
        handler->Clear();
}

// The base call comes first because the handler is looked up after it; with no handler there is
// nothing to connect. The callbacks capture this, which is why the destructor has to replace
// detach.
void CVlmGuiToolsTable::SetDataModel(CVlmGuiDataModel* model, const RemovalCallback& removal)
{
    CVlmGuiWidget::SetDataModel(model);
    SVlmGuiDataHandler* handler = GetGuiDataHandler(this);
    if (!handler)
        return;
    // A row widget belongs to one index: its even or odd description, cells and context are all
    // fixed by that index, so it cannot serve another row.
    handler->SetReuseWidgets(false);
    handler->SetItemCallbacks([this](int32_t, int32_t row) { return CreateRowWidget(row); }, {});
    handler->attach = [this](CVlmGuiWidget* item, int32_t, int32_t row) { SetupRow(item, row); };
    handler->detach = [this, removal](CVlmGuiWidget* item)
    {
        // The record is erased before the removal callback runs, so the callback sees a table that
        // no longer lists the row.
        ReleaseRow(item);
        if (removal)
            removal(item);
    };
    handler->visibleRange = [this](CVector2i& first, CVector2i& last)
    { return GetVisibleRange(first, last); };
    UpdateRows(handler);
    handler->Update();
}

// Takes the row count from the model and sizes the container for all rows, though only those in
// view have widgets: 200 rows of height 24 give 4800. A null handler means the table's own. A
// model without a size function counts as empty.
void CVlmGuiToolsTable::UpdateRows(SVlmGuiDataHandler* handler)
{
    if (!handler)
        handler = GetGuiDataHandler(this);
    if (!handler || !handler->model)
        return;
    const CVector2i size = handler->model->size.empty() ? CVector2i() : handler->model->size();
    // Rows are updated at every data pass; a model is reported once, not every frame.
    if (size.x != 1 && handler->model.Get() != m_reportedModel)
    {
        m_reportedModel = handler->model.Get();
        // The rows are still shown, from the model's row count.
        char message[160];
        snprintf(
            message, sizeof(message),
            "Data models used by the tools table widget need to have exactly one column, this one has %d.",
            size.x);
        TABLE_ERROR(GetDebugData(), message);
    }
    m_rowCount = size.y;
    m_rowsContainer->Resize({m_rowsContainer->GetSize().x, static_cast<float>(m_rowCount) * m_rowHeight},
                            m_rowsContainer->GetWidgetAnchor(), false, false);
}

// Counting starts at 0, so the first row uses the even description. The table is only a temporary
// parent; SetupRow moves the widget into the container.
CVlmGuiWidget* CVlmGuiToolsTable::CreateRowWidget(int32_t row)
{
    return CreateFromDescription(row % 2 != 0 ? m_oddRowDesc : m_evenRowDesc, this);
}

// Completes a row widget handed over by the handler: records it, makes one cell per column, gives
// it its context and places it at its index times the row height.
void CVlmGuiToolsTable::SetupRow(CVlmGuiWidget* rowWidget, int32_t row)
{
    SRow& record = *m_rows.Emplace(m_rows.GetSize());
    record.rowWidget = rowWidget;
    record.rowIndex = row;
    for (const SColumn& column : m_columns)
    {
        CVlmGuiWidget* cell = column.cellCreator(m_rowsContainer, row);
        if (cell)
            cell->SetParent(rowWidget);
        // Null cells are recorded too, so that cell and column indices stay equal.
        record.cells.Add(cell);
    }
    // The data context below receives a raw pointer; the shared pointer stored in the widget's
    // data keeps the record alive as long as that data.
    TRowContextOwner& context =
        *SetWidgetData(*rowWidget, std::make_shared<SVlmGuiTableRowContext>(SVlmGuiTableRowContext{row}));
    SetWidgetDataContext(rowWidget, context.get(), nullptr, GetDataTypeId<SVlmGuiTableRowContext>(), true);
    PlaceCells(record.cells, m_rowHeight);
    rowWidget->Resize({GetAvailableWidth(), m_rowHeight}, rowWidget->GetWidgetAnchor(), false, false);
    rowWidget->SetParent(m_rowsContainer);
    rowWidget->SetParentAnchor(kGuiAnchorTopLeft);
    rowWidget->SetPosition({0.0f, static_cast<float>(row) * m_rowHeight}, kGuiAnchorTopLeft, true);
}

void CVlmGuiToolsTable::ReleaseRow(CVlmGuiWidget* rowWidget)
{
    // Runs backwards so that erasing an entry does not shift one still to be checked. Only the
    // record goes; the row widget and its cells are not destroyed here.
    for (int i = m_rows.GetSize() - 1; i >= 0; --i)
        if (m_rows[i].rowWidget == rowWidget)
            m_rows.EraseRange(i, i + 1);
}

// Gives the first and last row in view, both inclusive, in the y components; x stays 0 for the
// single column.
bool CVlmGuiToolsTable::GetVisibleRange(CVector2i& first, CVector2i& last) const
{
    // Without a row height no row can be placed, so none is in view.
    if (m_rowHeight <= 0.0f)
    {
        // A last row below the first stands for an empty range, and it avoids the division by the
        // height further down.
        first = CVector2i(0, 0);
        last = CVector2i(0, -1);
        return true;
    }
    const CVlmGuiWidget* view = m_scrollArea->GetViewportWidget();
    if (!view)
        view = m_scrollArea;
    const float viewScale = view->GetAccumulatedScale();
    const float containerScale = m_rowsContainer->GetAccumulatedScale();
    // Global positions are in scaled units while row heights are in the container's own, so the
    // distance scrolled is divided by the container's scale: a gap of 100 at scale 2 is an offset
    // of 50.
    const float offset = (view->GetGlobalRect().y - m_rowsContainer->GetGlobalRect().y) / containerScale;
    const float visibleHeight = view->GetSize().y * viewScale / containerScale;
    first = CVector2i(0, static_cast<int32_t>(std::floor(offset / m_rowHeight)));
    // The extra row covers one cut off at the bottom. With row height 20, offset 55 and visible
    // height 110, first is 2 and last is 2 + 5 + 1 = 8, the row that contains the lower edge at
    // 165.
    last = CVector2i(0, first.y + static_cast<int32_t>(std::floor(visibleHeight / m_rowHeight)) + 1);
    // With no rows at all this gives -1, again an empty range.
    if (last.y >= m_rowCount)
        last.y = m_rowCount - 1;
    return true;
}

// ---- Data-system vocabulary

namespace
{

// The object is the row context that SetupRow set on the row widget. Without one the call fails
// and result stays unset.
bool GetIndex(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set<int32_t>(static_cast<const SVlmGuiTableRowContext*>(object)->rowIndex);
    return true;
}

bool RegisterTableRowType()
{
    bool registered = RegisterDataType<SVlmGuiTableRowContext>("VlmGuiTableRow");
    // The &= evaluates its right side in any case, so the function is registered even if the
    // type's registration reported failure.
    registered &= RegisterTypeDataFunction<SVlmGuiTableRowContext, int32_t>("GetIndex", &GetIndex, nullptr,
                                                                            nullptr, nullptr, 0);
    RequestPointerRecords<SVlmGuiTableRowContext>();
    return registered;
}

// Initialising this constant runs the registration during static initialisation, with no explicit
// call; nothing reads the value, hence the attribute.
[[maybe_unused]] const bool g_tableRowTypeRegistered = RegisterTableRowType();

} // namespace

} // namespace VlmTools
