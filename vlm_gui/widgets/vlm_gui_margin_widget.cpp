/*
 * Keeps inner margins for a parent widget in two ways: a change of the margins moves every child
 * by the difference, and children sized in percent are shrunk once they reach past the inner area.
 * Margin properties end in SetMargins, which shifts first and fits afterwards. Each child is
 * filtered from the time it is added, so a later move or resize of it runs the fit again.
 */
#include "vlm_gui/widgets/vlm_gui_margin_widget.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_event.h"

namespace
{

// The shift of an anchored coordinate when the margins on its low and high side grow by the deltas.
// A centred child keeps to the centre of the inner area.
float ShiftForAnchor(uint32_t anchor, uint32_t low, uint32_t high, float lowDelta, float highDelta)
{
    // The low side wins when both are anchored. If the low margin grows by 10 and the high one by
    // 4, a low anchored child shifts by 10, a high anchored one by -4 and a centred one by (10 -
    // 4) / 2 = 3.
    if (anchor & low)
        return lowDelta;
    if (anchor & high)
        return -highDelta;
    return (lowDelta - highDelta) * 0.5f;
}

} // namespace

void CVlmGuiMarginWidget::SetMargins(const SMargins& margins)
{
    // m_margins has to hold the old values until this loop is done, since the deltas are taken
    // against it. That is also why the fit below gets the new margins as an argument.
    for (CVlmGuiWidget* child : GetChildren())
    {
        const uint32_t anchor = child->GetParentAnchor();
        CVector2f anchored = child->GetAnchoredPosition();
        anchored.x += ShiftForAnchor(anchor, kGuiAnchorLeft, kGuiAnchorRight, margins.left - m_margins.left,
                                     margins.right - m_margins.right);
        anchored.y += ShiftForAnchor(anchor, kGuiAnchorTop, kGuiAnchorBottom, margins.top - m_margins.top,
                                     margins.bottom - m_margins.bottom);
        child->SetPosition(anchored, child->GetWidgetAnchor(), false);
    }
    FitChildren(margins);
    m_margins = margins;
}

void CVlmGuiMarginWidget::FitChildren(const SMargins& margins)
{
    const CVector2f& size = GetSize();
    // With no width or height yet, positive margins would make the inner area negative.
    if (size.x == 0.0f || size.y == 0.0f)
        return;
    const CVector2f inner(size.x - margins.left - margins.right, size.y - margins.top - margins.bottom);
    for (CVlmGuiWidget* child : GetChildren())
    {
        if (!(child->GetBehaviorFlags() & kBehaviorPercentSize))
            continue;
        const CVector2f anchored = child->GetAnchoredPosition();
        const CVector2f& childSize = child->GetSize();
        // The position counts in the test but not in the new size, and each axis is capped on its
        // own. In a widget 100 wide with margins of 10 on both sides the inner width is 80, so a
        // child 100 wide becomes 80 wide, while a height that already fits is kept.
        if (anchored.x + childSize.x > inner.x || anchored.y + childSize.y > inner.y)
            child->Resize(CVector2f(std::min(childSize.x, inner.x), std::min(childSize.y, inner.y)),
                          child->GetWidgetAnchor(), false, false);
    }
}

bool CVlmGuiMarginWidget::Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t)
{
    if (event.GetType() == VlmGui::EVENT_MOVE || event.GetType() == VlmGui::EVENT_RESIZE)
        FitChildren(m_margins);
    return false;
}

bool CVlmGuiMarginWidget::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t margin = LookupToken("margin");
    static const int32_t left = LookupToken("margin_left");
    static const int32_t right = LookupToken("margin_right");
    static const int32_t top = LookupToken("margin_top");
    static const int32_t bottom = LookupToken("margin_bottom");
    // Working on a copy keeps the sides the property does not name, and a value that cannot be
    // read leaves the margins untouched.
    SMargins margins = m_margins;
    if (property.tokenId == margin)
    {
        CVector2f value;
        if (!GetGuiPropertyValue(property, value))
            return false;
        margins.left = margins.right = value.x;
        margins.top = margins.bottom = value.y;
    }
    else if (property.tokenId == left || property.tokenId == right || property.tokenId == top ||
             property.tokenId == bottom)
    {
        float value = 0.0f;
        if (!GetGuiPropertyValue(property, value))
            return false;
        float& component = property.tokenId == left    ? margins.left
                           : property.tokenId == right ? margins.right
                           : property.tokenId == top   ? margins.top
                                                       : margins.bottom;
        component = value;
    }
    else
        return CVlmGuiWidget::SetProperty(property);
    SetMargins(margins);
    return true;
}

void CVlmGuiMarginWidget::OnResize(CVlmGuiResizeEvent& event)
{
    CVlmGuiWidget::OnResize(event);
    // The margins are the same as before, so children are only capped here, not shifted.
    FitChildren(m_margins);
}

void CVlmGuiMarginWidget::OnChildAdded(CVlmGuiChildEvent& event)
{
    event.child->AddEventFilter(this);
}

void CVlmGuiMarginWidget::OnChildRemoved(CVlmGuiChildEvent& event)
{
    // Without this, moves and resizes of a child that has left would still start a fit here.
    GetContext()->RemoveEventFilter(event.child, this, kGuiAllFilterHandles);
}
