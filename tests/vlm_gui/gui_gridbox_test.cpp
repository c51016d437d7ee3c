// The grid box base on a test grid of fixed 50 x 20 cells: item order and extent, slot limits,
// transposition, the four layout corners, presses on cells, removal and the visible cell range.
#include <cmath>

#include "tests/vlm_gui/gui_state_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/layouts/vlm_gui_gridbox_data_handler.h"

namespace
{

// CTestGrid gives the grid box base a fixed cell geometry, so that expected positions can be
// worked out by hand: the base decides which cell an item takes, and the overrides turn cells into
// rectangles and points back into cells. Two counters record the layouts and the cell array
// updates, and tests compare them before and after a step. The first fixture places items
// directly, while the model fixture binds a data model whose handler creates, hides and reuses the
// widgets. Changes to a model show up after the handler's Update or a context update, so the order
// of those calls matters.
class CTestGrid : public CVlmGuiGridBox
{
public:
    static constexpr float kCellWidth = 50.0f;
    static constexpr float kCellHeight = 20.0f;

    explicit CTestGrid(CVlmGuiContext* context, bool onlyVisibleItems = false)
        : CVlmGuiGridBox(context, nullptr, onlyVisibleItems)
    {
    }

    void LayoutChildren() override
    {
        // Only the layouts that do something.
        layouts += IsLayoutSuspended() ? 0 : 1;
        CVlmGuiGridBox::LayoutChildren();
    }
    // The cell sizes are constants, so there is nothing to rebuild. The count only shows that the
    // base asked for it.
    void UpdateCellArrays() override { ++arrayUpdates; }
    void OnItemAdded(int, bool&) override {}
    void OnItemRemoved(int, bool&) override {}
    int ColumnAt(const CVector2f& point) override
    {
        // Rounding down matters left of the box: -10 / 50 = -0.2 becomes column -1, where a plain
        // cast would give column 0.
        return static_cast<int>(std::floor(point.x / kCellWidth));
    }
    int RowAt(const CVector2f& point) override { return static_cast<int>(std::floor(point.y / kCellHeight)); }
    void GetCellRect(const CVector2i& cell, CVector2f& position, CVector2f& size) override
    {
        // A negative cell has no place in the grid and gets an empty rectangle. For a valid one
        // such as {2, 1} the position is (100, 20).
        if (cell.x < 0 || cell.y < 0)
        {
            position = {};
            size = {};
            return;
        }
        position = {cell.x * kCellWidth, cell.y * kCellHeight};
        size = {kCellWidth, kCellHeight};
    }

    int layouts = 0;
    int arrayUpdates = 0;
};

class GuiGridBox : public CGuiTest
{
protected:
    CTestGrid* MakeGrid(CVlmGuiWidget* parent = nullptr, bool onlyVisibleItems = false)
    {
        CTestGrid* grid = new CTestGrid(context, onlyVisibleItems);
        grid->SetParent(parent ? parent : context->GetDefaultLayer());
        return grid;
    }

    // The cells of the items as "column,row" in list order.
    static std::vector<std::string> Cells(const CVlmGuiGridBox& grid)
    {
        std::vector<std::string> cells;
        // These are the stored cells, after slot limits and flipping, so they can differ from the
        // cells passed to AddItem.
        for (const CVlmGuiGridBox::SItem& item : grid.GetItems())
            cells.push_back(std::to_string(item.column) + "," + std::to_string(item.row));
        return cells;
    }

    // Sends a press straight to the grid, with the point in global coordinates, and tells whether
    // the grid accepted it.
    bool Press(CVlmGuiWidget* grid, const CVector2f& point, int32_t button)
    {
        CVlmGuiMouseEvent press(VlmGui::EVENT_MOUSE_PRESS, point, button, button, 0, grid);
        context->SendEventToWidget(grid, press);
        return press.IsAccepted();
    }
};

TEST_F(GuiGridBox, ItemsStayInRowOrderAndTheBoxTakesTheSizeOfItsLastCell)
{
    CTestGrid* grid = MakeGrid();
    grid->LayoutChildren();
    EXPECT_EQ(grid->GetSize(), CVector2f(0.0f, 0.0f));
    // The extent is the index of the last cell and not a count, so an empty grid has -1 on both
    // axes and its size is (-1 + 1) cells, which is zero.
    EXPECT_EQ(grid->GetExtent(), CVector2i(-1, -1));

    CRecordingWidget* a = Make("a", nullptr, {10.0f, 10.0f});
    CRecordingWidget* b = Make("b", nullptr, {10.0f, 10.0f});
    CRecordingWidget* c = Make("c", nullptr, {10.0f, 10.0f});
    grid->AddItem(a, {2, 1});
    grid->AddItem(b, {0, 1});
    // An item may have no widget. It still takes its place in the list and widens the extent to
    // column 3.
    grid->AddItem(nullptr, {3, 0});
    grid->AddItem(c, {0, 1});
    // The list is sorted by row and then by column. The two items in cell {0, 1} keep the order in
    // which they were added, b before c.
    EXPECT_EQ(Cells(*grid), (std::vector<std::string>{"3,0", "0,1", "0,1", "2,1"}));
    EXPECT_EQ(grid->GetExtent(), CVector2i(3, 1));
    // The last cell is {3, 1}, which gives (3 + 1) * 50 = 200 by (1 + 1) * 20 = 40.
    EXPECT_EQ(grid->GetSize(), CVector2f(200.0f, 40.0f));
    EXPECT_EQ(a->GetParent(), grid);
    EXPECT_EQ(a->GetPosition(), CVector2f(100.0f, 20.0f));
    EXPECT_EQ(grid->GetItemAtCell({0, 1}), c) << "the newest of a cell";
    EXPECT_EQ(grid->GetItemAtCell({3, 0}), nullptr);
}

TEST_F(GuiGridBox, SlotLimitsPileItemsUpInTheLastColumnOrRow)
{
    struct Case
    {
        int32_t columns;
        int32_t rows;
        CVector2i cell;
        CVector2i stored;
    };
    // A limit of one or more caps the index at the limit minus one, so with 3 columns the column 5
    // becomes 2. Limits of 0 and -1 leave the index as it is.
    const Case cases[] = {
        {3, -1, {5, 2}, {2, 2}}, {3, 3, {5, 7}, {2, 2}}, {-1, 3, {5, 7}, {5, 2}},
        {0, 0, {5, 7}, {5, 7}},  {3, 3, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases)
    {
        CTestGrid* grid = MakeGrid();
        EXPECT_TRUE(grid->SetProperty(MakeGuiProperty("maxhorizontalslots", c.columns)));
        EXPECT_TRUE(grid->SetProperty(MakeGuiProperty("maxverticalslots", c.rows)));
        CRecordingWidget* first = Make("first");
        CRecordingWidget* second = Make("second");
        // The first item goes to the cell where the second one should end up. Finding the second
        // there shows that it was moved into an occupied cell, and the count of 2 shows that the
        // first was not replaced.
        grid->AddItem(first, c.stored);
        grid->AddItem(second, c.cell);
        EXPECT_EQ(grid->GetItemAtCell(c.stored), second) << c.columns << " " << c.rows;
        EXPECT_EQ(grid->GetItems().size(), 2u);
    }
}

TEST_F(GuiGridBox, FlipDirectionExchangesColumnAndRowOnTheWayInAndOut)
{
    CTestGrid* grid = MakeGrid();
    EXPECT_TRUE(grid->SetProperty(MakeGuiProperty("flipdirection", true)));
    CRecordingWidget* item = Make("item");
    grid->AddItem(item, {1, 4});
    // The caller's {1, 4} is stored as column 4, row 1. Lookups exchange the pair again, so
    // callers keep using their own order.
    EXPECT_EQ(Cells(*grid), std::vector<std::string>{"4,1"});
    EXPECT_EQ(grid->GetItemAtCell({1, 4}), item);
    EXPECT_EQ(grid->GetItemAtCell({4, 1}), nullptr);
    std::vector<CVector2i> pressed;
    grid->GetItemPressedCallbacks().Add(this, [&](CVlmGuiWidget*, const CVector2i& cell)
                                        { pressed.push_back(cell); });
    // The item lies at (4 * 50, 1 * 20) = (200, 20). The press at (201, 21) hits the stored cell
    // 4,1, which has to be exchanged back before the callback sees it.
    EXPECT_TRUE(Press(grid, grid->MapToGlobal(item->GetPosition() + CVector2f(1.0f, 1.0f)), 1));
    EXPECT_EQ(pressed, std::vector<CVector2i>{CVector2i(1, 4)});
}

TEST_F(GuiGridBox, TheLayoutAnchorNamesTheCornerOfTheFirstCell)
{
    struct Case
    {
        const char* corner;
        VlmGui::EAnchor anchor;
        CVector2f first;
    };
    // Items in {0, 0} and {2, 1} make a box of 150 x 40. From the right the first cell starts at
    // 150 - 50 = 100, and from the bottom at 40 - 20 = 20.
    const Case cases[] = {{"topleft", VlmGui::ANCHOR_TOP_LEFT, {0.0f, 0.0f}},
                          {"topright", VlmGui::ANCHOR_TOP_RIGHT, {100.0f, 0.0f}},
                          {"bottomleft", VlmGui::ANCHOR_BOTTOM_LEFT, {0.0f, 20.0f}},
                          {"bottomright", VlmGui::ANCHOR_BOTTOM_RIGHT, {100.0f, 20.0f}}};
    for (const Case& c : cases)
    {
        CTestGrid* grid = MakeGrid();
        CRecordingWidget* first = Make("first");
        grid->AddItem(first, {0, 0});
        grid->AddItem(Make("last"), {2, 1});
        const int layouts = grid->layouts;
        EXPECT_TRUE(grid->SetProperty(MakeGuiProperty("layoutanchor", c.anchor)));
        // Top left is already in force, so setting it again causes no layout. The comparison adds
        // 0 in that case and 1 for the other corners.
        EXPECT_EQ(grid->layouts, layouts + (c.anchor != VlmGui::ANCHOR_TOP_LEFT)) << c.corner;
        EXPECT_EQ(first->GetPosition(), c.first) << c.corner;
        CVector2i cell;
        // The way back from a point to a cell must respect the same corner, or presses would reach
        // a different cell from the one drawn there.
        grid->GetCellAtPoint(grid->MapToGlobal(c.first + CVector2f(1.0f, 1.0f)), cell);
        EXPECT_EQ(cell, CVector2i(0, 0)) << c.corner;
    }
}

TEST_F(GuiGridBox, ALeftPressOnAnyCellRunsEveryPressCallbackAndOtherButtonsBubble)
{
    CTestGrid* grid = MakeGrid();
    // An item without a widget in the last cell makes the box 4 x 4 cells, so the press below
    // falls inside the box on a cell that holds no item.
    grid->AddItem(nullptr, {3, 3});
    std::vector<std::string> ran;
    for (const char* name : {"first", "second"})
        grid->GetItemPressedCallbacks().Add(this,
                                            [&ran, name](CVlmGuiWidget* box, const CVector2i& cell)
                                            {
                                                EXPECT_NE(box, nullptr);
                                                ran.push_back(std::string(name) + " " +
                                                              std::to_string(cell.x) + "," +
                                                              std::to_string(cell.y));
                                            });
    int released = 0;
    grid->GetItemReleasedCallbacks().Add(this, [&](CVlmGuiWidget*, const CVector2i&) { ++released; });
    const CVector2f origin = grid->MapToGlobal({0.0f, 0.0f});
    // The point (120, 45) is in column 120 / 50 = 2 and row 45 / 20 = 2, both rounded down. The
    // callbacks then run in the order they were added.
    EXPECT_TRUE(Press(grid, origin + CVector2f(120.0f, 45.0f), 1));
    EXPECT_EQ(ran, (std::vector<std::string>{"first 2,2", "second 2,2"}));
    // Button 2 leaves the event unaccepted and runs no callback, so a parent can still handle it.
    EXPECT_FALSE(Press(grid, origin + CVector2f(120.0f, 45.0f), 2));
    EXPECT_EQ(ran.size(), 2u);
    CVlmGuiMouseEvent release(VlmGui::EVENT_MOUSE_RELEASE, origin, 1, 1, 0, grid);
    context->SendEventToWidget(grid, release);
    EXPECT_EQ(released, 1);

    SVlmGuiCallback statement{LookupToken("onitempressed"), {}};
    // The count already includes the two callbacks added above, which is why only the difference
    // is checked.
    const int before = grid->GetItemPressedCallbacks().GetCount();
    EXPECT_TRUE(grid->SetCallbackProperty(statement));
    EXPECT_TRUE(grid->SetCallbackProperty(statement));
    EXPECT_EQ(grid->GetItemPressedCallbacks().GetCount(), before + 2) << "each onitempressed adds one";
}

TEST_F(GuiGridBox, RemovingAnItemAtTheBoundsShrinksTheGridAndRemovalsStartTheBoxsState)
{
    CTestGrid* grid = MakeGrid();
    // The grid has states for items coming and going, while the item has one of its own for being
    // added. A single AddItem starts both the grid's and the item's.
    const int32_t removed = AddGuiState(grid, "_sub_item_removed", {MakeGuiProperty("scale", 1.0f)});
    const int32_t added = AddGuiState(grid, "_sub_item_added", {MakeGuiProperty("scale", 1.0f)});
    CRecordingWidget* inner = Make("inner");
    CRecordingWidget* outer = Make("outer");
    const int32_t itemAdded = AddGuiState(outer, "_item_added", {MakeGuiProperty("scale", 1.0f)});
    grid->AddItem(inner, {0, 0});
    grid->AddItem(outer, {3, 0});
    EXPECT_TRUE(IsWidgetStateRunning(added));
    EXPECT_TRUE(IsWidgetStateRunning(itemAdded));
    EXPECT_EQ(grid->GetSize(), CVector2f(200.0f, 20.0f));

    CRecordingWidget* stranger = Make("stranger");
    // Removing a widget that is not an item leaves its parent alone, though the grid's removal
    // state still starts.
    grid->RemoveItem(stranger);
    EXPECT_TRUE(IsWidgetStateRunning(removed)) << "started even for a widget not in the box";
    EXPECT_EQ(stranger->GetParent(), context->GetDefaultLayer());

    const int layouts = grid->layouts;
    const int updates = grid->arrayUpdates;
    // The outer item alone held the extent at column 3. Without it the extent is found again from
    // the items left, and falls to {0, 0} with one array update and one layout.
    grid->RemoveItem(outer);
    EXPECT_EQ(outer->GetParent(), nullptr);
    EXPECT_EQ(grid->GetExtent(), CVector2i(0, 0));
    EXPECT_EQ(grid->arrayUpdates, updates + 1);
    EXPECT_EQ(grid->layouts, layouts + 1);
    EXPECT_EQ(grid->GetSize(), CVector2f(50.0f, 20.0f));
    // RemoveItem only detaches the widget, so the caller has to destroy it. ClearItems, below,
    // destroys the widgets it removes.
    CVlmGuiWidget::Destroy(outer);

    grid->ClearItems();
    EXPECT_TRUE(inner->IsDestroyed());
    EXPECT_EQ(grid->GetExtent(), CVector2i(-1, -1));
}

TEST_F(GuiGridBox, AModelExtentIsClampedOnlyByLimitsOfOneOrMore)
{
    struct Case
    {
        int32_t limit;
        CVector2i extent;
    };
    const Case cases[] = {{0, {9, 4}}, {-1, {9, 4}}, {3, {2, 4}}};
    for (const Case& c : cases)
    {
        CTestGrid* grid = MakeGrid();
        grid->SetProperty(MakeGuiProperty("maxhorizontalslots", c.limit));
        // The arguments are the last column and row, so (9, 4) means 10 x 5 cells. A limit of 3
        // cuts the column to 2 and leaves row 4, with a height of 5 * 20 = 100.
        grid->SetModelExtent(9, 4);
        EXPECT_EQ(grid->GetExtent(), c.extent) << c.limit;
        EXPECT_EQ(grid->GetSize(), CVector2f((c.extent.x + 1) * 50.0f, 100.0f)) << c.limit;
        grid->AddItem(Make("item"), {1, 1});
        // Passing -1 for both takes the model's extent away, and the item in {1, 1} sets the
        // extent again.
        grid->SetModelExtent(-1, -1);
        EXPECT_EQ(grid->GetExtent(), CVector2i(1, 1)) << "back to the items' extent";
    }
}

TEST_F(GuiGridBox, TheVisibleRangeIsThePartOfTheBoxItsClippingParentShows)
{
    struct Case
    {
        VlmGui::EAnchor anchor;
        CVector2i first;
        CVector2i last;
    };
    // A 4 x 5 grid of 200 x 100 whose right half and top half show through a 100 x 50 window.
    const Case cases[] = {{VlmGui::ANCHOR_TOP_LEFT, {2, 0}, {3, 2}},
                          {VlmGui::ANCHOR_TOP_RIGHT, {0, 0}, {2, 2}}};
    for (const Case& c : cases)
    {
        CRecordingWidget* window = Make("window", nullptr, {100.0f, 50.0f}, {300.0f, 300.0f});
        window->SetClipsChildren(true);
        CTestGrid* grid = MakeGrid(window);
        grid->SetProperty(MakeGuiProperty("layoutanchor", c.anchor));
        grid->SetModelExtent(3, 4);
        // Moving the box left by half its width puts columns on the left outside the window, so a
        // range that ignored the clipping parent would be too large.
        grid->Move({-100.0f, 0.0f});
        CVector2i first;
        CVector2i last;
        grid->GetVisibleCellRange(first, last);
        EXPECT_EQ(first, c.first) << c.anchor;
        EXPECT_EQ(last, c.last) << c.anchor;
    }
}

// ---- With a data model

class GuiGridBoxModel : public GuiGridBox
{
protected:
    // A thousand objects is far more than a window can show, so the number of widgets made tells
    // whether only visible cells were served.
    GuiGridBoxModel()
    {
        for (int i = 0; i < 1000; ++i)
            objects.Add(i);
    }

    // The first count objects in that many columns; cells past the count hold none.
    CVlmPtr<CVlmGuiDataModel> Model(int columns, const int* count)
    {
        CVlmPtr<CVlmGuiDataModel> model(new CVlmGuiDataModel);
        // The row count is rounded up so that a part-filled last row counts: 5 objects in 2
        // columns give (5 + 1) / 2 = 3 rows. The count is read through the pointer at each call,
        // so a test can change it later, and the variable must live as long as the model is used.
        model->size = [columns, count] { return CVector2i(columns, (*count + columns - 1) / columns); };
        model->changeableItem = [this, columns, count](const CVector2i& cell) -> void*
        {
            const int index = cell.y * columns + cell.x;
            // Cells are numbered row by row. With 5 objects in 2 columns, cell {1, 2} has index 2
            // * 2 + 1 = 5, which is past the end and yields null.
            return index < *count ? &objects[index] : nullptr;
        };
        model->typeId = GetDataTypeId<int>();
        return model;
    }

    // Binds a model with a function that makes one recording widget per cell and counts it. With
    // reuse on, widgets that are no longer needed go to a pool, and the count then stays still
    // when they are taken again.
    void Bind(CVlmGuiGridBox* grid, CVlmGuiDataModel* model, bool reuse,
              const CVlmGuiWidget::DataItemType& type = {})
    {
        grid->CreateDataHandler(
            model,
            [this](int32_t column, int32_t row)
            {
                ++created;
                CRecordingWidget* item = Make((std::to_string(column) + "," + std::to_string(row)).c_str());
                // The test of the pool reads callbacksEnabled from these properties, so every
                // widget gets them when it is made.
                GetOrCreateWidgetDataProperties(item);
                return item;
            },
            type, reuse);
    }

    // Counts only items that have a widget and whose widget is visible, so empty cells and hidden
    // widgets are left out.
    static int ShownItems(const CVlmGuiGridBox& grid)
    {
        int shown = 0;
        for (const CVlmGuiGridBox::SItem& item : grid.GetItems())
            shown += item.widget && item.widget->IsVisible() ? 1 : 0;
        return shown;
    }

    CVlmArray<int> objects;
    int created = 0;
};

TEST_F(GuiGridBoxModel, AFixedBoxMakesItemsOnlyForTheRowsItsClippingParentShows)
{
    CRecordingWidget* window = Make("window", nullptr, {100.0f, 100.0f}, {300.0f, 300.0f});
    window->SetClipsChildren(true);
    CTestGrid* grid = MakeGrid(window, true);
    int count = 1000;
    // The model pointer returned here is a temporary that ends with this statement. The binding
    // works afterwards only because the handler holds a reference of its own.
    Bind(grid, Model(1, &count).Get(), true);
    context->UpdateBy(0.0f);
    context->UpdateBy(0.0f);
    EXPECT_EQ(grid->GetExtent(), CVector2i(0, 999));
    EXPECT_EQ(grid->GetSize(), CVector2f(50.0f, 20000.0f));
    // Rows 0 to 5 touch the 100 high window.
    EXPECT_EQ(ShownItems(*grid), 6);
    EXPECT_NE(grid->GetItemAtCell({0, 5}), nullptr);
    const int made = created;

    // Scrolling releases the rows that left to the pool and takes them for the rows that came in.
    grid->Move({0.0f, -400.0f});
    context->UpdateBy(0.0f);
    // Moved up by 400, the box shows y from 400 to 500, which is rows 20 to 25. That is six rows
    // again, so the six widgets released are just enough.
    EXPECT_EQ(ShownItems(*grid), 6);
    EXPECT_EQ(grid->GetItemAtCell({0, 0}), nullptr);
    ASSERT_NE(grid->GetItemAtCell({0, 20}), nullptr);
    EXPECT_EQ(created, made) << "all six came from the pool";

    // A released item waits in the pool with its callbacks off; taken again, they are back on.
    count = 21;
    context->UpdateBy(0.0f);
    EXPECT_EQ(created, made);
    CVlmGuiWidget* item = grid->GetItemAtCell({0, 20});
    ASSERT_NE(item, nullptr);
    SGridBoxDataHandler& handler = *grid->GetDataHandler();
    EXPECT_EQ(handler.pool.GetSize(), 5);
    ASSERT_FALSE(handler.pool.IsEmpty());
    EXPECT_FALSE(GetOrCreateWidgetDataProperties(handler.pool[0].widget)->callbacksEnabled);
    EXPECT_TRUE(GetOrCreateWidgetDataProperties(item)->callbacksEnabled);
    EXPECT_FALSE(handler.pool[0].widget->IsVisible());
}

TEST_F(GuiGridBoxModel, ASizeChangeRebuildsTheItemsAndLaysTheBoxOutOnceAtTheEndOfTheFrame)
{
    CTestGrid* grid = MakeGrid();
    int count = 12;
    Bind(grid, Model(3, &count).Get(), false);
    context->UpdateBy(0.0f);
    EXPECT_EQ(grid->GetItems().size(), 12u);
    // Twelve objects in 3 columns fill 4 rows, so the last cell is {2, 3}.
    EXPECT_EQ(grid->GetExtent(), CVector2i(2, 3));

    count = 15;
    grid->layouts = 0;
    created = 0;
    // Calling the handler directly, without a frame, shows the state in between: the items are
    // already new, but layout is still held back.
    grid->GetDataHandler()->Update();
    EXPECT_TRUE(grid->IsLayoutSuspended());
    EXPECT_EQ(grid->layouts, 0);
    // Binding without reuse means that the 12 earlier widgets are not taken over. The count is 15
    // and not the 3 that were added.
    EXPECT_EQ(created, 15) << "every item is made again";
    context->UpdateBy(0.0f);
    EXPECT_EQ(grid->layouts, 1);
    EXPECT_FALSE(grid->IsLayoutSuspended());
    EXPECT_EQ(grid->GetItems().size(), 15u);
    EXPECT_EQ(grid->GetExtent(), CVector2i(2, 4));
    // The last cell {2, 4} is laid out at (2 * 50, 4 * 20), which shows that the single layout
    // came after all the items were in.
    EXPECT_EQ(grid->GetItemAtCell({2, 4})->GetPosition(), CVector2f(100.0f, 80.0f));

    // A hidden box resumes at the end of the first update after it is shown again.
    count = 18;
    grid->SetVisible(false);
    grid->GetDataHandler()->Update();
    // A whole frame passes while the box is hidden and layout stays suspended, so being shown is a
    // condition for resuming.
    context->UpdateBy(0.0f);
    EXPECT_TRUE(grid->IsLayoutSuspended());
    grid->SetVisible(true);
    context->UpdateBy(0.0f);
    EXPECT_FALSE(grid->IsLayoutSuspended());
    EXPECT_EQ(grid->GetItems().size(), 18u);
}

TEST_F(GuiGridBoxModel, SlotLimitsBelowOneLeaveTheModelExtentUnlimited)
{
    struct Case
    {
        int32_t limit;
        CVector2i extent;
    };
    // Eight objects in 4 columns end at {3, 1}. A limit of 2 lowers the last column to 1, while 0
    // and -1 change nothing.
    const Case cases[] = {{0, {3, 1}}, {-1, {3, 1}}, {2, {1, 1}}};
    for (const Case& c : cases)
    {
        CTestGrid* grid = MakeGrid();
        grid->SetProperty(MakeGuiProperty("maxhorizontalslots", c.limit));
        const int count = 8;
        Bind(grid, Model(4, &count).Get(), false);
        context->UpdateBy(0.0f);
        EXPECT_EQ(grid->GetExtent(), c.extent) << c.limit;
        // The limit narrows the extent but drops no items. At a limit of 2 the eight widgets share
        // 2 x 2 cells.
        EXPECT_EQ(ShownItems(*grid), 8) << c.limit;
    }
}

TEST_F(GuiGridBoxModel, CellsWithoutAnItemTypeGetNoWidgetUntilTheyHaveOne)
{
    CTestGrid* grid = MakeGrid();
    const int count = 4;
    bool secondHasItem = false;
    // The type function answers kNoItem for cell {1, 0} until the flag is set, and 7 as an
    // ordinary type for the rest. It holds the flag by reference, so the change reaches the
    // handler without a new binding.
    Bind(grid, Model(2, &count).Get(), false,
         [&secondHasItem](int32_t column, int32_t row)
         { return column == 1 && row == 0 && !secondHasItem ? SVlmGuiDataHandler::kNoItem : 7; });
    grid->GetDataHandler()->Update();
    EXPECT_EQ(grid->GetItemAtCell({1, 0}), nullptr);
    EXPECT_EQ(ShownItems(*grid), 3);
    secondHasItem = true;
    // The size of the model is unchanged, so this update has to ask for the cell types again to
    // notice the new item.
    grid->GetDataHandler()->Update();
    EXPECT_NE(grid->GetItemAtCell({1, 0}), nullptr);
    EXPECT_EQ(ShownItems(*grid), 4);
}

TEST_F(GuiGridBoxModel, TheDataModelPropertyBindsUpdatesAtEveryPassAndUnbinds)
{
    CTestGrid* grid = MakeGrid();
    // The description under "item" is only a holder. The widgets are made from its child, as the
    // name "cell" below confirms.
    SVlmGuiOptimizedDesc item;
    SVlmGuiOptimizedDesc child;
    child.name = "cell";
    child.widgetTypeId = LookupToken("widget");
    item.children.Add(child);
    EXPECT_TRUE(grid->SetProperty(MakeGuiProperty("item", item)));
    // The wrap is set before the model because the creation function receives it as an argument.
    EXPECT_TRUE(grid->SetProperty(MakeGuiProperty("datamodel_wrap", int32_t(2))));
    CRecordingWidget* own = Make("own");
    grid->AddItem(own, {0, 0});

    // The creation function captures nothing, so it reaches the fixture's array through a static
    // pointer, which is set again on each run.
    static CVlmArray<int>* s_objects = nullptr;
    s_objects = &objects;
    objects.Resize(6);
    SVlmGuiDataModelCreation creation;
    creation.create = [](const SVlmGuiDataModelCreation&, int32_t wrap)
    { return MakeGuiArrayDataModel(s_objects, wrap); };
    EXPECT_TRUE(grid->SetProperty(MakeGuiProperty("datamodel", creation)));
    ASSERT_NE(grid->GetDataModel(), nullptr);
    // Six objects wrapped at 2 columns fill 3 rows. The box's own item in {0, 0} lies within that
    // and adds nothing to the extent.
    EXPECT_EQ(grid->GetExtent(), CVector2i(1, 2));
    EXPECT_EQ(ShownItems(*grid), 7) << "made at once, beside the box's own item";
    EXPECT_EQ(grid->GetItemAtCell({1, 2})->GetName(), "cell");

    objects.Add(6);
    context->UpdateBy(0.0f);
    // The seventh object starts a fourth row, and the shown items become 7 + 1 = 8. An ordinary
    // frame is enough, with no direct call to the handler.
    EXPECT_EQ(grid->GetExtent(), CVector2i(1, 3));
    EXPECT_EQ(ShownItems(*grid), 8);
    EXPECT_FALSE(grid->IsLayoutSuspended());

    // A value of the wrong type is refused and leaves the present model bound.
    EXPECT_FALSE(grid->SetProperty(MakeGuiProperty("datamodel", int32_t(3))));
    EXPECT_NE(grid->GetDataModel(), nullptr);

    // A creation without a model takes the handler and its items away.
    EXPECT_TRUE(grid->SetProperty(MakeGuiProperty("datamodel", SVlmGuiDataModelCreation{})));
    EXPECT_EQ(grid->GetDataModel(), nullptr);
    EXPECT_EQ(grid->GetItems().size(), 1u) << "only the box's own item is left";
    EXPECT_EQ(grid->GetExtent(), CVector2i(0, 0));
    // One more frame runs after unbinding, to exercise an update with the handler gone.
    context->UpdateBy(0.0f);
}

TEST_F(GuiGridBoxModel, DestroyingTheBoxTakesTheHandlerAndItsItems)
{
    CTestGrid* grid = MakeGrid();
    const int count = 5;
    Bind(grid, Model(2, &count).Get(), true);
    context->UpdateBy(0.0f);
    // There are no expectations here. The frame and the input afterwards are what would stumble
    // over a handler or item still referring to the destroyed box.
    CVlmGuiWidget::Destroy(grid);
    context->UpdateBy(0.0f);
    Feed({});
}

TEST_F(GuiGridBoxModel, TheDataFunctionsAskTheCreationForItsCount)
{
    struct Case
    {
        int32_t (*count)(const SVlmGuiDataModelCreation&);
        int32_t size;
        bool empty;
    };
    // A creation without a count function is treated like one that counts zero: size 0 and empty.
    const Case cases[] = {
        {nullptr, 0, true},
        {[](const SVlmGuiDataModelCreation&) { return int32_t(0); }, 0, true},
        {[](const SVlmGuiDataModelCreation&) { return int32_t(3); }, 3, false},
    };
    CVlmDataFactory dataFactory;
    // The factory must be set before the functions are looked up. It is a local object, so it is
    // taken out again at the end of the test, before it goes out of scope.
    SetDataFactory(&dataFactory);
    const CVlmDataFactory::SFunction* size = GetDataFactory()->FindGlobalFunction("GetDataModelSize");
    const CVlmDataFactory::SFunction* empty = GetDataFactory()->FindGlobalFunction("IsDataModelEmpty");
    const CVlmDataFactory::SFunction* items = GetDataFactory()->FindGlobalFunction("DataModelHasItems");
    ASSERT_TRUE(size && empty && items);
    for (const Case& c : cases)
    {
        SVlmGuiDataModelCreation creation;
        creation.count = c.count;
        CVlmDataValueArray values;
        values.Resize(1);
        values[0].Set(creation);
        const SVlmDataCallArguments arguments{&values, 0, nullptr};
        CVlmDataValue result;
        ASSERT_TRUE(size->constFunction(nullptr, result, arguments));
        EXPECT_EQ(*result.Get<int32_t>(), c.size);
        ASSERT_TRUE(empty->constFunction(nullptr, result, arguments));
        EXPECT_EQ(*result.Get<bool>(), c.empty);
        ASSERT_TRUE(items->constFunction(nullptr, result, arguments));
        EXPECT_EQ(*result.Get<bool>(), !c.empty);
    }
    CVlmDataValueArray values;
    values.Resize(1);
    // An argument that is not a model creation makes the call itself fail, which differs from a
    // size of 0.
    values[0].Set(int32_t(3));
    CVlmDataValue result;
    EXPECT_FALSE(size->constFunction(nullptr, result, SVlmDataCallArguments{&values, 0, nullptr}));
    SetDataFactory(nullptr);
}

} // namespace
