// CGuiCameraControlWidget, the widget `cameracontrolwidget`: an orbit camera (target, yaw, pitch,
// distance) that mouse drags and the wheel turn, pan and zoom, handed to its entity view after
// every change.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_widget.h"

class CGuiCameraControlWidget : public CVlmGuiWidget
{
public:
    enum EDragMode : int32_t
    {
        DRAG_NONE = 0,
        DRAG_ROTATE = 1,
        DRAG_PAN = 2,
        DRAG_ZOOM = 3,
    };

    // A right angle less 0.001: the eye never reaches the poles, where the view would turn over.
    static constexpr float kPitchLimit = 1.5697963f;

    CGuiCameraControlWidget(CVlmGuiContext* context, SVlmGuiDebugData* debugData);

    // Camera points and the field of view are also handed to the look; the zoom limits are the
    // widget's own.
    bool SetProperty(const SVlmGuiProperty& property) override;
    void OnMouseMove(CVlmGuiMouseEvent& event) override;
    // Left rotates, right pans; with Alt, right zooms and middle pans. Ignored during a drag.
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;
    // A positive step count moves the eye closer, by a tenth of the distance per step.
    void OnMouseWheel(CVlmGuiMouseWheelEvent& event) override;
    // After the description's properties: the orbit starts from camera_position and camera_look_at.
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;

    void SetPosition(CVector3f position) { m_position = position; }
    void SetLookAt(CVector3f target) { m_target = target; }
    // The current distance is not clamped again.
    void SetZoomLimits(CVector2f limits);
    // Clamped to 1 to 89 degrees.
    void SetFovYDegrees(float degrees);

    CVector3f GetEyePosition() const;
    // Hands the eye and the target to the widget's entity view, when it has one.
    void ApplyToView();

    float GetYaw() const { return m_yaw; }
    float GetPitch() const { return m_pitch; }
    float GetDistance() const { return m_distance; }
    float GetPanFactor() const { return m_panFactor; }
    const CVector3f& GetTarget() const { return m_target; }
    const CVector3f& GetPosition() const { return m_position; }
    int32_t GetDragMode() const { return m_dragMode; }
    const CVector2f& GetLastMousePosition() const { return m_lastMousePosition; }

private:
    float ClampDistance(float distance) const;

    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    float m_distance = 1.0f;
    float m_panFactor = 1.0f;
    CVector3f m_target;
    CVector3f m_position;
    CVector2f m_lastMousePosition;
    float m_zoomMinimum = 1.0f;
    float m_zoomMaximum = 100.0f;
    int32_t m_dragMode = DRAG_NONE;
};
