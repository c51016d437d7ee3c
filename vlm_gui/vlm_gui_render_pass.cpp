// The context's draw pass: the widget trees, their clipping and culling, the popups in their
// layers and the debug overlay, drawn through the drawer on the render thread.
#include "vlm_core/tweakable.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_widget.h"

#include <cmath>

bool g_guiDraw = true;
bool g_guiDebug = false;

namespace
{

const bool g_guiRenderTweakablesRegistered = []
{
    RegisterTweakableBool("GUI.Draw", &g_guiDraw);
    RegisterTweakableBool("GUI.Debug", &g_guiDebug);
    return true;
}();

// Touching edges still count as inside.
bool LiesOutside(const SVlmGuiRect& rect, const SGfxScissorRect& scissor)
{
    return rect.x > float(int64_t(scissor.x) + scissor.width) || rect.x + rect.width < float(scissor.x) ||
           rect.y > float(int64_t(scissor.y) + scissor.height) || rect.y + rect.height < float(scissor.y);
}

} // namespace

void CVlmGuiContext::SetDrawer(CVlmGuiDrawer* drawer)
{
    if (drawer == m_drawer)
        return;
    delete m_drawer;
    m_drawer = drawer;
}

void CVlmGuiContext::Render()
{
    CVlmPtr<CGfxTask> task = PostRenderThreadTask([this] { DrawAll(); });
    task->Wait();
}

void CVlmGuiContext::DrawAll()
{
    if (!g_guiDraw || !m_drawer)
        return;
    m_drawer->Begin(m_screenSize.x, m_screenSize.y);
    DrawWidget({0.0f, 0.0f}, m_root, false, 1.0f);
    DrawPopups(0);
    DrawWidget({0.0f, 0.0f}, m_tooltipRoot, false, 1.0f);
    DrawPopups(1);
    // Outside the widget tree, so the mouse never hits it.
    if (m_dragSource && m_dragState.dragWidget)
        DrawWidget({0.0f, 0.0f}, m_dragState.dragWidget, false, 1.0f);
    if (g_guiDebug)
        DrawDebugOverlay();
}

void CVlmGuiContext::DrawWidget(const CVector2f& parentPosition, CVlmGuiWidget* widget, bool drawPopups,
                                float parentScale)
{
    if (!widget || !widget->IsVisible() || (widget->IsPopup() && !drawPopups))
        return;
    const float scale = widget->GetAccumulatedScale();
    const CVector2f position = parentPosition + widget->GetScaledPosition() * parentScale;
    const CVector2f size = widget->GetSize() * scale;
    const SVlmGuiRect rect = {position.x, position.y, size.x, size.y};
    widget->DrawBackgrounds(rect);

    const SGfxScissorRect savedScissor = m_drawer->GetScissorRect();
    const bool scissorWasOn = m_drawer->IsScissorActive();
    const bool clips = widget->ClipsChildren();
    if (clips)
    {
        SGfxScissorRect scissor = {int32_t(rect.x), int32_t(rect.y), int32_t(std::ceil(rect.width)),
                                   int32_t(std::ceil(rect.height))};
        if (scissorWasOn)
            scissor = IntersectScissor(scissor, savedScissor);
        m_drawer->SetScissor(scissor);
    }
    if (!scissorWasOn || widget->GetAllowOutside() || !LiesOutside(rect, savedScissor))
    {
        widget->Draw(rect);
        const CVlmArray<CVlmGuiWidget*>& children = widget->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            DrawWidget(position, children[i], drawPopups, scale);
    }
    if (clips)
    {
        if (scissorWasOn)
            m_drawer->SetScissor(savedScissor);
        else
            m_drawer->ClearScissor();
    }
}

void CVlmGuiContext::DrawPopups(int list)
{
    for (CVlmGuiWidget* popup : m_popupLists[list])
    {
        CVlmGuiWidget* parent = popup->GetParent();
        if (!parent)
            continue;
        DrawWidget(parent->MapToGlobal({0.0f, 0.0f}), popup, true, parent->GetAccumulatedScale());
    }
}
