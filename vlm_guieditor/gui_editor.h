// CGuiEditor: the in-program editor of .gui files. One is made at every start with the GUI context
// and stays disabled until the console command or the shortcut "gui_editor" enables it; it then
// shows its window in GUI layer 100 above the edited interface. Also the registry of the live
// widgets made from each description, and the editor's browsers of the data system's vocabulary
// and of the GUI types.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/function.hpp>

#include "vlm_core/console_command.h"
#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_utf8_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/layouts/vlm_gui_box_layout.h"
#include "vlm_gui/tools_gui/tools_values.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_guieditor/gui_editor_lookups.h"
#include "vlm_guieditor/gui_editor_tree_model.h"
#include "vlm_guieditor/widget_palette.h"

class CVlmGuiDataModel;
class CVlmGuiEditorDockable;
class CVlmGuiTree;
class CGuiEditor;
namespace GuiEditor
{
class CVlmGuiEditorOutliner;
}
namespace VlmTools
{
class CDialogDataCtx;
}

// What the editor tells its Properties panel; the panel sets itself on the editor when it is made.
class IGuiEditorPropertiesPanel
{
public:
    virtual ~IGuiEditorPropertiesPanel() = default;
    // The selected description, or null; the panel rebuilds its rows for it.
    virtual void ShowDescription(const SVlmGuiFileDesc* description) = 0;
};

// What the editor tells its Outliner.
class IGuiEditorOutliner
{
public:
    virtual ~IGuiEditorOutliner() = default;
    // The tree rebuilt, below the description's row unless wholeTree; reselect selects the row that
    // was selected before again.
    virtual void Refresh(uint64_t nodeId, bool wholeTree, bool reselect) = 0;
    // The row of the description, its modified marks shown again.
    virtual void UpdateItem(uint64_t nodeId) = 0;
    virtual void SelectDescription(uint64_t nodeId) = 0;
    // The keyboard focus into the filter box (shortcut "editor_filter_widgets"); false without one.
    virtual bool FilterWidgets() { return false; }
    // The selected row's path, kept across a rebuild of the editor's window.
    virtual CVlmArray<int> GetSelectedPath() const { return {}; }
    virtual void RestoreSelection(const CVlmArray<int>& path) { (void)path; }
    // The filter box's text, likewise kept: the filter it applied still holds after the rebuild.
    virtual CString GetFilterText() const { return {}; }
    virtual void RestoreFilterText(const CString& text) { (void)text; }
};

// The payload of a change that added or removed a property record: the record and where it stood.
struct SAddProperty
{
    int tokenId = 0;
    CVlmAny<32> value;
    // Shared by every copy, so that a replay finds the record by its node id.
    CVlmPtr<SVlmGuiDebugData> debugData;
    bool added = false;
    int index = 0;
};

// Two changes are never the same change.
template <>
struct SVlmAnyNeverEqual<SAddProperty> : std::true_type
{
};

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

// Receives every event the editor's filter sees, before the filter looks at it; never consumes.
class CGuiEditorTool
{
public:
    virtual ~CGuiEditorTool() = default;
    virtual void HandleEvent(const CVlmGuiEvent& event) = 0;
};

// Moves the selected description with a middle-button drag or the arrow keys; each move is one
// recorded change, from where it began.
class CGuiEditorMoveTool : public CGuiEditorTool
{
public:
    using Position = CVlmGuiPercentValue<2, float>;

    explicit CGuiEditorMoveTool(CGuiEditor* editor) : m_editor(editor) {}
    void HandleEvent(const CVlmGuiEvent& event) override;

private:
    // The selected description and its position in pixels; null when none is selected or its
    // position is not a pixel position. No record counts as (0, 0).
    SVlmGuiFileDesc* GetSelectedPosition(Position& position) const;
    void Apply(SVlmGuiFileDesc& description, const Position& position);
    void Record(SVlmGuiFileDesc& description, const Position& position);

    CGuiEditor* m_editor;
    bool m_keyboardMove = false;
    bool m_mouseDrag = false;
    CVector2f m_lastMouse;
    Position m_start;
};

class CGuiEditor : public CVlmGuiReloadableWidget<CVlmGuiHBoxLayout>,
                   public CVlmGuiEventFilter,
                   public IVlmGuiPropertyEditor
{
public:
    using PaletteRegistration = boost::function<void(CGuiEditor*)>;
    using NameTree = CVlmGuiTreeDataModel<CString>;
    using TypeTree = CVlmGuiTreeDataModel<STypeTreeItem>;
    // Makes the row of one property of the description with the node id.
    using PropertyRowCreator = boost::function<VlmTools::CVlmProperty(uint64_t)>;
    using EntryProvider = VlmTools::SSearchList::Provider;

    static constexpr int kEditorLayer = 100;
    // The rebuild modes: what a reload of GUI files does to the editor.
    static constexpr int32_t kRebuildWindow = 0;
    static constexpr int32_t kRebuildKeep = 1;
    static constexpr int32_t kRebuildOutliner = 2;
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

    // The list of the selected descriptions, oldest first (data type SelectionHistory).
    class CSelectionHistory
    {
    public:
        // Drops the entries after the current one, appends the id and makes it current; its index.
        int Push(uint64_t nodeId);
        bool HasNext() const { return index < ids.GetSize() - 1; }
        bool HasPrevious() const { return index > 0 && ids.GetSize() > 0; }

        CVlmArray<uint64_t> ids;
        int index = 0;
    };

    // Replays a recorded value on the description with the id, unrecorded.
    using ReplayFunction = void (*)(CGuiEditor* editor, uint64_t descriptionId, int tokenId,
                                    const CVlmAny<32>& value);

    // One recorded change. A value change replays its old or new value; an add or remove change
    // holds an SAddProperty in both values.
    struct SPropertyUndo
    {
        CGuiEditor* editor = nullptr;
        uint64_t descriptionId = 0;
        // The description whose modified marks the change sets.
        uint64_t bookkeepingId = 0;
        int tokenId = 0;
        CVlmAny<32> oldValue;
        CVlmAny<32> newValue;
        // The change-list index the record had when it was last made current.
        int index = 0;
        ReplayFunction undo = nullptr;
        ReplayFunction redo = nullptr;
    };

    explicit CGuiEditor(CVlmGuiContext* context);
    ~CGuiEditor() override;

    // ---- Changes of descriptions and their history (gui_editor_changes.cpp)

    void PushChange(const SPropertyUndo& change);
    void Undo();
    void Redo();
    bool IsUndoable() const { return m_changeIndex >= 0; }
    bool IsRedoable() const { return m_changeIndex < m_changes.GetSize() - 1; }
    const CVlmArray<SPropertyUndo>& GetChanges() const { return m_changes; }
    int GetChangeIndex() const { return m_changeIndex; }
    // The editor's asset reloader empties it when it handles changed GUI files.
    void ClearChanges();
    // Which changes of the list were made on descriptions of the file, taken before it is read again.
    std::vector<bool> FindChangesOfFile(const CString& fileName);
    // Takes the marked changes out of the list (the reloader's, once a re-read replaced that file's
    // descriptions); the others keep their order, and the marks of what was saved follow them.
    void DropChanges(const std::vector<bool>& dropped);

    // Inserts the record at index (clamped into the list) after removing the other records of its
    // token, unless the value is structural or the property may repeat; then applies it.
    void SetWidgetProperty(SVlmGuiFileDesc& description, const SVlmGuiProperty& property, int index,
                           bool record);
    // Removes every record carrying the source node id; nothing when none does.
    void RemoveWidgetProperty(SVlmGuiFileDesc& description, uint64_t nodeId, bool record);
    // Makes the running interface follow the changed property: the live widgets get it again, or
    // what the change affects is rebuilt.
    void ApplyDescriptionChange(SVlmGuiFileDesc& description, int tokenId, bool refreshPanel, bool record);
    void ReapplyProperty(const SVlmGuiFileDesc& description, int tokenId);
    // Shared: under a type, or inside a template or block, which other files may use.
    void ReloadAfterChange(const TDescriptionPath& path, bool shared);

    // The typed entry: the record's current value (when it holds T) is the old value.
    template <typename T>
    void SetProperty(SVlmGuiFileDesc& description, const T& value, int tokenId, bool record);
    // Adds, replaces or changes the record; an equal value, or none given for a record of T, does
    // nothing.
    template <typename T>
    void SetPropertyWithUndo(SVlmGuiFileDesc& description, const T* oldValue, const T& value, int tokenId,
                             bool record);
    // Appends a record of the value with a fresh source record, always recorded.
    template <typename T>
    void AddWidgetProperty(SVlmGuiFileDesc& description, int tokenId, const T& value);
    template <typename T>
    bool ChangeWidgetPropertyValue(SVlmGuiFileDesc& description, int tokenId, const T& oldValue,
                                   const T& value, bool record);
    // The value replay of T, the undo and redo of a value change.
    template <typename T>
    static void ApplyPropertyValue(CGuiEditor* editor, uint64_t descriptionId, int tokenId,
                                   const CVlmAny<32>& value);
    static void ReplayRemove(CGuiEditor* editor, uint64_t descriptionId, int tokenId,
                             const CVlmAny<32>& value);
    static void ReplayInsert(CGuiEditor* editor, uint64_t descriptionId, int tokenId,
                             const CVlmAny<32>& value);

    // The file-form editing that the core's undo of vector properties calls.
    SVlmGuiWidgetDesc* FindDescription(uint64_t descriptionId) override;
    CVlmArray<SVlmGuiProperty>& GetProperties(SVlmGuiWidgetDesc& description) override;
    void SetProperty(SVlmGuiWidgetDesc& description, const CVector2f* value, int tokenId, int flag) override;

    void SetDescriptionModified(uint64_t nodeId, bool modified);
    bool UpdateModifiedDescendants(SVlmGuiFileDesc& description);
    void MarkDescriptionSaved(SVlmGuiFileDesc& description);
    // Removes the nested description from its parent, recorded; false when the parent is unknown.
    bool RemoveDescription(uint64_t childId, uint64_t parentId);
    // A top-level description, which has no parent, is never deleted.
    void DeleteDescription(uint64_t nodeId);
    void DeleteSelectedDescription() { DeleteDescription(m_selectedId); }
    // A child description of the parent, recorded; at the position unless the parent (past blocks)
    // is a layout. Nothing without such a parent.
    void AddWidgetDescription(SVlmGuiFileDesc description, uint64_t parentId, const CVector2f& position);
    // Follows type names down their base names; a type that reaches itself is no layout.
    bool IsLayoutDescription(const SVlmGuiFileDesc& description) const;

    void SetPanels(IGuiEditorPropertiesPanel* properties, IGuiEditorOutliner* outliner)
    {
        m_propertiesPanel = properties;
        m_outliner = outliner;
    }
    void SetPropertiesPanel(IGuiEditorPropertiesPanel* properties) { m_propertiesPanel = properties; }
    void SetOutliner(IGuiEditorOutliner* outliner) { m_outliner = outliner; }
    IGuiEditorPropertiesPanel* GetPropertiesPanel() const { return m_propertiesPanel; }
    IGuiEditorOutliner* GetOutliner() const { return m_outliner; }
    // The editor keeps the panel until it is deleted, and builds the panel's window inside its
    // "layout" widget each time it builds its own window (at once when that exists).
    void AddPanel(std::unique_ptr<CVlmGuiEditorDockable> panel);
    const std::vector<std::unique_ptr<CVlmGuiEditorDockable>>& GetPanelDockables() const { return m_panels; }
    // The panel's window of the current editor window, or null.
    CVlmGuiWidget* GetPanelWindow(const CVlmGuiEditorDockable* panel) const;

    // ---- Selection (gui_editor_selection.cpp)

    void SelectWidget(CVlmGuiWidget* widget);
    void DeselectWidget();
    void OnSelectedWidgetVisibility(CVlmGuiWidget* widget);
    void SelectDescription(uint64_t nodeId, bool inOutliner, bool toHistory, bool selectWidget);
    void SelectHistoryNext();
    void SelectHistoryPrevious();
    static void RebuildSelectionLines(const CVlmGuiWidget* widget, CVlmArray<SLine>& lines, bool hierarchy);
    static void AddRectangleLines(const CVlmGuiWidget* widget, const CVector4f& color, float outset,
                                  CVlmArray<SLine>& lines);
    static void GetAnchorPoint(const CVlmGuiWidget* widget, uint32_t anchorFlags, CVector2f& out);
    CVlmGuiWidget* GetSelectedWidget() const { return m_selectedWidget; }
    const CVector2f& GetSelectedAnchor() const { return m_selectedAnchor; }
    const CVector2f& GetSelectedParentAnchor() const { return m_selectedParentAnchor; }
    CSelectionHistory& GetSelectionHistory() { return m_history; }

    // ---- Picking and the tree steps (gui_editor_input.cpp)

    // Selects the topmost widget under the point; a click on the same spot steps through the
    // widgets stacked there.
    void SelectAt(const CVector2f& position);
    void AddPickCandidate(CVlmGuiWidget* widget);
    void CyclePickCandidates(const CVlmGuiMouseWheelEvent& event);
    const CVlmArray<CVlmGuiWidget*>& GetPickCandidates() const { return m_pickCandidates; }
    int GetPickIndex() const { return m_pickIndex; }
    bool SelectNextSibling();
    bool SelectPreviousSibling();
    bool SelectParent();
    bool SelectChild();

    // ---- Property rows (gui_editor_property_rows.cpp)

    // Fills the row registry and the default descriptions of nested elements; run once.
    void PropertyEditorHub();
    template <typename T, int TokenId>
    VlmTools::CVlmProperty CreatePropertyRow(uint64_t nodeId);
    VlmTools::CVlmProperty CreateSearchListRow(uint64_t nodeId, CVlmArray<CString> texts, int tokenId,
                                               VlmTools::CSearch::EDisplayDensity density);
    VlmTools::CVlmProperty CreateSearchListRow(uint64_t nodeId, EntryProvider provider, int tokenId,
                                               VlmTools::CSearch::EDisplayDensity density);
    template <int TokenId>
    void RegisterPropertyRow(const PropertyRowCreator& creator);
    // The creator of the property, or null; never inserts.
    const PropertyRowCreator* FindPropertyRow(int tokenId) const;
    int GetPropertyRowCount() const { return m_propertyRows.GetCount(); }
    // The value of the description's first record of the token when it holds T, else T's zero.
    template <typename T>
    T GetDescriptionProperty(uint64_t nodeId, int tokenId);
    // Recorded; nothing for an unknown description.
    template <typename T>
    void SetDescriptionProperty(uint64_t nodeId, T value, int tokenId);
    void SetDescriptionPropertyFromSearchList(const VlmTools::SSearchList* list, uint64_t nodeId,
                                              int tokenId);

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
    // After the editor's reloader read a file: the window rebuilt (mode 0) or the Outliner refreshed
    // (mode 2), the Outliner's selected row selected again; false while disabled or in mode 1.
    bool OnGuiReloaded();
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

    // ---- Saving (gui_editor_save.cpp)

    // Writes a native file; false when opening, writing or closing failed.
    using NativeFileWriter = bool (*)(const CString& path, const CString& text);
    // Saves every file with a modified description: directly when each has a place and all succeed
    // (true), else through the save dialog; saving as always opens the dialog. Nothing modified
    // opens nothing and answers true.
    bool Save(bool saveAs);
    // The loaded file's node tree, written to the path; false when it has none or the write failed.
    bool WriteGuiFile(const CString& fileName, const CString& targetPath);
    // Null restores the real writer; tests stand in failing disks with it.
    static void SetNativeFileWriter(NativeFileWriter writer);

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
    GuiEditor::CVlmGuiEditorOutliner* GetOutlinerPanel() const { return m_outlinerPanel; }
    WidgetPalette& GetPalette() { return *m_palette; }
    const NameTree::Nodes& GetDataTypeNodes() const { return m_dataTypeNodes; }
    const TypeTree::Nodes& GetTypeNodes() const { return m_typeNodes; }
    CVlmGuiContext* GetGuiContext() const { return m_guiContext; }
    uint64_t GetSelectedDescriptionId() const { return m_selectedId; }
    SVlmGuiFileDesc* GetSelectedDescription() const { return m_selectedDescription; }
    CVlmArray<SLine>& GetLines() { return m_lines; }
    // Main thread only; the number of times the window was built.
    int GetWindowBuildCount() const { return m_windowBuildCount; }

private:
    void OnGuiUpdate();
    // At a GUI update with autosave on: one try after each new change, none while its dialog shows.
    void Autosave();
    void BindDataTypeBrowser(CVlmGuiWidget* window);
    void BindTypeBrowser(CVlmGuiWidget* window);
    void BuildPanelWindows();
    void InsertTypeTreeItem(const CVlmGuiFactory::SGuiType& type);
    void ToggleWindow(CVlmGuiWidget* window);
    // The modified marks after a change was pushed, or undone or redone, at that index.
    void MarkAfterPush(int index);
    void MarkAfterReplay(int index);
    void RefreshPropertiesPanel();
    void ForgetSelectedWidget();
    void ForgetPickCandidates();
    void RemovePickCandidate(CVlmGuiWidget* widget);
    void BindShortcut(const char* name, bool (CGuiEditor::*step)());
    bool FilterOutlinerWidgets();

    CVlmGuiContext* m_guiContext;
    bool m_enabled = false;
    // Whether enabling took the GUI system's reloader away, to be given back on disabling.
    bool m_tookGuiReloader = false;
    bool m_enableEdit = true;
    bool m_enableHierarchy = true;
    bool m_enableAutosave = false;
    // Counts recorded, undone and redone changes; autosave remembers the count it last tried at.
    uint32_t m_changeSerial = 0;
    uint32_t m_autosaveSerial = ~0u;
    const VlmTools::CDialogDataCtx* m_saveDialog = nullptr;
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
    CVector2f m_selectedAnchor;
    CVector2f m_selectedParentAnchor;
    CSelectionHistory m_history;
    CVlmArray<SPropertyUndo> m_changes;
    int m_changeIndex = -1;
    IGuiEditorPropertiesPanel* m_propertiesPanel = nullptr;
    IGuiEditorOutliner* m_outliner = nullptr;
    std::vector<std::unique_ptr<CVlmGuiEditorDockable>> m_panels;
    // One per panel, in the panels' order, while the window exists.
    std::vector<CVlmGuiWidget*> m_panelWindows;
    // Made with the editor, held among the panels.
    GuiEditor::CVlmGuiEditorOutliner* m_outlinerPanel = nullptr;
    CVlmArray<SLine> m_lines;
    CVlmArray<CVlmGuiWidget*> m_pickCandidates;
    int m_pickIndex = 0;
    // Far from any point, so that the first click is on a new spot.
    CVector2f m_lastClick{-1.0e6f, -1.0e6f};
    CVlmRobinHoodTable<int, PropertyRowCreator> m_propertyRows;
    CVlmRobinHoodTable<int, SVlmGuiFileDesc> m_defaultDescriptions;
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
void UnregisterWidgetOfDescription(CVlmGuiWidget* widget, uint64_t nodeId);
// Copies into an empty array, appends to a non-empty one; false for an unknown id.
bool GetWidgetsOfDescription(uint64_t nodeId, CVlmArray<CVlmGuiWidget*>& out);
// Reports every widget still registered, once each; run after the GUI context is gone.
void CheckWidgetsDestroyed();

// Removes every record whose source record carries the node id; the others keep their order.
void RemovePropertiesOfNode(CVlmArray<SVlmGuiProperty>& properties, uint64_t nodeId);

// Sets a flag through the widget's own property, as a .gui file would.
void ApplyGuiBoolProperty(CVlmGuiWidget* widget, const char* property, bool value);

// The editor the last constructor made; null once it is deleted.
CGuiEditor* GetGuiEditor();
