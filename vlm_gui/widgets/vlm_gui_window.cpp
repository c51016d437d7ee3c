/*
 * A left press sorts its point into a drag mode and stores the point and the starting size; mouse
 * moves read that mode to shift or resize the window, and a release clears it. Hit tests and
 * properties are shared with the window's look, which may be absent. Restacking on a click is
 * separate from dragging and follows its own setting. The sprite look at the end can answer the
 * window's hit test through a mask.
 */
#include "vlm_gui/widgets/vlm_gui_window.h"

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_event.h"

namespace
{

// Anchors that stay fixed while the opposite edges are dragged.
constexpr uint32_t kKeepBottomRight = kGuiAnchorRight | kGuiAnchorBottom;
constexpr uint32_t kKeepBottomLeft = kGuiAnchorLeft | kGuiAnchorBottom;
constexpr uint32_t kKeepTopRight = kGuiAnchorRight | kGuiAnchorTop;

bool IsWindowGeometryProperty(int32_t tokenId)
{
    static const int32_t size = LookupToken("size");
    static const int32_t scale = LookupToken("scale");
    static const int32_t alpha = LookupToken("alpha");
    return tokenId == size || tokenId == scale || tokenId == alpha;
}

} // namespace

CVlmGuiWindow::CVlmGuiWindow(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    // Clicks and scrolling never reach what lies behind a window.
    SetTransparent(false);
    SetMouseFilter(VlmGui::MOUSE_LEFT | VlmGui::MOUSE_RIGHT | VlmGui::MOUSE_MIDDLE | VlmGui::MOUSE_WHEEL);
}

bool CVlmGuiWindow::HitTest(const CVector2f& localPoint)
{
    const CVector2f& size = GetSize();
    // Half-open on both axes: in a window 200 wide, x = 0 hits and x = 200 misses. The negated
    // form makes a NaN coordinate miss as well.
    if (!(localPoint.x >= 0.0f && localPoint.x < size.x && localPoint.y >= 0.0f && localPoint.y < size.y))
        return false;
    CVlmGuiGfxType* gfxType = GetGfxType();
    return !gfxType || gfxType->HitTest(localPoint);
}

bool CVlmGuiWindow::HandleEvent(CVlmGuiEvent& event)
{
    if (IsEnabled())
        return CVlmGuiWidget::HandleEvent(event);
    switch (event.GetType())
    {
    case VlmGui::EVENT_MOUSE_MOVE:
    case VlmGui::EVENT_MOUSE_PRESS:
    case VlmGui::EVENT_MOUSE_RELEASE:
        // A drag under way when the window was disabled ends here, so enabling it again does not
        // resume from an old press point.
        m_dragMode = kDragNone;
        event.Accept();
        return true;
    case VlmGui::EVENT_MOUSE_DOUBLE_CLICK:
    case VlmGui::EVENT_MOUSE_WHEEL:
    case VlmGui::EVENT_KEY_PRESS:
    case VlmGui::EVENT_KEY_RELEASE:
        event.Accept();
        return true;
    default:
        return CVlmGuiWidget::HandleEvent(event);
    }
}

bool CVlmGuiWindow::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t resizable = LookupToken("resizable");
    static const int32_t movable = LookupToken("movable");
    static const int32_t reorder = LookupToken("reorder_on_mouse");
    bool taken;
    if (property.tokenId == resizable)
        taken = GetGuiPropertyValue(property, m_resizable);
    else if (property.tokenId == movable)
        taken = GetGuiPropertyValue(property, m_movable);
    else if (property.tokenId == reorder)
    {
        // Read into a local, so a failed read leaves the current setting alone. It is stored as a
        // plain integer: the enum's numbers have to agree with the kReorder constants.
        VlmGui::EReorderOnMouse value = VlmGui::REORDER_PRESS_TOP;
        taken = GetGuiPropertyValue(property, value);
        if (taken)
            m_reorderOnMouse = value;
    }
    else
        taken = CVlmGuiWidget::SetProperty(property);
    CVlmGuiGfxType* gfxType = GetGfxType();
    // Called ahead of the return, because inside `taken || ...` the look would miss each property
    // the window took.
    const bool lookTook = gfxType && gfxType->SetProperty(property);
    return taken || lookTook;
}

bool CVlmGuiWindow::GetProperty(SVlmGuiProperty& property)
{
    if (IsWindowGeometryProperty(property.tokenId))
        return CVlmGuiWidget::GetProperty(property);
    CVlmGuiGfxType* gfxType = GetGfxType();
    return gfxType && gfxType->GetProperty(property);
}

void CVlmGuiWindow::OnPressedWithin(bool onPress)
{
    // The phase picks which values can match: with kReorderReleaseTop a press does nothing and the
    // release raises the window.
    if (m_reorderOnMouse == (onPress ? kReorderPressTop : kReorderReleaseTop))
        StackTop();
    else if (m_reorderOnMouse == (onPress ? kReorderPressBottom : kReorderReleaseBottom))
        StackBottom();
}

CVector2f CVlmGuiWindow::MapToLocal(const CVector2f& globalPoint) const
{
    // With the origin at 100 and an accumulated scale of 2, a global x of 150 becomes 25. The
    // scale must not be 0.
    const CVector2f origin = MapToGlobal(CVector2f(0.0f, 0.0f));
    const float scale = GetAccumulatedScale();
    return CVector2f((globalPoint.x - origin.x) / scale, (globalPoint.y - origin.y) / scale);
}

// Corners combine two bits: at size 200 x 100 with the border of 10, (195, 5) gives kDragRight |
// kDragTop. Right and bottom are tested first, so they win where a tiny window's borders overlap.
uint32_t CVlmGuiWindow::GetPressZone(const CVector2f& local) const
{
    const CVector2f& size = GetSize();
    uint32_t zone = kDragNone;
    if (m_resizable)
    {
        uint32_t horizontal = kDragNone;
        if (local.x > size.x - m_border.x)
            horizontal = kDragRight;
        else if (local.x < m_border.x)
            horizontal = kDragLeft;
        zone = horizontal;
        if (local.y > size.y - m_border.y)
            zone = horizontal | kDragBottom;
        else if (local.y < m_border.y)
            zone = horizontal | kDragTop;
    }
    if (m_movable && zone == kDragNone)
        zone = kDragMove;
    return zone;
}

void CVlmGuiWindow::OnMousePress(CVlmGuiMouseEvent& event)
{
    if (event.button != VlmGui::MOUSE_LEFT)
    {
        event.Ignore();
        return;
    }
    m_pressPosition = event.position;
    m_startSize = GetSize();
    m_dragMode = GetPressZone(MapToLocal(m_pressPosition));
    event.Accept();
}

void CVlmGuiWindow::OnMouseMove(CVlmGuiMouseEvent& event)
{
    if (!(event.buttons & VlmGui::MOUSE_LEFT) || m_dragMode == kDragNone)
    {
        event.Ignore();
        return;
    }
    // Both points are mapped with the same current origin, which cancels out: the difference is
    // mouse travel in window units, even after the window has moved.
    const CVector2f pressLocal = MapToLocal(m_pressPosition);
    const CVector2f mouseLocal = MapToLocal(event.position);
    CVector2f delta(mouseLocal.x - pressLocal.x, mouseLocal.y - pressLocal.y);
    if (m_dragMode == kDragMove)
    {
        // The position is in the parent's units, so the window's own scale goes back in: at scale
        // 2 under an unscaled parent, 30 units of travel give a delta of 15 and a move of 30.
        const float scale = GetScale();
        const CVector2f& position = GetPosition();
        Move(CVector2f(position.x + delta.x * scale, position.y + delta.y * scale));
        // The position now includes this step, so the next delta has to start here.
        m_pressPosition = event.position;
        event.Accept();
        return;
    }
    // An axis without an edge bit keeps its size. Dragging the left edge 20 units left gives -20,
    // which is negated into 20 more width.
    if (!(m_dragMode & (kDragLeft | kDragRight)))
        delta.x = 0.0f;
    else if (m_dragMode & kDragLeft)
        delta.x = -delta.x;
    if (!(m_dragMode & (kDragTop | kDragBottom)))
        delta.y = 0.0f;
    else if (m_dragMode & kDragTop)
        delta.y = -delta.y;
    const bool left = m_dragMode & kDragLeft;
    const bool top = m_dragMode & kDragTop;
    uint32_t keep = kGuiAnchorTopLeft;
    if (left && top)
        keep = kKeepBottomRight;
    else if (top)
        keep = kKeepBottomLeft;
    else if (left)
        keep = kKeepTopRight;
    // The press position stays, so the size follows the distance from the press.
    Resize(CVector2f(m_startSize.x + delta.x, m_startSize.y + delta.y), keep, true, false);
    event.Accept();
}

void CVlmGuiWindow::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    // Read before the reset: any button's release ends the drag, but only the left one's is
    // accepted.
    const bool dragging = m_dragMode != kDragNone;
    m_dragMode = kDragNone;
    event.SetAccepted(event.button == VlmGui::MOUSE_LEFT && dragging);
}

bool CVlmGuiGfxTypeWindow::SetProperty(const SVlmGuiProperty& property)
{
    return SetGuiIntersectionMaskProperty(property, m_mask) || CVlmGuiGfxTypeImageSprite::SetProperty(property);
}

bool CVlmGuiGfxTypeWindow::HitTest(const CVector2f& point)
{
    return HitTestGuiIntersectionMask(m_mask.Get(), m_sprite, GetWidget(), point.x, point.y);
}
