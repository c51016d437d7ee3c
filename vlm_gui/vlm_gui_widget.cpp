/*
 * Carries the base behaviour of GUI widgets: the tree, visibility and enabling passed down it, a
 * tab ring per focus root, and teardown. The order of a child array is the stacking order, with
 * the last child on top. Changes go out as events through the context, which also registers the
 * widget ids. SetParent carries position, scale, enabling and tab ring over to the new parent, and
 * Destroy detaches through it after taking the children down. Showing and hiding may be handed to
 * animation states, whose callbacks from AddState then apply the change.
 */
#include "vlm_gui/vlm_gui_widget.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_snprintf.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_state_registry.h"

namespace
{

constexpr uint32_t kHorizontalAnchorBits = 0x7;
constexpr uint32_t kVerticalAnchorBits = 0x70;

// The far bit wins over the centre bit, and with neither the near edge at 0 is taken; a centred
// extent of 5 gives round(2.5) = 3.
float AnchorOffset(uint32_t bits, uint32_t far, uint32_t centre, float extent)
{
    if (bits & far)
        return extent;
    if (bits & centre)
        return std::round(extent / 2.0f);
    return 0.0f;
}

void AppendFormat(CString& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(CString& out, const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    out += line;
}

} // namespace

CVector2f GetGuiAnchorOffset(uint32_t anchor, const CVector2f& size)
{
    // Right with vertical centre is 2 + 64 = 66; in a size of 100 by 40 it gives (100, 20).
    return {AnchorOffset(anchor & kHorizontalAnchorBits, kGuiAnchorRight, kGuiAnchorHCenter, size.x),
            AnchorOffset(anchor & kVerticalAnchorBits, kGuiAnchorBottom, kGuiAnchorVCenter, size.y)};
}

// A new widget is a tab ring of its own, linked to itself, so walks and unlinking need no null
// checks.
CVlmGuiWidget::CVlmGuiWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : m_context(context), m_tabPrevious(this), m_tabNext(this), m_debugData(debugData)
{
}

// Defined here because destroying the data properties needs their full type, which the header only
// declares.
CVlmGuiWidget::~CVlmGuiWidget() = default;

void CVlmGuiWidget::SetDataProperties(std::unique_ptr<SVlmGuiWidgetDataProperties> properties)
{
    m_dataProperties = std::move(properties);
}

void CVlmGuiWidget::SendToSelf(CVlmGuiEvent& event)
{
    m_context->SendEventToWidget(this, event);
}

// ---- Tree

void CVlmGuiWidget::SetParent(CVlmGuiWidget* parent)
{
    if (parent == m_parent)
        return;
    m_context->RequestRedraw();
    CVlmGuiWidget* oldParent = m_parent;
    if (oldParent)
    {
        const int index = oldParent->GetChildIndex(this);
        if (index >= 0)
            oldParent->m_children.EraseRange(index, index + 1);
        // Must mirror the addition below, or the count of children to move on a resize drifts.
        oldParent->m_farAnchoredChildren -= m_parentAnchor != kGuiAnchorTopLeft;
        CVlmGuiChildEvent removed(VlmGui::EVENT_CHILD_REMOVED, this);
        m_context->SendEventToWidget(oldParent, removed);
    }

    CVlmGuiSetParentEvent setParent(oldParent, parent);
    // Taken before m_parent changes, since GetFocusRoot climbs the parent links; RelinkTabRing
    // compares it with the root found afterwards.
    CVlmGuiWidget* focusRootBefore = IsTabFocusRoot() || !oldParent ? this : oldParent->GetFocusRoot();

    // Measured against the old parent and applied again below, so a widget anchored to the right
    // edge keeps its distance from that edge in the new parent.
    const CVector2f anchored = GetAnchoredPosition();
    m_parent = parent;
    if (parent)
    {
        parent->m_children.Add(this);
        parent->m_farAnchoredChildren += m_parentAnchor != kGuiAnchorTopLeft;
        CVlmGuiChildEvent added(VlmGui::EVENT_CHILD_ADDED, this);
        m_context->SendEventToWidget(parent, added);
        SetInheritedScale(parent->GetAccumulatedScale());
        // A widget disabled by itself stays disabled here, even under an enabled parent.
        PropagateEnabled(!parent->IsEnabled());
    }
    else
    {
        SetInheritedScale(1.0f);
    }
    // A percent position stays: its helper applies it in the new parent.
    SetPosition(anchored, m_widgetAnchor, false);

    // Needs the new m_parent, and comes before the set-parent event so that its handlers find
    // tree, position and tab ring settled.
    RelinkTabRing(focusRootBefore);
    SendToSelf(setParent);
}

int CVlmGuiWidget::GetChildIndex(const CVlmGuiWidget* child) const
{
    // From the end: a child leaves most often as the last one (teardown goes last child first).
    for (int i = m_children.GetSize() - 1; i >= 0; --i)
        if (m_children[i] == child)
            return i;
    return -1;
}

void CVlmGuiWidget::StackTop()
{
    if (!m_parent || m_parent->m_children.GetSize() < 2)
        return;
    CVlmArray<CVlmGuiWidget*>& siblings = m_parent->m_children;
    const int index = m_parent->GetChildIndex(this);
    if (index < 0 || index == siblings.GetSize() - 1)
        return;
    // Changing the array directly spares the child-removed and child-added events that SetParent
    // would send.
    siblings.EraseRange(index, index + 1);
    siblings.Add(this);
    CVlmGuiStackChangedEvent event(index, 0);
    SendToSelf(event);
}

void CVlmGuiWidget::StackBottom()
{
    if (!m_parent || m_parent->m_children.GetSize() < 2)
        return;
    CVlmArray<CVlmGuiWidget*>& siblings = m_parent->m_children;
    const int index = m_parent->GetChildIndex(this);
    if (index <= 0)
        return;
    siblings.EraseRange(index, index + 1);
    siblings.Insert(0, this);
    CVlmGuiStackChangedEvent event(index, siblings.GetSize() - 1);
    SendToSelf(event);
}

void CVlmGuiWidget::StackUnder(CVlmGuiWidget* sibling)
{
    if (!m_parent || m_parent->m_children.GetSize() < 2 || !sibling || sibling == this)
        return;
    CVlmArray<CVlmGuiWidget*>& siblings = m_parent->m_children;
    const int index = m_parent->GetChildIndex(this);
    const int siblingIndex = m_parent->GetChildIndex(sibling);
    if (index < 0 || siblingIndex < 0)
        return;
    // Erasing an earlier widget shifts the sibling down by one. With A B C D, moving A under D
    // gives 3 - 1 = 2 and B C A D; moving D under B keeps 1 and gives A D B C.
    const int newIndex = index < siblingIndex ? siblingIndex - 1 : siblingIndex;
    siblings.EraseRange(index, index + 1);
    siblings.Insert(newIndex, this);
    CVlmGuiStackChangedEvent event(index, newIndex);
    SendToSelf(event);
}

CVlmGuiWidget* CVlmGuiWidget::FindChild(const CString& path) const
{
    if (path.empty())
        return nullptr;
    const CVlmGuiWidget* current = this;
    size_t begin = 0;
    // For "panel.ok" the names span 0 to 5 and 6 to 8, and 9 ends the loop. A path ending in a dot
    // goes on to look for a child with an empty name.
    while (begin <= path.size())
    {
        size_t end = path.find('.', begin);
        if (end == CString::npos)
            end = path.size();
        const std::string_view name(path.data() + begin, end - begin);
        const CVlmGuiWidget* found = nullptr;
        for (const CVlmGuiWidget* child : current->m_children)
        {
            if (std::string_view(child->m_name) == name)
            {
                // The first match is final: if two children are called "a" and only the second
                // holds "b", the path "a.b" fails.
                found = child;
                break;
            }
        }
        if (!found)
            return nullptr;
        current = found;
        begin = end + 1;
    }
    return const_cast<CVlmGuiWidget*>(current);
}

CVlmGuiWidget* CVlmGuiWidget::FindChildRecursive(const CString& path) const
{
    // The whole path is tried from this widget first, then depth first from the children, so a
    // deep match under the first child beats a shallower one under the second.
    if (CVlmGuiWidget* found = FindChild(path))
        return found;
    for (const CVlmGuiWidget* child : m_children)
        if (CVlmGuiWidget* found = child->FindChildRecursive(path))
            return found;
    return nullptr;
}

bool CVlmGuiWidget::HasChild(const CVlmGuiWidget* widget, bool recursive) const
{
    for (const CVlmGuiWidget* child : m_children)
        if (child == widget || (recursive && child->HasChild(widget, true)))
            return true;
    return false;
}

bool CVlmGuiWidget::IsDescendantOf(const CVlmGuiWidget* widget, bool recursive) const
{
    // The second test keeps a root from counting as a child of null.
    if (!recursive)
        return m_parent == widget && widget;
    for (const CVlmGuiWidget* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent)
        if (ancestor == widget)
            return true;
    return false;
}

int CVlmGuiWidget::CountWidgets() const
{
    int count = 1;
    for (const CVlmGuiWidget* child : m_children)
        count += child->CountWidgets();
    return count;
}

// ---- Visibility and enabling

void CVlmGuiWidget::SetVisible(bool visible)
{
    m_context->RequestRedraw();
    SetBit(m_stateFlags, kStateHiddenSelf, !visible);
    const bool targetHidden = !visible || (m_parent && !m_parent->IsVisible());
    // IsVisible reads the effective flag, which ApplyVisibility has yet to change, so this is
    // still the old state.
    const bool hiddenNow = !IsVisible();
    // A show or hide state takes the change over; its start or finish applies the visibility. A
    // change back while one runs reverses it.
    int32_t from = -1;
    // Holds the state to leave: hiding a shown widget goes from show to hide. While a hide
    // animation runs the widget still counts as visible, so SetVisible(true) sees no difference
    // here but finds the hide state running and switches from it back to show.
    if (targetHidden != hiddenNow)
        from = targetHidden ? GUI_STATE_SHOW : GUI_STATE_HIDE;
    else if (IsWidgetStateRunning(
                 FindWidgetStateByTrigger(this, targetHidden ? GUI_STATE_SHOW : GUI_STATE_HIDE)))
        from = targetHidden ? GUI_STATE_SHOW : GUI_STATE_HIDE;
    // When the switch is refused, the change is applied at once below.
    if (from >= 0 && SwitchWidgetState(this, from, from == GUI_STATE_SHOW ? GUI_STATE_HIDE : GUI_STATE_SHOW))
        return;
    ApplyVisibility(targetHidden);
}

void CVlmGuiWidget::ApplyVisibility(bool parentHidden)
{
    const bool hidden = IsHiddenBySelf() || parentHidden;
    // An unchanged effective state ends the walk, without events for the subtree: a child hidden
    // by itself stays hidden when its parent is shown.
    if (hidden == !IsVisible())
        return;
    // Set before the event and the callbacks, so that their handlers see the new state.
    SetBit(m_stateFlags, kStateHidden, hidden);
    if (hidden)
    {
        CVlmGuiHideEvent event;
        SendToSelf(event);
    }
    else
    {
        CVlmGuiShowEvent event;
        SendToSelf(event);
    }
    m_visibilityCallbacks.Invoke(this);
    // By index: a handler may change the children.
    for (int i = 0; i < m_children.GetSize(); ++i)
    {
        CVlmGuiWidget* child = m_children[i];
        const bool childWasVisible = child->IsVisible();
        child->ApplyVisibility(hidden);
        // A child that changed with its parent drops the animation of the other direction.
        if (childWasVisible != child->IsVisible())
            InterruptWidgetState(FindWidgetStateByTrigger(child, hidden ? GUI_STATE_SHOW : GUI_STATE_HIDE));
    }
}

void CVlmGuiWidget::SetEnabled(bool enabled)
{
    SetBit(m_stateFlags, kStateDisabledSelf, !enabled);
    // Enabling a widget enables it even inside a disabled parent; the parent's next change of its
    // own state passes down again.
    PropagateEnabled(!enabled);
}

void CVlmGuiWidget::PropagateEnabled(bool parentDisabled)
{
    // A widget disabled by itself stays so whatever the parent does; where nothing changes, the
    // subtree is not visited.
    const bool disabled = (m_stateFlags & kStateDisabledSelf) || parentDisabled;
    if (disabled == !IsEnabled())
        return;
    SetBit(m_stateFlags, kStateDisabled, disabled);
    for (CVlmGuiWidget* child : m_children)
        child->PropagateEnabled(disabled);
}

// ---- Destruction

void CVlmGuiWidget::Destroy(CVlmGuiWidget* widget)
{
    // A second Destroy (a destroyed callback destroying again, a statement on a widget already
    // gone) would queue the widget twice and free it twice.
    if (!widget || widget->IsDestroyed() || widget->m_inTeardown)
        return;
    widget->m_inTeardown = true;
    // Runs while the widget still has its id, children and look.
    widget->m_destroyedCallbacks.Invoke(widget);
    RemoveWidgetStates(widget);
    if (!widget->m_widgetId.empty())
        widget->m_context->ReleaseWidgetId(widget->m_widgetId, widget);
    widget->DisconnectAttachTo();
    // Last child first; a child's teardown may take other children with it.
    for (int i = widget->m_children.GetSize() - 1; i >= 0; --i)
    {
        // Destroying a child shortens the array through SetParent(nullptr), perhaps by several. If
        // 5 children shrink to 2 in the first round, i goes from 3 to 1; an empty array gives -1.
        i = std::min(i, widget->m_children.GetSize() - 1);
        if (i < 0)
            break;
        // A child already in its own teardown returns at once and stays in the array; the falling
        // index then moves past it.
        Destroy(widget->m_children[i]);
    }
    widget->m_context->OnWidgetDestroyed(widget);
    if (widget->m_tooltipWidgetHolder)
    {
        CVlmGuiWidget::Destroy(widget->m_tooltipWidgetHolder->widget);
        widget->m_tooltipWidgetHolder->widget = nullptr;
    }
    // SetParent relinks only when the focus root changes, which it does not for a tab focus root,
    // so the ring is left explicitly.
    widget->UnlinkFromTabRing();
    widget->SetParent(nullptr);
    widget->m_gfxType.Reset();
    // Set last, so IsDestroyed stays false through the callbacks and the detach events;
    // m_inTeardown guards that span.
    widget->m_stateFlags |= kStateDestroyed;
}

// ---- Tab ring

void CVlmGuiWidget::SetTabFocusRoot(bool on)
{
    if (on == IsTabFocusRoot())
        return;
    // Turned on, the widget was until now in the ring of its parent's root, or in its own without
    // a parent; turned off, it was the root itself.
    CVlmGuiWidget* focusRootBefore = on ? (m_parent ? m_parent->GetFocusRoot() : this) : this;
    SetBit(m_behaviorFlags, kBehaviorTabFocusRoot, on);
    // On splits the subtree off into a ring of its own; off appends it to the ring of the next
    // root above, if there is one.
    RelinkTabRing(focusRootBefore);
}

CVlmGuiWidget* CVlmGuiWidget::GetFocusRoot()
{
    CVlmGuiWidget* widget = this;
    while (!widget->IsTabFocusRoot() && widget->m_parent)
        widget = widget->m_parent;
    return widget;
}

void CVlmGuiWidget::RelinkTabRing(CVlmGuiWidget* focusRootBefore)
{
    CVlmGuiWidget* focusRoot = GetFocusRoot();
    if (focusRoot == focusRootBefore)
        return;
    // The ring is split into this subtree and the rest, both in ring order. With R A B C, B a
    // child of A, moving A to the ring S X leaves C R and gives S X A B.
    CVlmArray<CVlmGuiWidget*> chain;
    CVlmArray<CVlmGuiWidget*> others;
    CVlmGuiWidget* member = this;
    do
    {
        // Descendants below a nested focus root have that root's ring, so the walk does not meet
        // them and they need no change.
        if (member == this || member->IsDescendantOf(this, true))
            chain.Add(member);
        else
            others.Add(member);
        member = member->m_tabNext;
    } while (member != this);

    auto closeRing = [](CVlmArray<CVlmGuiWidget*>& ring)
    {
        for (int i = 0; i < ring.GetSize(); ++i)
        {
            // The modulo joins the last to the first; a single member links to itself.
            CVlmGuiWidget* next = ring[(i + 1) % ring.GetSize()];
            ring[i]->m_tabNext = next;
            next->m_tabPrevious = ring[i];
        }
    };
    if (!others.IsEmpty())
        closeRing(others);
    closeRing(chain);
    if (focusRoot == this)
        return;
    // At the end of the new root's ring: directly before the root.
    CVlmGuiWidget* last = focusRoot->m_tabPrevious;
    CVlmGuiWidget* chainLast = chain[chain.GetSize() - 1];
    last->m_tabNext = this;
    m_tabPrevious = last;
    chainLast->m_tabNext = focusRoot;
    focusRoot->m_tabPrevious = chainLast;
}

void CVlmGuiWidget::UnlinkFromTabRing()
{
    m_tabPrevious->m_tabNext = m_tabNext;
    m_tabNext->m_tabPrevious = m_tabPrevious;
    m_tabPrevious = this;
    m_tabNext = this;
}

bool CVlmGuiWidget::FocusNextTabTarget(bool forward)
{
    // Ends on coming back to this widget, so it does not focus itself again, and a ring of one
    // returns false.
    for (CVlmGuiWidget* widget = forward ? m_tabNext : m_tabPrevious; widget != this;
         widget = forward ? widget->m_tabNext : widget->m_tabPrevious)
    {
        if (widget->IsVisible() && (widget->m_focusPolicy & kGuiFocusPolicyTab))
        {
            m_context->SetFocus(widget, kGuiFocusPolicyTab,
                                forward ? VlmGui::FOCUS_TAB_FORWARD : VlmGui::FOCUS_TAB_BACKWARD);
            return true;
        }
    }
    return false;
}

// ---- Flags and bookkeeping

void CVlmGuiWidget::SetMouseFilter(int32_t buttons)
{
    // Replaces the whole filter: 5 turns left and middle on, right and wheel off. The bits are
    // spread over two flag bytes, as the behaviour flags have all eight in use.
    SetBit(m_behaviorFlags, kBehaviorSwallowLeft, buttons & VlmGui::MOUSE_LEFT);
    SetBit(m_behaviorFlags, kBehaviorSwallowRight, buttons & VlmGui::MOUSE_RIGHT);
    SetBit(m_moreFlags, kMoreSwallowMiddle, buttons & VlmGui::MOUSE_MIDDLE);
    SetBit(m_moreFlags, kMoreSwallowWheel, buttons & VlmGui::MOUSE_WHEEL);
}

bool CVlmGuiWidget::SwallowsMouseButton(int32_t button) const
{
    switch (button)
    {
    case VlmGui::MOUSE_LEFT:
        return m_behaviorFlags & kBehaviorSwallowLeft;
    case VlmGui::MOUSE_RIGHT:
        return m_behaviorFlags & kBehaviorSwallowRight;
    case VlmGui::MOUSE_MIDDLE:
        return m_moreFlags & kMoreSwallowMiddle;
    default:
        return false;
    }
}

void CVlmGuiWidget::SetWidgetId(const CString& id)
{
    if (id == m_widgetId)
        return;
    if (!m_widgetId.empty())
        m_context->ReleaseWidgetId(m_widgetId, this);
    m_widgetId = id;
    if (id.empty())
        return;
    m_context->RegisterWidgetId(id, this);
    // Comes after registering, so that the callbacks run with the id already in place.
    m_context->RunIdCallbacks(id, this);
}

uint64_t CVlmGuiWidget::AddEventFilter(CVlmGuiEventFilter* filter)
{
    // Adding a filter twice makes two entries, told apart by their handles.
    const uint64_t handle = TakeGuiFilterHandle();
    m_eventFilters.push_back({filter, handle, false});
    return handle;
}

void CVlmGuiWidget::RemoveEventFilter(CVlmGuiEventFilter* filter, uint64_t handle)
{
    m_context->RemoveEventFilter(this, filter, handle);
}

// ---- Virtual operations

bool CVlmGuiWidget::Filter(CVlmGuiWidget*, CVlmGuiEvent&, uint64_t)
{
    return false;
}

void CVlmGuiWidget::UpdateGfxTypeScale()
{
    if (m_gfxType)
        m_gfxType->SetScale(GetAccumulatedScale());
}

bool CVlmGuiWidget::HitTest(const CVector2f& localPoint)
{
    // The right and bottom edges are outside, so two widgets side by side do not both claim the
    // shared edge, and a zero size is never hit.
    return localPoint.x >= 0.0f && localPoint.x < m_size.x && localPoint.y >= 0.0f && localPoint.y < m_size.y;
}

bool CVlmGuiWidget::AddState(SVlmGuiWidgetStateDesc& state)
{
    VlmGuiStateCallbacks::Function onStart;
    VlmGuiStateCallbacks::Function onFinish;
    // Showing takes effect at the start, or the animation would run unseen; hiding waits for the
    // finish for the same reason.
    if (state.trigger == GUI_STATE_SHOW)
        onStart = [](CVlmGuiWidget* widget)
        {
            SetBit(widget->m_stateFlags, kStateHiddenSelf, false);
            // Inside a hidden parent the widget stays hidden, though its own flag is now clear.
            widget->ApplyVisibility(widget->m_parent && !widget->m_parent->IsVisible());
        };
    else if (state.trigger == GUI_STATE_HIDE)
        onFinish = [](CVlmGuiWidget* widget)
        {
            SetBit(widget->m_stateFlags, kStateHiddenSelf, true);
            widget->ApplyVisibility(true);
        };
    AddWidgetState(state, onStart, onFinish);
    // A widget already in the state's end takes its values at the next update.
    if ((state.trigger == GUI_STATE_SHOW && IsVisible()) || (state.trigger == GUI_STATE_HIDE && !IsVisible()))
        AddWidgetStateCopy(FindWidgetStateByTrigger(this, state.trigger));
    return true;
}

bool CVlmGuiWidget::AddStateFromDescription(const SVlmGuiOptimizedDesc& description)
{
    SVlmGuiWidgetStateDesc state;
    // The virtual AddState is reached only when the block could be read.
    return ReadWidgetStateBlock(this, description, state) && AddState(state);
}

void CVlmGuiWidget::SetGfxType(CVlmGuiGfxType* gfxType)
{
    m_gfxType = gfxType;
}

bool CVlmGuiWidget::BeginApplyDescription(const SVlmGuiOptimizedDesc&, SVlmGuiWidgetSettingsList*)
{
    return true;
}

bool CVlmGuiWidget::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                        SVlmGuiWidgetSettingsList* settings)
{
    // The look's size (a sprite's frame) serves where the description gives none. Backgrounds name
    // theirs first, so the widget's own look wins where both have a frame.
    static const int kSize = LookupToken("size");
    bool looksApplied = true;
    if (settings)
    {
        // The call stands left of the && so that a failed look does not keep the later ones from
        // their settings.
        for (const CVlmPtr<CVlmGuiGfxType>& background : m_backgrounds)
            looksApplied = background->ApplyWidgetSettings(description, settings) && looksApplied;
        if (m_gfxType)
            looksApplied = m_gfxType->ApplyWidgetSettings(description, settings) && looksApplied;
    }
    const SPreferredSize* preferred = settings ? FindWidgetSetting<SPreferredSize>(*settings) : nullptr;
    // A negative extent discards both, so a look cannot set just one axis.
    if (preferred && preferred->width >= 0.0f && preferred->height >= 0.0f && !description.HasProperty(kSize))
        Resize(CVector2f(preferred->width, preferred->height), m_widgetAnchor, true, true);
    return looksApplied;
}

void CVlmGuiWidget::DrawBackgrounds(const SVlmGuiRect& drawRect)
{
    for (const CVlmPtr<CVlmGuiGfxType>& background : m_backgrounds)
        background->Draw(drawRect);
}

void CVlmGuiWidget::Draw(const SVlmGuiRect& drawRect)
{
    if (m_gfxType)
        m_gfxType->Draw(drawRect);
}

void CVlmGuiWidget::GetDebugText(CString& out)
{
    // The brackets show the result on screen: a width of 200 at an accumulated scale of 0.5 reads
    // as 200.0 and, in brackets, 100.0.
    const CVector2f global = MapToGlobal({0.0f, 0.0f});
    const CVector2f scaledSize = m_size * GetAccumulatedScale();
    AppendFormat(out, "Type: %s\n", FindPredefinedToken(m_typeTokenId).GetText());
    AppendFormat(out, "Name: %s\n", m_name.c_str());
    AppendFormat(out, "Position: %.1f, %.1f (%.1f, %.1f)\n", m_position.x, m_position.y, global.x, global.y);
    AppendFormat(out, "Size: %.1f, %.1f (%.1f, %.1f)\n", m_size.x, m_size.y, scaledSize.x, scaledSize.y);
}

void CVlmGuiWidget::GetGfxTypeDebugText(CString& out)
{
    if (m_gfxType)
        m_gfxType->GetDebugText(out);
}

void CVlmGuiWidget::SetDataHandler(void*)
{
}
