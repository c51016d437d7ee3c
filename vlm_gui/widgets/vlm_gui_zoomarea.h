// CVlmGuiZoomArea: shows one content widget (the zoom widget) inside a frame widget (the viewport)
// that the user zooms with the mouse wheel about the point under the mouse and pans by dragging
// with the middle button, optionally clamped so that the content never leaves the viewport or
// shows empty space. Both sub-widgets come from nested widget descriptions.
#pragma once

#include "vlm_core/vlm_vector.h"
#include "vlm_gui/vlm_gui_widget.h"

#include <cstdint>
#include <limits>

class CVlmGuiZoomArea : public CVlmGuiWidget
{
public:
    CVlmGuiZoomArea(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    void SetZoom(float zoom);
    // Nothing keeps the minimum below the maximum; when they cross, the minimum wins.
    void SetZoomMin(float zoomMin);
    void SetZoomMax(float zoomMax);
    void SetClampPanPosition(bool clamp);
    // The zoom widget's top-left in its parent's space, clamped when clamping is on.
    void SetPanPosition(const CVector2f& position);
    // The old zoom widget leaves the tree and is destroyed; the new one goes into the viewport.
    void SetZoomWidget(CVlmGuiWidget* widget);
    // The old viewport is destroyed once the zoom widget has moved into the new one.
    void SetViewportWidget(CVlmGuiWidget* widget);
    // Zooms so that the content point under the root-space position stays where it is.
    void ZoomAt(const CVector2f& mousePosition, float zoom);

    float GetZoom() const { return m_zoom; }
    float GetZoomMin() const { return m_zoomMin; }
    float GetZoomMax() const { return m_zoomMax; }
    const CVector2f& GetPanPosition() const { return m_panPosition; }
    bool GetClampPanPosition() const { return m_clampPan; }
    bool IsPanning() const { return m_panning; }
    CVlmGuiWidget* GetZoomWidget() const { return m_zoomWidget; }
    CVlmGuiWidget* GetViewportWidget() const { return m_viewportWidget; }

    bool Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t handle) override;
    bool SetProperty(const SVlmGuiProperty& property) override;
    ~CVlmGuiZoomArea() override;
    void OnResize(CVlmGuiResizeEvent& event) override;
    void OnShow(CVlmGuiShowEvent& event) override;
    void OnMouseMove(CVlmGuiMouseEvent& event) override;
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;
    void OnMouseWheel(CVlmGuiMouseWheelEvent& event) override;
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;

private:
    float ClampZoom(float zoom) const;
    void ApplyZoom();
    void SizeViewport();
    // Takes the filter and the destroyed watch on a sub-widget, or gives them back.
    void Watch(CVlmGuiWidget* widget);
    void Unwatch(CVlmGuiWidget* widget);
    // Lets go of the held sub-widget for the new one, which goes under the parent; the old one,
    // out of the tree, is returned for the caller to destroy.
    CVlmGuiWidget* Exchange(CVlmGuiWidget*& held, CVlmGuiWidget* widget, CVlmGuiWidget* parent);
    // Lets go of both sub-widgets when the area itself is destroyed.
    void OnDestroyed();
    bool SetSubWidgetProperty(const SVlmGuiProperty& property, const char* what,
                              void (CVlmGuiZoomArea::*set)(CVlmGuiWidget*));

    float m_zoom = 1.0f;
    float m_zoomMin = 0.01f;
    float m_zoomMax = std::numeric_limits<float>::max();
    CVector2f m_panPosition;
    bool m_clampPan = false;
    bool m_panning = false;
    CVector2f m_lastMousePosition;
    CVlmGuiWidget* m_zoomWidget = nullptr;
    CVlmGuiWidget* m_viewportWidget = nullptr;
};
