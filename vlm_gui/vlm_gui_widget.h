// CVlmGuiWidget: the base class of every widget, with its place in the tree, geometry, visibility
// and enabling, tab ring, look, bookkeeping and the 55 virtual operations concrete widgets override.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vlm_core/vlm_any_array.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_callback_list.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_tooltip.h"

class CVlmGuiContext;
class CVlmGuiDataModel;
struct SVlmGuiDataContext;
struct SVlmGuiOptimizedDesc;
struct SVlmGuiWidgetDataProperties;
struct SVlmGuiCallback;
struct SVlmGuiWidgetStateDesc;
namespace VlmGui
{
struct SAttachToWidget;
}

// Anchors name a point of a rectangle: horizontal part in bits 0 to 2, vertical part in bits 4 to 6.
constexpr uint32_t kGuiAnchorLeft = 1;
constexpr uint32_t kGuiAnchorRight = 2;
constexpr uint32_t kGuiAnchorHCenter = 4;
constexpr uint32_t kGuiAnchorTop = 16;
constexpr uint32_t kGuiAnchorBottom = 32;
constexpr uint32_t kGuiAnchorVCenter = 64;
constexpr uint32_t kGuiAnchorTopLeft = kGuiAnchorLeft | kGuiAnchorTop;
constexpr uint32_t kGuiAnchorBottomRight = kGuiAnchorRight | kGuiAnchorBottom;

// The focus-policy bit of widgets that take the focus by Tab; bit 1 is taken by clicks.
constexpr int32_t kGuiFocusPolicyClick = 1;
constexpr int32_t kGuiFocusPolicyTab = 2;

// The offset of an anchor's point inside a rectangle of that size; a centre lies at half the
// extent, rounded half away from zero.
CVector2f GetGuiAnchorOffset(uint32_t anchor, const CVector2f& size);

// Counts the live objects of a class, so tests and the debug overlay can tell what is still alive.
template <typename T>
struct SVlmGuiDebug
{
    SVlmGuiDebug() { ++LiveCount(); }
    SVlmGuiDebug(const SVlmGuiDebug&) { ++LiveCount(); }
    ~SVlmGuiDebug() { --LiveCount(); }

    static int GetLiveCount() { return LiveCount(); }

private:
    // Main thread only, like every widget.
    static int& LiveCount()
    {
        static int count = 0;
        return count;
    }
};

// Takes part in drag and drop for a widget; each operation answers through the event's accepted
// flag.
class CVlmGuiDragDropProxy : public CVlmRefCounted
{
public:
    ~CVlmGuiDragDropProxy() override = default;
    virtual void OnDragStart(CVlmGuiWidget* widget, CVlmGuiDragStartEvent& event) = 0;
    virtual void OnDragEnter(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) = 0;
    virtual void OnDragLeave(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) = 0;
    virtual void OnDragMove(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) = 0;
    virtual void OnDrop(CVlmGuiWidget* widget, CVlmGuiDragDropEvent& event) = 0;
    virtual void OnDropCompleted(CVlmGuiWidget* widget, CVlmGuiDragDropCompletedEvent& event) = 0;
};

// A custom tooltip widget, made from its description the first time it is asked for.
struct SVlmGuiTooltipWidgetHolder
{
    CVlmGuiWidget* widget = nullptr;
    // Shared so that the holder needs no complete description type to be destroyed.
    std::shared_ptr<const SVlmGuiOptimizedDesc> description;
};

// Marks a layer widget of the context, in the widget's extension data.
struct SLayerData
{
    int layer = 0;
};

// A size or position given in percent of the parent, kept in the widget's extension data while the
// widget's percent-size or percent-position flag says it applies.
struct SVlmGuiSizePercentType
{
    CVlmGuiPercentValue<2> value;
};
struct SVlmGuiPositionPercentType
{
    CVlmGuiPercentValue<2> value;
};

// Ownership: a widget owns its children; the context owns the roots. A widget outside the tree
// belongs to its maker until Destroy queues it with the context, which alone deletes it (at the end
// of ProcessInput and when it is destroyed). Until then the object stays valid, and the context
// treats it as no widget.
class CVlmGuiWidget : public CVlmGuiEventFilter, public SVlmGuiDebug<CVlmGuiWidget>
{
public:
    using WidgetCallbacks = CVlmCallbackList<void(CVlmGuiWidget*)>;
    using TooltipCallbacks = CVlmCallbackList<void(CVlmGuiWidget*, CVlmGuiTooltipEvent&)>;

    // State flags.
    static constexpr uint8_t kStateDestroyed = 1;
    static constexpr uint8_t kStateDisabled = 2;
    static constexpr uint8_t kStateDisabledSelf = 4;
    static constexpr uint8_t kStateHidden = 8;
    static constexpr uint8_t kStateHiddenSelf = 16;
    static constexpr uint8_t kStateTransparent = 32;
    static constexpr uint8_t kStateClipsChildren = 64;
    static constexpr uint8_t kStateModal = 128;
    // Behaviour flags.
    static constexpr uint8_t kBehaviorTabFocusRoot = 1;
    static constexpr uint8_t kBehaviorDropTarget = 2;
    static constexpr uint8_t kBehaviorPopup = 4;
    static constexpr uint8_t kBehaviorPercentPosition = 8;
    static constexpr uint8_t kBehaviorPercentSize = 16;
    static constexpr uint8_t kBehaviorTooltipEnabled = 32;
    static constexpr uint8_t kBehaviorSwallowLeft = 64;
    static constexpr uint8_t kBehaviorSwallowRight = 128;
    // More flags.
    static constexpr uint8_t kMoreSwallowMiddle = 1;
    static constexpr uint8_t kMoreSwallowWheel = 2;

    static constexpr float kMaximumExtent = 16777215.0f;

    // The size a look asks for, in the widget settings of its description.
    struct SPreferredSize
    {
        float width = 0.0f;
        float height = 0.0f;
    };

    explicit CVlmGuiWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);
    CVlmGuiWidget(const CVlmGuiWidget&) = delete;
    CVlmGuiWidget& operator=(const CVlmGuiWidget&) = delete;

    // ---- Tree

    // A null parent detaches. The widget is appended last, on top of its new siblings.
    void SetParent(CVlmGuiWidget* parent);
    void StackTop();
    void StackBottom();
    void StackUnder(CVlmGuiWidget* sibling);
    // A dot-separated path of names, each compared exactly among the direct children in order.
    CVlmGuiWidget* FindChild(const CString& path) const;
    CVlmGuiWidget* FindChildRecursive(const CString& path) const;
    // The first widget of this subtree, searched depth first from this widget itself, at which the
    // path resolves to a T.
    template <typename T>
    T* FindChild(const CString& path) const;
    bool HasChild(const CVlmGuiWidget* widget, bool recursive) const;
    bool IsDescendantOf(const CVlmGuiWidget* widget, bool recursive) const;
    CVlmGuiWidget* GetParent() const { return m_parent; }
    const CVlmArray<CVlmGuiWidget*>& GetChildren() const { return m_children; }
    int GetChildIndex(const CVlmGuiWidget* child) const;
    int CountWidgets() const;

    // ---- Geometry

    // The anchored position runs from the parent anchor to the given widget anchor; drop-percent
    // removes a percent position.
    void SetPosition(const CVector2f& anchoredPosition, uint32_t widgetAnchor, bool dropPercent);
    CVector2f GetAnchoredPosition() const;
    void Move(const CVector2f& topLeft);
    void SetTopLeftSilently(const CVector2f& topLeft);
    // The anchor names the point that stays where it is.
    void Resize(const CVector2f& size, uint32_t anchor, bool dropPercent, bool updateHint);
    // The top-left corner in the parent's space as drawn with the own scale, which keeps the widget
    // anchor's point fixed.
    CVector2f GetScaledPosition() const;
    CVector2f MapToGlobal(const CVector2f& point) const;
    CVector2f MapFromGlobal(const CVector2f& point) const;
    CVector2f MapFromGlobalToParent(const CVector2f& point) const;
    CVector2f ScaleToGlobal(const CVector2f& vector) const;
    SVlmGuiRect GetGlobalRect() const;
    // Moves the widget so that its global rectangle lies inside the screen as far as it fits; one
    // larger than the screen starts at 0 (vlm_gui_placement.cpp).
    void ClampToScreen();
    // The part of the screen in which the widget can be seen; not clamped, so a negative extent
    // means nowhere.
    SVlmGuiRect GetClippedGlobalRect() const;
    void SetScale(float scale);
    void SetInheritedScale(float scale);
    // Scale times inherited scale; the own scale alone without a parent.
    float GetAccumulatedScale() const;
    static SVlmGuiRect MapWidgetRectToDrawRect(const SVlmGuiRect& drawRect, const CVlmGuiWidget& widget,
                                               const SVlmGuiRect& rect);
    // Hit tests with the point in this widget's space (GetWidgetAt) or in root space.
    CVlmGuiWidget* GetWidgetAt(const CVector2f& point, bool includeTransparent, bool ignoreBounds);
    // Topmost first, each widget after its descendants.
    void CollectWidgetsAt(CVlmArray<CVlmGuiWidget*>& list, const CVector2f& point, bool includeTransparent,
                          bool ignoreBounds);

    const CVector2f& GetPosition() const { return m_position; }
    const CVector2f& GetRequestedPosition() const { return m_requestedPosition; }
    const CVector2f& GetSize() const { return m_size; }
    float GetScale() const { return m_scale; }
    float GetInheritedScale() const { return m_inheritedScale; }
    uint32_t GetParentAnchor() const { return m_parentAnchor; }
    uint32_t GetWidgetAnchor() const { return m_widgetAnchor; }
    // A new anchor keeps the anchored position, so the widget moves to the new anchor point.
    void SetParentAnchor(uint32_t anchor);
    void SetWidgetAnchor(uint32_t anchor) { ChangeAnchorKeepingPosition(m_widgetAnchor, anchor); }
    // Negative minimum components count as 0, negative maximum ones as no limit; the size is clamped
    // into the new limits and the layout asked again.
    void SetMinimumSize(const CVector2f& size);
    void SetMaximumSize(const CVector2f& size);
    void SetMinimumWidth(float width) { SetMinimumSize({width, m_minimumSize.y}); }
    void SetMaximumWidth(float width) { SetMaximumSize({width, m_maximumSize.y}); }
    void SetLayoutPolicyHorizontal(VlmGui::ELayoutPolicy policy)
    {
        SetLayoutValue(m_layoutPolicy, 0, policy);
    }
    void SetLayoutPolicyVertical(VlmGui::ELayoutPolicy policy) { SetLayoutValue(m_layoutPolicy, 1, policy); }
    // Factors below 1 mean no stretch.
    void SetLayoutStretchFactorHorizontal(int32_t factor)
    {
        SetLayoutValue(m_layoutStretch, 0, factor < 1 ? 0 : factor);
    }
    void SetLayoutStretchFactorVertical(int32_t factor)
    {
        SetLayoutValue(m_layoutStretch, 1, factor < 1 ? 0 : factor);
    }
    void SetSizeHint(const CVector2f& size) { m_sizeHint = size; }
    // Axis 0 is horizontal, 1 vertical.
    VlmGui::ELayoutPolicy GetLayoutPolicy(int axis) const
    {
        return static_cast<VlmGui::ELayoutPolicy>(m_layoutPolicy[axis]);
    }
    int32_t GetLayoutStretchFactor(int axis) const { return m_layoutStretch[axis]; }

    // ---- Visibility and enabling

    void SetVisible(bool visible);
    // Recomputes the effective hidden flag from the own one and the parent's.
    void ApplyVisibility(bool parentHidden);
    bool IsVisible() const { return !(m_stateFlags & kStateHidden); }
    bool IsHiddenBySelf() const { return m_stateFlags & kStateHiddenSelf; }
    void SetEnabled(bool enabled);
    void PropagateEnabled(bool parentDisabled);
    bool IsEnabled() const { return !(m_stateFlags & kStateDisabled); }

    // ---- Destruction

    // Takes the widget and its subtree out of the tree at once and queues them with the context.
    // Null, a destroyed widget and one in its teardown are ignored.
    static void Destroy(CVlmGuiWidget* widget);
    bool IsDestroyed() const { return m_stateFlags & kStateDestroyed; }
    // True while Destroy takes the widget and its children down.
    bool IsInTeardown() const { return m_inTeardown; }

    // ---- Tab order and focus

    void SetTabFocusRoot(bool on);
    bool IsTabFocusRoot() const { return m_behaviorFlags & kBehaviorTabFocusRoot; }
    // The widget itself if it is a tab focus root, else the nearest such ancestor, else the topmost.
    CVlmGuiWidget* GetFocusRoot();
    CVlmGuiWidget* GetTabNext() const { return m_tabNext; }
    CVlmGuiWidget* GetTabPrevious() const { return m_tabPrevious; }
    int32_t GetFocusPolicy() const { return m_focusPolicy; }
    void SetFocusPolicy(int32_t policy) { m_focusPolicy = policy; }

    // ---- Flags

    uint8_t GetStateFlags() const { return m_stateFlags; }
    uint8_t GetBehaviorFlags() const { return m_behaviorFlags; }
    void SetTransparent(bool transparent) { SetBit(m_stateFlags, kStateTransparent, transparent); }
    bool IsTransparent() const { return m_stateFlags & kStateTransparent; }
    void SetClipsChildren(bool clips) { SetBit(m_stateFlags, kStateClipsChildren, clips); }
    void SetPopup(bool popup) { SetBit(m_behaviorFlags, kBehaviorPopup, popup); }
    // Pixel components apply at once, percent ones as fractions of the parent's size. With a percent
    // component and a parent the value is kept in the extension data and followed as the parent
    // resizes or changes.
    void SetPercentSize(const CVlmGuiPercentValue<2>& value);
    void SetPercentPosition(const CVlmGuiPercentValue<2>& value);
    // On, the parent always takes this widget's size.
    void SetResizeParent(bool on);
    // Whether the SVlmGuiSizePercentType or SVlmGuiPositionPercentType of the extension data applies.
    void SetPercentSizeFlag(bool on) { SetBit(m_behaviorFlags, kBehaviorPercentSize, on); }
    void SetPercentPositionFlag(bool on) { SetBit(m_behaviorFlags, kBehaviorPercentPosition, on); }
    bool IsPopup() const { return m_behaviorFlags & kBehaviorPopup; }
    bool IsModal() const { return m_stateFlags & kStateModal; }
    void SetAllowOutside(bool allow) { m_allowOutside = allow; }
    bool GetAllowOutside() const { return m_allowOutside; }
    bool ClipsChildren() const { return m_stateFlags & kStateClipsChildren; }
    void SetTooltipEnabled(bool enabled) { SetBit(m_behaviorFlags, kBehaviorTooltipEnabled, enabled); }
    // The buttons whose presses, releases and double clicks the widget takes even when its handler
    // does not: the mouse button bits 1 left, 2 right, 4 middle and 8 the wheel.
    void SetMouseFilter(int32_t buttons);
    bool SwallowsMouseButton(int32_t button) const;
    bool SwallowsWheel() const { return m_moreFlags & kMoreSwallowWheel; }

    // ---- Bookkeeping

    CVlmGuiContext* GetContext() const { return m_context; }
    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    const CString& GetWidgetId() const { return m_widgetId; }
    // Releases the old id from the context, registers the new one and runs its per-id callbacks.
    void SetWidgetId(const CString& id);
    // Events of that type reaching this widget are handed on to the widget whose id is the name;
    // the widget's signal filter is made on first use.
    void AddSignalProperty(const CString& name, int32_t eventType);
    int32_t GetTypeTokenId() const { return m_typeTokenId; }
    void SetTypeTokenId(int32_t id) { m_typeTokenId = id; }
    // The id the shortcut manager gave the widget's first shortcut; 0 for none.
    int32_t GetShortcutId() const { return m_shortcutId; }
    float GetAlpha() const { return m_alpha; }
    void SetAlpha(float alpha) { m_alpha = alpha; }
    int32_t GetModality() const { return m_modality; }
    void SetModality(VlmGui::EModality modality) { m_modality = modality; }
    // Becoming modal registers the widget with the context's modal list.
    void SetModal(bool modal);
    void SetDropTarget(bool on) { SetBit(m_behaviorFlags, kBehaviorDropTarget, on); }
    bool IsDropTarget() const { return m_behaviorFlags & kBehaviorDropTarget; }
    // Binds the shortcut to the widget; the first one bound names its shortcut text.
    void SetShortcut(const CString& name);
    const CString& GetShortcutName() const { return m_shortcutName; }
    SVlmGuiDebugData* GetDebugData() const { return m_debugData.Get(); }
    CVlmAnyArray& GetExtensionData() { return m_extensionData; }
    const CVlmAnyArray& GetExtensionData() const { return m_extensionData; }
    CVlmArray<CVlmPtr<CVlmGuiGfxType>>& GetBackgrounds() { return m_backgrounds; }

    // ---- Event filters, drag and drop, tooltips

    // Handles come from one program-wide counter, shared with the context's global filters.
    uint64_t AddEventFilter(CVlmGuiEventFilter* filter);
    // With kGuiAllFilterHandles every entry of the filter, else the entry of that handle.
    void RemoveEventFilter(CVlmGuiEventFilter* filter, uint64_t handle);
    std::vector<SVlmGuiEventFilterEntry>& GetEventFilters() { return m_eventFilters; }
    void AddDragDropProxy(CVlmGuiDragDropProxy* proxy) { m_dragDropProxies.Add(proxy); }
    CVlmArray<CVlmPtr<CVlmGuiDragDropProxy>>& GetDragDropProxies() { return m_dragDropProxies; }
    CVlmGuiTooltipText* GetTooltipText() const { return m_tooltipText.Get(); }
    void SetTooltipText(CVlmGuiTooltipText* text) { m_tooltipText = text; }
    void SetTooltip(const CUTF8String& text);
    void SetTooltipDelayed(const CUTF8String& text);
    // The tooltip settings, made with the default tooltip callback on first need.
    STooltipData& GetOrCreateTooltipData();
    void SetTooltipType(const CVlmPtr<CVlmGuiTooltipCallback>& callback)
    {
        GetOrCreateTooltipData().callback = callback;
    }
    void SetTooltipParentAnchor(uint32_t anchor) { GetOrCreateTooltipData().parentAnchor = anchor; }
    void SetTooltipWidgetAnchor(uint32_t anchor) { GetOrCreateTooltipData().widgetAnchor = anchor; }
    void SetTooltipHorizontalBehavior(int32_t behavior)
    {
        GetOrCreateTooltipData().horizontalBehavior = behavior;
    }
    void SetTooltipVerticalBehavior(int32_t behavior)
    {
        GetOrCreateTooltipData().verticalBehavior = behavior;
    }
    void SetTooltipOffset(const CVector2f& offset) { GetOrCreateTooltipData().offset = offset; }
    SVlmGuiTooltipWidgetHolder* GetTooltipWidgetHolder() const { return m_tooltipWidgetHolder.get(); }
    void SetTooltipWidgetHolder(std::unique_ptr<SVlmGuiTooltipWidgetHolder> holder)
    {
        m_tooltipWidgetHolder = std::move(holder);
    }

    WidgetCallbacks& GetVisibilityCallbacks() { return m_visibilityCallbacks; }
    WidgetCallbacks& GetDestroyedCallbacks() { return m_destroyedCallbacks; }
    WidgetCallbacks& GetDeletedCallbacks() { return m_deletedCallbacks; }
    TooltipCallbacks& GetTooltipBeginCallbacks() { return m_tooltipBeginCallbacks; }
    TooltipCallbacks& GetTooltipEndCallbacks() { return m_tooltipEndCallbacks; }

    // ---- Data binding

    // Null until data binding first needs the record.
    SVlmGuiWidgetDataProperties* GetDataProperties() const { return m_dataProperties.get(); }
    void SetDataProperties(std::unique_ptr<SVlmGuiWidgetDataProperties> properties);

    // ---- Attach-to

    // The widget the attach-to record follows; null without a record or while no widget holds its id.
    CVlmGuiWidget* GetAttachTarget() const;
    // Places the widget against its target: the requested position is the offset in the target's
    // space, from the record's parent anchor on the target to its widget anchor on this widget.
    void ApplyAttachPlacement();
    // Stacks the widget again by its attach-to stack mode against its target.
    void RestackAgainstAttachTarget();

    // ---- Descriptions

    // Hands each property to SetProperty and each callback to SetCallbackProperty, logging those not
    // handled; true when all were.
    bool ApplyDescription(const SVlmGuiOptimizedDesc& description);
    // The evaluated `datacontext` becomes the widget's explicit data context, seen by its subtree.
    void SetDataContextProperty(const SVlmGuiDataContext& value);
    // Builds an animation state from a `state` block (its name, properties and callbacks) and hands
    // it to AddState; false when no state could be built.
    bool AddStateFromDescription(const SVlmGuiOptimizedDesc& description);

    // ---- Virtual operations, in the order of the virtual table

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    virtual void UpdateGfxTypeScale();
    virtual bool CanDrag() { return true; }
    // Gives the focus to the next visible widget of the tab ring that takes it by Tab.
    virtual bool FocusNextTabTarget(bool forward);
    virtual CVector2f GetSizeHint() { return m_sizeHint; }
    virtual CVector2f GetMinimumSize() { return m_minimumSize; }
    virtual CVector2f GetMaximumSize() { return m_maximumSize; }
    virtual bool HitTest(const CVector2f& localPoint);
    // Dispatches to the handler of the event's type; false when the type was ignored.
    virtual bool HandleEvent(CVlmGuiEvent& event);
    virtual bool SetProperty(const SVlmGuiProperty& property);
    virtual bool GetProperty(SVlmGuiProperty& property);
    // Registers an animation state block; a `_show` state shows the widget when it starts, a `_hide`
    // state hides it when it finishes.
    virtual bool AddState(SVlmGuiWidgetStateDesc& state);
    virtual bool SetCallbackProperty(const SVlmGuiCallback& callback);
    virtual void SetGfxType(CVlmGuiGfxType* gfxType);
    virtual CVlmGuiGfxType* GetGfxType() { return m_gfxType.Get(); }
    // Only the context deletes a widget, after Destroy queued it.
    virtual ~CVlmGuiWidget();

    virtual void OnStackChanged(CVlmGuiStackChangedEvent& event);
    virtual void OnMove(CVlmGuiMoveEvent& event);
    virtual void OnDataContextChanged(CVlmGuiDataContextChangedEvent& event);
    virtual void OnResize(CVlmGuiResizeEvent& event);
    virtual void OnShow(CVlmGuiShowEvent& event);
    virtual void OnHide(CVlmGuiHideEvent& event);
    // Hands the event on to every child; the accepted flag is left as it is.
    virtual void OnParentMoved(CVlmGuiMoveEvent& event);
    virtual void OnMouseMove(CVlmGuiMouseEvent& event);
    virtual void OnMousePress(CVlmGuiMouseEvent& event);
    virtual void OnMouseRelease(CVlmGuiMouseEvent& event);
    virtual void OnMouseDoubleClick(CVlmGuiMouseEvent& event);
    virtual void OnMouseWheel(CVlmGuiMouseWheelEvent& event);
    virtual void OnMouseEnter(CVlmGuiMouseEnterEvent& event);
    virtual void OnMouseLeave(CVlmGuiMouseLeaveEvent& event);
    virtual void OnMouseHierarchyEnter(CVlmGuiEvent& event);
    virtual void OnMouseHierarchyLeave(CVlmGuiEvent& event);
    virtual void OnFocusIn(CVlmGuiFocusEvent& event);
    virtual void OnFocusOut(CVlmGuiFocusEvent& event);
    virtual void OnKeyPress(CVlmGuiKeyEvent& event);
    virtual void OnKeyRelease(CVlmGuiKeyEvent& event);
    virtual void OnTextInput(CVlmGuiTextInputEvent& event);
    virtual void OnTimer(CVlmGuiTimerEvent& event);
    virtual void OnTooltip(CVlmGuiTooltipEvent& event);
    virtual void OnDragQuery(CVlmGuiEvent& event);
    virtual void OnDragStart(CVlmGuiDragStartEvent& event);
    virtual void OnDragEnter(CVlmGuiDragDropEvent& event);
    virtual void OnDragLeave(CVlmGuiDragDropEvent& event);
    virtual void OnDragMove(CVlmGuiDragDropEvent& event);
    virtual void OnDrop(CVlmGuiDragDropEvent& event);
    virtual void OnDropCompleted(CVlmGuiDragDropCompletedEvent& event);
    virtual void OnChildAdded(CVlmGuiChildEvent& event);
    virtual void OnChildRemoved(CVlmGuiChildEvent& event);

    virtual bool BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                                       SVlmGuiWidgetSettingsList* settings);
    virtual bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                     SVlmGuiWidgetSettingsList* settings);
    virtual void DrawBackgrounds(const SVlmGuiRect& drawRect);
    virtual void Draw(const SVlmGuiRect& drawRect);
    // Appends the type, name, position and size lines.
    virtual void GetDebugText(CString& out);
    virtual void GetGfxTypeDebugText(CString& out);
    // Told when a data model is bound.
    virtual void SetDataHandler(void* handler);

    // ---- Asked by the foundation, which knows no concrete widget type
    // Told for each widget from the one pressed or released up to the root; a window restacks.
    virtual void OnPressedWithin(bool onPress) { (void)onPress; }
    // True for a descendant the widget moves beneath its view on purpose (a scroll area's content).
    virtual bool ScrollsDescendant(const CVlmGuiWidget& widget) const
    {
        (void)widget;
        return false;
    }

    // ---- Data models (vlm_gui_data_handler.cpp)

    using DataItemCreator = boost::function<CVlmGuiWidget*(int32_t column, int32_t row)>;
    using DataItemType = boost::function<int32_t(int32_t column, int32_t row)>;
    // Binds the model to the widget's data handler, made on first use; without a creator the items
    // come from the widget's `item` description. A null model removes the handler.
    void SetDataModel(CVlmGuiDataModel* model, const DataItemCreator& creator = {},
                      const DataItemType& itemType = {}, bool reuse = false);

private:
    friend class CVlmGuiContext;

    static void SetBit(uint8_t& flags, uint8_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

    // The anchored position of a top-left corner for the given widget anchor and own size.
    CVector2f AnchoredFromTopLeft(const CVector2f& topLeft, uint32_t widgetAnchor,
                                  const CVector2f& size) const;
    CVector2f TopLeftFromAnchored(const CVector2f& anchored, uint32_t widgetAnchor,
                                  const CVector2f& size) const;
    CVector2f GetParentSize() const;
    void DropPercentPosition();
    void DropPercentSize();
    // Moves the widget's subtree out of its old tab ring into the ring of its focus root now, if
    // that differs from focusRootBefore.
    void RelinkTabRing(CVlmGuiWidget* focusRootBefore);
    void UnlinkFromTabRing();
    // Takes the widget out of its tab ring and links it in directly after the other.
    void FollowInTabRing(CVlmGuiWidget* previous);
    // Changes one anchor and places the widget again at the anchored position it had.
    void ChangeAnchorKeepingPosition(uint32_t& anchor, uint32_t value);
    bool SetPercentGeometry(const SVlmGuiProperty& property, bool size);
    void SetLayoutValue(int32_t (&values)[2], int index, int32_t value);
    void SetSizeLimit(CVector2f& limit, const CVector2f& value);
    bool SetAttachToProperty(const SVlmGuiProperty& property);
    void ConnectAttachTo(const VlmGui::SAttachToWidget& record);
    // Called when a widget registers the record's id.
    void AttachTo(CVlmGuiWidget* target);
    // Called when the target's id is released, when another widget takes the id over and at teardown.
    void DetachFromTarget();
    // Drops the record's id callbacks and its target; the record stays.
    void DisconnectAttachTo();
    void ApplyAttachStackMode(int32_t stackMode, CVlmGuiWidget* target);
    void CollectWidgetsAtLocal(CVlmArray<CVlmGuiWidget*>& list, const CVector2f& localPoint,
                               bool includeTransparent, bool ignoreBounds);
    void SendToSelf(CVlmGuiEvent& event);
    CVlmGuiWidget* CreateCustomTooltipWidget();
    // The drag handlers' walk: the first proxy that leaves the event accepted ends it.
    template <typename TEvent>
    void OfferToProxies(TEvent& event, void (CVlmGuiDragDropProxy::*operation)(CVlmGuiWidget*, TEvent&));

    WidgetCallbacks m_visibilityCallbacks;
    WidgetCallbacks m_destroyedCallbacks;
    WidgetCallbacks m_deletedCallbacks;
    TooltipCallbacks m_tooltipBeginCallbacks;
    TooltipCallbacks m_tooltipEndCallbacks;
    CVlmPtr<CVlmGuiGfxType> m_gfxType;
    uint8_t m_stateFlags = kStateTransparent;
    uint8_t m_behaviorFlags = kBehaviorTooltipEnabled;
    uint8_t m_moreFlags = 0;
    // Set while Destroy runs, so that a second Destroy from inside the teardown does nothing.
    bool m_inTeardown = false;
    bool m_allowOutside = false;
    CVlmGuiContext* m_context;
    CVlmGuiWidget* m_parent = nullptr;
    CVlmArray<CVlmGuiWidget*> m_children;
    // Children whose parent anchor is not the top left: only they move when this widget resizes, so
    // a resize of a widget with many top-left children (a list's rows) does not visit them all.
    int m_farAnchoredChildren = 0;
    float m_alpha = 1.0f;
    float m_scale = 1.0f;
    float m_inheritedScale = 1.0f;
    CVector2f m_position;
    CVector2f m_requestedPosition;
    CVector2f m_size;
    std::vector<SVlmGuiEventFilterEntry> m_eventFilters;
    int32_t m_focusPolicy = 0;
    uint32_t m_parentAnchor = kGuiAnchorTopLeft;
    uint32_t m_widgetAnchor = kGuiAnchorTopLeft;
    int32_t m_modality = 0;
    int32_t m_layoutPolicy[2] = {0, 0};
    int32_t m_layoutStretch[2] = {0, 0};
    CVlmGuiWidget* m_tabPrevious;
    CVlmGuiWidget* m_tabNext;
    CVector2f m_sizeHint{-1.0f, -1.0f};
    CVector2f m_minimumSize;
    CVector2f m_maximumSize{kMaximumExtent, kMaximumExtent};
    CString m_widgetId;
    CString m_name;
    CVlmAnyArray m_extensionData;
    CVlmPtr<CVlmGuiTooltipText> m_tooltipText;
    std::unique_ptr<SVlmGuiTooltipWidgetHolder> m_tooltipWidgetHolder;
    CVlmArray<CVlmPtr<CVlmGuiDragDropProxy>> m_dragDropProxies;
    int32_t m_typeTokenId = 0;
    CVlmArray<CVlmPtr<CVlmGuiGfxType>> m_backgrounds;
    CString m_shortcutName;
    int32_t m_shortcutId = 0;
    CVlmPtr<SVlmGuiDebugData> m_debugData;
    std::unique_ptr<SVlmGuiWidgetDataProperties> m_dataProperties;
};

template <typename T>
T* CVlmGuiWidget::FindChild(const CString& path) const
{
    if (T* found = dynamic_cast<T*>(FindChild(path)))
        return found;
    for (CVlmGuiWidget* child : m_children)
        if (T* found = child->FindChild<T>(path))
            return found;
    return nullptr;
}
