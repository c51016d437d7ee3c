// The tree widget over a small model with ids: the arrow keys, the row layout, rebuilds that keep
// expansion and reuse rows, clicks, and rows dragged onto rows with the drop indicator.
#include "tests/vlm_gui/gui_file_test_support.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_tree.h"

#include <SDL_keycode.h>

#include <set>

namespace
{

using Path = CVlmGuiTree::Path;
using Paths = std::vector<std::vector<int>>;

// A node's place in its parent's vector is its index in a path, while the id stays with it when
// siblings are inserted or removed. The rebuild tests rely on that difference.
struct SNode
{
    uint64_t id;
    std::vector<SNode> children;
};

// A: 1 { A1: 2 { A1a: 7 }, A2: 3 }, B: 4 { B1: 5 }, C: 6.
SNode SampleRoot()
{
    // The outermost node with id 0 only holds the top level: Build visits the children of the node
    // it is given, so the root itself becomes no item.
    return {0, {{1, {{2, {{7, {}}}}, {3, {}}}}, {4, {{5, {}}}}, {6, {}}}};
}

// A plain vector can be compared and printed by the checks, and it is a copy that does not depend
// on the path a callback points to.
std::vector<int> ToVector(const Path& path)
{
    return std::vector<int>(path.begin(), path.end());
}

Path ToPath(std::initializer_list<int> indices)
{
    Path path;
    for (int index : indices)
        path.Add(index);
    return path;
}

// Serves the tree from a plain SNode hierarchy that the tests edit directly. After an edit the
// tree shows the old items until Rebuild or RebuildItems asks the model again.
class CTestTreeModel : public CVlmGuiTreeDataModelBase
{
public:
    // Gives the items below parentPath. An empty path resolves to null and so stands for the whole
    // model, as does a path that matches no node.
    void BuildItems(const Path& parentPath, CVlmArray<CVlmGuiTree::SItem>& items,
                    const CVlmGuiTree::ExpansionMap& expansion, bool expandedByDefault) override
    {
        const SNode* node = Resolve(parentPath);
        Build(node ? *node : root, items, expansion, expandedByDefault);
    }
    // Names both row widgets of an item after its id, so node 7 gives "row7". Either pointer may
    // be null, and an unresolved path gives "row0".
    void FillItemWidgets(const Path& path, SVlmGuiTreeItem& widgets) override
    {
        const SNode* node = Resolve(path);
        const std::string name = "row" + std::to_string(node ? node->id : 0);
        for (CVlmGuiWidget* widget : {widgets.itemWidget, widgets.activeItemWidget})
            if (widget)
                widget->SetName(CString(name.c_str()));
        // Counted once per call, not per widget, so the number equals the items filled.
        ++fills;
    }
    // The rows in these tests come from the item template in the description, so the model makes
    // none itself.
    void CreateItemWidgets(const Path&, SVlmGuiTreeItem&) override {}
    bool CreatesItemWidgets() override { return false; }

    SNode root = SampleRoot();
    int fills = 0;

private:
    // Walks the path from the root one index per level: {0, 1} goes to A and then to A2, id 3. The
    // returned pointer leads into the children vectors and is valid only until they are changed.
    const SNode* Resolve(const Path& path) const
    {
        if (path.IsEmpty())
            return nullptr;
        const SNode* node = &root;
        for (int index : path)
        {
            // Checked before indexing, because a path may be older than the last edit of the
            // model.
            if (index < 0 || index >= int(node->children.size()))
                return nullptr;
            node = &node->children[index];
        }
        return node;
    }

    // Fills items depth first and also goes below collapsed nodes. That is why the tests can find
    // the item at {0, 0} while A is closed, even though it has no widgets yet.
    static void Build(const SNode& node, CVlmArray<CVlmGuiTree::SItem>& items,
                      const CVlmGuiTree::ExpansionMap& expansion, bool expandedByDefault)
    {
        for (const SNode& child : node.children)
        {
            // The pointer stays good through the recursion below, which adds to this item's own
            // children array and not to the array that holds the item.
            CVlmGuiTree::SItem* item = items.Add(CVlmGuiTree::SItem());
            item->item.id = child.id;
            const auto* known = expansion.Find(child.id);
            // An id the map knows keeps its stored state, even if that is collapsed; only an id it
            // lacks takes the default.
            item->item.expanded = known != expansion.End() ? known->GetValue() : expandedByDefault;
            Build(child, item->children, expansion, expandedByDefault);
        }
    }
};

// What the tree's statements hand over.
struct STreeWatcher
{
    std::vector<CVlmGuiTree*> selections;
    Paths clicks;
};

// Called by the data system with the watcher as object and the callback's data wrapped in a
// CVlmDataValue. It returns false if there is no watcher or the value holds another type.
bool RecordSelection(const void* object, void* value, const SVlmDataCallArguments&)
{
    // The object arrives as const, but the watcher is a non-const local of the test, so writing
    // through the cast is allowed.
    auto* watcher = const_cast<STreeWatcher*>(static_cast<const STreeWatcher*>(object));
    const auto* data =
        static_cast<const CVlmDataValue*>(value)->Get<CVlmGuiTree::SSelectionChangedCallbackData>();
    if (!watcher || !data)
        return false;
    watcher->selections.push_back(data->tree);
    return true;
}

bool RecordClick(const void* object, void* value, const SVlmDataCallArguments&)
{
    auto* watcher = const_cast<STreeWatcher*>(static_cast<const STreeWatcher*>(object));
    const auto* data = static_cast<const CVlmDataValue*>(value)->Get<CVlmGuiTree::SItemClickedCallbackData>();
    if (!watcher || !data)
        return false;
    // The path is copied out here, so the record does not depend on the callback data after the
    // call.
    watcher->clicks.push_back(ToVector(*data->path));
    return true;
}

// The initializer runs the registration once, at static initialization, before a test body can
// build a statement such as "TreeWatcher.Selected". The bool itself carries no information.
const bool g_treeWatcherRegistered = []
{
    RegisterDataType<STreeWatcher>("TreeWatcher");
    RegisterTypeDataFunction<STreeWatcher, void>("Selected", nullptr, nullptr, &RecordSelection, nullptr, 0);
    RegisterTypeDataFunction<STreeWatcher, void>("Clicked", nullptr, nullptr, &RecordClick, nullptr, 0);
    return true;
}();

// The positions, sizes and indicator rectangles expected below are computed from this 100 by 30
// row and the 16 wide expand button.
constexpr const char* kRow = "widget = { size = { 100 30 } alwaystransparent = no droptarget = yes }";

// Make builds the tree and its model but no rows; a test calls Rebuild itself, after any change to
// the model it wants. Time stands still except when Step moves it.
class TreeTest : public CGuiFileTest
{
protected:
    TreeTest() { clock = UseManualClock(); }

    // A tree from a description with the given extra lines, under the default layer, with the model.
    CVlmGuiTree* Make(const std::string& extra = "", const std::string& button = "checkbutton")
    {
        // The extra lines land inside the tree block, right before its closing brace, so they must
        // bring their own line break.
        const std::string text = "tree = {\n  name = \"tree\"\n  item = { " + std::string(kRow) +
                                 " }\n  expandButton = { " + button + " = { size = { 16 16 } } }\n" + extra +
                                 "}\n";
        Read(text.c_str());
        SVlmGuiOptimizedDesc optimized;
        Factory().ResolveDesc(*Root(), optimized);
        tree = dynamic_cast<CVlmGuiTree*>(
            Factory().CreateWidget(optimized.children[0], context->GetDefaultLayer()));
        // The cast gives null if no tree came out, which the tests catch with ASSERT_TRUE before
        // they use the member.
        if (!tree)
            return nullptr;
        model = new CTestTreeModel;
        tree->SetDataModel(model.Get());
        // The path is read from the tree at the moment of the call, so selections records what a
        // handler would see then.
        tree->GetSelectionChangedCallbacks().Add(this, [this](CVlmGuiTree* t)
                                                 { selections.push_back(ToVector(t->GetSelectedPath())); });
        return tree;
    }

    // Sends the key straight to the tree, so the tests need not set up keyboard focus. The result
    // tells whether the tree took the key, not whether anything changed.
    bool Key(int32_t key)
    {
        CVlmGuiKeyEvent event(VlmGui::EVENT_KEY_PRESS, key, 0, 0);
        context->SendEventToWidget(tree, event);
        return event.IsAccepted();
    }

    // Which widget this gives depends on the selection, since a selected item shows its active
    // row. Fetch it again after a selection or a rebuild instead of keeping the pointer.
    CVlmGuiWidget* Row(std::initializer_list<int> path) { return tree->GetItemWidget(ToPath(path)); }

    // The row's global top-left plus the offset.
    SVlmInputEvent Mouse(int32_t type, CVlmGuiWidget* row, float dx, float dy)
    {
        const SVlmGuiRect rect = row->GetGlobalRect();
        // A move carries no button; a press or release carries the left one.
        return MouseInput(type, type == MOUSE_EVENT_TYPE_MOVED ? MOUSE_BUTTON_NONE : MOUSE_BUTTON_LEFT,
                          int(rect.x + dx), int(rect.y + dy));
    }

    // Presses on the row, starts the drag and moves to the offset inside the target row.
    void DragTo(CVlmGuiWidget* from, CVlmGuiWidget* to, float y)
    {
        // The held state is set before the press is fed and stays set until Drop, so the moves in
        // between count as dragging.
        mouse.left = true;
        Feed({Mouse(MOUSE_EVENT_TYPE_PRESSED, from, 50, 15)});
        Step();
        // A small move of two pixels within the source row, after time has passed, starts the drag
        // before the pointer goes to the target.
        Feed({Mouse(MOUSE_EVENT_TYPE_MOVED, from, 52, 15)});
        Step();
        Feed({Mouse(MOUSE_EVENT_TYPE_MOVED, to, 50, y)});
    }

    // Pass the same row and y as to DragTo, so that the release falls in the zone the last move
    // chose.
    void Drop(CVlmGuiWidget* on, float y)
    {
        mouse.left = false;
        Feed({Mouse(MOUSE_EVENT_TYPE_RELEASED, on, 50, y)});
    }

    // A drag starts only after some time has passed since the press.
    void Step() { clock->now += 0.1; }

    // Belongs to the current context setup: a test that calls NewContext must call UseManualClock
    // again before it uses Step.
    CManualClock* clock = nullptr;
    CVlmGuiTree* tree = nullptr;
    CVlmPtr<CTestTreeModel> model;
    // Filled by the callback added in Make. Tests clear it after their setup so that only the step
    // under test is counted.
    Paths selections;
};

} // namespace

TEST_F(TreeTest, ArrowKeysMoveTheSelectionThroughTheVisibleRows)
{
    struct SCase
    {
        const char* name;
        bool expandAll;
        std::vector<int> start;
        int32_t key;
        std::vector<int> selected;
        // Whether SelectItem ran (and told the callbacks).
        bool told;
    };
    // With everything expanded the visible order is A, A1, A1a, A2, B, B1, C. So up from B lands
    // on A2 at {0, 1}, and down from A2 climbs to B at {1}.
    const SCase cases[] = {
        {"up from a first child selects the parent", true, {0, 0}, SDLK_UP, {0}, true},
        {"up from a second row goes to the last visible row above", true, {1}, SDLK_UP, {0, 1}, true},
        {"up on the first item does nothing", true, {0}, SDLK_UP, {0}, false},
        {"down on an expanded item selects its first child", true, {0}, SDLK_DOWN, {0, 0}, true},
        {"down from a last child climbs to the next row", true, {0, 1}, SDLK_DOWN, {1}, true},
        {"down on the last row does nothing", true, {2}, SDLK_DOWN, {2}, false},
        {"down on a collapsed item skips its children", false, {0}, SDLK_DOWN, {1}, true},
        {"left on a collapsed leaf selects the parent", false, {1, 0}, SDLK_LEFT, {1}, true},
        {"right on an expanded item selects its first child", true, {1}, SDLK_RIGHT, {1, 0}, true},
        {"right with nothing selected selects the first item", false, {}, SDLK_RIGHT, {0}, true},
    };
    for (const SCase& c : cases)
    {
        // Each case gets a fresh context, so expansion and selection from the case before cannot
        // leak in.
        NewContext();
        clock = UseManualClock();
        ASSERT_TRUE(Make()) << c.name;
        tree->Rebuild();
        if (c.expandAll)
            tree->ExpandAll();
        Path start;
        for (int index : c.start)
            start.Add(index);
        // An empty start path leaves nothing selected, which the last case needs.
        tree->SelectItem(start);
        // The SelectItem above has already told the callbacks, so the record is emptied before the
        // key is sent.
        selections.clear();
        // The key is accepted even at the first and last row, where the selection stays put.
        EXPECT_TRUE(Key(c.key)) << c.name;
        EXPECT_EQ(ToVector(tree->GetSelectedPath()), c.selected) << c.name;
        EXPECT_EQ(selections.size(), c.told ? 1u : 0u) << c.name;
    }
}

TEST_F(TreeTest, LeftCollapsesFirstAndOtherKeysAreNotTakenAndAnEmptyTreeIgnoresThem)
{
    ASSERT_TRUE(Make());
    tree->Rebuild();
    tree->ExpandAll();
    tree->SelectItem(ToPath({0, 0}));
    selections.clear();
    // A1 is expanded and has a child, so the first left only closes it. The selection does not
    // move and no callback runs; the second left then goes to the parent A.
    EXPECT_TRUE(Key(SDLK_LEFT));
    EXPECT_FALSE(tree->FindItem(ToPath({0, 0}))->item.expanded);
    EXPECT_EQ(ToVector(tree->GetSelectedPath()), (std::vector<int>{0, 0}));
    EXPECT_TRUE(selections.empty());
    EXPECT_TRUE(Key(SDLK_LEFT));
    EXPECT_EQ(ToVector(tree->GetSelectedPath()), (std::vector<int>{0}));
    // Right on a collapsed item expands it and keeps the selection.
    tree->FindItem(ToPath({0}))->item.expanded = false;
    EXPECT_TRUE(Key(SDLK_RIGHT));
    EXPECT_TRUE(tree->FindItem(ToPath({0}))->item.expanded);
    EXPECT_EQ(ToVector(tree->GetSelectedPath()), (std::vector<int>{0}));
    for (int32_t key : {SDLK_a, SDLK_RETURN, SDLK_SPACE})
        EXPECT_FALSE(Key(key)) << key;

    NewContext();
    clock = UseManualClock();
    ASSERT_TRUE(Make());
    // Emptied before the first Rebuild, so this tree has had no items at all.
    model->root.children.clear();
    tree->Rebuild();
    selections.clear();
    // The arrows are still accepted with no items, but they select nothing and tell nobody.
    for (int32_t key : {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT})
        EXPECT_TRUE(Key(key)) << key;
    EXPECT_TRUE(tree->GetSelectedPath().IsEmpty());
    EXPECT_TRUE(selections.empty());
    tree->ExpandAll();
    tree->CollapseAll();
    EXPECT_EQ(tree->GetSize(), CVector2f(0.0f, 0.0f));
}

TEST_F(TreeTest, RowsStackIndentedUnderTheirParentAndCollapsedSubtreesMakeNoWidgets)
{
    ASSERT_TRUE(Make());
    tree->Rebuild();
    // Three rows and three expand buttons for the top level only.
    EXPECT_EQ(tree->GetChildren().GetSize(), 2 * 3 + 3);
    // The item exists as data, yet its widgets wait until its parent is expanded.
    EXPECT_FALSE(tree->FindItem(ToPath({0, 0}))->item.widgetsCreated);
    // One fill per item, although an item has both a plain and an active row widget. Those two
    // rows plus the button make the nine children counted above.
    EXPECT_EQ(model->fills, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Row({i})->GetPosition(), CVector2f(16.0f, 30.0f * i)) << i;
    // The width is 16 for the button plus 100 for the row, the height three rows of 30.
    EXPECT_EQ(tree->GetSize(), CVector2f(116.0f, 90.0f));
    // C has no children: its button stays hidden, its row keeps the button's room.
    EXPECT_FALSE(tree->FindItem(ToPath({2}))->item.expandButton->IsVisible());
    EXPECT_TRUE(tree->FindItem(ToPath({0}))->item.expandButton->IsVisible());

    // Now all seven rows show. Each level adds 20 to x, giving 16, 36 and 56, and each visible row
    // adds 30 to y in depth-first order.
    tree->ExpandAll();
    const struct
    {
        std::vector<int> path;
        CVector2f position;
    } rows[] = {{{0}, {16, 0}},   {{0, 0}, {36, 30}},  {{0, 0, 0}, {56, 60}}, {{0, 1}, {36, 90}},
                {{1}, {16, 120}}, {{1, 0}, {36, 150}}, {{2}, {16, 180}}};
    for (const auto& row : rows)
    {
        Path path;
        for (int index : row.path)
            path.Add(index);
        EXPECT_EQ(tree->GetItemWidget(path)->GetPosition(), row.position) << row.path.size();
        EXPECT_TRUE(tree->GetItemWidget(path)->IsVisible());
    }
    // The deepest row, A1a, sets the width: 56 + 100 = 156. Seven rows of 30 give 210.
    EXPECT_EQ(tree->GetSize(), CVector2f(156.0f, 210.0f));

    // The expand button collapses A: its subtree's rows hide, the children keep their flags.
    static_cast<CVlmGuiCheckButton*>(tree->FindItem(ToPath({0}))->item.expandButton)->SetChecked(false);
    EXPECT_FALSE(Row({0, 0})->IsVisible());
    EXPECT_TRUE(tree->FindItem(ToPath({0, 0}))->item.expanded);
    // The hidden subtree takes no height, so B moves up from y 120 to directly below A.
    EXPECT_EQ(Row({1})->GetPosition(), CVector2f(16.0f, 30.0f));
}

TEST_F(TreeTest, ARebuildKeepsExpansionByIdAndReportsTheKeptSelectionAgain)
{
    ASSERT_TRUE(Make("  expanded = yes\n"));
    tree->Rebuild();
    // Sets the flag on the item itself; the rebuild below has to carry it over by id.
    tree->FindItem(ToPath({1}))->item.expanded = false;
    tree->SelectItem(ToPath({1}));
    selections.clear();

    // B (id 4) comes back collapsed; the new D (id 8) takes the default.
    model->root.children.insert(model->root.children.begin(), SNode{8, {{9, {}}}});
    // The new first node shifts the others by one: A is now {1}, B {2} and C {3}.
    tree->Rebuild();
    EXPECT_TRUE(tree->FindItem(ToPath({0}))->item.expanded);
    EXPECT_FALSE(tree->FindItem(ToPath({2}))->item.expanded);
    EXPECT_TRUE(tree->FindItem(ToPath({1}))->item.expanded);
    // Expansion follows the id but the selection follows the path: {1} was B before the rebuild
    // and is A now.
    EXPECT_EQ(ToVector(tree->GetSelectedPath()), (std::vector<int>{1}));
    // The callback runs again though the path is the same, since the item behind it may be another
    // one.
    EXPECT_EQ(selections, (Paths{{1}}));

    // A subtree rebuild keeps the rest of the tree and its rows.
    CVlmGuiWidget* rowC = Row({3});
    model->root.children[1].children.push_back(SNode{10, {}});
    tree->RebuildItems(ToPath({1}));
    EXPECT_EQ(tree->FindItem(ToPath({1}))->children.GetSize(), 3);
    // The same pointer shows that C's row was left alone and not made again.
    EXPECT_EQ(Row({3}), rowC);
}

TEST_F(TreeTest, WithReuseARebuildMakesNoNewRows)
{
    ASSERT_TRUE(Make("  reuse_widgets = yes\n"));
    tree->Rebuild();
    tree->ExpandAll();
    std::set<CVlmGuiWidget*> before(tree->GetChildren().begin(), tree->GetChildren().end());
    const int live = CVlmGuiWidget::GetLiveCount();
    tree->Rebuild();
    tree->ExpandAll();
    // Widgets waiting for deletion still exist until this runs, so the live count would be wrong
    // without it.
    context->ProcessDeferredDeletions();
    std::set<CVlmGuiWidget*> after(tree->GetChildren().begin(), tree->GetChildren().end());
    // Comparing the pointers shows that the same widgets came back, not just the same number of
    // them.
    EXPECT_EQ(after, before);
    EXPECT_EQ(CVlmGuiWidget::GetLiveCount(), live);
    for (int pool = 0; pool < 3; ++pool)
        EXPECT_EQ(tree->GetPoolSize(pool), 0) << pool;

    // A smaller model leaves the rest in the pools, which a new template discards.
    model->root.children.resize(1);
    // Only A without children is left, so the widgets of the other six items have no use and go to
    // the pools.
    model->root.children[0].children.clear();
    tree->Rebuild();
    EXPECT_GT(tree->GetPoolSize(CVlmGuiTree::kItemPool), 0);
    SVlmGuiOptimizedDesc item;
    item.name = "item";
    tree->SetProperty(
        [&]
        {
            SVlmGuiProperty property;
            property.tokenId = LookupToken("item");
            property.value.Set(item);
            return property;
        }());
    // Pooled rows were made from the old template and would look wrong under the new one, so
    // setting the item property empties the pool.
    EXPECT_EQ(tree->GetPoolSize(CVlmGuiTree::kItemPool), 0);
}

TEST_F(TreeTest, AReleaseOverARowSelectsItAndReportsTheClickWithItsPath)
{
    ASSERT_TRUE(Make());
    tree->Rebuild();
    tree->ExpandAll();
    Paths clicks;
    tree->GetItemClickedCallbacks().Add(this,
                                        [&](const CVlmGuiTree::SItemClickedCallbackData& data)
                                        {
                                            // The data holds pointers, so the path is copied while
                                            // the callback runs.
                                            clicks.push_back(ToVector(*data.path));
                                            EXPECT_EQ(data.tree, tree);
                                            EXPECT_EQ(data.event->GetType(), VlmGui::EVENT_MOUSE_RELEASE);
                                        });
    CVlmGuiWidget* row = Row({1, 0});
    mouse.left = true;
    Feed({Mouse(MOUSE_EVENT_TYPE_PRESSED, row, 10, 10)});
    mouse.left = false;
    Feed({Mouse(MOUSE_EVENT_TYPE_RELEASED, row, 10, 10)});
    EXPECT_EQ(ToVector(tree->GetSelectedPath()), (std::vector<int>{1, 0}));
    EXPECT_EQ(clicks, (Paths{{1, 0}}));
    EXPECT_EQ(selections, (Paths{{1, 0}}));
    // The selected item now shows its active row, where the same click selects it again.
    row = Row({1, 0});
    mouse.left = true;
    Feed({Mouse(MOUSE_EVENT_TYPE_PRESSED, row, 10, 10)});
    mouse.left = false;
    Feed({Mouse(MOUSE_EVENT_TYPE_RELEASED, row, 10, 10)});
    // Clicking the item that is already selected reports the selection once more instead of being
    // swallowed.
    EXPECT_EQ(selections, (Paths{{1, 0}, {1, 0}}));

    // A release on an expand button selects nothing.
    CVlmGuiWidget* button = tree->FindItem(ToPath({0}))->item.expandButton;
    // The event names the button as its widget and goes directly to the tree, with no hit test in
    // between.
    CVlmGuiMouseEvent release(VlmGui::EVENT_MOUSE_RELEASE, {}, 0, 1, 0, button);
    tree->HandleEvent(release);
    EXPECT_TRUE(release.IsAccepted());
    // Still the two clicks on the row: the tree accepts the release on the button but reports no
    // item click.
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(TreeTest, ADragOverARowTakesTheZoneOfItsThirdAndDrawsTheIndicator)
{
    ASSERT_TRUE(Make());
    CRecordingDrawer* drawer = new CRecordingDrawer;
    context->SetDrawer(drawer);
    // Moves the tree off the origin so that the indicator must be in root space: row C is at x 40
    // + 16 = 56 and y 40 + 2 * 30 = 100.
    tree->Move({40.0f, 40.0f});
    tree->Rebuild();
    struct SCase
    {
        // The offset within the 30 high row, whose thirds are 10 each: 9 is still Above, 10 is the
        // first of Onto, and 21 lies in Below.
        float y;
        CVlmGuiTree::ETreeDrop zone;
        // Above and Below draw one line, 1 high, on the row's top or bottom edge; the bottom one
        // is at 100 + 30 - 1 = 129. Onto draws a frame of four, in the order left, right, top,
        // bottom.
        std::vector<SVlmGuiRect> quads;
    };
    // Row C lies at x 56, y 100, 100 by 30 in root space.
    const SCase cases[] = {
        {9.0f, CVlmGuiTree::Above, {{56, 100, 100, 1}}},
        {10.0f,
         CVlmGuiTree::Onto,
         {{56, 101, 1, 29}, {155, 101, 1, 29}, {56, 100, 100, 1}, {56, 129, 100, 1}}},
        {21.0f, CVlmGuiTree::Below, {{56, 129, 100, 1}}},
    };
    for (const SCase& c : cases)
    {
        DragTo(Row({0}), Row({2}), c.y);
        EXPECT_EQ(tree->GetDropTarget(), Row({2})) << c.y;
        EXPECT_EQ(tree->GetDropZone(), c.zone) << c.y;
        // Cleared so that only the quads of this one Draw are compared.
        drawer->plainQuads.clear();
        tree->Draw({});
        // Must stop the test on a mismatch, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(drawer->plainQuads.size(), c.quads.size()) << c.y;
        for (size_t i = 0; i < c.quads.size(); ++i)
        {
            EXPECT_EQ(drawer->plainQuads[i].rect, c.quads[i]) << c.y << " " << i;
            EXPECT_EQ(drawer->plainQuads[i].color, (CColor{1.0f, 1.0f, 1.0f, 0.3f}));
        }
        // Ends the drag, so the next case starts from a fresh press and the target is reset.
        Drop(Row({2}), c.y);
        EXPECT_EQ(tree->GetDropTarget(), nullptr);
    }
    drawer->plainQuads.clear();
    tree->Draw({});
    EXPECT_TRUE(drawer->plainQuads.empty());
}

// The tree does not refuse a move of A into its own child A1. It only reports from, to and zone,
// so the handler has to decide whether such a move makes sense.
TEST_F(TreeTest, ADropIntoTheRowsOwnSubtreeIsReportedAndAHandlerMayRebuild)
{
    ASSERT_TRUE(Make());
    tree->Rebuild();
    tree->ExpandAll();
    struct SMove
    {
        std::vector<int> from;
        std::vector<int> to;
        CVlmGuiTree::ETreeDrop zone;
    };
    std::vector<SMove> moves;
    tree->GetItemMovedCallbacks().Add(
        this,
        [&](const CVlmGuiTree::SItemMovedCallbackData& data)
        {
            // The paths are copied before Rebuild, which replaces the items while the tree is
            // still handling the drop.
            moves.push_back({ToVector(*data.from), ToVector(*data.to), data.zone});
            // As an owner does: the data moves, the rows are made again.
            tree->Rebuild();
        });
    // An offset of 15 lies in the middle third of the row, which gives Onto.
    DragTo(Row({0}), Row({0, 0}), 15.0f);
    Drop(Row({0, 0}), 15.0f);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].from, (std::vector<int>{0}));
    EXPECT_EQ(moves[0].to, (std::vector<int>{0, 0}));
    EXPECT_EQ(moves[0].zone, CVlmGuiTree::Onto);
    EXPECT_EQ(tree->GetDropTarget(), nullptr);
    EXPECT_EQ(context->GetDragSource(), nullptr);
    // Lets the replaced rows go first, so the last check looks up a row that the rebuild made.
    context->ProcessDeferredDeletions();
    EXPECT_NE(Row({0}), nullptr);
}

TEST_F(TreeTest, APlainButtonExpandTemplateIsReportedAndGivesRowsWithoutExpander)
{
    ASSERT_TRUE(Make("", "button"));
    tree->Rebuild();
    EXPECT_GE(Errors("Widget has wrong type"), 1);
    EXPECT_EQ(tree->FindItem(ToPath({0}))->item.expandButton, nullptr);
    // With no expand button no room is kept for one: x is 0 here, not 16 as with a check button.
    EXPECT_EQ(Row({1})->GetPosition(), CVector2f(0.0f, 30.0f));
}

TEST_F(TreeTest, TheCallbackPropertiesHandTheirDataToTheirStatements)
{
    CVlmDataFactory factory;
    // The factory is a local of this test, so the pointer set here has to be cleared again before
    // the test ends.
    SetDataFactory(&factory);
    ASSERT_TRUE(Make());
    tree->Rebuild();
    STreeWatcher watcher;
    // Makes the watcher the tree's data context; it reaches RecordSelection and RecordClick as
    // their object argument.
    SetWidgetDataContext(tree, &watcher, nullptr, GetDataTypeId<STreeWatcher>(), true);
    const struct
    {
        const char* property;
        const char* statement;
    } callbacks[] = {{"onselectionchanged", "TreeWatcher.Selected"},
                     {"onitemclicked", "TreeWatcher.Clicked"}};
    for (const auto& entry : callbacks)
    {
        SVlmGuiCallback callback;
        callback.tokenId = LookupToken(entry.property);
        ASSERT_TRUE(
            factory.BuildStatement(entry.statement, int(strlen(entry.statement)), callback.statement, true));
        EXPECT_TRUE(tree->SetCallbackProperty(callback)) << entry.property;
    }
    CVlmGuiWidget* row = Row({2});
    mouse.left = true;
    Feed({Mouse(MOUSE_EVENT_TYPE_PRESSED, row, 10, 10)});
    mouse.left = false;
    Feed({Mouse(MOUSE_EVENT_TYPE_RELEASED, row, 10, 10)});
    SetDataFactory(nullptr);
    // One click runs both statements once: the selection hands over the tree, the click its path
    // {2}.
    EXPECT_EQ(watcher.selections, (std::vector<CVlmGuiTree*>{tree}));
    EXPECT_EQ(watcher.clicks, (Paths{{2}}));
}
