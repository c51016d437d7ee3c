/*
 * Turns mouse input into an orbit camera: a target point with yaw, pitch and distance, from which
 * the eye is computed. A press chooses the drag mode, moves turn, pan or zoom by the pointer's
 * step since the last event, and a release ends the drag; the wheel changes only the distance.
 * Drag moves and wheel events finish in ApplyToView. Properties have to be set before
 * ApplyWidgetSettings, which derives the angles and distance from the two points they left.
 */
#include "karvanelib/graphics/gui_camera_control_widget.h"

#include <algorithm>
#include <cmath>

#include "karvanelib/graphics/gui_gfx_entity_view.h"
#include "vlm_gui/file/vlm_gui_value_template.h"
#include "vlm_gui/vlm_gui_event.h"

namespace
{

constexpr float kFullTurn = 6.2831855f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kWheelStep = 0.1f;
constexpr float kSmallestZoomStep = 0.1f;

bool IsFinite(const CVector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

CGuiCameraControlWidget::CGuiCameraControlWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    // The widget takes the mouse itself.
    SetTransparent(false);
}

bool CGuiCameraControlWidget::SetProperty(const SVlmGuiProperty& property)
{
    CVlmGuiGfxType* look = GetGfxType();
    const auto passOn = [&] { return look && look->SetProperty(property); };
    switch (property.tokenId)
    {
    case EntityViewToken::kCameraPosition:
    {
        const bool own = ApplyGuiProperty<CVector3f>(property, *this, &CGuiCameraControlWidget::SetPosition);
        // The look is asked first: with the operands the other way round, a value the widget took
        // would never reach it.
        return passOn() || own;
    }
    case EntityViewToken::kCameraLookAt:
    {
        const bool own = ApplyGuiProperty<CVector3f>(property, *this, &CGuiCameraControlWidget::SetLookAt);
        return passOn() || own;
    }
    case EntityViewToken::kCameraZoomLimits:
        return ApplyGuiProperty<CVector2f>(property, *this, &CGuiCameraControlWidget::SetZoomLimits);
    case EntityViewToken::kCameraFovYDegrees:
        if (const float* degrees = property.value.Get<float>())
        {
            SetFovYDegrees(*degrees);
            passOn();
            return true;
        }
        return passOn();
    default:
        if (CVlmGuiWidget::SetProperty(property))
            return true;
        return passOn();
    }
}

void CGuiCameraControlWidget::SetZoomLimits(CVector2f limits)
{
    m_zoomMinimum = limits.x;
    m_zoomMaximum = limits.y;
}

void CGuiCameraControlWidget::SetFovYDegrees(float degrees)
{
    // A NaN stays out of the pan factor: the clamp would let it through.
    if (std::isnan(degrees))
        return;
    // 45 degrees give a factor of 1, the field's default; the limit of 89 keeps the tangent near
    // 57, short of its pole at 90.
    m_panFactor = std::tan(std::clamp(degrees, 1.0f, 89.0f) * kRadiansPerDegree);
}

// With the default limits 0.5 becomes 1 and 250 becomes 100. A NaN fails both comparisons and is
// returned as it is, so callers check the result before they store it.
float CGuiCameraControlWidget::ClampDistance(float distance) const
{
    if (distance < m_zoomMinimum)
        return m_zoomMinimum;
    return std::min(distance, m_zoomMaximum);
}

// The direction has length 1, so m_distance alone sets how far the eye is from the target. Yaw 0
// and pitch 0 put it on the +z side; a negative pitch raises y.
CVector3f CGuiCameraControlWidget::GetEyePosition() const
{
    const float flat = std::cos(m_pitch);
    return m_target +
           CVector3f(-std::sin(m_yaw) * flat, -std::sin(m_pitch), std::cos(m_yaw) * flat) * m_distance;
}

void CGuiCameraControlWidget::ApplyToView()
{
    m_position = GetEyePosition();
    if (CGuiGfxEntityView* view = dynamic_cast<CGuiGfxEntityView*>(GetGfxType()))
    {
        view->SetCameraPosition(m_position);
        view->SetCameraLookAt(m_target);
    }
}

void CGuiCameraControlWidget::OnMousePress(CVlmGuiMouseEvent& event)
{
    if (m_dragMode != DRAG_NONE)
        return;
    if (event.modifiers & VlmGui::MODIFIER_ALT)
    {
        if (event.button == VlmGui::MOUSE_LEFT)
            m_dragMode = DRAG_ROTATE;
        else if (event.button == VlmGui::MOUSE_RIGHT)
            m_dragMode = DRAG_ZOOM;
        else if (event.button == VlmGui::MOUSE_MIDDLE)
            m_dragMode = DRAG_PAN;
    }
    else if (event.button == VlmGui::MOUSE_LEFT)
        m_dragMode = DRAG_ROTATE;
    else if (event.button == VlmGui::MOUSE_RIGHT)
        m_dragMode = DRAG_PAN;
    m_lastMousePosition = event.position;
    event.Accept();
}

void CGuiCameraControlWidget::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    m_dragMode = DRAG_NONE;
    event.Accept();
}

void CGuiCameraControlWidget::OnMouseMove(CVlmGuiMouseEvent& event)
{
    if (m_dragMode == DRAG_NONE)
    {
        event.Ignore();
        return;
    }
    const float dx = event.position.x - m_lastMousePosition.x;
    const float dy = event.position.y - m_lastMousePosition.y;
    // Angles and panning are scaled by the height; without one they have no scale and stay.
    const float height = GetSize().y;
    const bool scaled = height > 0.0f;
    if (m_dragMode == DRAG_ROTATE && scaled)
    {
        // std::remainder wraps in one step however far the drag went.
        const float yaw = std::remainder(m_yaw - dx * kFullTurn / height, kFullTurn);
        // The full height stands for a full turn. At height 400 a dy of 100 takes 1.5708 off the
        // pitch; from 0 that is clamped to -1.5697963, just short of straight above the target.
        const float pitch = std::clamp(m_pitch - dy * kFullTurn / height, -kPitchLimit, kPitchLimit);
        if (std::isfinite(yaw))
            m_yaw = yaw;
        if (std::isfinite(pitch))
            m_pitch = pitch;
    }
    else if (m_dragMode == DRAG_PAN && scaled)
    {
        const CVector3f forward = m_target - GetEyePosition();
        const CVector3f right = NormalizeVector3(CVector3f(forward.z, 0.0f, -forward.x));
        // The usual cross product makes this vector point towards lower y, so a positive dy raises
        // the target in the subtraction below.
        const CVector3f up = NormalizeVector3(Cross(right, forward));
        // At distance 10, factor 1 and height 500, one unit of drag moves the target by 0.02.
        const float step = m_distance * m_panFactor / height;
        const CVector3f target = m_target - up * (dy * step) - right * (dx * step);
        if (IsFinite(target))
            m_target = target;
    }
    else if (m_dragMode == DRAG_ZOOM)
    {
        // Steps shrink with the distance down to a floor: with a maximum of 100, one unit changes
        // a distance of 50 by 0.5 and one of 5 by 0.1.
        const float factor = std::max(m_distance / m_zoomMaximum, kSmallestZoomStep);
        const float distance = ClampDistance(m_distance - factor * dy);
        if (std::isfinite(distance))
            m_distance = distance;
    }
    m_lastMousePosition = event.position;
    ApplyToView();
    event.Accept();
}

void CGuiCameraControlWidget::OnMouseWheel(CVlmGuiMouseWheelEvent& event)
{
    // One step in takes 10 to 9, and one step back out gives 9.9. Ten steps in one event give
    // zero, which the default limits raise to 1.
    const float distance = ClampDistance((1.0f - static_cast<float>(event.wheel) * kWheelStep) * m_distance);
    if (std::isfinite(distance))
        m_distance = distance;
    ApplyToView();
    event.Accept();
}

bool CGuiCameraControlWidget::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                                  SVlmGuiWidgetSettingsList* settings)
{
    CVlmGuiGfxType* look = GetGfxType();
    const bool result = look ? look->ApplyWidgetSettings(description, settings) : true;
    CVlmGuiWidget::ApplyWidgetSettings(description, settings);
    // Inverts GetEyePosition: an offset of (0, 0, 5) gives yaw 0, pitch 0 and distance 5.
    const CVector3f d = m_position - m_target;
    const float yaw = std::atan2(d.z, d.x) - kQuarterTurn;
    const float pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
    const float distance = ClampDistance(d.Length());
    // All three or none, so a NaN in either point leaves the former orbit whole.
    if (std::isfinite(yaw) && std::isfinite(pitch) && std::isfinite(distance))
    {
        m_yaw = yaw;
        m_pitch = pitch;
        m_distance = distance;
    }
    return result;
}
