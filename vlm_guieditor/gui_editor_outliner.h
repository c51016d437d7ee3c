// GuiEditor::CVlmGuiEditorOutliner: the GUI editor's tree of the loaded GUI files and their
// descriptions, in step with the editor's selection both ways, filtered by a text whose matches
// Return steps through, with descriptions moved by dragging their rows, and the editor's toolbar.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gui/widgets/vlm_gui_tree.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_dockable.h"
#include "vlm_guieditor/gui_editor_lookups.h"
#include "vlm_guieditor/gui_editor_tree_model.h"

class CVlmGuiContextMenu;
class CVlmGuiEditbox;
class CVlmGuiScrollArea;

namespace GuiEditor
{

using DescTreeModel = CVlmGuiTreeDataModel<SDescTreeItem>;
using SDescTreeNode = DescTreeModel::SNode;

// The row kinds made here; the editor's lookups make the others.
constexpr int32_t kFileItem = 0;
constexpr int32_t kTypeItem = 3;

// The row's markup: the bracketed keyword bold in the kind's colour, then the name; a file's name
// bold in its colour.
CString BuildItemLabel(int32_t kind, const CString& keyword, const CString& name);
// Depth first in tree order; empty when no row has the id.
CVlmGuiTree::Path FindItemPath(const CVlmArray<SDescTreeNode>& nodes, uint64_t id);

class CVlmGuiEditorOutliner : public CVlmGuiEditorDockable, public IGuiEditorOutliner
{
public:
    static constexpr const char* kGuiFile = "gui/gui_editor/gui_editor_outliner.gui";
    static constexpr const char* kContentWidget = "outliner";

    explicit CVlmGuiEditorOutliner(CGuiEditor* editor);
    ~CVlmGuiEditorOutliner() override;

    // Finds its widgets below the panel's window and binds them; a missing one leaves its feature out.
    void OnContentCreated(CVlmGuiWidget* window) override;
    // The window is going: every widget pointer is forgotten.
    void OnContentDestroyed(CVlmGuiWidget* window) override;
    // Closing the panel turns the editor off.
    void Close() override;

    // ---- What the editor calls

    void Refresh(uint64_t nodeId, bool wholeTree, bool reselect) override;
    void SelectDescription(uint64_t nodeId) override;
    void UpdateItem(uint64_t nodeId) override;
    bool FilterWidgets() override { return FocusFilter(); }
    CVlmArray<int> GetSelectedPath() const override;
    void RestoreSelection(const CVlmArray<int>& path) override;
    CString GetFilterText() const override;
    void RestoreFilterText(const CString& text) override;
    // The keyboard focus into the filter box, its whole text selected; false without one.
    bool FocusFilter();

    // ---- The tree's items

    // The items from the factory's loaded files, filtered; the matches counted.
    void BuildDescTree();
    // Appends the item with its subtree when it or a descendant matches; whether one did.
    bool AddItem(const SDescTreeItem& item, const SVlmGuiFileDesc* description,
                 CVlmArray<SDescTreeNode>& out);
    void FillItemWidget(CVlmGuiWidget* widget, const SDescTreeItem& item, bool active);
    static uint64_t GetItemId(const SDescTreeItem& item) { return item.Id; }

    // ---- Bound to the panel's widgets

    void OnTreeItemClicked(const CVlmGuiTree::SItemClickedCallbackData& data);
    void OnTreeSelectionChanged(CVlmGuiTree* tree);
    void OnTreeItemMoved(const CVlmGuiTree::SItemMovedCallbackData& data);
    // Moves the row at from onto the row at to; a refused or unchanged move does not refresh.
    void MoveItem(const CVlmGuiTree::Path& from, const CVlmGuiTree::Path& to, CVlmGuiTree::ETreeDrop drop);
    void OnFilterReturnPressed(CVlmGuiWidget* widget);
    // The filter text applied; Return with the same text steps to the next match.
    void ApplyFilter(const CString& text);
    void StepSearch(bool previous);
    void SetShowOnlyActiveFile(bool value);
    void OpenWindowMenu();
    // The item menu's two actions, on the row it was opened on.
    void OpenMenuItemFile();
    void DeleteMenuItem();

    bool IsDescTreeFiltered() const { return !m_filter.empty(); }
    int32_t GetFilterCount() const { return m_matchCount; }
    bool HasFilterMatches() const { return m_matches.GetSize() > 0; }
    bool IsShowOnlyActiveFile() const { return m_showOnlyActiveFile; }
    const CString& GetFilter() const { return m_filter; }
    const CVlmArray<uint64_t>& GetMatches() const { return m_matches; }
    int32_t GetSearchPosition() const { return m_searchPosition; }
    const CVlmArray<SDescTreeNode>& GetRootItems() const { return m_rootItems; }
    const SVlmGuiFileRecord* GetActiveFile() const { return m_activeFile.Get(); }
    uint64_t GetMenuNodeId() const { return m_menuNodeId; }
    CVlmGuiTree* GetTree() const { return m_tree; }
    CVlmGuiEditbox* GetFilterBox() const { return m_filterBox; }
    CVlmGuiContextMenu* GetItemMenu() const { return m_itemMenu; }
    CVlmGuiContextMenu* GetWindowMenu() const { return m_windowMenu; }
    CGuiEditor* GetEditor() const { return m_editor; }
    int GetRefreshCount() const { return m_refreshCount; }

private:
    // The description a row stands for; null when it is gone.
    const SVlmGuiFileDesc* FindItemDescription(const SDescTreeItem& item) const;
    void AddChildItems(const SVlmGuiFileDesc& description, CVlmArray<SDescTreeNode>& out);
    const SDescTreeNode* FindNode(const CVlmGuiTree::Path& path) const;
    SDescTreeNode* FindNode(const CVlmGuiTree::Path& path);
    void SelectMatch();
    void ScrollToSelected();
    void ForgetWidgets();
    void BindButton(CVlmGuiWidget* window, const char* name, const boost::function<void()>& action);

    CVlmGuiTree* m_tree = nullptr;
    CVlmGuiScrollArea* m_scrollArea = nullptr;
    CVlmGuiContextMenu* m_itemMenu = nullptr;
    CVlmGuiContextMenu* m_windowMenu = nullptr;
    CVlmGuiEditbox* m_filterBox = nullptr;
    CVlmGuiWidget* m_window = nullptr;
    CString m_filter;
    CString m_loweredFilter;
    CVlmArray<SDescTreeNode> m_rootItems;
    int32_t m_matchCount = 0;
    int32_t m_searchPosition = 0;
    CVlmArray<uint64_t> m_matches;
    bool m_showOnlyActiveFile = true;
    // Held, and compared by name: a file read again gets a new record.
    CVlmPtr<SVlmGuiFileRecord> m_activeFile;
    // The row the item menu was opened on.
    uint64_t m_menuNodeId = 0;
    CVlmPtr<DescTreeModel> m_model;
    int m_refreshCount = 0;
    CGuiEditor* m_editor;
};

} // namespace GuiEditor
