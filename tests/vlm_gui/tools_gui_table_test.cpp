// The tools table: column widths by minimum and weight, columns read from a .gui file with their
// errors, and rows made only where they are in view from a one-column model.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/tools_gui_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/tools_gui/tools_gui_table.h"
#include "vlm_gui/vlm_gui_enums.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_scrollbar.h"

#include <vector>

namespace
{

using VlmTools::CVlmGuiToolsTable;

// The field order is what the short braces in the cases rely on: {150, 1} is a minimum of 150 with
// weight 1.
struct SColumnSpec
{
    float minWidth;
    float weight;
};

// Sets only the minimum and the weight. The other column fields keep their defaults, so the width
// cases depend on nothing else.
CVlmArray<CVlmGuiToolsTable::SColumn> MakeColumns(const std::vector<SColumnSpec>& specs)
{
    CVlmArray<CVlmGuiToolsTable::SColumn> columns;
    for (const SColumnSpec& spec : specs)
    {
        CVlmGuiToolsTable::SColumn column;
        column.minWidth = spec.minWidth;
        column.weight = spec.weight;
        columns.Add(column);
    }
    return columns;
}

std::vector<float> Widths(const CVlmArray<float>& widths)
{
    return std::vector<float>(widths.begin(), widths.end());
}

// ComputeColumnWidths takes the current widths and changes them in place, so what it shares out is
// the difference between their sum and the available width, not the whole width each time.
TEST(ToolsTableWidths, FitByWeightGrowAndShrinkTowardsMinimums)
{
    struct SCase
    {
        const char* name;
        std::vector<SColumnSpec> columns;
        std::vector<float> start;
        float available;
        std::vector<float> expected;
    };
    // Growing from 400 to 440 shares 40 by 1:3, adding 10 and 30. With a weight of 0 in the first
    // column, the 100 left over from 150 to 250 goes 50 each to the other two. Shrinking 200 to
    // 100 takes 50 from both, which stays above the minimum of 40. Minimums of 150 and 200 are
    // kept even though their sum, 350, exceeds the 300 available.
    const SCase cases[] = {
        {"weights 1 and 3 share 400", {{0, 1}, {0, 3}}, {0, 0}, 400, {100, 300}},
        {"40 wider grows by weight", {{0, 1}, {0, 3}}, {100, 300}, 440, {110, 330}},
        {"minimums above the width", {{150, 1}, {200, 1}}, {0, 0}, 300, {150, 200}},
        {"shrink under a pixel changes nothing", {{0, 1}, {0, 1}}, {100, 100}, 199.5f, {100, 100}},
        {"weight 0 keeps its width", {{0, 0}, {0, 1}, {0, 1}}, {50, 50, 50}, 250, {50, 100, 100}},
        {"shrink by weight down to the minimum", {{40, 1}, {0, 1}}, {100, 100}, 100, {50, 50}},
        {"no weights grow evenly", {{0, 0}, {0, 0}}, {10, 30}, 60, {20, 40}},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const CVlmArray<CVlmGuiToolsTable::SColumn> columns = MakeColumns(test.columns);
        // Filled anew from the case, because the call overwrites it.
        CVlmArray<float> widths;
        for (float width : test.start)
            widths.Add(width);
        CVlmGuiToolsTable::ComputeColumnWidths(columns, widths, test.available);
        const std::vector<float> got = Widths(widths);
        // Stops the test on a wrong count, since the loop indexes both lists by the same number.
        ASSERT_EQ(got.size(), test.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], test.expected[i], 0.01f) << "column " << i;
    }
}

// The middle column has no cell on purpose, leaving weights 1 and 3. The height of 120 less a
// header of 20 leaves a view of 100, or five rows of 20; the expected indices below depend on
// these numbers. One test also cuts the row height out by its exact text.
constexpr const char* kTableFile = R"(
tools_table = {
	name = "table_root"
	size = { 400 120 }
	header_height = 20
	row_height = 20
	even_row_widget = { widget = { name = "even" } }
	odd_row_widget = { widget = { name = "odd" } }
	columns = {
		column = { weight = 1 header = { textbox = { name = "h_name" text = "Name" } } cell = { textbox = { name = "c_name" } } }
		column = { min_width = 30 header = { textbox = { name = "h_broken" } } }
		column = { weight = 3 header = { textbox = { name = "h_place" text = "Place" } } cell = { textbox = { name = "c_place" } } }
	}
}
)";

class ToolsTableTest : public CToolsGuiTest
{
protected:
    // Null when the widget was not created or is not a tools table, so callers assert on it. The
    // text must name its root table_root.
    CVlmGuiToolsTable* Make(const char* text = kTableFile)
    {
        WriteGui("gui/test_table.gui", text);
        LoadFolder();
        CVlmGuiWidget* widget = context->GetFactory().CreateWidgetFromFile("gui/test_table.gui", "table_root",
                                                                           context->GetDefaultLayer());
        return dynamic_cast<CVlmGuiToolsTable*>(widget);
    }

    // A model of the given size whose cells are ints.
    void SetModel(CVlmGuiToolsTable* table, int columns, int rows)
    {
        // Sized before the table sees the model, because the item function returns addresses
        // inside this array.
        items.Resize(columns * rows);
        CVlmPtr<CVlmGuiDataModel> model(new CVlmGuiDataModel);
        model->typeId = GetDataTypeId<int32_t>();
        model->size = [columns, rows] { return CVector2i(columns, rows); };
        // Row by row: with two columns, cell {1, 1} is item 1 * 2 + 1 = 3. There is no range
        // check, so the table may ask only for cells within the model's size.
        model->changeableItem = [this, columns](const CVector2i& cell) -> void*
        { return &items[cell.y * columns + cell.x]; };
        table->SetDataModel(model.Get(), {});
    }

    // Sorted, so that the tests compare which rows exist and do not depend on the order in which
    // the table keeps them.
    std::vector<int32_t> RowIndices(const CVlmGuiToolsTable* table) const
    {
        std::vector<int32_t> rows;
        for (const CVlmGuiToolsTable::SRow& row : table->GetRows())
            rows.push_back(row.rowIndex);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Storage behind the model's cells. It belongs to the fixture because the model's functions
    // reach it through the fixture after SetModel has returned.
    CVlmArray<int32_t> items;
};

TEST_F(ToolsTableTest, ColumnWithoutCellIsDroppedAndTheOthersShow)
{
    // Started before Make, since the columns are read, and the error is logged, while the table is
    // created.
    CLogCapture log;
    CVlmGuiToolsTable* table = Make();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                             "Missing Property: cell in the column description for a tools table."));
    ASSERT_EQ(table->GetColumnCount(), 2);
    ASSERT_EQ(table->GetHeaderCells().GetSize(), 2);
    EXPECT_EQ(table->GetHeaderCells()[0]->GetName(), "h_name");
    EXPECT_EQ(table->GetHeaderCells()[1]->GetName(), "h_place");
    // 400 less the bar (none here), shared 1:3, placed side by side under the header.
    const float available =
        400.0f - (table->GetScrollArea()->GetScrollBar(CVlmGuiScrollArea::BAR_VERTICAL)
                      ? table->GetScrollArea()->GetScrollBar(CVlmGuiScrollArea::BAR_VERTICAL)->GetSize().x
                      : 0.0f);
    // Without a bar the widths are 100 and 300, so the second header begins at x = 100. The weight
    // of the dropped column must not enter the sum.
    EXPECT_NEAR(table->GetColumnWidths()[0], available / 4, 0.01f);
    EXPECT_NEAR(table->GetColumnWidths()[1], available * 3 / 4, 0.01f);
    EXPECT_NEAR(table->GetHeaderCells()[1]->GetPosition().x, available / 4, 0.01f);
    EXPECT_EQ(table->GetHeaderCells()[1]->GetSize().y, 20.0f);
    EXPECT_EQ(table->GetScrollArea()->GetPosition().y, 20.0f);
    // The table's 120 less the header's 20.
    EXPECT_EQ(table->GetScrollArea()->GetSize().y, 100.0f);
}

TEST_F(ToolsTableTest, RowsAlternateTheirWidgetAndCarryTheirIndex)
{
    CVlmGuiToolsTable* table = Make();
    ASSERT_NE(table, nullptr);
    // Setting the model makes the rows at once; no data pass is needed before they are read.
    SetModel(table, 1, 3);
    ASSERT_EQ(RowIndices(table), (std::vector<int32_t>{0, 1, 2}));
    for (const CVlmGuiToolsTable::SRow& row : table->GetRows())
    {
        SCOPED_TRACE(row.rowIndex);
        EXPECT_EQ(row.rowWidget->GetName(), row.rowIndex % 2 ? "odd" : "even");
        EXPECT_EQ(row.rowWidget->GetParent(), table->GetRowsContainer());
        EXPECT_EQ(row.rowWidget->GetPosition().y, 20.0f * static_cast<float>(row.rowIndex));
        // Two cells for a model of one column: the model gives one item per row, and the table's
        // own columns decide how many cells show it.
        ASSERT_EQ(row.cells.GetSize(), 2);
        EXPECT_EQ(row.cells[0]->GetName(), "c_name");
        EXPECT_EQ(row.cells[1]->GetParent(), row.rowWidget);
        // The second cell starts where the first column ends, the same x as its header.
        EXPECT_NEAR(row.cells[1]->GetPosition().x, table->GetColumnWidths()[0], 0.01f);
        CVlmDataValue index;
        // The row widget carries its context as a shared pointer; the statement needs the plain
        // object, hence the get().
        ASSERT_TRUE(RunOn("VlmGuiTableRow.GetIndex",
                          FindWidgetData<std::shared_ptr<SVlmGuiTableRowContext>>(*row.rowWidget)->get(),
                          &index));
        EXPECT_EQ(*index.Get<int32_t>(), row.rowIndex);
    }
    // Three rows of 20. The container follows the row count, not the 100 px view.
    EXPECT_EQ(table->GetRowsContainer()->GetSize().y, 60.0f);
}

TEST_F(ToolsTableTest, OnlyRowsInViewHaveWidgets)
{
    CVlmGuiToolsTable* table = Make();
    ASSERT_NE(table, nullptr);
    SetModel(table, 1, 1000);
    // View 100 high under the 20 px header: five rows and the one partly in view.
    EXPECT_EQ(RowIndices(table), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // Moving the container up by 250 scrolls the view to 250 through 350. Row 250 / 20 = 12.5
    // makes 12 the first, and 350 / 20 = 17.5 makes 17 the last one in view; 18 is made as well,
    // one past it. The data pass that follows is what replaces the rows.
    table->GetRowsContainer()->SetPosition({0.0f, -250.0f}, kGuiAnchorTopLeft, true);
    GetGuiDataHandler(table)->Update();
    EXPECT_EQ(RowIndices(table), (std::vector<int32_t>{12, 13, 14, 15, 16, 17, 18}));
    // Near the end the range stops at the last row.
    table->GetRowsContainer()->SetPosition({0.0f, -19950.0f}, kGuiAnchorTopLeft, true);
    GetGuiDataHandler(table)->Update();
    // 19950 / 20 = 997.5 starts at row 997. The view reaches past the container's end at 20000, so
    // three rows remain instead of seven.
    EXPECT_EQ(RowIndices(table), (std::vector<int32_t>{997, 998, 999}));
}

TEST_F(ToolsTableTest, ModelWithTwoColumnsIsReportedAndItsRowsStillShow)
{
    CVlmGuiToolsTable* table = Make();
    ASSERT_NE(table, nullptr);
    CLogCapture log;
    SetModel(table, 2, 2);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                             "Data models used by the tools table widget need to have exactly "
                             "one column, this one has 2."));
    // Rows are counted from the model's height, so the extra column does not change the number.
    EXPECT_EQ(table->GetRowCount(), 2);
    EXPECT_FALSE(table->GetRows().IsEmpty());
    // Rows are updated at every data pass; the model is reported once.
    CLogCapture again;
    table->UpdateRows();
    // This is a piece of the message expected above, so a second report would be found.
    EXPECT_FALSE(again.Contains(LOG_CHANNEL_ERROR, "exactly one column"));
}

TEST_F(ToolsTableTest, WithoutRowHeightNoRowShows)
{
    std::string text = kTableFile;
    // The 15 characters are exactly the length of the searched text; change both together.
    text.replace(text.find("row_height = 20"), 15, "");
    CVlmGuiToolsTable* table = Make(text.c_str());
    ASSERT_NE(table, nullptr);
    SetModel(table, 1, 50);
    EXPECT_TRUE(table->GetRows().IsEmpty());
    // The model set earlier is still in use, so a height and a data pass are enough. The view of
    // 100 holds four rows of 25, and rows 0 to 5 are made.
    table->SetRowHeight(25.0f);
    GetGuiDataHandler(table)->Update();
    EXPECT_EQ(RowIndices(table), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ToolsTableTest, MalformedColumnsAreReportedAndSkipped)
{
    struct SCase
    {
        const char* columns;
        const char* message;
        int32_t columnCount;
    };
    // A stray property is reported but the valid column beside it stays, hence a count of 1. In
    // the other cases the only column is dropped. An empty cell block counts as a wrong type,
    // while an absent header counts as missing.
    const SCase cases[] = {
        {"alpha = 1 column = { header = { widget = {} } cell = { widget = {} } }",
         "Wrong Property: The columns definition for a tools table may only contain column properties.", 1},
        {"column = { header = { widget = {} widget = {} } cell = { widget = {} } }",
         "Wrong Type: header must be a widget specification.", 0},
        {"column = { header = { widget = {} } cell = { } }",
         "Wrong Type: cell must be a widget specification.", 0},
        {"column = { cell = { widget = {} } }",
         "Missing Property: header in the column description for a tools table.", 0},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.columns);
        // New for each case, so a message from an earlier one cannot satisfy the check.
        CLogCapture log;
        const std::string text =
            std::string("tools_table = { name = \"table_root\" size = { 200 100 } columns = { ") +
            test.columns + " } }";
        CVlmGuiToolsTable* table = Make(text.c_str());
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, test.message));
        EXPECT_EQ(table->GetColumnCount(), test.columnCount);
        // Removed before the next case creates another table with the same name on the same layer.
        CVlmGuiWidget::Destroy(table);
    }
}

TEST_F(ToolsTableTest, NewRowWidgetReleasesTheRows)
{
    CVlmGuiToolsTable* table = Make();
    ASSERT_NE(table, nullptr);
    SetModel(table, 1, 2);
    // Row 0 uses the even description and row 1 the odd one, so the check at the end shows that
    // replacing the even one releases both.
    ASSERT_EQ(table->GetRows().GetSize(), 2);
    SVlmGuiProperty property;
    property.tokenId = LookupToken("even_row_widget");
    property.value.Set(SVlmGuiOptimizedDesc());
    EXPECT_TRUE(table->SetProperty(property));
    // Read with no data pass in between: the release happens inside SetProperty, so no row built
    // from the old description is left.
    EXPECT_TRUE(table->GetRows().IsEmpty());
}

} // namespace
