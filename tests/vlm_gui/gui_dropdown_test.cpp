// The drop-down from a .gui text over a ten-row model: opening where the list was set up, on the
// screen and scrolled to the selection, closing by a second press, by a press elsewhere and by a
// choice, the selection and expand statements, the active item following the selection, and the
// drop-downs that lack a part.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_list_support.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_dropdown.h"
#include "vlm_gui/widgets/vlm_gui_scrollarea.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

namespace
{

// Registered below as TestDropdownRow, the type whose GetLabel the texts of the items call.
struct STestRow
{
    CString label;
};

// The array is created on first use, so it exists whenever the data functions ask for it. Models
// are given a pointer to it, so it has to outlive them.
CVlmArray<STestRow>& Rows()
{
    static CVlmArray<STestRow> rows;
    return rows;
}

std::vector<int32_t> g_selected;
std::vector<CVlmGuiDropdown*> g_expanded;

CVlmPtr<CVlmGuiDataModel> CreateRowModel(const SVlmGuiDataModelCreation& creation, int32_t)
{
    // The untyped pointer is turned back into the array type that GetRows put in; the two
    // functions have to agree on it.
    return MakeGuiArrayDataModel(static_cast<CVlmArray<STestRow>*>(creation.data));
}

bool GetRows(const void*, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    // Returns a recipe and not a model: the function that builds one and the array to hand it.
    result.Set(SVlmGuiDataModelCreation{&CreateRowModel, nullptr, &Rows()});
    return true;
}

bool GetRowLabel(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    // An item can be asked without a row behind it; false reports that there is no value and
    // result stays untouched.
    if (!object)
        return false;
    result.Set(static_cast<const STestRow*>(object)->label);
    return true;
}

bool RecordSelected(void*, void* callbackWord, const SVlmDataCallArguments&)
{
    const int32_t* row = static_cast<const CVlmDataValue*>(callbackWord)->Get<int32_t>();
    // A value that is no int32_t is recorded as -100, which is no row, so the comparison fails
    // instead of the read through a null pointer.
    g_selected.push_back(row ? *row : -100);
    return true;
}

bool RecordExpanded(void*, void* callbackWord, const SVlmDataCallArguments&)
{
    CVlmGuiDropdown* const* dropdown =
        static_cast<const CVlmDataValue*>(callbackWord)->Get<CVlmGuiDropdown*>();
    // A null entry stands for a value of another type and cannot be taken for the drop-down under
    // test.
    g_expanded.push_back(dropdown ? *dropdown : nullptr);
    return true;
}

// The initializer runs during static initialization, before any test parses a text that uses these
// names. The bool exists just to have something to initialize.
const bool g_dropdownTestTypesRegistered = []
{
    RegisterDataType<STestRow>("TestDropdownRow");
    RegisterTypeDataFunction<STestRow, CString>("GetLabel", &GetRowLabel, nullptr, nullptr, nullptr, 0);
    RegisterGlobalDataFunction<SVlmGuiDataModelCreation>("DropdownTestRows", &GetRows, nullptr, nullptr,
                                                         nullptr, 0);
    RegisterGlobalDataFunction<void>("DropdownTestSelected", nullptr, nullptr, nullptr, &RecordSelected, 0);
    RegisterGlobalDataFunction<void>("DropdownTestExpanded", nullptr, nullptr, nullptr, &RecordExpanded, 0);
    return true;
}();

// The drop-down stands at the top right: its list, 100 wide at (0, 20), would reach past the
// screen's right edge at 480 and is kept on it at x 380. Rows are 20 high; four show at a time.
std::string DropdownText(const std::string& extra = "")
{
    // The selection statement appears twice on purpose: both have to run, so one choice records
    // its row two times. The extra text goes inside the first drop-down, before its list. The
    // other blocks are a list over a plain widget, a drop-down without list, and a button for
    // presses elsewhere.
    return "dropDown = {\n name = \"dropdown\"\n position = { 420 20 }\n size = { 60 20 }\n"
           " datamodel = \"[DropdownTestRows]\"\n selectedindex = { 0 7 }\n"
           " onselectionchanged = \"[DropdownTestSelected]\"\n onselectionchanged = "
           "\"[DropdownTestSelected]\"\n"
           " onexpanded = \"[DropdownTestExpanded]\"\n"
           " item = { textbox = { name = \"row\" size = { 100 20 } text = \"[TestDropdownRow.GetLabel]\" } "
           "}\n" +
           extra +
           " list = { scrollarea = {\n  name = \"list\"\n  position = { 0 20 }\n  size = { 100 80 }\n"
           "  scrollbarpolicy_horizontal = always_off\n  scrollbarpolicy_vertical = always_off\n"
           "  scrollwidget = { gridboxtype = { name = \"grid\" } }\n } }\n}\n"
           "dropDown = {\n name = \"plain_list\"\n list = { scrollarea = { name = \"plain\" size = { 100 60 "
           "}\n"
           "  scrollbarpolicy_horizontal = always_off scrollbarpolicy_vertical = always_off\n"
           "  scrollwidget = { widget = { name = \"content\" } } } }\n}\n"
           "dropDown = { name = \"no_list\" size = { 60 20 } }\n"
           "button = { name = \"sibling\" position = { 20 200 } size = { 80 20 } }\n";
}

// Passed as the extra text; leaving it out makes a drop-down without active item.
const char* kActiveItem = " active_item = { textbox = { name = \"shown\" size = { 60 20 } text = "
                          "\"[TestDropdownRow.GetLabel]\" } }\n";

class GuiDropdown : public CListTest
{
protected:
    // The records and rows are global and outlive a test, so they are reset here. The labels run
    // from "row 0" to "row 9".
    GuiDropdown()
    {
        g_selected.clear();
        g_expanded.clear();
        Rows().Clear();
        for (int i = 0; i < 10; ++i)
            Rows().Add(STestRow{CString(("row " + std::to_string(i)).c_str())});
    }

    // The drop-down of the text, bound by its first data pass.
    CVlmGuiDropdown* MakeDropdown(const char* activeItem = kActiveItem)
    {
        CVlmGuiDropdown* dropdown = MakeOnce<CVlmGuiDropdown>(DropdownText(activeItem), "dropdown");
        // The items and the selection get their data in a frame, so without this one the active
        // item would not show its label yet.
        if (dropdown)
            Frame();
        return dropdown;
    }

    // Also returns the placeholder when the active item is no textbox, so a comparison with a row
    // label fails cleanly.
    static std::string Shown(CVlmGuiDropdown* dropdown)
    {
        CVlmGuiTextbox* shown = dynamic_cast<CVlmGuiTextbox*>(dropdown->GetActiveItem());
        return shown ? std::string(shown->GetText()) : "<no active item>";
    }

    bool IsPopup(CVlmGuiWidget* widget)
    {
        const std::vector<CVlmGuiWidget*>& popups = context->GetPopupList(0);
        return std::find(popups.begin(), popups.end(), widget) != popups.end();
    }

    // The point of a row of the open list, in screen coordinates.
    static CVector2i RowPoint(CVlmGuiDropdown* dropdown, int row)
    {
        // The middle of a row that is 100 wide and 20 high: row 3 gives (50, 70) in the grid box.
        // The mapping includes the scroll position, so ask only after the list has been opened.
        const CVector2f point = dropdown->GetGridBox()->MapToGlobal({50.0f, row * 20.0f + 10.0f});
        return {static_cast<int>(point.x), static_cast<int>(point.y)};
    }
};

} // namespace

TEST_F(GuiDropdown, APressOpensTheListWhereItWasSetUpOnTheScreenAtTheSelectionAndASecondPressClosesIt)
{
    CVlmGuiDropdown* dropdown = MakeDropdown();
    ASSERT_NE(dropdown, nullptr);
    CVlmGuiScrollArea* list = dropdown->GetList();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(dropdown->GetGridBox(), nullptr);
    // The text says nothing about visibility; the drop-down itself hides its list until it is
    // opened.
    EXPECT_FALSE(list->IsVisible());
    EXPECT_EQ(Shown(dropdown), "row 7");

    // The second round repeats the checks after the list was moved away, which shows whether the
    // remembered place is used.
    for (int opening = 0; opening < 2; ++opening)
    {
        // The point lies on the drop-down, which covers 420 to 480 by 20 to 40.
        Click(440, 30);
        ASSERT_TRUE(dropdown->IsOpen()) << opening;
        EXPECT_TRUE(list->IsVisible());
        EXPECT_TRUE(IsPopup(list));
        const SVlmGuiRect rect = list->GetGlobalRect();
        EXPECT_EQ(rect.x, 380.0f) << "kept on the screen";
        EXPECT_EQ(rect.y, 40.0f) << "where it was set up";
        // Row 7 spans 140 to 160 of the grid: its bottom is at the bottom of the 80 high view.
        EXPECT_EQ(dropdown->GetGridBox()->GetPosition().y, -80.0f);

        Click(440, 30);
        EXPECT_FALSE(dropdown->IsOpen());
        EXPECT_FALSE(list->IsVisible());
        EXPECT_FALSE(IsPopup(list));
        // Moved by hand while closed: the next opening starts from the remembered place again.
        list->Move({0.0f, 150.0f});
    }
    // Two openings and two closings leave two entries, and neither opening nor closing counts as a
    // selection.
    EXPECT_EQ(g_expanded, (std::vector<CVlmGuiDropdown*>{dropdown, dropdown})) << "on opening only";
    EXPECT_TRUE(g_selected.empty());
}

TEST_F(GuiDropdown, AListThatGrowsWhileOpenIsPlacedAgainOnTheScreen)
{
    CVlmGuiDropdown* dropdown = MakeDropdown();
    ASSERT_NE(dropdown, nullptr);
    Click(440, 30);
    ASSERT_TRUE(dropdown->IsOpen());
    CVlmGuiScrollArea* list = dropdown->GetList();
    // At x 380 a width of 150 would reach 530. The list has to move left to 480 - 150 = 330 while
    // its y stays 40.
    list->Resize({150.0f, 80.0f}, kGuiAnchorTopLeft, false, false);
    const SVlmGuiRect rect = list->GetGlobalRect();
    EXPECT_EQ(CVector2f(rect.x, rect.y), CVector2f(330.0f, 40.0f));
}

TEST_F(GuiDropdown, APressOnASiblingClosesTheListAndStillReachesTheSibling)
{
    CVlmGuiDropdown* dropdown = MakeDropdown();
    ASSERT_NE(dropdown, nullptr);
    // The button stands in the same text as the drop-down, so MakeDropdown has to come first.
    CVlmGuiPushButton* sibling = MakeFromFile<CVlmGuiPushButton>("sibling");
    ASSERT_NE(sibling, nullptr);
    int clicks = 0;
    sibling->GetClickedCallbacks().Add(this, [&clicks](CVlmGuiButtonBase*) { ++clicks; });

    Click(440, 30);
    ASSERT_TRUE(dropdown->IsOpen());
    // The point lies on the button, which covers 20 to 100 by 200 to 220. The press that closes
    // the list must not be swallowed, so the one click still arrives.
    Click(40, 210);
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_FALSE(dropdown->GetList()->IsVisible());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(g_selected.empty());
}

TEST_F(GuiDropdown, ReleasingOverRowThreeStoresItAndAQuietIndexRunsNothing)
{
    CVlmGuiDropdown* dropdown = MakeDropdown();
    ASSERT_NE(dropdown, nullptr);
    // Row 0 instead of 7 keeps the grid box unscrolled, so row 3 is in view when the list opens.
    dropdown->SetSelectedIndexQuiet({0, 0});
    Click(440, 30);
    ASSERT_TRUE(dropdown->IsOpen());
    EXPECT_EQ(dropdown->GetGridBox()->GetPosition().y, 0.0f) << "row 0 shows without scrolling";
    const CVector2i row = RowPoint(dropdown, 3);
    // The press alone chooses nothing and must not count as a press elsewhere; the choice is made
    // on the release.
    Feed({ScrollMove(row.x, row.y), ScrollPress(row.x, row.y)});
    EXPECT_TRUE(dropdown->IsOpen()) << "a press on the list keeps it open";
    Feed({ScrollRelease(row.x, row.y)});
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(dropdown->GetSelectedIndex(), CVector2i(0, 3));
    // One release, recorded by both selection statements.
    EXPECT_EQ(g_selected, (std::vector<int32_t>{3, 3}));
    // The stored index changes at once, but the active item is bound to its new row only in the
    // next data pass.
    Frame();
    EXPECT_EQ(Shown(dropdown), "row 3");

    g_selected.clear();
    SVlmGuiProperty selectedIndex;
    selectedIndex.tokenId = LookupToken("selectedindex");
    // The second component is the row. Setting the property is quiet: the index changes and no
    // selection statement runs.
    selectedIndex.value.Set(CVector2i(0, 2));
    ASSERT_TRUE(dropdown->SetProperty(selectedIndex));
    EXPECT_EQ(dropdown->GetSelectedIndex(), CVector2i(0, 2));
    EXPECT_EQ(Shown(dropdown), "row 3") << "until the next data pass";
    Frame();
    EXPECT_EQ(Shown(dropdown), "row 2");
    EXPECT_TRUE(g_selected.empty());
    EXPECT_EQ(g_expanded.size(), 1u);
}

TEST_F(GuiDropdown, SettingUpTheItemsAgainKeepsOneSelectionPerRelease)
{
    CVlmGuiDropdown* dropdown = MakeDropdown();
    ASSERT_NE(dropdown, nullptr);
    CVlmPtr<CVlmGuiDataModel> model = MakeGuiArrayDataModel(&Rows());
    int selections = 0;
    // Counts through a callback as well, because the statements alone already give two entries for
    // one choice.
    dropdown->GetSelectionCallbacks().Add(this, [&selections](CVlmGuiDropdown*) { ++selections; });
    dropdown->SetupItems(model.Get(), {}, {}, {});
    // Setting up a second time replaces the items. Anything the drop-down connected the first time
    // must not stay connected, or one release would select twice.
    dropdown->SetupItems(model.Get(), {}, {}, {});
    Frame();
    EXPECT_EQ(Shown(dropdown), "row 7") << "a new active item follows the selection";

    Click(440, 30);
    // Opening scrolled the grid box to -80 for row 7, so the middle of row 6, at 130, shows at 50
    // in the 80 high view.
    const CVector2i row = RowPoint(dropdown, 6);
    Feed({ScrollMove(row.x, row.y), ScrollPress(row.x, row.y)});
    Feed({ScrollRelease(row.x, row.y)});
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(g_selected, (std::vector<int32_t>{6, 6}));
}

TEST_F(GuiDropdown, APartMissingIsNeverHitNorReached)
{
    CVlmGuiDropdown* dropdown = MakeDropdown("");
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->GetActiveItem(), nullptr);
    // The point is inside the drop-down's own 60 by 20, yet it is not hit: only its active item
    // and the open grid box count.
    EXPECT_FALSE(dropdown->HitTest({10.0f, 10.0f})) << "no active item";
    // Unscrolled, the grid box lies below the drop-down.
    dropdown->SetSelectedIndexQuiet({0, 0});
    dropdown->Toggle();
    // HitTest takes coordinates local to the drop-down, hence the mapping. On the screen the open
    // list covers 380 to 480 by 40 to 120.
    EXPECT_TRUE(dropdown->HitTest(dropdown->MapFromGlobal({400.0f, 50.0f}))) << "the open grid box";
    EXPECT_FALSE(dropdown->HitTest({10.0f, 10.0f}));
    dropdown->Toggle();

    // Without list opening only flips the flag; no statement has anything to run on.
    CVlmGuiDropdown* noList = MakeFromFile<CVlmGuiDropdown>("no_list");
    ASSERT_NE(noList, nullptr);
    EXPECT_EQ(noList->GetList(), nullptr);
    EXPECT_FALSE(noList->HitTest({10.0f, 10.0f}));
    noList->Toggle();
    EXPECT_TRUE(noList->IsOpen());
    EXPECT_FALSE(noList->HitTest({10.0f, 10.0f}));
    CVlmPtr<CVlmGuiDataModel> model = MakeGuiArrayDataModel(&Rows());
    // Without a list there is no grid box to fill, so the model is accepted and nothing is set up.
    noList->SetupItems(model.Get(), {}, {}, {});
    EXPECT_EQ(noList->GetGridBox(), nullptr);
    noList->Toggle();

    // A list over something else than a grid box opens, with nothing to show.
    CVlmGuiDropdown* plain = MakeFromFile<CVlmGuiDropdown>("plain_list");
    ASSERT_NE(plain, nullptr);
    // Reported once, when the widget was made; opening the list below does not depend on it.
    EXPECT_EQ(Errors("scrollareas 'plain' scrollwidget not of type gridbox"), 1);
    plain->Toggle();
    EXPECT_TRUE(plain->GetList()->IsVisible());
    EXPECT_EQ(plain->GetGridBox(), nullptr);
    EXPECT_FALSE(plain->HitTest({10.0f, 10.0f}));
    // Closed again like the two before, because the popup list checked next belongs to the whole
    // context.
    plain->Toggle();
    EXPECT_EQ(context->GetPopupList(0).size(), 0u);
}

TEST_F(GuiDropdown, DestroyingAnOpenDropdownLeavesNoFilterOrPopupBehind)
{
    CVlmGuiDropdown* dropdown = MakeDropdown();
    ASSERT_NE(dropdown, nullptr);
    Click(440, 30);
    ASSERT_TRUE(dropdown->IsOpen());
    // The list is still a popup and the drop-down still watches for presses elsewhere. Both
    // registrations have to go with it, and the pointer must not be used from here on.
    CVlmGuiWidget::Destroy(dropdown);
    Frame();
    EXPECT_TRUE(context->GetPopupList(0).empty());
    // A press afterwards finds no filter of the freed drop-down.
    Click(40, 210);
}
