// The button looks: buttongfx draws the button's sprite with the effects and colour shift of its
// visual state and may follow an intersection mask; framedbuttongfx shows a frame per state,
// animatedbuttongfx cycles its frames over time and checkbuttongfx shows the checked state.
#pragma once

#include <cstdint>

#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/gfxtypes/vlm_gui_intersection_mask.h"
#include "vlm_gui/vlm_gui_drawer.h"

class CVlmGuiPushButton;
class CVlmGuiCheckButton;

class CVlmGuiGfxTypeButtonBase : public CVlmGuiGfxType
{
public:
    // The value of a button look's `effect`: Up, Over, Down and Disabled.
    struct SButtonEffects
    {
        enum EState
        {
            UP = 0,
            OVER = 1,
            DOWN = 2,
            DISABLED = 3,
            COUNT = 4,
        };
        SVlmGuiEffects sets[COUNT];
    };

    using CVlmGuiGfxType::CVlmGuiGfxType;

    // The registered default-effects step of every button look: `shaderfile` with `effectname` plus
    // "Up", "Over", "Down" and "Disabled" become the `effect`; without both a shader file and an
    // effect it logs "No shader specified for gfxtype '%s'". Both properties are removed.
    static bool CreateButtonEffects(SVlmGuiOptimizedDesc& description);
};

class CVlmGuiGfxTypePushButton : public CVlmGuiGfxTypeButtonBase
{
public:
    explicit CVlmGuiGfxTypePushButton(CVlmGuiWidget* widget);

    bool HasWidget() const override { return m_button != nullptr; }
    // `intersectionmask`, `effect`, else the sprite's.
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool GetProperty(SVlmGuiProperty& property) override;
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;
    bool HitTest(const CVector2f& point) override;
    void Draw(const SVlmGuiRect& rect) override;
    void GetDebugText(CString& text) override;

    CVlmGuiImageSprite& GetSprite() { return m_sprite; }
    const SButtonEffects& GetEffects() const { return m_effects; }

    // The state's effects and the colour shift it draws with.
    SButtonEffects::EState GetDrawState(bool brighten, float shift[3]) const;

protected:
    // Sets the frame of the sprite and of every texture layer.
    void ShowFrame(int32_t frame);
    // Draws the sprite with the state's effects, brightened on hover unless told not to.
    void DrawState(const SVlmGuiRect& rect, bool brighten);

    SButtonEffects m_effects;
    CVlmGuiPushButton* m_button;
    CVlmGuiImageSprite m_sprite;
    CVlmPtr<CVlmGuiIntersectionMask> m_mask;
};

class CVlmGuiGfxTypeFramedPushButton : public CVlmGuiGfxTypePushButton
{
public:
    using CVlmGuiGfxTypePushButton::CVlmGuiGfxTypePushButton;

    bool SetProperty(const SVlmGuiProperty& property) override;
    void Draw(const SVlmGuiRect& rect) override;

    // The frame the button's state shows.
    int32_t GetStateFrame() const;

private:
    int32_t m_upFrame = 1;
    int32_t m_downFrame = 2;
    int32_t m_overFrame = 3;
    int32_t m_disableFrame = 4;
};

class CVlmGuiGfxTypeAnimatedPushButton : public CVlmGuiGfxTypePushButton
{
public:
    using CVlmGuiGfxTypePushButton::CVlmGuiGfxTypePushButton;

    // `loopinterval` in seconds; values of 0 or less are ignored.
    bool SetProperty(const SVlmGuiProperty& property) override;
    void Draw(const SVlmGuiRect& rect) override;

    float GetLoopInterval() const { return m_loopInterval; }
    // The frame shown at that time.
    int32_t GetFrameAt(double seconds) const;

private:
    float m_loopInterval = 2.0f;
};

class CVlmGuiGfxTypeCheckButton : public CVlmGuiGfxTypePushButton
{
public:
    explicit CVlmGuiGfxTypeCheckButton(CVlmGuiWidget* widget);
    ~CVlmGuiGfxTypeCheckButton() override;

    bool HasWidget() const override { return m_checkButton != nullptr; }
    // `highlightchecked`; `frame` is refused, as the checked state owns it.
    bool SetProperty(const SVlmGuiProperty& property) override;
    void Draw(const SVlmGuiRect& rect) override;

private:
    void OnToggled(bool checked);

    CVlmGuiCheckButton* m_checkButton;
    bool m_highlightChecked = true;
};
