#include "vlm_gui/text/vlm_text_icon_texture.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_texture.h"

SVlmTextIconTexture GetTextIconTexture(const CString& path)
{
    SVlmTextIconTexture result;
    if (!CGfxMasterContext::Get())
        return result;
    // Textures cached so far (made in code under their path); loading files joins when the cache
    // loads them itself.
    CGfxTextureCache::CTicket ticket;
    result.texture = GetTextureCache().Find(SGfxGetTextureProperties(path), ticket);
    if (!result.texture)
    {
        VLM_LOG_ERROR("Could not find texture '%s'", path.c_str());
        return result;
    }
    if (const CGfxNullTexture* texture = dynamic_cast<const CGfxNullTexture*>(result.texture.Get()))
    {
        const SGfxPixelBufferProperties& properties = texture->GetPixelBuffer()->GetProperties();
        result.width = properties.width;
        result.height = properties.height;
    }
    return result;
}
