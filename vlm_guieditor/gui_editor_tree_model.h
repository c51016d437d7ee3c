// CVlmGuiTreeDataModel<T>: the tree model of the editor's trees (names of the data-type browser,
// GUI types, the Outliner's descriptions) over a node tree that its owner builds and keeps.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/widgets/vlm_gui_tree.h"

template <typename T>
class CVlmGuiTreeDataModel : public CVlmGuiTreeDataModelBase
{
public:
    struct SNode
    {
        CVlmArray<SNode> children;
        T value;

        // Appends a leaf holding a copy of the value.
        static SNode* AddChild(CVlmArray<SNode>& children, const T& value)
        {
            SNode node;
            node.value = value;
            return children.Add(std::move(node));
        }
    };
    using Nodes = CVlmArray<SNode>;
    // Fills an item widget; active is set for the widget shown while the item is selected.
    using SetupFunction = boost::function<void(CVlmGuiWidget* widget, const T& value, bool active)>;
    using IdFunction = boost::function<uint64_t(const T& value)>;
    using CreateFunction = boost::function<CVlmGuiWidget*(const T& value, bool active)>;

    // The nodes stay the owner's and must outlive the model's use by the tree.
    CVlmGuiTreeDataModel(const Nodes* topLevel, const SetupFunction& setup, const IdFunction& id,
                         const CreateFunction& create = {})
        : m_setup(setup), m_id(id), m_create(create), m_hasCreator(!create.empty()), m_topLevel(topLevel)
    {
    }

    void BuildItems(const CVlmGuiTree::Path& parentPath, CVlmArray<CVlmGuiTree::SItem>& items,
                    const CVlmGuiTree::ExpansionMap& expansion, bool expandedByDefault) override
    {
        const SNode* node = FindNode(parentPath);
        if (node)
            AddItems(node->children, items, expansion, expandedByDefault);
        else if (m_topLevel)
            AddItems(*m_topLevel, items, expansion, expandedByDefault);
    }

    void FillItemWidgets(const CVlmGuiTree::Path& path, SVlmGuiTreeItem& widgets) override
    {
        const SNode* node = FindNode(path);
        if (!node || m_setup.empty())
            return;
        m_setup(widgets.itemWidget, node->value, false);
        m_setup(widgets.activeItemWidget, node->value, true);
    }

    void CreateItemWidgets(const CVlmGuiTree::Path& path, SVlmGuiTreeItem& widgets) override
    {
        const SNode* node = FindNode(path);
        if (!node || m_create.empty())
            return;
        widgets.itemWidget = m_create(node->value, false);
        widgets.activeItemWidget = m_create(node->value, true);
    }

    bool CreatesItemWidgets() override { return m_hasCreator; }

    // Null for the empty path and for an index out of range at any level.
    const SNode* FindNode(const CVlmGuiTree::Path& path) const
    {
        if (path.IsEmpty() || !m_topLevel)
            return nullptr;
        const Nodes* level = m_topLevel;
        const SNode* node = nullptr;
        for (int index : path)
        {
            if (index < 0 || index >= level->GetSize())
                return nullptr;
            node = &(*level)[index];
            level = &node->children;
        }
        return node;
    }

private:
    void AddItems(const Nodes& nodes, CVlmArray<CVlmGuiTree::SItem>& items,
                  const CVlmGuiTree::ExpansionMap& expansion, bool expandedByDefault) const
    {
        for (const SNode& node : nodes)
        {
            CVlmGuiTree::SItem* item = items.Add(CVlmGuiTree::SItem());
            item->item.id = m_id.empty() ? 0 : m_id(node.value);
            const auto* stored = expansion.Find(item->item.id);
            item->item.expanded = stored != expansion.End() ? stored->GetValue() : expandedByDefault;
            AddItems(node.children, item->children, expansion, expandedByDefault);
        }
    }

    SetupFunction m_setup;
    IdFunction m_id;
    CreateFunction m_create;
    bool m_hasCreator;
    const Nodes* m_topLevel;
};
