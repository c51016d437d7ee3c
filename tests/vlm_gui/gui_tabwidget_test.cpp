// Tabbed pages: a tab widget made from a file with three tabs, choosing a tab, the index rules of
// the tab bar and the stacked widget, and the parts a description fails to give.
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_tabwidget.h"

namespace
{

// Builds tab widgets from description text and checks how the tab bar, the stacked pages and the
// tab widget joining them stay in step. The tests compose a body from these parts and numbered
// tabs, and the fixture turns it into a live widget. State is then compared as short strings, one
// letter per tab or page, and as lists of callbacks in the order they fired. Later tests change
// the bar or the pages directly, or destroy parts, to see which indices and pointers follow.
constexpr const char* kParts = "  tabbar_widget = { tabbar = { name = \"bar\" } }\n"
                               "  content_widget = { stackedwidget = { name = \"pages\" } }\n";

// Gives the button and page of one tab the same number, so a mismatched pair shows up in the
// names: Tab(2) makes button2 and page2.
std::string Tab(int i)
{
    const std::string n = std::to_string(i);
    return "  addtab = {\n    tabbutton = { checkbutton = { name = \"button" + n +
           "\" } }\n    tabcontent = { widget = { name = \"page" + n + "\" } }\n  }\n";
}

class TabWidgetTest : public CGuiFileTest
{
protected:
    // Wraps the body in a tabwidget named "tabs", the name the expected error messages quote.
    // Returns null unless the text resolves to exactly one child and that child is created as a
    // tab widget, so callers assert on the result first.
    CVlmGuiTabWidget* Make(const std::string& body)
    {
        const std::string text = "tabwidget = {\n  name = \"tabs\"\n" + body + "}\n";
        Read(text.c_str());
        SVlmGuiOptimizedDesc optimized;
        Factory().ResolveDesc(*Root(), optimized);
        if (optimized.children.GetSize() != 1)
            return nullptr;
        return dynamic_cast<CVlmGuiTabWidget*>(Factory().CreateWidget(optimized.children[0], nullptr));
    }

    // "v" for a shown page, "-" for a hidden one.
    static std::string Shown(const CVlmGuiStackedWidget* pages)
    {
        std::string shown;
        for (int i = 0; i < pages->GetPageCount(); ++i)
            shown += pages->GetPage(i)->IsHiddenBySelf() ? "-" : "v";
        return shown;
    }

    // "x" for a checked button, "o" for an unchecked one, in tab order.
    static std::string Checked(const CVlmGuiTabBar* bar)
    {
        std::string checked;
        for (int i = 0; i < bar->GetTabCount(); ++i)
            checked += bar->GetButton(i)->IsChecked() ? "x" : "o";
        return checked;
    }
};

} // namespace

TEST_F(TabWidgetTest, ThreeTabsShowTheFirstPageAndCheckingAButtonShowsItsPageOnce)
{
    CVlmGuiTabWidget* tabs = Make(kParts + Tab(0) + Tab(1) + Tab(2));
    ASSERT_NE(tabs, nullptr);
    CVlmGuiTabBar* bar = tabs->GetTabBar();
    CVlmGuiStackedWidget* pages = tabs->GetContent();
    ASSERT_TRUE(bar && pages);
    EXPECT_EQ(ChildNames(tabs), "bar pages");
    EXPECT_EQ(ChildNames(bar), "button0 button1 button2");
    EXPECT_EQ(ChildNames(pages), "page0 page1 page2");
    EXPECT_EQ(bar->GetCurrentIndex(), 0);
    EXPECT_EQ(pages->GetCurrentIndex(), 0);
    EXPECT_EQ(Shown(pages), "v--");
    EXPECT_EQ(Checked(bar), "xoo");

    std::vector<std::string> told;
    bar->GetCurrentTabChangedCallbacks().Add(
        this, [&](CVlmGuiTabBar* b) { told.push_back("bar " + std::to_string(b->GetCurrentIndex())); });
    pages->GetCurrentPageChangedCallbacks().Add(
        this,
        [&](CVlmGuiStackedWidget* p) { told.push_back("pages " + std::to_string(p->GetCurrentIndex())); });
    tabs->GetCurrentTabChangedCallbacks().Add(this, [&](CVlmGuiTabWidget*) { told.push_back("tabs"); });

    // The tab widget subscribed to the bar first, so its content and subscribers hear first.
    bar->GetButton(2)->SetChecked(true);
    EXPECT_EQ(Checked(bar), "oox");
    EXPECT_EQ(Shown(pages), "--v");
    // Checking button2 switches the pages before the tab widget tells its own subscribers. The
    // test's bar callback comes last because it was added after the tab widget had been made.
    EXPECT_EQ(told, (std::vector<std::string>{"pages 2", "tabs", "bar 2"}));

    // Unchecking the current button is refused by the group and changes no tab.
    told.clear();
    bar->GetButton(2)->SetChecked(false);
    bar->SetCurrentIndex(1);
    EXPECT_EQ(Checked(bar), "oxo");
    EXPECT_EQ(Shown(pages), "-v-");
    // The list was cleared before the refused uncheck, so a notification from that call would
    // appear here as an extra entry.
    EXPECT_EQ(told, (std::vector<std::string>{"pages 1", "tabs", "bar 1"}));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

TEST_F(TabWidgetTest, IndicesOutOfRangeAreIgnoredAndMinusOneOnlyByAnEmptyBar)
{
    CVlmGuiTabWidget* tabs = Make(kParts + Tab(0) + Tab(1) + Tab(2));
    ASSERT_NE(tabs, nullptr);
    CVlmGuiTabBar* bar = tabs->GetTabBar();
    CVlmGuiStackedWidget* pages = tabs->GetContent();
    int told = 0;
    bar->GetCurrentTabChangedCallbacks().Add(this, [&](CVlmGuiTabBar*) { ++told; });
    // Three tabs make 0 to 2 valid, so 3 tests the first index past the end. While tabs exist, -1
    // cannot be used to clear the selection.
    for (int index : {5, 3, -1, -7})
    {
        bar->SetCurrentIndex(index);
        pages->SetCurrentIndex(index);
        EXPECT_EQ(bar->GetCurrentIndex(), 0) << index;
        EXPECT_EQ(pages->GetCurrentIndex(), 0) << index;
    }
    EXPECT_EQ(told, 0);
    EXPECT_EQ(Shown(pages), "v--");

    CVlmGuiTabBar* empty = new CVlmGuiTabBar(context);
    empty->SetParent(context->GetDefaultLayer());
    empty->SetCurrentIndex(0);
    // With no tabs even index 0 is out of range, so the bar stays at -1.
    EXPECT_EQ(empty->GetCurrentIndex(), -1);
    empty->SetCurrentIndex(-1);
    EXPECT_EQ(empty->GetCurrentIndex(), -1);
}

TEST_F(TabWidgetTest, InsertingInFrontOfTheCurrentTabKeepsTheIndexAndShowsOnlyOnePage)
{
    CVlmGuiTabWidget* tabs = Make(kParts + Tab(0) + Tab(1));
    ASSERT_NE(tabs, nullptr);
    CVlmGuiTabBar* bar = tabs->GetTabBar();
    CVlmGuiStackedWidget* pages = tabs->GetContent();
    bar->SetCurrentIndex(1);
    ASSERT_EQ(Shown(pages), "-v");

    CVlmGuiWidget* front = new CVlmGuiWidget(context);
    front->SetName("front");
    EXPECT_EQ(pages->AddWidget(0, front), 0);
    // The index is kept, not the page: 1 meant page1 before the insertion and means page0 after
    // it, so the visible page changes.
    EXPECT_EQ(pages->GetCurrentIndex(), 1);
    // Child order and page order differ here: the new page is the last child although it is page
    // 0.
    EXPECT_EQ(ChildNames(pages), "page0 page1 front");
    EXPECT_EQ(pages->GetPage(1)->GetName(), "page0");
    EXPECT_EQ(Shown(pages), "-v-");

    CVlmGuiCheckButton* button = new CVlmGuiCheckButton(context);
    // A negative position is clamped to the front, hence the returned 0.
    EXPECT_EQ(bar->AddTab(-3, button), 0);
    EXPECT_EQ(bar->GetCurrentIndex(), 1);
    EXPECT_EQ(bar->GetButton(0), button);
    // Past the end appends.
    CVlmGuiCheckButton* last = new CVlmGuiCheckButton(context);
    EXPECT_EQ(bar->AddTab(9, last), 3);
}

TEST_F(TabWidgetTest, AMissingPartIsLoggedAndLeavesNothingHalfMade)
{
    struct SCase
    {
        std::string body;
        const char* message;
        // Expected number of tabs in the bar, or -1 when there is no bar at all.
        int tabs;
        const char* children;
    };
    const std::string noContent = "  addtab = { tabbutton = { checkbutton = { name = \"lonely\" } } }\n";
    const std::string noButton = "  addtab = { tabcontent = { widget = { name = \"orphan\" } } }\n";
    // In the first case the incomplete tab is dropped together with its button while the following
    // tab is still made, which leaves one tab and no stray child.
    const SCase cases[] = {
        {kParts + noContent + Tab(1), "Unable to create tabcontent for tabwidget 'tabs'", 1, "bar pages"},
        {kParts + noButton, "Unable to create tabbutton for tabwidget 'tabs'", 0, "bar pages"},
        // Without a tab bar the made button and page stay where they were made.
        {"  content_widget = { stackedwidget = { name = \"pages\" } }\n" + Tab(0),
         "Unable to create tabbar_widget for tabwidget 'tabs'", -1, "pages button0 page0"},
        {"  tabbar_widget = { tabbar = { name = \"bar\" } }\n" + Tab(0),
         "Unable to create content_widget for tabwidget 'tabs'", 0, "bar button0 page0"},
    };
    for (const SCase& c : cases)
    {
        NewContext();
        CVlmGuiTabWidget* tabs = Make(c.body);
        ASSERT_NE(tabs, nullptr) << c.message;
        EXPECT_EQ(Errors(c.message), 1) << c.message;
        EXPECT_EQ(tabs->GetTabBar() ? tabs->GetTabBar()->GetTabCount() : -1, c.tabs) << c.message;
        EXPECT_EQ(ChildNames(tabs), c.children) << c.message;
        if (tabs->GetContent())
        {
            // A missing bar is coded as -1 but still means no pages, since a tab's page is not
            // added without its bar.
            EXPECT_EQ(tabs->GetContent()->GetPageCount(), c.tabs < 0 ? 0 : c.tabs) << c.message;
        }
    }
}

TEST_F(TabWidgetTest, PartsThatLeaveAreForgotten)
{
    CVlmGuiTabWidget* tabs = Make(kParts + Tab(0) + Tab(1) + Tab(2));
    ASSERT_NE(tabs, nullptr);
    CVlmGuiTabBar* bar = tabs->GetTabBar();
    CVlmGuiCheckButton* second = bar->GetButton(1);
    CVlmGuiWidget::Destroy(bar->GetButton(0));
    EXPECT_EQ(bar->GetTabCount(), 2);
    // Removing the first button moves the others down, so the former index 1 is now 0.
    EXPECT_EQ(bar->GetButton(0), second);
    CVlmGuiWidget::Destroy(tabs->GetContent());
    // The pointer must be cleared by Destroy itself, before the deferred deletions run.
    EXPECT_EQ(tabs->GetContent(), nullptr);
    context->ProcessDeferredDeletions();
    // The tab still changes; the pages it would have shown are gone with the content.
    int told = 0;
    tabs->GetCurrentTabChangedCallbacks().Add(this, [&](CVlmGuiTabWidget*) { ++told; });
    // Two buttons remain, so 1 is the last valid index.
    bar->SetCurrentIndex(1);
    EXPECT_EQ(bar->GetCurrentIndex(), 1);
    EXPECT_EQ(told, 1);
}
