// The GUI editor's Properties panel: the records of the selected description in collapsible
// categories (its own, then one per named type it is built on), nested categories for nested
// widgets, blocks, overrides and templates, a row per record whose value edits go through the editor
// with undo, a name filter, show-all greying overridden records, and the adding of properties from
// the add menu and each category's search. GUI files see the panel, a category and a row as
// "GuiEditorProperties", "GuiEditorCategory" and "GuiEditorProperty".
#pragma once

#include <cstdint>
#include <memory>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/tools_gui/tools_values.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_dockable.h"

class CVlmGuiContextMenu;
class CVlmGuiFactory;
class CVlmGuiWidget;

namespace GuiEditor
{
class CVlmGuiEditorProperties;

// One row: a tool row over the record of the description that holds it.
class CProperty : public VlmTools::CVlmProperty
{
public:
    CProperty(const VlmTools::CVlmProperty& row, CGuiEditor* editor, uint64_t descriptionId,
              uint64_t propertyId)
        : VlmTools::CVlmProperty(row), m_editor(editor), m_descriptionId(descriptionId),
          m_propertyId(propertyId)
    {
    }

    // Removes the record from its description, recorded; nothing when the description is gone.
    void Remove();

    uint64_t GetDescriptionId() const { return m_descriptionId; }
    uint64_t GetPropertyId() const { return m_propertyId; }

private:
    CGuiEditor* m_editor;
    uint64_t m_descriptionId;
    uint64_t m_propertyId;
};

// A collapsible group of the rows of one description. Its expanded flag outlives it, per
// description, in CategoryExpandedStates.
class CCategory : public VlmTools::CVlmCustomCollapsablePropertyList<CProperty>
{
public:
    // Expanded as last stored for the description, else as given.
    CCategory(CVlmGuiEditorProperties* panel, uint64_t descriptionId, const SVlmGuiFileDesc* defaults,
              const CString& label, const CVector4f& color, bool expandedByDefault);
    CCategory(const CCategory&) = default;
    CCategory& operator=(const CCategory&) = default;
    // Stores the expanded flag under the description.
    ~CCategory() override;

    // Selects the description in the editor: its widget, the history and the Outliner.
    void SelectDescription();
    // Opens the description's file at its line in the external text editor.
    void OpenFile();
    // The panel's search at the widget, offering what the description may still receive.
    void OpenAddPropertySearch(CVlmGuiWidget* widget);
    // Appends the default set's records the description may still take to out, the properties of a
    // gfxtype of the set right after it; logs the registrations that are missing.
    void CollectAddableProperties(const SVlmGuiFileDesc& description, const SVlmGuiFileDesc& defaults,
                                  CVlmArray<SVlmGuiProperty>& out) const;
    // Adds a copy of the default record, with a fresh "GUIEDITOR" source, last to the description;
    // recorded. Nothing when the description is gone.
    void AddProperty(const SVlmGuiProperty& defaultRecord);

    uint64_t GetDescriptionId() const { return m_descriptionId; }
    const SVlmGuiFileDesc* GetDefaults() const { return m_defaults; }
    CVlmGuiEditorProperties* GetPanel() const { return m_panel; }
    // Unique per category made; copies keep it, so a list keeps the widget of a moved category.
    uint32_t GetId() const { return m_id; }

private:
    const SVlmGuiFileDesc* m_defaults;
    // The search belongs to the panel's window and is rebuilt with it: it is reached through the
    // panel whenever it is opened.
    CVlmGuiEditorProperties* m_panel;
    CGuiEditor* m_editor;
    uint64_t m_descriptionId;
    uint32_t m_id;
};

// The row context of a nested category, which owns it.
class CCategoryProperty : public VlmTools::CVlmProperty::CContext
{
public:
    explicit CCategoryProperty(std::unique_ptr<CCategory> category) : m_category(std::move(category)) {}

    // The nested category's widget, with its rows.
    CVlmGuiWidget* CreateWidget(const CString& prefix) override;
    void Reapply() override {}
    CVlmPtr<CContext> Clone() const override { return nullptr; }

    CCategory& GetCategory() const { return *m_category; }

private:
    std::unique_ptr<CCategory> m_category;
};

// Description id to expanded flag, for the program's run.
CVlmRobinHoodTable<uint64_t, bool>& CategoryExpandedStates();

// The named types the description is built on, nearest first; empty for a type's own definition.
// Each type is listed once, whatever cycle the types form.
void CollectTypeChain(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                      CVlmArray<const CVlmGuiFactory::SGuiType*>& out);

// One search entry per record, each adding its own copy to the category shown for the same
// description under the same label when it is picked.
void BuildAddPropertyEntries(const CVlmArray<SVlmGuiProperty>& records, const CCategory& category,
                             CVlmArray<VlmTools::SSearchEntry>& entries);

// The shared source file of records the editor adds through the search.
SVlmGuiFileRecord* GetGuiEditorSharedFile();

class CVlmGuiEditorProperties : public CVlmGuiEditorDockable, public IGuiEditorPropertiesPanel
{
public:
    static constexpr const char* kFile = "gui/gui_editor/gui_editor_properties.gui";
    static constexpr const char* kContent = "properties";
    static constexpr float kWindowSize = 512.0f;

    explicit CVlmGuiEditorProperties(CGuiEditor* editor);
    ~CVlmGuiEditorProperties() override;

    // Binds the finished window: search, data context, size, category list and add menu.
    void OnContentCreated(CVlmGuiWidget* window) override;
    void OnContentDestroyed(CVlmGuiWidget* window) override;
    // The editor's TogglePropertiesWindow.
    void Close() override;

    // Rebuilds the categories for the description; null changes nothing.
    void ShowDescription(const SVlmGuiFileDesc* description) override;
    // Refills only when the value changes.
    void SetShowAll(bool showAll);
    // Always refills.
    void SetPropertyFilter(const CUTF8String& filter);
    // Collapses every top-level category, or expands them all when none was expanded.
    void CollapseCategories();
    // The category shown for the description under the label, nested ones included; null for none.
    CCategory* FindCategory(uint64_t descriptionId, const CString& label);
    // Opens the add menu below the widget (where it stands without one); false without a menu.
    bool OpenAddMenu(const CVlmGuiWidget* widget = nullptr);

    // Appends the description's records to rows, as rows and nested categories (see the .cpp).
    void AddProperties(const SVlmGuiFileDesc& description, const SVlmGuiFileDesc* defaults,
                       CVlmArray<CProperty>& rows, const SVlmGuiResolvedDesc& resolved);

    bool IsShowAll() const { return m_showAll; }
    const CString& GetPropertyFilter() const { return m_filter; }
    CGuiEditor* GetEditor() const { return m_editor; }
    VlmTools::CSearch* GetSearch() const { return m_search.get(); }
    CVlmGuiContextMenu* GetAddMenu() const { return m_addMenu; }
    CVlmArray<CCategory>& GetCategories() { return m_categories; }
    uint64_t GetShownDescriptionId() const { return m_shownId; }
    CVlmGuiWidget* GetWindow() const { return m_window; }
    CVlmGuiWidget* GetCategoryList() const { return m_categoryList; }

private:
    void AddCategory(const SVlmGuiFileDesc& description, const SVlmGuiFileDesc* defaults,
                     const CString& label, const CVector4f& color, const SVlmGuiResolvedDesc& resolved);
    // AddProperties over the ids of the records in effect, collected once per resolved description.
    void AddRows(const SVlmGuiFileDesc& description, const SVlmGuiFileDesc* defaults,
                 CVlmArray<CProperty>& rows, const SVlmGuiResolvedDesc& resolved,
                 const CVlmRobinHoodTable<uint64_t, bool>& inEffect);
    // The value of a bound statement's row, edited as its text.
    CVlmPtr<VlmTools::CVlmProperty::CContext> CreateDataPropertyRow(uint64_t descriptionId, int tokenId,
                                                                    bool callback);
    // The row of the nested category a structural record opens; none for an unknown template.
    void AddNestedCategory(const SVlmGuiProperty& record, const CString& name, uint64_t descriptionId,
                           const SVlmGuiFileDesc* defaults, CVlmArray<CProperty>& rows,
                           const SVlmGuiResolvedDesc& resolved,
                           const CVlmRobinHoodTable<uint64_t, bool>& inEffect);
    void Refill();
    void BindCategoryList();

    bool m_showAll = true;
    // The description is looked up by its id at each refill: a reload frees the one shown.
    uint64_t m_shownId = 0;
    CVlmArray<CCategory> m_categories;
    CVlmGuiContextMenu* m_addMenu = nullptr;
    CString m_filter;
    std::unique_ptr<VlmTools::CSearch> m_search;
    CGuiEditor* m_editor;
    CVlmGuiWidget* m_window = nullptr;
    CVlmGuiWidget* m_categoryList = nullptr;
};

// Makes the editor's Properties panel, which the editor then owns and tells of every selection.
void AddPropertiesPanel(CGuiEditor& editor);

} // namespace GuiEditor
