// A layout GUI: the widgets of one dockable layout (a tree of dockable containers whose leaves are
// tool panels, and panels floating as windows), with CDockableInternal holding each open panel:
// it makes the panel from its type, wraps its content, rebuilds it when its GUI file changes, shows
// it to GUI files as the data type "Dockable" and marks it active while the focus is inside it.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_gui/dockables/vlm_gui_dockable_layout.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_reload.h"

class CVlmGuiContext;
class CVlmGuiDockableContainer;
class CVlmGuiWidget;

class CVlmGuiFactory;

// Puts the content, preferred across, last into the frame's vertical box "content_vbox", with a
// "dockable_spacer" after it; false, the content left where it was, when the frame has no such box.
bool PlaceDockableContent(CVlmGuiFactory& factory, CVlmGuiWidget* frame, CVlmGuiWidget* content);

class CDockableInternal : public CVlmRefCounted
{
public:
    using SRegisteredDockable = CVlmGuiDockableManager::SRegisteredDockable;

    // Rebuilds the panel's widgets whenever its GUI file is rebuilt, in the section it had.
    class CReloadableDockable : public CVlmGuiReloadableWidgetBase
    {
    public:
        CReloadableDockable(CVlmGuiContext* context, const CString& fileName, const CString& widgetName,
                            CDockableInternal* internal);
        // The widget is its internal's: it is not destroyed here.
        ~CReloadableDockable() override;
        bool CreateWidget() override;
        void DestroyWidget() override;

        void Hold(CVlmGuiWidget* widget) { SetWidget(widget); }

    private:
        CDockableInternal* m_internal;
        // Where the panel sat in its container while it is rebuilt; -1 outside a container.
        int m_sectionIndex = -1;
        float m_sectionSize = 0.0f;
    };

    // The frames the panel's backgrounds show.
    static constexpr int32_t kFrameInactive = 1;
    static constexpr int32_t kFrameActive = 2;

    CDockableInternal(CVlmGuiContext* context, const SRegisteredDockable* type, bool windowed,
                      CVlmGuiDockableContainer* parent);
    ~CDockableInternal() override;

    // Makes the panel and its widgets when not created; the new panel, or null.
    CVlmDockable* Create();
    // Frees the panel and its widgets when created; the internal can be created again.
    void Destroy();
    void CreateWidgets();
    // The reload holder's part of Destroy: the panel is told, then its widget goes.
    void DestroyWidgets();
    void SetActiveFrame(int32_t frame);
    // Asks the panel; when it agrees, runs its close callbacks, which destroy it.
    void Close();

    CVlmDockable* GetDockable() const { return m_dockable; }
    CVlmGuiWidget* GetWidget() const { return m_widget; }
    CVlmGuiDockableContainer* GetParent() const { return m_parent; }
    const SRegisteredDockable* GetType() const { return m_type; }
    void SetType(const SRegisteredDockable* type) { m_type = type; }
    bool IsCreated() const { return m_created; }
    bool IsWindowed() const { return m_windowed; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }

private:
    // Watches the widget, so one destroyed elsewhere is forgotten.
    void SetWidget(CVlmGuiWidget* widget);

    CVlmGuiContext* m_context;
    CVlmDockable* m_dockable = nullptr;
    CVlmGuiWidget* m_widget = nullptr;
    CVlmGuiDockableContainer* m_parent;
    CVlmPtr<CReloadableDockable> m_reloadHolder;
    const SRegisteredDockable* m_type;
    bool m_created = false;
    bool m_windowed;
    bool m_active = false;
    // While the close callbacks run, the panel that Destroy let go waits here to be freed.
    bool m_closing = false;
    CVlmDockable* m_closedDockable = nullptr;
};

class CVlmDockableManagerGui : public CVlmGuiEventFilter
{
public:
    // Nothing is built; the layout GUI watches the context's focus events.
    CVlmDockableManagerGui(SLayoutDesc* description, CVlmGuiDockableManager* manager,
                           CVlmGuiContext* context);
    ~CVlmDockableManagerGui() override;

    // Focus events reach OnFocusWidgetChanged; nothing is consumed.
    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;

    // The caller sets built afterwards.
    void BuildLayout(SLayoutDesc* description);
    // BuildLayout of the own description and built, when not built yet.
    void EnsureBuilt();
    // Destroys every panel and the layout widget; built is left to the caller.
    void ClearLayout();
    // A built layout is rebuilt from the new description.
    void SetLayout(SLayoutDesc* description);
    // The type of the name, or the placeholder waiting for it.
    CDockableInternal* OpenDockable(const CString& name, bool windowed, CVlmGuiDockableContainer* parent);
    CDockableInternal* AddDockable(const CVlmGuiDockableManager::SRegisteredDockable* type, bool windowed,
                                   CVlmGuiDockableContainer* parent);

    CVlmGuiDockableContainer* GetLayoutWidget() const { return m_layoutWidget; }
    const CVlmArray<CVlmPtr<CDockableInternal>>& GetOpenDockables() const { return m_openDockables; }
    SLayoutDesc* GetDescription() const { return m_description.Get(); }
    bool IsBuilt() const { return m_built; }
    void SetBuilt(bool built) { m_built = built; }

private:
    void BuildContainer(const SLayoutDesc::CNode& node, CVlmGuiDockableContainer* parent);
    void OnFocusWidgetChanged(CVlmGuiWidget* widget);
    void OnLayoutWidgetDestroyed();

    CVlmGuiDockableContainer* m_layoutWidget = nullptr;
    // Compared only, never followed.
    const CVlmGuiWidget* m_lastFocusWidget = nullptr;
    CVlmArray<CVlmPtr<CDockableInternal>> m_openDockables;
    CVlmGuiContext* m_context;
    CVlmGuiDockableManager* m_manager;
    CVlmPtr<SLayoutDesc> m_description;
    bool m_built = false;
    uint64_t m_filterHandle = 0;
};
