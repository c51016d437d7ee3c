// The fixed grid box's periodic cells, its percentage columns and the parent it watches; the dynamic
// grid box's measured columns and rows; and which of the boxes make item widgets only for the cells
// that can be seen.
#include <string>
#include <vector>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/layouts/vlm_gui_flowcontainer.h"
#include "vlm_gui/layouts/vlm_gui_gridboxes.h"
#include "vlm_gui/layouts/vlm_gui_overlappingitembox.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_listbox.h"

namespace
{

// The tests build real grid boxes, set columns, rows or items, and compare the cell geometry with
// sums worked out by hand. The fixed box repeats its columns and rows with a period and can take
// widths from its parent, so resizing or changing the parent drives those tests. The dynamic box
// measures its items, so resizing, hiding or removing an item must flow through to widths,
// positions and box size. The model fixture counts created widgets to tell a box that serves only
// visible cells from one that serves every cell. Percent supplies a fraction of the parent's size
// as a column width.
CVlmGuiPercentValue<1> Percent(float fraction)
{
    CVlmGuiPercentValue<1> value;
    value.values[0] = fraction;
    value.percent[0] = true;
    return value;
}

class GuiGridBoxes : public CGuiTest
{
protected:
    template <typename T>
    T* MakeBox(CVlmGuiWidget* parent = nullptr)
    {
        // The box is made directly from the context, without the factory, so it starts with no
        // columns, rows or items from a description.
        T* box = new T(context);
        box->SetParent(parent ? parent : context->GetDefaultLayer());
        return box;
    }
};

TEST_F(GuiGridBoxes, TheFactoryMakesEachItemContainerAndOnlyTheFixedBoxIsVirtualised)
{
    struct Case
    {
        const char* type;
        int32_t classId;
        bool virtualised;
    };
    const Case cases[] = {
        {"fixedgridbox", GetWidgetTypeId<CVlmGuiFixedGridBox>(), true},
        {"dynamicgridbox", GetWidgetTypeId<CVlmGuiDynamicGridBox>(), false},
        {"listbox", GetWidgetTypeId<CVlmGuiListbox>(), false},
        {"flowcontainer", GetWidgetTypeId<CVlmGuiFlowContainer>(), false},
        {"overlappingitembox", GetWidgetTypeId<CVlmGuiOverlappingItemBox>(), false},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(context->GetFactory().FindWidgetType(LookupToken(c.type)), nullptr) << c.type;
        EXPECT_EQ(context->GetFactory().FindWidgetType(LookupToken(c.type))->widgetClassId, c.classId)
            << c.type;
        SVlmGuiOptimizedDesc description;
        description.name = c.type;
        description.widgetTypeId = LookupToken(c.type);
        CVlmGuiWidget* widget = context->GetFactory().CreateWidget(description, context->GetDefaultLayer());
        ASSERT_NE(widget, nullptr) << c.type;
        const CVlmGuiGridBox* box = dynamic_cast<const CVlmGuiGridBox*>(widget);
        // A widget that is no grid box gives a null pointer from the cast and so counts as not
        // virtualised, without a separate case.
        EXPECT_EQ(box && box->CreatesOnlyVisibleItems(), c.virtualised) << c.type;
    }
}

// ---- Fixed grid box

TEST_F(GuiGridBoxes, FixedColumnsAndRowsRepeatWithTheirPeriod)
{
    CVlmGuiFixedGridBox* box = MakeBox<CVlmGuiFixedGridBox>();
    // The property takes a plain number as pixels as well as a value with a percent flag. The two
    // columns give a period of 40 + 60 = 100.
    EXPECT_TRUE(box->SetProperty(MakeGuiProperty("addcolumn", 40.0f)));
    EXPECT_TRUE(box->SetProperty(MakeGuiProperty("addcolumn", CVlmGuiPercentValue<1>{{60.0f}, {false}})));
    EXPECT_TRUE(box->SetProperty(MakeGuiProperty("addrow", 20.0f)));
    EXPECT_EQ(box->GetColumnPeriod(), 100.0f);
    struct Case
    {
        float x;
        int column;
    };
    // Each further 100 pixels adds two columns. At x = 140 one period has passed and 40 pixels
    // remain, which is where the second column starts, so the column is 2 + 1 = 3. A point on a
    // border belongs to the column that begins there.
    const Case cases[] = {{0.0f, 0},   {39.0f, 0},  {40.0f, 1},  {99.0f, 1}, {100.0f, 2},
                          {139.0f, 2}, {140.0f, 3}, {199.0f, 3}, {200.0f, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(box->ColumnAt({c.x, 0.0f}), c.column) << c.x;
    EXPECT_EQ(box->RowAt({0.0f, 45.0f}), 2);

    CVector2f position;
    CVector2f size;
    // Column 3 is the second column of the second period, so it starts at 100 + 40 = 140 and is 60
    // wide. Row 2 starts at 2 * 20 = 40.
    box->GetCellRect({3, 2}, position, size);
    EXPECT_EQ(position, CVector2f(140.0f, 40.0f));
    EXPECT_EQ(size, CVector2f(60.0f, 20.0f));

    // The box reaches to the far corner of its last cell, and items sit in their cells.
    CRecordingWidget* item = Make("item", nullptr, {10.0f, 10.0f});
    box->AddItem(item, {3, 1});
    EXPECT_EQ(box->GetSize(), CVector2f(200.0f, 40.0f));
    EXPECT_EQ(item->GetPosition(), CVector2f(140.0f, 20.0f));
}

TEST_F(GuiGridBoxes, AFixedBoxWithoutColumnsOrANegativeCellAnswersZeros)
{
    struct Case
    {
        const char* name;
        bool columns;
        bool rows;
        CVector2i cell;
    };
    const Case cases[] = {{"no columns", false, true, {1, 1}},
                          {"no rows", true, false, {1, 1}},
                          {"negative column", true, true, {-1, 0}},
                          {"negative row", true, true, {0, -3}}};
    for (const Case& c : cases)
    {
        CVlmGuiFixedGridBox* box = MakeBox<CVlmGuiFixedGridBox>();
        if (c.columns)
            box->AddColumn({{50.0f}, {false}});
        if (c.rows)
            box->AddRow({{30.0f}, {false}});
        // The values start at 7 so that a rectangle left unwritten would fail the checks for zero.
        CVector2f position(7.0f, 7.0f);
        CVector2f size(7.0f, 7.0f);
        box->GetCellRect(c.cell, position, size);
        EXPECT_EQ(position, CVector2f(0.0f, 0.0f)) << c.name;
        EXPECT_EQ(size, CVector2f(0.0f, 0.0f)) << c.name;
        // Without columns (rows) every point is in column (row) 0.
        EXPECT_EQ(box->ColumnAt({75.0f, 75.0f}), c.columns ? 1 : 0) << c.name;
        EXPECT_EQ(box->RowAt({75.0f, 75.0f}), c.rows ? 2 : 0) << c.name;
    }
    CLogCapture log;
    CVlmGuiFixedGridBox* box = MakeBox<CVlmGuiFixedGridBox>();
    EXPECT_FALSE(box->SetProperty(MakeGuiProperty("addcolumn", CVector2f(1.0f, 1.0f))));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "property has wrong type"));
    // The refused value must not leave a column behind, as that would change the period.
    EXPECT_TRUE(box->GetColumnWidths().empty());
}

TEST_F(GuiGridBoxes, APercentColumnFollowsTheParentTheBoxHasNow)
{
    CRecordingWidget* parent = Make("parent", nullptr, {300.0f, 100.0f});
    CVlmGuiFixedGridBox* box = MakeBox<CVlmGuiFixedGridBox>(parent);
    box->AddRow({{20.0f}, {false}});
    EXPECT_EQ(box->GetWatchedParent(), nullptr) << "pixels need no parent";
    box->AddColumn(Percent(0.5f));
    // Half of the parent's 300 pixels is 150. The first percent value is also what makes the box
    // begin to watch its parent.
    EXPECT_EQ(box->GetColumnWidths(), std::vector<float>{150.0f});
    EXPECT_EQ(box->GetWatchedParent(), parent);
    CRecordingWidget* item = Make("item", nullptr, {10.0f, 10.0f});
    box->AddItem(item, {1, 0});
    // The only column repeats, so column 1 starts one period in, at 150.
    EXPECT_EQ(item->GetPosition().x, 150.0f);

    parent->Resize({400.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(box->GetColumnWidths(), std::vector<float>{200.0f});
    EXPECT_EQ(item->GetPosition().x, 200.0f) << "and lays the box out";
    // Two columns of 400 * 0.5 = 200 reach 400, so the size of the box follows the parent as well
    // as the item's position.
    EXPECT_EQ(box->GetSize().x, 400.0f);

    CRecordingWidget* other = Make("other", nullptr, {600.0f, 100.0f});
    // The watch moves to the new parent at once, but the width stays at 200 until that parent is
    // resized. Its new width of 500 then gives 250.
    box->SetParent(other);
    EXPECT_EQ(box->GetWatchedParent(), other);
    parent->Resize({100.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(box->GetColumnWidths(), std::vector<float>{200.0f}) << "the old parent is no longer watched";
    other->Resize({500.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(box->GetColumnWidths(), std::vector<float>{250.0f});

    // Without a parent there is nothing to take a percentage of, so the last width of 250 is kept.
    box->SetParent(nullptr);
    EXPECT_EQ(box->GetWatchedParent(), nullptr);
    other->Resize({800.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(box->GetColumnWidths(), std::vector<float>{250.0f});
    // The box no longer has a parent, so the test destroys it itself.
    CVlmGuiWidget::Destroy(box);
}

// ---- Dynamic grid box

TEST_F(GuiGridBoxes, DynamicColumnsAreAsWideAsTheirWidestCountedItem)
{
    CVlmGuiDynamicGridBox* box = MakeBox<CVlmGuiDynamicGridBox>();
    CRecordingWidget* narrow = Make("narrow", nullptr, {30.0f, 10.0f});
    CRecordingWidget* wide = Make("wide", nullptr, {50.0f, 20.0f});
    CRecordingWidget* side = Make("side", nullptr, {70.0f, 15.0f});
    box->AddItem(narrow, {0, 0});
    box->AddItem(wide, {0, 1});
    box->AddItem(side, {1, 1});
    // Column 0 is the larger of 30 and 50, and row 1 the larger of 20 and 15. Their sums give the
    // box 50 + 70 = 120 by 10 + 20 = 30.
    EXPECT_EQ(box->GetColumnWidths(), (std::vector<float>{50.0f, 70.0f}));
    EXPECT_EQ(box->GetRowHeights(), (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(side->GetPosition(), CVector2f(50.0f, 10.0f));
    EXPECT_EQ(box->GetSize(), CVector2f(120.0f, 30.0f));
    struct Case
    {
        CVector2f point;
        CVector2i cell;
    };
    // Points before the first cell give -1, while points past the end stay in the last cell. The
    // point (50, 10) lies on both borders and belongs to the next column and row.
    const Case cases[] = {{{-1.0f, -1.0f}, {-1, -1}},
                          {{0.0f, 0.0f}, {0, 0}},
                          {{49.0f, 9.0f}, {0, 0}},
                          {{50.0f, 10.0f}, {1, 1}},
                          {{500.0f, 500.0f}, {1, 1}}};
    for (const Case& c : cases)
        EXPECT_EQ(CVector2i(box->ColumnAt(c.point), box->RowAt(c.point)), c.cell) << c.point.x;

    // Hiding the widest item leaves 30 as the largest in column 0, and the item in column 1 moves
    // left by the difference.
    wide->SetVisible(false);
    EXPECT_EQ(box->GetColumnWidths()[0], 30.0f);
    EXPECT_EQ(side->GetPosition().x, 30.0f);
    box->SetIgnoreInvisible(false);
    EXPECT_EQ(box->GetColumnWidths()[0], 50.0f) << "a hidden item counts again";
    box->SetIgnoreInvisible(true);
    box->RemoveItem(narrow);
    // The hidden item does not count and the other one is removed, so the column has nothing to
    // measure and falls to 0.
    EXPECT_EQ(box->GetColumnWidths()[0], 0.0f);
    EXPECT_EQ(side->GetPosition().x, 0.0f);
    narrow->Resize({90.0f, 90.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(box->GetColumnWidths()[0], 0.0f) << "a removed item is not watched";

    CVector2f position(1.0f, 1.0f);
    CVector2f size(1.0f, 1.0f);
    // Column 2 does not exist. The size starts at 1 so that the zero must have been written by the
    // call.
    box->GetCellRect({2, 0}, position, size);
    EXPECT_EQ(size, CVector2f(0.0f, 0.0f));
    // Removal detached this widget from the box, so the test has to destroy it.
    CVlmGuiWidget::Destroy(narrow);
}

TEST_F(GuiGridBoxes, ARowThatGrowsOrComesAfterAGapMovesOnlyTheRowsBelowIt)
{
    CVlmGuiDynamicGridBox* box = MakeBox<CVlmGuiDynamicGridBox>();
    CRecordingWidget* rows[3] = {Make("a", nullptr, {20.0f, 10.0f}), Make("b", nullptr, {20.0f, 10.0f}),
                                 Make("c", nullptr, {20.0f, 10.0f})};
    for (int i = 0; i < 3; ++i)
        box->AddItem(rows[i], {0, i});
    rows[1]->Resize({20.0f, 25.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(rows[0]->GetPosition().y, 0.0f);
    // The middle row grows from 10 to 25, so the third one starts at 10 + 25 = 35 while the first
    // stays at 0.
    EXPECT_EQ(rows[2]->GetPosition().y, 35.0f);
    // Rows 3 and 4 stay empty: the new one starts where the last one ends.
    CRecordingWidget* after = Make("after", nullptr, {20.0f, 5.0f});
    box->AddItem(after, {0, 5});
    // The skipped rows 3 and 4 are stored with height 0, which keeps the index equal to the row
    // number. Row 5 then starts at 10 + 25 + 10 = 45.
    EXPECT_EQ(box->GetRowHeights(), (std::vector<float>{10.0f, 25.0f, 10.0f, 0.0f, 0.0f, 5.0f}));
    EXPECT_EQ(after->GetPosition().y, 45.0f);
    EXPECT_EQ(box->GetSize().y, 50.0f);
}

TEST_F(GuiGridBoxes, ItemsSizedFromTheirCellsSettleAtTheLargest)
{
    CVlmGuiDynamicGridBox* box = MakeBox<CVlmGuiDynamicGridBox>();
    EXPECT_TRUE(box->SetProperty(MakeGuiProperty("setitemsizefromcell", true)));
    CRecordingWidget* first = Make("first", nullptr, {30.0f, 10.0f});
    CRecordingWidget* second = Make("second", nullptr, {50.0f, 20.0f});
    box->AddItem(first, {0, 0});
    box->AddItem(second, {0, 1});
    // The first item is widened to its column's 50 but keeps the 10 of its own row, since width
    // and height come from different items.
    EXPECT_EQ(first->GetSize(), CVector2f(50.0f, 10.0f));
    EXPECT_EQ(second->GetSize(), CVector2f(50.0f, 20.0f));
    EXPECT_EQ(second->GetPosition(), CVector2f(0.0f, 10.0f));
    // The sizes run both ways here: the item widens the column to 80, and the column then widens
    // the other item. The result has to come to rest at 80 for both.
    first->Resize({80.0f, 10.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(second->GetSize(), CVector2f(80.0f, 20.0f));
    EXPECT_EQ(box->GetColumnWidths(), std::vector<float>{80.0f});
    EXPECT_FALSE(box->SetProperty(MakeGuiProperty("ignoreinvisible", 3.0f)));
}

// ---- Virtualisation

class GuiGridBoxesModel : public GuiGridBoxes
{
protected:
    GuiGridBoxesModel()
    {
        for (int i = 0; i < 1000; ++i)
            objects.Add(i);
    }

    // Both kinds of box are bound in the same way, so a difference in the number of widgets made
    // comes from the box. The model has no wrap, giving one column of 1000 rows.
    void Bind(CVlmGuiGridBox* box)
    {
        box->CreateDataHandler(
            MakeGuiArrayDataModel(&objects).Get(),
            [this](int32_t, int32_t row)
            {
                ++created;
                return Make(("row" + std::to_string(row)).c_str(), nullptr, {100.0f, 40.0f});
            });
    }

    CVlmArray<int> objects;
    int created = 0;
};

TEST_F(GuiGridBoxesModel, AFixedBoxMakesItemsForTheVisibleRowsAndAListBoxForAll)
{
    CRecordingWidget* window = Make("window", nullptr, {100.0f, 100.0f});
    window->SetClipsChildren(true);
    CVlmGuiFixedGridBox* box = MakeBox<CVlmGuiFixedGridBox>(window);
    box->AddColumn({{100.0f}, {false}});
    box->AddRow({{40.0f}, {false}});
    Bind(box);
    context->UpdateBy(0.0f);
    context->UpdateBy(0.0f);
    // The box takes its full height of 1000 * 40 from the model's extent, although only a few rows
    // have widgets.
    EXPECT_EQ(box->GetSize(), CVector2f(100.0f, 40000.0f));
    // 100 pixels show rows 0 to 2.
    EXPECT_EQ(created, 3);
    EXPECT_NE(box->GetItemAtCell({0, 2}), nullptr);
    EXPECT_EQ(box->GetItemAtCell({0, 3}), nullptr);

    // The window now shows y from 100 to 200. Row 2 still reaches into it and keeps its widget,
    // rows 3 and 4 come in, and row 5 touches the lower edge at 200, so three more are made. Row 1
    // ended at 80 and is released.
    box->Move({0.0f, -100.0f});
    context->UpdateBy(0.0f);
    EXPECT_EQ(created, 6) << "rows 3 to 5 came into view";
    ASSERT_NE(box->GetItemAtCell({0, 5}), nullptr);
    EXPECT_EQ(box->GetItemAtCell({0, 5})->GetPosition().y, 200.0f);
    EXPECT_EQ(box->GetItemAtCell({0, 1}), nullptr);

    CVlmGuiListbox* list = MakeBox<CVlmGuiListbox>(window);
    // The list sits in the same clipping window and is no larger than it, yet it still makes a
    // widget for every row.
    list->Resize({100.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    created = 0;
    Bind(list);
    context->UpdateBy(0.0f);
    context->UpdateBy(0.0f);
    EXPECT_EQ(created, 1000);
    // Every row is 40 high, so the last offset is the start of row 999, after the 999 rows before
    // it.
    EXPECT_EQ(list->GetRowOffsets().back(), 999.0f * 40.0f);
    EXPECT_EQ(list->GetItemAtCell({0, 999})->GetPosition().y, 999.0f * 40.0f);
}

} // namespace

TEST_F(GuiGridBoxes, CellsOutsideTheModelAreRefusedWithAnError)
{
    struct Case
    {
        const char* name;
        CVector2i cell;
    };
    const Case cases[] = {{"negative column", {-1, 0}}, {"negative row", {0, -1}}, {"both", {-2, -5}}};
    for (const Case& c : cases)
    {
        // A new capture for each case keeps a message from an earlier case from satisfying the
        // check.
        CLogCapture log;
        CVlmGuiDynamicGridBox* grid = MakeBox<CVlmGuiDynamicGridBox>();
        CVlmGuiListbox* list = MakeBox<CVlmGuiListbox>();
        grid->AddItem(Make("cell", nullptr, {30.0f, 10.0f}), c.cell);
        list->AddItem(Make("row", nullptr, {30.0f, 10.0f}), c.cell);
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "outside the grid")) << c.name;
        // The list's own message is expected only when the row is negative. For {-1, 0} the test
        // asks for the grid's message alone.
        if (c.cell.y < 0)
        {
            EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "outside the list")) << c.name;
        }
        // A good cell afterwards is laid out as always.
        CRecordingWidget* good = Make("good", nullptr, {30.0f, 10.0f});
        grid->AddItem(good, {0, 0});
        // Landing at (0, 0) shows that the refused cell left no column or row behind to push this
        // item away.
        EXPECT_EQ(good->GetPosition(), CVector2f(0.0f, 0.0f)) << c.name;
        CVlmGuiWidget::Destroy(grid);
        CVlmGuiWidget::Destroy(list);
        // Destroyed widgets are deleted here, so each case starts without the boxes of the one
        // before.
        context->ProcessDeferredDeletions();
    }
}

TEST_F(GuiGridBoxes, AnItemsOwnAnchorsPlaceItOnItsCell)
{
    CVlmGuiDynamicGridBox* box = MakeBox<CVlmGuiDynamicGridBox>();
    box->AddItem(Make("wide", nullptr, {50.0f, 20.0f}), {0, 0});
    CRecordingWidget* centred = Make("centred", nullptr, {20.0f, 10.0f});
    // The anchor is set before the item is added, so the first layout already uses it. With a size
    // of 20 x 10 the item's corner lies at 50 - 10 = 40 and 20 - 5 = 15.
    centred->SetWidgetAnchor(kGuiAnchorHCenter | kGuiAnchorVCenter);
    box->AddItem(centred, {1, 1});
    // The cell's corner (50, 20) is the item's anchored position: its centre sits there.
    EXPECT_EQ(centred->GetPosition(), CVector2f(40.0f, 15.0f));
}
