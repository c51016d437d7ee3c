#include "vlm_guieditor/gui_editor.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_file_logger.h"
#include "vlm_core/vlm_gui_records.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_snprintf.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/file/vlm_gui_templates.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_gui/widgets/vlm_gui_text_widget.h"
#include "vlm_gui/widgets/vlm_gui_tree.h"
#include "vlm_guieditor/gui_editor_asset_reloader.h"
#include "vlm_guieditor/gui_editor_dockable.h"
#include "vlm_guieditor/gui_editor_dragdrop.h"
#include "vlm_guieditor/gui_editor_outliner.h"

#include <vector>

namespace
{
// The focus reason the editor layer takes focus with.
constexpr int32_t kEditorFocusReason = 6;

CGuiEditor* g_guiEditor = nullptr;

using WidgetRegistry = CVlmRobinHoodTable<uint64_t, std::vector<CVlmGuiWidget*>>;

WidgetRegistry& GetWidgetRegistry()
{
    static WidgetRegistry registry;
    return registry;
}

// The layer widget of that index, made at first use.
CVlmGuiWidget* GetOrCreateLayer(CVlmGuiContext& context, int layer)
{
    for (CVlmGuiWidget* child : context.GetRoot()->GetChildren())
    {
        const SLayerData* data = child->GetExtensionData().Find<SLayerData>();
        if (data && data->layer == layer)
            return child;
    }
    return context.CreateLayer(layer);
}

// Widgets made straight on the root after the layer, as a dialog is, stack over it: the layer goes
// back above them, under any layer of a higher number.
void RaiseLayer(CVlmGuiContext& context, CVlmGuiWidget* widget, int layer)
{
    for (CVlmGuiWidget* child : context.GetRoot()->GetChildren())
    {
        const SLayerData* data = child->GetExtensionData().Find<SLayerData>();
        if (child != widget && data && data->layer > layer)
        {
            widget->StackUnder(child);
            return;
        }
    }
    widget->StackTop();
}

// Whether only layers of a higher number stand above the layer widget.
bool IsLayerOnTop(CVlmGuiContext& context, const CVlmGuiWidget* widget, int layer)
{
    const CVlmArray<CVlmGuiWidget*>& children = context.GetRoot()->GetChildren();
    for (int i = children.GetSize() - 1; i >= 0 && children[i] != widget; --i)
    {
        const SLayerData* data = children[i]->GetExtensionData().Find<SLayerData>();
        if (!data || data->layer <= layer)
            return false;
    }
    return true;
}

uint64_t NodeIdOf(const CVlmGuiWidget* widget)
{
    const SVlmGuiDebugData* debugData = widget->GetDebugData();
    return debugData ? debugData->nodeId : 0;
}
} // namespace

CVlmArray<CGuiEditor::PaletteRegistration>& CGuiEditor::GetPaletteRegistrations()
{
    static CVlmArray<PaletteRegistration> registrations;
    return registrations;
}

CGuiEditor::CGuiEditor(CVlmGuiContext* context)
    : CVlmGuiReloadableWidget<CVlmGuiHBoxLayout>(context, kEditorFile, "gui_editor"), m_guiContext(context)
{
    m_palette = std::make_unique<WidgetPalette>(this, context);
    g_guiEditor = this;

    CVlmGuiShortcutManager& shortcuts = context->GetShortcutManager();
    shortcuts.LoadShortcutFile(kShortcutFile, shortcuts.GetDefinitionFiles());
    shortcuts.RegisterShortcuts(shortcuts.GetDefinitionFiles(), false, true);
    shortcuts.RegisterShortcuts(shortcuts.GetOverrideFiles(), false, false);
    shortcuts.RebuildKeyMap();

    // The check runs after the context is gone, when this editor is long deleted: it reads only
    // the registry, and is registered once whatever number of editors a context sees.
    CVlmCallbackList<void()>& destroyed = context->GetDestroyedCallbacks();
    destroyed.RemoveOwner(&GetWidgetRegistry());
    destroyed.Add(&GetWidgetRegistry(), &CheckWidgetsDestroyed);

    m_editorLayer = GetOrCreateLayer(*context, kEditorLayer);
    m_editorLayer->SetVisible(false);
    // The layer is the editor's own: a click never picks it.
    MarkEditorWidgets(m_editorLayer);
    m_moveTool = std::make_unique<CGuiEditorMoveTool>(this);
    m_activeTool = m_moveTool.get();

    m_palette->RegisterBuiltInTypes();

    m_toggleShortcut = shortcuts.AddShortcutCallback(
        "gui_editor", [this](uint32_t, const CString&, int32_t, uint32_t) { return Toggle(); });

    m_linesModel = MakeGuiArrayDataModel(&m_lines, 1, true);

    auto outliner = std::make_unique<GuiEditor::CVlmGuiEditorOutliner>(this);
    m_outlinerPanel = outliner.get();
    m_outliner = m_outlinerPanel;
    AddPanel(std::move(outliner));

    for (const PaletteRegistration& registration : GetPaletteRegistrations())
        m_paletteRegistrations.Add(this, registration);
    m_paletteRegistrations.Invoke(this);
}

CGuiEditor::~CGuiEditor()
{
    Disable();
    ForgetSelectedWidget();
    ForgetPickCandidates();
    // Editing may have been switched on without enabling the editor.
    m_guiContext->RemoveEventFilter(m_editorLayer, this, kGuiAllFilterHandles);
    // Bound for the editor's whole life, and no longer: the context outlives the editor.
    if (m_toggleShortcut)
        m_guiContext->GetShortcutManager().RemoveShortcutCallback(m_toggleShortcut);
    DestroyWindow();
    // The panels' windows are gone; the panels may still reach the editor while they go.
    m_panels.clear();
    m_propertiesPanel = nullptr;
    m_outliner = nullptr;
    m_outlinerPanel = nullptr;
    m_paletteRegistrations.RemoveOwner(this);
    if (g_guiEditor == this)
        g_guiEditor = nullptr;
}

bool CGuiEditor::Toggle()
{
    if (m_enabled)
    {
        Disable();
        return false;
    }
    Enable();
    return true;
}

void CGuiEditor::Enable()
{
    m_enabled = true;
    if (!GetWindow())
        BuildWindow();
    if (!m_propertyEditorsRegistered)
    {
        PropertyEditorHub();
        m_propertyEditorsRegistered = true;
    }
    // Shown first: a hidden layer cannot take the focus that editing gives it.
    RaiseLayer(*m_guiContext, m_editorLayer, kEditorLayer);
    m_editorLayer->SetVisible(true);
    SetEnableEdit(true);
    m_guiContext->GetDataUpdate().beforeUpdate.RemoveOwner(this);
    m_guiContext->GetDataUpdate().beforeUpdate.Add(this, [this] { OnGuiUpdate(); });
    // Changed files are read with their node trees and the editor's own writes passed over.
    m_tookGuiReloader = HasAssetReloader("gui");
    if (m_tookGuiReloader)
        UnregisterGuiAssetReloader();
    RegisterGuiEditorAssetReloader(this, m_guiContext);
    BindShortcut("editor_filter_widgets", &CGuiEditor::FilterOutlinerWidgets);
    BindShortcut("editor_select_next_sibling", &CGuiEditor::SelectNextSibling);
    BindShortcut("editor_select_previous_sibling", &CGuiEditor::SelectPreviousSibling);
    BindShortcut("editor_select_parent", &CGuiEditor::SelectParent);
    BindShortcut("editor_select_child", &CGuiEditor::SelectChild);
}

void CGuiEditor::Disable()
{
    if (!m_enabled)
        return;
    m_enabled = false;
    SetEnableEdit(false);
    m_editorLayer->SetVisible(false);
    m_guiContext->GetDataUpdate().beforeUpdate.RemoveOwner(this);
    // When the program's GUI stopped first it took the editor's reloader with it, and wants none
    // back.
    if (HasAssetReloader("gui"))
    {
        UnregisterGuiEditorAssetReloader();
        if (m_tookGuiReloader)
            RegisterGuiAssetReloader(m_guiContext);
    }
    m_tookGuiReloader = false;
    CVlmGuiShortcutManager& shortcuts = m_guiContext->GetShortcutManager();
    for (uint32_t handle : m_shortcutHandles)
        shortcuts.RemoveShortcutCallback(handle);
    m_shortcutHandles.Clear();
}

void CGuiEditor::SetEnableEdit(bool on)
{
    m_enableEdit = on;
    // The widget's own modal property registers the change with the context.
    ApplyGuiBoolProperty(m_editorLayer, "modal", on);
    m_editorLayer->SetTransparent(!on);
    m_guiContext->RemoveEventFilter(m_editorLayer, this, kGuiAllFilterHandles);
    if (on)
    {
        m_guiContext->SetFocus(m_editorLayer, 0, kEditorFocusReason);
        m_editorLayer->AddEventFilter(this);
    }
}

void CGuiEditor::ToggleHierarchy()
{
    m_enableHierarchy = !m_enableHierarchy;
    if (m_selectedWidget)
        RebuildSelectionLines(m_selectedWidget, m_lines, m_enableHierarchy);
}

bool CGuiEditor::BuildWindow()
{
    CVlmGuiWidget* made = m_guiContext->GetFactory().CreateWidgetFromFile(
        GetFileName().c_str(), GetWidgetName().c_str(), m_editorLayer);
    if (made && !dynamic_cast<CVlmGuiHBoxLayout*>(made))
    {
        VLM_LOG_ERROR("Widget '%s' of file '%s' is no hbox", GetWidgetName().c_str(), GetFileName().c_str());
        CVlmGuiWidget::Destroy(made);
        made = nullptr;
    }
    SetWidget(made);
    if (!made)
        return false;
    ++m_windowBuildCount;
    MarkEditorWidgets(made);
    // Types dragged from the type tree are dropped anywhere on the window.
    made->SetDropTarget(true);
    made->AddDragDropProxy(new CGuiEditorDragDropTarget(this));

    if (CVlmGuiWidget* layout = made->FindChildRecursive("layout"))
        if (CVlmGuiWidget* lines = layout->FindChildRecursive("lines"))
        {
            CVlmGuiContext* context = m_guiContext;
            lines->SetDataModel(m_linesModel.Get(),
                                [context, lines](int32_t, int32_t)
                                {
                                    CVlmGuiWidget* line =
                                        context->GetFactory().CreateWidgetOfType("selection_line", lines);
                                    MarkEditorWidgets(line);
                                    return line;
                                });
        }
    BindDataTypeBrowser(made);
    BindTypeBrowser(made);
    RebuildTypeTree();
    BuildPanelWindows();
    if (m_outliner)
        m_outliner->Refresh(0, true, true);
    return true;
}

void CGuiEditor::AddPanel(std::unique_ptr<CVlmGuiEditorDockable> panel)
{
    if (!panel)
        return;
    m_panels.push_back(std::move(panel));
    if (GetWindow())
        BuildPanelWindows();
}

void CGuiEditor::BuildPanelWindows()
{
    CVlmGuiWidget* window = GetWindow();
    CVlmGuiWidget* layout = window ? window->FindChildRecursive("layout") : nullptr;
    for (size_t i = m_panelWindows.size(); i < m_panels.size(); ++i)
        m_panelWindows.push_back(layout ? m_panels[i]->CreatePanelWindow(m_guiContext, layout) : nullptr);
}

CVlmGuiWidget* CGuiEditor::GetPanelWindow(const CVlmGuiEditorDockable* panel) const
{
    for (size_t i = 0; i < m_panelWindows.size() && i < m_panels.size(); ++i)
        if (m_panels[i].get() == panel)
            return m_panelWindows[i];
    return nullptr;
}

void CGuiEditor::DestroyWindow()
{
    CVlmGuiWidget* window = GetWindow();
    m_dataTypeWindow = nullptr;
    m_dataTypeTree = nullptr;
    m_typeWindow = nullptr;
    m_typeTree = nullptr;
    // The panels' windows go with the editor's window; each panel forgets its widgets first.
    for (size_t i = 0; i < m_panelWindows.size() && i < m_panels.size(); ++i)
        if (m_panelWindows[i])
            m_panels[i]->OnContentDestroyed(m_panelWindows[i]);
    m_panelWindows.clear();
    SetWidget(nullptr);
    CVlmGuiWidget::Destroy(window);
}

bool CGuiEditor::OnFilesChanged(const std::vector<CString>&)
{
    return false;
}

bool CGuiEditor::Reload()
{
    return OnGuiReloaded();
}

bool CGuiEditor::OnGuiReloaded()
{
    if (!m_enabled || m_rebuildMode == kRebuildKeep)
        return false;
    ClearDescriptionCache();
    const CVlmArray<int> path = m_outliner ? m_outliner->GetSelectedPath() : CVlmArray<int>();
    const CString filterText = m_outliner ? m_outliner->GetFilterText() : CString();
    if (m_rebuildMode == kRebuildWindow)
    {
        DestroyWindow();
        BuildWindow();
    }
    else if (m_outliner)
        m_outliner->Refresh(0, true, true);
    if (m_outliner)
    {
        m_outliner->RestoreSelection(path);
        m_outliner->RestoreFilterText(filterText);
    }
    return GetWindow() != nullptr;
}

void CGuiEditor::OnGuiUpdate()
{
    Autosave();
    // A dialog rebuilt after an edit is made on the root above the editor.
    if (!IsLayerOnTop(*m_guiContext, m_editorLayer, kEditorLayer))
        RaiseLayer(*m_guiContext, m_editorLayer, kEditorLayer);
    // The selection may have moved with a reload or an edit: it is found again by its id.
    m_selectedDescription =
        m_selectedId ? FindDescriptionCached(m_guiContext->GetFactory(), m_selectedId) : nullptr;
}

void CGuiEditor::DrawOverlay() const
{
    if (m_enabled && m_enableOutsideParent)
        m_guiContext->DrawOutsideParentDebug();
}

void CGuiEditor::ShowMessageBox(const CString& text)
{
    CVlmGuiWidget* box = m_guiContext->GetFactory().CreateWidgetOfType("editor_messagebox", m_editorLayer);
    if (!box)
        return;
    MarkEditorWidgets(box);
    if (auto* message = dynamic_cast<CVlmGuiTextWidget*>(box->FindChildRecursive("message")))
        message->SetText(text);
}

void CGuiEditor::OpenDescriptionFile(uint64_t nodeId)
{
    const SVlmGuiFileDesc* description = FindDescriptionCached(m_guiContext->GetFactory(), nodeId);
    if (!description)
        return;
    const SVlmGuiDebugData* debugData = description->debugData.Get();
    CString fileName = "Unknown";
    if (debugData)
        fileName = debugData->file ? debugData->file->fileName : CString();
    OpenFileInEditor(fileName, debugData ? debugData->line : 0);
}

void RegisterWidgetOfDescription(CVlmGuiWidget* widget, uint64_t nodeId)
{
    if (!widget)
        return;
    WidgetRegistry& registry = GetWidgetRegistry();
    auto [slot, inserted] = registry.FindOrInsert(registry.HashKey(nodeId), nodeId);
    slot->GetValue().push_back(widget);
    // The id it was entered under: a file read again may hand the widget's source record a new one.
    widget->GetDestroyedCallbacks().Add(&registry, [nodeId](CVlmGuiWidget* gone)
                                        { UnregisterWidgetOfDescription(gone, nodeId); });
}

void UnregisterWidgetOfDescription(CVlmGuiWidget* widget)
{
    UnregisterWidgetOfDescription(widget, NodeIdOf(widget));
}

void UnregisterWidgetOfDescription(CVlmGuiWidget* widget, uint64_t nodeId)
{
    WidgetRegistry& registry = GetWidgetRegistry();
    auto* entry = registry.Find(nodeId);
    if (entry == registry.End())
        return;
    std::vector<CVlmGuiWidget*>& widgets = entry->GetValue();
    for (size_t i = widgets.size(); i-- > 0;)
        if (widgets[i] == widget)
            widgets.erase(widgets.begin() + static_cast<std::ptrdiff_t>(i));
}

bool GetWidgetsOfDescription(uint64_t nodeId, CVlmArray<CVlmGuiWidget*>& out)
{
    const WidgetRegistry& registry = GetWidgetRegistry();
    const auto* entry = registry.Find(nodeId);
    if (entry == registry.End())
        return false;
    for (CVlmGuiWidget* widget : entry->GetValue())
        out.Add(widget);
    return true;
}

void CheckWidgetsDestroyed()
{
    WidgetRegistry& registry = GetWidgetRegistry();
    for (auto* entry = registry.Begin(); entry != registry.End(); entry = registry.Next(entry))
    {
        for (CVlmGuiWidget* widget : entry->GetValue())
        {
            // The report names the id as the 32-bit number the log format takes, at the place of the
            // widget's description.
            char message[kGuiReportTextSize];
            Snprintf(message, "Widget (id '%d') has not been destroyed",
                     static_cast<int32_t>(NodeIdOf(widget)));
            LogGuiErrorAt(__FILE__, __LINE__, widget->GetDebugData(), message);
            widget->GetDestroyedCallbacks().RemoveOwner(&registry);
        }
        entry->GetValue().clear();
    }
}

void ApplyGuiBoolProperty(CVlmGuiWidget* widget, const char* property, bool value)
{
    SVlmGuiProperty record;
    record.tokenId = LookupToken(property);
    record.value.Set(value);
    widget->SetProperty(record);
}

CGuiEditor* GetGuiEditor()
{
    return g_guiEditor;
}
