/*
 * Checks how textures are requested by path, shared through the cache and reloaded in place, on a
 * gfx system whose textures can be cast to the null back end's type. A test writes small DDS
 * images into the user folder, requests them, then often rewrites or removes a file and reloads.
 * Image width is the marker that travels from the written file to the pixel buffer, so reading it
 * back tells which version of a file a texture holds. The file system must be up before the gfx
 * system and go down after it.
 */
#include "vlm_gfx2/gfx_texture.h"

#include "vlm_core/console_command.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "tests/vlm_gfx2/gfx_test_images.h"
#include "tests/vlm_gfx2/start_together.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

class GfxTextureTest : public VfsTest
{
protected:
    // A failed assertion here keeps the test body from running, so tests may use m_gfx without
    // checking it. The base class goes first because the textures are read through the file system
    // it sets up.
    void SetUp() override
    {
        VfsTest::SetUp();
        m_gfx = new CGfxSystemFixture;
        ASSERT_TRUE(m_gfx->created);
    }
    void TearDown() override
    {
        // Torn down in the reverse order of SetUp, so the gfx system goes while the file system
        // still stands.
        delete m_gfx;
        VfsTest::TearDown();
    }

    // Only the width varies, the height stays 4, so a test can recognise a rewritten file by its
    // width alone.
    void WriteDds(const std::string& path, uint32_t width, EDdsKind kind = EDdsKind::Bgra32)
    {
        user.Write(path, MakeTestDds(width, 4, kind));
    }

    CVlmPtr<CGfxTexture> Get(const char* path, bool srgb = false) { return Gfx()->GetTexture(path, srgb); }

    // The cast holds only for textures made by the null back end, and the pointer must not be
    // empty, since it is used without a check.
    static uint32_t Width(const CVlmPtr<CGfxTexture>& texture)
    {
        return static_cast<CGfxNullTexture*>(texture.Get())->GetPixelBuffer()->GetProperties().width;
    }

    static SConsoleCommandResult Run(const ConsoleArguments& arguments)
    {
        // Goes through the registry as a typed command would, so the command's registration is
        // tested too. EXPECT does not stop the test, hence the default result when the command is
        // not found.
        const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find("gfx.reloadtexture");
        EXPECT_TRUE(command);
        return command ? command->callback(arguments) : SConsoleCommandResult();
    }

    CGfxMasterContext* Gfx() const { return m_gfx->Gfx(); }

    CGfxSystemFixture* m_gfx = nullptr;
};

TEST_F(GfxTextureTest, BackslashedPathIsLoggedOnceAndServedUnderItsSlashedKey)
{
    WriteDds("gfx/ui/x.dds", 8);
    CVlmPtr<CGfxTexture> slashed = Get("gfx/ui/x.dds");
    // Capture starts after the first request, so the counts below belong to the backslashed
    // request alone.
    CLogCapture log;
    CVlmPtr<CGfxTexture> backslashed = Get("gfx\\ui\\x.dds");
    ASSERT_TRUE(slashed);
    EXPECT_EQ(backslashed.Get(), slashed.Get());
    EXPECT_EQ(
        log.Count(LOG_CHANNEL_ERROR,
                  "Path 'gfx\\ui\\x.dds' differs from 'gfx/ui/x.dds', why did you format it like this?"),
        1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 1);
    // Still one texture in the back end: the second spelling was served from the first one's entry
    // and created nothing.
    EXPECT_EQ(m_gfx->backEnd.textures, 1);
    EXPECT_EQ(slashed->GetFormat(), GFX_FORMAT_B8G8R8A8_UNORM);
}

TEST_F(GfxTextureTest, PathCaseAndSrgbMakeTexturesOfTheirOwn)
{
    WriteDds("gfx/a.dds", 8);
    WriteDds("gfx/A.dds", 8);
    // Both temporaries live until the comparison is done, so different addresses mean two objects
    // and not one address used twice.
    EXPECT_NE(Get("gfx/a.dds").Get(), Get("gfx/A.dds").Get());
    EXPECT_NE(Get("gfx/a.dds").Get(), Get("gfx/a.dds", true).Get());

    struct Case
    {
        EDdsKind kind;
        EGfxFormat plain;
        EGfxFormat srgb;
    };
    // Luminance8 expects the same format in both columns: asking for sRGB there changes nothing
    // and is no failure.
    const Case cases[] = {
        {EDdsKind::Dxt1, GFX_FORMAT_DXT1, GFX_FORMAT_DXT1_SRGB},
        {EDdsKind::Bgra32, GFX_FORMAT_B8G8R8A8_UNORM, GFX_FORMAT_B8G8R8A8_UNORM_SRGB},
        {EDdsKind::Luminance8, GFX_FORMAT_R8_UNORM, GFX_FORMAT_R8_UNORM},
    };
    for (const Case& c : cases)
    {
        // The format's number in the name gives each row its own file and cache key. With one
        // shared name, a texture cached for an earlier row could be served to a later one.
        const std::string path = "gfx/format_" + std::to_string(int(c.plain)) + ".dds";
        WriteDds(path, 8, c.kind);
        CVlmPtr<CGfxTexture> plain = Get(path.c_str());
        CVlmPtr<CGfxTexture> srgb = Get(path.c_str(), true);
        ASSERT_TRUE(plain && srgb) << path;
        EXPECT_EQ(plain->GetFormat(), c.plain) << path;
        EXPECT_EQ(srgb->GetFormat(), c.srgb) << path;
        // The sRGB choice has to reach the pixel buffer as well as the format the texture reports,
        // so both are compared.
        const SGfxPixelBufferProperties& buffer =
            static_cast<CGfxNullTexture*>(srgb.Get())->GetPixelBuffer()->GetProperties();
        EXPECT_EQ(buffer.usage, kGfxUsageShaderResource) << path;
        EXPECT_EQ(buffer.format, c.srgb) << path;
    }
}

TEST_F(GfxTextureTest, MissingFileIsLoggedNotCachedAndTriedAgain)
{
    CLogCapture log;
    // Two failing requests must give two messages and leave the cache empty. A remembered failure
    // would show up as a single message, and would also hide the file written further down.
    EXPECT_FALSE(Get("gfx/late.dds"));
    EXPECT_FALSE(Get("gfx/late.dds"));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not find texture 'gfx/late.dds'"), 2);
    EXPECT_EQ(GetTextureCache().GetCount(), 0);

    WriteDds("gfx/late.dds", 8);
    // The very path that failed twice now loads, without a reload or any clearing in between.
    EXPECT_TRUE(Get("gfx/late.dds"));
}

TEST_F(GfxTextureTest, ReloadWithFilterSwapsNewPixelsIntoMatchingHeldTextures)
{
    // The loader tells image kinds by their bytes, so a DDS image may carry any name.
    WriteDds("gfx/interface/button_big.dds", 8);
    WriteDds("gfx/BUTTON.png", 8);
    WriteDds("gfx/icons/x.dds", 8);
    CVlmPtr<CGfxTexture> big = Get("gfx/interface/button_big.dds");
    CVlmPtr<CGfxTexture> upper = Get("gfx/BUTTON.png");
    CVlmPtr<CGfxTexture> icon = Get("gfx/icons/x.dds");
    ASSERT_TRUE(big && upper && icon);
    // The new widths 16, 32 and 64 all differ from each other and from the old 8, so each width
    // below names the file and version it came from.
    WriteDds("gfx/interface/button_big.dds", 16);
    WriteDds("gfx/BUTTON.png", 32);
    WriteDds("gfx/icons/x.dds", 64);

    // The filter ignores case and matches anywhere in the path: "Button" finds both button_big.dds
    // and BUTTON.png. The icon does not match and stays at 8, although its file now holds 64.
    SConsoleCommandResult result = Run({"Button"});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Reloaded textures");
    EXPECT_EQ(Width(big), 16u);
    EXPECT_EQ(Width(upper), 32u);
    EXPECT_EQ(Width(icon), 8u);
    // A reload changes contents, never the cached objects.
    EXPECT_EQ(Get("gfx/BUTTON.png").Get(), upper.Get());

    // Without an argument there is no filter, so the icon skipped above is now read again too.
    result = Run({});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.output, "Reloaded all textures");
    EXPECT_EQ(Width(icon), 64u);
}

TEST_F(GfxTextureTest, ReloadKeepsTexturesWhoseFileIsGone)
{
    WriteDds("gfx/gone.dds", 8);
    CVlmPtr<CGfxTexture> gone = Get("gfx/gone.dds");
    SGfxPixelBufferProperties properties(4, 4, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource);
    // Made from properties and not from a file, so a reload has nothing to read for it.
    CVlmPtr<CGfxTexture> generated = Gfx()->CreateTexture(properties, nullptr, 0, SGfxTextureView(), "");
    ASSERT_TRUE(gone && generated);
    // Remembered before the reload, because an unchanged address afterwards is the proof that this
    // texture kept its buffer.
    CGfxPixelBuffer* generatedBuffer = static_cast<CGfxNullTexture*>(generated.Get())->GetPixelBuffer();
    std::filesystem::remove(user.path + "/gfx/gone.dds");

    CLogCapture log;
    // The command still answers "Reloaded all textures" when single files are not found. Each of
    // the two textures logs its own error and keeps its old pixels.
    SConsoleCommandResult result = Run({});
    EXPECT_EQ(result.output, "Reloaded all textures");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not find texture 'gfx/gone.dds'"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Could not find texture '_unnamed_/"), 1);
    EXPECT_EQ(Width(gone), 8u);
    EXPECT_EQ(static_cast<CGfxNullTexture*>(generated.Get())->GetPixelBuffer(), generatedBuffer);
}

// A back end that creates on the render thread and waits, while the render thread releases a
// cached texture's last reference, which takes the cache lock there: a reload must not hold that
// lock while it creates.
TEST_F(GfxTextureTest, ReloadAmidRequestsAndRenderThreadReleasesEnds)
{
    constexpr int kThreads = 8;
    constexpr int kTextures = 4;
    for (int i = 0; i < kTextures; ++i)
        WriteDds("gfx/threads/" + std::to_string(i) + ".dds", 8);
    WriteDds("gfx/threads/released.dds", 8);
    m_gfx->backEnd.createTexturesOnRenderThread = true;
    // These references keep the four textures alive throughout, and the final width check reads
    // them.
    std::vector<CVlmPtr<CGfxTexture>> held;
    for (int i = 0; i < kTextures; ++i)
        held.push_back(Get(("gfx/threads/" + std::to_string(i) + ".dds").c_str()));
    CVlmPtr<CGfxTexture> released = Get("gfx/threads/released.dds");

    RunTogether(kThreads + 1,
                [&](int thread)
                {
                    // Threads 0 to 7 request textures; the extra one, number 8, gives up a texture
                    // and reloads.
                    if (thread == kThreads)
                    {
                        CGfxTexture* last = released.Get();
                        // The extra reference is taken before the smart pointer lets go, so Reset
                        // does not drop the last one on this thread. The matching Release is
                        // posted to the render thread while the reload runs here.
                        last->AddRef();
                        released.Reset();
                        PostRenderThreadTask([last] { last->Release(); });
                        ReloadTextures(nullptr);
                        return;
                    }
                    for (int round = 0; round < 5; ++round)
                    {
                        // Neighbouring threads start one texture apart and five rounds cover all
                        // four: thread 6 asks for 2, 3, 0, 1, 2. Threads 0 and 4 ask for the same
                        // path in the same round.
                        const std::string path =
                            "gfx/threads/" + std::to_string((thread + round) % kTextures) + ".dds";
                        EXPECT_TRUE(Get(path.c_str()));
                    }
                });
    // Posted after the release above, so waiting for this empty task lets the render thread catch
    // up before the widths are read.
    PostRenderThreadTask([] {})->Wait();
    for (const CVlmPtr<CGfxTexture>& texture : held)
        EXPECT_EQ(Width(texture), 8u);
}

// Uses no fixture, so no gfx system is set up here, and the call has to return an empty pointer
// instead of relying on one.
TEST(GfxTextureWithoutGfxSystemTest, CreateTextureFromFileGivesNothing)
{
    EXPECT_FALSE(CreateTextureFromFile(SGfxGetTextureProperties(CString("gfx/a.dds"))));
}

} // namespace
