// The background look and the creation of its effects.
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_background.h"

#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_text.h"
#include "vlm_gui/vlm_gui_context.h"

// Offers the property to the effect, then the sprite, then the margins, and stops at the first
// that takes it; false means that none did.
bool CVlmGuiGfxTypeBackground::SetProperty(const SVlmGuiProperty& property)
{
    static const int kEffect = LookupToken("effect");
    if (property.tokenId == kEffect)
    {
        // An effect value of another type is not refused here but falls through to the sprite and
        // the margins.
        if (const SDefaultEffects* effects = property.value.Get<SDefaultEffects>())
        {
            m_effects = effects->normal;
            m_disabledEffects = effects->disabled;
            return true;
        }
    }
    if (m_sprite.SetProperty(property))
        return true;
    bool applied = false;
    return ReadGuiMarginProperty(property, m_margins, applied) && applied;
}

bool CVlmGuiGfxTypeBackground::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                                   SVlmGuiWidgetSettingsList* settings)
{
    ApplySpritePreferredSize(m_sprite, description, settings);
    return true;
}

void CVlmGuiGfxTypeBackground::Draw(const SVlmGuiRect& rect)
{
    CVlmGuiWidget* widget = GetWidget();
    CVlmGuiDrawer* drawer = widget ? widget->GetContext()->GetDrawer() : nullptr;
    if (!drawer)
        return;
    const CVector2f& size = widget->GetSize();
    // The margins are stored in the order left, right, top, bottom, in the widget's own units.
    const float l = m_margins[0];
    const float r = m_margins[1];
    const float t = m_margins[2];
    const float b = m_margins[3];
    const CVector2f drawSize(size.x + l + r, size.y + t + b);
    SVlmGuiRect drawn = {rect.x, rect.y, 0.0f, 0.0f};
    // The guard avoids a division by zero: a widget without width or height keeps an empty
    // rectangle at its corner.
    if (size.x != 0.0f && size.y != 0.0f)
    {
        // The ratio of drawn to own size scales the margins as well. A 100 x 50 widget with
        // margins 10, 10, 5, 5 drawn at {200, 100, 200, 100} has a scale of 2, so its background
        // covers {180, 90, 240, 120} for a drawSize of 120 x 60.
        const float sx = rect.width / size.x;
        const float sy = rect.height / size.y;
        drawn = {rect.x - l * sx, rect.y - t * sy, drawSize.x * sx, drawSize.y * sy};
    }
    m_sprite.Draw(*drawer, m_effects, drawSize, drawn);
}

void CVlmGuiGfxTypeBackground::GetDebugText(CString& text)
{
    AppendGfxTypeDebugLine(*this, text);
    m_sprite.GetDebugText(text);
}

bool CreateDefaultBackgroundEffects(SVlmGuiOptimizedDesc& background)
{
    return CVlmGuiGfxType::CreateEffects(background, "VlmGuiDefault", false, {});
}

// Converts each background description of the list in place. Properties with that id but another
// value type are skipped, and the result is true in every case.
bool CreateBackgroundEffects(CVlmArray<SVlmGuiProperty>& properties)
{
    static const int kBackground = LookupToken("background");
    for (SVlmGuiProperty& property : properties)
        if (property.tokenId == kBackground)
            if (SVlmGuiOptimizedDesc* background = property.value.Get<SVlmGuiOptimizedDesc>())
                CreateDefaultBackgroundEffects(*background);
    return true;
}
