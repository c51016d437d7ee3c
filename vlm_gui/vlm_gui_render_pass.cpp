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
    PrepareDrawing();
    CVlmPtr<CGfxTask> task = PostRenderThreadTask([this] { DrawAll(); });
    task->Wait();
}

namespace
{

// One widget of a frame's walk and, unless the clip around it hides it, its children: each widget's
// backgrounds come first, and a widget that clips its children narrows the clip for them. The pass
// keeps the clip and does the work at each widget.
template <class TPass>
void WalkDrawnWidget(TPass& pass, const CVector2f& parentPosition, CVlmGuiWidget* widget, bool drawPopups,
                     float parentScale)
{
    if (!widget || !widget->IsVisible() || (widget->IsPopup() && !drawPopups))
        return;
    const float scale = widget->GetAccumulatedScale();
    const CVector2f position = parentPosition + widget->GetScaledPosition() * parentScale;
    const CVector2f size = widget->GetSize() * scale;
    const SVlmGuiRect rect = {position.x, position.y, size.x, size.y};
    pass.Backgrounds(*widget, rect);

    const SGfxScissorRect savedScissor = pass.GetScissorRect();
    const bool scissorWasOn = pass.IsScissorActive();
    const bool clips = widget->ClipsChildren();
    if (clips)
    {
        SGfxScissorRect scissor = {int32_t(rect.x), int32_t(rect.y), int32_t(std::ceil(rect.width)),
                                   int32_t(std::ceil(rect.height))};
        if (scissorWasOn)
            scissor = IntersectScissor(scissor, savedScissor);
        pass.SetScissor(scissor);
    }
    if (!scissorWasOn || widget->GetAllowOutside() || !LiesOutside(rect, savedScissor))
    {
        pass.Widget(*widget, rect);
        const CVlmArray<CVlmGuiWidget*>& children = widget->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            WalkDrawnWidget(pass, position, children[i], drawPopups, scale);
    }
    if (clips)
    {
        if (scissorWasOn)
            pass.SetScissor(savedScissor);
        else
            pass.ClearScissor();
    }
}

template <class TPass>
void WalkPopups(TPass& pass, const std::vector<CVlmGuiWidget*>& popups)
{
    for (CVlmGuiWidget* popup : popups)
        if (CVlmGuiWidget* parent = popup->GetParent())
            WalkDrawnWidget(pass, parent->MapToGlobal({0.0f, 0.0f}), popup, true,
                            parent->GetAccumulatedScale());
}

// The draw: the clip is the drawer's, which a widget's own drawing may also change.
struct SDrawPass
{
    void Backgrounds(CVlmGuiWidget& widget, const SVlmGuiRect& rect) { widget.DrawBackgrounds(rect); }
    void Widget(CVlmGuiWidget& widget, const SVlmGuiRect& rect) { widget.Draw(rect); }
    const SGfxScissorRect& GetScissorRect() const { return drawer.GetScissorRect(); }
    bool IsScissorActive() const { return drawer.IsScissorActive(); }
    void SetScissor(const SGfxScissorRect& rect) { drawer.SetScissor(rect); }
    void ClearScissor() { drawer.ClearScissor(); }
    CVlmGuiDrawer& drawer;
};

// The preparation: the clip starts open, as each frame's does, and is kept here.
struct SPreparePass
{
    void Backgrounds(CVlmGuiWidget&, const SVlmGuiRect&) {}
    void Widget(CVlmGuiWidget& widget, const SVlmGuiRect&)
    {
        if (CVlmGuiGfxType* type = widget.GetGfxType())
            type->PrepareDraw();
    }
    const SGfxScissorRect& GetScissorRect() const { return scissor; }
    bool IsScissorActive() const { return scissorActive; }
    void SetScissor(const SGfxScissorRect& rect)
    {
        scissor = rect;
        scissorActive = true;
    }
    void ClearScissor() { scissorActive = false; }
    SGfxScissorRect scissor = {};
    bool scissorActive = false;
};

} // namespace

void CVlmGuiContext::PrepareDrawing()
{
    if (!g_guiDraw || !m_drawer)
        return;
    m_drawer->TakeTextGeneration();
    SPreparePass pass;
    WalkDrawnWidget(pass, {0.0f, 0.0f}, m_root, false, 1.0f);
    WalkPopups(pass, m_popupLists[0]);
    WalkDrawnWidget(pass, {0.0f, 0.0f}, m_tooltipRoot, false, 1.0f);
    WalkPopups(pass, m_popupLists[1]);
    if (m_dragSource && m_dragState.dragWidget)
        WalkDrawnWidget(pass, {0.0f, 0.0f}, m_dragState.dragWidget, false, 1.0f);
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
    SDrawPass pass{*m_drawer};
    WalkDrawnWidget(pass, parentPosition, widget, drawPopups, parentScale);
}

void CVlmGuiContext::DrawPopups(int list)
{
    SDrawPass pass{*m_drawer};
    WalkPopups(pass, m_popupLists[list]);
}
