// The properties the widget base understands, applying a description, and reading a few back.
#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/data/vlm_gui_data_context.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_background.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_placement.h"
#include "vlm_gui/vlm_gui_shortcut.h"
#include "vlm_gui/vlm_gui_signal_event_filter.h"
#include "vlm_gui/vlm_gui_state.h"
#include "vlm_gui/vlm_gui_tooltip.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

// Token ids of the properties the base handles.
enum EWidgetPropertyToken : int32_t
{
    // The numbers are compared directly with property.tokenId in SetProperty and GetProperty, so
    // each must equal the id the token table gives that property name.
    PROPERTY_NAME = 27,
    PROPERTY_SIZE = 47,
    PROPERTY_POSITION = 76,
    PROPERTY_SCALE = 93,
    PROPERTY_TOOLTIP = 146,
    PROPERTY_BACKGROUND = 156,
    PROPERTY_SHORTCUT = 289,
    PROPERTY_ALPHA = 423,
    PROPERTY_STATE = 439,
    PROPERTY_ALWAYS_TRANSPARENT = 470,
    PROPERTY_SCISSOR = 569,
    PROPERTY_PARENT_ANCHOR = 731,
    PROPERTY_WIDGET_ANCHOR = 732,
    PROPERTY_ENABLED = 773,
    PROPERTY_VISIBLE = 774,
    PROPERTY_LAYOUT_POLICY_HORIZONTAL = 807,
    PROPERTY_LAYOUT_POLICY_VERTICAL = 808,
    PROPERTY_LAYOUT_STRETCH_HORIZONTAL = 809,
    PROPERTY_LAYOUT_STRETCH_VERTICAL = 810,
    PROPERTY_MINIMUM_SIZE = 812,
    PROPERTY_MAXIMUM_SIZE = 813,
    PROPERTY_MODAL = 824,
    PROPERTY_MODALITY = 825,
    PROPERTY_FOCUS_POLICY = 839,
    PROPERTY_TAB_FOCUS_ROOT = 840,
    PROPERTY_TAB_ORDER = 841,
    PROPERTY_DEFAULT_CLICK_SOUND = 797,
    PROPERTY_DEFAULT_OVER_SOUND = 798,
    PROPERTY_DROP_TARGET = 852,
    PROPERTY_DATA_CONTEXT = 897,
    PROPERTY_TOOLTIP_WIDGET = 760,
    PROPERTY_TOOLTIP_DELAYED = 923,
    PROPERTY_RESIZE_PARENT = 973,
    PROPERTY_TOOLTIP_TYPE = 974,
    PROPERTY_TOOLTIP_PARENT_ANCHOR = 975,
    PROPERTY_TOOLTIP_WIDGET_ANCHOR = 976,
    PROPERTY_TOOLTIP_OFFSET = 977,
    PROPERTY_FILTER_MOUSE = 1006,
    PROPERTY_TOOLTIP_ENABLED = 1019,
    PROPERTY_TOOLTIP_VERTICAL_BEHAVIOR = 1141,
    PROPERTY_TOOLTIP_HORIZONTAL_BEHAVIOR = 1142,
    PROPERTY_WIDGET_ID = 1157,
    PROPERTY_ATTACH_TO = 1158,
    PROPERTY_ALLOW_OUTSIDE = 1199,
    PROPERTY_ALPHA_RECURSIVE = 1201,
    PROPERTY_MAX_WIDTH = 1261,
    PROPERTY_MIN_WIDTH = 1262,
    PROPERTY_SCRIPTED_DEBUG_ID = 1316,
};

// Ids of the callbacks the base takes, matched against callback.tokenId in SetCallbackProperty;
// the button classes pass the ids they don't know down to it.
enum EWidgetCallbackToken : int32_t
{
    CALLBACK_MOUSE_ENTER = 1277,
    CALLBACK_MOUSE_LEAVE = 1278,
    CALLBACK_MOUSE_HIERARCHY_ENTER = 1330,
    CALLBACK_MOUSE_HIERARCHY_LEAVE = 1331,
    CALLBACK_CREATE = 1491,
};

// Fetches the value as a T first and calls the setter only on success, so a value that can't be
// read as a T leaves the widget unchanged and gives false.
template <typename T, typename TApply>
bool Apply(const SVlmGuiProperty& property, TApply apply)
{
    T value{};
    if (!GetGuiPropertyValue(property, value))
        return false;
    apply(value);
    return true;
}

// Overwrites the property's value when it holds a T; the type it holds never changes.
template <typename T>
bool StoreValue(SVlmGuiProperty& property, const T& value)
{
    // Get yields null when the property holds another type, so the caller has to put a value of
    // the right type in before asking.
    if (T* held = property.value.Get<T>())
    {
        *held = value;
        return true;
    }
    VLM_LOG_ERROR("property has wrong type");
    return false;
}

} // namespace

// Runs in a fixed order: the type's own preparation, the properties, the anchor default, data
// properties, callbacks, and the widget settings last. A failure doesn't stop it: a property or
// callback that isn't handled is logged, the rest is still applied, and the result is false. False
// therefore doesn't mean that the widget is unchanged.
bool CVlmGuiWidget::ApplyDescription(const SVlmGuiOptimizedDesc& description)
{
    // The settings a widget type's parts and look hand on to ApplyWidgetSettings.
    SVlmGuiWidgetSettingsList settings;
    // Comes before the properties because a subclass may build parts they need: CVlmGuiPushButton
    // makes its label here, and label properties such as the font then go to that label.
    bool handled = BeginApplyDescription(description, &settings);
    for (const SVlmGuiProperty& property : description.properties)
    {
        if (SetProperty(property))
            continue;
        VLM_GUI_ERRORF(property, "Property '%s'(%d) not handled", GetTokenText(property.tokenId).c_str(),
                       property.tokenId);
        handled = false;
    }
    // A single anchor places the widget's matching corner there.
    if (description.HasProperty(PROPERTY_PARENT_ANCHOR) && !description.HasProperty(PROPERTY_WIDGET_ANCHOR))
        ChangeAnchorKeepingPosition(m_widgetAnchor, m_parentAnchor);
    if (!description.dataProperties.IsEmpty())
        AddWidgetDataProperties(this, description.dataProperties);
    for (const SVlmGuiCallback& callback : description.callbacks)
    {
        if (SetCallbackProperty(callback))
            continue;
        VLM_LOG_ERROR("Callback property '%s'(%d) not handled", GetTokenText(callback.tokenId).c_str(),
                      callback.tokenId);
        handled = false;
    }
    if (!description.callbacks.IsEmpty())
        AddWidgetCallbackDataContexts(this, description.callbacks);
    // ApplyWidgetSettings stands left of the &&, so it runs even when handled is already false;
    // the other way round, one unknown property would skip the settings.
    return ApplyWidgetSettings(description, &settings) && handled;
}

void CVlmGuiWidget::SetParentAnchor(uint32_t anchor)
{
    // The parent counts its children anchored away from its top left corner. The two comparisons
    // give the change: top left to another anchor is 1 - 0 = +1, the way back is 0 - 1 = -1, and
    // one far anchor to another is 0. This reads the old m_parentAnchor, so it has to run before
    // the anchor changes.
    if (m_parent)
        m_parent->m_farAnchoredChildren +=
            (anchor != kGuiAnchorTopLeft) - (m_parentAnchor != kGuiAnchorTopLeft);
    ChangeAnchorKeepingPosition(m_parentAnchor, anchor);
}

// Keeps the anchored coordinates, not the place on screen: a widget at (10, 20) from the old
// anchor ends up at (10, 20) from the new one.
void CVlmGuiWidget::ChangeAnchorKeepingPosition(uint32_t& anchor, uint32_t value)
{
    // Must be read under the old anchor, before the assignment.
    const CVector2f anchored = GetAnchoredPosition();
    anchor = value;
    SetPosition(anchored, m_widgetAnchor, true);
}

// Size and position share one path because both accept two kinds of value: a percentage pair,
// tried first, or a plain vector of pixels. False means the value was neither, and the geometry is
// untouched.
bool CVlmGuiWidget::SetPercentGeometry(const SVlmGuiProperty& property, bool size)
{
    if (const CVlmGuiPercentValue<2>* value = property.value.Get<CVlmGuiPercentValue<2>>())
    {
        if (size)
            SetPercentSize(*value);
        else
            SetPercentPosition(*value);
        return true;
    }
    CVector2f pixels;
    if (!GetGuiPropertyValue(property, pixels))
        return false;
    if (size)
        Resize(pixels, m_widgetAnchor, true, true);
    else
        SetPosition(pixels, m_widgetAnchor, true);
    return true;
}

// Requests a layout only on a real change, so setting the same value twice causes one request at
// most. The index must be 0 or 1; it isn't checked.
void CVlmGuiWidget::SetLayoutValue(int32_t (&values)[2], int index, int32_t value)
{
    if (values[index] == value)
        return;
    values[index] = value;
    CVlmGuiEvent request(VlmGui::EVENT_LAYOUT_REQUEST);
    SendToSelf(request);
}

// limit refers to one of the widget's own limit members, such as m_minimumSize. It is written
// before the resize, since the clamp has to see the new value; an unchanged limit causes neither a
// layout request nor a resize.
void CVlmGuiWidget::SetSizeLimit(CVector2f& limit, const CVector2f& value)
{
    if (limit == value)
        return;
    limit = value;
    CVlmGuiEvent request(VlmGui::EVENT_LAYOUT_REQUEST);
    SendToSelf(request);
    // The size follows the new limits; Resize clamps into them.
    Resize(m_size, m_widgetAnchor, false, false);
}

void CVlmGuiWidget::SetMinimumSize(const CVector2f& size)
{
    // Negative components become 0 one by one: (-5, 40) is stored as (0, 40).
    SetSizeLimit(m_minimumSize, {std::max(size.x, 0.0f), std::max(size.y, 0.0f)});
}

void CVlmGuiWidget::SetMaximumSize(const CVector2f& size)
{
    // A negative component lifts the limit on that axis to kMaximumExtent: (-1, 200) becomes
    // (kMaximumExtent, 200). Zero is kept as a real limit of 0.
    SetSizeLimit(m_maximumSize,
                 {size.x < 0.0f ? kMaximumExtent : size.x, size.y < 0.0f ? kMaximumExtent : size.y});
}

void CVlmGuiWidget::SetModal(bool modal)
{
    if (modal == IsModal())
        return;
    SetBit(m_stateFlags, kStateModal, modal);
    if (m_context)
        m_context->AddModalWidget(this);
}

void CVlmGuiWidget::SetShortcut(const CString& name)
{
    // Every name is bound; the first one names the widget's shortcut text.
    const uint32_t handle = m_context->GetShortcutManager().AddWidgetShortcut(this, name);
    if (m_shortcutName.empty())
    {
        m_shortcutName = name;
        m_shortcutId = int32_t(handle);
    }
}

void CVlmGuiWidget::SetTooltip(const CUTF8String& text)
{
    // The text object is made on first use and shared with SetTooltipDelayed, so setting one text
    // keeps the other.
    if (!m_tooltipText)
        m_tooltipText = new CVlmGuiTooltipText;
    m_tooltipText->text = text;
}

void CVlmGuiWidget::SetTooltipDelayed(const CUTF8String& text)
{
    if (!m_tooltipText)
        m_tooltipText = new CVlmGuiTooltipText;
    m_tooltipText->delayedText = text;
}

// Looks before it creates in order to know whether the data is new: the default callback goes only
// into fresh data and can't overwrite a tooltip type set earlier.
STooltipData& CVlmGuiWidget::GetOrCreateTooltipData()
{
    if (STooltipData* data = m_extensionData.Find<STooltipData>())
        return *data;
    STooltipData* data = m_extensionData.GetOrCreate<STooltipData>();
    // Anchors and behaviours given without a tooltip type place the tooltip the default way.
    data->callback = GetDefaultTooltipCallback();
    return *data;
}

// Moves this widget to directly after previous in the circular tab list. With the ring A, B, C,
// calling it on C with A gives A, C, B. Both widgets must belong to the same focus root and
// previous must not be this widget; the tab order property checks both before it calls.
void CVlmGuiWidget::FollowInTabRing(CVlmGuiWidget* previous)
{
    UnlinkFromTabRing();
    m_tabNext = previous->m_tabNext;
    m_tabPrevious = previous;
    // previous->m_tabNext still names the old successor here, so this has to happen before the
    // next line overwrites it.
    previous->m_tabNext->m_tabPrevious = this;
    previous->m_tabNext = this;
}

// Dispatches on the token and returns whether the property was taken; ApplyDescription logs those
// that were not. The button classes try their own tokens first and pass the rest down to here.
bool CVlmGuiWidget::SetProperty(const SVlmGuiProperty& property)
{
    switch (property.tokenId)
    {
    case PROPERTY_NAME:
        return Apply<CString>(property, [&](const CString& name) { SetName(name); });
    case PROPERTY_SIZE:
        return SetPercentGeometry(property, true);
    case PROPERTY_POSITION:
        return SetPercentGeometry(property, false);
    case PROPERTY_SCALE:
        return Apply<float>(property, [&](float scale) { SetScale(scale); });
    case PROPERTY_TOOLTIP:
        return Apply<CString>(property, [&](const CString& text) { SetTooltip(text); });
    case PROPERTY_TOOLTIP_DELAYED:
        return Apply<CString>(property, [&](const CString& text) { SetTooltipDelayed(text); });
    case PROPERTY_BACKGROUND:
    {
        const SVlmGuiOptimizedDesc* background = property.value.Get<SVlmGuiOptimizedDesc>();
        if (!background)
        {
            VLM_GUI_ERROR(property, "background property has wrong type");
            return false;
        }
        // Reported but not fatal: the background is still built from its plain properties, and the
        // unsupported parts are dropped.
        if (!background->dataProperties.IsEmpty() || !background->callbacks.IsEmpty())
            VLM_GUI_ERROR(property, "data properties and callbacks are unsupported");
        CVlmPtr<CVlmGuiGfxTypeBackground> look(new CVlmGuiGfxTypeBackground(this));
        look->SetType(background->gfxTypeId);
        // A block property the background refuses is logged and skipped; the background is added
        // even so, and the result stays true.
        for (const SVlmGuiProperty& blockProperty : background->properties)
            if (!look->SetProperty(blockProperty))
                VLM_GUI_ERRORF(blockProperty, "Property '%s'(%d) not handled by background",
                               GetTokenText(blockProperty.tokenId).c_str(), blockProperty.tokenId);
        // Adds rather than replaces, so a description with two background properties ends up with
        // two backgrounds.
        m_backgrounds.Add(look);
        return true;
    }
    case PROPERTY_TOOLTIP_WIDGET:
    {
        const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
        // A widget made from the old description goes with it.
        if (m_tooltipWidgetHolder)
            CVlmGuiWidget::Destroy(m_tooltipWidgetHolder->widget);
        // A value that isn't a description removes the tooltip widget set before, besides
        // reporting failure.
        if (!description)
        {
            m_tooltipWidgetHolder.reset();
            return false;
        }
        if (!m_tooltipWidgetHolder)
            m_tooltipWidgetHolder = std::make_unique<SVlmGuiTooltipWidgetHolder>();
        // A reused holder still points at the widget destroyed above, so the pointer has to be
        // cleared.
        m_tooltipWidgetHolder->widget = nullptr;
        // The holder takes a copy of its own, because the property and the description in it
        // belong to the caller.
        m_tooltipWidgetHolder->description = std::make_shared<const SVlmGuiOptimizedDesc>(*description);
        return true;
    }
    case PROPERTY_SHORTCUT:
        return Apply<CString>(property, [&](const CString& name) { SetShortcut(name); });
    case PROPERTY_ALPHA:
        return Apply<float>(property, [&](float alpha) { SetAlpha(alpha); });
    case PROPERTY_STATE:
    {
        const SVlmGuiOptimizedDesc* state = property.value.Get<SVlmGuiOptimizedDesc>();
        if (!state)
            return false;
        if (!state->dataProperties.IsEmpty())
            VLM_GUI_ERROR(property, "data properties are unsupported");
        if (!state->callbacks.IsEmpty())
            AddWidgetCallbackDataContexts(this, state->callbacks);
        return AddStateFromDescription(*state);
    }
    case PROPERTY_ALWAYS_TRANSPARENT:
        return Apply<bool>(property, [&](bool on) { SetTransparent(on); });
    case PROPERTY_SCISSOR:
        return Apply<bool>(property, [&](bool on) { SetClipsChildren(on); });
    case PROPERTY_PARENT_ANCHOR:
        return Apply<int32_t>(property, [&](int32_t anchor) { SetParentAnchor(anchor); });
    case PROPERTY_WIDGET_ANCHOR:
        return Apply<int32_t>(property, [&](int32_t anchor) { SetWidgetAnchor(anchor); });
    case PROPERTY_ENABLED:
        return Apply<bool>(property, [&](bool on) { SetEnabled(on); });
    case PROPERTY_VISIBLE:
        return Apply<bool>(property, [&](bool on) { SetVisible(on); });
    case PROPERTY_LAYOUT_POLICY_HORIZONTAL:
        return Apply<VlmGui::ELayoutPolicy>(property, [&](VlmGui::ELayoutPolicy policy)
                                            { SetLayoutPolicyHorizontal(policy); });
    case PROPERTY_LAYOUT_POLICY_VERTICAL:
        return Apply<VlmGui::ELayoutPolicy>(property, [&](VlmGui::ELayoutPolicy policy)
                                            { SetLayoutPolicyVertical(policy); });
    case PROPERTY_LAYOUT_STRETCH_HORIZONTAL:
        return Apply<int32_t>(property, [&](int32_t factor) { SetLayoutStretchFactorHorizontal(factor); });
    case PROPERTY_LAYOUT_STRETCH_VERTICAL:
        return Apply<int32_t>(property, [&](int32_t factor) { SetLayoutStretchFactorVertical(factor); });
    case PROPERTY_MINIMUM_SIZE:
        return Apply<CVector2f>(property, [&](const CVector2f& size) { SetMinimumSize(size); });
    case PROPERTY_MAXIMUM_SIZE:
        return Apply<CVector2f>(property, [&](const CVector2f& size) { SetMaximumSize(size); });
    case PROPERTY_MIN_WIDTH:
        return Apply<float>(property, [&](float width) { SetMinimumWidth(width); });
    case PROPERTY_MAX_WIDTH:
        return Apply<float>(property, [&](float width) { SetMaximumWidth(width); });
    case PROPERTY_MODAL:
        return Apply<bool>(property, [&](bool on) { SetModal(on); });
    case PROPERTY_MODALITY:
        return Apply<VlmGui::EModality>(property, [&](VlmGui::EModality modality) { SetModality(modality); });
    case PROPERTY_FOCUS_POLICY:
        return Apply<int32_t>(property, [&](int32_t policy) { SetFocusPolicy(policy); });
    case PROPERTY_TAB_FOCUS_ROOT:
        return Apply<bool>(property, [&](bool on) { SetTabFocusRoot(on); });
    case PROPERTY_TAB_ORDER:
        return Apply<CVlmArray<CString>>(property,
                                         [&](const CVlmArray<CString>& names)
                                         {
                                             // Links neighbouring names pair by pair: "a", "b",
                                             // "c" puts b after a, then c after b. With fewer than
                                             // two names the loop does nothing. If b isn't found,
                                             // both of its pairs are skipped without a message, so
                                             // a and c are not joined either.
                                             for (int i = 1; i < names.GetSize(); ++i)
                                             {
                                                 CVlmGuiWidget* first = FindChild(names[i - 1]);
                                                 CVlmGuiWidget* second = FindChild(names[i]);
                                                 if (!first || !second)
                                                     continue;
                                                 // Linking across focus roots would mix two separate
                                                 // rings. Such a pair is logged and skipped, and the
                                                 // later pairs are still tried.
                                                 if (first->GetFocusRoot() != second->GetFocusRoot())
                                                 {
                                                     VLM_LOG_ERROR(
                                                         "Setting tab target in different focus roots "
                                                         "is not allowed");
                                                     continue;
                                                 }
                                                 // A name given twice in a row would make the widget
                                                 // follow itself and break the ring.
                                                 if (first != second)
                                                     second->FollowInTabRing(first);
                                             }
                                         });
    case PROPERTY_DROP_TARGET:
        return Apply<bool>(property, [&](bool on) { SetDropTarget(on); });
    case PROPERTY_RESIZE_PARENT:
        return Apply<bool>(property, [&](bool on) { SetResizeParent(on); });
    case PROPERTY_DATA_CONTEXT:
        return Apply<SVlmGuiDataContext>(property, [&](const SVlmGuiDataContext& value)
                                         { SetDataContextProperty(value); });
    case PROPERTY_TOOLTIP_TYPE:
        return Apply<CVlmPtr<CVlmGuiTooltipCallback>>(
            property, [&](const CVlmPtr<CVlmGuiTooltipCallback>& callback) { SetTooltipType(callback); });
    case PROPERTY_TOOLTIP_PARENT_ANCHOR:
        return Apply<int32_t>(property, [&](int32_t anchor) { SetTooltipParentAnchor(anchor); });
    case PROPERTY_TOOLTIP_WIDGET_ANCHOR:
        return Apply<int32_t>(property, [&](int32_t anchor) { SetTooltipWidgetAnchor(anchor); });
    case PROPERTY_TOOLTIP_OFFSET:
        return Apply<CVector2f>(property, [&](const CVector2f& offset) { SetTooltipOffset(offset); });
    case PROPERTY_TOOLTIP_HORIZONTAL_BEHAVIOR:
        return Apply<VlmGui::EAnchorBehavior>(property, [&](VlmGui::EAnchorBehavior behavior)
                                              { SetTooltipHorizontalBehavior(behavior); });
    case PROPERTY_TOOLTIP_VERTICAL_BEHAVIOR:
        return Apply<VlmGui::EAnchorBehavior>(property, [&](VlmGui::EAnchorBehavior behavior)
                                              { SetTooltipVerticalBehavior(behavior); });
    case PROPERTY_DEFAULT_CLICK_SOUND:
    case PROPERTY_DEFAULT_OVER_SOUND:
        // These go to the context and leave this widget alone; a widget without a context can't
        // take them.
        return m_context && m_context->SetDefaultWidgetSound(property);
    case PROPERTY_FILTER_MOUSE:
        return Apply<uint8_t>(property, [&](uint8_t buttons) { SetMouseFilter(buttons); });
    case PROPERTY_TOOLTIP_ENABLED:
        return Apply<bool>(property, [&](bool on) { SetTooltipEnabled(on); });
    case PROPERTY_WIDGET_ID:
        return Apply<CString>(property, [&](const CString& id) { SetWidgetId(id); });
    case PROPERTY_ATTACH_TO:
        return SetAttachToProperty(property);
    case PROPERTY_ALLOW_OUTSIDE:
        return Apply<bool>(property, [&](bool on) { SetAllowOutside(on); });
    case PROPERTY_ALPHA_RECURSIVE:
        return Apply<float>(property,
                            [&](float alpha)
                            {
                                // The same property is then handed to the children, so the value
                                // spreads down the tree through each child's own SetProperty. They
                                // get the same alpha, not one scaled by the parent's. What
                                // children and backgrounds return is ignored.
                                SetAlpha(alpha);
                                for (CVlmGuiWidget* child : m_children)
                                    child->SetProperty(property);
                                for (const CVlmPtr<CVlmGuiGfxType>& background : m_backgrounds)
                                    background->SetProperty(property);
                            });
    case PROPERTY_SCRIPTED_DEBUG_ID:
        VLM_LOG_ERROR("scripted_debug_id only valid for debugging - %s:%d\n",
                      GetGuiPropertySourceFile(property).c_str(),
                      property.debugData ? property.debugData->line : 0);
        return false;
    default:
        return SetGuiDataHandlerProperty(this, property);
    }
}

void CVlmGuiWidget::SetDataContextProperty(const SVlmGuiDataContext& value)
{
    // The object goes into one of two pointer arguments, the second for read-only data and the
    // first for writable data, while the other stays null. The slot is what tells the two apart,
    // as the flag itself isn't passed on.
    if (value.readOnly)
        SetWidgetDataContext(this, nullptr, value.object, value.typeId, true);
    else
        SetWidgetDataContext(this, value.object, nullptr, value.typeId, true);
}

// Fills in a value the caller prepared: property must already hold the type of the member asked
// for, or StoreValue logs an error and returns false. Other tokens return false without a message,
// which lets CVlmGuiPushButton::GetProperty ask its look next.
bool CVlmGuiWidget::GetProperty(SVlmGuiProperty& property)
{
    switch (property.tokenId)
    {
    case PROPERTY_SIZE:
        return StoreValue(property, m_size);
    case PROPERTY_SCALE:
        return StoreValue(property, m_scale);
    case PROPERTY_ALPHA:
        return StoreValue(property, m_alpha);
    default:
        return false;
    }
}

bool CVlmGuiWidget::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    switch (callback.tokenId)
    {
    case CALLBACK_MOUSE_ENTER:
    case CALLBACK_MOUSE_LEAVE:
    case CALLBACK_MOUSE_HIERARCHY_ENTER:
    case CALLBACK_MOUSE_HIERARCHY_LEAVE:
        return AddHoverCallbackState(this, callback);
    // Accepted without doing anything here, or ApplyDescription would report it as not handled.
    case CALLBACK_CREATE:
        // The factory runs it once the widget is made.
        return true;
    default:
        return false;
    }
}

void CVlmGuiWidget::AddSignalProperty(const CString& name, int32_t eventType)
{
    using Wrapper = CVlmGuiWidgetEventFilterWrapper<CVlmGuiSignalEventFilterHelper>;
    // One wrapper per widget lives in the extension data, so several signal properties share a
    // single helper, made when the first of them arrives.
    Wrapper* wrapper = m_extensionData.GetOrCreate<Wrapper>();
    if (!wrapper->helper)
        wrapper->helper = new CVlmGuiSignalEventFilterHelper(this);
    wrapper->helper->AddSignal(name, eventType);
    wrapper->helper->WatchTarget(name);
}
