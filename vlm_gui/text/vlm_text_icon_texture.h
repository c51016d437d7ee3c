// The texture of a text icon: the one place where the formatter reaches the texture cache.
#pragma once

#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

struct SVlmTextIconTexture
{
    // Null when the texture is not available.
    CVlmPtr<CGfxTexture> texture;
    // 0 when the texture's size is not known.
    uint32_t width = 0;
    uint32_t height = 0;
};

// The texture of the path (backslashes become slashes) from the gfx system's texture cache, with
// its size; nothing without a gfx system.
SVlmTextIconTexture GetTextIconTexture(const CString& path);
