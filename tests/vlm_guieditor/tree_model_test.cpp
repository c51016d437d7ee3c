/*
 * Checks how a tree data model turns nested nodes into tree items and how it fills or creates the
 * two row widgets of the node at a path. The fixture's nodes are "a" with the child "a1", followed
 * by "b". Each model works on nodes it is given by pointer, so they must outlive it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_guieditor/gui_editor_tree_model.h"

namespace
{
using Model = CVlmGuiTreeDataModel<CString>;

// A path lists child indices from the top level down: {0, 0} is "a1", {1} is "b", and {} is the
// top level itself.
CVlmGuiTree::Path MakePath(std::initializer_list<int> indices)
{
    CVlmGuiTree::Path path;
    for (int index : indices)
        path.Add(index);
    return path;
}

class TreeModelTest : public CGuiTest
{
protected:
    TreeModelTest()
    {
        Model::SNode* a = Model::SNode::AddChild(nodes, "a");
        Model::SNode::AddChild(a->children, "a1");
        Model::SNode::AddChild(nodes, "b");
    }

    CVlmPtr<Model> MakeModel(const Model::IdFunction& id)
    {
        return CVlmPtr<Model>(new Model(
            &nodes,
            [this](CVlmGuiWidget* widget, const CString& value, bool active) {
                // Records each fill as widget=value, with "!" added for the active widget, as in
                // "active=a1!". A null widget leaves the part before "=" empty.
                filled.push_back(std::string(widget ? widget->GetName() : "") + "=" + value +
                                 (active ? "!" : ""));
            },
            id));
    }

    Model::Nodes nodes;
    std::vector<std::string> filled;
};
} // namespace

TEST_F(TreeModelTest, ItemsWithOneIdShareOneExpandedFlag)
{
    // "a" and "a1" both get id 7 and "b" gets 2. The map holds only 7, so one entry expands two
    // items and "b" stays closed.
    const CVlmPtr<Model> model = MakeModel([](const CString& value) { return value == "b" ? 2u : 7u; });
    CVlmGuiTree::ExpansionMap expansion;
    expansion.FindOrInsert(expansion.HashKey(7), 7, true);
    CVlmArray<CVlmGuiTree::SItem> items;
    model->BuildItems(MakePath({}), items, expansion, false);
    ASSERT_EQ(items.GetSize(), 2);
    ASSERT_EQ(items[0].children.GetSize(), 1);
    EXPECT_TRUE(items[0].item.expanded);
    EXPECT_TRUE(items[0].children[0].item.expanded) << "\"a1\" has the id of \"a\"";
    EXPECT_FALSE(items[1].item.expanded);

    // Without an id function items get id 0, and without a creator the model reports that it makes
    // no row widgets.
    const CVlmPtr<Model> idless = MakeModel({});
    CVlmArray<CVlmGuiTree::SItem> plain;
    idless->BuildItems(MakePath({}), plain, expansion, false);
    EXPECT_EQ(plain[0].item.id, 0u);
    EXPECT_EQ(plain[1].item.id, 0u);
    EXPECT_FALSE(idless->CreatesItemWidgets());
}

TEST_F(TreeModelTest, PathPastTheEndChangesNothing)
{
    const CVlmPtr<Model> model = MakeModel({});
    CVlmGuiWidget* normal = Make("normal");
    CVlmGuiWidget* active = Make("active");
    SVlmGuiTreeItem widgets;
    widgets.itemWidget = normal;
    widgets.activeItemWidget = active;

    // {5} is past the two top nodes, {0, 1} is past the only child of "a", {-1} is negative, and
    // {} names no node. Filling does nothing for these, while BuildItems falls back to the top
    // level and its two items.
    for (const CVlmGuiTree::Path& path : {MakePath({5}), MakePath({0, 1}), MakePath({-1}), MakePath({})})
    {
        model->FillItemWidgets(path, widgets);
        model->CreateItemWidgets(path, widgets);
        CVlmArray<CVlmGuiTree::SItem> items;
        model->BuildItems(path, items, CVlmGuiTree::ExpansionMap(), false);
        EXPECT_EQ(items.GetSize(), 2) << "the top level";
    }
    EXPECT_TRUE(filled.empty());
    EXPECT_EQ(widgets.itemWidget, normal);
    EXPECT_EQ(widgets.activeItemWidget, active);

    // A valid path shows that the silence above came from the paths. The normal widget is filled
    // before the active one.
    model->FillItemWidgets(MakePath({0, 0}), widgets);
    EXPECT_EQ(filled, (std::vector<std::string>{"normal=a1", "active=a1!"}));
}

TEST_F(TreeModelTest, CreatorMakesBothRowWidgets)
{
    CVlmGuiWidget* made[2] = {Make("plain"), Make("selected")};
    // The active flag serves as the index: false picks "plain", true picks "selected". The array
    // is captured by reference, so it is declared before the model.
    const CVlmPtr<Model> model(
        new Model(&nodes, {}, {}, [&made](const CString&, bool active) { return made[active]; }));
    EXPECT_TRUE(model->CreatesItemWidgets());
    SVlmGuiTreeItem widgets;
    model->CreateItemWidgets(MakePath({1}), widgets);
    EXPECT_EQ(widgets.itemWidget, made[0]);
    EXPECT_EQ(widgets.activeItemWidget, made[1]);

    Model::Nodes empty;
    const CVlmPtr<Model> none(new Model(&empty, {}, {}));
    CVlmArray<CVlmGuiTree::SItem> items;
    none->BuildItems(MakePath({}), items, CVlmGuiTree::ExpansionMap(), true);
    EXPECT_TRUE(items.IsEmpty());
}
