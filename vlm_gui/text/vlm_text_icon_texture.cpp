#include "vlm_gui/text/vlm_text_icon_texture.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_texture.h"

SVlmTextIconTexture GetTextIconTexture(const CString& path)
{
    SVlmTextIconTexture result;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
        return result;
    // Through the cache: an icon shares the texture with whatever else shows the file, and loads it
    // when nothing did yet.
    result.texture = gfx->GetTexture(SGfxGetTextureProperties(path));
    if (!result.texture)
    {
        VLM_LOG_ERROR("Could not find texture '%s'", path.c_str());
        return result;
    }
    result.width = result.texture->GetWidth();
    result.height = result.texture->GetHeight();
    return result;
}
