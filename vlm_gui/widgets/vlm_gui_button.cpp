/*
 * Implements clickable widgets: a shared base that turns mouse and shortcut events into callbacks,
 * sounds and visual states, a push button with an optional text label, a group that acts as one
 * button over its children, and a check button with groups that can be exclusive. Presses and
 * releases change the look through ShowPressed, hovering through ShowHovered. Both lead to
 * UpdateButtonState, which the push button and the button group override to decide who else shows
 * the change. The flags m_pressed, m_down and m_hovered hold the result, and m_down decides
 * whether a release is a click.
 */
#include "vlm_gui/widgets/vlm_gui_button.h"

#include <algorithm>
#include <functional>

#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/layouts/vlm_gui_container.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_factory.h"
#include "vlm_gui/vlm_gui_state.h"
#include "vlm_gui/vlm_gui_state_registry.h"
#include "vlm_gui/widgets/vlm_gui_textbox.h"

namespace
{

int Token(const char* name)
{
    return LookupToken(name);
}

// The label properties a push button hands to its text box.
bool IsLabelProperty(int tokenId)
{
    // Filled on the first call, so the tokens are looked up once and not before something asks.
    static const int kTokens[] = {
        Token("text"),      Token("font"),        Token("fontsize"),     Token("fontcolor"),
        Token("fontweight"), Token("fontitalic"), Token("align"),        Token("elide"),
        Token("margin"),    Token("margin_left"), Token("margin_right"), Token("margin_top"),
        Token("margin_bottom"), Token("default_format"),
    };
    return std::find(std::begin(kTokens), std::end(kTokens), tokenId) != std::end(kTokens);
}

constexpr int32_t kLabelAlignment = 68;

// The signal properties of a push button and the events each hands on.
struct SSignalProperty
{
    int tokenId;
    int32_t eventType;
};

const SSignalProperty* FindSignalProperty(int tokenId)
{
    static const SSignalProperty kSignals[] = {
        {Token("onpress_signal"), VlmGui::EVENT_MOUSE_PRESS},
        {Token("onrelease_signal"), VlmGui::EVENT_MOUSE_RELEASE},
        {Token("ondoubleclick_signal"), VlmGui::EVENT_MOUSE_DOUBLE_CLICK},
        {Token("onenter_signal"), VlmGui::EVENT_MOUSE_ENTER},
        {Token("onleave_signal"), VlmGui::EVENT_MOUSE_LEAVE},
    };
    for (const SSignalProperty& signal : kSignals)
        if (signal.tokenId == tokenId)
            return &signal;
    return nullptr;
}

} // namespace

// ---- CVlmGuiButtonBase

CVlmGuiButtonBase::CVlmGuiButtonBase(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    SetTransparent(false);
}

CVlmGuiButtonBase::~CVlmGuiButtonBase() = default;

void CVlmGuiButtonBase::Click()
{
    m_clickedCallbacks.Invoke(this);
    PlayAudioEvent(m_clickSound);
}

void CVlmGuiButtonBase::RightClick()
{
    m_rightClickedCallbacks.Invoke(this);
    PlayAudioEvent(m_clickSound);
}

// Says whether the button takes the event at all, not whether it makes a click. Buttons other than
// left and right are refused. With BUTTON_IGNORE_RIGHT and a release trigger a left event passes
// and a right one fails; BUTTON_TRIGGER_NONE refuses both.
bool CVlmGuiButtonBase::Accepts(const CVlmGuiMouseEvent& event) const
{
    const bool left = event.button == VlmGui::MOUSE_LEFT;
    const bool right = event.button == VlmGui::MOUSE_RIGHT;
    if (!left && !right)
        return false;
    if ((left && m_ignoredButton == VlmGui::BUTTON_IGNORE_LEFT) ||
        (right && m_ignoredButton == VlmGui::BUTTON_IGNORE_RIGHT))
        return false;
    return m_trigger != VlmGui::BUTTON_TRIGGER_NONE;
}

bool CVlmGuiButtonBase::HandleEvent(CVlmGuiEvent& event)
{
    const int32_t type = event.GetType();
    const bool pressOrRelease = type == VlmGui::EVENT_MOUSE_PRESS || type == VlmGui::EVENT_MOUSE_RELEASE ||
                                type == VlmGui::EVENT_MOUSE_DOUBLE_CLICK;
    // pressOrRelease is what makes the cast below valid, as those three types carry mouse events.
    // A disabled button stops the events it would take when enabled, without running callbacks,
    // and lets the others through.
    if (!IsEnabled() && pressOrRelease)
    {
        // A disabled button still covers what lies behind it.
        const bool swallow = Accepts(static_cast<CVlmGuiMouseEvent&>(event));
        event.SetAccepted(swallow);
        return swallow;
    }
    // A shortcut clicks whatever the trigger and the ignored button say, and without starting the
    // mouse click state, which is done in RunButtonCallbacks.
    if (type == VlmGui::EVENT_SHORTCUT && IsEnabled())
    {
        Click();
        event.Accept();
        return true;
    }
    return CVlmGuiWidget::HandleEvent(event);
}

void CVlmGuiButtonBase::RunButtonCallbacks(ButtonCallbacks& list, bool left, bool clicks)
{
    list.Invoke(this);
    if (!clicks)
        return;
    // Started before the click's callbacks, which may destroy the button.
    TriggerWidgetState(this, GUI_STATE_MOUSE_CLICK);
    left ? Click() : RightClick();
}

// SwitchWidgetState gets the state to leave and the state to enter. When it reports success, the
// start callback installed by AddState calls UpdateButtonState; otherwise that is done here.
void CVlmGuiButtonBase::ShowPressed(bool pressed)
{
    // A state that animates the change makes it when it starts; without one it is made at once.
    const bool animated = pressed ? SwitchWidgetState(this, GUI_STATE_MOUSE_RELEASE, GUI_STATE_MOUSE_PRESS)
                                  : SwitchWidgetState(this, GUI_STATE_MOUSE_PRESS, GUI_STATE_MOUSE_RELEASE);
    if (!animated)
        UpdateButtonState(this, STATE_PRESSED, pressed);
}

void CVlmGuiButtonBase::ShowHovered(bool hovered)
{
    InterruptWidgetState(FindWidgetStateByTrigger(this, GUI_STATE_MOUSE_CLICK));
    // The release state hands on to the hover state the mouse is in now.
    SVlmGuiWidgetState* release = GetWidgetState(FindWidgetStateByTrigger(this, GUI_STATE_MOUSE_RELEASE));
    const int32_t hover =
        FindWidgetStateByTrigger(this, hovered ? GUI_STATE_MOUSE_ENTER : GUI_STATE_MOUSE_LEAVE);
    // Keeps the end of a release animation in step with the mouse: if the pointer has left by
    // then, the release state leads on to the leave state. Without a release state or a hover
    // state there is nothing to link.
    if (release && hover >= 0)
        release->nextIndex = hover;
    // A disabled button skips the hover states but still records the change, so m_hovered isn't
    // stale when it is enabled again.
    const bool animated =
        IsEnabled() && (hovered ? SwitchWidgetState(this, GUI_STATE_MOUSE_LEAVE, GUI_STATE_MOUSE_ENTER)
                                : SwitchWidgetState(this, GUI_STATE_MOUSE_ENTER, GUI_STATE_MOUSE_LEAVE));
    if (!animated)
        UpdateButtonState(this, STATE_HOVERED, hovered);
}

// Serves single and double presses. With BUTTON_TRIGGER_PRESS both make a click, so a press
// followed by a double press gives two. With BUTTON_TRIGGER_DOUBLE_CLICK the first press just
// shows the button pressed and runs the pressed callbacks.
void CVlmGuiButtonBase::HandlePress(CVlmGuiMouseEvent& event, bool doubleClick)
{
    if (!Accepts(event))
    {
        event.Ignore();
        return;
    }
    // A press cuts a hover fade short.
    if (!doubleClick)
        InterruptWidgetState(FindWidgetStateByTrigger(this, GUI_STATE_MOUSE_ENTER));
    ShowPressed(true);
    const bool clicks = m_trigger == VlmGui::BUTTON_TRIGGER_PRESS ||
                        (doubleClick && m_trigger == VlmGui::BUTTON_TRIGGER_DOUBLE_CLICK);
    RunButtonCallbacks(event.button == VlmGui::MOUSE_LEFT ? m_pressedCallbacks : m_rightPressedCallbacks,
                       event.button == VlmGui::MOUSE_LEFT, clicks);
    event.Accept();
}

void CVlmGuiButtonBase::OnMousePress(CVlmGuiMouseEvent& event)
{
    HandlePress(event, false);
}

void CVlmGuiButtonBase::OnMouseDoubleClick(CVlmGuiMouseEvent& event)
{
    HandlePress(event, true);
}

void CVlmGuiButtonBase::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    // A press whose state has not started yet has not set the flags; it still counts.
    const bool pressStarting = !m_pressed && event.hit == this &&
                               IsWidgetStateRunning(FindWidgetStateByTrigger(this, GUI_STATE_MOUSE_PRESS));
    // Read before ShowPressed(false), which can clear m_down. Press, drag off, release: the move
    // has set m_down to false, so no click follows, although the released callbacks still run.
    // Dragging back on before the release sets it to true again and the click counts.
    const bool wasDown = m_down || pressStarting;
    // Every release ends the hover states and shows the button released, taken or not.
    InterruptWidgetState(FindWidgetStateByTrigger(this, GUI_STATE_MOUSE_ENTER));
    InterruptWidgetState(FindWidgetStateByTrigger(this, GUI_STATE_MOUSE_LEAVE));
    ShowPressed(false);
    if (!Accepts(event))
    {
        event.Ignore();
        return;
    }
    const bool clicks = wasDown && m_trigger == VlmGui::BUTTON_TRIGGER_RELEASE;
    RunButtonCallbacks(event.button == VlmGui::MOUSE_LEFT ? m_releasedCallbacks : m_rightReleasedCallbacks,
                       event.button == VlmGui::MOUSE_LEFT, clicks);
    event.Accept();
}

// Follows a left drag after a press. m_pressed stays true outside the button, while STATE_INSIDE
// turns m_down off and on as the pointer leaves and returns. A drag with just the right button is
// ignored and leaves m_down as it was.
void CVlmGuiButtonBase::OnMouseMove(CVlmGuiMouseEvent& event)
{
    if (!(event.buttons & VlmGui::MOUSE_LEFT) || !m_pressed)
    {
        event.Ignore();
        return;
    }
    event.Accept();
    UpdateButtonState(this, STATE_INSIDE, event.hit == this);
}

void CVlmGuiButtonBase::OnMouseEnter(CVlmGuiMouseEnterEvent&)
{
    ShowHovered(true);
    if (IsEnabled())
        PlayAudioEvent(m_overSound);
}

void CVlmGuiButtonBase::OnMouseLeave(CVlmGuiMouseLeaveEvent&)
{
    ShowHovered(false);
}

// Gives each pointer state a start callback that makes the matching flag change. ShowPressed and
// ShowHovered count on it: they make the change themselves only when no state started, so a state
// added without the callback would leave m_pressed or m_hovered stale.
bool CVlmGuiButtonBase::AddState(SVlmGuiWidgetStateDesc& state)
{
    // The pointer states make the look's change when they start; the animation runs with it.
    int32_t kind = -1;
    bool on = false;
    switch (state.trigger)
    {
    case GUI_STATE_MOUSE_ENTER:
        kind = STATE_HOVERED, on = true;
        break;
    case GUI_STATE_MOUSE_LEAVE:
        kind = STATE_HOVERED, on = false;
        break;
    case GUI_STATE_MOUSE_PRESS:
        kind = STATE_PRESSED, on = true;
        break;
    case GUI_STATE_MOUSE_RELEASE:
        kind = STATE_PRESSED, on = false;
        break;
    case GUI_STATE_MOUSE_CLICK:
        AddWidgetState(state, {}, {});
        return true;
    default:
        return CVlmGuiWidget::AddState(state);
    }
    AddWidgetState(state,
                   [kind, on](CVlmGuiWidget* widget)
                   {
                       if (auto* button = dynamic_cast<CVlmGuiButtonBase*>(widget))
                           button->UpdateButtonState(button, kind, on);
                   },
                   {});
    return true;
}

// m_pressed means the press is still held, m_down that the pointer is also over the button. A
// press or release sets both alike; STATE_INSIDE moves m_down alone. Unknown kinds change nothing.
void CVlmGuiButtonBase::SetOwnState(int32_t kind, bool on)
{
    switch (kind)
    {
    case STATE_PRESSED:
        m_pressed = on;
        m_down = on;
        break;
    case STATE_INSIDE:
        m_down = on;
        break;
    case STATE_HOVERED:
        m_hovered = on;
        break;
    default:
        break;
    }
}

namespace
{

// Walks down to the nearest push buttons and stops there; plain widgets and button groups on the
// way are passed through. source is left out with its whole subtree, as the change came from
// there.
void DistributeBelow(CVlmGuiWidget* widget, CVlmGuiWidget* source, CVlmGuiButtonBase* from, int32_t kind,
                     bool on)
{
    for (CVlmGuiWidget* child : widget->GetChildren())
    {
        if (child == source)
            continue;
        // A push button hands the change on further itself, as its own setting says.
        if (auto* button = dynamic_cast<CVlmGuiPushButton*>(child))
            button->UpdateButtonState(from, kind, on);
        else
            DistributeBelow(child, source, from, kind, on);
    }
}

} // namespace

void CVlmGuiButtonBase::DistributeDown(CVlmGuiWidget* source, int32_t kind, bool on)
{
    DistributeBelow(this, source, this, kind, on);
}

void CVlmGuiButtonBase::AddStatementCallback(ButtonCallbacks& list, const SVlmDataStatement& statement)
{
    // The lambda holds a copy of the statement instead of a reference to the caller's, because it
    // runs long after this method has returned.
    list.Add(this, [statement](CVlmGuiButtonBase* button) {
        CVlmDataValue argument;
        argument.Set(static_cast<CVlmGuiWidget*>(button));
        RunGuiCallback(button, argument, statement);
    });
}

bool CVlmGuiButtonBase::SetProperty(const SVlmGuiProperty& property)
{
    static const int kTrigger = Token("button_trigger");
    static const int kIgnore = Token("button_ignore");
    static const int kOverSound = Token("oversound");
    static const int kClickSound = Token("clicksound");
    if (property.tokenId == kTrigger)
        return GetGuiPropertyValue(property, m_trigger);
    if (property.tokenId == kIgnore)
        return GetGuiPropertyValue(property, m_ignoredButton);
    if (property.tokenId == kOverSound)
        return GetGuiPropertyValue(property, m_overSound);
    if (property.tokenId == kClickSound)
        return GetGuiPropertyValue(property, m_clickSound);
    return CVlmGuiWidget::SetProperty(property);
}

bool CVlmGuiButtonBase::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int kPressed = Token("onpressed");
    static const int kReleased = Token("onreleased");
    static const int kClick = Token("onclick");
    static const int kRightClick = Token("onrightclick");
    // onpressed and onreleased feed the left button's lists, not the right button's. A callback
    // given twice is added twice.
    ButtonCallbacks* list = callback.tokenId == kPressed      ? &m_pressedCallbacks
                            : callback.tokenId == kReleased   ? &m_releasedCallbacks
                            : callback.tokenId == kClick      ? &m_clickedCallbacks
                            : callback.tokenId == kRightClick ? &m_rightClickedCallbacks
                                                              : nullptr;
    if (!list)
        return CVlmGuiWidget::SetCallbackProperty(callback);
    AddStatementCallback(*list, callback.statement);
    return true;
}

bool CVlmGuiButtonBase::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                            SVlmGuiWidgetSettingsList* settings)
{
    static const int kOverSound = Token("oversound");
    static const int kClickSound = Token("clicksound");
    // ApplyDescription calls this after the properties, so a sound the description sets is already
    // in place and the context's default fills in only where it is absent. Applying a second
    // description without the sound puts the default back.
    if (!description.HasProperty(kOverSound))
        m_overSound = GetContext()->GetDefaultOverSound();
    if (!description.HasProperty(kClickSound))
        m_clickSound = GetContext()->GetDefaultClickSound();
    return CVlmGuiWidget::ApplyWidgetSettings(description, settings);
}

// ---- CVlmGuiPushButton

CVlmGuiPushButton::CVlmGuiPushButton(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiButtonBase(context, debugData)
{
}

// source is the widget the change came from, which is this for the button the mouse acted on.
// Other push buttons take the flag only if they inherit it, and pass it down only if they
// distribute. Just the origin also climbs to its ancestors, so the change doesn't bounce between
// them.
void CVlmGuiPushButton::UpdateButtonState(CVlmGuiWidget* source, int32_t kind, bool on)
{
    if (source == this || m_inheritVisualState)
        SetOwnState(kind, on);
    if (!m_distributeVisualState)
        return;
    DistributeDown(source, kind, on);
    if (source != this)
        return;
    CVlmGuiWidget* below = this;
    // below is the child of the next ancestor on the way up, and that ancestor skips it when
    // distributing, so the branch the change came from isn't visited again. With button A holding
    // a plain row that holds button B, a press on B calls A with the row as source, and A reaches
    // the row's siblings but nothing inside the row.
    for (CVlmGuiWidget* ancestor = GetParent(); ancestor; below = ancestor, ancestor = ancestor->GetParent())
        if (auto* button = dynamic_cast<CVlmGuiPushButton*>(ancestor))
            button->UpdateButtonState(below, kind, on);
}

bool CVlmGuiPushButton::HitTest(const CVector2f& localPoint)
{
    const CVector2f& size = GetSize();
    // The bounds are half open: in a button 100 wide x = 99.5 can hit and x = 100 can't, so two
    // buttons side by side don't share their common edge. Inside the bounds the look decides, if
    // there is one.
    if (localPoint.x < 0.0f || localPoint.y < 0.0f || localPoint.x >= size.x || localPoint.y >= size.y)
        return false;
    CVlmGuiGfxType* gfxType = GetGfxType();
    return !gfxType || gfxType->HitTest(localPoint);
}

// Makes the label when the first label property arrives, so a button that is given none has no
// text box. Null means it couldn't be made, and SetProperty then doesn't count the property as
// taken by the label.
CVlmGuiWidget* CVlmGuiPushButton::EnsureLabel()
{
    if (m_label)
        return m_label;
    // The engine's defaults file gives the `textbox` type its look and font.
    CVlmGuiWidget* made = GetContext()->GetFactory().CreateWidgetOfType(CString("textbox"), this);
    if (!made)
        return nullptr;
    // The factory goes by type name, so the class of its result has to be checked; a widget of
    // another class is destroyed rather than left behind as a child.
    auto* label = dynamic_cast<CVlmGuiTextbox*>(made);
    if (!label)
    {
        VLM_LOG_ERROR("Widget has wrong type");
        CVlmGuiWidget::Destroy(made);
        return nullptr;
    }
    AdoptLabel(label);
    if (label->GetAlignment() != kLabelAlignment)
    {
        SVlmGuiProperty align;
        align.tokenId = Token("align");
        align.value.Set(kLabelAlignment);
        label->SetProperty(align);
    }
    label->StackBottom();
    FitLabel();
    return m_label;
}

void CVlmGuiPushButton::AdoptLabel(CVlmGuiTextbox* label)
{
    if (m_label)
    {
        // Unhooked first, so that destroying the old label doesn't call back into this button.
        m_label->GetDestroyedCallbacks().RemoveOwner(this);
        CVlmGuiWidget::Destroy(m_label);
    }
    m_label = label;
    // A label destroyed from outside must not be used again.
    m_label->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { m_label = nullptr; });
}

bool CVlmGuiPushButton::BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                                              SVlmGuiWidgetSettingsList* settings)
{
    static const int kButtonText = Token("buttonText");
    // Only the first buttonText that holds a description is used. It is handled ahead of the other
    // properties, so a text or font in the same description reaches this label and not one made by
    // EnsureLabel and then thrown away.
    for (const SVlmGuiProperty& property : description.properties)
    {
        const SVlmGuiOptimizedDesc* labelDescription = property.value.Get<SVlmGuiOptimizedDesc>();
        if (property.tokenId != kButtonText || !labelDescription)
            continue;
        // A malformed description is logged by the factory and leaves the label as it was.
        if (CVlmGuiTextbox* label =
                GetContext()->GetFactory().CreatePropertyWidget<CVlmGuiTextbox>(*labelDescription, this))
        {
            AdoptLabel(label);
            FitLabel();
        }
        break;
    }
    return CVlmGuiButtonBase::BeginApplyDescription(description, settings);
}

void CVlmGuiPushButton::FitLabel()
{
    if (m_label)
        m_label->Resize(GetSize(), m_label->GetWidgetAnchor(), false, false);
}

void CVlmGuiPushButton::OnResize(CVlmGuiResizeEvent& event)
{
    CVlmGuiButtonBase::OnResize(event);
    FitLabel();
}

// After the button's own handling the look is offered the property as well, even one already
// taken, and a yes from either counts. One alpha value can so reach label, button and look.
// buttonText counts as taken without any work, since BeginApplyDescription deals with it.
bool CVlmGuiPushButton::SetProperty(const SVlmGuiProperty& property)
{
    static const int kDistribute = Token("distribute_visual_state");
    static const int kInherit = Token("inherit_visual_state");
    static const int kAlpha = Token("alpha");
    static const int kAlphaRecursive = Token("alpha_recursive");
    static const int kButtonText = Token("buttonText");
    bool taken = false;
    if (property.tokenId == kDistribute)
        taken = GetGuiPropertyValue(property, m_distributeVisualState);
    else if (property.tokenId == kInherit)
        taken = GetGuiPropertyValue(property, m_inheritVisualState);
    else if (property.tokenId == kButtonText)
        taken = true;
    else if (const SSignalProperty* signal = FindSignalProperty(property.tokenId))
    {
        CString name;
        taken = GetGuiPropertyValue(property, name);
        if (taken)
            AddSignalProperty(name, signal->eventType);
    }
    else if (IsLabelProperty(property.tokenId))
    {
        CVlmGuiWidget* label = EnsureLabel();
        taken = label && label->SetProperty(property);
    }
    else if (property.tokenId == kAlpha || property.tokenId == kAlphaRecursive)
    {
        // An alpha alone doesn't call for a label, so it goes to an existing one and EnsureLabel
        // isn't used.
        if (m_label)
            m_label->SetProperty(property);
        taken = CVlmGuiButtonBase::SetProperty(property);
    }
    else
        taken = CVlmGuiButtonBase::SetProperty(property);
    CVlmGuiGfxType* gfxType = GetGfxType();
    const bool lookTook = gfxType && gfxType->SetProperty(property);
    return taken || lookTook;
}

bool CVlmGuiPushButton::GetProperty(SVlmGuiProperty& property)
{
    if (CVlmGuiButtonBase::GetProperty(property))
        return true;
    CVlmGuiGfxType* gfxType = GetGfxType();
    return gfxType && gfxType->GetProperty(property);
}

// ---- CVlmGuiButtonGroup

CVlmGuiButtonGroup::CVlmGuiButtonGroup(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiButtonBase(context, debugData)
{
}

// The group takes on only changes that start with itself, but passes down whatever it gets, with
// no setting to stop it. Push buttons below still go by their own inherit setting.
void CVlmGuiButtonGroup::UpdateButtonState(CVlmGuiWidget* source, int32_t kind, bool on)
{
    if (source == this)
        SetOwnState(kind, on);
    DistributeDown(source, kind, on);
}

// Sizes the group to reach the far edges of its children. Children at (10, 5) sized 50 by 20 and
// at (70, 0) sized 30 by 40 give a width of max(60, 100) = 100 and a height of max(25, 40) = 40.
// Without children it becomes 0 by 0.
void CVlmGuiButtonGroup::FitToChildren()
{
    CVector2f size(0.0f, 0.0f);
    for (CVlmGuiWidget* child : GetChildren())
    {
        // A percentage axis takes its measure from the group, so counting it would be circular.
        bool countX = true;
        bool countY = true;
        CVlmGuiContainer::ExcludePercentAxes(*child, countX, countY);
        const CVector2f position = child->GetAnchoredPosition();
        const CVector2f& childSize = child->GetSize();
        const uint32_t anchor = child->GetParentAnchor();
        // On a centred axis the position is an offset from the middle, not from an edge, so the
        // child's size alone counts.
        if (countX)
            size.x = std::max(size.x, childSize.x + ((anchor & kGuiAnchorHCenter) ? 0.0f : position.x));
        if (countY)
            size.y = std::max(size.y, childSize.y + ((anchor & kGuiAnchorVCenter) ? 0.0f : position.y));
    }
    Resize(size, GetWidgetAnchor(), false, false);
}

namespace
{

void ForSubtree(CVlmGuiWidget* widget, const std::function<void(CVlmGuiWidget*)>& apply)
{
    apply(widget);
    for (CVlmGuiWidget* child : widget->GetChildren())
        ForSubtree(child, apply);
}

} // namespace

// False lets the event go on to the child, true ends it here. Structure and geometry events are
// just observed; mouse events are run as the group's own.
bool CVlmGuiButtonGroup::Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t)
{
    switch (event.GetType())
    {
    case VlmGui::EVENT_CHILD_ADDED:
        OnChildAdded(static_cast<CVlmGuiChildEvent&>(event));
        return false;
    case VlmGui::EVENT_CHILD_REMOVED:
        OnChildRemoved(static_cast<CVlmGuiChildEvent&>(event));
        return false;
    case VlmGui::EVENT_MOVE:
    case VlmGui::EVENT_RESIZE:
    case VlmGui::EVENT_SHOW:
    case VlmGui::EVENT_HIDE:
        FitToChildren();
        return false;
    case VlmGui::EVENT_MOUSE_MOVE:
    case VlmGui::EVENT_MOUSE_PRESS:
    case VlmGui::EVENT_MOUSE_RELEASE:
    case VlmGui::EVENT_MOUSE_DOUBLE_CLICK:
    case VlmGui::EVENT_MOUSE_ENTER:
    case VlmGui::EVENT_MOUSE_LEAVE:
        // The group is the button: its children never see the mouse.
        HandleEvent(event);
        return true;
    default:
        return false;
    }
}

void CVlmGuiButtonGroup::OnMouseMove(CVlmGuiMouseEvent& event)
{
    if (!(event.buttons & VlmGui::MOUSE_LEFT) || !IsPressed())
    {
        event.Ignore();
        return;
    }
    event.Accept();
    // event.hit can be a child, which the base's comparison with this alone would count as
    // outside. It may also be null, which does mean outside.
    const bool inside = event.hit && (event.hit == this || event.hit->IsDescendantOf(this, true));
    UpdateButtonState(this, STATE_INSIDE, inside);
}

void CVlmGuiButtonGroup::OnChildAdded(CVlmGuiChildEvent& event)
{
    // Children that arrive with children of their own bring them under the filter too.
    ForSubtree(event.child, [this](CVlmGuiWidget* widget) { widget->AddEventFilter(this); });
}

void CVlmGuiButtonGroup::OnChildRemoved(CVlmGuiChildEvent& event)
{
    // A widget that left the group must not go on sending its mouse events here. The walk mirrors
    // the one in OnChildAdded, so nested children are released too.
    ForSubtree(event.child, [this](CVlmGuiWidget* widget) {
        GetContext()->RemoveEventFilter(widget, this, kGuiAllFilterHandles);
    });
}

// ---- CVlmGuiCheckButton

CVlmGuiCheckButton::CVlmGuiCheckButton(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiPushButton(context, debugData)
{
    // The toggle is an ordinary clicked callback, so mouse and shortcut clicks both reach it and a
    // right click doesn't.
    GetClickedCallbacks().Add(this, [this](CVlmGuiButtonBase*) {
        if (m_clickToggles)
            SetChecked(!m_checked);
    });
}

CVlmGuiCheckButton::~CVlmGuiCheckButton()
{
    if (m_group)
        m_group->Remove(this);
}

// The current button of an exclusive group can't be unchecked through here; it gives way when
// another member is checked. Setting the value it already has runs no callbacks. m_checked is
// written before the callbacks run, because they read it.
void CVlmGuiCheckButton::SetChecked(bool checked)
{
    if (!checked && m_checked && m_group && m_group->IsExclusive() && m_group->GetCurrent() == this)
        return;
    if (checked == m_checked)
        return;
    m_checked = checked;
    m_toggledCallbacks.Invoke(this);
}

void CVlmGuiCheckButton::RunToggledCallbacks(const SVlmDataStatement& statement)
{
    CVlmDataValue argument;
    // ontoggled statements receive the new checked state, not the widget as the statements of the
    // button base do.
    argument.Set(m_checked);
    RunGuiCallback(this, argument, statement);
}

bool CVlmGuiCheckButton::SetProperty(const SVlmGuiProperty& property)
{
    static const int kChecked = Token("checked");
    if (property.tokenId != kChecked)
        return CVlmGuiPushButton::SetProperty(property);
    bool checked = false;
    if (!GetGuiPropertyValue(property, checked))
        return false;
    SetChecked(checked);
    return true;
}

bool CVlmGuiCheckButton::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int kToggled = Token("ontoggled");
    if (callback.tokenId != kToggled)
        return CVlmGuiPushButton::SetCallbackProperty(callback);
    const SVlmDataStatement statement = callback.statement;
    m_toggledCallbacks.Add(this, [statement](CVlmGuiCheckButton* button) { button->RunToggledCallbacks(statement); });
    return true;
}

bool CVlmGuiCheckButton::BeginApplyDescription(const SVlmGuiOptimizedDesc& description,
                                               SVlmGuiWidgetSettingsList* settings)
{
    static const int kChecked = Token("checked");
    // With checked bound to data a click must not flip the value itself; the other clicked
    // callbacks still run.
    m_clickToggles = std::none_of(description.dataProperties.begin(), description.dataProperties.end(),
                                  [](const SVlmGuiDataProperty& data) { return data.tokenId == kChecked; });
    return CVlmGuiPushButton::BeginApplyDescription(description, settings);
}

// ---- CVlmGuiCheckButtonGroup

CVlmGuiCheckButtonGroup::~CVlmGuiCheckButtonGroup()
{
    for (CVlmGuiCheckButton* member : m_members)
    {
        member->GetToggledCallbacks().RemoveOwner(this);
        member->GetDestroyedCallbacks().RemoveOwner(this);
        // SetChecked reads it: a member that outlives the group must not reach back.
        member->m_group = nullptr;
    }
}

// A button belongs to one group at most, so joining takes it out of the old one first. Null and
// repeated adds do nothing.
void CVlmGuiCheckButtonGroup::Add(CVlmGuiCheckButton* button)
{
    if (!button || button->m_group == this)
        return;
    if (button->m_group)
        button->m_group->Remove(button);
    m_members.push_back(button);
    button->GetToggledCallbacks().Add(this, [this](CVlmGuiCheckButton* member) { OnMemberToggled(member); });
    button->GetDestroyedCallbacks().Add(this, [this, button](CVlmGuiWidget*) { Remove(button); });
    button->m_group = this;
    // Comes last, since SetCurrent walks m_members and the button should be a full member by then.
    // A checked newcomer wins: the member checked so far is unchecked.
    if (m_exclusive && button->IsChecked())
        SetCurrent(button);
}

void CVlmGuiCheckButtonGroup::Remove(CVlmGuiCheckButton* button)
{
    // A button that isn't a member is ignored. When the current one leaves, no other is chosen,
    // and the group has no current button until a member is checked again.
    const auto found = std::find(m_members.begin(), m_members.end(), button);
    if (found == m_members.end())
        return;
    m_members.erase(found);
    // Forgotten checked or not: the group keeps no pointer to a button that left it.
    if (m_current == button)
        m_current = nullptr;
    button->GetToggledCallbacks().RemoveOwner(this);
    button->GetDestroyedCallbacks().RemoveOwner(this);
    button->m_group = nullptr;
}

// Suppose the group is exclusive, A is current and B gets checked. The group's toggled callbacks
// run for B; SetCurrent then unchecks A, which comes back in here, runs them for A and returns
// early; at last the checked callbacks run for B. By then A is already unchecked.
void CVlmGuiCheckButtonGroup::OnMemberToggled(CVlmGuiCheckButton* button)
{
    m_toggledCallbacks.Invoke(button);
    if (m_exclusive)
    {
        if (!button->IsChecked())
            return;
        SetCurrent(button);
    }
    if (button->IsChecked())
        m_checkedCallbacks.Invoke(button);
}

void CVlmGuiCheckButtonGroup::SetCurrent(CVlmGuiCheckButton* button)
{
    // Set before the loop, so callbacks run from it already see the new current button.
    m_current = button;
    // A copy: the toggled callbacks may change the membership.
    const std::vector<CVlmGuiCheckButton*> members = m_members;
    for (CVlmGuiCheckButton* member : members)
    {
        if (member == m_current || !member->IsChecked())
            continue;
        if (std::find(m_members.begin(), m_members.end(), member) == m_members.end())
            continue;
        // Written directly instead of through SetChecked, so the toggled callbacks have to be run
        // here.
        member->m_checked = false;
        member->GetToggledCallbacks().Invoke(member);
    }
}
