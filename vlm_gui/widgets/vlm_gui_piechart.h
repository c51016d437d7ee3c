// CVlmGuiPieChart (`piechart`) shares an arc between its CVlmGuiPieSlice children (`pieslice`) in
// proportion to their values and hands its colours to the slices that have none of their own. Each
// slice covers the whole chart, is hit only inside its sector, and is drawn by pieslicegfx
// (CVlmGuiGfxTypePieSlice) as a fan of triangles cut to a disc by a mask texture.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_color.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiPieSlice;

// Angles are radians, counter-clockwise from the positive x axis with y up on the screen.
constexpr float kGuiPieFullTurn = 6.2831855f;
constexpr float kGuiDegreesToRadians = 0.017453292f;

class CVlmGuiPieChart : public CVlmGuiWidget
{
public:
    explicit CVlmGuiPieChart(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    // Shares the arc among the slices by value; slices whose values sum to 0 or less share it
    // equally. The last slice always ends at the end angle.
    void UpdateAngles();
    // Hands the colours in order to the slices without a colour of their own.
    void ApplyColours();

    const CVlmArray<CVlmGuiPieSlice*>& GetSlices() const { return m_slices; }
    float GetStartAngle() const { return m_startAngle; }
    float GetEndAngle() const { return m_endAngle; }

    // `startangle` and `endangle` in degrees, `add_color`; the rest to the widget.
    bool SetProperty(const SVlmGuiProperty& property) override;
    void OnResize(CVlmGuiResizeEvent& event) override;
    void OnChildAdded(CVlmGuiChildEvent& event) override;
    void OnChildRemoved(CVlmGuiChildEvent& event) override;

private:
    CVlmArray<CVlmGuiPieSlice*> m_slices;
    CVlmArray<CColor> m_colours;
    float m_startAngle = 0.0f;
    float m_endAngle = kGuiPieFullTurn;
};

class CVlmGuiPieSlice : public CVlmGuiWidget
{
public:
    explicit CVlmGuiPieSlice(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    // Stored when different; the chart then shares its arc again.
    void SetValue(float value);
    void SetAngles(float start, float end);

    float GetValue() const { return m_value; }
    float GetStartAngle() const { return m_startAngle; }
    float GetEndAngle() const { return m_endAngle; }
    bool IsHovered() const { return m_hovered; }
    bool HasOwnColour() const { return m_hasOwnColour; }
    // The chart the slice is in; null once it left it.
    CVlmGuiPieChart* GetChart() const { return m_chart; }
    void SetChart(CVlmGuiPieChart* chart) { m_chart = chart; }

    // `color` and `value`; every property goes to the look as well.
    bool SetProperty(const SVlmGuiProperty& property) override;
    // Inside the rectangle and within the slice's sector around its centre.
    bool HitTest(const CVector2f& localPoint) override;
    void OnMousePress(CVlmGuiMouseEvent& event) override;
    void OnMouseRelease(CVlmGuiMouseEvent& event) override;
    void OnMouseEnter(CVlmGuiMouseEnterEvent& event) override;
    void OnMouseLeave(CVlmGuiMouseLeaveEvent& event) override;

private:
    float m_value = 0.0f;
    float m_startAngle = 0.0f;
    float m_endAngle = 0.0f;
    bool m_hovered = false;
    bool m_hasOwnColour = false;
    CVlmGuiPieChart* m_chart = nullptr;
};

class CVlmGuiGfxTypePieSlice : public CVlmGuiGfxTypeWidget<CVlmGuiPieSlice>
{
public:
    // The value of a pieslicegfx `effect`.
    struct SPieSliceEffects
    {
        SVlmGuiEffects effects;
    };

    // The texture slot of the mask, after the sprite's main texture and its layers.
    static constexpr int32_t kMaskTextureSlot = 4;
    // The most points a fan has: centre and start, three per corner, the end.
    static constexpr int kMaxFanPoints = 15;

    explicit CVlmGuiGfxTypePieSlice(CVlmGuiWidget* widget);

    // The default-effects step: `shaderfile` with `effectname` + "Default" becomes the `effect`.
    static bool CreateDefaultEffects(SVlmGuiOptimizedDesc& description);
    // The fan of the sector between the two angles in the square (-1, -1)-(1, 1), y down, read in
    // threes as triangles; returns the point count.
    static int BuildFan(float startAngle, float endAngle, CVector2f (&points)[kMaxFanPoints]);
    // The instance record the fan is drawn with: the rectangle and the packed colour.
    static SVlmGuiQuadInstance MakeInstance(const SVlmGuiRect& rect, const CColor& colour);

    bool HasWidget() const override { return m_slice != nullptr; }
    // `color`, `mask`, `effect`; the rest to the sprite.
    bool SetProperty(const SVlmGuiProperty& property) override;
    void Draw(const SVlmGuiRect& rect) override;
    void GetDebugText(CString& text) override;

    const CColor& GetColour() const { return m_colour; }
    CVlmGuiImageSprite& GetSprite() { return m_sprite; }
    const SPieSliceEffects& GetEffects() const { return m_effects; }

private:
    CVlmGuiPieSlice* m_slice;
    CColor m_colour{0.0f, 0.0f, 0.0f, 0.0f};
    CVlmGuiImageSprite m_sprite;
    CVlmPtr<SVlmGuiTexture> m_mask;
    SPieSliceEffects m_effects;
};
