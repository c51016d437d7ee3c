// The fixture of the sprite and look tests: a GUI context on a running null gfx system, textures of
// a given size cached under a name, property records and a recording drawer whose draws run as
// render-thread tasks.
#pragma once

#include <functional>

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_draw_recorder.h"
#include "tests/vlm_gui/gui_test_harness.h"
#include "vlm_core/parser/token.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

class GuiSpriteTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        // The engine's data gives the GUI shader; other paths that no test texture is cached under are
        // looked up there too, and missed.
        ASSERT_TRUE(engine.Start(&backEnd));
        ASSERT_GE(g_namedTextureVlmTexture, 0);
    }

    void TearDown() override
    {
        // The drawer and every texture go before the gfx system, which destroys what was released.
        if (context->GetDrawer() == drawer)
            context->SetDrawer(nullptr);
        else
            delete drawer;
        drawer = nullptr;
        effects = SVlmGuiEffects();
        disabledEffects = SVlmGuiEffects();
        engine.Stop();
    }

    // A texture of that size, cached under the path so that loading the path finds it.
    static CVlmPtr<CGfxTexture> MakeTexture(const char* path, uint32_t width, uint32_t height)
    {
        return CGfxMasterContext::Get()->CreateTexture(
            SGfxPixelBufferProperties(width, height, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource),
            nullptr, 0, SGfxTextureView(), CString(path));
    }

    template <typename T>
    static SVlmGuiProperty Property(const char* name, const T& value)
    {
        SVlmGuiProperty property;
        property.tokenId = LookupToken(name);
        property.value.Set(value);
        return property;
    }

    // Runs the function on the render thread and waits for it.
    static void OnRenderThread(const std::function<void()>& function)
    {
        PostRenderThreadTask(function)->Wait();
    }

    // Three distinct effects per set, so a test can tell which one a draw took.
    void MakeEffects()
    {
        for (SVlmGuiEffects* set : {&effects, &disabledEffects})
        {
            set->defaultEffect = new CGfxEffect;
            set->spriteEffect = new CGfxEffect;
            set->frameBlendEffect = new CGfxEffect;
        }
    }

    CGuiEngineGfx engine;
    CGfxNullMasterContext backEnd;
    CRecordingDrawer* drawer = new CRecordingDrawer;
    SVlmGuiEffects effects;
    SVlmGuiEffects disabledEffects;
    CLogCapture log;
};
