// Test support of the text formatter and the glyph atlas: a null graphics back end that keeps the
// pixels uploaded into each texture, and a fixture with the test fonts, a running gfx system, an
// atlas and a formatter.
#pragma once

#include "tests/test_paths.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/text/vlm_font_atlas.h"
#include "vlm_gui/text/vlm_text_formatter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

// The pixels of every texture as the uploads left them.
class CPixelRecordingRenderContext : public CGfxNullRenderContext
{
public:
    void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& data, const SGfxOffset& offset,
                       const SGfxExtent& extent, uint32_t rowPitch, uint32_t) override
    {
        if (!CGfxRenderThread::IsRenderThread())
            ++uploadsOffRenderThread;
        const SGfxPixelBufferProperties& properties =
            static_cast<CGfxNullTexture*>(texture)->GetPixelBuffer()->GetProperties();
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<uint8_t>& image = images[texture];
        image.resize(static_cast<size_t>(properties.width) * properties.height);
        const uint8_t* source = static_cast<const uint8_t*>(data.data);
        for (uint32_t row = 0; row < extent.height; ++row)
            std::copy(source + row * rowPitch, source + row * rowPitch + extent.width,
                      image.begin() + (offset.y + row) * properties.width + offset.x);
        ++uploads;
    }

    uint8_t At(CGfxTexture* texture, int x, int y)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const SGfxPixelBufferProperties& properties =
            static_cast<CGfxNullTexture*>(texture)->GetPixelBuffer()->GetProperties();
        const std::vector<uint8_t>& image = images[texture];
        return image.empty() ? 0 : image[static_cast<size_t>(y) * properties.width + x];
    }

    std::mutex mutex;
    std::map<CGfxTexture*, std::vector<uint8_t>> images;
    std::atomic<int> uploads{0};
    std::atomic<int> uploadsOffRenderThread{0};
};

class CTextTestMasterContext : public CGfxNullMasterContext
{
public:
    CGfxRenderContextInterface* CreateRenderContext() override
    {
        recorder = new CPixelRecordingRenderContext;
        return recorder;
    }
    void CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                       const SGfxTextureView& view) override
    {
        if (refuseTextures)
            return;
        ++textures;
        CGfxNullMasterContext::CreateTexture(out, pixelBuffer, view);
    }

    std::atomic<bool> refuseTextures{false};
    std::atomic<int> textures{0};
    CPixelRecordingRenderContext* recorder = nullptr;
};

constexpr uint32_t kTextErrorChannel = 4096;

// The fonts of tests/fixtures/text over the DejaVu files the build copies beside the tests, on a
// running null gfx system.
class TextTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        MountVfsDirectory(BuildPath("/tests/text_fonts"));
        MountVfsDirectory(SourcePath("/tests/fixtures/text"));
        fonts = CreateFontContext("l_english");
        ASSERT_NE(fonts, nullptr);
        LoadFonts(fonts, false);
        ASSERT_NE(FindFont(fonts, "sans"), nullptr);
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_NULL;
        ASSERT_TRUE(CreateGfxSystem(&backEnd, properties));
        atlas = new CVlmFontAtlas(fonts);
        formatter = new CVlmTextFormatter(atlas, fonts);
        textEffect = new CGfxEffect;
        glowEffect = new CGfxEffect;
        iconEffect = new CGfxEffect;
        underlineEffect = new CGfxEffect;
        formatter->SetTextEffect(textEffect.Get());
        formatter->SetTextGlowEffect(glowEffect.Get());
        formatter->SetTextIconEffect(iconEffect.Get());
        formatter->SetTextUnderlineEffect(underlineEffect.Get());
    }

    void TearDown() override
    {
        // Every graphics resource goes before the gfx system, which destroys what was released.
        delete formatter;
        delete atlas;
        textEffect.Reset();
        glowEffect.Reset();
        iconEffect.Reset();
        underlineEffect.Reset();
        if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
        {
            gfx->Shutdown();
            delete gfx;
        }
        DestroyFontContext(fonts);
        VfsTest::TearDown();
    }

    SFontSize* Font(const char* name, int32_t size, uint32_t style = 0)
    {
        SFont* font = FindFont(fonts, name);
        return font ? AcquireFontSize(font, size, style) : nullptr;
    }

    // The box font of tests/fixtures/text_box, registered as "box": at 20 pixels every glyph
    // rectangle is 10 pixels wide, 16 above and 4 below the baseline, and neighbours abut.
    void RegisterBoxFont()
    {
        MountVfsDirectory(SourcePath("/tests/fixtures/text_box"));
        SFontFilesDesc files;
        files.name = "box";
        files.languages.Add({"l_english", {}});
        files.languages[0].files.Add("fonts/box.ttf");
        RegisterFontFiles(fonts, files, false);
        SFontDesc desc;
        desc.name = "box";
        desc.styles.Add({"box", 0});
        RegisterFont(fonts, desc, false);
    }

    // Every upload posted so far has run.
    void FlushRenderThread()
    {
        PostRenderThreadTask([] {})->Wait();
    }

    CTextTestMasterContext backEnd;
    FontContextFONT* fonts = nullptr;
    CVlmFontAtlas* atlas = nullptr;
    CVlmTextFormatter* formatter = nullptr;
    CVlmPtr<CGfxEffect> textEffect;
    CVlmPtr<CGfxEffect> glowEffect;
    CVlmPtr<CGfxEffect> iconEffect;
    CVlmPtr<CGfxEffect> underlineEffect;
    CLogCapture log;
};
