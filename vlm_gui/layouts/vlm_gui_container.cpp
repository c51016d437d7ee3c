// The container's child watching and its fitting pass.
#include "vlm_gui/layouts/vlm_gui_container.h"

#include <algorithm>

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{

// Bits 0 to 2 hold the horizontal part of an anchor and bits 4 to 6 the vertical part (112 is
// 0x70). Each part has to be masked out before it is compared, or the other axis's bits would make
// the comparison fail.
constexpr uint32_t kAnchorHorizontalMask = 7;
constexpr uint32_t kAnchorVerticalMask = 112;

} // namespace

void CVlmGuiContainer::SetIgnoreInvisible(bool ignore)
{
    if (ignore == m_ignoreInvisible)
        return;
    m_ignoreInvisible = ignore;
    LayoutChildren();
}

// Only ever clears the flags, so the caller must set both to true first. Size and position are
// checked in turn and either is enough to drop an axis: a width of 50 percent with a fixed height
// clears countX and leaves countY alone.
void CVlmGuiContainer::ExcludePercentAxes(const CVlmGuiWidget& child, bool& countX, bool& countY)
{
    const auto exclude = [&](const CVlmGuiPercentValue<2>& value)
    {
        if (value.percent[0])
            countX = false;
        if (value.percent[1])
            countY = false;
    };
    const uint8_t flags = child.GetBehaviorFlags();
    if (flags & kBehaviorPercentSize)
        if (const SVlmGuiSizePercentType* size = child.GetExtensionData().Find<SVlmGuiSizePercentType>())
            exclude(size->value);
    if (flags & kBehaviorPercentPosition)
        if (const SVlmGuiPositionPercentType* position =
                child.GetExtensionData().Find<SVlmGuiPositionPercentType>())
            exclude(position->value);
}

bool CVlmGuiContainer::Filter(CVlmGuiWidget*, CVlmGuiEvent& event, uint64_t)
{
    switch (event.GetType())
    {
    case VlmGui::EVENT_SET_PARENT:
    case VlmGui::EVENT_MOVE:
    case VlmGui::EVENT_RESIZE:
        LayoutChildren();
        break;
    case VlmGui::EVENT_SHOW:
    case VlmGui::EVENT_HIDE:
        // With the setting off, hidden children count towards the extent as well, so showing or
        // hiding one changes nothing here.
        if (m_ignoreInvisible)
            LayoutChildren();
        break;
    default:
        break;
    }
    // A child's events are only watched, never taken.
    return false;
}

bool CVlmGuiContainer::SetProperty(const SVlmGuiProperty& property)
{
    static const int kTokenSize = LookupToken("size");
    static const int kTokenIgnoreInvisible = LookupToken("ignoreinvisible");
    if (property.tokenId == kTokenSize)
    {
        // Reported, not refused: the size holds until the next fitting pass replaces it.
        VLM_GUI_ERROR(property,
                      "You should not set a size on a container! Containers resize to contain all of "
                      "their children.");
        return CVlmGuiWidget::SetProperty(property);
    }
    if (property.tokenId == kTokenIgnoreInvisible)
    {
        bool ignore = true;
        // A value that can't be read returns before the setter, so the current setting stays and
        // no pass runs.
        if (!GetGuiPropertyValue(property, ignore))
            return false;
        SetIgnoreInvisible(ignore);
        return true;
    }
    return CVlmGuiWidget::SetProperty(property);
}

void CVlmGuiContainer::OnChildAdded(CVlmGuiChildEvent& event)
{
    // Adding only starts the watching. The fit itself comes from Filter, once the child reports an
    // event such as EVENT_SET_PARENT.
    event.child->AddEventFilter(this);
}

void CVlmGuiContainer::OnChildRemoved(CVlmGuiChildEvent& event)
{
    GetContext()->RemoveEventFilter(event.child, this, kGuiAllFilterHandles);
}

// Takes the largest reach of the counted children on each axis, then resizes to it. With a
// left-anchored child at x 10 and 50 wide, and a right-anchored one 80 wide, the first reaches 60
// and the second asks for 80, so the width becomes 80.
void CVlmGuiContainer::LayoutChildren()
{
    CVector2f extent;
    for (CVlmGuiWidget* child : GetChildren())
    {
        if (m_ignoreInvisible && !child->IsVisible())
            continue;
        // The child's own position relative to its anchors, against this container's size.
        const CVector2f anchored = child->GetAnchoredPosition();
        const CVector2f& size = child->GetSize();
        bool countX = true;
        bool countY = true;
        // The axes are judged apart, so a child whose width is a percentage still adds its height.
        ExcludePercentAxes(*child, countX, countY);
        // A child anchored to the right, bottom or centre adds its extent, not its offset.
        if (countX)
        {
            const bool left = (child->GetParentAnchor() & kAnchorHorizontalMask) == kGuiAnchorLeft;
            extent.x = std::max(extent.x, (left ? anchored.x : 0.0f) + size.x);
        }
        if (countY)
        {
            const bool top = (child->GetParentAnchor() & kAnchorVerticalMask) == kGuiAnchorTop;
            extent.y = std::max(extent.y, size.y + (top ? anchored.y : 0.0f));
        }
    }
    Resize(extent, GetWidgetAnchor(), true, true);
}
