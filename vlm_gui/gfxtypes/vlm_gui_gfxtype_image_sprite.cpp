// The icon and proportionally stretched icon looks.
#include "vlm_gui/gfxtypes/vlm_gui_gfxtype_image_sprite.h"

#include "vlm_core/parser/token.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/vlm_gui_context.h"

namespace
{

int Token(const char* text)
{
    return LookupToken(text);
}

} // namespace

void CVlmGuiGfxTypeImageSprite::SetDefaultEffects(const SDefaultEffects& effects)
{
    m_effects = effects.normal;
    m_disabledEffects = effects.disabled;
}

bool CVlmGuiGfxTypeImageSprite::SetProperty(const SVlmGuiProperty& property)
{
    static const int kTokenEffect = Token("effect");
    if (property.tokenId == kTokenEffect)
    {
        // Both sets are replaced together, so normal and disabled drawing stay a matching pair.
        if (const SDefaultEffects* effects = property.value.Get<SDefaultEffects>())
        {
            SetDefaultEffects(*effects);
            return true;
        }
        VLM_GUI_ERROR(property, "property has wrong type");
    }
    return m_sprite.SetProperty(property);
}

bool CVlmGuiGfxTypeImageSprite::GetProperty(SVlmGuiProperty& property)
{
    return GetSpriteProperty(m_sprite, property);
}

// The caller chooses the value's type beforehand and the answer is written into it. `alpha` is a
// copy, but `modify_textures` hands out the address of the sprite's own layers, so the pointer is
// good only as long as the sprite lives. An unknown name returns false silently; a known name with
// the wrong type is also logged.
bool CVlmGuiGfxTypeImageSprite::GetSpriteProperty(CVlmGuiImageSprite& sprite, SVlmGuiProperty& property)
{
    static const int kTokenAlpha = Token("alpha");
    static const int kTokenModifyTextures = Token("modify_textures");
    using TLayers = CVlmArray<CVlmGuiImageSprite::SSpriteTexture>;
    if (property.tokenId == kTokenAlpha)
    {
        if (float* alpha = property.value.Get<float>())
        {
            *alpha = sprite.GetColor().a;
            return true;
        }
    }
    else if (property.tokenId == kTokenModifyTextures)
    {
        if (TLayers** layers = property.value.Get<TLayers*>())
        {
            *layers = &sprite.GetLayers();
            return true;
        }
    }
    else
    {
        return false;
    }
    VLM_GUI_ERROR(property, "property has wrong type");
    return false;
}

void ApplySpritePreferredSize(const CVlmGuiImageSprite& sprite, const SVlmGuiOptimizedDesc& description,
                              SVlmGuiWidgetSettingsList* settings)
{
    static const int kTokenSize = Token("size");
    CVector2f size;
    // A `size` in the description wins, and a sprite that cannot tell its frame size leaves the
    // settings untouched.
    if (settings && !description.HasProperty(kTokenSize) && sprite.GetFrameSize(size))
        SetWidgetSetting(*settings, CVlmGuiWidget::SPreferredSize{size.x, size.y});
}

bool CVlmGuiGfxTypeImageSprite::ApplyWidgetSettings(const SVlmGuiOptimizedDesc& description,
                                                    SVlmGuiWidgetSettingsList* settings)
{
    ApplySpritePreferredSize(m_sprite, description, settings);
    return true;
}

const SVlmGuiEffects& CVlmGuiGfxTypeImageSprite::GetDrawEffects() const
{
    // Read on every draw, so enabling or disabling the widget needs no update here. The widget
    // must exist.
    return GetWidget()->IsEnabled() ? m_effects : m_disabledEffects;
}

void CVlmGuiGfxTypeImageSprite::Draw(const SVlmGuiRect& rect)
{
    CVlmGuiDrawer* drawer = GetWidget()->GetContext()->GetDrawer();
    if (drawer)
        m_sprite.Draw(*drawer, GetDrawEffects(), GetWidget()->GetSize(), rect);
}

void CVlmGuiGfxTypeImageSprite::GetDebugText(CString& text)
{
    AppendGfxTypeDebugLine(*this, text);
    m_sprite.GetDebugText(text);
}

// The ratios of picture to widget tell which side has a surplus. A 200x100 picture in a 100x100
// widget has rx = 2 and ry = 1, so the width is cut: s = 100 / 200 * 1 = 0.5, giving u = 0.25 and
// width 0.5 at full height.
SVlmGuiUvRect CVlmGuiGfxTypeProportionallyStretchedIcon::GetUvRect() const
{
    CVector2f picture;
    const CVector2f& widget = GetWidget()->GetSize();
    // Both widget sides are divisors below, so an empty widget or an unknown picture size returns
    // the default rectangle instead.
    if (!m_sprite.GetFrameSize(picture) || widget.x <= 0.0f || widget.y <= 0.0f)
        return {};
    const float rx = picture.x / widget.x;
    const float ry = picture.y / widget.y;
    SVlmGuiUvRect uv;
    if (ry > rx)
    {
        // Relatively taller: the full width, the middle of the height.
        const float s = widget.y / picture.y * rx;
        uv = {0.0f, (1.0f - s) / 2.0f, 1.0f, s};
    }
    else
    {
        const float s = widget.x / picture.x * ry;
        uv = {(1.0f - s) / 2.0f, 0.0f, s, 1.0f};
    }
    // With a frame grid the crop lies within the sprite's frame, as an icon shows one frame.
    const CVlmGuiImageSprite::SSpriteTexture& main = m_sprite.GetMainSprite();
    const SVlmGuiUvRect frame = CVlmGuiImageSprite::GetFrameRect(main, main.frame);
    // The crop is relative to the frame, so it is scaled by the frame's size and moved to its
    // origin. For a frame at u = 0.5 with width 0.5, a crop of u = 0.25 and width 0.5 becomes u =
    // 0.625 and width 0.25.
    return {frame.u + uv.u * frame.width, frame.v + uv.v * frame.height, uv.width * frame.width,
            uv.height * frame.height};
}

// Draws the main texture directly instead of through the sprite's own Draw, because the crop has
// to be passed as the texture rectangle. Only the default effect of the current set is used, and
// nothing is drawn until the texture resolves.
void CVlmGuiGfxTypeProportionallyStretchedIcon::Draw(const SVlmGuiRect& rect)
{
    const CVlmPtr<SVlmGuiTexture>& texture = m_sprite.GetMainSprite().texture;
    CGfxTexture* resolved = texture ? texture->Resolve() : nullptr;
    CVlmGuiDrawer* drawer = GetWidget()->GetContext()->GetDrawer();
    CGfxEffect* effect = GetDrawEffects().defaultEffect.Get();
    if (!resolved || !drawer || !effect)
        return;
    const SVlmGuiUvRect uv = GetUvRect();
    // The texture must be bound before the draw call. The texture table is marked dirty only when
    // SetBindingSlots returns true.
    if (CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext())
        if (CGfxRenderContext::SetBindingSlots(context->m_textures, g_namedTextureVlmTexture, 0, &resolved,
                                               1))
            context->m_dirtyTables |= kGfxDirtyTextures;
    drawer->DrawTexturedRect(effect, rect, CVector4f(uv.u, uv.v, uv.width, uv.height),
                             m_sprite.GetDrawColor(), m_sprite.GetMirror());
}
