// SGfxImageData: a decoded texture file (dimensions, format, kind and one pixel record per mip
// level and face) as the texture loader turns it into a pixel buffer.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_interfaces.h"

#include <cstdint>

struct SGfxImageData
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t mipCount = 0;
    uint32_t arraySize = 1;
    uint32_t usage = 0;
    EGfxFormat format = GFX_FORMAT_UNKNOWN;
    EGfxTextureType textureType = GFX_TEXTURE_2D;
    // DDS and KTX records point into the caller's file buffer, the others into pixels.
    CVlmArray<SGfxPixelBufferData> subresources;
    CVlmArray<unsigned char> pixels;
};
