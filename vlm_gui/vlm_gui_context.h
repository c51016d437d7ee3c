// CVlmGuiContext: the owner of one widget tree (root, tooltip root, layers) and what the tree needs
// at run time: event delivery, focus and hover, deferred deletion of widgets, the widget-id tables,
// screen size and GUI scale; and the GUI scaling setting.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_input/vlm_events.h"

class CHighPerformanceClock;
class CVlmAudio2EventInfo;
class CKeyBoard;
class CMouse;
class CVlmGuiDrawer;
class CVlmGuiFactory;
class CVlmGuiWidget;
class CVlmInputList;
struct FontContextFONT;

// The "GUI" setting "scale" (1.0, step 0.1, 0.5 to 4.0) and the variable that mirrors its value.
CVlmFloatSetting& GetGuiScalingSetting();
float GetGuiScale();
float GetGuiInverseScale();
// The screen size the GUI files are laid out for; 1920 by 1080 until the program sets it.
void SetGuiReferenceScreenSize(const CVector2f& size);
const CVector2f& GetGuiReferenceScreenSize();

// The next handle of the one program-wide filter counter, which starts at 0.
uint64_t TakeGuiFilterHandle();

// Data binding's per-frame object: the two lists run first and last in Update.
struct SVlmGuiDataUpdate
{
    CVlmCallbackList<void()> beforeUpdate;
    CVlmCallbackList<void()> afterUpdate;
};

// The platform's text input (the candidate window of input methods) and clipboard, as the edit
// widgets use them. Rectangles are in window pixels.
class CVlmGuiTextServices
{
public:
    virtual ~CVlmGuiTextServices() = default;
    virtual void StartTextInput(int x, int y, int w, int h) = 0;
    virtual void SetTextInputRect(int x, int y, int w, int h) = 0;
    virtual void StopTextInput() = 0;
    virtual CString GetClipboardText() = 0;
    virtual void SetClipboardText(const CString& text) = 0;
};

// The program's: SDL's event source and clipboard.
CVlmGuiTextServices& GetPlatformGuiTextServices();

// Ownership: the context owns the root and the tooltip root and, through them, every widget in the
// trees (layers are children of the root); widgets in the pending-deletion list belong to it until
// it deletes them. Events live on the sender's stack. An owner that dies before a widget or the
// context removes its callbacks from their lists. A widget waiting for deletion counts as no widget
// for hover, focus and the pressed widget.
class CVlmGuiContext
{
public:
    using WidgetCallbacks = CVlmCallbackList<void(CVlmGuiWidget*)>;
    // Offered the key presses no widget took: the focus widget (or null) and the event, which it
    // accepts when a shortcut took the key.
    using ShortcutHandler = boost::function<void(CVlmGuiWidget* focus, CVlmGuiKeyEvent& event)>;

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

    // ---- Input

    // The frame's input step: the events the GUI took, and every event while a modal widget of
    // modality "all" is shown, leave the list; the rest stay for the application. Ends with the
    // deletion pass.
    void ProcessInput(CVlmInputList& inputs);
    // Each true when the GUI took the input.
    bool ProcessMouseInput(const SVlmMousePart& mouse);
    bool ProcessKeyInput(const SVlmKeyPart& key);
    bool ProcessTextInput(const CString& text);
    // False for plain and shifted keys other than F1 to F12 while text input is active, so they stay
    // text.
    bool ShouldOfferKeyToShortcuts(const SVlmKeyPart& key) const;
    // Restacks the windows among the widget and its ancestors as their reorder-on-mouse value says.
    void RaiseWindows(CVlmGuiWidget* widget, bool onPress);
    void SetShortcutHandler(const ShortcutHandler& handler) { m_shortcutHandler = handler; }

    // Offered the value of a clicked text link, or of a text tooltip tag, in the order added; the
    // first that returns true takes it and the text widget does nothing more.
    using TextClickHandler = boost::function<bool(CVlmGuiWidget* widget, const CString& value)>;
    using TextTooltipHandler =
        boost::function<bool(CVlmGuiWidget* widget, CVlmGuiTooltipEvent& event, const CString& value)>;
    void AddTextClickHandler(const TextClickHandler& handler) { m_textClickHandlers.push_back(handler); }
    void AddTextTooltipHandler(const TextTooltipHandler& handler) { m_textTooltipHandlers.push_back(handler); }
    bool RunTextClickHandlers(CVlmGuiWidget* widget, const CString& value) const
    {
        for (const TextClickHandler& handler : m_textClickHandlers)
            if (handler(widget, value))
                return true;
        return false;
    }
    bool RunTextTooltipHandlers(CVlmGuiWidget* widget, CVlmGuiTooltipEvent& event, const CString& value) const
    {
        for (const TextTooltipHandler& handler : m_textTooltipHandlers)
            if (handler(widget, event, value))
                return true;
        return false;
    }

    // ---- Delivery, filters, focus and hover

    // One widget, no bubbling: global filters, the widget's filters, then its HandleEvent; false for
    // a destroyed widget.
    bool SendEventToWidget(CVlmGuiWidget* widget, CVlmGuiEvent& event);
    // The widget, then its ancestors until one takes the event or the stop widget had it; the
    // taker, or null.
    CVlmGuiWidget* SendEvent(CVlmGuiWidget* stop, CVlmGuiWidget* widget, CVlmGuiEvent& event);
    uint64_t AddGlobalEventFilter(CVlmGuiEventFilter* filter);
    void RemoveGlobalEventFilter(CVlmGuiEventFilter* filter, uint64_t handle);
    // With a null widget the global list. Entries are disabled now and dropped by the next deletion
    // pass.
    void RemoveEventFilter(CVlmGuiWidget* widget, CVlmGuiEventFilter* filter, uint64_t handle);
    void UpdateHover(CVlmGuiWidget* widget);
    bool CanTakeFocus(CVlmGuiWidget* widget, int32_t policy) const;
    bool SetFocus(CVlmGuiWidget* widget, int32_t policy, int32_t reason);

    // ---- Timers

    using TimerCallback = boost::function<void(int32_t id)>;
    // Runs the callback with the id at the first frame after each interval has passed; ids are
    // reused, the last freed first.
    int32_t AddTimer(uint32_t intervalMilliseconds, const TimerCallback& callback);
    // An id no timer has does nothing.
    void RemoveTimer(int32_t id);
    // The first step of ProcessInput, at the clock's time.
    void UpdateTimers();
    // The same step at a given time of the context clock, in seconds.
    void UpdateTimersAt(double now);
    int GetTimerCount() const { return static_cast<int>(m_timers.size()); }

    // ---- Text input and clipboard

    // The platform's until set; the context does not own them.
    void SetTextServices(CVlmGuiTextServices* services) { m_textServices = services; }
    CVlmGuiTextServices& GetTextServices() const
    {
        return m_textServices ? *m_textServices : GetPlatformGuiTextServices();
    }
    // The context clock, in seconds.
    double GetClockTime() const;

    // ---- Button sounds

    // Taken by buttons whose description names none of their own; null plays nothing. The context
    // does not own them.
    void SetDefaultButtonSounds(CVlmAudio2EventInfo* overSound, CVlmAudio2EventInfo* clickSound)
    {
        m_defaultOverSound = overSound;
        m_defaultClickSound = clickSound;
    }
    CVlmAudio2EventInfo* GetDefaultOverSound() const { return m_defaultOverSound; }
    CVlmAudio2EventInfo* GetDefaultClickSound() const { return m_defaultClickSound; }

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

    // ---- Drawing

    // Runs DrawAll as a render-thread task and waits for it; at once on the render thread.
    void Render();
    void DrawAll();
    void DrawWidget(const CVector2f& parentPosition, CVlmGuiWidget* widget, bool drawPopups, float parentScale);
    // List 0 after the root tree, list 1 after the tooltip tree.
    void DrawPopups(int list);
    // The GUI debug overlay, drawn last when GUI.Debug is on (vlm_gui_debug_overlay.cpp).
    void DrawDebugOverlay();
    // Red frames of the visible widgets of the tree.
    void DrawWidgetFrames(CVlmGuiWidget* widget);
    // Marks the widgets that stick out of an ancestor which does not allow it.
    void DrawOutsideParentDebug();
    // Main thread, while GUI.Debug is on: true when the overlay takes the event (alt and a mouse
    // button), which then reaches neither the GUI nor the application.
    bool HandleDebugInput(const SVlmInputEvent& input);
    // The selected widget's text as the last panel showed it.
    const CString& GetDebugPanelText() const { return m_debugPanelText; }
    // The context owns the drawer from now on and deletes the one it had.
    void SetDrawer(CVlmGuiDrawer* drawer);
    CVlmGuiDrawer* GetDrawer() const { return m_drawer; }
    // The widgets drawn by DrawPopups, in order.
    std::vector<CVlmGuiWidget*>& GetPopupList(int list) { return m_popupLists[list]; }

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
    // The selected widget's texts in a panel beside the mouse, in the "Debug" font.
    void DrawDebugPanel(CVlmGuiWidget& selected, const CVector2f& mouse);

    using WidgetIdTable = CVlmRobinHoodTable<CString, CVlmGuiWidget*>;
    // Lists are held by pointer, so a list keeps its place while its callbacks register ids.
    using IdCallbackTable = CVlmRobinHoodTable<CString, std::unique_ptr<WidgetCallbacks>>;

    // True when a filter consumed the event.
    bool RunFilters(CVlmGuiWidget* widget, CVlmGuiEvent& event);
    CVlmGuiWidget* GetInputRoot() const;
    CVlmGuiWidget* FindMouseHit(const CVector2f& position, CVlmGuiWidget* inputRoot) const;
    bool IsInputBlocked() const;
    void CompactFilterLists();
    // A widget waiting for deletion counts as none.
    CVlmGuiWidget* Live(CVlmGuiWidget* widget) const { return IsPendingDeletion(widget) ? nullptr : widget; }

    // A plain widget of the type `widget` with a fresh source record.
    CVlmGuiWidget* CreatePlainWidget(const char* name);
    void OnGuiScaleChanged();
    // The roots and the root's children, sized to the screen at the inverse GUI scale.
    void ResizeRoots();
    static void AddTo(IdCallbackTable& table, const CString& id, const void* owner,
                      const WidgetCallbacks::Function& callback);
    static void RemoveFrom(IdCallbackTable& table, const CString& id, const void* owner);

    struct STimer
    {
        double interval;
        double lastRun;
        TimerCallback callback;
        int32_t id;
    };

    CVlmCallbackList<void()> m_destroyedCallbacks;
    // A step runs a copy, so a callback may add and remove timers.
    std::vector<STimer> m_timers;
    std::vector<int32_t> m_freeTimerIds;
    int32_t m_nextTimerId = 1;
    CVlmGuiTextServices* m_textServices = nullptr;
    CVlmAudio2EventInfo* m_defaultOverSound = nullptr;
    CVlmAudio2EventInfo* m_defaultClickSound = nullptr;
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
    std::vector<SVlmGuiEventFilterEntry> m_globalFilters;
    std::vector<CVlmGuiWidget*> m_filterCompactionWidgets;
    bool m_filterCompactionPending = false;
    std::vector<CVlmGuiWidget*> m_modalWidgets;
    std::vector<CVlmGuiWidget*> m_pendingDeletion;
    std::vector<CVlmGuiWidget*> m_popupLists[2];
    CMouse* m_mouse;
    CKeyBoard* m_keyboard;
    CHighPerformanceClock* m_clock = nullptr;
    double m_now = 0.0;
    double m_lastTooltipUpdate = 0.0;
    CVector2f m_screenSize;
    // The most recent move, repeated in frames without one so hover follows widgets that move under a
    // still mouse.
    SVlmMousePart m_lastMouseMove;
    bool m_hasLastMouseMove = false;
    ShortcutHandler m_shortcutHandler;
    std::vector<TextClickHandler> m_textClickHandlers;
    std::vector<TextTooltipHandler> m_textTooltipHandlers;
    SVlmGuiDataUpdate* m_dataUpdate = nullptr;
    CVlmGuiFactory* m_factory = nullptr;
    CVlmGuiDrawer* m_drawer = nullptr;
    FontContextFONT* m_fontContext;
    // Set by alt and a left click on the main thread, taken by the next overlay on the render thread.
    std::atomic<bool> m_debugCycleRequest = false;
    CString m_debugPanelText;
};

// Forgets the debug overlay's program-wide selection, font handle and reported missing font, which
// belong to the context going away (vlm_gui_debug_overlay.cpp).
void ResetGuiDebugOverlay();

// Destroys and frees a context, then runs the callbacks it had in its destroyed list; null does
// nothing.
void DestroyGuiContext(CVlmGuiContext* context);
