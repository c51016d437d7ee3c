#include "vlm_gui/widgets/vlm_gui_line.h"

#include "vlm_core/parser/token.h"
#include "vlm_core/vlm_gui_property.h"
#include "vlm_gfx2/vlm_curved_lines.h"
#include "vlm_gfx2/vlm_line_renderer.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/widgets/vlm_gui_icon.h"

namespace
{

// Nothing destroys it: the curve editor's look shares it for the life of the program.
CVlmCurvedLines* g_guiCurvedLines = nullptr;

} // namespace

CVlmCurvedLines& GetOrMakeCurvedLines(const CVector2f& screenSize)
{
    if (!g_guiCurvedLines)
    {
        SVlmCurvedLinesDesc description;
        description.settings[0] = uint32_t(screenSize.x);
        description.settings[1] = uint32_t(screenSize.y);
        g_guiCurvedLines = new CVlmCurvedLines(description);
        g_guiCurvedLines->AddRef();
    }
    return *g_guiCurvedLines;
}

namespace
{

// The line drawing applied states of its own; the drawer's next quads need the GUI's bindings and
// the clipping as they stood.
void RestoreDrawerState(CVlmGuiDrawer& drawer)
{
    drawer.BindTextures();
    if (drawer.IsScissorActive())
        drawer.SetScissor(drawer.GetScissorRect());
    else
        drawer.ClearScissor();
}

} // namespace

CVlmCurvedLines* GetGuiCurvedLines()
{
    return g_guiCurvedLines;
}

bool CVlmGuiLine::HitTest(const CVector2f&)
{
    return false;
}

bool CVlmGuiLine::SetProperty(const SVlmGuiProperty& property)
{
    return SetWidgetAndLookProperty(*this, property);
}

CVlmGuiGfxTypeLine::CVlmGuiGfxTypeLine(CVlmGuiWidget* widget)
    : CVlmGuiGfxTypeWidget<CVlmGuiLine>(dynamic_cast<CVlmGuiLine*>(widget))
{
}

CVlmGuiGfxTypeLine::~CVlmGuiGfxTypeLine() = default;

CVlmGuiContext* CVlmGuiGfxTypeLine::GetContext() const
{
    const CVlmGuiLine* line = GetTypedWidget();
    return line ? line->GetContext() : nullptr;
}

bool CVlmGuiGfxTypeLine::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kColor = LookupToken("color");
    static const int32_t kFrom = LookupToken("from");
    static const int32_t kTo = LookupToken("to");
    if (property.tokenId == kColor)
    {
        // A data binding hands the colour on as the data system's four floats.
        if (const CVector4f* bound = property.value.Get<CVector4f>())
        {
            m_color = CColor{bound->x, bound->y, bound->z, bound->w};
            return true;
        }
        return ApplyGuiPropertyValue<CColor>(property, [this](const CColor& color) { m_color = color; });
    }
    if (property.tokenId == kFrom)
        return ApplyGuiPropertyValue<CVector2f>(property, [this](const CVector2f& point) { m_from = point; });
    if (property.tokenId == kTo)
        return ApplyGuiPropertyValue<CVector2f>(property, [this](const CVector2f& point) { m_to = point; });
    return true;
}

void CVlmGuiGfxTypeLine::Draw(const SVlmGuiRect&)
{
    CVlmGuiContext* context = GetContext();
    if (!context)
        return;
    CVlmGuiDrawer* drawer = context->GetDrawer();
    if (!m_lineRenderer)
        m_lineRenderer = std::make_unique<CVlmLineRenderer>(true);
    const CVector2f& screen = context->GetScreenSize();
    // Components outside [0, 1] are held there rather than wrapping into another colour.
    const uint32_t argb = PackGuiColor(m_color);
    const uint8_t rgba[4] = {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
    m_lineRenderer->DrawLines2D(int32_t(screen.x), int32_t(screen.y), m_from.x, m_from.y, m_to.x, m_to.y,
                                rgba);
    if (drawer)
        RestoreDrawerState(*drawer);
}

void CVlmGuiGfxTypeNodeLine::Draw(const SVlmGuiRect&)
{
    CVlmGuiContext* context = GetContext();
    if (!context)
        return;
    CVlmGuiDrawer* drawer = context->GetDrawer();
    GetOrMakeCurvedLines(context->GetScreenSize());
    if (!drawer)
        return;
    SCurvedLine curve;
    curve.straight = false;
    CVlmCurvedLines::BuildCurve(m_from, m_to, curve);
    CVlmArray<CVector2f> points;
    CVlmCurvedLines::AppendCurve(curve, points);
    // Drawer lines, not quads: a quad of a straight run has no width or no height and would show
    // nothing, and a diagonal step would fill its whole box.
    const CVector4f wholeTexture = {0.0f, 0.0f, 1.0f, 1.0f};
    // Each pair of points is one segment.
    for (int i = 0; i + 1 < points.GetSize(); i += 2)
    {
        const CVector2f& a = points[i];
        const CVector2f& b = points[i + 1];
        drawer->DrawLine(drawer->GetDefaultEffect(), {a.x, a.y, b.x - a.x, b.y - a.y}, wholeTexture, m_color);
    }
}
