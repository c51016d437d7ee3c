// Pixel formats with their names, sizes and sRGB twins, pixel-buffer descriptions with their byte
// sizes, and the process-wide graphics memory counters.
#pragma once

#include <atomic>
#include <cstdint>

enum EGfxFormat : uint32_t
{
    GFX_FORMAT_UNKNOWN = 0,
    GFX_FORMAT_DXT1 = 1,
    GFX_FORMAT_DXT1_SRGB = 2,
    GFX_FORMAT_DXT3 = 3,
    GFX_FORMAT_DXT3_SRGB = 4,
    GFX_FORMAT_DXT5 = 5,
    GFX_FORMAT_DXT5_SRGB = 6,
    GFX_FORMAT_BC6H_UF16 = 7,
    GFX_FORMAT_BC6H_SF16 = 8,
    GFX_FORMAT_B5G6R5_UNORM = 9,
    GFX_FORMAT_B5G5R5A1_UNORM = 10,
    GFX_FORMAT_B5G5R5X1_UNORM = 11,
    GFX_FORMAT_R8_UNORM = 12,
    GFX_FORMAT_R8G8_UNORM = 13,
    GFX_FORMAT_R8G8B8A8_UNORM = 14,
    GFX_FORMAT_R8G8B8A8_UNORM_SRGB = 15,
    GFX_FORMAT_R8_SNORM = 16,
    GFX_FORMAT_R8G8_SNORM = 17,
    GFX_FORMAT_R8G8B8A8_SNORM = 18,
    GFX_FORMAT_R8_UINT = 19,
    GFX_FORMAT_R8G8_UINT = 20,
    GFX_FORMAT_R8G8B8A8_UINT = 21,
    GFX_FORMAT_R8_SINT = 22,
    GFX_FORMAT_R8G8_SINT = 23,
    GFX_FORMAT_R8G8B8A8_SINT = 24,
    GFX_FORMAT_B8G8R8_UNORM = 25,
    GFX_FORMAT_B8G8R8_UNORM_SRGB = 26,
    GFX_FORMAT_B8G8R8A8_UNORM = 27,
    GFX_FORMAT_B8G8R8A8_UNORM_SRGB = 28,
    GFX_FORMAT_B8G8R8X8_UNORM = 29,
    GFX_FORMAT_B8G8R8X8_UNORM_SRGB = 30,
    GFX_FORMAT_R16_UNORM = 31,
    GFX_FORMAT_R16G16_UNORM = 32,
    GFX_FORMAT_R16G16B16A16_UNORM = 33,
    GFX_FORMAT_R16_SNORM = 34,
    GFX_FORMAT_R16G16_SNORM = 35,
    GFX_FORMAT_R16G16B16A16_SNORM = 36,
    GFX_FORMAT_R16_UINT = 37,
    GFX_FORMAT_R16G16_UINT = 38,
    GFX_FORMAT_R16G16B16A16_UINT = 39,
    GFX_FORMAT_R16_SINT = 40,
    GFX_FORMAT_R16G16_SINT = 41,
    GFX_FORMAT_R16G16B16A16_SINT = 42,
    GFX_FORMAT_R16_FLOAT = 43,
    GFX_FORMAT_R16G16_FLOAT = 44,
    GFX_FORMAT_R16G16B16A16_FLOAT = 45,
    GFX_FORMAT_R32_UINT = 46,
    GFX_FORMAT_R32G32_UINT = 47,
    GFX_FORMAT_R32G32B32_UINT = 48,
    GFX_FORMAT_R32G32B32A32_UINT = 49,
    GFX_FORMAT_R32_SINT = 50,
    GFX_FORMAT_R32G32_SINT = 51,
    GFX_FORMAT_R32G32B32_SINT = 52,
    GFX_FORMAT_R32G32B32A32_SINT = 53,
    GFX_FORMAT_R32_FLOAT = 54,
    GFX_FORMAT_R32G32_FLOAT = 55,
    GFX_FORMAT_R32G32B32_FLOAT = 56,
    GFX_FORMAT_R32G32B32A32_FLOAT = 57,
    GFX_FORMAT_D16_UNORM = 58,
    GFX_FORMAT_D24_UNORM_S8_UINT = 59,
    GFX_FORMAT_D32_FLOAT = 60,
    GFX_FORMAT_D32_FLOAT_S8_UINT = 61,
    GFX_FORMAT_R24X8_UNORM = 62,
    GFX_FORMAT_X24G8_UINT = 63,
    GFX_FORMAT_R32X8X24_FLOAT = 64,
    GFX_FORMAT_X32G8X24_UINT = 65,
};

constexpr uint32_t kGfxFormatCount = 66;

// The dimension kind of a pixel buffer; the words are those of shader-file texture declarations.
enum EGfxTextureType : uint32_t
{
    GFX_TEXTURE_1D = 0,       // "1d"
    GFX_TEXTURE_2D = 1,       // "2d", multisampled when the sample count is above 1
    GFX_TEXTURE_2D_ARRAY = 2, // "2darray"
    GFX_TEXTURE_3D = 3,       // "3d"
    GFX_TEXTURE_CUBE = 4,     // "cube": six faces per array element
};

// Usage flags of a pixel buffer.
constexpr uint32_t kGfxUsageShaderResource = 1;
constexpr uint32_t kGfxUsageRenderTarget = 2;
constexpr uint32_t kGfxUsageDepthStencil = 4;

struct SGfxPixelBufferProperties
{
    SGfxPixelBufferProperties() = default;
    // The loaders' and tools' form: one two-dimensional, single-sampled, fixed image.
    SGfxPixelBufferProperties(uint32_t width, uint32_t height, EGfxFormat format, uint32_t usage)
        : width(width), height(height), format(format), usage(usage)
    {
    }

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t mipCount = 1;
    // Cube maps: the number of cubes.
    uint32_t arraySize = 1;
    uint32_t sampleCount = 1;
    uint32_t sampleQuality = 0;
    EGfxFormat format = GFX_FORMAT_UNKNOWN;
    EGfxTextureType type = GFX_TEXTURE_2D;
    uint32_t usage = 0;
    // 0 fixed at creation, 1 written by the device, 2 staging copy for reading back.
    uint32_t access = 0;
    // 0 none, 2 the processor reads, 3 the processor writes.
    uint32_t processorAccess = 0;
    bool typeless = false;
};

// "Unknown", "DXT1", ...; "Unknown" for values outside the table as well.
const char* GetFormatName(EGfxFormat format);
// 0 for unknown formats and for the two depth views without a plain size (64, 65).
uint32_t GetFormatBitsPerPixel(EGfxFormat format);
// 8 or 16 for the block-compressed formats, 0 for unknown, 1 for the rest.
uint32_t GetFormatBlockBytes(EGfxFormat format);
bool IsFormatSrgb(EGfxFormat format);
// The sRGB form of a format, or the format itself when it has none.
EGfxFormat GetFormatSrgbTwin(EGfxFormat format);

uint64_t GetPixelBufferByteSize(const SGfxPixelBufferProperties& properties);

// Adds amount to the counter and returns the value before.
uint64_t AtomicAdd64(std::atomic<uint64_t>& counter, int64_t amount);

// Bytes held by graphics objects of each kind, for the tools and the statistics.
struct SGfxMemoryCounters
{
    std::atomic<uint64_t> vertexBufferBytes{0};
    std::atomic<uint64_t> indexBufferBytes{0};
    std::atomic<uint64_t> constantBufferBytes{0};
    // Pixel buffers by usage: render or depth targets, shader-readable only, and neither.
    std::atomic<uint64_t> renderTargetBytes{0};
    std::atomic<uint64_t> textureBytes{0};
    std::atomic<uint64_t> otherPixelBufferBytes{0};
};

SGfxMemoryCounters& GetGfxMemoryCounters();

// The counter a pixel buffer of these usage flags counts its bytes in.
std::atomic<uint64_t>& GetPixelBufferCounter(uint32_t usage);
