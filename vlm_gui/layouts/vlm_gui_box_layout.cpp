// The layout base's requests and watching, and the box layouts' hints, limits and pass.
#include "vlm_gui/layouts/vlm_gui_box_layout.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{

// Layout policy bits.
constexpr uint32_t kPolicyGrow = 1;
constexpr uint32_t kPolicyShrink = 2;
// LayoutChildren offers spare room to records with this bit first, and to kPolicyGrow ones only
// what remains.
constexpr uint32_t kPolicyExpand = 4;

// Rows and columns longer than this spill to the heap.
constexpr int kInlineLayoutItems = 16;

// The working record of one counted child along the main axis.
struct SLayoutItem
{
    CVlmGuiWidget* widget = nullptr;
    // A copy of the child's policy, whose bits the distribution clears.
    uint32_t policy = 0;
    int32_t stretch = 0;
    // The size hint held within the limits; below 0 it counts as no preferred length.
    float hint = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float size = 0.0f;
};

using CLayoutItems = CVlmHybridArray<SLayoutItem, kInlineLayoutItems>;

int CountFlagged(const CLayoutItems& items, uint32_t flag)
{
    return static_cast<int>(std::count_if(items.begin(), items.end(),
                                          [flag](const SLayoutItem& item) { return item.policy & flag; }));
}

// Shares the amount among the records with the flag, by stretch factor when any has one; a record
// stopped at its maximum loses the flag and passes its excess on to the next pass. Returns what
// found no place.
float Distribute(CLayoutItems& items, uint32_t flag, float amount)
{
    int count = CountFlagged(items, flag);
    if (count == 0)
        return amount;

    // Records already at least as long as their stretch share keep their length and leave the
    // stretch group; the others start from nothing.
    int stretchSum = 0;
    // The pool is the spare amount plus what the stretching records already hold, so shares divide
    // their whole length and not just the extra. With 90 spare and lengths 10 and 20 at stretch 1
    // and 2, the pool is 120, the unit 40 and the final lengths 40 and 80.
    for (const SLayoutItem& item : items)
        if ((item.policy & flag) && item.stretch > 0)
        {
            stretchSum += item.stretch;
            amount += item.size;
        }
    // Taking a long record out can lower the unit and push another over its share, so this repeats
    // until nothing changes. With lengths 50 and 10 at stretch 1 each and 20 spare, the unit is
    // 40, the first leaves with 50 and the second gets 30.
    for (bool changed = true; stretchSum > 0 && changed;)
    {
        changed = false;
        const float unit = std::round(amount / static_cast<float>(stretchSum));
        for (SLayoutItem& item : items)
            if ((item.policy & flag) && item.stretch > 0 &&
                item.size >= static_cast<float>(item.stretch) * unit)
            {
                amount -= item.size;
                stretchSum -= item.stretch;
                item.stretch = 0;
                changed = true;
            }
    }
    for (SLayoutItem& item : items)
        if ((item.policy & flag) && item.stretch > 0)
            item.size = 0.0f;
    const bool byStretch = stretchSum > 0;

    // A further pass happens only after some record hit its maximum and lost the flag, so the loop
    // ends at the latest when count reaches 0.
    while (amount > 0.0f && count > 0)
    {
        if (byStretch && stretchSum <= 0)
            return 0.0f;
        const float per = std::round(amount / static_cast<float>(count));
        const float unit = stretchSum > 0 ? std::round(amount / static_cast<float>(stretchSum)) : 0.0f;
        int sharesLeft = count;
        float left = amount;
        float excess = 0.0f;
        for (SLayoutItem& item : items)
        {
            // When sharing by stretch, flagged records without a factor get nothing.
            if (!(item.policy & flag) || (byStretch && item.stretch == 0))
                continue;
            const float share = byStretch ? static_cast<float>(item.stretch) * unit : per;
            // Even shares are whole numbers and the last sharer takes the remainder: 100 among
            // three gives 33, 33 and 34. The minimum covers rounding up: 2 among four gives 1, 1,
            // 0 and 0.
            const float take = sharesLeft == 1 ? left : std::min(share, left);
            left -= take;
            item.size += take;
            if (item.size > item.maximum)
            {
                excess += item.size - item.maximum;
                item.size = item.maximum;
                item.policy &= ~flag;
                --count;
                stretchSum -= item.stretch;
            }
            --sharesLeft;
        }
        amount = excess;
    }
    return amount;
}

// Takes the amount evenly from the records that may shrink, none below its minimum; what cannot be
// taken stays, and the children then overflow.
void Shrink(CLayoutItems& items, float amount)
{
    int count = CountFlagged(items, kPolicyShrink);
    while (count > 0 && amount > 0.0f)
    {
        const float per = std::round(amount / static_cast<float>(count));
        int sharesLeft = count;
        float left = amount;
        float shortfall = 0.0f;
        for (SLayoutItem& item : items)
        {
            if (!(item.policy & kPolicyShrink))
                continue;
            const float take = sharesLeft == 1 ? left : std::min(per, left);
            left -= take;
            item.size -= take;
            // Taking 30 from two records of 100, the first with a minimum of 95: it stops there
            // and leaves 10 short; the second drops to 85, then to 75 in the next pass.
            if (item.size < item.minimum)
            {
                shortfall += item.minimum - item.size;
                item.size = item.minimum;
                item.policy &= ~kPolicyShrink;
                --count;
            }
            --sharesLeft;
        }
        amount = shortfall;
    }
}

// Room left after growing is shared by everyone alike, beyond any maximum.
void ShareEqually(CLayoutItems& items, float amount)
{
    // The list must not be empty, which LayoutChildren checks before calling. The last record
    // takes what rounding left over: 10 among three gives 3, 3 and 4.
    const float per = std::round(amount / static_cast<float>(items.GetSize()));
    for (int i = 0; i < items.GetSize(); ++i)
    {
        const float take = i == items.GetSize() - 1 ? amount : std::min(per, amount);
        items[i].size += take;
        amount -= take;
    }
}

// The length a child gets of the room offered, by its policy on that axis.
float FitLength(uint32_t policy, float room, float hint, float minimum, float maximum)
{
    // Without the matching policy bit a hint of 0 or more is kept whatever the room: 50 in a room
    // of 80 stays 50, but with the grow bit and a maximum of 70 it becomes 70.
    if ((policy & kPolicyGrow) && room > hint)
        return std::min(room, maximum);
    if ((policy & kPolicyShrink) && room < hint)
        return std::max(room, minimum);
    if (hint < 0.0f)
        return std::max(minimum, std::min(room, maximum));
    return hint;
}

CVector2f Largest(const CVector2f& a, const CVector2f& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool IsLayout(const CVlmGuiWidget* widget)
{
    return dynamic_cast<const CVlmGuiLayout*>(widget) != nullptr;
}

} // namespace

// ---- Layout base

void CVlmGuiLayout::RequestLayout()
{
    // Marked before climbing, so that the test at the end can tell whether a pass already reached
    // this layout; EndPass clears the mark. A nested layout hands the request upwards because a
    // change in its hint can alter the sizes around it.
    m_flags |= kFlagDirty;
    CVlmGuiWidget* parent = GetParent();
    if (CVlmGuiLayout* parentLayout = dynamic_cast<CVlmGuiLayout*>(parent))
        parentLayout->RequestLayout();
    else if (parent)
        FollowParent();
    // The parent's pass, or the resize, usually laid this layout out already.
    if (IsDirty())
        LayoutChildren();
}

void CVlmGuiLayout::FollowParent()
{
    // Needs a parent to be set already. The resize event that follows makes HandleEvent lay out
    // the children.
    Resize(GetParent()->GetSize(), GetWidgetAnchor(), false, false);
}

void CVlmGuiLayout::EndPass()
{
    // Both marks are cleared before the parent is touched: a resize it makes in answer has to get
    // through Filter, which drops events while m_busy is set.
    m_flags &= ~kFlagDirty;
    m_busy = false;
    CVlmGuiWidget* parent = GetParent();
    if (!(m_flags & kFlagRestrictParentMinimum) || !parent)
        return;
    // Through the parent's own limit setter, which clamps its size again and asks for a layout.
    static const int kTokenMinimumSize = LookupToken("minimumsize");
    SVlmGuiProperty minimum;
    minimum.tokenId = kTokenMinimumSize;
    minimum.value.Set(Largest(GetMinimumSize(), parent->GetMinimumSize()));
    minimum.debugData = GetDebugData();
    parent->SetProperty(minimum);
}

bool CVlmGuiLayout::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    // The pass itself resizes and moves the children; reacting to those events would start another
    // pass from inside this one.
    if (m_busy)
        return false;
    const int32_t type = event.GetType();
    if (widget == GetParent())
    {
        if (type == VlmGui::EVENT_RESIZE)
            FollowParent();
        return false;
    }
    switch (type)
    {
    case VlmGui::EVENT_SET_PARENT:
    case VlmGui::EVENT_LAYOUT_REQUEST:
        RequestLayout();
        break;
    case VlmGui::EVENT_MOVE:
        // A child at the origin with the top-left anchor is accepted; any other place is logged,
        // and a new layout puts the child back.
        if (widget->GetPosition() != CVector2f() || widget->GetWidgetAnchor() != kGuiAnchorTopLeft)
        {
            LogGuiErrorAt(__FILE__, __LINE__, widget->GetDebugData(),
                          "Widget cannot have a position in a layout");
            RequestLayout();
        }
        break;
    case VlmGui::EVENT_SHOW:
    case VlmGui::EVENT_HIDE:
        if (m_ignoreInvisible)
            RequestLayout();
        break;
    default:
        break;
    }
    return false;
}

bool CVlmGuiLayout::HandleEvent(CVlmGuiEvent& event)
{
    if (event.GetType() == VlmGui::EVENT_SET_PARENT)
    {
        // A layout inside another layout needs no filter on its parent, since the parent's pass
        // sizes it and RequestLayout climbs to it directly. With any other parent the filter is
        // how a resize arrives, so it has to follow the change of parent.
        const auto& change = static_cast<CVlmGuiSetParentEvent&>(event);
        if (change.oldParent && !IsLayout(change.oldParent))
            GetContext()->RemoveEventFilter(change.oldParent, this, kGuiAllFilterHandles);
        if (change.newParent && !IsLayout(change.newParent))
        {
            change.newParent->AddEventFilter(this);
            FollowParent();
        }
    }
    else if (event.GetType() == VlmGui::EVENT_RESIZE)
    {
        LayoutChildren();
    }
    return CVlmGuiWidget::HandleEvent(event);
}

bool CVlmGuiLayout::SetProperty(const SVlmGuiProperty& property)
{
    static const int kTokenIgnoreInvisible = LookupToken("ignoreinvisible");
    static const int kTokenRestrictParent = LookupToken("restrictparent_min");
    bool on = false;
    if (property.tokenId == kTokenIgnoreInvisible)
    {
        if (!GetGuiPropertyValue(property, on))
            return false;
        if (on != m_ignoreInvisible)
        {
            m_ignoreInvisible = on;
            LayoutChildren();
        }
        return true;
    }
    if (property.tokenId == kTokenRestrictParent)
    {
        if (!GetGuiPropertyValue(property, on))
            return false;
        // Laying out again runs EndPass, which hands the minimum to the parent. Switching the flag
        // off does not take back a minimum already given.
        if (on != GetRestrictParentMinimum())
        {
            m_flags = on ? m_flags | kFlagRestrictParentMinimum : m_flags & ~kFlagRestrictParentMinimum;
            LayoutChildren();
        }
        return true;
    }
    return CVlmGuiWidget::SetProperty(property);
}

void CVlmGuiLayout::OnChildAdded(CVlmGuiChildEvent& event)
{
    // From here Filter sees the child's events. OnChildRemoved has to undo this, or a child that
    // has left would still trigger passes here.
    event.child->AddEventFilter(this);
    RequestLayout();
}

void CVlmGuiLayout::OnChildRemoved(CVlmGuiChildEvent& event)
{
    GetContext()->RemoveEventFilter(event.child, this, kGuiAllFilterHandles);
    RequestLayout();
}

bool CVlmGuiLayout::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                        SVlmGuiWidgetSettingsList* settings)
{
    const bool applied = CVlmGuiWidget::ApplyWidgetSettings(description, settings);
    // The box layout's spacing and margin setters only store their value, so this request, made
    // after the base call, is what brings them into the arrangement.
    RequestLayout();
    return applied;
}

// ---- Box layout

CVector2f CVlmGuiBoxLayout::WalkChildren(bool hint) const
{
    // Adds lengths along the main axis and takes the largest across it. In a row with margins of 5
    // left and right and 2 above and below, spacing 4 and children of 30 by 10 and 20 by 12, the
    // result is 64 by 16.
    const int main = MainAxis();
    const int cross = 1 - main;
    const float crossMargins = main == 0 ? m_margins[2] + m_margins[3] : m_margins[0] + m_margins[1];
    CVector2f total;
    total[main] = main == 0 ? m_margins[0] + m_margins[1] : m_margins[2] + m_margins[3];
    total[cross] = crossMargins;
    int counted = 0;
    for (CVlmGuiWidget* child : GetChildren())
    {
        if (!Counts(*child))
            continue;
        CVector2f length = child->GetSizeHint();
        if (!hint)
        {
            const CVector2f minimum = child->GetMinimumSize();
            // A child that may shrink can be pressed down to its minimum; one that may not holds
            // its hint, so the larger of the two counts.
            for (int axis = 0; axis < 2; ++axis)
                length[axis] = (child->GetLayoutPolicy(axis) & kPolicyShrink)
                                   ? minimum[axis]
                                   : std::max(minimum[axis], length[axis]);
        }
        total[main] += length[main] + (counted > 0 ? m_spacing : 0.0f);
        total[cross] = std::max(total[cross], length[cross] + crossMargins);
        ++counted;
    }
    return total;
}

CVector2f CVlmGuiBoxLayout::GetSizeHint()
{
    return WalkChildren(true);
}

CVector2f CVlmGuiBoxLayout::GetMinimumSize()
{
    return Largest(CVlmGuiWidget::GetMinimumSize(), WalkChildren(false));
}

CVector2f CVlmGuiBoxLayout::GetMaximumSize()
{
    // Raised to what the children need, so a small maximum cannot squeeze them.
    return Largest(CVlmGuiWidget::GetMaximumSize(), WalkChildren(false));
}

bool CVlmGuiBoxLayout::SetProperty(const SVlmGuiProperty& property)
{
    static const int kTokenSpacing = LookupToken("spacing");
    static const int kTokenMargin = LookupToken("margin");
    static const int kTokenMargins[4] = {LookupToken("margin_left"), LookupToken("margin_right"),
                                         LookupToken("margin_top"), LookupToken("margin_bottom")};
    if (property.tokenId == kTokenSpacing)
        return GetGuiPropertyValue(property, m_spacing);
    if (property.tokenId == kTokenMargin)
    {
        CVector2f margin;
        if (!GetGuiPropertyValue(property, margin))
            return false;
        m_margins[0] = m_margins[1] = margin.x;
        m_margins[2] = m_margins[3] = margin.y;
        return true;
    }
    for (int side = 0; side < 4; ++side)
        if (property.tokenId == kTokenMargins[side])
            return GetGuiPropertyValue(property, m_margins[side]);
    return CVlmGuiLayout::SetProperty(property);
}

bool CVlmGuiBoxLayout::SetReversed(const SVlmGuiProperty& property, uint32_t reversedDirection)
{
    bool reversed = false;
    if (!GetGuiPropertyValue(property, reversed))
        return false;
    if (reversed && m_direction != reversedDirection)
    {
        m_direction = reversedDirection;
        LayoutChildren();
    }
    return true;
}

void CVlmGuiBoxLayout::LayoutChildren()
{
    // Measures the counted children at their hints, gives out or takes back the difference to the
    // layout's own size, then places each child in its cell. BeginPass and EndPass must pair up,
    // so keep any return from between them.
    BeginPass();
    const int main = MainAxis();
    const int cross = 1 - main;
    const bool reversed = m_direction == DIRECTION_RIGHT_TO_LEFT || m_direction == DIRECTION_BOTTOM_TO_TOP;
    // Margins by side: left, right, top, bottom.
    const float* mainMargins = main == 0 ? &m_margins[0] : &m_margins[2];
    // A reversed layout starts from the right or bottom, so the margin on that side becomes the
    // lead.
    const float lead = mainMargins[reversed ? 1 : 0];
    const float trail = mainMargins[reversed ? 0 : 1];
    const float crossLead = main == 0 ? m_margins[2] : m_margins[0];
    const float crossTrail = main == 0 ? m_margins[3] : m_margins[1];

    CLayoutItems items;
    float used = 0.0f;
    for (CVlmGuiWidget* child : GetChildren())
    {
        if (!Counts(*child))
            continue;
        SLayoutItem& item = *items.Emplace(items.GetSize());
        item.widget = child;
        item.policy = static_cast<uint32_t>(child->GetLayoutPolicy(main));
        item.stretch = child->GetLayoutStretchFactor(main);
        item.minimum = child->GetMinimumSize()[main];
        item.maximum = child->GetMaximumSize()[main];
        const float hint = child->GetSizeHint()[main];
        item.hint = hint < item.minimum ? item.minimum : std::min(item.maximum, hint);
        item.size = item.hint < 0.0f ? 0.0f : item.hint;
        used += item.size;
    }
    const int count = items.GetSize();
    const CVector2f size = GetSize();

    // A length of 200 with margins of 5 and 5, spacing 10 and three children of 40 leaves 50. The
    // clamp to 0 keeps an empty layout from gaining a spacing.
    const float free =
        size[main] - used - static_cast<float>(std::max(count - 1, 0)) * m_spacing - lead - trail;
    if (free > 0.0f)
    {
        float left = Distribute(items, kPolicyExpand, free);
        if (left > 0.0f)
            left = Distribute(items, kPolicyGrow, left);
        if (left > 0.0f && count > 0)
            ShareEqually(items, left);
    }
    else if (free < 0.0f)
    {
        Shrink(items, -free);
    }

    float cursor = lead;
    const float crossRoom = size[cross] - crossLead - crossTrail;
    for (const SLayoutItem& item : items)
    {
        CVlmGuiWidget* child = item.widget;
        // The child's own policies: a record stopped at a limit has lost its working bits.
        CVector2f length;
        // The cell can be longer than the child may be, for example after ShareEqually, so the
        // child is fitted again and centred in its cell.
        length[main] =
            FitLength(child->GetLayoutPolicy(main), item.size, item.hint, item.minimum, item.maximum);
        length[cross] = FitLength(child->GetLayoutPolicy(cross), crossRoom, child->GetSizeHint()[cross],
                                  child->GetMinimumSize()[cross], child->GetMaximumSize()[cross]);
        child->Resize(length, child->GetWidgetAnchor(), false, false);

        CVector2f topLeft;
        topLeft[main] = cursor + std::round((item.size - length[main]) * 0.5f);
        // Mirrors the place worked out from the lead: in a width of 200, a child of 40 at 5 lands
        // at 155 and ends 5 from the right edge.
        if (reversed)
            topLeft[main] = size[main] - length[main] - topLeft[main];
        // A child longer than the cross room gets a negative offset and sticks out on both sides:
        // 50 in a room of 30 starts 10 before the margin.
        topLeft[cross] = crossLead + std::round((crossRoom - length[cross]) * 0.5f);
        child->Move(topLeft);
        // Advances by the cell, not the child's own length, so the room around a smaller child is
        // kept.
        cursor += item.size + m_spacing;
    }
    EndPass();
}

// ---- Rows and columns

bool CVlmGuiHBoxLayout::SetProperty(const SVlmGuiProperty& property)
{
    static const int kTokenRightToLeft = LookupToken("righttoleft");
    // Other names fall through to the box, then the layout base and at last the widget.
    if (property.tokenId == kTokenRightToLeft)
        return SetReversed(property, DIRECTION_RIGHT_TO_LEFT);
    return CVlmGuiBoxLayout::SetProperty(property);
}

bool CVlmGuiVBoxLayout::SetProperty(const SVlmGuiProperty& property)
{
    static const int kTokenBottomToTop = LookupToken("bottomtotop");
    if (property.tokenId == kTokenBottomToTop)
        return SetReversed(property, DIRECTION_BOTTOM_TO_TOP);
    return CVlmGuiBoxLayout::SetProperty(property);
}
