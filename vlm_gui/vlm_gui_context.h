// CVlmGuiContext: the owner of one widget tree (root, tooltip root, layers) and what the tree needs
// at run time: event delivery, focus and hover, popups, modal widgets, timers, tooltips, drag and
// drop, deferred deletion of widgets, the widget-id tables, screen size and GUI scale; and the GUI
// scaling setting.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_tooltip.h"
#include "vlm_gui/vlm_gui_widget_settings.h"
#include "vlm_input/vlm_events.h"

class CClock;
class CVlmAudio2EventInfo;
class CKeyBoard;
class CMouse;
class CVlmGuiDrawer;
class CVlmGuiFactory;
class CVlmGuiTextWidget;
class CVlmGuiWidget;
class CVlmInputList;
struct SVlmInputListNode;
struct FontContextFONT;
struct SVlmGuiRect;
class CVlmGuiShortcutManager;
class CVlmGuiDockableManager;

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

    // Widget animations, data refresh and tooltips, before ProcessInput; the animations advance by
    // the clock's time since the last update.
    void Update();
    // The same with the animations advanced by the given seconds.
    void UpdateBy(float seconds);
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
    // Called by a handler that held the program in a modal wait (an upload, a message box): the
    // presses, typed text and motion still queued behind the event being processed were made
    // before the wait ended and are dropped, so that a second click of the same frame does not
    // act again; releases stay. Nothing outside ProcessInput.
    void DropQueuedPresses();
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
    void AddTextClickHandler(const TextClickHandler& handler, const void* owner = nullptr);
    void AddTextTooltipHandler(const TextTooltipHandler& handler, const void* owner = nullptr);
    // Every handler of both lists that the owner added.
    void RemoveTextHandlers(const void* owner);
    bool RunTextClickHandlers(CVlmGuiWidget* widget, const CString& value) const;
    bool RunTextTooltipHandlers(CVlmGuiWidget* widget, CVlmGuiTooltipEvent& event,
                                const CString& value) const;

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
    // reused, the last freed first. Each step asks for a whole frame, unless the callback asks for
    // what it redraws itself.
    int32_t AddTimer(uint32_t intervalMilliseconds, const TimerCallback& callback,
                     bool callbackAsksRedraw = false);
    // An id no timer has does nothing. A record the running step already holds still runs in that
    // step; it is freed at the end of ProcessInput.
    void RemoveTimer(int32_t id);
    // The first step of ProcessInput, at the clock's time.
    void UpdateTimers();
    // The same step at a given time of the context clock, in seconds.
    void UpdateTimersAt(double now);
    int GetTimerCount() const { return static_cast<int>(m_timers.size()); }

    // ---- Popups and modal widgets

    // A popup stays in its parent's tree but is drawn and hit-tested above it: list 0 above the root
    // tree (menus, drop-downs), list 1 above the tooltips. It leaves its list when it is destroyed.
    void SetPopup(CVlmGuiWidget* widget, bool on, int list);
    // Registers a widget whose modal flag is set and unregisters one whose flag is clear. While a
    // modal widget is shown, mouse hit tests below the tooltips and popups start at the last shown
    // one, and the input references outside it are dropped when it appears.
    void AddModalWidget(CVlmGuiWidget* widget);
    // True for every widget when no modal widget is shown; else whether the widget lies inside the
    // top one (which is not inside itself).
    bool IsInsideTopModal(const CVlmGuiWidget* widget) const;
    const std::vector<CVlmGuiWidget*>& GetModalWidgets() const { return m_modalWidgets; }

    // ---- Drag and drop

    // The mouse cursor kinds the drag shows.
    static constexpr int kCursorNormal = 0;
    static constexpr int kCursorDragging = 1;
    static constexpr int kCursorDropAccepted = 2;

    // On mouse moves while a press may still become a drag: the candidate gets the drag start.
    void StartDrag(const CVector2f& position, int32_t buttons, int32_t modifiers);
    // On mouse moves during a drag: the target follows the widget under the mouse.
    void UpdateDrag(const CVector2f& position, int32_t buttons, int32_t modifiers);
    // The nearest drop-target ancestor of the widget (itself included) becomes the target.
    void SetDragTarget(CVlmGuiWidget* widget, const CVector2f& position, int32_t buttons, int32_t modifiers);
    // Ends a running drag (the source is told whether it was dropped; the widget is not used), else
    // makes the widget the drag source.
    void SetDragSource(CVlmGuiWidget* widget, const CVector2f& position, int32_t buttons, int32_t modifiers,
                       bool dropped);
    CVlmGuiWidget* GetDragSource() const { return m_dragSource; }
    CVlmGuiWidget* GetDropTarget() const { return m_dropTarget; }
    bool IsDropAccepted() const { return m_dropAccepted; }

    // ---- Tooltips

    struct STooltipEntry
    {
        CVlmGuiWidget* tooltip = nullptr;
        // The widget that took the query; null when a context-level handler answered.
        CVlmGuiWidget* owner = nullptr;
    };
    // Asked when no widget under the mouse wants a tooltip; true when it filled the request.
    using TooltipHandler = boost::function<bool(SVlmGuiTooltipRequest& request)>;
    using TooltipShownListeners = CVlmCallbackList<void(CVlmGuiWidget* tooltip, int stackIndex)>;
    using TooltipHiddenListeners = CVlmCallbackList<void(CVlmGuiWidget* tooltip)>;
    static constexpr int kTooltipPoolSize = 5;
    static constexpr int kMouseSampleCount = 15;

    // The frame's tooltip step, run by Update: shows, refreshes and closes the tooltips under the
    // mouse.
    void UpdateTooltips();
    // An idle pooled widget of the name, else one made from the loaded GUI files (falling back to
    // "DefaultTooltipWidget"); null, logged, when none with a "TooltipText" text widget can be made.
    CVlmGuiWidget* AcquireTooltipWidget(const CString& name);
    // Back to the pool of its name, or destroyed when the pool is full.
    void ReleaseTooltipWidget(CVlmGuiWidget* widget);
    void PushTooltip(CVlmGuiWidget* customWidget, CVlmGuiWidget* owner, const CString& name);
    // Fills, places and shows the top tooltip, when its owner is the given one.
    void ShowTooltip(SVlmGuiTooltipRequest& request, CVlmGuiWidget* owner, const CVector2f& position);
    void HideTooltip(CVlmGuiWidget* tooltip);
    // Closes every tooltip above the widget's entry, all when it has none.
    void CloseTooltipsAbove(CVlmGuiWidget* widget);
    // Closes from the top the tooltips the mouse has left, while it neither rests on them nor moves
    // toward them.
    void CloseStaleTooltips(const CVector2f& position, CVlmGuiWidget* currentOwner, float elapsed);
    // Closes the tooltips shown by or as the widget.
    void RemoveTooltipsOf(CVlmGuiWidget* widget);
    // The index of the topmost stack entry whose tooltip is under the position; -1 for none.
    int FindTooltipAt(const CVector2f& position) const;
    // True while the recent mouse samples head for the tooltip, or there are too few to tell.
    bool IsMouseApproaching(const CVlmGuiWidget* tooltip) const;
    void RecordMouseSample();
    void AddTooltipHandler(const void* owner, const TooltipHandler& handler);
    void RemoveTooltipHandlers(const void* owner);
    TooltipShownListeners& GetTooltipShownListeners() { return m_tooltipShownListeners; }
    TooltipHiddenListeners& GetTooltipHiddenListeners() { return m_tooltipHiddenListeners; }
    // The shortcut line of a tooltip, from "VLM_TOOLTIP_SHORTCUT" with MODS and SHORTCUT.
    static CString FormatShortcutTooltip(const CString& modifierText, const CString& keyText);
    const std::vector<STooltipEntry>& GetTooltipStack() const { return m_tooltipStack; }
    int GetIdleTooltipCount(const CString& name) const;
    const CVector2f& GetDefaultTooltipOffset() const { return m_defaultTooltipOffset; }

    // ---- Text input and clipboard

    // The platform's until set; the context does not own them.
    void SetTextServices(CVlmGuiTextServices* services) { m_textServices = services; }
    CVlmGuiTextServices& GetTextServices() const
    {
        return m_textServices ? *m_textServices : GetPlatformGuiTextServices();
    }
    // The context clock, in seconds.
    double GetClockTime() const;
    // The context owns the clock from now on and deletes the one it had; a test clock goes here.
    void SetClock(CClock* clock);
    // The clock's time taken at the start of the current GUI update, in seconds.
    double GetFrameTime() const { return m_now; }

    // ---- Button sounds

    // Taken by buttons whose description names none of their own; null plays nothing. The context
    // does not own them.
    void SetDefaultButtonSounds(CVlmAudio2EventInfo* overSound, CVlmAudio2EventInfo* clickSound)
    {
        m_defaultOverSound = overSound;
        m_defaultClickSound = clickSound;
    }
    // The handler of `default_oversound` and `default_clicksound`: stores the sound and returns true;
    // any other property is not its and returns false.
    bool SetDefaultWidgetSound(const SVlmGuiProperty& property);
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

    // Asks for the next frame to be drawn: something it shows may have changed. Input, timers,
    // animations, data updates, tooltips, tree, geometry and visibility changes, reloads, the screen
    // size and the language ask by themselves; code that changes a widget any other way asks here.
    void RequestRedraw() { m_redraw.asked = m_redraw.whole = true; }
    // Asks for the next frame where only this area of the screen (GUI pixels) may have changed: the
    // rest of the last frame's image still holds. Areas asked before one frame add up.
    void RequestRedraw(const SVlmGuiRect& area);
    // True once after each request (and before the first frame): the frame must be drawn again.
    // The area, when given, is the part of the screen that may have changed: the whole screen unless
    // every request since the last frame named an area.
    bool TakeRedrawRequest(SVlmGuiRect* area = nullptr);

    // Prepares the frame's widgets (PrepareDrawing), then runs DrawAll as a render-thread task and
    // waits for it; at once on the render thread.
    void Render();
    // The PrepareDraw of every widget the next DrawAll draws, in its order, on the calling thread (the
    // clips of the widgets' own drawing aside).
    void PrepareDrawing();
    void DrawAll();
    void DrawWidget(const CVector2f& parentPosition, CVlmGuiWidget* widget, bool drawPopups,
                    float parentScale);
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
    SVlmGuiWidgetSettingsRegistry& GetWidgetSettings() const { return *m_widgetSettings; }
    CVlmGuiShortcutManager& GetShortcutManager() const { return *m_shortcutManager; }
    CVlmGuiDockableManager& GetDockableManager() const { return *m_dockableManager; }
    CMouse* GetMouse() const { return m_mouse; }
    CKeyBoard* GetKeyboard() const { return m_keyboard; }
    FontContextFONT* GetFontContext() const { return m_fontContext; }
    const CVector2f& GetScreenSize() const { return m_screenSize; }
    CVlmGuiWidget* GetHoverWidget() const { return m_hoverWidget; }
    CVlmGuiWidget* GetFocusWidget() const { return m_focusWidget; }
    CVlmGuiWidget* GetPressedWidget() const { return m_pressedWidget; }
    CVlmGuiWidget* GetDragCandidate() const { return m_dragCandidate; }
    CVlmCallbackList<void()>& GetDestroyedCallbacks() { return m_destroyedCallbacks; }
    SVlmGuiDataUpdate& GetDataUpdate() { return *m_dataUpdate; }
    CVlmAnyArray& GetDragData() { return m_dragValues; }
    // The running drag's values, drag widget and word; reset at the end of every drag.
    SVlmGuiDragData& GetDragState() { return m_dragState; }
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

    // ---- Popups, modality, drag and tooltips

    void OnPopupDestroyed(CVlmGuiWidget* widget, int list);
    void OnModalVisibilityChanged(CVlmGuiWidget* widget);
    // The release step of a running drag: the drop, then the end.
    void FinishDrag(const CVector2f& position, int32_t buttons, int32_t modifiers);
    // No drag event reaches a widget that waits for deletion; true when it was handled and accepted.
    bool SendDragEvent(CVlmGuiWidget* widget, CVlmGuiEvent& event);
    // The first widget under the position that takes the tooltip query, filling the request.
    CVlmGuiWidget* QueryTooltip(SVlmGuiTooltipRequest& request, CVlmGuiWidget* start,
                                const CVector2f& position);
    void OnTooltipWidgetDestroyed(CVlmGuiWidget* widget);
    bool IsCreatedTooltipWidget(const CVlmGuiWidget* widget) const;
    void DestroyCreatedTooltipWidgets();
    // Hides the entry's tooltip after taking the entry off the stack.
    void CloseTooltipEntry(int index);

    // A plain widget of the type `widget` with a fresh source record.
    CVlmGuiWidget* CreatePlainWidget(const char* name);
    void OnGuiScaleChanged();
    // The roots and the root's children, sized to the screen at the inverse GUI scale.
    void ResizeRoots();
    static void AddTo(IdCallbackTable& table, const CString& id, const void* owner,
                      const WidgetCallbacks::Function& callback);
    static void RemoveFrom(IdCallbackTable& table, const CString& id, const void* owner);

    struct SVlmGuiTimer
    {
        double interval;
        double lastRun;
        TimerCallback callback;
        int32_t id;
        bool callbackAsksRedraw;
    };
    template <typename Handler>
    struct SOwnedHandler
    {
        const void* owner;
        Handler handler;
    };
    // The last kMouseSampleCount mouse positions; head is the oldest once the ring is full.
    struct SMouseSamples
    {
        CVector2f samples[kMouseSampleCount];
        int head = 0;
        int count = 0;
    };
    using TooltipPool = CVlmRobinHoodTable<CString, std::vector<CVlmGuiWidget*>>;

    CVlmCallbackList<void()> m_destroyedCallbacks;
    // The list ProcessInput walks and the event it is handling, for DropQueuedPresses.
    CVlmInputList* m_walkedInputs = nullptr;
    SVlmInputListNode* m_walkedNode = nullptr;
    // A step runs a copy of the list, so a callback may add and remove timers; removed records live
    // until the end of ProcessInput.
    std::vector<std::unique_ptr<SVlmGuiTimer>> m_timers;
    std::vector<SVlmGuiTimer*> m_timersBeingRun;
    std::vector<std::unique_ptr<SVlmGuiTimer>> m_removedTimers;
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
    CVlmAnyArray m_dragValues;
    SVlmGuiDragData m_dragState{&m_dragValues};
    std::vector<SVlmGuiEventFilterEntry> m_globalFilters;
    // A set: filling or emptying a list notes thousands of widgets between two frames.
    std::unordered_set<CVlmGuiWidget*> m_filterCompactionWidgets;
    bool m_filterCompactionPending = false;
    std::vector<CVlmGuiWidget*> m_modalWidgets;
    std::vector<CVlmGuiWidget*> m_pendingDeletion;
    std::vector<CVlmGuiWidget*> m_popupLists[2];
    CMouse* m_mouse;
    CKeyBoard* m_keyboard;
    CClock* m_clock = nullptr;
    double m_now = 0.0;
    double m_lastUpdateTime = 0.0;
    double m_lastTooltipUpdate = 0.0;
    CVector2f m_screenSize;
    // The most recent move, repeated in frames without one so hover follows widgets that move under a
    // still mouse.
    SVlmMousePart m_lastMouseMove;
    bool m_hasLastMouseMove = false;
    struct SRedrawRequest
    {
        bool asked = true;
        bool whole = true;
        CVector2f areaMin;
        CVector2f areaMax;
    };
    SRedrawRequest m_redraw;
    ShortcutHandler m_shortcutHandler;
    std::vector<SOwnedHandler<TextClickHandler>> m_textClickHandlers;
    std::vector<SOwnedHandler<TextTooltipHandler>> m_textTooltipHandlers;
    std::vector<STooltipEntry> m_tooltipStack;
    std::vector<SOwnedHandler<TooltipHandler>> m_tooltipHandlers;
    TooltipShownListeners m_tooltipShownListeners;
    TooltipHiddenListeners m_tooltipHiddenListeners;
    TooltipPool m_tooltipPool;
    std::vector<CVlmGuiWidget*> m_createdTooltipWidgets;
    float m_hoverTime = 0.0f;
    float m_closeGraceElapsed = 0.0f;
    const void* m_tooltipOwnerKey = nullptr;
    CVlmGuiWidget* m_tooltipProbeWidget = nullptr;
    // Nothing sets these: a tooltip shows at once and closes as soon as the mouse leaves it.
    float m_tooltipDelay = 0.0f;
    float m_delayedTooltipDelay = 0.0f;
    float m_tooltipCloseGrace = 0.0f;
    CVector2f m_defaultTooltipOffset;
    SMouseSamples m_mouseSamples;
    // Nothing sets these: the first move away from the press starts a drag.
    float m_dragStartDelay = 0.0f;
    float m_dragStartDistanceSquared = 0.0f;
    SVlmGuiDataUpdate* m_dataUpdate = nullptr;
    CVlmGuiFactory* m_factory = nullptr;
    SVlmGuiWidgetSettingsRegistry* m_widgetSettings = nullptr;
    CVlmGuiShortcutManager* m_shortcutManager = nullptr;
    CVlmGuiDockableManager* m_dockableManager = nullptr;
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
