// CVlmGuiTree (`tree`): one row per visible item of a tree data model, children indented under
// their parent and hidden while it is collapsed, one selected item moved by the arrow keys and
// clicks, and rows dragged onto rows reported as moves; CVlmGuiTreeDataModelBase, the source of
// the items; and CVlmGuiTreeDragDrop, the drag-and-drop handler of one row.
#pragma once

#include <cstdint>
#include <memory>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiTreeDataModelBase;
struct SVlmGuiOptimizedDesc;

// The widgets and state of one tree item.
struct SVlmGuiTreeItem
{
    // Shown while the item is not selected.
    CVlmGuiWidget* itemWidget = nullptr;
    // Shown while the item is selected.
    CVlmGuiWidget* activeItemWidget = nullptr;
    // Left of the row while the item has children; an expander only when it is a check button.
    CVlmGuiWidget* expandButton = nullptr;
    // The model's identity of the item, which keeps its expansion across rebuilds.
    uint64_t id = 0;
    bool expanded = false;
    bool widgetsCreated = false;
};

class CVlmGuiTree : public CVlmGuiWidget
{
public:
    // Where a dragged row lands on the target row: its upper, middle or lower third.
    enum ETreeDrop : int32_t
    {
        Above = 0,
        Onto = 1,
        Below = 2,
    };

    // Child indices from the top level; empty for none.
    using Path = CVlmArray<int>;

    struct SItem
    {
        CVlmArray<SItem> children;
        SVlmGuiTreeItem item;
    };

    // The callback arguments; the paths live as long as the call.
    struct SItemClickedCallbackData
    {
        CVlmGuiTree* tree = nullptr;
        const Path* path = nullptr;
        CVlmGuiMouseEvent* event = nullptr;

        friend bool operator==(const SItemClickedCallbackData&, const SItemClickedCallbackData&) = default;
    };
    struct SSelectionChangedCallbackData
    {
        CVlmGuiTree* tree = nullptr;

        friend bool operator==(const SSelectionChangedCallbackData&,
                               const SSelectionChangedCallbackData&) = default;
    };
    struct SItemMovedCallbackData
    {
        CVlmGuiTree* tree = nullptr;
        const Path* from = nullptr;
        const Path* to = nullptr;
        ETreeDrop zone = Above;

        friend bool operator==(const SItemMovedCallbackData&, const SItemMovedCallbackData&) = default;
    };

    using ItemClickedCallbacks = CVlmCallbackList<void(const SItemClickedCallbackData&)>;
    using SelectionChangedCallbacks = CVlmCallbackList<void(CVlmGuiTree*)>;
    using ItemMovedCallbacks = CVlmCallbackList<void(const SItemMovedCallbackData&)>;
    // Expansion by item id, collected before a rebuild.
    using ExpansionMap = CVlmRobinHoodTable<uint64_t, bool>;

    static constexpr float kDefaultIndent = 20.0f;

    explicit CVlmGuiTree(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    ~CVlmGuiTree() override;

    // Replaces the model; the items stay until the next rebuild.
    void SetDataModel(CVlmGuiTreeDataModelBase* model);
    void Rebuild();
    // The subtree below the item at the path; the whole tree for an empty or unresolvable path.
    void RebuildItems(const Path& path);
    // Null for the empty path and for an index out of range at any level.
    SItem* FindItem(const Path& path);
    // The active item widget of the selected item, the item widget of any other.
    CVlmGuiWidget* GetItemWidget(const Path& path);
    // Only a path that resolves; reports also a selection that did not change.
    void SelectItem(const Path& path);
    // Expands every item on the way to the path's last one.
    void ExpandToItem(const Path& path);
    void ExpandAll();
    void CollapseAll();
    // Places the visible rows from the top and sizes the tree to them.
    void UpdateLayout();
    // Wires every created expand button to its item's expanded flag.
    void UpdateExpandButtons();

    const CVlmArray<SItem>& GetItems() const { return m_items; }
    const Path& GetSelectedPath() const { return m_selectedPath; }
    CVlmGuiWidget* GetDropTarget() const { return m_dropTarget; }
    ETreeDrop GetDropZone() const { return m_dropZone; }
    const CColor& GetDropIndicatorColor() const { return m_dropIndicatorColor; }
    float GetIndent() const { return m_indent; }
    int GetPoolSize(int pool) const { return m_pools[pool].GetSize(); }
    ItemClickedCallbacks& GetItemClickedCallbacks() { return m_itemClickedCallbacks; }
    SelectionChangedCallbacks& GetSelectionChangedCallbacks() { return m_selectionChangedCallbacks; }
    ItemMovedCallbacks& GetItemMovedCallbacks() { return m_itemMovedCallbacks; }

    // The pools by what they keep.
    static constexpr int kExpandButtonPool = 0;
    static constexpr int kItemPool = 1;
    static constexpr int kActiveItemPool = 2;

    bool SetProperty(const SVlmGuiProperty& property) override;
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;
    void OnMouseDoubleClick(CVlmGuiMouseEvent& event) override;
    void OnKeyPress(CVlmGuiKeyEvent& event) override;
    // The drop indicator only, while a drag is over a row.
    void Draw(const SVlmGuiRect& drawRect) override;

private:
    friend class CVlmGuiTreeDragDrop;

    struct SLayoutCursor
    {
        const SItem* selected = nullptr;
        float y = 0.0f;
        CVector2f extent;
    };

    void LayoutItem(SItem& item, float x, bool visible, SLayoutCursor& cursor);
    void CreateItemWidgets(SItem& item);
    // A widget from the pool's end when reuse is on, else one made from the template.
    CVlmGuiWidget* TakeWidget(int pool, const SVlmGuiOptimizedDesc* description, bool& made);
    void UpdateExpandButtons(SItem& item);
    // Pools or destroys the widgets of every node below the items, which stay.
    void ReleaseWidgets(CVlmArray<SItem>& items);
    // Destroys the pool's widgets.
    void DiscardPool(int pool);
    // The path of the item one of whose three widgets is the widget; false for none.
    bool FindPathOfWidget(const CVlmGuiWidget* widget, Path& path);
    SItem* FindItemOfWidget(const CVlmGuiWidget* widget);
    void RunSelectionChanged();
    void SetDropTarget(CVlmGuiWidget* target);
    bool SetTemplateProperty(const SVlmGuiProperty& property, std::unique_ptr<SVlmGuiOptimizedDesc>& held,
                             int pool);
    void OnDestroyed();
    // The key handlers; each selects through SelectItem.
    void SelectPrevious();
    void SelectNext();
    void CollapseOrSelectParent();
    void ExpandOrSelectChild();

    ItemClickedCallbacks m_itemClickedCallbacks;
    SelectionChangedCallbacks m_selectionChangedCallbacks;
    ItemMovedCallbacks m_itemMovedCallbacks;
    CVlmArray<SItem> m_items;
    Path m_selectedPath;
    CColor m_dropIndicatorColor{1.0f, 1.0f, 1.0f, 0.3f};
    ETreeDrop m_dropZone = Above;
    CVlmGuiWidget* m_dropTarget = nullptr;
    CVlmPtr<CVlmGuiTreeDataModelBase> m_model;
    std::unique_ptr<SVlmGuiOptimizedDesc> m_itemTemplate;
    std::unique_ptr<SVlmGuiOptimizedDesc> m_activeItemTemplate;
    std::unique_ptr<SVlmGuiOptimizedDesc> m_expandButtonTemplate;
    float m_indent = kDefaultIndent;
    bool m_expandedByDefault = false;
    bool m_reuseWidgets = false;
    // Detached widgets kept for reuse, by kExpandButtonPool, kItemPool and kActiveItemPool.
    CVlmArray<CVlmGuiWidget*> m_pools[3];
};

// The source of a tree's items; the owner keeps the data and fills the rows.
class CVlmGuiTreeDataModelBase : public CVlmRefCounted
{
public:
    ~CVlmGuiTreeDataModelBase() override = default;
    // Fills the items of the whole subtree below the node at the parent path (the root for a path
    // the model does not resolve): each with its id, expanded as the map has it or by default.
    virtual void BuildItems(const CVlmGuiTree::Path& parentPath, CVlmArray<CVlmGuiTree::SItem>& items,
                            const CVlmGuiTree::ExpansionMap& expansion, bool expandedByDefault) = 0;
    // Puts the item's data into its item widget and its active item widget.
    virtual void FillItemWidgets(const CVlmGuiTree::Path& path, SVlmGuiTreeItem& widgets) = 0;
    // Makes both row widgets itself, when CreatesItemWidgets says so.
    virtual void CreateItemWidgets(const CVlmGuiTree::Path& path, SVlmGuiTreeItem& widgets) = 0;
    virtual bool CreatesItemWidgets() = 0;
};

// The drag payload of a tree row.
struct STreeDrop
{
    CVlmGuiWidget* widget = nullptr;

    friend bool operator==(const STreeDrop&, const STreeDrop&) = default;
};

// Attached to a row widget: starts drags of the row and follows drags over it for the tree.
class CVlmGuiTreeDragDrop : public CVlmGuiDragDropProxy
{
public:
    CVlmGuiTreeDragDrop(CVlmGuiWidget* widget, CVlmGuiTree* tree) : m_widget(widget), m_tree(tree) {}

    void OnDragStart(CVlmGuiWidget* widget, CVlmGuiDragStartEvent& event) override;
    void OnDragEnter(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) override;
    void OnDragLeave(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) override;
    void OnDragMove(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) override;
    void OnDrop(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) override;
    void OnDropCompleted(CVlmGuiWidget* widget, CVlmGuiDragDropCompletedEvent& event) override;

private:
    CVlmGuiWidget* m_widget;
    CVlmGuiTree* m_tree;
};
