// The search popup on the shipped tools_gui_search.gui: what hides it and what does not, popup and
// focus bookkeeping, the keys of its edit box, and a reload to a file without the popup.
#include "tests/vlm_gui/tools_gui_support.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/tools_gui/tools_search.h"
#include "vlm_gui/tools_gui/tools_search_widget.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using VlmTools::CSearch;
using VlmTools::SSearchEntry;

// Differs from CSearchWidget::kKeyReturn, which confirms the selection; this key must leave the
// popup open and choose nothing.
constexpr int32_t kKeypadEnter = 0x40000058;

// Holds one search popup over a GUI with a single clickable widget. `other` covers 80 by 80 units
// from the origin and Open puts the popup at x 200, so a point such as 10, 10 lies on `other` and
// outside the popup.
class ToolsSearchWidgetTest : public CToolsGuiTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since Make and the search both need the context it provides.
        CToolsGuiTest::SetUp();
        other = Make("other", nullptr, {80.0f, 80.0f}, {0.0f, 0.0f});
        other->SetTransparent(false);
        other->SetFocusPolicy(kGuiFocusPolicyClick);
        search = std::make_unique<CSearch>(context, CSearch::DENSITY_NORMAL);
    }
    void TearDown() override
    {
        // The search was built on the context, so it goes before the base tears that down.
        // Resetting is harmless when a test has already destroyed it.
        search.reset();
        CToolsGuiTest::TearDown();
    }

    // Opens the popup with three entries, alpha at index 0, beta at 1 and gamma at 2. Choosing one
    // appends its text to `chosen`. May be called again while the popup is already shown.
    void Open()
    {
        CSearch::SOpenOptions options;
        options.position = CVector2f(200.0f, 100.0f);
        search->Open(
            [this](CVlmArray<SSearchEntry>& out)
            {
                // `text` is captured by value and points at a string literal, so the callback can
                // still use it long after the loop has ended.
                for (const char* text : {"alpha", "beta", "gamma"})
                    out.Add({text, "a letter", [this, text] { chosen.push_back(text); }});
            },
            options);
        // One data pass binds the results' model, the next makes their buttons.
        Step();
        Step();
    }

    // Null once a reload has failed to find the popup, which is why IsShown tests the pointer
    // before asking for visibility.
    CVlmGuiWidget* Root() const { return search->GetWidget()->GetWidgetBase(); }
    bool IsShown() const { return Root() && Root()->IsVisible(); }
    // Counts occurrences instead of looking for one, so a popup registered twice shows up as 2.
    int PopupCount() const
    {
        auto& list = context->GetPopupList(0);
        return static_cast<int>(std::count(list.begin(), list.end(), Root()));
    }
    static CVector2i CentreOf(const CVlmGuiWidget* widget)
    {
        const SVlmGuiRect rect = widget->GetGlobalRect();
        return {int(rect.x + rect.width / 2), int(rect.y + rect.height / 2)};
    }
    // Sets the polled mouse position as well as the position in the events, so that both agree.
    // Press and release are fed separately, as two rounds of input.
    void Press(CVector2i at)
    {
        mouse.position = at;
        Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_LEFT, at.x, at.y)});
        Feed({MouseInput(MOUSE_EVENT_TYPE_RELEASED, MOUSE_BUTTON_LEFT, at.x, at.y)});
    }

    CRecordingWidget* other = nullptr;
    std::unique_ptr<CSearch> search;
    std::vector<std::string> chosen;
};

TEST_F(ToolsSearchWidgetTest, TheShippedFileBuildsTheBoundPopup)
{
    ASSERT_NE(Root(), nullptr);
    EXPECT_FALSE(IsShown()) << "built hidden";
    ASSERT_NE(search->GetWidget()->GetEditbox(), nullptr);
    Open();
    EXPECT_TRUE(IsShown());
    EXPECT_EQ(Root()->GetGlobalRect().x, 200.0f);
    EXPECT_EQ(context->GetFocusWidget(), search->GetWidget()->GetEditbox()) << "typing goes to the words";
    auto* grid = Root()->FindChild<CVlmGuiGridBox>("results");
    ASSERT_NE(grid, nullptr);
    // Index 2 is the last of the three entries, so finding it shows that the data passes in Open
    // got through the whole list.
    ASSERT_NE(CSearchWidget::FindResultItem(grid, 2), nullptr) << "one button per result";
}

TEST_F(ToolsSearchWidgetTest, PressesInsideNeverHideTheWheelOutsideDoes)
{
    Open();
    auto* grid = Root()->FindChild<CVlmGuiGridBox>("results");
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(CSearchWidget::FindResultItem(grid, 2), nullptr);
    Press(CentreOf(search->GetWidget()->GetEditbox()));
    EXPECT_TRUE(IsShown()) << "a click on the edit box";
    const CVector2i body = CentreOf(Root());
    // Below the results, inside the scaled popup.
    Press({body.x, body.y + 20});
    EXPECT_TRUE(IsShown()) << "a click on the popup's body";

    // The clicks above have been journalled too; clearing leaves only what the wheel causes.
    journal.Clear();
    mouse.position = {10, 10};
    // A wheel turn is fed as a press of the wheel button with a step of -1. It has no matching
    // release.
    Feed({MouseInput(MOUSE_EVENT_TYPE_PRESSED, MOUSE_BUTTON_WHEEL, 10, 10, -1)});
    EXPECT_FALSE(IsShown());
    EXPECT_EQ(journal.Texts({VlmGui::EVENT_MOUSE_WHEEL}), std::vector<std::string>{"other:16"})
        << "the wheel still reaches the widget under it";
    EXPECT_EQ(PopupCount(), 0);
    // Hiding by an outside press differs here from Escape, which leaves no entries behind.
    EXPECT_EQ(search->GetEntries().GetSize(), 3) << "hiding keeps the entries";
}

// The first press hides the popup through the child, the second through its parent. A popup that
// remembered the last event by address alone could take the second press for the one it had
// already handled and stay open.
TEST_F(ToolsSearchWidgetTest, APressOnTheParentOfWhatHidItLastTimeHidesItAgain)
{
    // Presses are made at one place on the stack, so the second may come at the first one's address.
    CRecordingWidget* parent = Make("parent", nullptr, {100.0f, 100.0f}, {10.0f, 200.0f});
    parent->SetTransparent(false);
    CRecordingWidget* child = Make("child", parent, {40.0f, 40.0f}, {0.0f, 0.0f});
    child->SetTransparent(false);
    Open();
    Press(CentreOf(child));
    ASSERT_FALSE(IsShown());
    Open();
    ASSERT_TRUE(IsShown());
    const SVlmGuiRect rect = parent->GetGlobalRect();
    // Ten units in from the parent's far corner is well outside the child, which takes up only the
    // first 40 of the parent's 100 units each way. The press therefore lands on the parent itself.
    Press({int(rect.x + rect.width - 10), int(rect.y + rect.height - 10)});
    EXPECT_FALSE(IsShown());
}

TEST_F(ToolsSearchWidgetTest, APressOnNothingAfterOneThePopupsBodyTookHidesIt)
{
    // A body that takes its presses, as one that keeps clicks from what lies below: the first press
    // ends at the popup, whose parent is the root that a press on nothing reaches next, made at the
    // first one's place on the stack.
    struct SPressTaker : CVlmGuiEventFilter
    {
        bool Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t) override
        {
            // Only presses are taken; releases and other events carry on as usual.
            return event.GetType() == VlmGui::EVENT_MOUSE_PRESS;
        }
    } taker;
    Open();
    const uint64_t handle = Root()->AddEventFilter(&taker);
    const CVector2i body = CentreOf(Root());
    Press({body.x, body.y + 20});
    EXPECT_TRUE(IsShown()) << "a press on the body";
    // Far beyond `other`, which ends at 80, 80, and beyond the popup's body.
    Press({620, 460});
    EXPECT_FALSE(IsShown()) << "a press on nothing";
    // The filter is a local and the popup outlives it, so it has to be unhooked before the test
    // returns. The checks since it was added are EXPECTs, which do not return early and skip this
    // line.
    Root()->RemoveEventFilter(&taker, handle);
}

TEST_F(ToolsSearchWidgetTest, AClickOnAResultChoosesIt)
{
    Open();
    auto* grid = Root()->FindChild<CVlmGuiGridBox>("results");
    ASSERT_NE(grid, nullptr);
    // With no filter typed the results keep the order of the entries, so index 1 is beta.
    CVlmGuiWidget* beta = CSearchWidget::FindResultItem(grid, 1);
    ASSERT_NE(beta, nullptr);
    Press(CentreOf(beta));
    EXPECT_EQ(chosen, std::vector<std::string>{"beta"});
    EXPECT_FALSE(IsShown());
}

TEST_F(ToolsSearchWidgetTest, OpeningTwiceRegistersOnePopup)
{
    Open();
    // There is no Close in between, so the second Open meets a popup that is already registered. A
    // single Close must then be enough to remove it.
    Open();
    EXPECT_EQ(PopupCount(), 1);
    search->Close();
    EXPECT_EQ(PopupCount(), 0);
}

TEST_F(ToolsSearchWidgetTest, TheEditBoxKeysDriveTheSearch)
{
    Open();
    Feed({KeyInput(CSearchWidget::kKeyDown, 0)});
    // One Down lands on beta, and the Return further below chooses that same entry. The keypad key
    // in between must not move the selection.
    EXPECT_EQ(search->GetSelectedIndex(), 1);
    Feed({KeyInput(kKeypadEnter, 0)});
    EXPECT_TRUE(IsShown()) << "the keypad's Enter is the edit box's";
    EXPECT_TRUE(chosen.empty());
    Feed({KeyInput(CSearchWidget::kKeyReturn, 0)});
    EXPECT_EQ(chosen, std::vector<std::string>{"beta"});
    Open();
    Feed({KeyInput(CSearchWidget::kKeyEscape, 0)});
    EXPECT_FALSE(IsShown());
    // Escape drops the entries along with the popup.
    EXPECT_EQ(search->GetEntries().GetSize(), 0);
}

TEST_F(ToolsSearchWidgetTest, TypingSearches)
{
    Open();
    Feed({TextInput("gam")});
    EXPECT_EQ(search->GetFilterText(), "gam");
    // Without a filter gamma comes last, at index 2; the typed words bring it to the front.
    EXPECT_EQ(search->GetResults()[0]->text, "gamma");
}

TEST_F(ToolsSearchWidgetTest, HidingGivesBackOnlyTheFocusItTook)
{
    // Gives the popup a known widget to take the focus from and hand it back to.
    context->SetFocus(other, 0, VlmGui::FOCUS_MOUSE);
    Open();
    ASSERT_EQ(context->GetFocusWidget(), search->GetWidget()->GetEditbox());
    search->Close();
    EXPECT_EQ(context->GetFocusWidget(), other) << "focus inside the popup goes back";

    CRecordingWidget* elsewhere = Make("elsewhere", nullptr, {20.0f, 20.0f}, {300.0f, 400.0f});
    elsewhere->SetFocusPolicy(kGuiFocusPolicyClick);
    Open();
    // The popup took the focus from `other` on opening, so handing it back blindly would land on
    // `other` and steal it from the widget the user has moved to.
    context->SetFocus(elsewhere, 0, VlmGui::FOCUS_MOUSE);
    search->Close();
    EXPECT_EQ(context->GetFocusWidget(), elsewhere) << "focus outside stays where it is";
}

TEST_F(ToolsSearchWidgetTest, AReloadWithoutThePopupShowsNothing)
{
    CLogCapture log;
    // Mounted last, so its file stands in front of the shipped one.
    CTempFolder replacement;
    // Uses the same virtual path as the shipped file but names its widget differently, so the file
    // loads while the lookup of 'search' fails.
    replacement.Write("gui/applicationutils/tools_gui_search.gui",
                      "widget = { name = \"something_else\" }\n");
    MountVfsDirectory(replacement.path.c_str());
    RefreshVfsSearchPath();
    LoadFolder();
    // From here on the search lives without a widget tree, and each call below has to cope with a
    // null root and edit box.
    EXPECT_FALSE(search->GetWidget()->Reload());
    EXPECT_EQ(Root(), nullptr);
    EXPECT_EQ(search->GetWidget()->GetEditbox(), nullptr) << "no pointer into the destroyed tree";
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Could not find widget 'search'"));
    Open();
    search->MoveSelection(1);
    search->ClearFilter();
    search->Close();
    // Root() is null here, so this counts null entries: opening without a popup must not have
    // registered one.
    EXPECT_EQ(PopupCount(), 0);
    // Destroying the search with the popup's filters gone is what AddressSanitizer watches.
    search.reset();
}

} // namespace
