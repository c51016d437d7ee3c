// The two plain sprite looks: icongfx draws its sprite, propstretchedicongfx fills the widget with
// the picture without distorting it, cutting the surplus of the longer side off equally on both
// ends.
#pragma once

#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_widget.h"

// The preferred size of sprite looks: without a `size` in the description, the sprite's frame or
// texture size becomes the widget's preferred size.
void ApplySpritePreferredSize(const CVlmGuiImageSprite& sprite, const SVlmGuiOptimizedDesc& description,
                              SVlmGuiWidgetSettingsList* settings);

class CVlmGuiGfxTypeImageSprite : public CVlmGuiGfxTypeWidget<CVlmGuiWidget>
{
public:
    explicit CVlmGuiGfxTypeImageSprite(CVlmGuiWidget* widget) : CVlmGuiGfxTypeWidget<CVlmGuiWidget>(widget) {}

    // `effect` with an effect pair replaces both sets; everything else goes to the sprite.
    bool SetProperty(const SVlmGuiProperty& property) override;
    // `alpha` and `modify_textures` (a pointer to the layers, changed in place by the caller).
    bool GetProperty(SVlmGuiProperty& property) override;
    // Without a `size`, the frame or texture size becomes the widget's preferred size.
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;
    void Draw(const SVlmGuiRect& rect) override;
    void GetDebugText(CString& text) override;

    void SetDefaultEffects(const SDefaultEffects& effects);
    // What GetProperty answers of any look drawn with a sprite.
    static bool GetSpriteProperty(CVlmGuiImageSprite& sprite, SVlmGuiProperty& property);
    CVlmGuiImageSprite& GetSprite() { return m_sprite; }
    const SVlmGuiEffects& GetEffects() const { return m_effects; }
    const SVlmGuiEffects& GetDisabledEffects() const { return m_disabledEffects; }

protected:
    // The disabled set while the widget is disabled.
    const SVlmGuiEffects& GetDrawEffects() const;

    SVlmGuiEffects m_effects;
    SVlmGuiEffects m_disabledEffects;
    CVlmGuiImageSprite m_sprite;
};

class CVlmGuiGfxTypeProportionallyStretchedIcon : public CVlmGuiGfxTypeImageSprite
{
public:
    using CVlmGuiGfxTypeImageSprite::CVlmGuiGfxTypeImageSprite;

    void Draw(const SVlmGuiRect& rect) override;

    // The part of the picture shown: the frame cell with a frame grid, else the whole texture.
    SVlmGuiUvRect GetUvRect() const;
};
