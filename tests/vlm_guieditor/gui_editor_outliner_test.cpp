// The Outliner: its rows and labels over two files, the filter and its steps, the active file (also
// of a description without a file of its own), refreshes that keep expansion and stay quiet, moves by
// drag, row marks, the item menu and the data functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/vlm_core/editor_spy.h"
#include "tests/vlm_guieditor/gui_editor_test_support.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_guieditor/gui_editor_outliner.h"
#include "vlm_guieditor/gui_editor_properties.h"
#include "vlm_localize/localize.h"

namespace
{
using GuiEditor::CVlmGuiEditorOutliner;
using GuiEditor::SDescTreeNode;
using Path = CVlmGuiTree::Path;
using Percent2 = CVlmGuiPercentValue<2, float>;

// A type with a block and a child; a file widget with a template use, a typed child with a block
// override, a button and moves' siblings A, B, C with a child of A.
constexpr const char* kFixture =
    "types fixture {\n"
    "  type fixture_panel = widget {\n"
    "    block \"caption\" { frame = 1 }\n"
    "    widget = { name = \"inner\" }\n"
    "  }\n"
    "}\n"
    "widget = {\n"
    "  name = \"top\"\n"
    "  template shared_style { alpha = 0.5 }\n"
    "  fixture_panel = { name = \"child\" blockoverride \"caption\" { frame = 2 } }\n"
    "  button = { name = \"ok\" }\n"
    "  widget = { name = \"okay\" }\n"
    "  widget = { name = \"A\" widget = { name = \"A1\" } }\n"
    "  widget = { name = \"B\" }\n"
    "  widget = { name = \"C\" }\n"
    "}\n";
constexpr const char* kOtherFile = "gui/other.gui";
constexpr const char* kOther = "widget = { name = \"second\" }\n";

class GuiEditorOutliner : public CGuiEditorFixtureTest
{
protected:
    // The extra files have to be listed before SetUp loads them. The row file supplies a bare row
    // with an "item_label", which lets a test fill a row without opening the editor's window.
    GuiEditorOutliner() : CGuiEditorFixtureTest(kFixture)
    {
        extraFiles.push_back({kOtherFile, kOther});
        extraFiles.push_back(
            {"gui/row.gui", "widget = { name = \"row\" editor_label = { name = \"item_label\" } }\n"});
        AddOutlinerFiles(extraFiles);
    }
    // The base has to run first, since the factory, the context and the editor are used right
    // after it.
    void SetUp() override
    {
        CGuiEditorFixtureTest::SetUp();
        // A file the factory already knows is skipped, so it is not read a second time under new
        // descriptions.
        for (const auto& [path, text] : extraFiles)
            if (!Factory().FindGuiAsset(path.c_str()))
                LoadGuiFolder(context, false, "gui", {}, path.c_str());
        outliner = editor->GetOutlinerPanel();
        ASSERT_NE(outliner, nullptr);
    }

    // Shows the fixture's file alone: a selection in it makes it the active file.
    void ShowFixture() { editor->SelectDescription(IdOf(Top()), true, true, false); }
    // Follows the index path from the roots down: a path of {0, 2} takes root 0 and then its child
    // 2. An id without a row has an empty path and gives null. The pointer leads into the
    // outliner's own arrays, so fetch it again after anything that refreshes the rows.
    const SDescTreeNode* Node(uint64_t id)
    {
        const Path path = GuiEditor::FindItemPath(outliner->GetRootItems(), id);
        const SDescTreeNode* node = nullptr;
        const CVlmArray<SDescTreeNode>* level = &outliner->GetRootItems();
        for (int index : path)
        {
            node = &(*level)[index];
            level = &node->children;
        }
        return node;
    }
    // The description needs a row in the current tree; the result of Node is used without a null
    // check.
    std::vector<std::string> ChildNames(const SVlmGuiFileDesc& description)
    {
        std::vector<std::string> names;
        for (const SDescTreeNode& child : Node(IdOf(description))->children)
            names.push_back(child.value.Name.c_str());
        return names;
    }
    // Depth first, a parent before its children, which is the order the rows have on screen when
    // all are expanded. The depth itself is not kept.
    static void Flatten(const CVlmArray<SDescTreeNode>& nodes, std::vector<std::pair<int, std::string>>& out)
    {
        for (const SDescTreeNode& node : nodes)
        {
            out.emplace_back(node.value.Kind, node.value.Name.c_str());
            Flatten(node.children, out);
        }
    }
    std::vector<std::pair<int, std::string>> Rows()
    {
        std::vector<std::pair<int, std::string>> rows;
        Flatten(outliner->GetRootItems(), rows);
        return rows;
    }
    // The roots are the files, so this tells which files the tree shows at the moment.
    std::vector<std::string> RootNames()
    {
        std::vector<std::string> names;
        for (const SDescTreeNode& node : outliner->GetRootItems())
            names.push_back(node.value.Name.c_str());
        return names;
    }
    std::vector<std::string> TopOrder() { return ChildNames(Top()); }

    CVlmGuiEditorOutliner* outliner = nullptr;
};

// Builds the coloured part of an expected label: bold inside, colour outside, with a fixed opacity
// of 0.7. The nesting order matters because labels are compared as whole strings.
CString Bold(float r, float g, float b, const CString& text)
{
    return FormatTextColor(r, g, b, 0.7f, FormatTextBold(text));
}
} // namespace

TEST_F(GuiEditorOutliner, RowsFollowTheFileWithKindsAndColouredLabels)
{
    ShowFixture();
    // The kinds seen here are 0 for a file, 1 for a widget, 2 for a template, 3 for a type, 5 for
    // a block and 6 for a block override. Plain properties such as alpha or frame get no row.
    const std::vector<std::pair<int, std::string>> expected = {{0, "gui/fixture.gui"},
                                                               {3, "fixture_panel"},
                                                               {5, "caption"},
                                                               {1, "inner"},
                                                               {1, "top"},
                                                               {2, "shared_style"},
                                                               {1, "child"},
                                                               {6, "caption"},
                                                               {1, "ok"},
                                                               {1, "okay"},
                                                               {1, "A"},
                                                               {1, "A1"},
                                                               {1, "B"},
                                                               {1, "C"}};
    EXPECT_EQ(Rows(), expected);

    // A file's label is coloured as a whole. The others colour just the bracketed keyword and
    // leave the name plain; for a type the bracket holds what it is built on, here "widget".
    const struct
    {
        uint64_t id;
        CString label;
    } labels[] = {
        {IdOf(Factory().FindGuiAsset(kFixtureFile)->root), Bold(1.0f, 1.0f, 0.5f, "gui/fixture.gui")},
        {IdOf(*Factory().FindType("fixture_panel")), Bold(1.0f, 0.5f, 0.0f, "[widget] ") + "fixture_panel"},
        {IdOf(*Named("child")), Bold(0.5f, 0.5f, 1.0f, "[fixture_panel] ") + "child"},
        {IdOf(*Named("ok")), Bold(0.5f, 0.5f, 1.0f, "[button] ") + "ok"},
    };
    for (const auto& entry : labels)
    {
        const SDescTreeNode* node = Node(entry.id);
        ASSERT_NE(node, nullptr) << entry.label;
        EXPECT_EQ(node->value.Text, entry.label);
    }
    // Child 0 of "top" is the template and child 1 is "child", whose first row is its block
    // override.
    const CVlmArray<SDescTreeNode>& top = Node(IdOf(Top()))->children;
    EXPECT_EQ(top[0].value.Text, Bold(0.5f, 1.0f, 0.5f, "[template] ") + "shared_style");
    EXPECT_EQ(top[1].children[0].value.Text, Bold(1.0f, 0.5f, 0.5f, "[blockoverride] ") + "caption");
}

TEST_F(GuiEditorOutliner, AFilterKeepsMatchesThroughTheirKeywordWithTheRowsOnTheWay)
{
    ShowFixture();
    // No name in the fixture contains "button", so the match comes from the keyword of "ok", and
    // the upper case shows that case is ignored.
    outliner->ApplyFilter("BUTTON");
    const std::vector<std::pair<int, std::string>> kept = {{0, "gui/fixture.gui"}, {1, "top"}, {1, "ok"}};
    EXPECT_EQ(Rows(), kept);
    // Three rows remain but one match is counted: the file and "top" stay merely as the way to
    // "ok".
    EXPECT_EQ(outliner->GetFilterCount(), 1);
    EXPECT_EQ(editor->GetSelectedDescriptionId(), IdOf(*Named("ok"))) << "the first match is selected";

    outliner->ApplyFilter("nothing like it");
    EXPECT_TRUE(outliner->GetRootItems().IsEmpty());
    EXPECT_EQ(outliner->GetFilterCount(), 0);
    EXPECT_FALSE(outliner->HasFilterMatches());
    // Stepping in either direction with an empty match list has to leave the selection alone.
    const uint64_t selected = editor->GetSelectedDescriptionId();
    outliner->StepSearch(false);
    outliner->StepSearch(true);
    EXPECT_EQ(editor->GetSelectedDescriptionId(), selected);
}

TEST_F(GuiEditorOutliner, ReturnWalksTheMatchesAndWrapsBothWays)
{
    ShowFixture();
    const uint64_t ok = IdOf(*Named("ok"));
    const uint64_t okay = IdOf(*Named("okay"));
    // "ok" is contained in both "ok" and "okay", in that order, so there are two matches and the
    // first is selected.
    outliner->ApplyFilter("ok");
    ASSERT_EQ(outliner->GetMatches().GetSize(), 2);
    EXPECT_EQ(editor->GetSelectedDescriptionId(), ok);
    // Applying an unchanged filter steps to the next match instead of searching afresh, so the
    // selection goes ok, okay, ok.
    outliner->ApplyFilter("ok");
    EXPECT_EQ(editor->GetSelectedDescriptionId(), okay);
    outliner->ApplyFilter("ok");
    EXPECT_EQ(editor->GetSelectedDescriptionId(), ok) << "after the last the first follows";
    // The argument true steps backwards; from index 0 of two matches that wraps to index 1.
    outliner->StepSearch(true);
    EXPECT_EQ(editor->GetSelectedDescriptionId(), okay) << "previous from the first is the last";
}

TEST_F(GuiEditorOutliner, TheActiveFileChoosesTheTreeAndSurvivesItsFileBeingReadAgain)
{
    // Files are loaded by now, yet without a selection there is no active file, so even a refresh
    // leaves the tree empty.
    outliner->Refresh(0, true, false);
    EXPECT_TRUE(outliner->GetRootItems().IsEmpty()) << "nothing before a selection";
    ShowFixture();
    EXPECT_EQ(RootNames(), std::vector<std::string>{kFixtureFile});
    // The widget of the other file is reached through its root, where it is the first child.
    CVlmArray<const SVlmGuiFileDesc*> widgets;
    CollectChildDescriptions(Factory(), Factory().FindGuiAsset(kOtherFile)->root, widgets);
    // Selecting in another file moves the active file there, and the fixture's root leaves the
    // tree.
    editor->SelectDescription(IdOf(*widgets[0]), true, true, false);
    EXPECT_EQ(RootNames(), std::vector<std::string>{kOtherFile});

    outliner->SetShowOnlyActiveFile(false);
    // Other loaded files may be listed too, so both names are searched for instead of comparing
    // the whole list.
    const std::vector<std::string> all = RootNames();
    EXPECT_NE(std::find(all.begin(), all.end(), kFixtureFile), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), kOtherFile), all.end());

    outliner->SetShowOnlyActiveFile(true);
    ShowFixture();
    // The forced read builds the file's descriptions anew and nothing is selected afterwards. The
    // refresh has to find the active file again without help from a new selection.
    LoadGuiFolder(context, true, "gui", {}, kFixtureFile);
    outliner->Refresh(0, true, false);
    EXPECT_EQ(RootNames(), std::vector<std::string>{kFixtureFile})
        << "the re-read file is still the active one";
}

// A widget dropped in the editor has no file of its own, one added by "+" the editor's: selecting it
// leaves the tree on the file it stands in.
TEST_F(GuiEditorOutliner, ADescriptionWithoutAFileOfItsOwnKeepsItsAncestorsFile)
{
    // Both kinds of debug data that lead to no file of the tree: none at all, and the file record
    // the editor shares among its own additions.
    const struct
    {
        const char* what;
        SVlmGuiFileRecord* file;
    } cases[] = {
        {"dropped", nullptr},
        {"added by +", GuiEditor::GetGuiEditorSharedFile()},
    };
    for (const auto& c : cases)
    {
        ShowFixture();
        SVlmGuiFileDesc added;
        added.name = "widget";
        added.debugData = SVlmGuiDebugData::Create(0, c.file);
        // Read before the move below, since the description gives up its contents there.
        const uint64_t id = added.debugData->nodeId;
        editor->AddWidgetDescription(std::move(added), IdOf(*Named("B")), {1.0f, 1.0f});
        ASSERT_NE(editor->FindDescription(id), nullptr) << c.what;

        // Without falling back to the file of an ancestor, this selection would empty the tree or
        // switch it to a file that has no rows.
        editor->SelectDescription(id, true, true, true);
        EXPECT_EQ(RootNames(), std::vector<std::string>{kFixtureFile}) << c.what;
        EXPECT_FALSE(GuiEditor::FindItemPath(outliner->GetRootItems(), id).IsEmpty())
            << c.what << ": its row is in the tree";
        // The active file itself is checked as well as the root row, because a later refresh
        // builds the tree from it.
        ASSERT_NE(outliner->GetActiveFile(), nullptr);
        EXPECT_EQ(outliner->GetActiveFile()->fileName, CString(kFixtureFile)) << c.what;
    }
}

TEST_F(GuiEditorOutliner, ARefreshAtAnIdKeepsExpansionAndItsSelectionNoticeReachesNoEditorCall)
{
    // The tree widget is part of the panel's window, so the editor is enabled before the tree is
    // asked for, and disabled again at the end.
    editor->Enable();
    CVlmGuiTree* tree = outliner->GetTree();
    ASSERT_NE(tree, nullptr);
    ShowFixture();
    const Path a1 = GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(*Named("A1")));
    // Opens the rows on the way to A1, A among them. The refresh further down must not fold them.
    tree->ExpandToItem(a1);
    // Selecting in the tree is passed on to the editor; the assertion below makes sure this link
    // works before its silence is tested.
    tree->SelectItem(GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(*Named("B"))));
    ASSERT_EQ(editor->GetSelectedDescriptionId(), IdOf(*Named("B")));

    // The editor's selection moves elsewhere unseen by the tree; a quiet refresh must not move it back.
    editor->SelectDescription(IdOf(*Named("C")), false, true, false);
    // The history is compared besides the selected id: a call that went through and selected the
    // same description would show up here.
    const int history = editor->GetSelectionHistory().ids.GetSize();
    // This refresh rebuilds the rows while the tree widget still has B selected and the editor has
    // C. A notice passed on from the tree would bring B back.
    outliner->Refresh(IdOf(Top()), false, false);
    EXPECT_EQ(editor->GetSelectedDescriptionId(), IdOf(*Named("C")));
    EXPECT_EQ(editor->GetSelectionHistory().ids.GetSize(), history);
    // Dropping the last index turns the path of A1 into the path of its parent A.
    Path a = a1;
    a.EraseRange(a.GetSize() - 1, a.GetSize());
    ASSERT_NE(tree->FindItem(a), nullptr);
    EXPECT_TRUE(tree->FindItem(a)->item.expanded);
    editor->Disable();
}

TEST_F(GuiEditorOutliner, MovesFollowTheDropPlaceAndUndoRestoresTheOrder)
{
    const std::vector<std::string> start = {"shared_style", "child", "ok", "okay", "A", "B", "C"};
    // A stands directly before B, so "above B" is where it already is and nothing is recorded.
    // "Below B" and "onto C" take two changes each. A1 lies inside A, so dropping A onto it is
    // refused.
    const struct
    {
        const char* from;
        const char* to;
        CVlmGuiTree::ETreeDrop drop;
        std::vector<std::string> order;
        int changes;
    } cases[] = {
        {"A", "B", CVlmGuiTree::Above, start, 0},
        {"A", "B", CVlmGuiTree::Below, {"shared_style", "child", "ok", "okay", "B", "A", "C"}, 2},
        {"A", "C", CVlmGuiTree::Onto, {"shared_style", "child", "ok", "okay", "B", "C"}, 2},
        {"A", "A1", CVlmGuiTree::Onto, start, 0},
    };
    for (const auto& entry : cases)
    {
        ShowFixture();
        // The index is compared and not the length of the change list, because undoing moves the
        // index back while the entries stay for redo.
        const int changesBefore = editor->GetChangeIndex();
        // Both paths belong to the tree as it is before the move, so they are looked up again for
        // each case, after ShowFixture.
        const Path from = GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(*Named(entry.from)));
        const Path to = GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(*Named(entry.to)));
        const int refreshes = outliner->GetRefreshCount();
        outliner->MoveItem(from, to, entry.drop);
        EXPECT_EQ(TopOrder(), entry.order) << entry.from << " to " << entry.to;
        EXPECT_EQ(editor->GetChangeIndex() - changesBefore, entry.changes)
            << entry.from << " to " << entry.to;
        if (entry.changes == 0)
        {
            EXPECT_EQ(outliner->GetRefreshCount(), refreshes) << "an unchanged move does not refresh";
        }
        // The order of "top" merely shows that A has left; this shows where it went.
        if (entry.drop == CVlmGuiTree::Onto && entry.changes)
        {
            EXPECT_EQ(ChildNames(*Named("C")), std::vector<std::string>{"A"});
        }
        // One undo takes back one change, so a move needs two. This also gives the next case the
        // starting order back.
        for (int i = 0; i < entry.changes; ++i)
            editor->Undo();
        EXPECT_EQ(TopOrder(), start) << "undone";
    }
    // A file's row has no parent to leave.
    ShowFixture();
    const Path file =
        GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(Factory().FindGuiAsset(kFixtureFile)->root));
    // Counted before the attempt, so that a refused move can be told from one that is recorded.
    const int changes = editor->GetChanges().GetSize();
    outliner->MoveItem(file, GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(*Named("B"))),
                       CVlmGuiTree::Below);
    EXPECT_EQ(editor->GetChanges().GetSize(), changes);
}

TEST_F(GuiEditorOutliner, AMoveIsSavedInItsNewOrder)
{
    ShowFixture();
    outliner->MoveItem(GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(*Named("A"))),
                       GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(*Named("B"))),
                       CVlmGuiTree::Below);
    // Written below the test's user folder, from where the text is read back.
    ASSERT_TRUE(editor->WriteGuiFile(kFixtureFile, (user.path + "/" + kFixtureFile).c_str()));
    const std::string text = user.Read(kFixtureFile);
    // The closing quote is part of the search, so the child named A1 cannot be taken for A.
    const size_t a = text.find("name = \"A\"");
    const size_t b = text.find("name = \"B\"");
    const size_t c = text.find("name = \"C\"");
    ASSERT_NE(a, std::string::npos) << text;
    EXPECT_LT(b, a) << text;
    EXPECT_LT(a, c) << text;
}

TEST_F(GuiEditorOutliner, RowsShowTheirPlaceTheirMarksAndAGoneDescription)
{
    // The row is created without a parent and filled by hand, so neither the tree nor the editor's
    // window is needed. The test owns it and destroys it at the end.
    CVlmGuiWidget* row = Factory().CreateWidgetFromFile("gui/row.gui", "row", nullptr);
    ASSERT_NE(row, nullptr);
    auto* label = row->FindChild<CVlmGuiTextWidget>("item_label");
    ASSERT_NE(label, nullptr);
    ShowFixture();
    SVlmGuiFileDesc& b = *Named("B");
    // A copy, because B's row is rebuilt by the edits below and B is deleted near the end, while
    // the old id and text are still needed.
    SDescTreeItem item = Node(IdOf(b))->value;

    outliner->FillItemWidget(row, item, false);
    EXPECT_EQ(label->GetText(), item.Text);
    ASSERT_NE(row->GetTooltipText(), nullptr);
    // The tooltip names the place in the source as file and line, joined by a colon.
    EXPECT_EQ(CString(row->GetTooltipText()->text),
              CString("gui/fixture.gui:") + std::to_string(b.debugData->line));

    // A recorded edit of B, which makes its row count as changed since the last save.
    editor->SetProperty<Percent2>(b, Percent2{{3.0f, 4.0f}, {false, false}}, LookupToken("position"), true);
    const CString star = FormatTextColor(1.0f, 0.0f, 0.0f, 1.0f, "*");
    outliner->FillItemWidget(row, Node(IdOf(b))->value, false);
    EXPECT_EQ(label->GetText(), star + item.Text);
    // "top" was not edited itself; its mark comes from B below it. Searching for the star at
    // position 0 also fixes its place in front of the label.
    outliner->FillItemWidget(row, Node(IdOf(Top()))->value, false);
    EXPECT_EQ(label->GetText().find(star), 0u) << "an ancestor of an edited row is marked too";
    // The writer replaced here reports success without writing, so Save can go through and clear
    // the marks with no file touched.
    editor->SetNativeFileWriter([](const CString&, const CString&) { return true; });
    EXPECT_TRUE(editor->Save(false));
    editor->SetNativeFileWriter(nullptr);
    outliner->FillItemWidget(row, Node(IdOf(b))->value, false);
    EXPECT_EQ(label->GetText(), item.Text) << "saving clears the mark";

    SDescTreeItem dropped;
    // Id 0 stands for no description, so label and tooltip both have to show the message instead
    // of a stale or empty text.
    dropped.Id = 0;
    outliner->FillItemWidget(row, dropped, false);
    EXPECT_EQ(label->GetText(), CString("Invalid description ID"));
    EXPECT_EQ(CString(row->GetTooltipText()->text), CString("Invalid description ID"));
    editor->DeleteDescription(IdOf(b));
    // The copied item still carries the id of the deleted B; filling a row has to look the id up
    // and cope with finding nothing.
    outliner->FillItemWidget(row, item, false);
    EXPECT_EQ(label->GetText(), CString("Invalid description ID")) << "a deleted row";
    CVlmGuiWidget::Destroy(row);
}

TEST_F(GuiEditorOutliner, UpdateItemRefillsOnlyThatRow)
{
    editor->Enable();
    // Switched before the paths are taken, since showing all files changes the roots and with them
    // the first index of each path.
    outliner->SetShowOnlyActiveFile(false);
    ShowFixture();
    CVlmGuiTree* tree = outliner->GetTree();
    ASSERT_NE(tree, nullptr);
    const Path b = GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(*Named("B")));
    const Path c = GuiEditor::FindItemPath(outliner->GetRootItems(), IdOf(*Named("C")));
    // Opening the way to B shows its siblings too, so C has a row widget as well.
    tree->ExpandToItem(b);
    // Looks the row up on each call and gives null when the path has no item, no row widget or no
    // label in it.
    auto labelOf = [tree](const Path& path)
    {
        CVlmGuiTree::SItem* item = tree->FindItem(path);
        return item && item->item.itemWidget
                   ? item->item.itemWidget->FindChild<CVlmGuiTextWidget>("item_label")
                   : nullptr;
    };
    ASSERT_NE(labelOf(b), nullptr);
    ASSERT_NE(labelOf(c), nullptr);
    // Both labels get a text no refill would produce. After the update of B, the one still reading
    // "stale" is the row that was left alone.
    labelOf(b)->SetText("stale");
    labelOf(c)->SetText("stale");
    outliner->UpdateItem(IdOf(*Named("B")));
    EXPECT_NE(labelOf(b)->GetText(), CString("stale"));
    EXPECT_EQ(labelOf(c)->GetText(), CString("stale"));
    editor->Disable();
}

TEST_F(GuiEditorOutliner, TheRowsEndAtTheWindowsBottomEdgeOnAShortScreen)
{
    // Below the Properties panel on a 320 pixel screen the window is shorter than its content.
    editor->Enable();
    // The rectangles below are read after an update, which is what places the widgets.
    context->Update();
    const CVlmGuiWidget* window = editor->GetPanelWindow(outliner);
    ASSERT_NE(window, nullptr);
    const CVlmGuiWidget* area = window->FindChildRecursive("outlinerscrollarea");
    ASSERT_NE(area, nullptr);
    const SVlmGuiRect frame = window->GetGlobalRect();
    const SVlmGuiRect rows = area->GetGlobalRect();
    // Half a pixel is allowed for rounding.
    EXPECT_LT(frame.y + frame.height, 320.5f);
    // An area squeezed to nothing would pass the next check, so it has to keep a usable height.
    EXPECT_GT(rows.height, 16.0f);
    EXPECT_LE(rows.y + rows.height, frame.y + frame.height) << "the last rows would lie out of reach";
    editor->Disable();
}

TEST_F(GuiEditorOutliner, TheFilterTextComesBackAfterTheWindowIsRebuilt)
{
    editor->Enable();
    ShowFixture();
    ASSERT_NE(outliner->GetFilterBox(), nullptr);
    // Box text and applied filter are set separately here, and the rebuilt window has to show the
    // first without losing the second.
    outliner->GetFilterBox()->SetText("ok");
    outliner->ApplyFilter("ok");
    // The count proves that the window really was built again; with the old window still in place
    // the text check would mean nothing.
    const int builds = editor->GetWindowBuildCount();
    editor->SetRebuildMode(0);
    ASSERT_TRUE(editor->Reload());
    ASSERT_EQ(editor->GetWindowBuildCount(), builds + 1);
    // The box is asked for again, since the rebuild replaced the widget used above.
    ASSERT_NE(outliner->GetFilterBox(), nullptr);
    EXPECT_EQ(outliner->GetFilterBox()->GetText(), CString("ok")) << "the filter that still holds";
    EXPECT_EQ(outliner->GetFilter(), CString("ok"));
    editor->Disable();
}

TEST_F(GuiEditorOutliner, TheItemMenuActsOnTheRowItWasOpenedOn)
{
    editor->Enable();
    ShowFixture();
    const uint64_t a = IdOf(*Named("A"));
    const uint64_t b = IdOf(*Named("B"));
    // A is selected while the click below hits B, so an action that used the selection in place of
    // the clicked row would be caught.
    editor->SelectDescription(a, true, true, false);
    const Path path = GuiEditor::FindItemPath(outliner->GetRootItems(), b);
    CVlmGuiMouseEvent right(VlmGui::EVENT_MOUSE_RELEASE, {20.0f, 40.0f}, 0, 2, 0, nullptr);
    // The click data points at the path and the event, so both have to live until the handler
    // returns.
    CVlmGuiTree::SItemClickedCallbackData click{outliner->GetTree(), &path, &right};
    outliner->OnTreeItemClicked(click);
    EXPECT_EQ(outliner->GetMenuNodeId(), b);
    ASSERT_NE(outliner->GetItemMenu(), nullptr);
    EXPECT_TRUE(outliner->GetItemMenu()->IsOpen());
    // Runs the first item of that label that has an action. It gives false when there is none, so
    // a renamed item fails the test instead of passing silently.
    const auto choose = [this](const char* label)
    {
        for (const SContextMenuItem& item : outliner->GetItemMenu()->GetItems())
            if (item.label == label && item.action)
            {
                item.action();
                return true;
            }
        return false;
    };

    // B's file at B's line, in the spy put where the external editor goes.
    const CEditorSpy spy(" +$");
    ASSERT_TRUE(choose("Open File"));
    const std::string arguments = spy.WaitForArguments();
    // The spy reports one argument per line: the path comes before the first line break, the line
    // argument after it.
    const size_t end = arguments.find('\n');
    ASSERT_NE(end, std::string::npos) << "the editor was not started";
    // The path is normalised first, so that differing separators or dots do not matter.
    EXPECT_EQ(std::filesystem::path(arguments.substr(0, end)).lexically_normal(),
              std::filesystem::path(user.path) / kFixtureFile);
    EXPECT_EQ(arguments.substr(end + 1), "+" + std::to_string(Named("B")->debugData->line) + "\n");
    EXPECT_EQ(Named("B")->debugData->line, 14);

    // B goes although A was the selected description, and A stays.
    ASSERT_TRUE(choose("Delete"));
    EXPECT_EQ(Named("B"), nullptr);
    EXPECT_NE(Named("A"), nullptr);
    editor->Disable();
}

TEST_F(GuiEditorOutliner, EveryDataFunctionFailsWithoutItsObject)
{
    const CVlmDataFactory::SDataType& type = dataFactory.GetTypes()[GetDataTypeId<CVlmGuiEditorOutliner>()];
    ASSERT_EQ(type.name, CString("GuiEditorOutliner"));
    int tested = 0;
    // Goes through the registered functions instead of a list of names, so one added later is
    // tested for a missing object without a change here.
    for (auto* entry = type.functions.Begin(); entry != type.functions.End();
         entry = type.functions.Next(entry))
    {
        const SVlmDataFunctionRecord& function = entry->GetValue();
        if (function.name == "Self" || function.name == "AccessSelf")
            continue;
        CVlmDataValue result;
        // Starts as true, so a record with neither kind of function fails the expectation below
        // instead of slipping through.
        bool called = true;
        if (function.constFunction)
            called = function.constFunction(nullptr, result, {});
        else if (function.callback)
            called = function.callback(nullptr, nullptr, {});
        EXPECT_FALSE(called) << function.name;
        ++tested;
    }
    // The exact count also guards against an empty registry, where the loop would pass without
    // testing anything. It has to change with the set of registered functions.
    EXPECT_EQ(tested, 6);

    const SVlmDataFunctionRecord* set =
        dataFactory.FindFunction(GetDataTypeId<CVlmGuiEditorOutliner>(), "SetShowOnlyActiveFile");
    ASSERT_NE(set, nullptr);
    CVlmDataValueArray values;
    values.Add(CVlmDataValue());
    // An int where a bool is expected: the call has to report failure rather than convert 3 to
    // true.
    values[0].Set(3);
    SVlmDataCallArguments arguments;
    arguments.values = &values;
    EXPECT_FALSE(set->callback(outliner, nullptr, arguments)) << "not a bool";
    // The arguments hold a pointer to this array, so changing the value here is enough for the
    // second call.
    values[0].Set(false);
    EXPECT_TRUE(set->callback(outliner, nullptr, arguments));
    EXPECT_FALSE(outliner->IsShowOnlyActiveFile());
}
