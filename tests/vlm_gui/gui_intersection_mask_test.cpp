/*
 * Tests how an image becomes a hit mask and how a GUI description chooses that image. The fixture
 * writes a small PNG into the user part of a virtual file system; a test then either asks
 * GetIntersectionMask for a path or runs the property converter on a description built by hand.
 * Masks are shared by path for as long as someone holds them, so the lifetime of the CVlmPtr
 * handles decides what a later call returns. A CLogCapture has to exist before the call whose
 * error it is meant to catch.
 */
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/parser/token.h"
#include "vlm_gui/file/vlm_gui_desc.h"
#include "vlm_gui/gfxtypes/vlm_gui_intersection_mask.h"

namespace
{

std::string ReadFixture(const char* name)
{
    // Binary mode keeps the PNG bytes unchanged on platforms that translate line ends. A fixture
    // that cannot be opened gives an empty string here, so it only shows later as a mask that
    // cannot be created.
    std::ifstream file(std::string(SourcePath("/tests/fixtures/masks/")) + name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string MakeJpeg()
{
    // A valid image with 24 bits per pixel, so it is turned down for its pixel format and not for
    // damaged data.
    FIBITMAP* bitmap = FreeImage_Allocate(8, 8, 24);
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    // The memory stream owns the buffer behind data, so the bytes are copied before
    // FreeImage_CloseMemory frees it.
    std::string bytes(reinterpret_cast<char*>(data), size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

template <typename T>
SVlmGuiProperty Property(const char* name, const T& value)
{
    SVlmGuiProperty property;
    property.tokenId = LookupToken(name);
    // The stored type follows T, which is why callers wrap strings in CString.
    property.value.Set(value);
    return property;
}

class GuiIntersectionMaskTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        // Block 0 wholly opaque, block 1 wholly clear, block 2 only pixel (1, 4), block 3 only (4, 4).
        user.Write("gfx/mask_5x5.png", ReadFixture("mask_5x5.png"));
    }

    // Converts `intersectionmask` of a description holding the given string properties.
    bool Convert(const SVlmGuiProperty& enabled, std::initializer_list<SVlmGuiProperty> strings,
                 SVlmGuiOptimizedDesc& optimized)
    {
        SVlmGuiResolvedDesc resolved;
        for (const SVlmGuiProperty& property : strings)
            resolved.properties.Add(property);
        // The converter receives the flag by itself and the whole description too, because the
        // image path sits in a sibling property such as "texture".
        resolved.properties.Add(enabled);
        return ConvertIntersectionMaskProperty(nullptr, enabled, resolved, optimized, false);
    }

    // The handle inside the description keeps the mask alive; the raw pointer returned here does
    // not.
    static CVlmGuiIntersectionMask* HeldMask(const SVlmGuiOptimizedDesc& optimized)
    {
        EXPECT_EQ(optimized.properties.GetSize(), 1);
        const auto* held = GetGuiPropertyPointer<CVlmPtr<CVlmGuiIntersectionMask>>(optimized.properties[0]);
        return held ? held->Get() : nullptr;
    }
};

} // namespace

TEST_F(GuiIntersectionMaskTest, BuildsOneBitPerPixelInFourByFourBlocks)
{
    CVlmPtr<CVlmGuiIntersectionMask> mask = GetIntersectionMask("gfx/mask_5x5.png");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetWidth(), 5u);
    EXPECT_EQ(mask->GetHeight(), 5u);
    // Five pixels need two blocks in each direction, hence four entries. Pixel (1, 4) is column 1
    // of the first row in block 2 and sets bit 1; pixel (4, 4) is the first pixel of block 3 and
    // sets bit 0.
    ASSERT_EQ(mask->GetBits().GetSize(), 4);
    EXPECT_EQ(mask->GetBits()[0], 0xFFFF);
    EXPECT_EQ(mask->GetBits()[1], 0);
    EXPECT_EQ(mask->GetBits()[2], 1 << 1);
    EXPECT_EQ(mask->GetBits()[3], 1 << 0);
}

TEST_F(GuiIntersectionMaskTest, HitTestTakesTheLastColumnAtOneAndMissesOutside)
{
    CVlmPtr<CVlmGuiIntersectionMask> mask = GetIntersectionMask("gfx/mask_5x5.png");
    ASSERT_TRUE(mask);
    struct SCase
    {
        float u, v;
        bool hit;
    };
    // Worked on five columns and rows: u 0.9 falls in column 4 and v 0.1 in row 0, which is the
    // clear block 1. At v 1.0 the row is the last one, 4, where u 0.3 finds the opaque pixel in
    // column 1 and u 0.5 the clear one in column 2. Anything below 0 or above 1 misses, even by
    // 0.0001.
    const SCase cases[] = {
        {0.0f, 0.0f, true},     {0.5f, 0.5f, true},    {0.9f, 0.1f, false},  {1.0f, 1.0f, true},
        {0.3f, 1.0f, true},     {0.5f, 1.0f, false},   {1.0001f, 1.0f, false}, {0.1f, -0.01f, false},
        {-0.0001f, 0.1f, false}, {0.1f, 1.0001f, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(mask->HitTest(c.u, c.v), c.hit) << c.u << "," << c.v;
}

TEST_F(GuiIntersectionMaskTest, FilesThatGiveNoThirtyTwoBitImageGiveNoMask)
{
    user.Write("gfx/photo.jpg", MakeJpeg());
    user.Write("gfx/broken.png", "not an image");
    CLogCapture log;
    for (const char* path : {"gfx/photo.jpg", "gfx/broken.png", "gfx/none.png", ""})
    {
        EXPECT_FALSE(GetIntersectionMask(path)) << path;
        // The message carries the path, so one capture can serve the whole loop.
        EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                                 (std::string("Failed creating intersection mask for '") + path + "'").c_str()))
            << path;
    }
}

TEST_F(GuiIntersectionMaskTest, LooksShareOneMaskUntilTheLastReleaseThenTheFileIsReadAgain)
{
    CVlmPtr<CVlmGuiIntersectionMask> first = GetIntersectionMask("gfx/mask_5x5.png");
    CVlmPtr<CVlmGuiIntersectionMask> second = GetIntersectionMask("gfx/mask_5x5.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());

    // A changed file only shows once no one holds the old mask.
    user.Write("gfx/mask_5x5.png", ReadFixture("mask_5x5.png").substr(0, 20));
    // The second handle still holds the mask, so the damaged file is not noticed yet. The handle
    // returned by the next call is a temporary and is gone at the end of that statement.
    first.Reset();
    EXPECT_EQ(GetIntersectionMask("gfx/mask_5x5.png").Get(), second.Get());
    // This drops the last holder, so the next call has to read the file. Its 20 bytes end inside
    // the PNG header chunk, after the width, and cannot be decoded.
    second.Reset();
    CLogCapture log;
    EXPECT_FALSE(GetIntersectionMask("gfx/mask_5x5.png"));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed creating intersection mask for 'gfx/mask_5x5.png'"));
}

TEST_F(GuiIntersectionMaskTest, PropertyTakesTheMaskTextureElseTheLooksTexture)
{
    user.Write("gfx/other.png", ReadFixture("mask_5x5.png"));
    const SVlmGuiProperty enabled = Property("intersectionmask", true);

    SVlmGuiOptimizedDesc fromTexture;
    ASSERT_TRUE(Convert(enabled, {Property("texture", CString("gfx/mask_5x5.png"))}, fromTexture));
    CVlmPtr<CVlmGuiIntersectionMask> textureMask = HeldMask(fromTexture);
    EXPECT_EQ(textureMask.Get(), GetIntersectionMask("gfx/mask_5x5.png").Get());

    SVlmGuiOptimizedDesc fromMaskTexture;
    ASSERT_TRUE(Convert(enabled,
                        {Property("texture", CString("gfx/mask_5x5.png")),
                         Property("intersectionmask_texture", CString("gfx/other.png"))},
                        fromMaskTexture));
    // Both files have the same bytes, so only the mask's address shows which path was used.
    // textureMask is still held, which keeps the two addresses distinct.
    EXPECT_EQ(HeldMask(fromMaskTexture), GetIntersectionMask("gfx/other.png").Get());
    EXPECT_NE(HeldMask(fromMaskTexture), textureMask.Get());

    // A missing file still adds the property, holding no mask, so the look hits on its rectangle.
    SVlmGuiOptimizedDesc missing;
    ASSERT_TRUE(Convert(enabled, {Property("texture", CString("gfx/none.png"))}, missing));
    EXPECT_EQ(HeldMask(missing), nullptr);
}

TEST_F(GuiIntersectionMaskTest, PropertyErrorsAndTheOffValue)
{
    SVlmGuiOptimizedDesc off;
    // Switching the mask off counts as a successful conversion that adds no property, unlike a
    // missing file, which adds one holding null.
    EXPECT_TRUE(Convert(Property("intersectionmask", false), {Property("texture", CString("gfx/mask_5x5.png"))}, off));
    EXPECT_EQ(off.properties.GetSize(), 0);

    CLogCapture log;
    SVlmGuiOptimizedDesc noTexture;
    EXPECT_FALSE(Convert(Property("intersectionmask", true), {}, noTexture));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Missing texture property for intersectionmask"));
    SVlmGuiOptimizedDesc notBool;
    // This description has no texture either, yet the wrong type of the flag itself must be
    // reported.
    EXPECT_FALSE(Convert(Property("intersectionmask", CString("yes")), {}, notBool));
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Missing bool property for intersectionmask"));
}
