// CVlmGuiProgressBar (`progressbar`): a value inside a range that notifies when it moves, and its
// two looks: progressbargfx cuts its quad between a filled and an empty sprite at the progress
// fraction, framedprogressbargfx shows the frame of a strip the fraction picks. An empty range makes
// the bar indeterminate: both looks then run the fraction from 0 to 1 over and over.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_callback_list.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype.h"
#include "vlm_gui/gfxtypes/vlm_gui_image_sprite.h"
#include "vlm_gui/vlm_gui_datatypes.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_widget.h"

class CVlmGuiProgressBar : public CVlmGuiWidget
{
public:
    // The widget and the value before the change.
    using ValueCallbacks = CVlmCallbackList<void(CVlmGuiProgressBar*, float)>;

    // The argument of the `onvaluechanged` statement.
    struct SValueChangedCallbackData
    {
        CVlmGuiProgressBar* widget = nullptr;
        float previousValue = 0.0f;

        friend bool operator==(const SValueChangedCallbackData&, const SValueChangedCallbackData&) = default;
    };

    explicit CVlmGuiProgressBar(CVlmGuiContext* context, SVlmGuiDebugData* debugData = nullptr);

    // Clamped into the range, the minimum winning over the maximum; a change notifies.
    void SetValue(float value);
    // Each clamps the value again and notifies when it moved.
    void SetMinimum(float minimum);
    void SetMaximum(float maximum);

    float GetValue() const { return m_value; }
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    VlmGui::EDirection GetDirection() const { return m_direction; }
    bool IsInverted() const { return m_invertProgress; }
    ValueCallbacks& GetValueChangedCallbacks() { return m_valueChanged; }

    // Every property goes to the look as well; handled when either side took it.
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool SetCallbackProperty(const SVlmGuiCallback& callback) override;
    // Inside the rectangle, and where the look agrees.
    bool HitTest(const CVector2f& localPoint) override;
    // Without a `size`, the look's preferred size becomes the widget's.
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;

private:
    // The value the range allows for v.
    float Clamp(float v) const;
    // Stores the clamped value and notifies when it differs.
    void MoveValue(float v);

    ValueCallbacks m_valueChanged;
    float m_value = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 100.0f;
    VlmGui::EDirection m_direction = VlmGui::DIRECTION_HORIZONTAL;
    bool m_invertProgress = false;
};

class CVlmGuiGfxTypeProgressBarBase : public CVlmGuiGfxTypeWidget<CVlmGuiProgressBar>
{
public:
    explicit CVlmGuiGfxTypeProgressBarBase(CVlmGuiWidget* widget);

    bool HasWidget() const override { return m_bar != nullptr; }
    // `effect` and `loopinterval`; the rest to the sprite the look draws.
    bool SetProperty(const SVlmGuiProperty& property) override;
    bool ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                             SVlmGuiWidgetSettingsList* settings) override;

    // The fraction the bar shows now; indeterminate bars take it from the GUI's frame time.
    float GetFraction();
    float GetLoopInterval() const { return m_loopInterval; }
    const SVlmGuiEffects& GetEffects() const { return m_effects; }
    const SVlmGuiEffects& GetDisabledEffects() const { return m_disabledEffects; }

protected:
    // The sprite that takes the ordinary sprite properties and gives the preferred size.
    virtual CVlmGuiImageSprite& GetMainSprite() = 0;
    const SVlmGuiEffects& GetDrawEffects() const;

    CVlmGuiProgressBar* m_bar;

private:
    SVlmGuiEffects m_effects;
    SVlmGuiEffects m_disabledEffects;
    // The GUI time the running indeterminate cycle started at; 0 while none runs.
    double m_loopStart = 0.0;
    float m_loopInterval = 2.0f;
};

// The four floats progressbargfx gives its effect, two slots after VlmConstantBuffer: the filled
// extent per axis, then where the fill starts and which way it runs.
struct SVlmGuiProgressConstants
{
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

static_assert(sizeof(SVlmGuiProgressConstants) == kGuiGfxTypeConstantsBytes);

class CVlmGuiGfxTypeProgressBar : public CVlmGuiGfxTypeProgressBarBase
{
public:
    using CVlmGuiGfxTypeProgressBarBase::CVlmGuiGfxTypeProgressBarBase;

    // `progresstexture` and `noprogresstexture`, then the base's.
    bool SetProperty(const SVlmGuiProperty& property) override;
    void Draw(const SVlmGuiRect& rect) override;

    // The constants of a bar showing the fraction.
    static SVlmGuiProgressConstants MakeConstants(float fraction, VlmGui::EDirection direction, bool invert);

    CVlmGuiImageSprite& GetProgressSprite() { return m_progress; }
    CVlmGuiImageSprite& GetNoProgressSprite() { return m_noProgress; }

protected:
    CVlmGuiImageSprite& GetMainSprite() override { return m_progress; }

private:
    CVlmGuiImageSprite m_progress;
    CVlmGuiImageSprite m_noProgress;
};

class CVlmGuiGfxTypeFrameProgressBar : public CVlmGuiGfxTypeProgressBarBase
{
public:
    using CVlmGuiGfxTypeProgressBarBase::CVlmGuiGfxTypeProgressBarBase;

    void Draw(const SVlmGuiRect& rect) override;

    // The frame, from 1, that the fraction shows; one past the last at exactly 1.
    int32_t GetFrameFor(float fraction) const;
    CVlmGuiImageSprite& GetSprite() { return m_sprite; }

protected:
    CVlmGuiImageSprite& GetMainSprite() override { return m_sprite; }

private:
    CVlmGuiImageSprite m_sprite;
};

// The default-effects step of both looks: effect "VlmProgressBar" or "VlmFramedProgressBar".
bool CreateProgressBarEffects(SVlmGuiOptimizedDesc& description);
bool CreateFramedProgressBarEffects(SVlmGuiOptimizedDesc& description);
