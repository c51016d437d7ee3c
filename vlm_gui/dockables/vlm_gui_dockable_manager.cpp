/*
 * Keeps named panel factories and named layout GUIs in two tables and opens panels through the
 * current layout GUI. Static initialisers fill a program-wide list, which each manager's
 * constructor copies into its own type records after it has read the layout files. A layout GUI is
 * built only when a panel is created in it or it is shown, so start-up merely chooses the current
 * one. The console commands and their name suggestions find their manager at the moment they run,
 * through the list of live managers.
 */
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"

#include <algorithm>

#include "vlm_core/console_command.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/dockables/vlm_gui_dockable_container.h"
#include "vlm_gui/dockables/vlm_gui_dockable_layout.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager_gui.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

constexpr const char* kLayoutFolder = "gui";
constexpr const char* kLayoutExtension = ".layout";
constexpr const char* kNotRegisteredTitle = "Not Registered";
constexpr const char* kPlaceholderFile = "gui/toolslayout.gui";
constexpr const char* kPlaceholderWidget = "dockable_not_registered";

// Main thread only, like the managers themselves; the newest is last.
std::vector<CVlmGuiDockableManager*>& GetLiveManagers()
{
    static std::vector<CVlmGuiDockableManager*> managers;
    return managers;
}

CVlmDockable* CreateNonRegisteredDockable()
{
    return CVlmNonRegisteredDockable::Create();
}

// A plain function serves as creator because the viewport class does not derive from
// CVlmDockableStatic, which would give it a Create of its own.
CVlmDockable* CreateDockableViewport()
{
    return new CVlmDockableViewport;
}

// ---- Console commands

SConsoleCommandResult Failure(const CString& text)
{
    return SConsoleCommandResult{false, text};
}

using CommandBody = SConsoleCommandResult (*)(CVlmGuiDockableManager& manager, const CString& name);

// Both commands act on the live manager with one name; the body runs only when both are there.
SConsoleCommandResult RunWithName(const ConsoleArguments& arguments, CommandBody body)
{
    CVlmGuiDockableManager* manager = CVlmGuiDockableManager::GetLiveManager();
    if (!manager)
        return Failure("No dockable manager");
    // The test for an empty list has to come first, as it guards the access to the first argument.
    if (arguments.empty() || arguments[0].empty())
        return Failure("No handle specified");
    return body(*manager, arguments[0]);
}

SConsoleCommandResult CreateDockableNamed(CVlmGuiDockableManager& manager, const CString& name)
{
    const CVlmGuiDockableManager::SRegisteredDockable* record = manager.FindDockableType(name);
    if (!record)
        return Failure(name + " is not a registered dockable");
    // CreateDockable would also return null in this case; testing ahead gives the user the actual
    // reason.
    if (!manager.GetCurrentLayout())
        return Failure(name + " not created: no current layout");
    if (!manager.CreateDockable(*record))
        return Failure(name + " not created");
    return SConsoleCommandResult{true, name + " created!"};
}

SConsoleCommandResult CreateLayoutNamed(CVlmGuiDockableManager& manager, const CString& name)
{
    CVlmDockableManagerGui* layout = manager.FindLayout(name);
    if (!layout)
        return Failure(name + " is not a layout");
    // ShowLayout returns early for the layout that is already current, without building it. After
    // start-up "default" is current but unbuilt, so "Dockables.CreateLayout default" depends on
    // this call.
    layout->EnsureBuilt();
    // Made current, so that it does not lie over the layout shown before.
    manager.ShowLayout(layout);
    return SConsoleCommandResult{true, name + " layout created!"};
}

SConsoleCommandResult RunCreate(const ConsoleArguments& arguments)
{
    return RunWithName(arguments, &CreateDockableNamed);
}

SConsoleCommandResult RunCreateLayout(const ConsoleArguments& arguments)
{
    return RunWithName(arguments, &CreateLayoutNamed);
}

// Case counts, and the text must match from its first character.
void AppendWithPrefix(const CVlmArray<CString>& names, const CString& typed, CVlmArray<CString>& out)
{
    // An empty text matches every name. "View" finds "Viewport", while "view" and "Viewports" do
    // not.
    for (const CString& name : names)
        if (name.compare(0, typed.size(), typed) == 0)
            out.Add(name);
}

using NameLister = void (CVlmGuiDockableManager::*)(CVlmArray<CString>& out) const;

void SuggestNames(NameLister list, const CString& typed, CVlmArray<CString>& out)
{
    CVlmGuiDockableManager* manager = CVlmGuiDockableManager::GetLiveManager();
    if (!manager)
        return;
    // The lister adds every name it knows, so it fills a local list and only the matches reach the
    // caller's array.
    CVlmArray<CString> names;
    (manager->*list)(names);
    AppendWithPrefix(names, typed, out);
}

void SuggestTypes(const CString& typed, CVlmArray<CString>& out)
{
    SuggestNames(&CVlmGuiDockableManager::GetDockableTypeNames, typed, out);
}

void SuggestLayouts(const CString& typed, CVlmArray<CString>& out)
{
    SuggestNames(&CVlmGuiDockableManager::GetLayoutNames, typed, out);
}

void RegisterDockableCommands()
{
    // Each manager's constructor comes through here, but the commands belong to the whole program,
    // so only the first call registers them. They hold no manager and keep working when that first
    // one is gone.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    SConsoleCommandDesc create =
        MakeConsoleCommandDesc("Dockables.Create", "Create dockable", &RunCreate, {"Dockable name"});
    create.suggest = &SuggestTypes;
    RegisterConsoleCommand(create);
    SConsoleCommandDesc createLayout = MakeConsoleCommandDesc(
        "Dockables.CreateLayout", "Create dockable layout", &RunCreateLayout, {"Dockable layout name"});
    createLayout.suggest = &SuggestLayouts;
    RegisterConsoleCommand(createLayout);
}

// ---- The placeholder as a data type

bool GetRequestedId(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    // The cast relies on the object being the panel itself, which OnContentCreated binds under
    // this same data type.
    result.SetValue(static_cast<const CVlmNonRegisteredDockable*>(object)->GetRequestedName());
    return true;
}

// Runs during static initialisation, before any manager needs the entry: it only adds to the
// program-wide list, and RegisterStaticDockables makes the type record later.
bool RegisterPlaceholder()
{
    CVlmGuiDockableManager::GetRegisteredDockables().Add({CVlmGuiDockableManager::kNotRegisteredType,
                                                          kNotRegisteredTitle, true,
                                                          &CreateNonRegisteredDockable});
    bool registered = RegisterDataType<CVlmNonRegisteredDockable>("NonRegisteredDockable");
    // The &= evaluates its right side even after a failed type registration, so the function is
    // registered in either case.
    registered &= RegisterTypeDataFunction<CVlmNonRegisteredDockable, CString>("GetID", &GetRequestedId,
                                                                               nullptr, nullptr, nullptr, 0);
    return registered;
}

// Nothing reads the value; the variable exists so that its initialiser runs before main.
[[maybe_unused]] const bool g_placeholderRegistered = RegisterPlaceholder();

} // namespace

// ---- Panels

CVlmGuiWidget* CVlmDockable::CreateContent(CVlmGuiContext* context)
{
    return context->GetFactory().CreateWidgetFromFile(m_guiFile.c_str(), m_widgetName.c_str(), nullptr);
}

CVlmGuiWidget* CVlmDockableType::CreateContent(CVlmGuiContext* context)
{
    return context->GetFactory().CreateWidgetOfType(m_typeName, nullptr);
}

CVlmGuiWidget* CVlmDockableViewport::CreateContent(CVlmGuiContext* context)
{
    CVlmGuiWidget* widget = new CVlmGuiWidget(context, SVlmGuiDebugData::Create(0, nullptr));
    // The widget is made without the factory, so it has to be put under the root by hand.
    widget->SetParent(context->GetRoot());
    return widget;
}

CVlmNonRegisteredDockable::CVlmNonRegisteredDockable()
    : CVlmDockableStatic<CVlmNonRegisteredDockable>(kPlaceholderFile, kPlaceholderWidget)
{
}

void CVlmNonRegisteredDockable::OnContentCreated(CVlmGuiWidget* content)
{
    // The type id must name the class of the object passed with it, because GetRequestedId casts
    // the bare pointer back to that class. This is how the content can show the requested name.
    SetWidgetDataContext(content, this, nullptr, GetDataTypeId<CVlmNonRegisteredDockable>(), true);
}

// ---- The manager

CVlmArray<CVlmGuiDockableManager::SStaticDockable>& CVlmGuiDockableManager::GetRegisteredDockables()
{
    static CVlmArray<SStaticDockable> list;
    return list;
}

CVlmGuiDockableManager* CVlmGuiDockableManager::GetLiveManager()
{
    const std::vector<CVlmGuiDockableManager*>& managers = GetLiveManagers();
    // When the newest manager is destroyed, the one created before it becomes the answer again.
    return managers.empty() ? nullptr : managers.back();
}

CVlmGuiDockableManager::CVlmGuiDockableManager(CVlmGuiContext* context) : m_context(context)
{
    GetLiveManagers().push_back(this);
    RegisterDockableCommands();
    // Registered before the static list, so a static entry also named "Viewport" would take its
    // place in the table.
    RegisterDockableType(&CreateDockableViewport, kViewportType, kViewportType, false);
    LoadLayoutFiles();
    RegisterStaticDockables();
    // Null when no file holds a layout of that name. CreateDockable then returns null until
    // ShowLayout is given a layout.
    m_defaultLayout = FindLayout(kDefaultLayout);
    m_currentLayout = m_defaultLayout;
}

CVlmGuiDockableManager::~CVlmGuiDockableManager()
{
    std::vector<CVlmGuiDockableManager*>& managers = GetLiveManagers();
    // Managers may go in any order, so this one is removed wherever it stands and the others keep
    // their order.
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
    // The layout GUIs first: their panels point at the type records.
    for (auto* entry = m_layouts.Begin(); entry != m_layouts.End(); entry = m_layouts.Next(entry))
    {
        CVlmDockableManagerGui* layout = entry->GetValue();
        if (layout->IsBuilt())
            layout->ClearLayout();
        delete layout;
    }
    // Clearing the tables frees none of the objects they point to: the layout GUIs were deleted
    // above, and the records go with m_records after this body.
    m_layouts.Clear();
    m_types.Clear();
    m_typeRegistered.Clear();
    m_typeRemoved.Clear();
}

const CVlmGuiDockableManager::SRegisteredDockable*
CVlmGuiDockableManager::RegisterDockableType(const Creator& creator, const CString& name,
                                             const CString& title, bool framed)
{
    // Each record is allocated on its own, so its address stays the same when the vector grows.
    // The table, the callbacks and open panels all rely on that pointer.
    m_records.push_back(
        std::make_unique<SRegisteredDockable>(SRegisteredDockable{creator, name, title, framed}));
    SRegisteredDockable* record = m_records.back().get();
    m_types.Insert(name, record);
    // The callbacks run after the insertion, so a listener that looks the name up finds the new
    // record.
    m_typeRegistered.Invoke(*record);
    return record;
}

// Takes the entries listed at the time of the call. A second call makes new records for all of
// them, which replace the earlier ones in the table and run the callbacks again.
void CVlmGuiDockableManager::RegisterStaticDockables()
{
    for (const SStaticDockable& entry : GetRegisteredDockables())
        RegisterDockableType(entry.creator, entry.name, entry.title, entry.framed);
}

const CVlmGuiDockableManager::SRegisteredDockable*
CVlmGuiDockableManager::FindDockableType(const CString& name) const
{
    const auto* entry = m_types.Find(name);
    return entry == m_types.End() ? nullptr : entry->GetValue();
}

CVlmDockableManagerGui* CVlmGuiDockableManager::FindLayout(const CString& name) const
{
    const auto* entry = m_layouts.Find(name);
    return entry == m_layouts.End() ? nullptr : entry->GetValue();
}

void CVlmGuiDockableManager::GetDockableTypeNames(CVlmArray<CString>& out) const
{
    for (const auto* entry = m_types.Begin(); entry != m_types.End(); entry = m_types.Next(entry))
        out.Add(entry->GetKey());
}

void CVlmGuiDockableManager::GetLayoutNames(CVlmArray<CString>& out) const
{
    for (const auto* entry = m_layouts.Begin(); entry != m_layouts.End(); entry = m_layouts.Next(entry))
        out.Add(entry->GetKey());
}

CVlmDockable* CVlmGuiDockableManager::CreateDockable(const SRegisteredDockable& record)
{
    if (!m_currentLayout)
        return nullptr;
    // The current layout may have been chosen but never shown, as after start-up, so it is built
    // before a panel is added.
    m_currentLayout->EnsureBuilt();
    return m_currentLayout->AddDockable(&record, true, nullptr)->GetDockable();
}

void CVlmGuiDockableManager::ShowLayout(CVlmDockableManagerGui* layout)
{
    if (!layout)
        layout = m_defaultLayout;
    // Asking for the current layout does nothing, not even build it; the same goes for null when
    // there is no default layout.
    if (!layout || layout == m_currentLayout)
        return;
    // Set before the build below, so that GetCurrentLayout already names the new layout while its
    // panels are being made.
    m_currentLayout = layout;
    for (auto* entry = m_layouts.Begin(); entry != m_layouts.End(); entry = m_layouts.Next(entry))
    {
        CVlmDockableManagerGui* other = entry->GetValue();
        // Every other built layout is hidden, not just the one shown before. Unbuilt ones are left
        // alone, so switching does not build them.
        if (other != layout && other->IsBuilt() && other->GetLayoutWidget())
            other->GetLayoutWidget()->SetVisible(false);
    }
    layout->EnsureBuilt();
    if (layout->GetLayoutWidget())
        layout->GetLayoutWidget()->SetVisible(true);
}

void CVlmGuiDockableManager::ReadLayoutFile(const CString& path, bool replace)
{
    // A missing file is logged and leaves the table as it was.
    if (!VfsFileExists(path))
    {
        VLM_LOG_ERROR("Could not find layout file '%s'", path.c_str());
        return;
    }
    CTextLexer lexer(path);
    CReader reader(lexer);
    CVlmLayoutReader layouts;
    layouts.ReadBlock(reader);
    // The pointers in this local list go when the function returns, so a layout GUI that keeps its
    // description needs a reference of its own.
    for (const CVlmPtr<SLayoutDesc>& description : layouts.layouts)
    {
        // Duplicates within one file take the same path. Of two layouts named "default", the first
        // is inserted and the second is skipped, or with replace set handed to SetLayout. The
        // layout GUI object stays the same then, so the current and default pointers remain valid.
        auto* entry = m_layouts.Find(description->name);
        if (entry == m_layouts.End())
            m_layouts.Insert(description->name,
                             new CVlmDockableManagerGui(description.Get(), this, m_context));
        else if (replace)
            entry->GetValue()->SetLayout(description.Get());
    }
}

void CVlmGuiDockableManager::LoadLayoutFiles()
{
    TVfsFileList names;
    ListFiles(kLayoutFolder, names, kLayoutExtension, nullptr, 0);
    // The listed names lack the folder, so it is put back: "tools.layout" is read as
    // "gui/tools.layout". With replace false, layouts already in the table keep their
    // descriptions.
    for (const CString& name : names)
        ReadLayoutFile(CString(kLayoutFolder) + "/" + name, false);
}
