// CGuiEditor: the in-program editor of .gui files. One is made at every start with the GUI context
// and stays disabled until the console command or the shortcut "gui_editor" enables it; it then
// shows its window in GUI layer 100 above the edited interface. Also the registry of the live
// widgets made from each description, and the editor's browsers of the data system's vocabulary
// and of the GUI types.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/function.hpp>

#include "vlm_core/console_command.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/layouts/vlm_gui_box_layout.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_guieditor/gui_editor_lookups.h"
#include "vlm_guieditor/gui_editor_tree_model.h"
#include "vlm_guieditor/widget_palette.h"

class CVlmGuiDataModel;
class CVlmGuiTree;
class CGuiEditor;

// The bits of the data-type browser's filter.
enum EVlmGuiDataTypesFilterFlags : uint8_t
{
    DATA_TYPES_FILTER_FUNCTIONS = 1,
    DATA_TYPES_FILTER_PROMOTES = 2,
    DATA_TYPES_FILTER_TYPES = 4,
    DATA_TYPES_FILTER_ORPHAN_TYPES = 8,
    DATA_TYPES_FILTER_ALL = 0xff,
};

// A node of the GUI-type tree: a type record's fields, or a group (empty type name) whose label is
// the group name.
struct STypeTreeItem
{
    const SVlmGuiFileDesc* description = nullptr;
    CString typeName;
    CString baseName;
    CString groupName;
    CString fileName;
};

// What the data-type browser shows: the data factory's global promotes and functions, and its types
// in id order.
struct SDataVocabulary
{
    const CVlmDataFactory::PromoteTable* globalPromotes = nullptr;
    const CVlmDataFactory::FunctionTable* globalFunctions = nullptr;
    const CVlmArray<CVlmDataFactory::SDataType>* types = nullptr;

    // Empty without a factory.
    static SDataVocabulary Of(const CVlmDataFactory* factory);
};

// Receives every event the editor's filter sees, before the filter looks at it.
class CGuiEditorTool
{
public:
    virtual ~CGuiEditorTool() = default;
    virtual bool OnEvent(CVlmGuiWidget* widget, CVlmGuiEvent& event) = 0;
};

// The move tool; it moves nothing until a description is selected.
class CGuiEditorMoveTool : public CGuiEditorTool
{
public:
    explicit CGuiEditorMoveTool(CGuiEditor* editor) : m_editor(editor) {}
    bool OnEvent(CVlmGuiWidget* widget, CVlmGuiEvent& event) override;

private:
    CGuiEditor* m_editor;
};

class CGuiEditor : public CVlmGuiReloadableWidget<CVlmGuiHBoxLayout>, public CVlmGuiEventFilter
{
public:
    using PaletteRegistration = boost::function<void(CGuiEditor*)>;
    using NameTree = CVlmGuiTreeDataModel<CString>;
    using TypeTree = CVlmGuiTreeDataModel<STypeTreeItem>;

    static constexpr int kEditorLayer = 100;
    static constexpr const char* kEditorFile = "gui/gui_editor/gui_editor.gui";
    static constexpr const char* kShortcutFile = "gui/gui_editor/gui_editor_shortcuts.shortcuts";

    // One line of the selection highlight (data type SelectionLine); id keys the lines model.
    struct SLine
    {
        CVector2f From;
        CVector2f To;
        CVector4f Color;
        CVector2f Position;
        CVector2f Size;
        uint64_t id = 0;
    };

    explicit CGuiEditor(CVlmGuiContext* context);
    ~CGuiEditor() override;

    // Filled by static initialisers before any editor exists; each callback registers its kinds
    // through the editor's palette.
    static CVlmArray<PaletteRegistration>& GetPaletteRegistrations();

    void Enable();
    void Disable();
    // Enables when disabled (true), else disables (false).
    bool Toggle();
    bool BuildWindow();
    void DestroyWindow();
    void SetEnableEdit(bool on);
    void ToggleEditMode() { SetEnableEdit(!m_enableEdit); }
    void ToggleHierarchy();
    void ToggleAutosave() { m_enableAutosave = !m_enableAutosave; }
    void ToggleOutsideParent() { m_enableOutsideParent = !m_enableOutsideParent; }
    // The frame's addition after the GUI is drawn, on the render thread while the main thread
    // waits: the outside-parent marks over the whole tree while enabled with that switch on.
    void DrawOverlay() const;
    void ShowMessageBox(const CString& text);
    void OpenDescriptionFile(uint64_t nodeId);
    // The default description of a nested element of that token, or null.
    const SVlmGuiFileDesc* FindDefaultDescription(int32_t tokenId) const;

    // The reloadable base: the window is the held widget.
    bool CreateWidget() override { return BuildWindow(); }
    void DestroyWidget() override { DestroyWindow(); }
    // Never reloads because its own file changed; the editor's asset reloader drives it.
    bool OnFilesChanged(const std::vector<CString>& arguments) override;
    // False while disabled or while a change is applied (rebuild mode 1); else rebuilds as the mode
    // says and tells whether a window exists.
    bool Reload() override;
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;

    // Data-type browser, GUI-type browser and the dump.
    static NameTree::Nodes BuildDataTypeTree(const SDataVocabulary& vocabulary, const CUTF8String& nameFilter,
                                             const CUTF8String& typeFilter, uint8_t flags, bool formatted);
    void ToggleDataTypeFilter(uint8_t flag);
    void RefreshDataTypeTree(bool expand);
    void OnDataTypeFilterText(CVlmGuiWidget* editBox, CUTF8String& filter);
    void CreateDataTypeItem(CVlmGuiWidget* itemWidget, const CString& label);
    void RebuildTypeTree();
    void CreateTypeTreeItem(CVlmGuiWidget* itemWidget, const STypeTreeItem& item, bool active);
    void TogglePropertiesWindow();
    void ToggleTypeWindow();
    void ToggleDataTypeWindow();
    // The data factory's vocabulary, to "logs/" + logprefix + "data_types" + logpostfix + ".log".
    static SConsoleCommandResult DumpDataTypes();
    static SConsoleCommandResult DumpDataTypes(const SDataVocabulary& vocabulary);

    // Registered with the console right after the editor is made.
    static void RegisterConsoleCommands();

    bool IsEnabled() const { return m_enabled; }
    bool IsEnableEdit() const { return m_enableEdit; }
    bool IsEnableHierarchy() const { return m_enableHierarchy; }
    bool IsEnableAutosave() const { return m_enableAutosave; }
    bool IsEnableOutsideParent() const { return m_enableOutsideParent; }
    bool ArePropertyEditorsRegistered() const { return m_propertyEditorsRegistered; }
    int32_t GetRebuildMode() const { return m_rebuildMode; }
    void SetRebuildMode(int32_t mode) { m_rebuildMode = mode; }
    uint8_t GetDataTypeFilterFlags() const { return m_filterFlags; }
    CVlmGuiWidget* GetEditorLayer() const { return m_editorLayer; }
    CVlmGuiWidget* GetWindow() const { return GetWidgetBase(); }
    WidgetPalette& GetPalette() { return *m_palette; }
    const NameTree::Nodes& GetDataTypeNodes() const { return m_dataTypeNodes; }
    const TypeTree::Nodes& GetTypeNodes() const { return m_typeNodes; }
    CVlmGuiContext* GetGuiContext() const { return m_guiContext; }
    uint64_t GetSelectedDescriptionId() const { return m_selectedId; }
    const SVlmGuiFileDesc* GetSelectedDescription() const { return m_selectedDescription; }
    // Selection arrives with the selection tools; the id set here is looked up at every update.
    void SetSelectedDescriptionId(uint64_t nodeId) { m_selectedId = nodeId; }
    CVlmArray<SLine>& GetLines() { return m_lines; }
    // Main thread only; the number of times the window was built.
    int GetWindowBuildCount() const { return m_windowBuildCount; }

private:
    void OnGuiUpdate();
    // The five shortcuts of the selection; none acts while nothing is selected.
    bool OnSelectionShortcut();
    void BindDataTypeBrowser(CVlmGuiWidget* window);
    void BindTypeBrowser(CVlmGuiWidget* window);
    void InsertTypeTreeItem(const CVlmGuiFactory::SGuiType& type);
    void ToggleWindow(CVlmGuiWidget* window);

    CVlmGuiContext* m_guiContext;
    bool m_enabled = false;
    bool m_enableEdit = true;
    bool m_enableHierarchy = true;
    bool m_enableAutosave = false;
    bool m_enableOutsideParent = false;
    bool m_propertyEditorsRegistered = false;
    int32_t m_rebuildMode = 0;
    std::unique_ptr<WidgetPalette> m_palette;
    CVlmGuiWidget* m_editorLayer = nullptr;
    CVlmGuiWidget* m_dataTypeWindow = nullptr;
    CVlmGuiTree* m_dataTypeTree = nullptr;
    CVlmGuiWidget* m_typeWindow = nullptr;
    CVlmGuiTree* m_typeTree = nullptr;
    CVlmGuiWidget* m_selectedWidget = nullptr;
    uint64_t m_selectedId = 0;
    SVlmGuiFileDesc* m_selectedDescription = nullptr;
    CVlmArray<SLine> m_lines;
    CVlmPtr<CVlmGuiDataModel> m_linesModel;
    std::unique_ptr<CGuiEditorMoveTool> m_moveTool;
    CGuiEditorTool* m_activeTool = nullptr;
    CVlmArray<uint32_t> m_shortcutHandles;
    uint32_t m_toggleShortcut = 0;
    CUTF8String m_nameFilter;
    CUTF8String m_typeFilter;
    uint8_t m_filterFlags = DATA_TYPES_FILTER_ALL;
    NameTree::Nodes m_dataTypeNodes;
    TypeTree::Nodes m_typeNodes;
    CVlmCallbackList<void(CGuiEditor*)> m_paletteRegistrations;
    int m_windowBuildCount = 0;
};

// The registry of the live widgets made from each description, filled by the GUI factory's
// creation hook from static initialisation on.
void RegisterWidgetOfDescription(CVlmGuiWidget* widget, uint64_t nodeId);
void UnregisterWidgetOfDescription(CVlmGuiWidget* widget);
// Copies into an empty array, appends to a non-empty one; false for an unknown id.
bool GetWidgetsOfDescription(uint64_t nodeId, CVlmArray<CVlmGuiWidget*>& out);
// Reports every widget still registered, once each; run after the GUI context is gone.
void CheckWidgetsDestroyed();

// Sets a flag through the widget's own property, as a .gui file would.
void ApplyGuiBoolProperty(CVlmGuiWidget* widget, const char* property, bool value);

// The editor the last constructor made; null once it is deleted.
CGuiEditor* GetGuiEditor();
