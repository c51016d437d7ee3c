// Placing, sizing, scaling and mapping widgets, and hit testing.
#include <algorithm>

#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_event_filter.h"
#include "vlm_gui/vlm_gui_widget.h"

namespace
{

// The divisor is a widget's scale and must not be zero.
CVector2f Divide(const CVector2f& vector, float divisor)
{
    return {vector.x / divisor, vector.y / divisor};
}

} // namespace

CVector2f CVlmGuiWidget::GetParentSize() const
{
    return m_parent ? m_parent->m_size : CVector2f();
}

// The anchored position is the distance from the parent's anchor point to the widget's. With
// anchor offsets of (200, 100) in the parent and (40, 20) in the widget, a top left of (150, 70)
// gives (-10, -10). TopLeftFromAnchored is the exact reverse, so the two must change together.
CVector2f CVlmGuiWidget::AnchoredFromTopLeft(const CVector2f& topLeft, uint32_t widgetAnchor,
                                             const CVector2f& size) const
{
    return topLeft + GetGuiAnchorOffset(widgetAnchor, size) -
           GetGuiAnchorOffset(m_parentAnchor, GetParentSize());
}

CVector2f CVlmGuiWidget::TopLeftFromAnchored(const CVector2f& anchored, uint32_t widgetAnchor,
                                             const CVector2f& size) const
{
    return anchored + GetGuiAnchorOffset(m_parentAnchor, GetParentSize()) -
           GetGuiAnchorOffset(widgetAnchor, size);
}

// The anchor applies to this call only; m_widgetAnchor is not changed.
void CVlmGuiWidget::SetPosition(const CVector2f& anchoredPosition, uint32_t widgetAnchor, bool dropPercent)
{
    if (dropPercent)
        DropPercentPosition();
    Move(TopLeftFromAnchored(anchoredPosition, widgetAnchor, m_size));
}

CVector2f CVlmGuiWidget::GetAnchoredPosition() const
{
    return AnchoredFromTopLeft(m_position, m_widgetAnchor, m_size);
}

void CVlmGuiWidget::Move(const CVector2f& topLeft)
{
    if (topLeft == m_position)
        return;
    m_context->RequestRedraw();
    // Both events are built while m_position still holds the old value, and sent once it holds the
    // new one. An unchanged position sends nothing.
    CVlmGuiMoveEvent move(VlmGui::EVENT_MOVE, topLeft, m_position);
    CVlmGuiMoveEvent parentMoved(VlmGui::EVENT_PARENT_MOVED, topLeft, m_position);
    m_position = topLeft;
    m_requestedPosition = topLeft;
    SendToSelf(move);
    OnParentMoved(parentMoved);
}

// No event and no redraw request. Resize, which uses it for children, has already requested the
// redraw.
void CVlmGuiWidget::SetTopLeftSilently(const CVector2f& topLeft)
{
    m_position = topLeft;
    m_requestedPosition = topLeft;
}

void CVlmGuiWidget::Resize(const CVector2f& size, uint32_t anchor, bool dropPercent, bool updateHint)
{
    const CVector2f minimum = GetMinimumSize();
    const CVector2f maximum = GetMaximumSize();
    CVector2f clamped;
    // The minimum is tested first and wins over a smaller maximum: size 5 with minimum 10 and
    // maximum 8 gives 10.
    for (int i = 0; i < 2; ++i)
        clamped[i] = size[i] < minimum[i] ? minimum[i] : std::min(size[i], maximum[i]);

    if (clamped == m_size)
    {
        if (dropPercent)
            DropPercentSize();
        return;
    }
    m_context->RequestRedraw();
    const CVector2f oldSize = m_size;
    CVlmGuiResizeEvent event(clamped, oldSize, anchor);
    m_size = clamped;

    // Keeps the anchor point in place: measured with the old size, put back with the new one. If
    // the anchor's x offset grows from 100 to 150, a left edge of 20 becomes -30 and the point
    // stays at 120. So m_size must be set before this.
    if (anchor != kGuiAnchorTopLeft)
        SetPosition(AnchoredFromTopLeft(m_position, anchor, oldSize), anchor, true);

    for (int i = 0; m_farAnchoredChildren && i < m_children.GetSize(); ++i)
    {
        CVlmGuiWidget* child = m_children[i];
        if (child->m_parentAnchor == kGuiAnchorTopLeft)
            continue;
        // The child's anchored position, measured against this widget's old size, stays.
        const CVector2f childSize = child->m_size;
        // A child at x 150 whose parent anchor offset goes from 200 to 260 ends at 210, as far
        // from that anchor as before.
        const CVector2f anchored = child->m_position + GetGuiAnchorOffset(child->m_widgetAnchor, childSize) -
                                   GetGuiAnchorOffset(child->m_parentAnchor, oldSize);
        child->SetTopLeftSilently(anchored + GetGuiAnchorOffset(child->m_parentAnchor, m_size) -
                                  GetGuiAnchorOffset(child->m_widgetAnchor, childSize));
        child->DropPercentPosition();
    }

    // Sent after this widget and its children are placed, so handlers see the finished layout. The
    // hint below reads m_size afresh, so it also takes in a resize made by a handler.
    SendToSelf(event);
    if (updateHint)
        SetSizeHint(m_size);
    if (dropPercent)
        DropPercentSize();
}

void CVlmGuiWidget::DropPercentPosition()
{
    // The percent value and its filter helper come with the percent properties.
    SetBit(m_behaviorFlags, kBehaviorPercentPosition, false);
}

void CVlmGuiWidget::DropPercentSize()
{
    SetBit(m_behaviorFlags, kBehaviorPercentSize, false);
}

// m_position belongs to the unscaled size. Scaling keeps the widget's anchor point still: with an
// anchor offset of 100, x 50 and scale 0.5, the offset shrinks to 50 and the scaled left edge is
// 100. With both anchors top left there is nothing to correct.
CVector2f CVlmGuiWidget::GetScaledPosition() const
{
    if (m_parentAnchor == kGuiAnchorTopLeft && m_widgetAnchor == kGuiAnchorTopLeft)
        return m_position;
    return TopLeftFromAnchored(GetAnchoredPosition(), m_widgetAnchor, m_size * m_scale);
}

// Works outwards, scaling before shifting at each level. Point 10 at scale 2 and position 5 gives
// 25; a parent at scale 2 and position 100 makes it 150.
CVector2f CVlmGuiWidget::MapToGlobal(const CVector2f& point) const
{
    CVector2f result = GetScaledPosition() + point * m_scale;
    for (const CVlmGuiWidget* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent)
        result = ancestor->GetScaledPosition() + result * ancestor->m_scale;
    return result;
}

// Reverses MapToGlobal in one step: in that example the origin maps to 110 and the accumulated
// scale is 4, so 150 gives (150 - 110) / 4 = 10. It needs m_inheritedScale to match the product of
// the ancestors' scales.
CVector2f CVlmGuiWidget::MapFromGlobal(const CVector2f& point) const
{
    return Divide(point - MapToGlobal({0.0f, 0.0f}), GetAccumulatedScale());
}

CVector2f CVlmGuiWidget::MapFromGlobalToParent(const CVector2f& point) const
{
    return GetScaledPosition() + MapFromGlobal(point) * m_scale;
}

CVector2f CVlmGuiWidget::ScaleToGlobal(const CVector2f& vector) const
{
    return vector * GetAccumulatedScale();
}

float CVlmGuiWidget::GetAccumulatedScale() const
{
    return m_parent ? m_scale * m_inheritedScale : m_scale;
}

SVlmGuiRect CVlmGuiWidget::GetGlobalRect() const
{
    const CVector2f topLeft = MapToGlobal({0.0f, 0.0f});
    const CVector2f size = ScaleToGlobal(m_size);
    return {topLeft.x, topLeft.y, size.x, size.y};
}

// Starts from the screen and narrows it by each clipping widget up to the first popup; that
// popup's own clip counts, its ancestors' do not. Where the areas do not meet, width or height
// comes out negative.
SVlmGuiRect CVlmGuiWidget::GetClippedGlobalRect() const
{
    const CVector2f& screen = m_context->GetScreenSize();
    float left = 0.0f, top = 0.0f, right = screen.x, bottom = screen.y;
    for (const CVlmGuiWidget* widget = this; widget; widget = widget->m_parent)
    {
        if (widget->m_stateFlags & kStateClipsChildren)
        {
            const SVlmGuiRect rect = widget->GetGlobalRect();
            left = std::max(left, rect.x);
            top = std::max(top, rect.y);
            right = std::min(right, rect.x + rect.width);
            bottom = std::min(bottom, rect.y + rect.height);
        }
        if (widget->m_behaviorFlags & kBehaviorPopup)
            break;
    }
    return {left, top, right - left, bottom - top};
}

void CVlmGuiWidget::SetScale(float scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    UpdateGfxTypeScale();
    for (CVlmGuiWidget* child : m_children)
        child->SetInheritedScale(m_inheritedScale * m_scale);
}

// Passes the product down the subtree and stops at a widget whose value is unchanged, whose
// descendants must therefore already be in step.
void CVlmGuiWidget::SetInheritedScale(float scale)
{
    if (scale == m_inheritedScale)
        return;
    m_inheritedScale = scale;
    UpdateGfxTypeScale();
    for (CVlmGuiWidget* child : m_children)
        child->SetInheritedScale(m_scale * m_inheritedScale);
}

// A widget 100 wide drawn 50 wide from x 10 turns a rect at x 20, width 40 into x 20, width 20. A
// zero size returns early to avoid dividing by it.
SVlmGuiRect CVlmGuiWidget::MapWidgetRectToDrawRect(const SVlmGuiRect& drawRect, const CVlmGuiWidget& widget,
                                                   const SVlmGuiRect& rect)
{
    const CVector2f& size = widget.m_size;
    if (size.x == 0.0f || size.y == 0.0f)
        return {drawRect.x, drawRect.y, 0.0f, 0.0f};
    const float sx = drawRect.width / size.x;
    const float sy = drawRect.height / size.y;
    return {drawRect.x + rect.x * sx, drawRect.y + rect.y * sy, rect.width * sx, rect.height * sy};
}

// The point is in this widget's own unscaled coordinates and is converted again for each child.
// Later children are tried first, and children before their parent. Lifting the bounds only lets
// the search go on into children; a widget is returned only if the point hits it. A transparent
// widget can still return a child.
CVlmGuiWidget* CVlmGuiWidget::GetWidgetAt(const CVector2f& point, bool includeTransparent, bool ignoreBounds)
{
    if (!IsVisible())
        return nullptr;
    if (!m_allowOutside && !ignoreBounds && !HitTest(point))
        return nullptr;
    for (int i = m_children.GetSize() - 1; i >= 0; --i)
    {
        CVlmGuiWidget* child = m_children[i];
        if (CVlmGuiWidget* hit = child->GetWidgetAt(
                Divide(point - child->GetScaledPosition(), child->m_scale), includeTransparent, ignoreBounds))
            return hit;
    }
    if (HitTest(point) && (!IsTransparent() || includeTransparent))
        return this;
    return nullptr;
}

void CVlmGuiWidget::CollectWidgetsAt(CVlmArray<CVlmGuiWidget*>& list, const CVector2f& point,
                                     bool includeTransparent, bool ignoreBounds)
{
    CollectWidgetsAtLocal(list, MapFromGlobal(point), includeTransparent, ignoreBounds);
}

// Same walk as GetWidgetAt, but it does not stop at a hit: the list receives later children first
// and each widget after its descendants.
void CVlmGuiWidget::CollectWidgetsAtLocal(CVlmArray<CVlmGuiWidget*>& list, const CVector2f& localPoint,
                                          bool includeTransparent, bool ignoreBounds)
{
    if (!IsVisible())
        return;
    const bool inside = HitTest(localPoint);
    if (!m_allowOutside && !ignoreBounds && !inside)
        return;
    for (int i = m_children.GetSize() - 1; i >= 0; --i)
    {
        CVlmGuiWidget* child = m_children[i];
        child->CollectWidgetsAtLocal(list, Divide(localPoint - child->GetScaledPosition(), child->m_scale),
                                     includeTransparent, ignoreBounds);
    }
    if (inside && (!IsTransparent() || includeTransparent))
        list.Add(this);
}

namespace
{

// Percent components as fractions of the parent's size; whether any component was one.
bool PercentToPixels(const CVlmGuiPercentValue<2>& value, const CVector2f& parentSize, CVector2f& pixels)
{
    bool percent = false;
    for (int i = 0; i < 2; ++i)
    {
        // Each axis is decided separately: 0.5 as percent in a parent 400 wide gives 200, while
        // the other axis may be plain pixels.
        pixels[i] = value.percent[i] ? value.values[i] * parentSize[i] : value.values[i];
        percent |= value.percent[i];
    }
    return percent;
}

template <typename THelper, typename TSetting>
void KeepPercentValue(CVlmGuiWidget* widget, const CVlmGuiPercentValue<2>& value)
{
    CVlmAnyArray& data = widget->GetExtensionData();
    data.GetOrCreate<TSetting>()->value = value;
    // The value is replaced each time, but the helper is created only once per widget and kept in
    // the extension data.
    if (!data.Find<CVlmGuiWidgetEventFilterWrapper<THelper>>())
        data.Set(CVlmGuiWidgetEventFilterWrapper<THelper>{CVlmPtr<THelper>(new THelper(widget))});
}

} // namespace

void CVlmGuiWidget::SetPercentSize(const CVlmGuiPercentValue<2>& value)
{
    CVector2f pixels;
    const bool percent = PercentToPixels(value, GetParentSize(), pixels);
    // Pixel values drop the percent setting, percent values keep it. Without a parent the percent
    // parts come to 0 and nothing is stored to follow later.
    Resize(pixels, m_widgetAnchor, !percent, true);
    if (!percent || !m_parent)
        return;
    KeepPercentValue<CVlmGuiSizePercentEventFilterHelper, SVlmGuiSizePercentType>(this, value);
    SetBit(m_behaviorFlags, kBehaviorPercentSize, true);
}

void CVlmGuiWidget::SetPercentPosition(const CVlmGuiPercentValue<2>& value)
{
    CVector2f pixels;
    const bool percent = PercentToPixels(value, GetParentSize(), pixels);
    SetPosition(pixels, m_widgetAnchor, !percent);
    if (!percent || !m_parent)
        return;
    KeepPercentValue<CVlmGuiPositionPercentEventFilterHelper, SVlmGuiPositionPercentType>(this, value);
    // Set after SetPosition, once the value and its helper are stored.
    SetBit(m_behaviorFlags, kBehaviorPercentPosition, true);
}

// The wrapper's presence is the setting itself, so switching on twice keeps the first helper.
void CVlmGuiWidget::SetResizeParent(bool on)
{
    using TWrapper = CVlmGuiWidgetEventFilterWrapper<CVlmGuiWidgetResizeParentEventFilterHelper>;
    if (!on)
    {
        m_extensionData.Remove<TWrapper>();
        return;
    }
    if (!m_extensionData.Find<TWrapper>())
        m_extensionData.Set(TWrapper{CVlmPtr<CVlmGuiWidgetResizeParentEventFilterHelper>(
            new CVlmGuiWidgetResizeParentEventFilterHelper(this))});
}
