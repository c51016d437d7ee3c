/*
 * Saves a small known picture through the texture saver and loads the PNG again to compare it
 * pixel by pixel. CPixelMasterContext makes pixel buffers with real bytes and a render context
 * that copies and maps them, so a read-back moves data without a graphics card. The fixture sets
 * up the file system, then the graphics system, paints kPicture into buffers or the back buffer,
 * and posts direct saves to the render thread. The tests compare files, device calls and log
 * messages, for saves that work and for saves that must fail.
 */
#include "vlm_gfx2/gfx_texture_saver.h"

#include "vlm_core/console_command.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Rows carry padding, so a writer that ignores the row pitch shows.
constexpr uint32_t kRowPadding = 8;

// A pixel buffer with bytes behind it: four per pixel, rows of width x 4 + kRowPadding.
class CBytePixelBuffer : public CGfxPixelBuffer
{
public:
    // The base class is built first, so RowPitch can already read the properties here. A 3 x 2
    // buffer gets rows of 3 x 4 + 8 = 20 bytes, 40 in all, zeroed.
    explicit CBytePixelBuffer(const SGfxPixelBufferProperties& properties)
        : CGfxPixelBuffer(properties), bytes(size_t(RowPitch()) * properties.height)
    {
    }

    uint32_t RowPitch() const { return GetProperties().width * 4 + kRowPadding; }

    std::vector<uint8_t> bytes;
};

// Neither cast is checked: the texture must be a null texture and its pixel buffer one made by
// CPixelMasterContext.
CBytePixelBuffer* BytesOf(CGfxTexture* texture)
{
    return static_cast<CBytePixelBuffer*>(static_cast<CGfxNullTexture*>(texture)->GetPixelBuffer());
}

// Maps only what the processor may read, as a device does, and records the read-back calls.
class CPixelRenderContext : public CRecordingRenderContext
{
public:
    SGfxMappedData& MapTexture(SGfxMappedData& mapped, CGfxTexture* texture, EGfxMapMode mode,
                               const SGfxPixelBufferData&, uint32_t) override
    {
        // Recorded before the outcome is known, so refused maps appear in the list as well.
        calls.push_back("MapTexture " + std::to_string(mode));
        // Clears what the caller passed in, so a refusal cannot leave the pointer of an earlier
        // map behind.
        mapped = SGfxMappedData();
        CBytePixelBuffer* buffer = BytesOf(texture);
        if (buffer->GetProperties().processorAccess == 2 && !refuseMaps)
        {
            mapped.data = buffer->bytes.data();
            mapped.rowPitch = buffer->RowPitch();
        }
        return mapped;
    }
    void UnmapTexture(CGfxTexture*, const SGfxPixelBufferData&) override { calls.push_back("UnmapTexture"); }
    void CopyTexture(CGfxTexture* destination, CGfxTexture* source) override
    {
        calls.push_back("CopyTexture");
        // Takes over the whole byte array with its padding. The rows line up only if both buffers
        // have the same width, because the pitch depends on it.
        BytesOf(destination)->bytes = BytesOf(source)->bytes;
    }
    void ResolveTexture(CGfxTexture* destination, const SGfxPixelBufferData&, CGfxTexture* source,
                        const SGfxPixelBufferData&) override
    {
        calls.push_back("ResolveTexture");
        // Samples are not modelled: a buffer holds one set of bytes whatever its sample count, so
        // resolving is a plain copy. The base class's lastResolve fields stay unset.
        BytesOf(destination)->bytes = BytesOf(source)->bytes;
    }

    bool refuseMaps = false;
};

class CPixelMasterContext : public CCountingMasterContext
{
public:
    CGfxRenderContextInterface* CreateRenderContext() override
    {
        // One object under two types: recorder serves what the base class offers, pixels gives
        // access to refuseMaps.
        pixels = new CPixelRenderContext;
        recorder = pixels;
        return pixels;
    }
    // Ignores initial data, so a new buffer is all zeros until Paint fills it.
    void CreatePixelBuffer(CVlmPtr<CGfxPixelBuffer>& out, const SGfxPixelBufferProperties& properties,
                           const SGfxPixelBufferData*, uint32_t) override
    {
        out = new CBytePixelBuffer(properties);
    }

    CPixelRenderContext* pixels = nullptr;
};

struct SColor
{
    uint8_t r, g, b;
};

// A 3 x 2 picture: top row red, green, blue; bottom row white, black, grey.
const SColor kPicture[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                               {{255, 255, 255}, {0, 0, 0}, {128, 64, 32}}};

class GfxTextureSaverTest : public VfsTest
{
protected:
    void SetUp() override
    {
        // The graphics system starts after the file system and is deleted before it in TearDown,
        // so it never runs without one.
        VfsTest::SetUp();
        m_gfx = new CGfxSystemFixtureOn<CPixelMasterContext>;
        ASSERT_TRUE(m_gfx->created);
    }
    void TearDown() override
    {
        delete m_gfx;
        VfsTest::TearDown();
    }

    CGfxMasterContext* Gfx() const { return m_gfx->Gfx(); }
    // Valid only once the system has asked the back end for its render context; before that the
    // pointer is null.
    CPixelRenderContext& Device() const { return *m_gfx->backEnd.pixels; }

    // The picture in the format's memory order, alpha 7.
    CVlmPtr<CGfxPixelBuffer> MakePicture(EGfxFormat format, uint32_t sampleCount = 1)
    {
        SGfxPixelBufferProperties properties(3, 2, format, kGfxUsageRenderTarget);
        properties.sampleCount = sampleCount;
        CVlmPtr<CGfxPixelBuffer> buffer = Gfx()->CreatePixelBuffer(properties, nullptr, 0);
        // The cast holds because the back end makes every pixel buffer a CBytePixelBuffer.
        Paint(static_cast<CBytePixelBuffer*>(buffer.Get()));
        return buffer;
    }

    static void Paint(CBytePixelBuffer* buffer)
    {
        // Any format but R8G8B8A8 is painted blue first. The red pixel becomes 255, 0, 0, 7 in the
        // one order and 0, 0, 255, 7 in the other.
        const bool redFirst = buffer->GetProperties().format == GFX_FORMAT_R8G8B8A8_UNORM;
        // Limited to the picture and to the buffer, so neither is overrun when their sizes differ.
        for (uint32_t y = 0; y < std::min(2u, buffer->GetProperties().height); ++y)
            for (uint32_t x = 0; x < std::min(3u, buffer->GetProperties().width); ++x)
            {
                // Steps by the padded pitch: the pixel at x 2, y 1 starts at byte 1 x 20 + 2 x 4 =
                // 28.
                uint8_t* pixel = buffer->bytes.data() + y * buffer->RowPitch() + x * 4;
                const SColor& c = kPicture[y][x];
                pixel[0] = redFirst ? c.r : c.b;
                pixel[1] = c.g;
                pixel[2] = redFirst ? c.b : c.r;
                pixel[3] = 7;
            }
    }

    // Runs the save on the render thread.
    bool SaveOnRenderThread(const char* path, CGfxPixelBuffer* buffer)
    {
        bool saved = false;
        // The wait is what makes the captured references and the returned result valid, as the
        // task writes to a local of this function.
        PostRenderThreadTask([&] { saved = SaveTextureToFile(path, buffer); })->Wait();
        return saved;
    }

    static SConsoleCommandResult Screenshot()
    {
        const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find("screenshot");
        // A fatal assertion needs a function that returns void, so a missing command is reported
        // here and answered with a default result.
        EXPECT_TRUE(command);
        return command ? command->callback({}) : SConsoleCommandResult();
    }

    void SetMainSwapChain()
    {
        SGfxSwapChainProperties properties;
        // The size of the picture, which ExpectPicture requires of the saved file.
        properties.width = 3;
        properties.height = 2;
        Gfx()->SetMainSwapChain(Gfx()->CreateSwapChain(properties).Get());
        // Painted through the main swap chain, so the pixels land in the back buffer the system
        // itself will hand out.
        Paint(static_cast<CBytePixelBuffer*>(Gfx()->GetMainSwapChain()->GetBackBuffer()->GetPixelBuffer()));
    }

    static std::string Today()
    {
        // Local time, in the form the expected screenshot names are built from.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char date[32];
        std::strftime(date, sizeof(date), "%Y_%m_%d", &local);
        return date;
    }

    // Loads the file and checks it is the picture, 24 bits per pixel.
    void ExpectPicture(const std::string& relative)
    {
        const std::string path = user.path + "/" + relative;
        FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, path.c_str(), 0);
        // A fatal assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(bitmap) << relative;
        // At 24 bits there is no alpha, so the 7 painted into each pixel must have been dropped.
        EXPECT_EQ(FreeImage_GetBPP(bitmap), 24u);
        ASSERT_EQ(FreeImage_GetWidth(bitmap), 3u);
        ASSERT_EQ(FreeImage_GetHeight(bitmap), 2u);
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < 3; ++x)
            {
                RGBQUAD pixel;
                // The image library counts rows from the bottom.
                ASSERT_TRUE(FreeImage_GetPixelColor(bitmap, x, 1 - y, &pixel));
                const SColor& c = kPicture[y][x];
                EXPECT_EQ(pixel.rgbRed, c.r) << x << "," << y;
                EXPECT_EQ(pixel.rgbGreen, c.g) << x << "," << y;
                EXPECT_EQ(pixel.rgbBlue, c.b) << x << "," << y;
            }
        FreeImage_Unload(bitmap);
    }

    CGfxSystemFixtureOn<CPixelMasterContext>* m_gfx = nullptr;
};

TEST_F(GfxTextureSaverTest, RgbaAndBgraBuffersGiveTheSamePicture)
{
    CVlmPtr<CGfxPixelBuffer> rgba = MakePicture(GFX_FORMAT_R8G8B8A8_UNORM);
    CVlmPtr<CGfxPixelBuffer> bgra = MakePicture(GFX_FORMAT_B8G8R8A8_UNORM);
    ASSERT_TRUE(SaveOnRenderThread("shots/rgba.png", rgba.Get()));
    ASSERT_TRUE(SaveOnRenderThread("shots/bgra.png", bgra.Get()));
    ExpectPicture("shots/rgba.png");
    // Equal bytes mean the second file needs no picture check of its own.
    EXPECT_EQ(user.Read("shots/rgba.png"), user.Read("shots/bgra.png"));
}

TEST_F(GfxTextureSaverTest, ReadBackResolvesMultisampledBuffersThenCopiesThenMaps)
{
    struct Case
    {
        uint32_t sampleCount;
        std::vector<std::string> calls;
    };
    // The number after MapTexture is the map mode. Only the multisampled buffer needs the resolve,
    // and it has to come before the copy.
    const Case cases[] = {
        {4, {"ResolveTexture", "CopyTexture", "MapTexture 0", "UnmapTexture"}},
        {1, {"CopyTexture", "MapTexture 0", "UnmapTexture"}},
    };
    for (const Case& c : cases)
    {
        CVlmPtr<CGfxPixelBuffer> buffer = MakePicture(GFX_FORMAT_B8G8R8A8_UNORM, c.sampleCount);
        // Throws away calls from creating the buffer and from the round before, so the next Take
        // holds those of the save alone.
        Device().Take();
        ASSERT_TRUE(SaveOnRenderThread("shots/msaa.png", buffer.Get())) << c.sampleCount;
        EXPECT_EQ(Device().Take(), c.calls) << c.sampleCount;
        ExpectPicture("shots/msaa.png");
    }
}

TEST_F(GfxTextureSaverTest, SaveDoesNothingOffTheRenderThread)
{
    CVlmPtr<CGfxPixelBuffer> buffer = MakePicture(GFX_FORMAT_B8G8R8A8_UNORM);
    // Starts after the picture is made, so the check for an empty log covers just the two refused
    // calls.
    CLogCapture log;
    // Called directly on the test's thread, without the posting helper. Both functions must refuse
    // without a word in the log.
    EXPECT_FALSE(SaveTextureToFile("shots/main.png", buffer.Get()));
    EXPECT_FALSE(ResolveForReadback(buffer.Get()));
    EXPECT_FALSE(std::filesystem::exists(user.path + "/shots/main.png"));
    EXPECT_TRUE(log.GetMessages().empty());
}

TEST_F(GfxTextureSaverTest, UnmappableBufferIsLoggedAndWritesNothing)
{
    CVlmPtr<CGfxPixelBuffer> buffer = MakePicture(GFX_FORMAT_B8G8R8A8_UNORM);
    // The map now returns no data even for a readable buffer, which is the failure the saver has
    // to notice.
    Device().refuseMaps = true;
    CLogCapture log;
    EXPECT_FALSE(SaveOnRenderThread("shots/none.png", buffer.Get()));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not read back the pixels to save as shots/none.png"), 1);
    EXPECT_FALSE(std::filesystem::exists(user.path + "/shots/none.png"));
}

TEST_F(GfxTextureSaverTest, ScreenshotTakesTheNextFreeNumberOfTheDay)
{
    SetMainSwapChain();
    const std::string prefix = "screenshots/" + Today() + "_";
    // The content is no PNG, since only the name matters: with 1 and 2 present the next free
    // number is 3.
    user.Write(prefix + "1.png", "taken");
    user.Write(prefix + "2.png", "taken");
    CLogCapture log;
    SConsoleCommandResult result = Screenshot();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Screenshot taken");
    ExpectPicture(prefix + "3.png");
    EXPECT_EQ(log.Count(LOG_CHANNEL_DEBUG, ("Saved screenshot " + prefix + "3.png: ").c_str()), 1);
    // The older file must keep its content, which shows that the search did not overwrite it.
    EXPECT_EQ(user.Read(prefix + "2.png"), "taken");
}

TEST_F(GfxTextureSaverTest, ScreenshotFailsLoggedWhenEveryNameOfTheDayIsTaken)
{
    SetMainSwapChain();
    const std::string prefix = "screenshots/" + Today() + "_";
    // The limit itself is included, so no number from 1 up to it is left free.
    for (int number = 1; number <= kMaxScreenshotsPerDay; ++number)
        user.Write(prefix + std::to_string(number) + ".png", "");
    CLogCapture log;
    SConsoleCommandResult result = Screenshot();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "Screenshot failed");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ("Every screenshot name of the day is taken: " + prefix).c_str()),
              1);
    EXPECT_FALSE(std::filesystem::exists(user.path + "/" + prefix + "10000.png"));
}

TEST_F(GfxTextureSaverTest, ScreenshotThatWritesNothingFails)
{
    // No swap chain is set yet, so this first attempt has nothing to read and must fail.
    CLogCapture log;
    SConsoleCommandResult result = Screenshot();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "Screenshot failed");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "No main swap chain to take a screenshot of"), 1);

    // A file where the folder should be: nothing under it can be written, even by the super-user.
    SetMainSwapChain();
    user.Write("screenshots", "in the way");
    result = Screenshot();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.output, "Screenshot failed");
    // No numbered file exists, so the attempt uses number 1 and fails only on opening it.
    const std::string path = "screenshots/" + Today() + "_1.png";
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ("Failed to open file for writing: " + path).c_str()), 1);
}

} // namespace
