// CVlmGuiContext: the owner of one widget tree (root, tooltip root, layers) and what the tree needs
// at run time: event delivery, focus and hover, deferred deletion of widgets, the widget-id tables,
// screen size and GUI scale; and the GUI scaling setting.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"

class CHighPerformanceClock;
class CKeyBoard;
class CMouse;
class CVlmGuiEvent;
class CVlmGuiFactory;
class CVlmGuiWidget;
struct FontContextFONT;

// The "GUI" setting "scale" (1.0, step 0.1, 0.5 to 4.0) and the variable that mirrors its value.
CVlmFloatSetting& GetGuiScalingSetting();
float GetGuiScale();
float GetGuiInverseScale();
// The screen size the GUI files are laid out for; 1920 by 1080 until the program sets it.
void SetGuiReferenceScreenSize(const CVector2f& size);
const CVector2f& GetGuiReferenceScreenSize();

// Data binding's per-frame object: the two lists run first and last in Update.
struct SVlmGuiDataUpdate
{
    CVlmCallbackList<void()> beforeUpdate;
    CVlmCallbackList<void()> afterUpdate;
};

// Ownership: the context owns the root and the tooltip root and, through them, every widget in the
// trees (layers are children of the root); widgets in the pending-deletion list belong to it until
// it deletes them. Events live on the sender's stack. An owner that dies before a widget or the
// context removes its callbacks from their lists. A widget waiting for deletion counts as no widget
// for hover, focus and the pressed widget.
class CVlmGuiContext
{
public:
    using WidgetCallbacks = CVlmCallbackList<void(CVlmGuiWidget*)>;

    CVlmGuiContext(FontContextFONT* fontContext, CMouse* mouse, CKeyBoard* keyboard);
    ~CVlmGuiContext();
    CVlmGuiContext(const CVlmGuiContext&) = delete;
    CVlmGuiContext& operator=(const CVlmGuiContext&) = delete;

    // In window pixels. Lowers the GUI scale when the window cannot hold the reference size at it.
    void SetScreenSize(const CVector2f& size);
    // A new layer widget, stacked among the root's children by its index.
    CVlmGuiWidget* CreateLayer(int layer);

    // Data refresh and tooltips, before ProcessInput.
    void Update();
    // Frees the widgets destroyed since the last pass, after their deleted callbacks; widgets
    // destroyed by those callbacks are freed in the same pass.
    void ProcessDeferredDeletions();
    void ResetAfterGuiReload(bool full);

    // Called by Destroy once per widget: queues it and forgets it as hover, focus and pressed widget.
    void OnWidgetDestroyed(CVlmGuiWidget* widget);
    bool IsPendingDeletion(const CVlmGuiWidget* widget) const;

    // ---- Delivery, focus and hover

    // One widget, no bubbling; false for a destroyed widget.
    bool SendEventToWidget(CVlmGuiWidget* widget, CVlmGuiEvent& event);
    void UpdateHover(CVlmGuiWidget* widget);
    bool CanTakeFocus(CVlmGuiWidget* widget, int32_t policy) const;
    bool SetFocus(CVlmGuiWidget* widget, int32_t policy, int32_t reason);

    // ---- Widget ids

    void RegisterWidgetId(const CString& id, CVlmGuiWidget* widget);
    // Only when the id is registered to this widget: removes it and runs, then drops, the id's
    // one-shot callbacks.
    void ReleaseWidgetId(const CString& id, CVlmGuiWidget* widget);
    CVlmGuiWidget* FindWidgetById(const CString& id) const;
    // Run with the widget each time a widget registers the id.
    void AddIdCallback(const CString& id, const void* owner, const WidgetCallbacks::Function& callback);
    // Run once, with the widget, when the id is released.
    void AddOneShotIdCallback(const CString& id, const void* owner,
                              const WidgetCallbacks::Function& callback);
    void RemoveIdCallbacks(const CString& id, const void* owner);
    void RemoveOneShotIdCallbacks(const CString& id, const void* owner);
    void RunIdCallbacks(const CString& id, CVlmGuiWidget* widget);

    // ---- Accessors

    CVlmGuiWidget* GetRoot() const { return m_root; }
    CVlmGuiWidget* GetTooltipRoot() const { return m_tooltipRoot; }
    CVlmGuiWidget* GetDefaultLayer() const { return m_defaultLayer; }
    CVlmGuiFactory& GetFactory() const { return *m_factory; }
    CMouse* GetMouse() const { return m_mouse; }
    CKeyBoard* GetKeyboard() const { return m_keyboard; }
    FontContextFONT* GetFontContext() const { return m_fontContext; }
    const CVector2f& GetScreenSize() const { return m_screenSize; }
    CVlmGuiWidget* GetHoverWidget() const { return m_hoverWidget; }
    CVlmGuiWidget* GetFocusWidget() const { return m_focusWidget; }
    CVlmGuiWidget* GetPressedWidget() const { return m_pressedWidget; }
    CVlmCallbackList<void()>& GetDestroyedCallbacks() { return m_destroyedCallbacks; }
    SVlmGuiDataUpdate& GetDataUpdate() { return *m_dataUpdate; }
    CVlmAnyArray& GetDragData() { return m_dragData; }
    int GetPendingDeletionCount() const { return static_cast<int>(m_pendingDeletion.size()); }

private:
    using WidgetIdTable = CVlmRobinHoodTable<CString, CVlmGuiWidget*>;
    // Lists are held by pointer, so a list keeps its place while its callbacks register ids.
    using IdCallbackTable = CVlmRobinHoodTable<CString, std::unique_ptr<WidgetCallbacks>>;

    // A plain widget of the type `widget` with a fresh source record.
    CVlmGuiWidget* CreatePlainWidget(const char* name);
    void OnGuiScaleChanged();
    // The roots and the root's children, sized to the screen at the inverse GUI scale.
    void ResizeRoots();
    static void AddTo(IdCallbackTable& table, const CString& id, const void* owner,
                      const WidgetCallbacks::Function& callback);
    static void RemoveFrom(IdCallbackTable& table, const CString& id, const void* owner);

    CVlmCallbackList<void()> m_destroyedCallbacks;
    WidgetIdTable m_widgetIds;
    IdCallbackTable m_idCallbacks;
    IdCallbackTable m_oneShotIdCallbacks;
    CVlmGuiWidget* m_defaultLayer = nullptr;
    CVlmGuiWidget* m_root = nullptr;
    CVlmGuiWidget* m_tooltipRoot = nullptr;
    CVlmGuiWidget* m_dragCandidate = nullptr;
    CVlmGuiWidget* m_hoverWidget = nullptr;
    CVlmGuiWidget* m_focusWidget = nullptr;
    CVlmGuiWidget* m_pressedWidget = nullptr;
    double m_pressTime = 0.0;
    CVector2f m_pressPosition;
    CVlmGuiWidget* m_dragSource = nullptr;
    CVlmGuiWidget* m_dropTarget = nullptr;
    bool m_pressPending = false;
    bool m_dropAccepted = false;
    CVlmAnyArray m_dragData;
    std::vector<CVlmGuiWidget*> m_modalWidgets;
    std::vector<CVlmGuiWidget*> m_pendingDeletion;
    std::vector<CVlmGuiWidget*> m_popupLists[2];
    CMouse* m_mouse;
    CKeyBoard* m_keyboard;
    CHighPerformanceClock* m_clock = nullptr;
    double m_now = 0.0;
    double m_lastTooltipUpdate = 0.0;
    CVector2f m_screenSize;
    SVlmGuiDataUpdate* m_dataUpdate = nullptr;
    CVlmGuiFactory* m_factory = nullptr;
    FontContextFONT* m_fontContext;
};

// Destroys and frees a context, then runs the callbacks it had in its destroyed list; null does
// nothing.
void DestroyGuiContext(CVlmGuiContext* context);
