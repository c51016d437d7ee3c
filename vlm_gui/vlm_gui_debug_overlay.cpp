// The GUI debug overlay: frames of every widget and of those under the mouse, a selected widget with
// its debug texts beside the mouse, and its mouse handling; the "GuiContext" data type.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/text/vlm_text_layout.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_static_registrations.h"
#include "vlm_gui/vlm_gui_widget.h"
#include "vlm_input/vlm_events.h"
#include "vlm_input/vlminput.h"

namespace
{

constexpr const char* kDebugFontName = "Debug";
constexpr int32_t kDebugFontSize = 14;
// Around the text on every side.
constexpr float kPanelPadding = 5.0f;

constexpr CColor kFrameColor = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr CColor kUnderMouseColor = {0.85f, 0.55f, 0.0f, 1.0f};
constexpr CColor kSelectedColor = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr CColor kPanelColor = {0.05f, 0.05f, 0.05f, 0.9f};
constexpr CColor kTextColor = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr CColor kOutsideColor = {1.0f, 1.0f, 1.0f, 1.0f};

// What the outside-parent effect reads at VlmGuiSpriteConstants: the rectangle and the time, padded
// to whole 16-byte registers.
struct SOutsideRectConstants
{
    float rect[4];
    float time;
    float padding[3];
};

// Program-wide, as there is one overlay on screen. The selection is only compared, never used
// through, until it is found again among the widgets under the mouse.
const CVlmGuiWidget* g_debugSelection = nullptr;
// Holds the missing-font error to one log line per spell of absence: DrawDebugPanel sets it on a
// failed lookup and clears it once the font is found.
bool g_debugFontMissingLogged = false;
// The 14-pixel size is acquired once per font and kept: each acquisition raises its count.
SFont* g_debugFont = nullptr;
SFontSize* g_debugFontSize = nullptr;
CVlmPtr<CGfxEffect> g_outsideRectEffect;
// Kept apart from the effect pointer, because a request that failed also leaves that pointer null.
bool g_outsideRectEffectRequested = false;

// The outline runs along the rectangle's far corners, so one pixel comes off each extent to keep
// the right and bottom lines inside the widget. With x 10 and width 20 the vertical lines lie at
// 10 and 29, not 30.
void DrawFrame(CVlmGuiDrawer& drawer, const CVlmGuiWidget& widget, const CColor& color)
{
    SVlmGuiRect rect = widget.GetGlobalRect();
    rect.width -= 1.0f;
    rect.height -= 1.0f;
    drawer.DrawRectOutline(rect, color);
}

bool IsLayer(const CVlmGuiWidget& widget)
{
    return widget.GetExtensionData().Find<SLayerData>() != nullptr;
}

// Looks the font up by name on each call but acquires the size only when the font pointer differs
// from the remembered one. A lookup that fails returns null and leaves the remembered pair alone,
// so the same font coming back is not acquired twice.
SFontSize* FindDebugFontSize(FontContextFONT* fonts)
{
    SFont* font = fonts ? FindFont(fonts, kDebugFontName) : nullptr;
    if (font && font != g_debugFont)
    {
        g_debugFont = font;
        g_debugFontSize = AcquireFontSize(font, kDebugFontSize, 0);
    }
    return font ? g_debugFontSize : nullptr;
}

// A scroll area moves its content under its view on purpose, so that is never a fault to mark.
bool IsScrollAreaContent(const CVlmGuiWidget& widget)
{
    // Only the parent and the grandparent are asked; a scroll area further up does not exempt the
    // widget.
    const CVlmGuiWidget* parent = widget.GetParent();
    for (int depth = 0; parent && depth < 2; ++depth, parent = parent->GetParent())
        if (parent->ScrollsDescendant(widget))
            return true;
    return false;
}

// Touching edges count as inside: in an outer rectangle from 0 to 100, an inner one at 90 with
// width 10 is contained, with width 11 it is not.
bool Contains(const SVlmGuiRect& outer, const SVlmGuiRect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The first ancestor that does not let the widget out and does not wholly hold it.
bool LiesOutsideAnAncestor(const CVlmGuiWidget& widget, const SVlmGuiRect& rect)
{
    for (const CVlmGuiWidget* ancestor = widget.GetParent(); ancestor; ancestor = ancestor->GetParent())
    {
        // Skips this ancestor only. The walk goes on, so a stricter one higher up can still report
        // the widget.
        if (ancestor->GetAllowOutside())
            continue;
        if (!Contains(ancestor->GetGlobalRect(), rect))
            return true;
    }
    return false;
}

// Marks the widget before its children, so their marks lie on top. A hidden widget ends the walk
// for its whole subtree, while popups, the root and scrolled content go unmarked themselves but
// still have their children visited.
void DrawOutsideMarks(CVlmGuiDrawer& drawer, const CVlmGuiWidget& widget, float time)
{
    if (!widget.IsVisible())
        return;
    if (!widget.IsPopup() && widget.GetParent() && !IsScrollAreaContent(widget))
    {
        const SVlmGuiRect rect = widget.GetGlobalRect();
        if (LiesOutsideAnAncestor(widget, rect))
        {
            CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
            // SetConstantData is given the distance from the general constant buffer's index:
            // indices 5 and 3 give slot 2. Without a context or a known index the constants are
            // left out and the quad is still drawn.
            const int32_t slot = g_namedConstantBufferVlmGuiSpriteConstants - g_namedConstantBufferVlmConstantBuffer;
            if (context && g_namedConstantBufferVlmGuiSpriteConstants >= 0 && slot >= 0)
            {
                const SOutsideRectConstants constants = {{rect.x, rect.y, rect.width, rect.height}, time, {}};
                context->SetConstantData(&constants, sizeof(constants), static_cast<uint32_t>(slot));
            }
            // DrawQuad leaves the sprite constant slot as it is, whereas DrawTexturedRect would
            // bind the default sprite block there.
            drawer.DrawQuad(g_outsideRectEffect.Get(), rect.x, rect.y, rect.width, rect.height,
                            {0.0f, 0.0f, 1.0f, 1.0f}, kOutsideColor, 0);
        }
    }
    for (const CVlmGuiWidget* child : widget.GetChildren())
        DrawOutsideMarks(drawer, *child, time);
}

} // namespace

// Returns the program-wide state to its starting values, so that the next overlay looks up the
// font and requests the effect again instead of using pointers from before.
void ResetGuiDebugOverlay()
{
    g_debugSelection = nullptr;
    g_debugFontMissingLogged = false;
    g_debugFont = nullptr;
    g_debugFontSize = nullptr;
    g_outsideRectEffect = nullptr;
    g_outsideRectEffectRequested = false;
}

// Relies on the caller having checked m_drawer. Parents are drawn before children, and a hidden
// widget hides the frames of everything below it.
void CVlmGuiContext::DrawWidgetFrames(CVlmGuiWidget* widget)
{
    if (!widget || !widget->IsVisible())
        return;
    DrawFrame(*m_drawer, *widget, kFrameColor);
    for (CVlmGuiWidget* child : widget->GetChildren())
        DrawWidgetFrames(child);
}

void CVlmGuiContext::DrawDebugOverlay()
{
    if (!m_drawer)
        return;
    if (g_guiDebugDrawAll)
    {
        DrawWidgetFrames(m_root);
        DrawWidgetFrames(m_tooltipRoot);
    }
    const CVector2i mousePosition = m_mouse ? m_mouse->GetPosition() : CVector2i();
    const CVector2f mouse(static_cast<float>(mousePosition.x), static_cast<float>(mousePosition.y));
    if (g_guiDebugRenderOutsideParent)
        DrawOutsideParentDebug();

    CVlmArray<CVlmGuiWidget*> underMouse;
    // Hits in the main tree are listed ahead of those in the tooltip tree, so the default
    // selection, the first entry, comes from the main tree whenever that has one.
    m_root->CollectWidgetsAt(underMouse, mouse, true, true);
    m_tooltipRoot->CollectWidgetsAt(underMouse, mouse, true, true);
    CVlmArray<CVlmGuiWidget*> listed;
    for (CVlmGuiWidget* widget : underMouse)
        if (widget != m_root && widget != m_tooltipRoot && !IsLayer(*widget))
            listed.Add(widget);

    // Taken and cleared in one step even when it is not used below, so a click that finds nothing
    // to cycle does not move the selection in a later frame.
    const bool cycle = m_debugCycleRequest.exchange(false);
    const auto found = std::find(listed.begin(), listed.end(), g_debugSelection);
    const bool alt = m_keyboard && m_keyboard->IsAltDown();
    // Alt holds the selection while it stays under the mouse, and each request steps to the next
    // entry, wrapping at the end: with A, B, C listed, C is followed by A. Otherwise the first
    // entry is selected.
    if (found != listed.end() && alt)
    {
        if (cycle)
            g_debugSelection = found + 1 != listed.end() ? *(found + 1) : listed[0];
    }
    else
        g_debugSelection = listed.IsEmpty() ? nullptr : listed[0];

    if (g_guiDebugDrawUnderMouse && !listed.IsEmpty())
    {
        for (CVlmGuiWidget* widget : listed)
            DrawFrame(*m_drawer, *widget, kUnderMouseColor);
        // Not null here, because both branches above pick from the list when it has entries. Drawn
        // last so that its colour covers the under-mouse frame.
        DrawFrame(*m_drawer, *g_debugSelection, kSelectedColor);
    }
    if (g_debugSelection)
        DrawDebugPanel(*const_cast<CVlmGuiWidget*>(g_debugSelection), mouse);
}

void CVlmGuiContext::DrawDebugPanel(CVlmGuiWidget& selected, const CVector2f& mouse)
{
    SFontSize* font = FindDebugFontSize(m_fontContext);
    if (!font)
    {
        if (!g_debugFontMissingLogged)
            VLM_LOG_ERROR("Can't find the debug font '%s'", kDebugFontName);
        g_debugFontMissingLogged = true;
        return;
    }
    g_debugFontMissingLogged = false;

    char mouseText[64];
    std::snprintf(mouseText, sizeof(mouseText), "Mouse Pos: %.0f, %.0f\n", mouse.x, mouse.y);
    CString text(mouseText);
    selected.GetDebugText(text);
    selected.GetGfxTypeDebugText(text);
    AppendDataPropertiesDebugText(&selected, text);
    // Trailing line breaks would add empty lines to the measured height of the panel.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    m_debugPanelText = text;

    const CVlmTextFormatter* formatter = m_drawer->GetTextFormatter();
    if (!formatter)
        return;
    SVlmTextLayout layout;
    layout.font = font;
    layout.color = kTextColor;
    layout.multiline = 1;
    layout.limited = 0;
    layout.maxWidth = m_screenSize.x;
    layout.maxHeight = m_screenSize.y;
    layout.LayoutText(text, m_drawer->GetTextGeneration(), *formatter);
    const float width = layout.bounds.width + 2.0f * kPanelPadding;
    const float height = layout.bounds.height + 2.0f * kPanelPadding;
    // The panel stands above the mouse with its left edge at it, and is pushed back at the right
    // and top edges. On a screen 1920 wide, a 300 wide panel with the mouse at 1800 starts at
    // 1620; at mouse y 50 a panel 80 high starts at 0.
    const float x = std::min(mouse.x, m_screenSize.x - width);
    const float y = std::max(mouse.y - height, 0.0f);
    m_drawer->DrawQuad(m_drawer->GetDebugEffect(), x, y, width, height, {0.0f, 0.0f, 1.0f, 1.0f}, kPanelColor,
                       0);
    m_drawer->DrawText(layout.batches, layout.quads, {x + kPanelPadding, y + kPanelPadding}, kTextColor);
}

void CVlmGuiContext::DrawOutsideParentDebug()
{
    // Asked once the gfx system is up: a failure is not asked again every frame.
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!g_outsideRectEffectRequested && gfx)
    {
        g_outsideRectEffectRequested = true;
        g_outsideRectEffect = gfx->GetEffect("gfx/FX/vlmgui.shader", "VlmOutsideRect", GetGuiVertexElements(),
                                             kGuiVertexElementCount, {});
    }
    if (m_drawer && m_root)
        DrawOutsideMarks(*m_drawer, *m_root, static_cast<float>(m_clock ? GetClockTime() : 0.0));
}

// Returns true for every mouse event except a move while debugging is on and Alt is held, releases
// included, though only a left press requests a step. A double click counts as a press, so the
// second of two quick clicks also asks for one. The request is a flag: several presses before the
// next drawn overlay make a single step.
bool CVlmGuiContext::HandleDebugInput(const SVlmInputEvent& input)
{
    if (!g_guiDebug || input.kind != INPUT_EVENT_MOUSE || !m_keyboard || !m_keyboard->IsAltDown() ||
        input.mouse.type == MOUSE_EVENT_TYPE_MOVED)
        return false;
    const bool press =
        input.mouse.type == MOUSE_EVENT_TYPE_PRESSED || input.mouse.type == MOUSE_EVENT_TYPE_DOUBLE_CLICK;
    if (press && input.mouse.button == MOUSE_BUTTON_LEFT)
        m_debugCycleRequest = true;
    return true;
}

namespace
{

bool GetScreenResolution(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.SetValue(static_cast<const CVlmGuiContext*>(object)->GetScreenSize());
    return true;
}

// Before the entry function; the data factory keeps them pending until it exists.
bool RegisterGuiContextDataType()
{
    bool registered = RegisterDataType<CVlmGuiContext>("GuiContext");
    // The &= still runs this registration when the first one failed, and the result is true only
    // if both succeeded.
    registered &= RegisterTypeDataFunction<CVlmGuiContext, CVector2f>(
        "GetScreenResolution", &GetScreenResolution, nullptr, nullptr, nullptr, 0);
    return registered;
}

[[maybe_unused]] const bool g_guiContextDataTypeRegistered = RegisterGuiContextDataType();

} // namespace
