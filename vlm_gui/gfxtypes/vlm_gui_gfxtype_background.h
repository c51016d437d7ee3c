// CVlmGuiGfxTypeBackground: a sprite look drawn behind a widget, before its own look and children,
// and reaching beyond the widget's rectangle by its margins. A widget keeps one per `background`
// block of its description, drawn in the order written.
#pragma once

#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiGfxTypeBackground : public CVlmGuiGfxTypeWidget<CVlmGuiWidget>
{
public:
    explicit CVlmGuiGfxTypeBackground(CVlmGuiWidget* widget) : CVlmGuiGfxTypeWidget<CVlmGuiWidget>(widget) {}

    // `effect`, then the sprite's properties, then the margins; anything else is refused.
    bool SetProperty(const SVlmGuiProperty& property) override;
    // Without a `size`, the sprite's frame size becomes the widget's preferred size.
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;
    // Always with the normal effects, also while the widget is disabled.
    void Draw(const SVlmGuiRect& rect) override;
    void GetDebugText(CString& text) override;

    // Left, right, top, bottom in GUI units; negative margins draw inside the widget.
    const float* GetMargins() const { return m_margins; }
    CVlmGuiImageSprite& GetSprite() { return m_sprite; }

private:
    float m_margins[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SVlmGuiEffects m_effects;
    SVlmGuiEffects m_disabledEffects;
    CVlmGuiImageSprite m_sprite;
};

// Makes the effects of every `background` block among the description's properties; always true.
bool CreateBackgroundEffects(CVlmArray<SVlmGuiProperty>& properties);
// One block: effect "VlmGuiDefault", a shader required, no extra defines.
bool CreateDefaultBackgroundEffects(SVlmGuiOptimizedDesc& background);
