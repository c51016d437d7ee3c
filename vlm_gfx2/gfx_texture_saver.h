// Texture saving: reading a pixel buffer back from the device on the render thread, writing mapped
// pixels as an image file of the virtual file system, and the numbered screenshots of the main
// swap chain.
#pragma once

#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

enum EGfxImageFileKind : uint32_t
{
    GFX_IMAGE_FILE_TARGA = 0,
    GFX_IMAGE_FILE_PNG = 1,
    GFX_IMAGE_FILE_BMP = 2,
    // Any other value writes PNG.
};

// What the image writer is told about the mapped pixels.
struct SGfxImageFileDescription
{
    uint32_t width = 0;
    uint32_t height = 0;
    // Of one source pixel; the writer steps bitsPerPixel / 8 bytes.
    uint32_t bitsPerPixel = 32;
    uint32_t fileKind = GFX_IMAGE_FILE_PNG;
    // Decides the channel order.
    EGfxFormat format = GFX_FORMAT_B8G8R8A8_UNORM;
    // The first source row is the image's top row.
    bool topDown = true;
};

constexpr const char* kScreenshotFolder = "screenshots/";
// Screenshot numbers of one day run from 1 to this.
constexpr int kMaxScreenshotsPerDay = 9999;

// Render thread only; empty elsewhere or without a gfx system. The buffer itself when it is single
// sampled, else a new one the multisampled buffer was resolved into.
CVlmPtr<CGfxPixelBuffer> ResolveForReadback(CGfxPixelBuffer* pixelBuffer);
// Render thread only: the resolved buffer when the processor can read it already, else a staging
// copy of it that it can.
CVlmPtr<CGfxPixelBuffer> CreateReadbackCopy(CGfxPixelBuffer* pixelBuffer);

// Render thread only: the bytes of the texel at (x, y), counted from the top left, of the buffer's
// first subresource (resolved first when multisampled), copied through a 1 x 1 readable buffer of
// the same format; at most 16 bytes. False when the texel lies outside or cannot be read.
bool ReadPixelBufferTexel(CGfxPixelBuffer* pixelBuffer, uint32_t x, uint32_t y, uint8_t* texel,
                          uint32_t texelBytes);

// Writes the buffer's first subresource to the write folder as a PNG file. False, doing nothing,
// off the render thread or without a gfx system; false, logged, when nothing could be written.
bool SaveTextureToFile(const char* path, CGfxPixelBuffer* pixelBuffer);

// Encodes the rows as 24-bit pixels (alpha dropped) and writes the file; false, logged, on failure.
bool WriteImageFile(const CString& path, const void* pixels, uint32_t rowPitch,
                    const SGfxImageFileDescription& description);

// Render thread: saves the main swap chain's back buffer as screenshots/<date>_<n>.png with the
// first free n of the day; false, logged, when nothing was written.
bool TakeScreenshot();
