/*
 * Scales and shifts one content widget, held directly or inside a frame widget, in answer to the
 * wheel, middle-button drags, properties and resizes. Zoom changes end in ApplyZoom, which limits
 * the value before scaling the content; pan changes end in SetPanPosition, which can limit the
 * position by the content's current size, so zoom has to be applied before pan. Both sub-widgets
 * are watched while held, so that their pointers are cleared if they are destroyed elsewhere.
 * Replacing one detaches the old widget, adopts the new one and destroys the old one last.
 */
#include "vlm_gui/widgets/vlm_gui_zoomarea.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_event.h"
#include "vlm_gui/vlm_gui_factory.h"

#include <algorithm>

namespace
{

// Below this zoom one wheel step changes the zoom by half of it, from it on by a tenth.
constexpr float kFineZoomFrom = 2.0f;
constexpr float kCoarseZoomStep = 0.5f;
constexpr float kFineZoomStep = 0.1f;

// `room` is frame size minus content size, negative when the content is larger. A frame of 400
// with content of 1000 gives -600, so pan stays within -600..0 and the content covers the frame;
// content of 100 gives 0..300 and stays inside it.
float ClampPanAxis(float pan, float room)
{
    const float low = std::min(room, 0.0f);
    if (low > pan)
        return low;
    // With the arguments in this order a NaN pan yields the upper bound.
    return std::min(std::max(room, 0.0f), pan);
}

CVector2f TopLeft(const CVlmGuiWidget& widget)
{
    const SVlmGuiRect rect = widget.GetGlobalRect();
    return {rect.x, rect.y};
}

} // namespace

CVlmGuiZoomArea::CVlmGuiZoomArea(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
    // The mouse hits the area over its whole rectangle.
    SetTransparent(false);
    GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { OnDestroyed(); });
}

// The sub-widgets are children, destroyed with the area; Destroy already let go of them, and they
// may be freed before the area.
CVlmGuiZoomArea::~CVlmGuiZoomArea() = default;

void CVlmGuiZoomArea::OnDestroyed()
{
    // The filter and the callbacks refer to this area, so they must come off before it is gone.
    // Unwatch accepts null, as either sub-widget may be unset.
    Unwatch(m_zoomWidget);
    Unwatch(m_viewportWidget);
    m_zoomWidget = nullptr;
    m_viewportWidget = nullptr;
    m_panning = false;
}

void CVlmGuiZoomArea::Watch(CVlmGuiWidget* widget)
{
    widget->AddEventFilter(this);
    // A sub-widget destroyed elsewhere is forgotten.
    widget->GetDestroyedCallbacks().Add(this,
                                        [this](CVlmGuiWidget* gone)
                                        {
                                            Unwatch(gone);
                                            if (gone == m_zoomWidget)
                                                m_zoomWidget = nullptr;
                                            if (gone == m_viewportWidget)
                                                m_viewportWidget = nullptr;
                                        });
}

void CVlmGuiZoomArea::Unwatch(CVlmGuiWidget* widget)
{
    if (!widget)
        return;
    widget->RemoveEventFilter(this, kGuiAllFilterHandles);
    widget->GetDestroyedCallbacks().RemoveOwner(this);
}

namespace
{

constexpr float kZoomFloor = 0.001f;

} // namespace

// With limits 0.5 and 4, a zoom of 9 gives 4; with limits crossed at 4 and 2, each zoom gives 4.
float CVlmGuiZoomArea::ClampZoom(float zoom) const
{
    // Taken against the maximum first, so that a minimum above the maximum wins for every value.
    // Positions are divided by the zoom: it never reaches 0, whatever `zoom_min` says (NaN neither).
    const float clamped = std::max(m_zoomMin, std::min(m_zoomMax, zoom));
    return clamped > kZoomFloor ? clamped : kZoomFloor;
}

// The limited value replaces the requested one: asking for 9 under a maximum of 4 stores 4, and
// raising the maximum later does not bring 9 back. Without a zoom widget the value waits for
// SetZoomWidget.
void CVlmGuiZoomArea::ApplyZoom()
{
    m_zoom = ClampZoom(m_zoom);
    if (m_zoomWidget)
        m_zoomWidget->SetScale(m_zoom);
}

void CVlmGuiZoomArea::SetZoom(float zoom)
{
    m_zoom = zoom;
    ApplyZoom();
}

void CVlmGuiZoomArea::SetZoomMin(float zoomMin)
{
    m_zoomMin = zoomMin;
    ApplyZoom();
}

void CVlmGuiZoomArea::SetZoomMax(float zoomMax)
{
    m_zoomMax = zoomMax;
    ApplyZoom();
}

void CVlmGuiZoomArea::SetClampPanPosition(bool clamp)
{
    if (clamp == m_clampPan)
        return;
    m_clampPan = clamp;
    // Applies the limits at once when clamping goes on; when it goes off, the already limited
    // position simply stays.
    SetPanPosition(m_panPosition);
}

void CVlmGuiZoomArea::SetPanPosition(const CVector2f& position)
{
    m_panPosition = position;
    if (!m_zoomWidget)
        return;
    const CVlmGuiWidget* parent = m_zoomWidget->GetParent();
    if (m_clampPan && parent)
    {
        // Global sizes are divided by the parent's scale because Move takes parent units: a frame
        // of 800 and content of 1200 under scale 2 leave a room of -200. The content is measured
        // at its present zoom.
        const SVlmGuiRect content = m_zoomWidget->GetGlobalRect();
        const SVlmGuiRect frame = parent->GetGlobalRect();
        const float scale = parent->GetAccumulatedScale();
        m_panPosition.x = ClampPanAxis(m_panPosition.x, (frame.width - content.width) / scale);
        m_panPosition.y = ClampPanAxis(m_panPosition.y, (frame.height - content.height) / scale);
    }
    m_zoomWidget->Move(m_panPosition);
}

// The old widget is unwatched before it is detached and the new one watched only after it is
// adopted, so Filter does not react to the reparenting itself.
CVlmGuiWidget* CVlmGuiZoomArea::Exchange(CVlmGuiWidget*& held, CVlmGuiWidget* widget, CVlmGuiWidget* parent)
{
    CVlmGuiWidget* old = held;
    if (old)
    {
        Unwatch(old);
        old->SetParent(nullptr);
    }
    held = widget;
    if (widget)
    {
        widget->SetParent(parent);
        Watch(widget);
    }
    return old;
}

void CVlmGuiZoomArea::SetZoomWidget(CVlmGuiWidget* widget)
{
    // Without this check the widget just set would also be the old one, and would be destroyed
    // below.
    if (widget == m_zoomWidget)
        return;
    CVlmGuiWidget* old = Exchange(m_zoomWidget, widget, m_viewportWidget ? m_viewportWidget : this);
    if (widget)
        ApplyZoom();
    SizeViewport();
    // Detached, nothing else owns it.
    CVlmGuiWidget::Destroy(old);
}

void CVlmGuiZoomArea::SetViewportWidget(CVlmGuiWidget* widget)
{
    if (widget == m_viewportWidget)
        return;
    CVlmGuiWidget* old = Exchange(m_viewportWidget, widget, this);
    // Drawn first, under everything else of the area.
    if (widget)
        widget->StackBottom();
    // Until here the zoom widget is still a child of the detached old viewport, if there was one.
    // With no new viewport it goes directly under the area.
    if (m_zoomWidget)
        m_zoomWidget->SetParent(widget ? widget : this);
    SizeViewport();
    // Only once the zoom widget is out of it, so that it does not go with it.
    CVlmGuiWidget::Destroy(old);
}

// Measures the content point under the mouse before and after scaling, then pans by the
// difference. With the content's top-left fixed at 0 and the mouse at 100, going from zoom 1 to 2
// changes that point from 100 to 50; (50 - 100) * 2 pans to -100, which puts point 100 back under
// the mouse.
void CVlmGuiZoomArea::ZoomAt(const CVector2f& mousePosition, float zoom)
{
    if (!m_zoomWidget)
        return;
    const CVector2f before =
        (mousePosition - TopLeft(*m_zoomWidget)) * (1.0f / m_zoomWidget->GetAccumulatedScale());
    m_zoom = zoom;
    ApplyZoom();
    const CVector2f after =
        (mousePosition - TopLeft(*m_zoomWidget)) * (1.0f / m_zoomWidget->GetAccumulatedScale());
    // The content's own scale turns content units into parent units. When clamping is on, its
    // limits take precedence over holding the point.
    SetPanPosition((after - before) * m_zoomWidget->GetScale() + m_zoomWidget->GetPosition());
}

void CVlmGuiZoomArea::SizeViewport()
{
    if (m_viewportWidget)
        m_viewportWidget->Resize(GetSize(), m_viewportWidget->GetWidgetAnchor(), false, false);
}

bool CVlmGuiZoomArea::Filter(CVlmGuiWidget* widget, CVlmGuiEvent& event, uint64_t)
{
    // The null test matters while no zoom widget is set, when a null widget would compare equal.
    // The viewport is watched too, but its events are passed over here.
    if (!widget || widget != m_zoomWidget)
        return false;
    if (event.GetType() == VlmGui::EVENT_LAYOUT_REQUEST)
    {
        CVlmGuiEvent request(VlmGui::EVENT_LAYOUT_REQUEST);
        GetContext()->SendEventToWidget(this, request);
    }
    else if (event.GetType() == VlmGui::EVENT_RESIZE)
    {
        SizeViewport();
    }
    return false;
}

bool CVlmGuiZoomArea::SetSubWidgetProperty(const SVlmGuiProperty& property, const char* what,
                                           void (CVlmGuiZoomArea::*set)(CVlmGuiWidget*))
{
    const SVlmGuiOptimizedDesc* description = property.value.Get<SVlmGuiOptimizedDesc>();
    if (!description)
    {
        LogGuiPropertyWrongType(property);
        return false;
    }
    // The factory would still make the first of several children; the area takes only one.
    CVlmGuiWidget* widget = nullptr;
    // On failure the sub-widget already held stays in place, since the setter is not reached.
    if (description->children.GetSize() == 1 && description->properties.IsEmpty())
        widget = GetContext()->GetFactory().CreatePropertyWidget<CVlmGuiWidget>(*description, this);
    if (!widget)
    {
        VLM_LOG_ERROR("Could not create %s for zoomarea: '%s'", what, GetName().c_str());
        return false;
    }
    (this->*set)(widget);
    return true;
}

bool CVlmGuiZoomArea::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kViewportWidget = LookupToken("viewportwidget");
    static const int32_t kZoomWidget = LookupToken("zoomwidget");
    static const int32_t kZoom = LookupToken("zoom");
    static const int32_t kZoomMin = LookupToken("zoom_min");
    static const int32_t kZoomMax = LookupToken("zoom_max");
    static const int32_t kPanPosition = LookupToken("pan_position");
    static const int32_t kClampPanPosition = LookupToken("clamp_pan_position");
    const int32_t id = property.tokenId;
    if (id == kViewportWidget)
        return SetSubWidgetProperty(property, "viewportwidget", &CVlmGuiZoomArea::SetViewportWidget);
    if (id == kZoomWidget)
        return SetSubWidgetProperty(property, "zoomwidget", &CVlmGuiZoomArea::SetZoomWidget);
    // Each value is limited as it arrives, so order counts: a zoom of 0.005 set before zoom_min
    // drops from 0.01 to 0.001 is stored as 0.01.
    if (id == kZoom)
        return ApplyGuiPropertyValue<float>(property, [this](float value) { SetZoom(value); });
    if (id == kZoomMin)
        return ApplyGuiPropertyValue<float>(property, [this](float value) { SetZoomMin(value); });
    if (id == kZoomMax)
        return ApplyGuiPropertyValue<float>(property, [this](float value) { SetZoomMax(value); });
    if (id == kPanPosition)
        return ApplyGuiPropertyValue<CVector2f>(property,
                                                [this](const CVector2f& value) { SetPanPosition(value); });
    if (id == kClampPanPosition)
        return ApplyGuiPropertyValue<bool>(property, [this](bool value) { SetClampPanPosition(value); });
    return CVlmGuiWidget::SetProperty(property);
}

void CVlmGuiZoomArea::OnResize(CVlmGuiResizeEvent& event)
{
    // Goes first, because the pan limits are measured against the viewport when it holds the
    // content.
    SizeViewport();
    // Clamped for the new size.
    SetPanPosition(m_panPosition);
    event.Ignore();
}

void CVlmGuiZoomArea::OnShow(CVlmGuiShowEvent& event)
{
    SizeViewport();
    event.Ignore();
}

void CVlmGuiZoomArea::OnMousePress(CVlmGuiMouseEvent& event)
{
    if (event.button != VlmGui::MOUSE_MIDDLE)
    {
        event.Ignore();
        return;
    }
    m_lastMousePosition = event.position;
    m_panning = true;
    event.Accept();
}

void CVlmGuiZoomArea::OnMouseMove(CVlmGuiMouseEvent& event)
{
    if (!m_panning || !m_zoomWidget)
    {
        event.Ignore();
        return;
    }
    const CVlmGuiWidget* parent = m_zoomWidget->GetParent();
    const float scale = parent ? parent->GetAccumulatedScale() : 1.0f;
    // Mouse travel becomes parent units: 30 under a parent scale of 2 pans by 15.
    const CVector2f moved = (event.position - m_lastMousePosition) * (1.0f / scale);
    SetPanPosition(m_zoomWidget->GetPosition() + moved);
    // Advances even when clamping held the content still, so dragging back moves it at once
    // instead of first undoing the overshoot.
    m_lastMousePosition = event.position;
    event.Accept();
}

void CVlmGuiZoomArea::OnMouseRelease(CVlmGuiMouseEvent& event)
{
    // Read before the reset: another button's release also ends the pan but is not accepted.
    const bool endedPan = m_panning && event.button == VlmGui::MOUSE_MIDDLE;
    m_panning = false;
    event.SetAccepted(endedPan);
}

void CVlmGuiZoomArea::OnMouseWheel(CVlmGuiMouseWheelEvent& event)
{
    if (m_panning || !m_zoomWidget)
    {
        event.Ignore();
        return;
    }
    // One step up takes zoom 1 to 1.5 and zoom 3 to 3.3. An event of several steps uses the rate
    // of the starting zoom throughout; three steps down from 1 give -0.5, which ClampZoom raises
    // to the minimum.
    const float step = m_zoom < kFineZoomFrom ? kCoarseZoomStep : kFineZoomStep;
    ZoomAt(event.position, m_zoom + m_zoom * step * float(event.wheel));
    event.Accept();
}

bool CVlmGuiZoomArea::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                          SVlmGuiWidgetSettingsList* settings)
{
    // A pan set before the zoom widget existed was only stored, and moves the content here. Zoom
    // comes first because the pan limits depend on the scaled size.
    if (m_zoomWidget)
    {
        ApplyZoom();
        SetPanPosition(m_panPosition);
    }
    return CVlmGuiWidget::ApplyWidgetSettings(description, settings);
}
