/*
 * Shows one GUI description as editable rows, grouped in collapsible categories. ShowDescription
 * resolves the description, then makes a category for it and one for each type in its base chain;
 * AddRows turns their records into value rows or nested categories, or leaves them out. Widgets
 * are made on demand by data models that point at the category and row arrays, so those arrays and
 * their widgets must change in step. Rows and categories keep debug node ids and look the
 * description up in the editor when they act. A change of filter or of the show-all switch
 * rebuilds the lot through Refill.
 */
#include "vlm_guieditor/gui_editor_properties.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_file_logger.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_string_search.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/widgets/vlm_gui_contextmenu.h"
#include "vlm_guieditor/gui_editor_menus.h"
#include "vlm_guieditor/widget_palette.h"

#include <algorithm>

namespace GuiEditor
{
namespace
{
using VlmTools::CVlmProperty;

// These names must match the tools' GUI files. A missing category list is logged and leaves the
// panel without rows on screen; a missing add menu makes OpenAddMenu return false.
constexpr const char* kCategoryTemplate = "gui_editor_property_category";
constexpr const char* kRowTemplate = "gui_editor_property";
constexpr const char* kValuePrefix = "custom_property";
constexpr const char* kCategoryList = "propertylist_categories";
constexpr const char* kAddMenu = "add_property_context_menu";

const CVector4f kWhite(1.0f, 1.0f, 1.0f, 1.0f);
// White at 30 percent alpha, for records that lost to another one and are listed only while
// everything is shown.
const CVector4f kOverridden(1.0f, 1.0f, 1.0f, 0.3f);
const CVector4f kTypeColor(0.5f, 0.5f, 1.0f, 1.0f);
const CVector4f kNestedWidgetColor(0.5f, 0.5f, 1.0f, 0.7f);
const CVector4f kBlockColor(1.0f, 0.5f, 0.5f, 0.7f);
const CVector4f kTemplateColor(0.5f, 1.0f, 0.5f, 0.7f);

// Rises by one in the CCategory constructor, so a refill of the same description still gives its
// categories new numbers.
uint32_t g_nextCategoryId = 1;

// 0 stands for no debug data. CollectEffectIds skips it and Refill takes it as nothing shown, so
// it must not be used as a real id.
uint64_t NodeIdOf(const SVlmGuiDebugData* debugData)
{
    return debugData ? debugData->nodeId : 0;
}

CString TokenName(int tokenId)
{
    return FindPredefinedToken(tokenId).GetText();
}

CString TooltipOf(const CString& name)
{
    return CString("gui_editor_property_") + name;
}

// The debug ids of the records in effect after resolution, nested descriptions included.
using EffectSet = CVlmRobinHoodTable<uint64_t, bool>;

// The table serves as a set; its bool is not read. Records without debug data are left out, as
// they would all share id 0 and make each other look in effect.
void CollectEffectIds(const SVlmGuiResolvedDesc& resolved, EffectSet& out)
{
    for (const SVlmGuiProperty& property : resolved.properties)
        if (const uint64_t id = NodeIdOf(property.debugData.Get()))
            out.FindOrInsert(out.HashKey(id), id, true);
    for (const SVlmGuiResolvedDesc& child : resolved.children)
        CollectEffectIds(child, out);
}

// The widget itself when it is named `list`, else its `list` descendant, else the widget.
CVlmGuiWidget* RowListOf(CVlmGuiWidget* widget)
{
    if (widget->GetName().compare("list") == 0)
        return widget;
    CVlmGuiWidget* found = widget->FindChildRecursive("list");
    return found ? found : widget;
}

// A widget of the panel's GUI type, without a parent; null, logged by the factory, when it is missing.
CVlmGuiWidget* CreateOfType(const char* type)
{
    // The panel's own widgets are made in the tools' context, not the one being edited. Without
    // that context the result is null too, so callers test it before binding anything.
    CVlmGuiContext* context = ToolsGuiContext;
    return context ? context->GetFactory().CreateWidgetOfType(type, nullptr) : nullptr;
}

// The items' widgets on the list, each kept while its item keeps its id.
template <typename T>
void BindItems(CVlmGuiWidget* list, CVlmArray<T>* items, CVlmGuiWidget* (*create)(T& item))
{
    // The model and both callbacks keep the raw array pointer, so the array must outlive the
    // binding and stay at the same address.
    const CVlmPtr<CVlmGuiDataModel> model = MakeGuiArrayDataModel(items);
    // Checked at each call and not once at binding, since the array can shrink while the list is
    // still bound to it.
    const auto inside = [items](int32_t index) { return index >= 0 && index < items->GetSize(); };
    const CVlmGuiWidget::DataItemCreator creator = [items, inside, create](int32_t, int32_t index)
    { return inside(index) ? create((*items)[index]) : nullptr; };
    const CVlmGuiWidget::DataItemType itemType = [items, inside](int32_t, int32_t index)
    {
        // The mask keeps the low 31 bits so that the cast cannot give a negative type, which could
        // be mistaken for a special value: id 0x80000005 becomes 5.
        return inside(index) ? static_cast<int32_t>((*items)[index].GetId() & 0x7fffffff)
                             : SVlmGuiDataHandler::kNoItem;
    };
    // Grid boxes lay their items out through a data handler of their own.
    if (auto* grid = dynamic_cast<CVlmGuiGridBox*>(list))
        grid->CreateDataHandler(model.Get(), creator, itemType);
    else
        list->SetDataModel(model.Get(), creator, itemType);
}

// Builds the row's frame from the GUI type, then asks the row's value context for the widget that
// edits it. That widget goes in the "tools_property" slot, or straight under the frame when there
// is none. A row without a context, or whose context makes no widget, is still shown as a bare
// frame.
CVlmGuiWidget* CreateRowWidget(CProperty& row)
{
    CVlmGuiWidget* widget = CreateOfType(kRowTemplate);
    if (!widget)
        return nullptr;
    SetWidgetDataContext(widget, &row, nullptr, GetDataTypeId<CProperty>(), true);
    if (row.GetContext())
        if (CVlmGuiWidget* value = row.GetContext()->CreateWidget(kValuePrefix))
        {
            // Cast to the base class so that the pointer agrees with the type id passed along with
            // it.
            SetWidgetDataContext(value, static_cast<CVlmProperty*>(&row), nullptr,
                                 GetDataTypeId<CVlmProperty>(), true);
            CVlmGuiWidget* slot = widget->FindChildRecursive("tools_property");
            value->SetParent(slot ? slot : widget);
        }
    // Comes after the value widget has been attached, so that it is part of the tree handed over.
    MarkEditorWidgets(widget);
    return widget;
}

// The category's rows on the widget's row list; the list answers to the category.
void SetPropertyListModel(CVlmGuiWidget* list, CCategory& category)
{
    BindItems(list, &category.GetRows(), &CreateRowWidget);
    SetWidgetDataContext(list, &category, nullptr, GetDataTypeId<CCategory>(), true);
}

// Binds the same category twice, as a collapsible list and as a CCategory, so the widget can reach
// the members of both types. It serves the panel's top list and, through CCategoryProperty, nested
// rows as well; nesting therefore recurses from category to rows to category.
CVlmGuiWidget* CreateCategoryWidget(CCategory& category)
{
    CVlmGuiWidget* widget = CreateOfType(kCategoryTemplate);
    if (!widget)
        return nullptr;
    SetWidgetDataContext(widget, static_cast<VlmTools::CVlmCollapsableList*>(&category), nullptr,
                         GetDataTypeId<VlmTools::CVlmCollapsableList>(), true);
    SetWidgetDataContext(widget, &category, nullptr, GetDataTypeId<CCategory>(), true);
    SetPropertyListModel(RowListOf(widget), category);
    MarkEditorWidgets(widget);
    return widget;
}

// An empty set for widget types the palette does not know.
const SVlmGuiFileDesc& EmptyDefaults()
{
    // Static because categories keep the address of their defaults for as long as they live.
    static const SVlmGuiFileDesc empty;
    return empty;
}

// The text of the description's first record of the token when it is a bound statement.
CString DataPropertyText(CGuiEditor* editor, uint64_t descriptionId, int tokenId)
{
    // Looked up afresh at each read, so an open row follows edits. It reads as empty text once the
    // description is gone or the record no longer holds a bound statement.
    const SVlmGuiFileDesc* description = editor->FindDescription(descriptionId);
    const SVlmGuiProperty* record = description ? FindGuiProperty(description->properties, tokenId) : nullptr;
    const auto* data = record ? record->value.Get<CVlmGuiFactory::SDataProperty>() : nullptr;
    return data ? data->statement : CString();
}
} // namespace

// ---- Rows and categories

void CProperty::Remove()
{
    // A row can outlive its description; removal then does nothing.
    if (SVlmGuiFileDesc* description = m_editor->FindDescription(m_descriptionId))
        m_editor->RemoveWidgetProperty(*description, m_propertyId, true);
}

// Outlives the categories, which are destroyed at each refill: the destructor writes a state here
// and the next constructor reads it. The key is the description id alone, without the label.
CVlmRobinHoodTable<uint64_t, bool>& CategoryExpandedStates()
{
    static CVlmRobinHoodTable<uint64_t, bool> states;
    return states;
}

CCategory::CCategory(CVlmGuiEditorProperties* panel, uint64_t descriptionId, const SVlmGuiFileDesc* defaults,
                     const CString& label, const CVector4f& color, bool expandedByDefault)
    : m_defaults(defaults), m_panel(panel), m_editor(panel->GetEditor()), m_descriptionId(descriptionId),
      m_id(g_nextCategoryId++)
{
    this->label = label;
    this->color = color;
    // A stored state wins over the default. A nested category starts collapsed; once the user has
    // opened it, the destructor stores true and the next one built for that description starts
    // open.
    const auto& states = CategoryExpandedStates();
    const auto* stored = states.Find(descriptionId);
    expanded = stored != states.End() ? stored->GetValue() : expandedByDefault;
}

CCategory::~CCategory()
{
    // Runs for the temporary in AddCategory too, so a description has an entry from the first time
    // it is shown.
    CategoryExpandedStates().Insert(m_descriptionId, expanded);
}

void CCategory::SelectDescription()
{
    m_editor->SelectDescription(m_descriptionId, true, true, true);
}

void CCategory::OpenFile()
{
    m_editor->OpenDescriptionFile(m_descriptionId);
}

SVlmGuiFileRecord* GetGuiEditorSharedFile()
{
    // Made on the first call and held by this static pointer, so the raw pointer returned stays
    // valid while the program runs. Records added in the panel carry this file in their debug
    // data.
    static const CVlmPtr<SVlmGuiFileRecord> file = []
    {
        CVlmPtr<SVlmGuiFileRecord> made(new SVlmGuiFileRecord);
        made->fileName = "GUIEDITOR";
        return made;
    }();
    return file.Get();
}

// Offers the default records the description does not have yet, and repeatable ones in any case.
// With defaults of width and height and a description that sets width, only height is added. A
// gfxtype record also brings in the defaults of the type it names, checked against the same
// description.
void CCategory::CollectAddableProperties(const SVlmGuiFileDesc& description, const SVlmGuiFileDesc& defaults,
                                         CVlmArray<SVlmGuiProperty>& out) const
{
    static const int gfxTypeToken = LookupToken("gfxtype");
    const CVlmGuiFactory& factory = m_editor->GetGuiContext()->GetFactory();
    for (const SVlmGuiProperty& record : defaults.properties)
    {
        const SVlmGuiPropertyRegistration* registration = factory.FindProperty(record.tokenId);
        const CString name = TokenName(record.tokenId);
        // Only logged: the record can still be offered. A property unknown to the GUI system is
        // skipped below, because its registration is needed to tell whether it may repeat.
        if (!m_editor->FindPropertyRow(record.tokenId) && !m_editor->FindDefaultDescription(record.tokenId))
            VLM_LOG_ERROR("Property '%s' has not been registered to the editor", name.c_str());
        if (!registration)
        {
            VLM_LOG_ERROR("Property '%s' has not been registered to the gui system", name.c_str());
            continue;
        }
        if (registration->mayRepeat || !FindGuiProperty(description.properties, record.tokenId))
            out.Add(record);
        if (record.tokenId != gfxTypeToken)
            continue;
        CString gfxType;
        if (!GetGuiPropertyValue<CString>(record, gfxType))
            continue;
        const SPaletteEntry* entry = m_editor->GetPalette().FindGfxType(gfxType);
        const SVlmGuiFileDesc* gfxDefaults = entry && entry->creator ? entry->creator() : nullptr;
        // The address check keeps a set whose gfxtype leads back to the same set from recursing
        // into itself.
        if (gfxDefaults && gfxDefaults != &defaults)
            CollectAddableProperties(description, *gfxDefaults, out);
        else if (!entry)
            VLM_LOG_ERROR("GfxType '%s' has not been registered to the editor", gfxType.c_str());
    }
}

void BuildAddPropertyEntries(const CVlmArray<SVlmGuiProperty>& records, const CCategory& category,
                             CVlmArray<VlmTools::SSearchEntry>& entries)
{
    // A refill destroys the categories while an entry may still be held: each pick finds its
    // category again, and adds nothing when it is gone.
    CVlmGuiEditorProperties* panel = category.GetPanel();
    const uint64_t descriptionId = category.GetDescriptionId();
    const CString label = category.label;
    for (const SVlmGuiProperty& record : records)
    {
        VlmTools::SSearchEntry entry;
        entry.text = TokenName(record.tokenId);
        // The label and the record are copied into the callback, because the array they are read
        // from is a local of the function that opens the search and is gone by the time an entry
        // is picked.
        entry.callback = [panel, descriptionId, label, record]
        {
            if (CCategory* found = panel->FindCategory(descriptionId, label))
                found->AddProperty(record);
        };
        entries.Add(entry);
    }
}

void CCategory::OpenAddPropertySearch(CVlmGuiWidget* widget)
{
    VlmTools::CSearch* search = m_panel->GetSearch();
    // The search exists only while the panel has its window, and the description may have been
    // deleted since the rows were built; in either case nothing opens.
    const SVlmGuiFileDesc* description = m_editor->FindDescription(m_descriptionId);
    if (!search || !description || !widget)
        return;
    CVlmArray<SVlmGuiProperty> addable;
    // The defaults are null for a nested element that the editor has no default set for; the empty
    // set then offers nothing.
    CollectAddableProperties(*description, m_defaults ? *m_defaults : EmptyDefaults(), addable);
    VlmTools::CSearch::SOpenOptions options;
    options.position = widget->MapToGlobal({0.0f, 0.0f});
    search->Open([&addable, this](CVlmArray<VlmTools::SSearchEntry>& entries)
                 { BuildAddPropertyEntries(addable, *this, entries); },
                 options);
}

void CCategory::AddProperty(const SVlmGuiProperty& defaultRecord)
{
    SVlmGuiFileDesc* description = m_editor->FindDescription(m_descriptionId);
    if (!description)
        return;
    // A copy, as the caller's record stays available for further additions.
    SVlmGuiProperty record = defaultRecord;
    // The value gives only a const view of the nested description, so it is copied, given its own
    // debug data and the property's keyword as name, and set back.
    if (const SVlmGuiFileDesc* nested = record.value.Get<SVlmGuiFileDesc>())
    {
        SVlmGuiFileDesc copy = *nested;
        copy.debugData = SVlmGuiDebugData::Create(0, GetGuiEditorSharedFile());
        copy.name = TokenName(record.tokenId);
        record.value.Set(copy);
    }
    record.debugData = SVlmGuiDebugData::Create(0, GetGuiEditorSharedFile());
    // The index equals the number of records, so the new one goes last: with three records it
    // lands at index 3, and AddRows lists it at the end.
    m_editor->SetWidgetProperty(*description, record, description->properties.GetSize(), true);
}

CVlmGuiWidget* CCategoryProperty::CreateWidget(const CString&)
{
    return CreateCategoryWidget(*m_category);
}

// ---- The panel

CVlmGuiEditorProperties::CVlmGuiEditorProperties(CGuiEditor* editor)
    : CVlmGuiEditorDockable("Properties", kFile, kContent), m_editor(editor)
{
}

CVlmGuiEditorProperties::~CVlmGuiEditorProperties()
{
    // The search goes first, since its entries call back into the panel. Clearing the categories
    // runs their destructors, which store the expanded states.
    m_search.reset();
    m_filter.clear();
    m_categories.Clear();
}

// Sets the size limit before the resize and binds the categories last. The categories are kept
// when the window goes, so a window opened again shows what was filled before.
void CVlmGuiEditorProperties::OnContentCreated(CVlmGuiWidget* window)
{
    m_search =
        std::make_unique<VlmTools::CSearch>(m_editor->GetGuiContext(), VlmTools::CSearch::DENSITY_COMPACT);
    m_window = window;
    SetWidgetDataContext(window, this, this, GetDataTypeId<CVlmGuiEditorProperties>(), true);
    // The top of the editor's column, the left half of the screen at most.
    const CVector2f& screen = window->GetContext()->GetScreenSize();
    // Without a usable screen size no limit is set, as the subtraction could give a negative
    // height. On a screen 1920 wide the panel may grow to 960.
    if (screen.x > 0.0f && screen.y > kColumnTop)
        window->SetMaximumSize({screen.x * 0.5f, GetColumnSplit(screen) - kColumnTop});
    window->SetPosition({0.0f, kColumnTop}, window->GetWidgetAnchor(), true);
    ResizeWithinScreen(window, {kWindowSize, kWindowSize});

    m_categoryList = window->FindChildRecursive(kCategoryList);
    if (!m_categoryList)
        VLM_LOG_ERROR("Could not find widget '%s' in file '%s'", kCategoryList, kFile);
    m_addMenu = dynamic_cast<CVlmGuiContextMenu*>(window->FindChildRecursive(kAddMenu));
    if (m_addMenu)
    {
        // A local copy lets the menu callbacks capture the editor and not the panel.
        CGuiEditor* editor = m_editor;
        SContextMenuItem blockOverride("blockoverride", {});
        // The submenu is made each time it is asked for and destroyed by the releaser, which the
        // second submenu shares.
        blockOverride.subMenuCreator = [editor] { return CreateBlockOverrideContextMenu(*editor); };
        blockOverride.subMenuReleaser = [](CVlmGuiContextMenu* menu) { CVlmGuiWidget::Destroy(menu); };
        SContextMenuItem animation("animation", {});
        animation.subMenuCreator = [editor] { return CreateWidgetStateContextMenu(*editor); };
        animation.subMenuReleaser = blockOverride.subMenuReleaser;
        m_addMenu->GetItems().Add(blockOverride);
        m_addMenu->GetItems().Add(animation);
        m_addMenu->GetItems().Add(SContextMenuItem("attach to widget", [editor] { AddAttachTo(*editor); }));
        m_addMenu->GetItems().Add(
            SContextMenuItem("format override", [editor] { AddFormatOverride(*editor); }));
    }
    BindCategoryList();
}

void CVlmGuiEditorProperties::OnContentDestroyed(CVlmGuiWidget*)
{
    // These point into the window's widget tree and would dangle. The categories stay, so
    // ShowDescription works without a window.
    m_window = nullptr;
    m_categoryList = nullptr;
    m_addMenu = nullptr;
    m_search.reset();
}

void CVlmGuiEditorProperties::BindCategoryList()
{
    if (m_categoryList)
        BindItems(m_categoryList, &m_categories, &CreateCategoryWidget);
}

void CVlmGuiEditorProperties::Close()
{
    m_editor->TogglePropertiesWindow();
}

bool CVlmGuiEditorProperties::OpenAddMenu(const CVlmGuiWidget* widget)
{
    if (!m_addMenu)
        return false;
    // Under the button that opened it, where the eye already is.
    if (widget)
        m_addMenu->OpenAt(widget->MapToGlobal({0.0f, widget->GetSize().y}));
    else
        m_addMenu->OpenMenu();
    return true;
}

// Rebuilds the categories from scratch, so pointers to earlier categories or rows are invalid
// afterwards. Null leaves the rows in place and only clears the shown id, after which Refill does
// nothing until another description is shown.
void CVlmGuiEditorProperties::ShowDescription(const SVlmGuiFileDesc* description)
{
    if (!description)
    {
        m_shownId = 0;
        return;
    }
    CVlmGuiContext* context = m_editor->GetGuiContext();
    if (!context)
        return;
    static const int nameToken = LookupToken("name");
    m_shownId = NodeIdOf(description->debugData.Get());
    const CString& keyword = description->name;
    const bool resolve = keyword.compare("template") != 0 && keyword.compare("block") != 0 &&
                         keyword.compare("blockoverride") != 0;
    CVlmGuiFactory& factory = context->GetFactory();
    SVlmGuiResolvedDesc resolved(*description);
    // The resolved copy holds the records that won; AddRows compares ids against it to tell which
    // of the listed records are overridden.
    factory.ResolveInto(*description, resolved, resolve);

    // The old rows' widgets go before the rows they show, and the add search offering to them.
    if (m_search)
        m_search->Close();
    if (m_categoryList)
        BindCategoryList();
    // Must come before the new categories are made: the old destructors store the expanded states
    // that the new constructors read.
    m_categories.Clear();
    CVlmArray<const CVlmGuiFactory::SGuiType*> types;
    CollectTypeChain(factory, *description, types);

    const SPaletteEntry* entry = m_editor->GetPalette().FindWidgetType(description->name);
    const SVlmGuiFileDesc* defaults = entry && entry->creator ? entry->creator() : nullptr;
    if (!defaults)
        defaults = &EmptyDefaults();

    CString label;
    const SVlmGuiProperty* nameRecord = FindGuiProperty(description->properties, nameToken);
    const CString* name = nameRecord ? nameRecord->value.Get<CString>() : nullptr;
    // A description named "ok_button" heads its category with that name. No name record, an empty
    // name or one that is not plain text, such as a bound statement, gives "Properties".
    label = name && !name->empty() ? *name : CString("Properties");
    AddCategory(*description, defaults, label, kWhite, resolved);
    // A base type is measured against the same resolved copy, so whatever the description or a
    // nearer type overrides shows up as such here.
    for (const CVlmGuiFactory::SGuiType* type : types)
        AddCategory(type->description, defaults, CString("type: ") + type->typeName, kTypeColor, resolved);

    // Runs from the end so that an erase does not shift entries still to be visited. While
    // everything is shown, empty categories stay and can still be given properties.
    if (!m_showAll)
        for (int i = m_categories.GetSize() - 1; i >= 0; --i)
            if (m_categories[i].GetRows().IsEmpty())
                m_categories.EraseRange(i, i + 1);
}

void CVlmGuiEditorProperties::AddCategory(const SVlmGuiFileDesc& description, const SVlmGuiFileDesc* defaults,
                                          const CString& label, const CVector4f& color,
                                          const SVlmGuiResolvedDesc& resolved)
{
    // Added first and filled in place, so the rows go into the stored category and not into the
    // temporary.
    m_categories.Add(CCategory(this, NodeIdOf(description.debugData.Get()), defaults, label, color, true));
    AddProperties(description, defaults, m_categories[m_categories.GetSize() - 1].GetRows(), resolved);
}

// Builds the set of ids in effect once; AddRows and the nested categories that have no defaults of
// their own then share it.
void CVlmGuiEditorProperties::AddProperties(const SVlmGuiFileDesc& description,
                                            const SVlmGuiFileDesc* defaults, CVlmArray<CProperty>& rows,
                                            const SVlmGuiResolvedDesc& resolved)
{
    EffectSet inEffect;
    CollectEffectIds(resolved, inEffect);
    AddRows(description, defaults, rows, resolved, inEffect);
}

// Takes the records in their written order. The choice for each runs from bound statement to the
// editor's own row to nested category, so a bound value shows its statement even when the editor
// has a row for that property.
void CVlmGuiEditorProperties::AddRows(const SVlmGuiFileDesc& description, const SVlmGuiFileDesc* defaults,
                                      CVlmArray<CProperty>& rows, const SVlmGuiResolvedDesc& resolved,
                                      const CVlmRobinHoodTable<uint64_t, bool>& inEffect)
{
    static const int blockToken = LookupToken("block");
    static const int blockOverrideToken = LookupToken("blockoverride");
    static const int usingToken = LookupToken("using");
    const CVlmGuiFactory& factory = m_editor->GetGuiContext()->GetFactory();
    const uint64_t descriptionId = NodeIdOf(description.debugData.Get());
    for (const SVlmGuiProperty& record : description.properties)
    {
        const CGuiEditor::PropertyRowCreator* creator = m_editor->FindPropertyRow(record.tokenId);
        const SVlmGuiPropertyRegistration* registration = factory.FindProperty(record.tokenId);
        const CString name = TokenName(record.tokenId);
        if (!registration)
        {
            VLM_LOG_DEBUG("Property '%s' has not been registered to the gui system", name.c_str());
            continue;
        }
        // Worked out here but applied only to value rows further down: a nested category stays
        // even when its own name does not match, since rows inside it may. Filter "WID" keeps
        // width and drops height, while a block is still listed.
        const bool filteredOut =
            !m_filter.empty() && !FindSubstringIgnoreCase(name.c_str(), m_filter.c_str());
        // These hold further records or refer to them, and count as in effect without a look in
        // the set.
        const bool structural = registration->nestedWidget || record.tokenId == blockToken ||
                                record.tokenId == blockOverrideToken || record.tokenId == usingToken ||
                                record.value.Get<CVlmGuiFactory::STemplateID>();
        const uint64_t propertyId = NodeIdOf(record.debugData.Get());
        // If a type and the description both set width, only the winner's id is in the set; the
        // other is left out, or faded while everything is shown. A record without debug data has
        // id 0, which is never in the set.
        const bool effective = structural || inEffect.Find(propertyId) != inEffect.End();
        if (!effective && !m_showAll)
            continue;
        CVlmPtr<CVlmProperty::CContext> value;
        CString label = name;
        CString tooltip = TooltipOf(name);
        if (record.value.Get<CVlmGuiFactory::SDataProperty>())
            value = CreateDataPropertyRow(descriptionId, record.tokenId, registration->callback);
        else if (creator && !creator->empty())
        {
            // Only the context, label and tooltip are taken over; the colour is decided here by
            // whether the record is in effect.
            const CVlmProperty row = (*creator)(descriptionId);
            value = row.GetContext();
            label = row.GetLabel();
            tooltip = row.GetTooltip();
        }
        else if (structural)
        {
            AddNestedCategory(record, name, descriptionId, defaults, rows, resolved, inEffect);
            continue;
        }
        else
        {
            VLM_LOG_ERROR("Property '%s' has not been registered to the editor", name.c_str());
            continue;
        }
        if (filteredOut)
            continue;
        rows.Add(CProperty(CVlmProperty(value, label, tooltip, effective ? kWhite : kOverridden), m_editor,
                           descriptionId, propertyId));
    }
}

CVlmPtr<CVlmProperty::CContext> CVlmGuiEditorProperties::CreateDataPropertyRow(uint64_t descriptionId,
                                                                               int tokenId, bool callback)
{
    CGuiEditor* editor = m_editor;
    // Both callbacks hold ids and not pointers into the description, so a row still on screen
    // after its description is gone reads empty and writes nothing. The callback flag comes from
    // the registration and is written back with each new text.
    return new VlmTools::CVlmValue<CString>(
        [editor, descriptionId, tokenId] { return DataPropertyText(editor, descriptionId, tokenId); },
        [editor, descriptionId, tokenId, callback](const CString& text)
        {
            if (SVlmGuiFileDesc* description = editor->FindDescription(descriptionId))
                editor->SetProperty<CVlmGuiFactory::SDataProperty>(
                    *description, CVlmGuiFactory::SDataProperty{text, callback}, tokenId, true);
        });
}

// Finds the description behind the record, then fills a category with its rows. Blocks, overrides
// and templates keep the parent's defaults; a nested element takes its own. When a template cannot
// be found, no row is added.
void CVlmGuiEditorProperties::AddNestedCategory(const SVlmGuiProperty& record, const CString& name,
                                                uint64_t descriptionId, const SVlmGuiFileDesc* defaults,
                                                CVlmArray<CProperty>& rows,
                                                const SVlmGuiResolvedDesc& resolved,
                                                const CVlmRobinHoodTable<uint64_t, bool>& inEffect)
{
    const CVlmGuiFactory& factory = m_editor->GetGuiContext()->GetFactory();
    const SVlmGuiFileDesc* nested = nullptr;
    const SVlmGuiFileDesc* nestedDefaults = defaults;
    bool ownDefaults = false;
    CString label;
    CVector4f color;
    if ((nested = record.value.Get<SVlmGuiFileDesc>()))
    {
        label = name;
        color = kNestedWidgetColor;
        // An element without defaults of its own may take none: the parent's set is its kind's.
        nestedDefaults = m_editor->FindDefaultDescription(record.tokenId);
        ownDefaults = nestedDefaults != nullptr;
    }
    else if (const auto* block = record.value.Get<CVlmGuiFactory::SBlockDesc>())
    {
        nested = block;
        label = block->blockName;
        color = kBlockColor;
    }
    else if (const auto* blockOverride = record.value.Get<CVlmGuiFactory::SBlockOverrideDesc>())
    {
        nested = blockOverride;
        label = blockOverride->blockName;
        color = kBlockColor;
    }
    else if (const auto* reference = record.value.Get<CVlmGuiFactory::SUsing>())
    {
        nested = factory.FindTemplate(reference->name);
        label = reference->name;
        color = kTemplateColor;
    }
    else if (const auto* written = record.value.Get<CVlmGuiFactory::STemplateID>())
    {
        const CVlmGuiFactory::SGuiTemplate* found = factory.FindTemplateByNode(written->nodeId);
        nested = found ? &found->description : nullptr;
        label = found ? found->name : CString();
        color = kTemplateColor;
    }
    if (!nested)
        return;
    // Held by pointer so that its address stays the same when the row array grows, as widgets are
    // bound to it. It starts collapsed, unlike the top categories.
    auto category = std::make_unique<CCategory>(this, NodeIdOf(nested->debugData.Get()), nestedDefaults,
                                                label, color, false);
    // An element with its own defaults is resolved by itself, so its records are judged only
    // against each other. The rest are judged against the outer description's set.
    if (ownDefaults)
    {
        SVlmGuiResolvedDesc own(*nested);
        m_editor->GetGuiContext()->GetFactory().ResolveInto(*nested, own, false);
        AddProperties(*nested, nestedDefaults, category->GetRows(), own);
    }
    else
        AddRows(*nested, nestedDefaults, category->GetRows(), resolved, inEffect);
    CVlmPtr<CVlmProperty::CContext> context(new CCategoryProperty(std::move(category)));
    // The row carries the property's keyword and the category its own label: a block called
    // "header" gives a row "block" holding a category "header".
    rows.Add(CProperty(CVlmProperty(context, name, TooltipOf(name), kWhite), m_editor, descriptionId,
                       NodeIdOf(record.debugData.Get())));
}

void CVlmGuiEditorProperties::SetShowAll(bool showAll)
{
    if (showAll == m_showAll)
        return;
    m_showAll = showAll;
    Refill();
}

void CVlmGuiEditorProperties::SetPropertyFilter(const CUTF8String& filter)
{
    m_filter = filter;
    Refill();
}

// Looks the description up again by id, as the shown one may have been replaced. If it is gone,
// the old rows stay.
void CVlmGuiEditorProperties::Refill()
{
    if (!m_shownId)
        return;
    if (const SVlmGuiFileDesc* description = m_editor->FindDescription(m_shownId))
        ShowDescription(description);
}

namespace
{
// Depth first, each category tested before its own rows. Rows whose context is not a category are
// passed over by the cast.
CCategory* FindNestedCategory(CVlmArray<CProperty>& rows, uint64_t descriptionId, const CString& label)
{
    for (CProperty& row : rows)
        if (auto* nested = dynamic_cast<CCategoryProperty*>(row.GetContext().Get()))
        {
            CCategory& category = nested->GetCategory();
            if (category.GetDescriptionId() == descriptionId && category.label == label)
                return &category;
            if (CCategory* found = FindNestedCategory(category.GetRows(), descriptionId, label))
                return found;
        }
    return nullptr;
}

CCategory* FindCategoryIn(CVlmArray<CCategory>& categories, uint64_t descriptionId, const CString& label)
{
    for (CCategory& category : categories)
    {
        if (category.GetDescriptionId() == descriptionId && category.label == label)
            return &category;
        if (CCategory* found = FindNestedCategory(category.GetRows(), descriptionId, label))
            return found;
    }
    return nullptr;
}
} // namespace

// The id and the label must both match, and the first match in display order wins. The pointer is
// good only until the next refill.
CCategory* CVlmGuiEditorProperties::FindCategory(uint64_t descriptionId, const CString& label)
{
    return FindCategoryIn(m_categories, descriptionId, label);
}

// Works as a switch over the top categories; nested ones keep their state. With one of three open,
// the first call closes it and the second opens all three.
void CVlmGuiEditorProperties::CollapseCategories()
{
    bool anyExpanded = false;
    for (CCategory& category : m_categories)
    {
        anyExpanded |= category.expanded;
        category.expanded = false;
    }
    if (anyExpanded)
        return;
    for (CCategory& category : m_categories)
        category.expanded = true;
}

void AddPropertiesPanel(CGuiEditor& editor)
{
    auto panel = std::make_unique<CVlmGuiEditorProperties>(&editor);
    // The editor gets the raw pointer before ownership moves on, since the unique pointer is null
    // after the move.
    editor.SetPropertiesPanel(panel.get());
    editor.AddPanel(std::move(panel));
}

void CollectTypeChain(const CVlmGuiFactory& factory, const SVlmGuiFileDesc& description,
                      CVlmArray<const CVlmGuiFactory::SGuiType*>& out)
{
    // The chain ends at the description's own type (a description that is that type's definition
    // lists none); types may name each other in a ring, which the resolver accepts: each is listed
    // once.
    const uint64_t ownId = NodeIdOf(description.debugData.Get());
    const CVlmGuiFactory::SGuiType* type = factory.FindTypeRecord(description.name);
    // For a description "button" whose type is based on "widget", this lists button, then widget,
    // and stops when a base name finds no type.
    while (type && NodeIdOf(type->description.debugData.Get()) != ownId &&
           std::find(out.begin(), out.end(), type) == out.end())
    {
        out.Add(type);
        type = factory.FindTypeRecord(type->baseName);
    }
}

} // namespace GuiEditor
