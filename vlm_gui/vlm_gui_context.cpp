/*
 * Runs a GUI's shared state: it builds the root trees, fits them to the screen and scale, and
 * tracks hover, focus, timers, redraw requests and widget ids. Update measures the elapsed time
 * and hands it to UpdateBy, which advances animations, bound data and tooltips; timers are stepped
 * separately by UpdateTimers. Changes gather in m_redraw until TakeRedrawRequest hands them out
 * and resets it. OnWidgetDestroyed drops the context's references to a widget and queues it, and
 * ProcessDeferredDeletions frees it later, so a handler that is still running does not lose it.
 * The scale and the reference screen size are file-level values, shared between contexts.
 */
#include "vlm_gui/vlm_gui_context.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_clock.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_gui/vlm_gui_state_registry.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_gui/vlm_gui_widget_settings.h"
#include "vlm_localize/vlm_localize.h"

// The context makes and owns the dockable manager.
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"

namespace
{

constexpr int32_t kPlainWidgetType = 652; // the keyword `widget`
// A scale this close to 1 is drawn at 1, so text stays sharp.
constexpr float kGuiScaleSnap = 0.05f;
// Until the program sets the real size.
constexpr float kInitialScreenExtent = 10000.0f;

// Objects here are built in the order written, so the setting must stay above the registration and
// the mirror, which take its pointer as they are constructed.
const CVlmPtr<CVlmFloatSetting> g_guiScalingSetting =
    new CVlmFloatSetting("scale", "SETTING_GUI_SCALING", 1.0f, 0.1f, 0.5f, 4.0f, false);
const CVlmSettingRegistration g_guiScalingRegistration("GUI", g_guiScalingSetting.Get(), 0,
                                                       GUI_SETTING_RANK_SCALE);

// The functions below only read this value. It is the setting before snapping, while
// g_guiInverseScale is worked out from the snapped scale.
float g_guiScale = 1.0f;
const CVlmSettingMirror<float> g_guiScaleMirror(g_guiScalingSetting.Get(), g_guiScale);
float g_guiInverseScale = 1.0f;
CVector2f g_referenceScreenSize{1920.0f, 1080.0f};

// Chains of ancestors, root first.
using WidgetChain = CVlmHybridArray<CVlmGuiWidget*, 64>;

// After the reversal an index is a depth, with the root at 0, so UpdateHover can compare two
// chains from the front. A null widget leaves the chain empty.
void BuildChain(CVlmGuiWidget* widget, WidgetChain& chain)
{
    for (CVlmGuiWidget* ancestor = widget; ancestor; ancestor = ancestor->GetParent())
        chain.Add(ancestor);
    std::reverse(chain.begin(), chain.end());
}

} // namespace

CVlmFloatSetting& GetGuiScalingSetting()
{
    return *g_guiScalingSetting;
}

float GetGuiScale()
{
    return g_guiScale;
}

float GetGuiInverseScale()
{
    return g_guiInverseScale;
}

// Nothing is worked out again here: the new reference counts from the next SetScreenSize that
// brings a different size. Both extents are divisors there, so neither may be zero.
void SetGuiReferenceScreenSize(const CVector2f& size)
{
    g_referenceScreenSize = size;
}

const CVector2f& GetGuiReferenceScreenSize()
{
    return g_referenceScreenSize;
}

// The roots must exist before SetScreenSize and OnGuiScaleChanged, which resize and scale them,
// and before CreateLayer, which hangs its widget under m_root. The scale callback is added only
// after the first SetScreenSize, so OnGuiScaleChanged is also called directly to apply the value
// held by then.
CVlmGuiContext::CVlmGuiContext(FontContextFONT* fontContext, CMouse* mouse, CKeyBoard* keyboard)
    : m_mouse(mouse), m_keyboard(keyboard), m_fontContext(fontContext)
{
    m_dataUpdate = new SVlmGuiDataUpdate;
    m_factory = new CVlmGuiFactory(this);
    m_widgetSettings = new SVlmGuiWidgetSettingsRegistry(this);

    m_root = CreatePlainWidget("_root_");
    m_root->SetTabFocusRoot(true);
    m_tooltipRoot = CreatePlainWidget("_tooltip_root_");
    m_defaultLayer = CreateLayer(0);
    SetScreenSize({kInitialScreenExtent, kInitialScreenExtent});

    m_clock = new CHighPerformanceClock;
    m_clock->Start();
    // The times start from one reading, so the first Update measures from construction and not
    // from zero.
    m_now = m_clock->GetTime();
    m_lastUpdateTime = m_now;
    m_lastTooltipUpdate = m_now;

    g_guiScalingSetting->GetChangeCallbacks().Add(this, [this](CVlmSetting*) { OnGuiScaleChanged(); });
    OnGuiScaleChanged();

    m_shortcutManager = new CVlmGuiShortcutManager(this);
    m_dockableManager = new CVlmGuiDockableManager(this);
    m_shortcutManager->LoadShortcuts();
    m_shortcutHandler = [this](CVlmGuiWidget* focus, CVlmGuiKeyEvent& event)
    { m_shortcutManager->HandleKeyPress(focus, event); };
    // Every localized text may read differently in the new language.
    LocalizationChangedCallbacks::GetInstance().Register(this, [this] { RequestRedraw(); });
}

CVlmGuiContext::~CVlmGuiContext()
{
    // The setting and the language list outlive this context and their callbacks capture it, so
    // both entries are removed before anything is torn down.
    g_guiScalingSetting->GetChangeCallbacks().RemoveOwner(this);
    LocalizationChangedCallbacks& languageCallbacks = LocalizationChangedCallbacks::GetInstance();
    if (LocalizationChangedCallbacks::SEntry* entry = languageCallbacks.Find(this);
        entry != languageCallbacks.End())
        languageCallbacks.Erase(entry);
    ResetGuiDebugOverlay();
    // First, while every bound widget still lives to have its binding taken off; the panels go
    // before the shortcuts their widgets hold.
    delete m_dockableManager;
    m_dockableManager = nullptr;
    delete m_shortcutManager;
    m_shortcutManager = nullptr;
    // Idle pooled tooltip widgets belong to no tree.
    DestroyCreatedTooltipWidgets();
    // The trees go next, so every widget is freed and its deleted callbacks run.
    CVlmGuiWidget::Destroy(m_root);
    CVlmGuiWidget::Destroy(m_tooltipRoot);
    // Frees the queued widgets while the clock, the settings and the factory still exist for code
    // that the deletions run.
    ProcessDeferredDeletions();
    delete m_clock;
    delete m_drawer;
    delete m_widgetSettings;
    delete m_factory;
    delete m_dataUpdate;
}

void DestroyGuiContext(CVlmGuiContext* context)
{
    if (!context)
        return;
    // Copied because the list belongs to the context. The callbacks run once the context is gone,
    // so they must not use it.
    CVlmCallbackList<void()> callbacks = context->GetDestroyedCallbacks();
    delete context;
    callbacks.Invoke();
}

CVlmGuiWidget* CVlmGuiContext::CreatePlainWidget(const char* name)
{
    CVlmGuiWidget* widget = new CVlmGuiWidget(this, SVlmGuiDebugData::Create(0, nullptr));
    widget->SetTypeTokenId(kPlainWidgetType);
    widget->SetName(name);
    return widget;
}

// Places the layer beneath the first child with a higher number, which keeps layers in rising
// order. With 0, 5 and 10 present, another 5 goes under the 10 and so above the older 5, while a
// 20 goes on top. Children without SLayerData are passed over.
CVlmGuiWidget* CVlmGuiContext::CreateLayer(int layer)
{
    CVlmGuiWidget* widget = CreatePlainWidget("_layer_");
    widget->Resize(m_root->GetSize(), widget->GetWidgetAnchor(), false, false);
    widget->SetParent(m_root);
    widget->SetTabFocusRoot(true);
    widget->GetExtensionData().Set(SLayerData{layer});
    for (CVlmGuiWidget* child : m_root->GetChildren())
    {
        const SLayerData* data = child->GetExtensionData().Find<SLayerData>();
        if (data && data->layer > layer)
        {
            widget->StackUnder(child);
            // Restacking may reorder the list being walked, so the walk ends at once.
            return widget;
        }
    }
    widget->StackTop();
    return widget;
}

void CVlmGuiContext::SetScreenSize(const CVector2f& size)
{
    if (size == m_screenSize)
        return;
    m_screenSize = size;
    RequestRedraw();
    CVlmFloatSetting& setting = *g_guiScalingSetting;
    // In float: in double 480 by 320 over a reference of 480 by 320 truncates to 0.9.
    const float step = setting.GetStep();
    // The tighter axis decides, and only whole steps count. With a step of 0.1 and a reference of
    // 1920 by 1080, a screen of 2560 by 1440 gives a ratio of 1.33, thus 13 steps and a maximum of
    // 1.3.
    const float ratio = std::min(size.x / g_referenceScreenSize.x, size.y / g_referenceScreenSize.y);
    const float fit = std::trunc(ratio / step) * step;
    setting.SetMaximum(fit);
    // On a small screen fit can be lower than the setting's minimum. The minimum then wins
    // although it exceeds the new maximum, which is why the value is set unclamped.
    if (setting.GetValue() > fit)
        setting.SetValueUnclamped(std::max(setting.GetMinimum(), fit));
    // Needed even when the scale stays the same, since then no change callback resizes the roots.
    ResizeRoots();
}

void CVlmGuiContext::OnGuiScaleChanged()
{
    // Works on a copy, so a setting of 1.03 is drawn at 1 but keeps its stored value.
    float scale = g_guiScale;
    if (std::fabs(scale - 1.0f) <= kGuiScaleSnap)
        scale = 1.0f;
    // Must be stored before ResizeRoots, which multiplies the screen size by it.
    g_guiInverseScale = 1.0f / scale;
    RequestRedraw();
    ResizeRoots();
    m_root->SetScale(scale);
    m_tooltipRoot->SetScale(scale);
}

// Roots are sized in unscaled units: a screen of 3840 by 2160 at scale 2 gives 1920 by 1080, and
// the scale set on the root brings that back to the full screen. Direct children of m_root get the
// same size, whether or not they are layers.
void CVlmGuiContext::ResizeRoots()
{
    const CVector2f size = m_screenSize * g_guiInverseScale;
    m_root->Resize(size, m_root->GetWidgetAnchor(), false, false);
    m_tooltipRoot->Resize(size, m_tooltipRoot->GetWidgetAnchor(), false, false);
    for (int i = 0; i < m_root->GetChildren().GetSize(); ++i)
    {
        CVlmGuiWidget* child = m_root->GetChildren()[i];
        child->Resize(size, child->GetWidgetAnchor(), false, false);
    }
}

void CVlmGuiContext::Update()
{
    const double now = GetClockTime();
    const double seconds = now - m_lastUpdateTime;
    m_lastUpdateTime = now;
    UpdateBy(static_cast<float>(seconds));
}

// Takes the step from the caller, so a frame can be advanced without the clock. The order matters:
// data callbacks run before bound values are read, and tooltips are updated after the widgets they
// describe.
void CVlmGuiContext::UpdateBy(float seconds)
{
    bool changed = UpdateWidgetAnimations(this, seconds);
    // The per-frame data callbacks may change anything; bound values tell when they did.
    changed |= !m_dataUpdate->beforeUpdate.IsEmpty() || !m_dataUpdate->afterUpdate.IsEmpty();
    m_dataUpdate->beforeUpdate.Invoke();
    // Joined with |= rather than ||, which would skip the update once something had already
    // changed.
    changed |= UpdateDataProperties(m_root);
    changed |= UpdateDataProperties(m_tooltipRoot);
    const size_t tooltipsBefore = m_tooltipStack.size();
    UpdateTooltips();
    // A second pass, so that a tooltip shown by UpdateTooltips has its bound values in this same
    // frame. Clamping follows because those values may change its size.
    changed |= UpdateDataProperties(m_tooltipRoot);
    // A shown tooltip follows its widget's text and the mouse.
    changed |= tooltipsBefore != 0 || !m_tooltipStack.empty();
    if (!m_tooltipStack.empty())
        m_tooltipStack.back().tooltip->ClampToScreen();
    m_dataUpdate->afterUpdate.Invoke();
    if (changed)
        RequestRedraw();
}

void CVlmGuiContext::OnWidgetDestroyed(CVlmGuiWidget* widget)
{
    RequestRedraw();
    // Queued before any event is sent, so UpdateHover and SetFocus already refuse this widget if a
    // handler asks for it again.
    m_pendingDeletion.push_back(widget);
    if (widget == m_hoverWidget)
        UpdateHover(nullptr);
    if (widget == m_focusWidget)
    {
        CVlmGuiFocusEvent focusOut(VlmGui::EVENT_FOCUS_OUT, VlmGui::FOCUS_DESTROYED);
        SendEventToWidget(widget, focusOut);
        // The widget's focus-out handler may have moved the focus on already.
        if (m_focusWidget == widget)
            m_focusWidget = nullptr;
    }
    RemoveTooltipsOf(widget);
    if (m_dragSource)
    {
        // The source waits for deletion now, so the end of its drag is not sent to it.
        if (widget == m_dragSource)
            SetDragSource(nullptr, {0.0f, 0.0f}, 0, 0, false);
        else if (widget == m_dropTarget)
            SetDragTarget(nullptr, {0.0f, 0.0f}, 0, 0);
    }
    // A drag widget destroyed elsewhere is forgotten, so the end of the drag does not destroy it again.
    if (widget == m_dragState.dragWidget)
    {
        m_dragState.dragWidget = nullptr;
        m_dragState.ownsDragWidget = false;
    }
    if (widget == m_tooltipProbeWidget)
        m_tooltipProbeWidget = nullptr;
    // A press that lost its widget can no longer turn into a drag, so the candidate goes too, even
    // when it is another widget.
    if (widget == m_pressedWidget)
    {
        m_pressedWidget = nullptr;
        m_dragCandidate = nullptr;
    }
    if (widget == m_dragCandidate)
        m_dragCandidate = nullptr;
    if (widget->IsModal())
        m_modalWidgets.erase(std::remove(m_modalWidgets.begin(), m_modalWidgets.end(), widget),
                             m_modalWidgets.end());
}

bool CVlmGuiContext::IsPendingDeletion(const CVlmGuiWidget* widget) const
{
    return widget &&
           std::find(m_pendingDeletion.begin(), m_pendingDeletion.end(), widget) != m_pendingDeletion.end();
}

void CVlmGuiContext::ProcessDeferredDeletions()
{
    CompactFilterLists();
    // By index until the list is empty: a deleted callback may destroy further widgets.
    for (size_t i = 0; i < m_pendingDeletion.size(); ++i)
    {
        CVlmGuiWidget* widget = m_pendingDeletion[i];
        widget->GetDeletedCallbacks().Invoke(widget);
        delete widget;
        // Its filter helpers may have noted it for compaction on the way out.
        m_filterCompactionWidgets.erase(widget);
    }
    // The list is emptied only after the loop, so IsPendingDeletion keeps answering true for these
    // widgets while callbacks run.
    m_pendingDeletion.clear();
    // Frees the records RemoveTimer set aside. A running timer step still points at them, so this
    // function must not be called from a timer callback.
    m_removedTimers.clear();
}

int32_t CVlmGuiContext::AddTimer(uint32_t intervalMilliseconds, const TimerCallback& callback,
                                 bool callbackAsksRedraw)
{
    int32_t id = 0;
    if (!m_freeTimerIds.empty())
    {
        // Ids of removed timers are used again, the latest first: after timer 7 is removed, the
        // next one added may be 7. A caller must therefore forget an id once it has removed it.
        id = m_freeTimerIds.back();
        m_freeTimerIds.pop_back();
    }
    if (id == 0)
        id = m_nextTimerId++;
    // Inside a step the clock reads the step's time, also when a test gave that time.
    const double now = m_timersBeingRun.empty() ? GetClockTime() : m_now;
    m_timers.push_back(std::make_unique<SVlmGuiTimer>(
        SVlmGuiTimer{intervalMilliseconds / 1000.0, now, callback, id, callbackAsksRedraw}));
    return id;
}

void CVlmGuiContext::RemoveTimer(int32_t id)
{
    // Runs from the back because the gap is filled with the last timer, which this direction has
    // already checked. The order of the timers is not kept, and an unknown id changes nothing.
    for (size_t i = m_timers.size(); i-- > 0;)
    {
        if (m_timers[i]->id != id)
            continue;
        // A step that runs may still hold the record.
        m_removedTimers.push_back(std::move(m_timers[i]));
        m_timers[i] = std::move(m_timers.back());
        m_timers.pop_back();
        m_freeTimerIds.push_back(id);
    }
}

double CVlmGuiContext::GetClockTime() const
{
    return m_clock->GetTime();
}

// Takes ownership: the clock is deleted when it is replaced or when the context goes. Null, or the
// clock already in use, is ignored.
void CVlmGuiContext::SetClock(CClock* clock)
{
    if (!clock || clock == m_clock)
        return;
    delete m_clock;
    m_clock = clock;
}

void CVlmGuiContext::UpdateTimers()
{
    UpdateTimersAt(GetClockTime());
}

void CVlmGuiContext::UpdateTimersAt(double now)
{
    m_now = now;
    if (m_timers.empty())
        return;
    // Steps over a copy of the pointers, because callbacks may add timers or have RemoveTimer
    // reorder m_timers. A timer added during the step waits for the next one.
    m_timersBeingRun.clear();
    for (const std::unique_ptr<SVlmGuiTimer>& timer : m_timers)
        m_timersBeingRun.push_back(timer.get());
    // Lateness is not carried over: the next interval counts from this step.
    for (size_t i = 0; i < m_timersBeingRun.size(); ++i)
    {
        SVlmGuiTimer* timer = m_timersBeingRun[i];
        // The interval must be exceeded, not just reached. With 0.5 seconds and a last run at
        // 10.0, a step at 10.5 does nothing and one at 10.6 fires; the next is due after 11.1. A
        // long gap gives one call, not several.
        if (now - timer->lastRun <= timer->interval)
            continue;
        // A timer step is a change the frame shows; the caret's blink names its own small area.
        if (!timer->callbackAsksRedraw)
            RequestRedraw();
        timer->callback(timer->id);
        // The record is still valid if the callback removed its own timer, because RemoveTimer
        // only sets it aside.
        timer->lastRun = now;
    }
    // AddTimer takes a non-empty list as the sign of a running step, so it must be empty again
    // afterwards.
    m_timersBeingRun.clear();
}

// Grows one bounding box rather than keeping a list. A 20 by 20 area at (10, 10) and a 10 by 10
// area at (100, 50) become a 100 by 50 area at (10, 10).
void CVlmGuiContext::RequestRedraw(const SVlmGuiRect& area)
{
    const CVector2f areaMin(area.x, area.y);
    const CVector2f areaMax(area.x + area.width, area.y + area.height);
    // Without a pending request the stored corners mean nothing, so the first area replaces them
    // instead of being joined to them.
    if (!m_redraw.asked)
    {
        m_redraw.areaMin = areaMin;
        m_redraw.areaMax = areaMax;
    }
    else
    {
        m_redraw.areaMin =
            CVector2f(std::min(m_redraw.areaMin.x, areaMin.x), std::min(m_redraw.areaMin.y, areaMin.y));
        m_redraw.areaMax =
            CVector2f(std::max(m_redraw.areaMax.x, areaMax.x), std::max(m_redraw.areaMax.y, areaMax.y));
    }
    m_redraw.asked = true;
}

// Reading consumes the request: a second call returns false until something asks again. The area
// may be null, and means something only when the result is true. A whole request outweighs any
// areas and is given in screen pixels.
bool CVlmGuiContext::TakeRedrawRequest(SVlmGuiRect* area)
{
    const SRedrawRequest taken = m_redraw;
    m_redraw = SRedrawRequest{false, false, {}, {}};
    if (area)
    {
        if (taken.whole)
            *area = {0.0f, 0.0f, m_screenSize.x, m_screenSize.y};
        else
            *area = {taken.areaMin.x, taken.areaMin.y, taken.areaMax.x - taken.areaMin.x,
                     taken.areaMax.y - taken.areaMin.y};
    }
    return taken.asked;
}

void CVlmGuiContext::ResetAfterGuiReload(bool full)
{
    RequestRedraw();
    // Without full, widgets already made live on, so their ids and id callbacks must stay.
    // One-shot callbacks are kept in both cases.
    if (full)
    {
        m_widgetIds.Clear();
        m_idCallbacks.Clear();
    }
    // The descriptions are rebuilt before the tooltip widget is acquired below, as it is created
    // from them.
    m_factory->ValidateAll(full, m_factory->IsChanged());
    m_factory->SetChanged(false);
    // The tooltip widgets are made again from the new files.
    DestroyCreatedTooltipWidgets();
    m_tooltipPool = TooltipPool();
    // Borrowed only to read its position as the default offset, then given back. If no such widget
    // can be had, the previous offset stays.
    if (CVlmGuiWidget* tooltip = AcquireTooltipWidget(kDefaultTooltipWidgetName))
    {
        m_defaultTooltipOffset = tooltip->GetAnchoredPosition();
        ReleaseTooltipWidget(tooltip);
    }
}

// ---- Hover and focus

void CVlmGuiContext::UpdateHover(CVlmGuiWidget* widget)
{
    if (IsPendingDeletion(widget))
        widget = nullptr;
    if (widget == m_hoverWidget)
        return;
    CVlmGuiWidget* previous = m_hoverWidget;
    WidgetChain oldChain;
    WidgetChain newChain;
    BuildChain(previous, oldChain);
    BuildChain(widget, newChain);
    // Index of the deepest shared ancestor, or -1 when the trees differ. Moving between two
    // buttons of one panel under the root gives 1, so only the buttons get hierarchy events, not
    // the panel or the root.
    int common = -1;
    if (!oldChain.IsEmpty() && !newChain.IsEmpty() && oldChain[0] == newChain[0])
    {
        const int shorter = std::min(oldChain.GetSize(), newChain.GetSize());
        while (common + 1 < shorter && oldChain[common + 1] == newChain[common + 1])
            ++common;
    }

    if (previous)
    {
        CVlmGuiMouseLeaveEvent leave(widget);
        SendEventToWidget(previous, leave);
    }
    for (int i = oldChain.GetSize() - 1; i > common; --i)
    {
        CVlmGuiEvent hierarchyLeave(VlmGui::EVENT_MOUSE_HIERARCHY_LEAVE);
        SendEventToWidget(oldChain[i], hierarchyLeave);
    }
    // Changed between the two halves: leave handlers run while the old widget is still the hovered
    // one, enter handlers when the new one is.
    m_hoverWidget = widget;
    if (!widget)
        return;
    CVlmGuiMouseEnterEvent enter(previous);
    SendEventToWidget(widget, enter);
    for (int i = newChain.GetSize() - 1; i > common; --i)
    {
        CVlmGuiEvent hierarchyEnter(VlmGui::EVENT_MOUSE_HIERARCHY_ENTER);
        SendEventToWidget(newChain[i], hierarchyEnter);
    }
}

// Null is accepted because it means clearing the focus. A policy of 0 skips the policy test but
// not the visibility test; otherwise one shared bit is enough.
bool CVlmGuiContext::CanTakeFocus(CVlmGuiWidget* widget, int32_t policy) const
{
    if (!widget)
        return true;
    if (!widget->IsVisible())
        return false;
    return policy == 0 || (widget->GetFocusPolicy() & policy);
}

bool CVlmGuiContext::SetFocus(CVlmGuiWidget* widget, int32_t policy, int32_t reason)
{
    // A widget waiting for deletion counts as null, so the request clears the focus instead of
    // failing.
    if (IsPendingDeletion(widget))
        widget = nullptr;
    if (!CanTakeFocus(widget, policy))
        return false;
    if (widget == m_focusWidget)
        return true;
    if (m_focusWidget)
    {
        CVlmGuiFocusEvent focusOut(VlmGui::EVENT_FOCUS_OUT, reason);
        SendEventToWidget(m_focusWidget, focusOut);
    }
    // The old widget hears of its loss while it still holds the focus, and the new one is told
    // once it holds it.
    m_focusWidget = widget;
    if (widget)
    {
        CVlmGuiFocusEvent focusIn(VlmGui::EVENT_FOCUS_IN, reason);
        SendEventToWidget(widget, focusIn);
    }
    return true;
}

// ---- Widget ids

void CVlmGuiContext::RegisterWidgetId(const CString& id, CVlmGuiWidget* widget)
{
    m_widgetIds.Insert(id, widget);
}

// One-shot callbacks wait for the widget registered under the id to go, and their list is erased
// so that they run once.
void CVlmGuiContext::ReleaseWidgetId(const CString& id, CVlmGuiWidget* widget)
{
    // An older widget of the same id must neither unregister the newer one nor fire its watchers.
    WidgetIdTable::SEntry* entry = m_widgetIds.Find(id);
    if (entry == m_widgetIds.End() || entry->GetValue() != widget)
        return;
    m_widgetIds.Erase(entry);
    IdCallbackTable::SEntry* oneShot = m_oneShotIdCallbacks.Find(id);
    if (oneShot == m_oneShotIdCallbacks.End())
        return;
    // Taken out first: the callbacks may register new one-shot callbacks under the id.
    std::unique_ptr<WidgetCallbacks> callbacks = std::move(oneShot->GetValue());
    m_oneShotIdCallbacks.Erase(oneShot);
    if (callbacks)
        callbacks->Invoke(widget);
}

CVlmGuiWidget* CVlmGuiContext::FindWidgetById(const CString& id) const
{
    const WidgetIdTable::SEntry* entry = m_widgetIds.Find(id);
    return entry == m_widgetIds.End() ? nullptr : entry->GetValue();
}

void CVlmGuiContext::AddTo(IdCallbackTable& table, const CString& id, const void* owner,
                           const WidgetCallbacks::Function& callback)
{
    // The table holds only a pointer to each list, so a list keeps its address if the table moves
    // its entries.
    std::unique_ptr<WidgetCallbacks>& list = table.FindOrInsert(table.HashKey(id), id).first->GetValue();
    if (!list)
        list.reset(new WidgetCallbacks);
    list->Add(owner, callback);
}

void CVlmGuiContext::RemoveFrom(IdCallbackTable& table, const CString& id, const void* owner)
{
    // The entry stays, so a list that is running keeps its place.
    IdCallbackTable::SEntry* entry = table.Find(id);
    if (entry != table.End() && entry->GetValue())
        entry->GetValue()->RemoveOwner(owner);
}

void CVlmGuiContext::AddIdCallback(const CString& id, const void* owner,
                                   const WidgetCallbacks::Function& callback)
{
    AddTo(m_idCallbacks, id, owner, callback);
}

void CVlmGuiContext::AddOneShotIdCallback(const CString& id, const void* owner,
                                          const WidgetCallbacks::Function& callback)
{
    AddTo(m_oneShotIdCallbacks, id, owner, callback);
}

void CVlmGuiContext::RemoveIdCallbacks(const CString& id, const void* owner)
{
    RemoveFrom(m_idCallbacks, id, owner);
}

void CVlmGuiContext::RemoveOneShotIdCallbacks(const CString& id, const void* owner)
{
    RemoveFrom(m_oneShotIdCallbacks, id, owner);
}

// Unlike the one-shot list, this one stays in place and runs again for the next widget passed with
// the id.
void CVlmGuiContext::RunIdCallbacks(const CString& id, CVlmGuiWidget* widget)
{
    IdCallbackTable::SEntry* entry = m_idCallbacks.Find(id);
    if (entry != m_idCallbacks.End() && entry->GetValue())
        entry->GetValue()->Invoke(widget);
}

// False means the property was not taken: either it is not one of the two sound keywords, or its
// value has the wrong type, which is also logged.
bool CVlmGuiContext::SetDefaultWidgetSound(const SVlmGuiProperty& property)
{
    static const int32_t kClickSound = LookupToken("default_clicksound");
    static const int32_t kOverSound = LookupToken("default_oversound");
    if (property.tokenId != kClickSound && property.tokenId != kOverSound)
        return false;
    CVlmAudio2EventInfo* const* sound = property.value.Get<CVlmAudio2EventInfo*>();
    // Tests the type only. The event pointer inside may itself be null and is stored as it is.
    if (!sound)
    {
        VLM_LOG_ERROR("property has wrong type");
        return false;
    }
    CVlmAudio2EventInfo*& stored = property.tokenId == kClickSound ? m_defaultClickSound : m_defaultOverSound;
    stored = *sound;
    return true;
}
