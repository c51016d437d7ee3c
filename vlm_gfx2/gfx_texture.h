// The texture cache and its key: one texture per image path and sRGB option, shared by every
// holder; loading a texture from its file, and reloading cached textures in place.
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

// The texture cache's creation function: decodes the key's file into a new shader-readable
// texture; empty, logged by the loader, when there is no gfx system or the file does not load.
CVlmPtr<CGfxTexture> CreateTextureFromFile(const SGfxGetTextureProperties& properties);

// Loads every cached texture whose path contains the filter (ASCII case ignored; every texture
// when null) again and swaps the new contents into the cached object, so its holders see them.
// A texture that does not load keeps its contents.
void ReloadTextures(const char* filter);
