/*
 * Keeps a number inside a range for a progress bar and turns it into what gets drawn. The setters,
 * also reached through named properties, clamp into the current range and tell the listeners when
 * the stored value moves; order matters, as a value of 150 set while the maximum is still 100
 * stays at 100 after the maximum rises to 200. At draw time a look reads value and range from the
 * bar and reduces them to a fraction. One look turns that into shader constants and two textures,
 * the other into a sprite frame.
 */
#include "vlm_gui/widgets/vlm_gui_progressbar.h"

#include <cmath>

#include "vlm_core/parser/token.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gui/data/vlm_gui_data_binding.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_effects.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_special_properties.h"

// ---- CVlmGuiProgressBar

CVlmGuiProgressBar::CVlmGuiProgressBar(CVlmGuiContext* context, SVlmGuiDebugData* debugData)
    : CVlmGuiWidget(context, debugData)
{
}

float CVlmGuiProgressBar::Clamp(float v) const
{
    // With the default range of 0 to 100, -5 gives 0 and 130 gives 100.
    return m_minimum > v ? m_minimum : std::min(m_maximum, v);
}

void CVlmGuiProgressBar::MoveValue(float v)
{
    const float clamped = Clamp(v);
    if (clamped == m_value)
        return;
    const float previous = m_value;
    // Stored before the callbacks run, so a listener that asks the bar sees the new value and gets
    // the old one as its argument.
    m_value = clamped;
    m_valueChanged.Invoke(this, previous);
}

void CVlmGuiProgressBar::SetValue(float value)
{
    MoveValue(value);
}

void CVlmGuiProgressBar::SetMinimum(float minimum)
{
    if (minimum == m_minimum)
        return;
    m_minimum = minimum;
    // The new bound is in place by now: with a value of 10, a minimum of 25 moves the value to 25
    // and listeners get 10 as the previous one.
    MoveValue(m_value);
}

void CVlmGuiProgressBar::SetMaximum(float maximum)
{
    if (maximum == m_maximum)
        return;
    m_maximum = maximum;
    MoveValue(m_value);
}

bool CVlmGuiProgressBar::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kValue = LookupToken("value");
    static const int32_t kMin = LookupToken("min");
    static const int32_t kMax = LookupToken("max");
    static const int32_t kDirection = LookupToken("direction");
    static const int32_t kInvert = LookupToken("invertprogress");
    bool taken = true;
    float number = 0.0f;
    if (property.tokenId == kValue || property.tokenId == kMin || property.tokenId == kMax)
    {
        if (GetGuiPropertyValue(property, number))
            property.tokenId == kValue ? SetValue(number)
            : property.tokenId == kMin ? SetMinimum(number)
                                       : SetMaximum(number);
    }
    else if (property.tokenId == kDirection)
        GetGuiPropertyValue(property, m_direction);
    else if (property.tokenId == kInvert)
        GetGuiPropertyValue(property, m_invertProgress);
    else
        taken = CVlmGuiWidget::SetProperty(property);
    CVlmGuiGfxType* gfxType = GetGfxType();
    // Evaluated on its own line rather than inside the return, where || would skip the look
    // whenever the widget had taken the property.
    const bool lookTook = gfxType && gfxType->SetProperty(property);
    return taken || lookTook;
}

bool CVlmGuiProgressBar::SetCallbackProperty(const SVlmGuiCallback& callback)
{
    static const int32_t kValueChanged = LookupToken("onvaluechanged");
    if (callback.tokenId != kValueChanged)
        return CVlmGuiWidget::SetCallbackProperty(callback);
    // The lambda stays in the list after this call returns, so it holds its own copy of the
    // statement instead of a reference into the argument.
    const SVlmDataStatement statement = callback.statement;
    m_valueChanged.Add(this,
                       [statement](CVlmGuiProgressBar* bar, float previous)
                       {
                           CVlmDataValue argument;
                           argument.Set(SValueChangedCallbackData{bar, previous});
                           RunGuiCallback(bar, argument, statement);
                       });
    return true;
}

bool CVlmGuiProgressBar::HitTest(const CVector2f& localPoint)
{
    if (!CVlmGuiWidget::HitTest(localPoint))
        return false;
    CVlmGuiGfxType* gfxType = GetGfxType();
    return !gfxType || gfxType->HitTest(localPoint);
}

bool CVlmGuiProgressBar::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                             SVlmGuiWidgetSettingsList* settings)
{
    static const int32_t kSize = LookupToken("size");
    SVlmGuiWidgetSettingsList local;
    // The look writes its preferred size into a list, so a caller that passes none gets a local
    // one and the lookup below works either way.
    SVlmGuiWidgetSettingsList& list = settings ? *settings : local;
    CVlmGuiGfxType* gfxType = GetGfxType();
    // Has to come before the search for SPreferredSize, since this call gives the look its chance
    // to add one.
    const bool lookApplied = !gfxType || gfxType->ApplyWidgetSettings(description, &list);
    if (!description.HasProperty(kSize))
        if (const SPreferredSize* size = FindWidgetSetting<SPreferredSize>(list);
            size && size->width >= 0.0f && size->height >= 0.0f)
            Resize({size->width, size->height}, kGuiAnchorTopLeft, false, false);
    // The base call stands first in the &&, so it runs even when the look reported failure.
    return CVlmGuiWidget::ApplyWidgetSettings(description, settings) && lookApplied;
}

// ---- CVlmGuiGfxTypeProgressBarBase

CVlmGuiGfxTypeProgressBarBase::CVlmGuiGfxTypeProgressBarBase(CVlmGuiWidget* widget)
    : CVlmGuiGfxTypeWidget<CVlmGuiProgressBar>(widget), m_bar(dynamic_cast<CVlmGuiProgressBar*>(widget))
{
}

bool CVlmGuiGfxTypeProgressBarBase::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kEffect = LookupToken("effect");
    static const int32_t kLoopInterval = LookupToken("loopinterval");
    if (property.tokenId == kEffect)
    {
        if (const SDefaultEffects* effects = property.value.Get<SDefaultEffects>())
        {
            m_effects = effects->normal;
            m_disabledEffects = effects->disabled;
        }
        else
            VLM_GUI_ERROR(property, "property has wrong type");
        return true;
    }
    if (property.tokenId == kLoopInterval)
    {
        float interval = 0.0f;
        // The interval is the divisor in GetFraction, so zero and negative values are dropped and
        // the previous one stays.
        if (GetGuiPropertyValue(property, interval) && interval > 0.0f)
            m_loopInterval = interval;
        return true;
    }
    return GetMainSprite().SetProperty(property);
}

bool CVlmGuiGfxTypeProgressBarBase::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                                        SVlmGuiWidgetSettingsList* settings)
{
    ApplySpritePreferredSize(GetMainSprite(), description, settings);
    return true;
}

// Besides computing the fraction, this keeps the start time of the indeterminate cycle, so calling
// it can change state. A maximum at or below the minimum counts as indeterminate.
float CVlmGuiGfxTypeProgressBarBase::GetFraction()
{
    if (!m_bar)
        return 0.0f;
    const float range = m_bar->GetMaximum() - m_bar->GetMinimum();
    if (range > 0.0f)
    {
        // Cleared so that the next indeterminate phase starts again from fraction 0 and not
        // somewhere inside an old cycle.
        m_loopStart = 0.0;
        // For a range of 20 to 70, a value of 45 gives 25 / 50 = 0.5.
        return (m_bar->GetValue() - m_bar->GetMinimum()) / range;
    }
    const double now = m_bar->GetContext()->GetFrameTime();
    if (m_loopStart == 0.0)
        m_loopStart = now;
    // With the default interval of 2, a cycle begun at 10 gives fmod(5, 2) / 2 = 0.5 at time 15.
    return float(std::fmod(now - m_loopStart, double(m_loopInterval)) / m_loopInterval);
}

const SVlmGuiEffects& CVlmGuiGfxTypeProgressBarBase::GetDrawEffects() const
{
    const CVlmGuiWidget* widget = GetWidget();
    return widget && !widget->IsEnabled() ? m_disabledEffects : m_effects;
}

// ---- CVlmGuiGfxTypeProgressBar

bool CVlmGuiGfxTypeProgressBar::SetProperty(const SVlmGuiProperty& property)
{
    static const int32_t kProgress = LookupToken("progresstexture");
    static const int32_t kNoProgress = LookupToken("noprogresstexture");
    if (property.tokenId != kProgress && property.tokenId != kNoProgress)
        return CVlmGuiGfxTypeProgressBarBase::SetProperty(property);
    CVlmPtr<SVlmGuiTexture> texture;
    if (ReadGuiTextureProperty(property, texture))
        (property.tokenId == kProgress ? m_progress : m_noProgress).SetTexture(texture);
    else
        VLM_GUI_ERROR(property, "property has wrong type");
    return true;
}

SVlmGuiProgressConstants CVlmGuiGfxTypeProgressBar::MakeConstants(float fraction,
                                                                  VlmGui::EDirection direction, bool invert)
{
    const bool vertical = direction == VlmGui::DIRECTION_VERTICAL;
    // Vertical bars grow from the bottom unless inverted, the far end of y pointing down.
    const bool fromFarEnd = vertical ? !invert : invert;
    SVlmGuiProgressConstants constants;
    // The axis the bar doesn't grow along is filled whole. At a fraction of 0.25 without
    // inversion, a horizontal bar gets {0.25, 1, 0, -1} and a vertical one {1, 0.25, 1, 1}.
    constants.values[0] = vertical ? 1.0f : fraction;
    constants.values[1] = vertical ? fraction : 1.0f;
    constants.values[2] = fromFarEnd ? 1.0f : 0.0f;
    constants.values[3] = fromFarEnd ? 1.0f : -1.0f;
    return constants;
}

void CVlmGuiGfxTypeProgressBar::Draw(const SVlmGuiRect& rect)
{
    CVlmGuiWidget* widget = GetWidget();
    CVlmGuiDrawer* drawer = widget ? widget->GetContext()->GetDrawer() : nullptr;
    if (!drawer || !m_bar)
        return;
    const SVlmGuiProgressConstants constants =
        MakeConstants(GetFraction(), m_bar->GetDirection(), m_bar->IsInverted());
    // Constants and textures go in ahead of DrawSprite, as they are state that the draw relies on.
    drawer->SetGfxTypeConstants(constants.values, sizeof(constants.values));
    if (CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
        context && g_namedTextureVlmTexture >= 0)
    {
        CVlmArray<CGfxTexture*> progress;
        CVlmArray<CGfxTexture*> noProgress;
        m_progress.GetTextures(progress);
        m_noProgress.GetTextures(noProgress);
        // The order fixes the slots: the filled texture goes first, the empty one second.
        CGfxTexture* const textures[2] = {progress[0], noProgress[0]};
        if (CGfxRenderContext::SetBindingSlots(context->m_textures, g_namedTextureVlmTexture, 0, textures, 2))
            context->m_dirtyTables |= kGfxDirtyTextures;
    }
    m_progress.DrawSprite(*drawer, GetDrawEffects(), widget->GetSize(), rect);
}

// ---- CVlmGuiGfxTypeFrameProgressBar

int32_t CVlmGuiGfxTypeFrameProgressBar::GetFrameFor(float fraction) const
{
    // The cast drops the decimals: with 10 frames, a fraction of 0.37 gives 3.7, cut to 3, so
    // frame 4 shows.
    return static_cast<int32_t>(float(m_sprite.GetFrameCount()) * fraction) + 1;
}

void CVlmGuiGfxTypeFrameProgressBar::Draw(const SVlmGuiRect& rect)
{
    CVlmGuiWidget* widget = GetWidget();
    CVlmGuiDrawer* drawer = widget ? widget->GetContext()->GetDrawer() : nullptr;
    if (!drawer)
        return;
    // No check of m_bar is needed here, as GetFraction gives 0 without one, which selects frame 1.
    m_sprite.ShowFrame(GetFrameFor(GetFraction()));
    m_sprite.Draw(*drawer, GetDrawEffects(), widget->GetSize(), rect);
}

bool CreateProgressBarEffects(SVlmGuiOptimizedDesc& description)
{
    return CVlmGuiGfxType::CreateEffects(description, "VlmProgressBar", false, {});
}

bool CreateFramedProgressBarEffects(SVlmGuiOptimizedDesc& description)
{
    return CVlmGuiGfxType::CreateEffects(description, "VlmFramedProgressBar", false, {});
}
