// The context menu from a .gui text: its items as widgets showing their labels and reused as the
// array grows, opening at a point and on the screen, choosing, sub-menus opened by hovering and
// released when they close, and presses outside and inside the chain.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_list_support.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

namespace
{

// The list is the grid box itself, so the menu's list grows with its items.
constexpr const char* kMenuText =
    "contextmenu = {\n name = \"menu\"\n"
    " item = { textbox = { name = \"entry\" size = { 100 20 } text = \"[ContextMenuItem.GetLabel]\" } }\n"
    " expand_item = { textbox = { name = \"expand\" size = { 100 20 } text = \"[ContextMenuItem.GetLabel] "
    ">\" } }\n"
    " list = { gridboxtype = { name = \"grid\" } }\n}\n"
    "contextmenu = { name = \"broken\" list = { widget = { name = \"not_a_grid\" } } }\n";

// Drives context menus through mouse input and records what they report. The helpers build a menu
// from the text, fill its item array, open it and turn rows into screen points for hovering and
// clicking. Item widgets are made during a frame, so a menu must be opened and given a frame
// before a helper looks up its rows. Actions, closings and sub-menu counts are collected in the
// fields and compared by the tests.
class GuiContextMenu : public CListTest
{
protected:
    CVlmGuiContextMenu* MakeMenu(std::initializer_list<const char*> labels)
    {
        // Null if the menu could not be made, which is why callers assert on the result before
        // using it.
        CVlmGuiContextMenu* menu = MakeOnce<CVlmGuiContextMenu>(kMenuText, "menu");
        if (!menu)
            return nullptr;
        for (const char* label : labels)
            Append(menu, label);
        return menu;
    }

    // An item whose action records its label.
    void Append(CVlmGuiContextMenu* menu, const char* label)
    {
        // The action runs long after this call, so it holds its own copy of the text instead of
        // the caller's pointer.
        const std::string text = label;
        menu->GetItems().Add(SContextMenuItem(label, [this, text] { actions.push_back(text); }));
    }

    // An item whose sub-menu is made from the same text, holding the labels, and destroyed when released.
    void AppendSubMenu(CVlmGuiContextMenu* menu, const char* label, std::vector<const char*> labels)
    {
        SContextMenuItem item;
        item.label = label;
        // The labels are captured by value because the creator runs later, and again each time the
        // sub-menu is reopened.
        item.subMenuCreator = [this, labels]
        {
            ++subMenusMade;
            CVlmGuiContextMenu* subMenu = MakeOnce<CVlmGuiContextMenu>(kMenuText, "menu");
            for (const char* subLabel : labels)
                Append(subMenu, subLabel);
            // Registered on each new sub-menu, since the callbacks go away with the released one.
            subMenu->GetClosedCallbacks().Add(this, [this](CVlmGuiContextMenu*) { closed.push_back("sub"); });
            lastSubMenu = subMenu;
            return subMenu;
        };
        item.subMenuReleaser = [this](CVlmGuiContextMenu* subMenu)
        {
            ++subMenusReleased;
            // Destroy only marks the widget for the deletion pass, so the releaser may be called
            // while the sub-menu is still running code.
            CVlmGuiWidget::Destroy(subMenu);
        };
        menu->GetItems().Add(item);
    }

    void RecordClosing(CVlmGuiContextMenu* menu)
    {
        menu->GetClosedCallbacks().Add(this, [this](CVlmGuiContextMenu*) { closed.push_back("menu"); });
    }

    static std::vector<std::string> Labels(CVlmGuiContextMenu* menu)
    {
        std::vector<std::string> labels;
        for (int row = 0; row < menu->GetItems().GetSize(); ++row)
        {
            CVlmGuiTextbox* entry =
                dynamic_cast<CVlmGuiTextbox*>(menu->GetGridBox()->GetItemAtCell({0, row}));
            labels.push_back(entry ? std::string(entry->GetText()) : "<none>");
        }
        return labels;
    }

    // The middle of the item widget of the row, in screen coordinates.
    static CVector2i ItemPoint(CVlmGuiContextMenu* menu, int row)
    {
        // The row must already have its widget. For a menu opened at (50, 50), row 1 covers (50,
        // 70) to (150, 90), so the point is (100, 80).
        const SVlmGuiRect rect = menu->GetGridBox()->GetItemAtCell({0, row})->GetGlobalRect();
        return {static_cast<int>(rect.x + rect.width / 2), static_cast<int>(rect.y + rect.height / 2)};
    }

    void Hover(CVlmGuiContextMenu* menu, int row)
    {
        const CVector2i point = ItemPoint(menu, row);
        Feed({ScrollMove(point.x, point.y)});
    }

    void Choose(CVlmGuiContextMenu* menu, int row)
    {
        const CVector2i point = ItemPoint(menu, row);
        Click(point.x, point.y);
    }

    // Opened at the point and given one frame to make its items.
    void Open(CVlmGuiContextMenu* menu, CVector2f point = {50.0f, 50.0f})
    {
        menu->OpenAt(point);
        Frame();
    }

    // Opens the menu, hovers the row and gives the sub-menu that opened a frame to make its items.
    CVlmGuiContextMenu* OpenSubMenu(CVlmGuiContextMenu* menu, int row)
    {
        Open(menu);
        Hover(menu, row);
        // Null if hovering opened nothing. Callers check for that.
        CVlmGuiContextMenu* subMenu = menu->GetOpenSubMenu();
        if (subMenu)
            Frame();
        return subMenu;
    }

    // Labels of the chosen items in the order their actions ran.
    std::vector<std::string> actions;
    // One entry for each closed callback: "menu" for a menu given to RecordClosing, "sub" for a
    // sub-menu.
    std::vector<std::string> closed;
    int subMenusMade = 0;
    int subMenusReleased = 0;
    // The latest sub-menu made. It is not reset on release, so it may be used only while that
    // sub-menu is open.
    CVlmGuiContextMenu* lastSubMenu = nullptr;
};

} // namespace

TEST_F(GuiContextMenu, ItemsShowTheirLabelsInOneColumnAndKeepTheirWidgetsAsTheArrayGrows)
{
    CVlmGuiContextMenu* menu = MakeMenu({"Cut", "Copy", "Paste"});
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->GetGridBox(), nullptr);
    Open(menu);
    // The extent holds the last column and row, not their counts: three items in one column give
    // (0, 2).
    EXPECT_EQ(menu->GetGridBox()->GetExtent(), CVector2i(0, 2));
    EXPECT_EQ(Labels(menu), (std::vector<std::string>{"Cut", "Copy", "Paste"}));
    // The widgets are remembered by address, so that after the array has grown the test can tell
    // reused ones from new ones with the same label.
    const std::vector<CVlmGuiWidget*> before = {menu->GetGridBox()->GetItemAtCell({0, 0}),
                                                menu->GetGridBox()->GetItemAtCell({0, 1}),
                                                menu->GetGridBox()->GetItemAtCell({0, 2})};
    // Row 2 starts below two rows of height 20.
    EXPECT_EQ(before[2]->GetPosition(), CVector2f(0.0f, 40.0f));

    // The array moves its items as it grows; their ids go with them.
    Append(menu, "Delete");
    Frame();
    EXPECT_EQ(Labels(menu), (std::vector<std::string>{"Cut", "Copy", "Paste", "Delete"}));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(menu->GetGridBox()->GetItemAtCell({0, row}), before[row]) << row;
    EXPECT_EQ(menu->GetGridBox()->GetExtent(), CVector2i(0, 3));
}

// The list is pushed back far enough to fit on the 480 x 320 screen. Asked for at (500, 300),
// three rows of 100 x 20 land at 480 - 100 = 380 and 320 - 60 = 260. Past the left edge only x is
// corrected, and y stays at 10.
TEST_F(GuiContextMenu, OpeningAtAPointPlacesTheListThereAndKeepsItOnTheScreen)
{
    struct Case
    {
        CVector2f point;
        int items;
        CVector2f topLeft;
    };
    const Case cases[] = {
        {{100.0f, 50.0f}, 3, {100.0f, 50.0f}},
        // Three rows of 100 x 20 end at the screen's corner.
        {{500.0f, 300.0f}, 3, {380.0f, 260.0f}},
        {{-30.0f, 10.0f}, 1, {0.0f, 10.0f}},
    };
    for (const Case& c : cases)
    {
        CVlmGuiContextMenu* menu = MakeMenu({});
        ASSERT_NE(menu, nullptr);
        for (int i = 0; i < c.items; ++i)
            Append(menu, "entry");
        Open(menu, c.point);
        EXPECT_TRUE(menu->IsOpen());
        EXPECT_TRUE(menu->GetList()->IsVisible());
        // An open list is the last entry of the popup list, and closing takes it out again.
        EXPECT_EQ(context->GetPopupList(0).back(), menu->GetList());
        const SVlmGuiRect rect = menu->GetList()->GetGlobalRect();
        EXPECT_EQ(CVector2f(rect.x, rect.y), c.topLeft) << c.point.x << " " << c.point.y;
        // The list has no height of its own in the text, so it is as tall as its rows together.
        EXPECT_EQ(rect.height, c.items * 20.0f);
        menu->Close();
        EXPECT_FALSE(menu->GetList()->IsVisible());
        EXPECT_TRUE(context->GetPopupList(0).empty());
        CVlmGuiWidget::Destroy(menu);
    }
}

TEST_F(GuiContextMenu, ReleasingOverAnItemRunsItsActionOnceAndClosesWithTheClosedCallbacks)
{
    CVlmGuiContextMenu* menu = MakeMenu({"Cut", "Copy", "Paste"});
    ASSERT_NE(menu, nullptr);
    RecordClosing(menu);
    std::vector<CVector2i> chosen;
    menu->GetItemChosenCallbacks().Add(this, [&chosen](CVlmGuiContextMenu*, const CVector2i& cell)
                                       { chosen.push_back(cell); });
    Open(menu);
    Choose(menu, 1);
    EXPECT_EQ(actions, (std::vector<std::string>{"Copy"}));
    // The chosen cell is given as column and row, so the second item is (0, 1).
    EXPECT_EQ(chosen, (std::vector<CVector2i>{{0, 1}}));
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_FALSE(menu->GetList()->IsVisible());
    EXPECT_EQ(closed, (std::vector<std::string>{"menu"}));

    // An item without action only closes.
    menu->GetItems()[2].action.clear();
    Open(menu);
    Choose(menu, 2);
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_EQ(closed.size(), 2u);
}

TEST_F(GuiContextMenu, HoveringOpensTheSubMenuBesideItsItemAndHoveringElsewhereReleasesIt)
{
    CVlmGuiContextMenu* menu = MakeMenu({"Cut"});
    ASSERT_NE(menu, nullptr);
    AppendSubMenu(menu, "More", {"One", "Two"});
    Append(menu, "Paste");
    Open(menu);
    // The " >" comes from the expand_item template, which is used for the item that can make a
    // sub-menu.
    EXPECT_EQ(Labels(menu), (std::vector<std::string>{"Cut", "More >", "Paste"}));

    Hover(menu, 1);
    ASSERT_EQ(subMenusMade, 1);
    CVlmGuiContextMenu* subMenu = menu->GetOpenSubMenu();
    ASSERT_EQ(subMenu, lastSubMenu);
    EXPECT_TRUE(subMenu->IsOpen());
    const SVlmGuiRect item = menu->GetGridBox()->GetItemAtCell({0, 1})->GetGlobalRect();
    const SVlmGuiRect opened = subMenu->GetList()->GetGlobalRect();
    // With the menu at (50, 50), row 1 starts at (50, 70) and is 100 wide, so the sub-menu opens
    // at (150, 70).
    EXPECT_EQ(CVector2f(opened.x, opened.y), CVector2f(item.x + item.width, item.y))
        << "at the item's top right";
    Hover(menu, 1);
    EXPECT_EQ(subMenusMade, 1) << "hovering on keeps it";

    Hover(menu, 2);
    EXPECT_EQ(menu->GetOpenSubMenu(), nullptr);
    EXPECT_EQ(subMenusReleased, 1);
    // The item must drop its pointer as well, because the releaser has destroyed the sub-menu.
    EXPECT_EQ(menu->GetItems()[1].subMenu, nullptr);
    EXPECT_TRUE(menu->IsOpen());

    Hover(menu, 1);
    EXPECT_EQ(subMenusMade, 2) << "made again by its creator";
    EXPECT_NE(menu->GetOpenSubMenu(), nullptr);
    // Closing a sub-menu by hovering elsewhere is not a choice, so its closed callback does not
    // run.
    EXPECT_TRUE(closed.empty());
}

TEST_F(GuiContextMenu, AChoiceInTheSubMenuClosesTheChainAndNotifiesEachLevelOnce)
{
    CVlmGuiContextMenu* menu = MakeMenu({"Cut"});
    ASSERT_NE(menu, nullptr);
    AppendSubMenu(menu, "More", {"One", "Two"});
    RecordClosing(menu);
    CVlmGuiContextMenu* subMenu = OpenSubMenu(menu, 1);
    ASSERT_NE(subMenu, nullptr);
    // ItemPoint reads this widget without a check, so its absence has to stop the test here.
    ASSERT_NE(subMenu->GetGridBox()->GetItemAtCell({0, 1}), nullptr);

    // The releaser destroys the sub-menu from inside its own closed callbacks; it is freed after them.
    Choose(subMenu, 1);
    EXPECT_EQ(actions, (std::vector<std::string>{"Two"}));
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(menu->GetOpenSubMenu(), nullptr);
    EXPECT_EQ(subMenusReleased, 1);
    // Sorted on a copy, because the test requires one notification from each level but not a
    // particular order between them.
    std::vector<std::string> levels = closed;
    std::sort(levels.begin(), levels.end());
    EXPECT_EQ(levels, (std::vector<std::string>{"menu", "sub"}));
    EXPECT_EQ(context->GetPendingDeletionCount(), 0) << "freed at the end of the frame";
    Frame();
    EXPECT_TRUE(context->GetPopupList(0).empty());
}

// The sub-menu lies beside its parent, so a press in it is outside the parent's own list. It must
// still count as inside the chain, or the parent would close before the release could choose the
// item.
TEST_F(GuiContextMenu, APressInsideTheSubMenuKeepsTheChainAndOneOutsideClosesItSilently)
{
    CVlmGuiContextMenu* menu = MakeMenu({"Cut"});
    ASSERT_NE(menu, nullptr);
    AppendSubMenu(menu, "More", {"One"});
    RecordClosing(menu);
    CVlmGuiContextMenu* subMenu = OpenSubMenu(menu, 1);
    ASSERT_NE(subMenu, nullptr);
    const CVector2i inside = ItemPoint(subMenu, 0);
    // Press and release are fed separately so that the state between them can be checked.
    Feed({ScrollMove(inside.x, inside.y), ScrollPress(inside.x, inside.y)});
    EXPECT_TRUE(menu->IsOpen());
    EXPECT_EQ(menu->GetOpenSubMenu(), subMenu);
    EXPECT_TRUE(subMenu->IsOpen());
    Feed({ScrollRelease(inside.x, inside.y)});
    EXPECT_EQ(actions, (std::vector<std::string>{"One"}));
    EXPECT_FALSE(menu->IsOpen());

    actions.clear();
    closed.clear();
    ASSERT_NE(OpenSubMenu(menu, 1), nullptr);
    // Left of the menu at x = 50 and below its rows, so the point hits neither the menu nor the
    // sub-menu.
    Click(5, 300);
    EXPECT_FALSE(menu->IsOpen());
    EXPECT_EQ(menu->GetOpenSubMenu(), nullptr);
    // One release came from the earlier choice and one from this press, so a silent closing still
    // gives the sub-menu back.
    EXPECT_EQ(subMenusReleased, 2);
    EXPECT_TRUE(closed.empty()) << "no closed callbacks without a choice";
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(context->GetPopupList(0).empty());
}

// The text's second menu has a plain widget as its list. The menu itself is still created, and
// adding an item, opening, running a frame and closing must work without a grid box.
TEST_F(GuiContextMenu, AListWithoutGridBoxIsRefusedAndTheMenuShowsNothing)
{
    CVlmGuiContextMenu* menu = MakeOnce<CVlmGuiContextMenu>(kMenuText, "broken");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Errors("Could not create gridbox for contextmenu: 'broken'"), 1);
    EXPECT_EQ(menu->GetGridBox(), nullptr);
    Append(menu, "Cut");
    menu->OpenAt({10.0f, 10.0f});
    Frame();
    // Being open is a state of the menu itself and does not depend on having anything to show.
    EXPECT_TRUE(menu->IsOpen());
    menu->Close();
    EXPECT_FALSE(menu->IsOpen());
}

TEST_F(GuiContextMenu, ItemIdsComeFromOneCounterAndSurviveCopies)
{
    const SContextMenuItem first;
    const SContextMenuItem second("Cut", {});
    EXPECT_GE(first.id, 1);
    // Both constructors draw from the same counter, so items made one after the other get
    // neighbouring ids.
    EXPECT_EQ(second.id, first.id + 1);
    CVlmArray<SContextMenuItem> items;
    items.Add(second);
    // Twenty new items follow the copied one, taking second.id + 1 to second.id + 20. If copying
    // into the array, or moving items as it grows, drew new ids, the last one would be higher.
    for (int i = 0; i < 20; ++i)
        items.Add(SContextMenuItem());
    EXPECT_EQ(items[0].id, second.id);
    EXPECT_EQ(items[20].id, second.id + 20);
}
