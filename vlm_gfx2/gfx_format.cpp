/*
 * Answers questions about pixel formats from one constant table, computes how many bytes a pixel
 * buffer takes, and holds the running totals of graphics memory. The format queries go through
 * GetFormatInfo, which sends values past the table to the Unknown row, so they cannot index
 * outside it. GetPixelBufferCounter picks one of the shared counters by usage, and AtomicAdd64
 * changes a counter without a lock.
 */
#include "vlm_gfx2/gfx_format.h"

namespace
{

// Rows carry no format value, so a new format needs its row at the place of its enum value. A row
// left out still compiles: later formats read the wrong row and the last gets a null name.
struct SGfxFormatInfo
{
    const char* name;
    // An average for block formats: a DXT1 block of 4 by 4 pixels takes 8 bytes, 64 bits over 16
    // pixels, so 4.
    uint32_t bitsPerPixel;
    // Not bytes per pixel: R8G8B8A8_UNORM has 32 bits but holds 1 here.
    uint32_t blockBytes;
    bool srgb;
    EGfxFormat srgbTwin;
};

constexpr EGfxFormat kNoTwin = GFX_FORMAT_UNKNOWN;

// In value order; the index is the format.
constexpr SGfxFormatInfo kFormats[kGfxFormatCount] = {
    {"Unknown", 0, 0, false, kNoTwin},
    {"DXT1", 4, 8, false, GFX_FORMAT_DXT1_SRGB},
    {"DXT1_sRGB", 4, 8, true, kNoTwin},
    {"DXT3", 8, 16, false, GFX_FORMAT_DXT3_SRGB},
    {"DXT3_sRGB", 8, 16, true, kNoTwin},
    {"DXT5", 8, 16, false, GFX_FORMAT_DXT5_SRGB},
    {"DXT5_sRGB", 8, 16, true, kNoTwin},
    {"BC6H_UF16", 8, 16, false, kNoTwin},
    {"BC6H_SF16", 8, 16, false, kNoTwin},
    {"B5G6R5_UNORM", 16, 1, false, kNoTwin},
    {"B5G5R5A1_UNORM", 16, 1, false, kNoTwin},
    {"B5G5R5X1_UNORM", 16, 1, false, kNoTwin},
    {"R8_UNORM", 8, 1, false, kNoTwin},
    {"R8G8_UNORM", 16, 1, false, kNoTwin},
    {"R8G8B8A8_UNORM", 32, 1, false, GFX_FORMAT_R8G8B8A8_UNORM_SRGB},
    {"R8G8B8A8_UNORM_sRGB", 32, 1, true, kNoTwin},
    {"R8_SNORM", 8, 1, false, kNoTwin},
    {"R8G8_SNORM", 16, 1, false, kNoTwin},
    {"R8G8B8A8_SNORM", 32, 1, false, kNoTwin},
    {"R8_UINT", 8, 1, false, kNoTwin},
    {"R8G8_UINT", 16, 1, false, kNoTwin},
    {"R8G8B8A8_UINT", 32, 1, false, kNoTwin},
    {"R8_SINT", 8, 1, false, kNoTwin},
    {"R8G8_SINT", 16, 1, false, kNoTwin},
    {"R8G8B8A8_SINT", 32, 1, false, kNoTwin},
    {"B8G8R8_UNORM", 24, 1, false, GFX_FORMAT_B8G8R8_UNORM_SRGB},
    {"B8G8R8_UNORM_sRGB", 24, 1, true, kNoTwin},
    {"B8G8R8A8_UNORM", 32, 1, false, GFX_FORMAT_B8G8R8A8_UNORM_SRGB},
    {"B8G8R8A8_UNORM_sRGB", 32, 1, true, kNoTwin},
    {"B8G8R8X8_UNORM", 32, 1, false, GFX_FORMAT_B8G8R8X8_UNORM_SRGB},
    {"B8G8R8X8_UNORM_sRGB", 32, 1, true, kNoTwin},
    {"R16_UNORM", 16, 1, false, kNoTwin},
    {"R16G16_UNORM", 32, 1, false, kNoTwin},
    {"R16G16B16A16_UNORM", 64, 1, false, kNoTwin},
    {"R16_SNORM", 16, 1, false, kNoTwin},
    {"R16G16_SNORM", 32, 1, false, kNoTwin},
    {"R16G16B16A16_SNORM", 64, 1, false, kNoTwin},
    {"R16_UINT", 16, 1, false, kNoTwin},
    {"R16G16_UINT", 32, 1, false, kNoTwin},
    {"R16G16B16A16_UINT", 64, 1, false, kNoTwin},
    {"R16_SINT", 16, 1, false, kNoTwin},
    {"R16G16_SINT", 32, 1, false, kNoTwin},
    {"R16G16B16A16_SINT", 64, 1, false, kNoTwin},
    {"R16_FLOAT", 16, 1, false, kNoTwin},
    {"R16G16_FLOAT", 32, 1, false, kNoTwin},
    {"R16G16B16A16_FLOAT", 64, 1, false, kNoTwin},
    {"R32_UINT", 32, 1, false, kNoTwin},
    {"R32G32_UINT", 64, 1, false, kNoTwin},
    {"R32G32B32_UINT", 96, 1, false, kNoTwin},
    {"R32G32B32A32_UINT", 128, 1, false, kNoTwin},
    {"R32_SINT", 32, 1, false, kNoTwin},
    {"R32G32_SINT", 64, 1, false, kNoTwin},
    {"R32G32B32_SINT", 96, 1, false, kNoTwin},
    {"R32G32B32A32_SINT", 128, 1, false, kNoTwin},
    {"R32_FLOAT", 32, 1, false, kNoTwin},
    {"R32G32_FLOAT", 64, 1, false, kNoTwin},
    {"R32G32B32_FLOAT", 96, 1, false, kNoTwin},
    {"R32G32B32A32_FLOAT", 128, 1, false, kNoTwin},
    {"D16_UNORM", 16, 1, false, kNoTwin},
    {"D24_UNORM_S8_UINT", 32, 1, false, kNoTwin},
    {"D32_FLOAT", 32, 1, false, kNoTwin},
    {"D32_FLOAT_S8_UINT", 64, 1, false, kNoTwin},
    {"R24X8_UNORM", 32, 1, false, kNoTwin},
    {"X24G8_UINT", 32, 1, false, kNoTwin},
    {"R32X8X24_FLOAT", 0, 1, false, kNoTwin},
    {"X32G8X24_UINT", 0, 1, false, kNoTwin},
};

const SGfxFormatInfo& GetFormatInfo(EGfxFormat format)
{
    return format < kGfxFormatCount ? kFormats[format] : kFormats[GFX_FORMAT_UNKNOWN];
}

} // namespace

const char* GetFormatName(EGfxFormat format)
{
    return GetFormatInfo(format).name;
}

uint32_t GetFormatBitsPerPixel(EGfxFormat format)
{
    return GetFormatInfo(format).bitsPerPixel;
}

uint32_t GetFormatBlockBytes(EGfxFormat format)
{
    return GetFormatInfo(format).blockBytes;
}

bool IsFormatSrgb(EGfxFormat format)
{
    return GetFormatInfo(format).srgb;
}

EGfxFormat GetFormatSrgbTwin(EGfxFormat format)
{
    const EGfxFormat twin = GetFormatInfo(format).srgbTwin;
    // Only the linear row records a twin, so an sRGB format comes back unchanged, as does a value
    // outside the table.
    return twin != kNoTwin ? twin : format;
}

// Sums bits and divides once at the end, so rounding happens a single time. A 4 by 2
// R8G8B8A8_UNORM image with 3 mips has 8 + 2 + 1 = 11 pixels, 352 bits or 44 bytes; a cube with
// faces of that size takes 264.
uint64_t GetPixelBufferByteSize(const SGfxPixelBufferProperties& properties)
{
    const uint64_t bits = uint64_t(GetFormatBitsPerPixel(properties.format)) * properties.sampleCount;
    uint64_t width = properties.width;
    uint64_t height = properties.height;
    uint64_t depth = properties.depth;
    uint64_t total = 0;
    for (uint32_t mip = 0; mip < properties.mipCount; ++mip)
    {
        total += width * height * depth * bits;
        // No dimension is halved below 1: a width of 5 goes 5, 2, 1, 1.
        width = width < 2 ? 1 : width / 2;
        height = height < 2 ? 1 : height / 2;
        depth = depth < 2 ? 1 : depth / 2;
    }
    total *= properties.arraySize;
    if (properties.type == GFX_TEXTURE_CUBE)
        total *= 6;
    return total / 8;
}

// A negative amount subtracts through unsigned wrap-around: 100 with -40 becomes 60, and 100 is
// returned. Taking off more than the counter holds wraps to a huge value.
uint64_t AtomicAdd64(std::atomic<uint64_t>& counter, int64_t amount)
{
    uint64_t value = counter.load(std::memory_order_relaxed);
    // A failed exchange loads the current count into value, so the next pass adds to that and no
    // other thread's change is lost. The weak form may also fail spuriously, hence the loop.
    while (!counter.compare_exchange_weak(value, value + static_cast<uint64_t>(amount),
                                          std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
    return value;
}

SGfxMemoryCounters& GetGfxMemoryCounters()
{
    // Atomics end trivially, so buffers released by other statics at exit still count themselves out.
    static SGfxMemoryCounters counters;
    return counters;
}

std::atomic<uint64_t>& GetPixelBufferCounter(uint32_t usage)
{
    SGfxMemoryCounters& counters = GetGfxMemoryCounters();
    // Tested first, so a render target that shaders also read, usage 3, does not count as a
    // texture. Bytes must be taken off under the same usage they were added with, or the totals
    // drift.
    if (usage & (kGfxUsageRenderTarget | kGfxUsageDepthStencil))
        return counters.renderTargetBytes;
    if (usage & kGfxUsageShaderResource)
        return counters.textureBytes;
    return counters.otherPixelBufferBytes;
}
