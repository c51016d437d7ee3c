// The list box: rows as tall as their items in its flow content, the row lookup, the scroll bar's
// range, value, side and wheel, rows that follow their items, rows with gaps, a bad scroll bar and
// a factory without the flow container; every add leaves the layout a full pass would make.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_scroll_support.h"
#include "tests/vlm_gui/gui_vocabulary_support.h"
#include "vlm_gui/layouts/vlm_gui_flowcontainer.h"
#include "vlm_gui/widgets/vlm_gui_listbox.h"

namespace
{

// A list box of 200 by the height at (0, 0) with a 20 wide bar; extra goes inside its block.
std::string ListText(float height, const std::string& extra = "")
{
    // The size is written as a whole number, so a height of 50.5 would reach the list as 50 while
    // ScrollBarText still gets 50.5; the tests pass whole heights.
    const std::string length = std::to_string(static_cast<int>(height));
    return "listbox = {\n name = \"list\"\n size = { 200 " + length + " }\n scrollbar_vertical = { " +
           ScrollBarText("bar", true, height) + " }\n" + extra + "}\n";
}

// Makes a list box from text, fills it through AddItem and reads the rows back. Row positions are
// relative to the parent, so scrolling moves the content and leaves the values of Ys as they are.
class GuiListbox : public CScrollTest
{
protected:
    // The default height of 50 is less than the 60 that rows of 20, 30 and 10 add up to, so those
    // rows overflow by 10. The result may be null, which the tests assert against before using it.
    CVlmGuiListbox* MakeList(float height = 50.0f, const std::string& extra = "")
    {
        return MakeFromText<CVlmGuiListbox>(ListText(height, extra), "list");
    }

    // One item per row, from row 0, of the heights given.
    std::vector<CRecordingWidget*> AddRows(CVlmGuiListbox* list, std::initializer_list<float> heights)
    {
        std::vector<CRecordingWidget*> rows;
        for (float height : heights)
        {
            // Taken before the push, so the first item gets row 0 and the name "row0".
            const int row = static_cast<int>(rows.size());
            rows.push_back(Make(("row" + std::to_string(row)).c_str(), nullptr, {150.0f, height}));
            list->AddItem(rows.back(), {0, row});
        }
        return rows;
    }

    static std::vector<float> Ys(const std::vector<CRecordingWidget*>& rows)
    {
        std::vector<float> ys;
        for (const CRecordingWidget* row : rows)
            ys.push_back(row->GetPosition().y);
        return ys;
    }
};

// Three rows of 20, 30 and 10 make 60 of content in a box of 50; the numbers below all come from
// that.
TEST_F(GuiListbox, RowsStackAtTheirItemsHeightsAndTheBarRunsOverTheOverflow)
{
    CVlmGuiListbox* list = MakeList();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetContent(), nullptr);
    CVlmGuiScrollBar* bar = list->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    const std::vector<CRecordingWidget*> rows = AddRows(list, {20.0f, 30.0f, 10.0f});
    // Each offset is the sum of the heights before it: 0, then 20, then 20 + 30 = 50.
    EXPECT_EQ(list->GetRowOffsets(), (std::vector<float>{0.0f, 20.0f, 50.0f}));
    EXPECT_EQ(Ys(rows), (std::vector<float>{0.0f, 20.0f, 50.0f}));
    EXPECT_EQ(rows[1]->GetParent(), list->GetContent());
    EXPECT_EQ(list->GetContent()->GetDirection(), VlmGui::DIRECTION_VERTICAL);
    EXPECT_EQ(list->GetChildren()[0], list->GetContent()) << "the content is drawn first";

    struct Case
    {
        float y;
        int row;
    };
    // A row owns its top edge but not its bottom one, so 19 is row 0 and 20 is row 1. Above the
    // first row the answer is -1, but below the last row it stays the last row: 500 gives 2.
    const Case cases[] = {{-1.0f, -1}, {0.0f, 0},  {19.0f, 0}, {20.0f, 1},
                          {49.0f, 1},  {50.0f, 2}, {500.0f, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(list->RowAt({0.0f, c.y}), c.row) << c.y;

    // The cells give the bar's width up; the content is as large as the last cell reaches.
    CVector2f position;
    CVector2f size;
    // Column 4 gives the same cell as column 0 would, starting at x = 0: the list has one column,
    // 200 - 20 = 180 wide.
    list->GetCellRect({4, 1}, position, size);
    EXPECT_EQ(position, CVector2f(0.0f, 20.0f));
    EXPECT_EQ(size, CVector2f(180.0f, 30.0f));
    // Row 3 is one past the last row; such a cell is empty.
    list->GetCellRect({0, 3}, position, size);
    EXPECT_EQ(size, CVector2f(0.0f, 0.0f));
    EXPECT_EQ(list->GetContent()->GetSize(), CVector2f(180.0f, 60.0f));

    EXPECT_TRUE(bar->IsEnabled());
    EXPECT_EQ(bar->GetMin(), 0.0f);
    // The range is what does not fit: 60 of rows less 50 of box.
    EXPECT_EQ(bar->GetMax(), 10.0f);
    EXPECT_TRUE(list->ClipsChildren());
    EXPECT_EQ(bar->GetPosition(), CVector2f(180.0f, 0.0f));
    EXPECT_EQ(bar->GetSize().y, 50.0f);

    // The content moves up by the bar's value. Row 1 keeps its own y of 20 and appears at 20 - 10
    // = 10 on the screen, as the list itself sits at (0, 0).
    bar->SetValue(10.0f);
    EXPECT_EQ(list->GetContent()->GetPosition().y, -10.0f);
    EXPECT_EQ(rows[1]->MapToGlobal({0.0f, 0.0f}).y, 10.0f);
}

TEST_F(GuiListbox, AWheelFromAnItemScrollsAndABoxThatHoldsEverythingDisablesTheBar)
{
    CVlmGuiListbox* list = MakeList();
    ASSERT_NE(list, nullptr);
    const std::vector<CRecordingWidget*> rows = AddRows(list, {20.0f, 30.0f, 10.0f});
    // The item must take the mouse itself, so that the wheel starts at it and has to be passed up
    // to the list.
    rows[1]->SetTransparent(false);
    // The point (50, 30) lies in row 1, which covers y from 20 to 50. One notch down ends at 10,
    // the whole range.
    Feed({ScrollMove(50, 30), ScrollWheel(50, 30, -1)});
    EXPECT_EQ(list->GetScrollBar()->GetValue(), 10.0f);
    EXPECT_EQ(list->GetContent()->GetPosition().y, -10.0f);

    // At a height of 100 the 60 of rows fit. The range falls to 0, and the old value of 10 has to
    // go back to 0 with it, or the content would stay shifted up.
    list->Resize({200.0f, 100.0f}, kGuiAnchorTopLeft, false, false);
    CVlmGuiScrollBar* bar = list->GetScrollBar();
    EXPECT_FALSE(bar->IsEnabled());
    EXPECT_EQ(bar->GetMin(), 0.0f);
    EXPECT_EQ(bar->GetMax(), 0.0f);
    EXPECT_EQ(bar->GetValue(), 0.0f);
    EXPECT_EQ(bar->GetSize().y, 100.0f);
    EXPECT_EQ(list->GetContent()->GetPosition().y, 0.0f);
    EXPECT_FALSE(list->ClipsChildren());

    // Without a bar the wheel passes on.
    CVlmGuiListbox* bare = new CVlmGuiListbox(context);
    bare->SetParent(context->GetDefaultLayer());
    CVlmGuiMouseWheelEvent wheel({0.0f, 0.0f}, -1, 0, 0);
    // Sent straight to the widget instead of through Feed, so that the event can be asked
    // afterwards whether it was accepted.
    context->SendEventToWidget(bare, wheel);
    EXPECT_FALSE(wheel.IsAccepted());
}

TEST_F(GuiListbox, RowsFollowTheirItemsAsTheyGrowHideAndShow)
{
    CVlmGuiListbox* list = MakeList();
    ASSERT_NE(list, nullptr);
    const std::vector<CRecordingWidget*> rows = AddRows(list, {20.0f, 30.0f, 10.0f});
    // Row 0 grows from 20 to 40 with no call on the list. The later rows move down by 20 and the
    // range becomes 40 + 30 + 10 - 50 = 30.
    rows[0]->Resize({150.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(list->GetRowHeights(), (std::vector<float>{40.0f, 30.0f, 10.0f}));
    EXPECT_EQ(Ys(rows), (std::vector<float>{0.0f, 40.0f, 70.0f}));
    EXPECT_EQ(list->GetScrollBar()->GetMax(), 30.0f);

    // A hidden item counts as 0 high but keeps its row, so row 2 moves from 70 up to 40 and
    // returns once the item shows again.
    rows[1]->SetVisible(false);
    EXPECT_EQ(list->GetRowHeights()[1], 0.0f);
    EXPECT_EQ(rows[2]->GetPosition().y, 40.0f);
    rows[1]->SetVisible(true);
    EXPECT_EQ(rows[2]->GetPosition().y, 70.0f);

    // A row whose only item leaves is 0 high; the item is detached, not destroyed.
    list->RemoveItem(rows[1]);
    // Row 1 stays as an empty row because row 2 after it still has an item; removing an item does
    // not renumber the rows.
    EXPECT_EQ(list->GetRowHeights(), (std::vector<float>{40.0f, 0.0f, 10.0f}));
    EXPECT_EQ(rows[2]->GetPosition().y, 40.0f);
    EXPECT_EQ(rows[1]->GetParent(), nullptr);
    // And no longer watched.
    rows[1]->Resize({150.0f, 90.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(list->GetRowHeights()[1], 0.0f);
    // The removed item has no parent any more, so the test has to destroy it itself.
    CVlmGuiWidget::Destroy(rows[1]);
}

TEST_F(GuiListbox, RowsWithGapsOrSharedByItemsKeepTheirOwnHeights)
{
    CVlmGuiListbox* list = MakeList(100.0f);
    ASSERT_NE(list, nullptr);
    CRecordingWidget* first = Make("first", nullptr, {150.0f, 20.0f});
    CRecordingWidget* fourth = Make("fourth", nullptr, {150.0f, 30.0f});
    list->AddItem(first, {0, 0});
    // Rows 1 and 2 come into being without items and are 0 high, so row 3 starts right below row
    // 0, at 20.
    list->AddItem(fourth, {0, 3});
    EXPECT_EQ(list->GetRowHeights(), (std::vector<float>{20.0f, 0.0f, 0.0f, 30.0f}));
    EXPECT_EQ(fourth->GetPosition().y, 20.0f);

    CRecordingWidget* taller = Make("taller", nullptr, {150.0f, 25.0f});
    // Two items in one cell do not stack: the row is as high as the taller one, the larger of 20
    // and 25.
    list->AddItem(taller, {0, 0});
    EXPECT_EQ(list->GetRowHeights()[0], 25.0f);
    EXPECT_EQ(list->GetRowHeights()[3], 30.0f);
    EXPECT_EQ(fourth->GetPosition().y, 25.0f);

    // The height falls back to the 20 of the item that is left, so it has to be worked out from
    // the remaining items and not only ever raised.
    list->RemoveItem(taller);
    EXPECT_EQ(list->GetRowHeights()[0], 20.0f);
    // Row 3 was the last row with an item. Without it the empty rows 1 and 2 go too, unlike an
    // empty row that has a filled one after it.
    list->RemoveItem(fourth);
    EXPECT_EQ(list->GetRowHeights(), std::vector<float>{20.0f}) << "the rows shrink with the extent";
    CVlmGuiWidget::Destroy(taller);
    CVlmGuiWidget::Destroy(fourth);
}

TEST_F(GuiListbox, EachAddedItemLeavesTheBoxAsAFullLayoutWould)
{
    // Rows appended at the end take the short way; gaps, shared rows and rows put in between the
    // long one. After every add the box must already be where a full layout puts it.
    struct Add
    {
        int row;
        float height;
    };
    // Rows 0 and 1 are appended, the first 3 leaves a gap at row 2, the second 3 shares its row
    // and raises it from 10 to 25, 2 fills the gap, 5 leaves row 4 empty and 6 is appended again.
    const Add adds[] = {{0, 20.0f}, {1, 30.0f}, {3, 10.0f}, {3, 25.0f}, {2, 15.0f}, {5, 5.0f}, {6, 40.0f}};
    CVlmGuiListbox* list = MakeList(50.0f);
    ASSERT_NE(list, nullptr);
    CVlmGuiScrollBar* bar = list->GetScrollBar();
    std::vector<CRecordingWidget*> items;
    struct State
    {
        std::vector<float> ys;
        CVector2f content;
        float barMax;
        bool barEnabled;
        bool clips;
        // Compares every field, the floats exactly: the two ways of laying out must agree to the
        // bit, not just nearly.
        bool operator==(const State&) const = default;
    };
    const auto state = [&]
    {
        return State{Ys(items), list->GetContent()->GetSize(), bar->GetMax(), bar->IsEnabled(),
                     list->ClipsChildren()};
    };
    for (const Add& add : adds)
    {
        items.push_back(Make(("item" + std::to_string(items.size())).c_str(), nullptr, {150.0f, add.height}));
        list->AddItem(items.back(), {0, add.row});
        // A copy taken before LayoutChildren runs, since the full layout would otherwise hide
        // whatever AddItem left wrong.
        const State added = state();
        list->LayoutChildren();
        EXPECT_TRUE(added == state()) << "after the item of row " << add.row;
        for (const CRecordingWidget* item : items)
            EXPECT_EQ(item->GetPosition().x, 0.0f) << item->GetName();
    }
    // Row 3 starts at 50 + 15 = 65 and ends at 90. Row 4 is empty, so row 5 starts at 90 as well,
    // and row 6 at 95.
    EXPECT_EQ(list->GetRowOffsets(), (std::vector<float>{0.0f, 20.0f, 50.0f, 65.0f, 90.0f, 90.0f, 95.0f}));
    // The last row ends at 95 + 40 = 135, which leaves 135 - 50 = 85 for the bar.
    EXPECT_EQ(list->GetContent()->GetSize(), CVector2f(180.0f, 135.0f));
    EXPECT_EQ(bar->GetMax(), 85.0f);
}

TEST_F(GuiListbox, WithTheBarOnTheLeftRowsStartAtTheBarsWidth)
{
    CVlmGuiListbox* list = MakeList(50.0f, " scrollbaralign_vertical = left\n");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetScrollBarSide(), VlmGui::ALIGN_LEFT);
    const std::vector<CRecordingWidget*> rows = AddRows(list, {20.0f, 30.0f, 10.0f});
    CVector2f position;
    CVector2f size;
    list->GetCellRect({0, 1}, position, size);
    // The bar's 20 shift the cell to the right; its width stays 200 - 20 = 180, as with the bar on
    // the right.
    EXPECT_EQ(position, CVector2f(20.0f, 20.0f));
    EXPECT_EQ(size, CVector2f(180.0f, 30.0f));
    EXPECT_EQ(list->GetScrollBar()->GetPosition(), CVector2f(0.0f, 0.0f));
    EXPECT_EQ(list->GetContent()->GetPosition().x, 0.0f) << "the bar's width is applied once";
    for (const CRecordingWidget* row : rows)
        EXPECT_EQ(row->GetPosition().x, 20.0f) << row->GetName();
    // The content's own stacking after a resize does not pull a row back under the bar.
    rows[0]->Resize({120.0f, 20.0f}, kGuiAnchorTopLeft, false, false);
    for (const CRecordingWidget* row : rows)
        EXPECT_EQ(row->GetPosition().x, 20.0f) << row->GetName();

    struct Case
    {
        VlmGui::EAlign side;
        VlmGui::EAlign held;
        float rowX;
    };
    // The top is no side for a vertical bar: setting it succeeds but is held as right. The left
    // comes last, so that the rows are also seen moving back to 20.
    const Case cases[] = {{VlmGui::ALIGN_RIGHT, VlmGui::ALIGN_RIGHT, 0.0f},
                          {VlmGui::ALIGN_TOP, VlmGui::ALIGN_RIGHT, 0.0f},
                          {VlmGui::ALIGN_LEFT, VlmGui::ALIGN_LEFT, 20.0f}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(list->SetProperty(MakeGuiProperty("scrollbaralign_vertical", c.side))) << c.side;
        EXPECT_EQ(list->GetScrollBarSide(), c.held) << c.side;
        EXPECT_EQ(rows[2]->GetPosition().x, c.rowX) << c.side;
        EXPECT_EQ(list->GetScrollBar()->GetPosition().x, c.held == VlmGui::ALIGN_LEFT ? 0.0f : 180.0f)
            << c.side;
    }
}

TEST_F(GuiListbox, AScrollBarDescriptionThatMakesNoBarLeavesTheBoxWithout)
{
    struct Case
    {
        const char* bar;
        const char* message;
    };
    // The first description makes a widget that is no scroll bar, the second names no widget at
    // all. Either way the list itself is still made.
    const Case cases[] = {
        {"{ widget = { name = \"plain\" } }", "Widget has wrong type"},
        {"{ }", "Malformed property widget"},
    };
    for (const Case& c : cases)
    {
        // The count goes on from one case to the next, so only its growth shows that this case
        // reported something.
        const int before = Errors(c.message);
        CVlmGuiListbox* list = MakeFromText<CVlmGuiListbox>(
            std::string("listbox = { name = \"list\" size = { 200 50 } scrollbar_vertical = ") + c.bar +
                " }\n",
            "list");
        ASSERT_NE(list, nullptr) << c.bar;
        EXPECT_EQ(list->GetScrollBar(), nullptr) << c.bar;
        EXPECT_GT(Errors(c.message), before) << c.bar;
        // A row of 80 in a box of 50 overflows, and clipping must not depend on there being a bar.
        AddRows(list, {80.0f});
        EXPECT_TRUE(list->ClipsChildren());
    }
    CVlmGuiListbox* list = MakeList();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->SetProperty(MakeGuiProperty("scrollbar_vertical", 5.0f)));
    EXPECT_NE(list->GetScrollBar(), nullptr) << "a value of the wrong type changes nothing";
}

TEST(GuiListboxWithoutFlowContainer, TheItemsAreTheBoxsOwnChildrenAndEveryOperationCopes)
{
    // There is no fixture here to set the scale, so the test resets it at the start and again at
    // the end.
    ResetGuiTestScale();
    const CVlmArray<TGuiRegistrationCallback> saved = GetGuiRegistrationCallbacks();
    // With no callbacks to run while the context is built, its factory does not learn the flow
    // container. The saved list goes back right after, so that later tests get their widget types.
    GetGuiRegistrationCallbacks().Clear();
    CScriptedMouse mouse;
    CScriptedKeyboard keyboard;
    CVlmGuiContext* context = new CVlmGuiContext(nullptr, &mouse, &keyboard);
    GetGuiRegistrationCallbacks() = saved;

    CVlmGuiListbox* list = new CVlmGuiListbox(context);
    list->SetParent(context->GetDefaultLayer());
    list->Resize({100.0f, 30.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(list->GetContent(), nullptr);
    CVlmGuiWidget* item = new CVlmGuiWidget(context);
    item->Resize({50.0f, 40.0f}, kGuiAnchorTopLeft, false, false);
    list->AddItem(item, {0, 0});
    EXPECT_EQ(item->GetParent(), list);
    // The row must follow its item, from 40 to 20, even though no content lies between the item
    // and the list.
    item->Resize({50.0f, 20.0f}, kGuiAnchorTopLeft, false, false);
    EXPECT_EQ(list->GetRowHeights(), std::vector<float>{20.0f});
    CVlmGuiMouseWheelEvent wheel({0.0f, 0.0f}, -1, 0, 0);
    context->SendEventToWidget(list, wheel);
    // The bar arrives after the item. 20 of rows fit into the 30 of the box, so it starts
    // disabled.
    list->SetScrollBar(new CVlmGuiScrollBar(context));
    EXPECT_FALSE(list->GetScrollBar()->IsEnabled());
    // There is no content to move, and the list has to cope with the call all the same.
    list->GetScrollBar()->SetValue(5.0f);
    list->RemoveItem(item);
    CVlmGuiWidget::Destroy(item);
    // The context goes while the mouse and the keyboard it was given pointers to are still alive.
    DestroyGuiContext(context);
    ResetGuiTestScale();
}

} // namespace
