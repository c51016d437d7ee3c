// Texture file decoding: the engine's KTX, DDS and TGA readers, FreeImage for every other image
// file, and the widening of the two pixel layouts no back end holds.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_image_data.h"

#include <cstddef>
#include <cstdint>

// Reads the file of the virtual file system into fileData and decodes it. DDS and KTX images point
// into fileData, so it must outlive the image's use.
bool LoadTextureFile(SGfxImageData& image, const char* path, CVlmArray<char>& fileData, uint32_t skipLevels);
// skipLevels top mip levels are left out.
bool DecodeImage(SGfxImageData& image, const char* path, const void* data, size_t size, uint32_t skipLevels);

bool LoadKtx(SGfxImageData& image, const void* data, size_t size, uint32_t skipLevels);
bool LoadDds(SGfxImageData& image, const void* data, size_t size, uint32_t skipLevels);
// On failure error holds the reason.
bool LoadTga(SGfxImageData& image, const void* data, size_t size, CString& error);
// path only names the file in the error of an image too large to hold.
bool DecodeImageWithImageLibrary(SGfxImageData& image, const void* data, size_t size,
                                 const char* path = nullptr);

// 16-bit pixels get their top (alpha) bit set.
void ConvertB5G5R5X1ToA1(SGfxImageData& image);
// 3-byte pixels get a fourth byte of 255; false, with the image emptied, when the wider pixels pass
// the limit of one array.
bool ConvertB8G8R8ToX8(SGfxImageData& image);
