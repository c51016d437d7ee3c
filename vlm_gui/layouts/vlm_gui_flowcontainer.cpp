// The flow container's properties and its stacking pass.
#include "vlm_gui/layouts/vlm_gui_flowcontainer.h"

#include <algorithm>
#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{

// Halves away from zero.
float Nearest(float value)
{
    // Truncation drops the fraction towards zero, so the half is added in the direction of the
    // sign: 2.5 becomes 3, -2.5 becomes -3 and 2.4 becomes 2.
    return std::trunc(value < 0.0f ? value - 0.5f : value + 0.5f);
}

// True if either axis is a percentage. StackChild then doesn't move the child on the other axis
// either.
bool HasPercentPosition(const CVlmGuiWidget& child)
{
    if (!(child.GetBehaviorFlags() & CVlmGuiWidget::kBehaviorPercentPosition))
        return false;
    const SVlmGuiPositionPercentType* position = child.GetExtensionData().Find<SVlmGuiPositionPercentType>();
    return position && (position->value.percent[0] || position->value.percent[1]);
}

// Looks at the size alone, unlike ExcludePercentAxes, which also drops an axis for a percentage
// position.
bool HasPercentSize(const CVlmGuiWidget& child, int axis)
{
    if (!(child.GetBehaviorFlags() & CVlmGuiWidget::kBehaviorPercentSize))
        return false;
    const SVlmGuiSizePercentType* size = child.GetExtensionData().Find<SVlmGuiSizePercentType>();
    return size && size->value.percent[axis];
}

// Which part of an anchor lies on the cross axis: 0 near side, 1 far side, 2 centre.
enum ECrossSide
{
    SIDE_NEAR,
    SIDE_FAR,
    SIDE_CENTRE,
};

ECrossSide CrossSide(uint32_t anchor, int cross)
{
    const uint32_t far = cross == 0 ? kGuiAnchorRight : kGuiAnchorBottom;
    const uint32_t centre = cross == 0 ? kGuiAnchorHCenter : kGuiAnchorVCenter;
    // The far bit is tested before the centre bit and so wins if both are set. An anchor with
    // neither counts as near.
    if (anchor & far)
        return SIDE_FAR;
    if (anchor & centre)
        return SIDE_CENTRE;
    return SIDE_NEAR;
}

} // namespace

void CVlmGuiFlowContainer::SetDirection(VlmGui::EDirection direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    LayoutChildren();
}

void CVlmGuiFlowContainer::SetSpacing(float spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    LayoutChildren();
}

void CVlmGuiFlowContainer::SetReversed(bool reversed)
{
    if (reversed == m_reversed)
        return;
    m_reversed = reversed;
    LayoutChildren();
}

// EVENT_MOVE, which the base container answers with a pass, is left out: here StackChild moves the
// children itself.
bool CVlmGuiFlowContainer::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    switch (event.GetType())
    {
    case VlmGui::EVENT_SET_PARENT:
        // Tries to place just the new child behind the others; a refusal has changed nothing, so
        // the full pass can start afresh.
        if (!StackAppendedChild(widget))
            LayoutChildren();
        break;
    case VlmGui::EVENT_RESIZE:
        LayoutChildren();
        break;
    case VlmGui::EVENT_SHOW:
    case VlmGui::EVENT_HIDE:
        if (GetIgnoreInvisible())
            LayoutChildren();
        break;
    default:
        break;
    }
    return false;
}

bool CVlmGuiFlowContainer::SetProperty(const SVlmGuiProperty& property)
{
    static const int kDirection = LookupToken("direction");
    static const int kSpacing = LookupToken("spacing");
    static const int kRightToLeft = LookupToken("righttoleft");
    static const int kBottomToTop = LookupToken("bottomtotop");
    bool applied = false;
    // The return value tells whether the property was a margin at all, and applied whether it took
    // effect. Only the latter starts a pass and counts as success.
    if (ReadGuiMarginProperty(property, m_margins, applied))
    {
        if (applied)
            LayoutChildren();
        return applied;
    }
    if (property.tokenId == kDirection)
        return ApplyGuiPropertyValue<VlmGui::EDirection>(property, [this](VlmGui::EDirection value)
                                                         { SetDirection(value); });
    if (property.tokenId == kSpacing)
        return ApplyGuiPropertyValue<float>(property, [this](float value) { SetSpacing(value); });
    // Both names set the same flag whatever the direction; ApplyWidgetSettings reports a name that
    // doesn't fit it.
    if (property.tokenId == kRightToLeft || property.tokenId == kBottomToTop)
        return ApplyGuiPropertyValue<bool>(property, [this](bool value) { SetReversed(value); });
    return CVlmGuiContainer::SetProperty(property);
}

void CVlmGuiFlowContainer::OnChildRemoved(CVlmGuiChildEvent& event)
{
    CVlmGuiContainer::OnChildRemoved(event);
    // A container being destroyed loses every child in turn; restacking after each would cost n
    // squared for nothing.
    if (!IsInTeardown())
        LayoutChildren();
}

bool CVlmGuiFlowContainer::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                               SVlmGuiWidgetSettingsList* settings)
{
    static const int kRightToLeft = LookupToken("righttoleft");
    static const int kBottomToTop = LookupToken("bottomtotop");
    // Only the presence of the property counts: a mismatch is reported, the direction still holds.
    if ((description.HasProperty(kBottomToTop) && m_direction != VlmGui::DIRECTION_VERTICAL) ||
        (description.HasProperty(kRightToLeft) && m_direction != VlmGui::DIRECTION_HORIZONTAL))
        VLM_GUI_ERRORF(description, "Missmatch between direction and bottomtotop/righttoleft for widget '%s'",
                       GetName().c_str());
    return CVlmGuiContainer::ApplyWidgetSettings(description, settings);
}

float CVlmGuiFlowContainer::CrossRoom() const
{
    // Margins by side: left, right, top, bottom.
    return m_direction == VlmGui::DIRECTION_VERTICAL ? GetSize().x - m_margins[0]
                                                     : GetSize().y - m_margins[2];
}

// Places one child at the cursor and moves the cursor past it. All progress lives in end, so the
// full pass and StackAppendedChild share this step. A column with a top margin of 10, spacing 5
// and children 30 and 20 high puts them at 10 and 45 and leaves the cursor at 65. A hidden child
// that is skipped returns before the spacing and leaves end.first as it was.
void CVlmGuiFlowContainer::StackChild(CVlmGuiWidget* child, SStackEnd& end) const
{
    if (GetIgnoreInvisible() && child->IsHiddenBySelf())
        return;
    const int main = m_direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0;
    const int cross = 1 - main;
    const float crossLead = main == 0 ? m_margins[2] : m_margins[0];
    const float crossTotal = main == 0 ? m_margins[2] + m_margins[3] : m_margins[0] + m_margins[1];
    const float room = end.room;
    // Spacing lies only between consecutive children that take part.
    if (!end.first)
        end.cursor += m_spacing;
    end.first = false;
    const CVector2f& childSize = child->GetSize();
    if (!HasPercentPosition(*child))
    {
        const ECrossSide parentSide = CrossSide(child->GetParentAnchor(), cross);
        const ECrossSide widgetSide = CrossSide(child->GetWidgetAnchor(), cross);
        const float parentOffset = parentSide == SIDE_FAR      ? room
                                   : parentSide == SIDE_CENTRE ? Nearest(room * 0.5f)
                                                               : 0.0f;
        const float widgetOffset = widgetSide == SIDE_FAR      ? childSize[cross]
                                   : widgetSide == SIDE_CENTRE ? Nearest(childSize[cross] * 0.5f)
                                                               : 0.0f;
        // The far side is measured from the room's end, so the lead margin is taken off again.
        const float leadShare = parentSide == SIDE_FAR      ? crossLead
                                : parentSide == SIDE_CENTRE ? crossLead * 0.5f
                                                            : 0.0f;
        CVector2f topLeft;
        topLeft[main] = end.cursor;
        // For a column 200 wide with a left margin of 10, room is 190. A child 50 wide, with both
        // its anchors on the same side, lands at 10 when near, at 190 + 10 - 50 - 10 = 140 when
        // far, and at 95 + 10 - 25 - 5 = 75 when centred, which is the middle of the full 200.
        topLeft[cross] = parentOffset + crossLead - widgetOffset - leadShare;
        child->Move(topLeft);
    }
    // A child placed by percentage still takes its room along the line; one sized by percentage
    // follows the container and would feed its own length back into it.
    bool counts[2] = {true, true};
    // Only the cross flag is used below. The main flag would also drop a child for its percentage
    // position, and the next child would then overlap it.
    ExcludePercentAxes(*child, counts[0], counts[1]);
    if (!HasPercentSize(*child, main))
        end.cursor += childSize[main];
    // The margins are added inside the maximum: a child 50 wide between margins of 10 and 10 asks
    // for 70.
    if (counts[cross])
        end.size[cross] = std::max(end.size[cross], childSize[cross] + crossTotal);
}

void CVlmGuiFlowContainer::FinishStack(SStackEnd& end)
{
    const int main = m_direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0;
    const float trail = main == 0 ? m_margins[1] : m_margins[3];
    CVector2f size = end.size;
    // The trailing margin goes into the local size only. The saved cursor stays at the end of the
    // last child, so an appended child continues from there and not from behind the margin.
    size[main] = end.cursor + trail;
    const CVlmArray<CVlmGuiWidget*>& children = GetChildren();
    // Count and last describe the whole child list, including skipped children, because
    // StackAppendedChild compares them with that list.
    end.count = children.GetSize();
    end.last = end.count ? children[end.count - 1] : nullptr;
    // Kept before the resize: that may lay the container out again, which then keeps its own end.
    m_stackEnd = end;
    m_stackEnd.valid = true;
    Resize(size, GetWidgetAnchor(), true, true);
}

// Extends the saved stack by one child instead of placing all of them again. This holds only if
// the list is the old one plus this child at its end and the cross room is unchanged, since far
// and centred children were placed by that room. The count test comes first, so an empty list is
// refused before it is indexed.
bool CVlmGuiFlowContainer::StackAppendedChild(const CVlmGuiWidget* child)
{
    const CVlmArray<CVlmGuiWidget*>& children = GetChildren();
    const int count = children.GetSize();
    // Reversed, the new child comes first and every other one moves along.
    if (!m_stackEnd.valid || m_reversed || count != m_stackEnd.count + 1 || children[count - 1] != child ||
        (count > 1 && children[count - 2] != m_stackEnd.last) || CrossRoom() != m_stackEnd.room)
        return false;
    // Works on a copy; FinishStack stores it back as the new end.
    SStackEnd end = m_stackEnd;
    StackChild(children[count - 1], end);
    FinishStack(end);
    return true;
}

void CVlmGuiFlowContainer::LayoutChildren()
{
    // Counts full passes only; a child placed by StackAppendedChild doesn't raise it.
    ++m_restacks;
    const int main = m_direction == VlmGui::DIRECTION_VERTICAL ? 1 : 0;
    SStackEnd end;
    // Read once, before FinishStack resizes, so the cross positions of this pass refer to the size
    // the container has on entry.
    end.room = CrossRoom();
    end.cursor = main == 0 ? m_margins[0] : m_margins[2];
    const CVlmArray<CVlmGuiWidget*>& children = GetChildren();
    const int count = children.GetSize();
    // Reversing changes the order of the visits, not the way the cursor runs: three children are
    // taken as 2, 1, 0, and the last one added sits next to the leading margin.
    for (int step = 0; step < count; ++step)
        StackChild(children[m_reversed ? count - 1 - step : step], end);
    FinishStack(end);
}
