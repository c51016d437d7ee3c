// The texture cache and its key: one texture per image path and sRGB option, shared by every
// holder.
#pragma once

#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_gfx2/vlm_resource_cache.h"

#include <cstdint>

struct SGfxGetTextureProperties
{
    // Turns every backslash into a slash, logging a path that needed it.
    explicit SGfxGetTextureProperties(const CString& path);

    bool operator==(const SGfxGetTextureProperties& other) const
    {
        return srgb == other.srgb && path == other.path;
    }
    uint32_t Hash() const;

    CString path;
    // Create the texture in the sRGB twin of its format.
    bool srgb = false;
};

using CGfxTextureCache = CVlmResourceCache<CGfxTexture, SGfxGetTextureProperties>;

// The process-wide texture cache, made on first use.
CGfxTextureCache& GetTextureCache();
