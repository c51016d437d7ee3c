/*
 * Shows settings by category and tracks edits by comparing each setting's serialised text with a
 * snapshot held by its row. CreateWidget makes the widget, then BuildCategories creates the rows
 * from the global settings manager and BuildSettingsList fills the grid for the selected category.
 * A setting change returns through the row's callback to OnSettingChanged, which works out the
 * window's two flags afresh. Saving and restoring both end by invoking a list shared by the open
 * windows, so that they take the new values as their baseline together.
 */
#include "vlm_applicationutils/settings_view/settings_window.h"

#include "vlm_applicationutils/settings_view/setting_gui_factory.h"
#include "vlm_core/console_command.h"
#include "vlm_core/parser/lexer.h"
#include "vlm_core/parser/reader.h"
#include "vlm_core/parser/writer.h"
#include "vlm_core/virtualfilesystem.h"
#include "vlm_core/vlm_file.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/layouts/vlm_gui_gridbox.h"
#include "vlm_gui/widgets/vlm_gui_dropdown.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"
#include "vlm_localize/vlm_localize.h"

namespace
{
constexpr int kTextMode = 1;
constexpr const char* kSettingsWindowName = "settingswindow";

// The setting's value block in the settings file's own text form.
void Serialise(CVlmSetting& setting, CVlmArray<char>& out)
{
    // The buffer may hold an older snapshot that is being retaken. HasChanged compares sizes as
    // well as bytes, so leftovers would show up as a change.
    out.Clear();
    CMemoryFile file(&out, kTextMode, VFS_OPEN_WRITE, false);
    CWriter writer(file, 0);
    setting.WriteBlock(writer);
}

SConsoleCommandResult OpenSettingsWindow(const ConsoleArguments&)
{
    return OpenToolWindow([](CVlmGuiContext* context) { return new CSettingsWindow(context); },
                          "Created settings gui", "Failed creating settings gui");
}

// The lambda is called on the spot, so the command is registered during static initialisation.
const bool g_settingsCommandRegistered = []
{
    SConsoleCommandDesc desc =
        MakeConsoleCommandDesc("settings", "Spawns a settings GUI", &OpenSettingsWindow);
    RegisterConsoleCommand(desc);
    return true;
}();
} // namespace

CVlmCallbackList<void()>& GetSettingsWindowSnapshotList()
{
    // A local static is constructed at first use, so the list is ready however early the first
    // caller comes.
    static CVlmCallbackList<void()> list;
    return list;
}

// The title is read from the parameter and not from m_setting, because m_title is declared first
// and so initialised first. The setting must not be null.
CGuiSetting::CGuiSetting(CVlmSetting* setting, CSettingsWindow* window)
    : m_title(LocalizeKey(setting->GetDisplayKey().c_str())), m_setting(setting)
{
    // Taken before subscribing, so the row has a baseline by the time a change makes the window
    // compare it.
    TakeSnapshot();
    setting->GetChangeCallbacks().Add(this,
                                      [window](CVlmSetting* changed) { window->OnSettingChanged(changed); });
}

CGuiSetting::~CGuiSetting()
{
    // The callback captures the window, so it has to leave the setting's list before the row and
    // the window go away.
    m_setting->GetChangeCallbacks().RemoveOwner(this);
}

void CGuiSetting::TakeSnapshot()
{
    Serialise(*m_setting, m_snapshot);
}

// Comparing text works for any kind of setting without knowing its type, and a value changed and
// then set back counts as unchanged. The size test comes first, which also keeps std::equal from
// reading past a shorter snapshot.
bool CGuiSetting::HasChanged() const
{
    CVlmArray<char> now;
    Serialise(*m_setting, now);
    return now.GetSize() != m_snapshot.GetSize() || !std::equal(now.begin(), now.end(), m_snapshot.begin());
}

void CGuiSetting::Restore()
{
    // A copy: the setting's callbacks may take a new snapshot while it is read.
    CVlmArray<char> snapshot = m_snapshot;
    CMemoryFile file(&snapshot, kTextMode, VFS_OPEN_READ, false);
    CTextLexer lexer(file);
    CReader reader(lexer);
    reader.NextToken();
    m_setting->ReadBlock(reader);
}

CSettingsWindow::CSettingsWindow(CVlmGuiContext* context)
    : CVlmGuiToolWindow(context, kSettingsGuiFile, kSettingsWindowName)
{
    GetSettingsWindowSnapshotList().Add(this, [this] { TakeSnapshots(); });
}

CSettingsWindow::~CSettingsWindow()
{
    // The window leaves the list first so that no snapshot call can reach it while it is torn
    // down. The widget goes before the categories because its data contexts and the drop-down's
    // model refer to the rows and to m_categories.
    GetSettingsWindowSnapshotList().RemoveOwner(this);
    DestroyWidget();
    DeleteCategories();
}

bool CSettingsWindow::CreateWidget()
{
    // Cleared first, so that a failed creation leaves no pointer to the grid of an earlier widget.
    // BuildSettingsList does nothing while it is null.
    m_settingsGrid = nullptr;
    CVlmGuiWindow* window = CreateTypedWidget<CVlmGuiWindow>(GetContext()->GetFactory(), kSettingsGuiFile,
                                                             kSettingsWindowName, nullptr);
    SetWidget(window);
    if (!window)
        return false;
    SetWidgetDataContext(window, this, nullptr, GetDataTypeId<CSettingsWindow>(), true);
    m_settingsGrid = FindTypedWidget<CVlmGuiGridBox>(window, "settings");
    if (CVlmGuiDropdown* categories = FindTypedWidget<CVlmGuiDropdown>(window, "categories"))
    {
        // The model gets the address of the array, which BuildCategories fills further down, so
        // the array has to outlive the drop-down.
        CVlmPtr<CVlmGuiDataModel> model = MakeGuiArrayDataModel(&m_categories, 1, true);
        categories->SetupItems(model.Get(), {}, {}, {});
        categories->SetSelectedIndexQuiet(CVector2i(0, m_selectedCategory));
        categories->GetSelectionCallbacks().Add(this, [this](CVlmGuiDropdown* dropdown)
                                                { OnCategoryChanged(dropdown); });
    }
    // Comes last because it ends by filling the grid found above.
    BuildCategories();
    return true;
}

void CSettingsWindow::DeleteCategories()
{
    m_categories.DeleteAll();
}

void CSettingsWindow::BuildCategories()
{
    DeleteCategories();
    if (g_settingsManager)
    {
        // Must precede BuildSettingsList, which looks the editor factories up in the type table.
        AddDefaultSettingGuiFactories(*g_settingsManager);
        for (SVlmSettingCategory* source : g_settingsManager->GetCategories())
        {
            SCategory* category = new SCategory;
            category->category = source;
            for (const CVlmPtr<CVlmSetting>& setting : source->settings)
                category->rows.Add(new CGuiSetting(setting.Get(), this));
            m_categories.Add(category);
        }
    }
    // The rows have just taken their snapshots, so no setting can differ from its own yet.
    m_changed = false;
    m_requiresRestart = false;
    BuildSettingsList();
}

void CSettingsWindow::BuildSettingsList()
{
    if (!m_settingsGrid)
        return;
    // The rows are the window's own widgets, destroyed rather than left without a parent.
    m_settingsGrid->ClearItems();
    // This test also covers the manager used below: categories are created only when there is one,
    // so a selection in range means it was set at that time.
    if (m_selectedCategory < 0 || m_selectedCategory >= m_categories.GetSize())
        return;
    CVlmGuiFactory& factory = GetContext()->GetFactory();
    CVlmArray<SVlmSettingType>& types = g_settingsManager->GetSettingTypes();
    // Advanced only when a row is complete, so skipped settings leave no gap: if the second of
    // three has no factory, the first and third take rows 0 and 1.
    int row = 0;
    for (CGuiSetting* setting : m_categories[m_selectedCategory]->rows)
    {
        CVlmSetting* core = setting->GetSetting();
        const int typeId = core->GetTypeId();
        const SVlmSettingGuiFactory* editorFactory = typeId >= 0 && typeId < types.GetSize()
                                                         ? types[typeId].data.Find<SVlmSettingGuiFactory>()
                                                         : nullptr;
        if (!editorFactory || editorFactory->create.empty())
        {
            VLM_LOG_ERROR("No GUI factory registered for '%s'", core->GetName().c_str());
            continue;
        }
        CVlmGuiWidget* editor = editorFactory->create(*core, factory);
        if (!editor)
        {
            VLM_LOG_ERROR("Failed creating widget for '%s'", core->GetName().c_str());
            continue;
        }
        CVlmGuiTextbox* title =
            CreateTypedWidget<CVlmGuiTextbox>(factory, kSettingsGuiFile, "setting_title", nullptr);
        if (!title)
        {
            // The editor has no parent yet, so nothing else would destroy it.
            CVlmGuiWidget::Destroy(editor);
            continue;
        }
        const int32_t rowType = GetDataTypeId<CGuiSetting>();
        SetWidgetDataContext(title, setting, nullptr, rowType, true);
        m_settingsGrid->AddItem(title, CVector2i(0, row));
        // Title and editor share the row as context, so GUI functions such as GetTitle and
        // HasChanged can be used on both. The box and bar inside a value editor have their own
        // context, the accessor.
        SetWidgetDataContext(editor, setting, nullptr, rowType, true);
        m_settingsGrid->AddItem(editor, CVector2i(1, row));
        ++row;
    }
}

void CSettingsWindow::OnCategoryChanged(CVlmGuiDropdown* dropdown)
{
    // The list has one column, so y is the category index. An index out of range is accepted here
    // and leaves the grid empty.
    m_selectedCategory = dropdown->GetSelectedIndex().y;
    BuildSettingsList();
}

// The setting passed in is not enough to decide the flags. If A and B were both edited and A is
// set back, the window is still changed because of B, so the rows of all categories are compared
// again, at the cost of serialising each setting.
void CSettingsWindow::OnSettingChanged(CVlmSetting*)
{
    m_changed = false;
    m_requiresRestart = false;
    for (SCategory* category : m_categories)
    {
        for (CGuiSetting* row : category->rows)
        {
            if (!row->HasChanged())
                continue;
            m_changed = true;
            m_requiresRestart |= row->GetSetting()->RequiresRestart();
        }
    }
}

void CSettingsWindow::TakeSnapshots()
{
    for (SCategory* category : m_categories)
        for (CGuiSetting* row : category->rows)
            row->TakeSnapshot();
    m_changed = false;
}

void CSettingsWindow::OnRestore()
{
    for (SCategory* category : m_categories)
        for (CGuiSetting* row : category->rows)
            row->Restore();
    // This window is on the list too, so the call renews its own snapshots along with those of the
    // other windows.
    GetSettingsWindowSnapshotList().Invoke();
}

void CSettingsWindow::OnCancel()
{
    OnRestore();
    // Must stay the last statement, as no member may be used once the window is closed.
    CloseWindow();
}

void CSettingsWindow::OnSave()
{
    if (g_settingsManager)
        g_settingsManager->Save();
    // The apply callbacks run for the settings that differ from their snapshots, so this loop has
    // to come before the snapshots are renewed. In the opposite order HasChanged would be false
    // throughout and nothing would be applied.
    for (SCategory* category : m_categories)
    {
        for (CGuiSetting* row : category->rows)
        {
            if (row->HasChanged())
                row->GetSetting()->GetApplyCallbacks().Invoke(row->GetSetting());
        }
    }
    GetSettingsWindowSnapshotList().Invoke();
}
