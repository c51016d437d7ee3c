/*
 * Checks the format table, the byte size computed for pixel buffers, and the global counters that
 * track those bytes. The first two tests compare the look-up functions with expected rows and then
 * walk the whole enum for sRGB twins. The size test covers mips, array slices, cube faces, samples
 * and depth. The counter test creates and deletes real buffers, and the last one checks the atomic
 * add by itself.
 */
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_null_context.h"

#include <gtest/gtest.h>

TEST(GfxFormatTest, NamesSizesAndTwinsFollowTheTable)
{
    struct Case
    {
        EGfxFormat format;
        const char* name;
        uint32_t bits;
        // Bytes of one 4x4 block for compressed formats: DXT1 has 4 bits per pixel, so 16 * 4 / 8
        // = 8. Uncompressed formats give 1 and unknown ones 0.
        uint32_t blockBytes;
        bool srgb;
        // The sRGB counterpart, or the format itself where it has none or is already sRGB.
        EGfxFormat twin;
    };
    // The last two rows are values outside the enum. They must be answered like the unknown
    // format, except that the twin look-up hands the value back unchanged.
    const Case cases[] = {
        {GFX_FORMAT_UNKNOWN, "Unknown", 0, 0, false, GFX_FORMAT_UNKNOWN},
        {GFX_FORMAT_DXT1, "DXT1", 4, 8, false, GFX_FORMAT_DXT1_SRGB},
        {GFX_FORMAT_DXT1_SRGB, "DXT1_sRGB", 4, 8, true, GFX_FORMAT_DXT1_SRGB},
        {GFX_FORMAT_DXT3, "DXT3", 8, 16, false, GFX_FORMAT_DXT3_SRGB},
        {GFX_FORMAT_DXT5, "DXT5", 8, 16, false, GFX_FORMAT_DXT5_SRGB},
        {GFX_FORMAT_BC6H_SF16, "BC6H_SF16", 8, 16, false, GFX_FORMAT_BC6H_SF16},
        {GFX_FORMAT_B5G6R5_UNORM, "B5G6R5_UNORM", 16, 1, false, GFX_FORMAT_B5G6R5_UNORM},
        {GFX_FORMAT_R8G8B8A8_UNORM, "R8G8B8A8_UNORM", 32, 1, false, GFX_FORMAT_R8G8B8A8_UNORM_SRGB},
        {GFX_FORMAT_R8G8B8A8_UNORM_SRGB, "R8G8B8A8_UNORM_sRGB", 32, 1, true, GFX_FORMAT_R8G8B8A8_UNORM_SRGB},
        {GFX_FORMAT_B8G8R8_UNORM, "B8G8R8_UNORM", 24, 1, false, GFX_FORMAT_B8G8R8_UNORM_SRGB},
        {GFX_FORMAT_B8G8R8A8_UNORM, "B8G8R8A8_UNORM", 32, 1, false, GFX_FORMAT_B8G8R8A8_UNORM_SRGB},
        {GFX_FORMAT_B8G8R8X8_UNORM, "B8G8R8X8_UNORM", 32, 1, false, GFX_FORMAT_B8G8R8X8_UNORM_SRGB},
        {GFX_FORMAT_R8G8B8A8_SNORM, "R8G8B8A8_SNORM", 32, 1, false, GFX_FORMAT_R8G8B8A8_SNORM},
        {GFX_FORMAT_R16G16B16A16_FLOAT, "R16G16B16A16_FLOAT", 64, 1, false, GFX_FORMAT_R16G16B16A16_FLOAT},
        {GFX_FORMAT_R32G32B32_FLOAT, "R32G32B32_FLOAT", 96, 1, false, GFX_FORMAT_R32G32B32_FLOAT},
        {GFX_FORMAT_R32G32B32A32_SINT, "R32G32B32A32_SINT", 128, 1, false, GFX_FORMAT_R32G32B32A32_SINT},
        {GFX_FORMAT_D24_UNORM_S8_UINT, "D24_UNORM_S8_UINT", 32, 1, false, GFX_FORMAT_D24_UNORM_S8_UINT},
        {GFX_FORMAT_D32_FLOAT_S8_UINT, "D32_FLOAT_S8_UINT", 64, 1, false, GFX_FORMAT_D32_FLOAT_S8_UINT},
        {GFX_FORMAT_X24G8_UINT, "X24G8_UINT", 32, 1, false, GFX_FORMAT_X24G8_UINT},
        // The two 64-bit depth views report no size.
        {GFX_FORMAT_R32X8X24_FLOAT, "R32X8X24_FLOAT", 0, 1, false, GFX_FORMAT_R32X8X24_FLOAT},
        {GFX_FORMAT_X32G8X24_UINT, "X32G8X24_UINT", 0, 1, false, GFX_FORMAT_X32G8X24_UINT},
        {static_cast<EGfxFormat>(66), "Unknown", 0, 0, false, static_cast<EGfxFormat>(66)},
        {static_cast<EGfxFormat>(0xffffffffu), "Unknown", 0, 0, false, static_cast<EGfxFormat>(0xffffffffu)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_STREQ(GetFormatName(c.format), c.name);
        EXPECT_EQ(GetFormatBitsPerPixel(c.format), c.bits);
        EXPECT_EQ(GetFormatBlockBytes(c.format), c.blockBytes);
        EXPECT_EQ(IsFormatSrgb(c.format), c.srgb);
        EXPECT_EQ(GetFormatSrgbTwin(c.format), c.twin);
    }
}

TEST(GfxFormatTest, EveryTwinIsAnSrgbFormatAndOnlyTheSevenHaveOne)
{
    int twins = 0;
    for (uint32_t value = 0; value < kGfxFormatCount; ++value)
    {
        const EGfxFormat format = static_cast<EGfxFormat>(value);
        const EGfxFormat twin = GetFormatSrgbTwin(format);
        // Passes over formats without a counterpart as well as the sRGB formats, which are their
        // own twin.
        if (twin == format)
            continue;
        ++twins;
        EXPECT_TRUE(IsFormatSrgb(twin)) << value;
        // Each sRGB format has to follow its linear one directly in the enum, so a new value must
        // not be put between such a pair.
        EXPECT_EQ(twin, value + 1) << value;
    }
    // DXT1, DXT3, DXT5, R8G8B8A8, B8G8R8, B8G8R8A8 and B8G8R8X8. A new pair changes this number.
    EXPECT_EQ(twins, 7);
}

TEST(GfxFormatTest, PixelBufferByteSizes)
{
    struct Case
    {
        const char* what;
        SGfxPixelBufferProperties properties;
        uint64_t bytes;
    };
    auto make = [](uint32_t w, uint32_t h, EGfxFormat format, uint32_t mips, uint32_t arraySize,
                   uint32_t samples, EGfxTextureType type, uint32_t depth = 1)
    {
        SGfxPixelBufferProperties p(w, h, format, 0);
        p.mipCount = mips;
        p.arraySize = arraySize;
        p.sampleCount = samples;
        p.type = type;
        p.depth = depth;
        return p;
    };
    // Each size is the sum over the mips, times slices and samples. The full chain has 87381
    // pixels of 4 bytes, which is 349524. A cube has six faces and arraySize counts whole cubes:
    // 64 * 64 / 2 * 6 = 12288, and two of them take 24576. Mip sides stop at 1, so 4x2 goes to 2x1
    // and 1x1. The volume goes from 8x8x4 to 4x4x2, which gives 256 + 32. No mips means no bytes.
    const Case cases[] = {
        {"full mip chain", make(256, 256, GFX_FORMAT_R8G8B8A8_UNORM, 9, 1, 1, GFX_TEXTURE_2D), 349524},
        {"4x2 with 3 mips counts 8 + 2 + 1 pixels", make(4, 2, GFX_FORMAT_R8_UNORM, 3, 1, 1, GFX_TEXTURE_2D),
         11},
        {"DXT1 cube", make(64, 64, GFX_FORMAT_DXT1, 1, 1, 1, GFX_TEXTURE_CUBE), 12288},
        {"two cubes", make(64, 64, GFX_FORMAT_DXT1, 1, 2, 1, GFX_TEXTURE_CUBE), 24576},
        {"4 samples", make(100, 50, GFX_FORMAT_R8G8B8A8_UNORM, 1, 1, 4, GFX_TEXTURE_2D), 80000},
        {"array of 3", make(16, 16, GFX_FORMAT_R16_FLOAT, 1, 3, 1, GFX_TEXTURE_2D_ARRAY), 1536},
        {"volume halves depth too", make(8, 8, GFX_FORMAT_R8_UNORM, 2, 1, 1, GFX_TEXTURE_3D, 4), 256 + 32},
        {"no mips", make(64, 64, GFX_FORMAT_R8G8B8A8_UNORM, 0, 1, 1, GFX_TEXTURE_2D), 0},
        {"unknown format", make(64, 64, GFX_FORMAT_UNKNOWN, 1, 1, 1, GFX_TEXTURE_2D), 0},
        // 64 bits per pixel of a 65536 square overflows 32 bits but not the 64-bit count.
        {"large", make(65536, 65536, GFX_FORMAT_R16G16B16A16_FLOAT, 1, 1, 1, GFX_TEXTURE_2D), 34359738368ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPixelBufferByteSize(c.properties), c.bytes) << c.what;
}

TEST(GfxFormatTest, PixelBuffersCountTheirBytesByUsageWhileTheyLive)
{
    SGfxMemoryCounters& counters = GetGfxMemoryCounters();
    struct Case
    {
        uint32_t usage;
        std::atomic<uint64_t>* counter;
    };
    // Depth stencil usage decides the counter even when the buffer is also a shader resource. A
    // buffer with no usage flags counts as other.
    const Case cases[] = {
        {kGfxUsageShaderResource, &counters.textureBytes},
        {kGfxUsageRenderTarget, &counters.renderTargetBytes},
        {kGfxUsageDepthStencil | kGfxUsageShaderResource, &counters.renderTargetBytes},
        {0, &counters.otherPixelBufferBytes},
    };
    for (const Case& c : cases)
    {
        // The counters belong to the whole process and may not start at zero, so only the change
        // is checked.
        const uint64_t before = c.counter->load();
        CGfxPixelBuffer* buffer =
            new CGfxPixelBuffer(SGfxPixelBufferProperties(8, 8, GFX_FORMAT_R8G8B8A8_UNORM, c.usage));
        // 8 * 8 pixels of 4 bytes are 256, added on construction and taken off again by the delete
        // below.
        EXPECT_EQ(c.counter->load(), before + 256) << c.usage;
        delete buffer;
        EXPECT_EQ(c.counter->load(), before) << c.usage;
    }
}

TEST(GfxFormatTest, AtomicAdd64ReturnsThePreviousValue)
{
    std::atomic<uint64_t> counter{10};
    EXPECT_EQ(AtomicAdd64(counter, 5), 10u);
    // A negative amount subtracts from the unsigned counter: the call returns the earlier 15 and
    // leaves 0.
    EXPECT_EQ(AtomicAdd64(counter, -15), 15u);
    EXPECT_EQ(counter.load(), 0u);
}
