#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_effect_check.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_resources.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <GL/glew.h>

namespace
{

struct SPixel
{
    uint8_t r, g, b, a;
};

class Gl4GuiDrawerTest : public Gl4SwapChainTest
{
protected:
    void SetUp() override
    {
        Gl4SwapChainTest::SetUp();
        m_drawer = new CVlmGuiDrawer(nullptr);
    }
    void TearDown() override
    {
        delete m_drawer;
        Gl4SwapChainTest::TearDown();
    }

    // What the window shows, rows from the top.
    std::vector<SPixel> ReadWindow()
    {
        std::vector<SPixel> pixels(size_t(kGl4TestWindowWidth) * kGl4TestWindowHeight);
        EXPECT_TRUE(ReadWindowPixels(GetWindowDC(GetGl4TestWindow()), kGl4TestWindowWidth,
                                     kGl4TestWindowHeight, reinterpret_cast<uint8_t*>(pixels.data())));
        return pixels;
    }

    CVlmGuiDrawer* m_drawer = nullptr;
};

void ExpectColor(const std::vector<SPixel>& window, int x, int y, int r, int g, int b, const char* where)
{
    const SPixel& pixel = window[size_t(y) * kGl4TestWindowWidth + x];
    EXPECT_NEAR(pixel.r, r, 2) << where;
    EXPECT_NEAR(pixel.g, g, 2) << where;
    EXPECT_NEAR(pixel.b, b, 2) << where;
}

TEST_F(Gl4GuiDrawerTest, EveryGuiEffectBuilds)
{
    ExpectEveryGuiEffectBuilds();
}

TEST_F(Gl4GuiDrawerTest, ConstantBuffersAreRoundedUpToWholeBlocks)
{
    const uint32_t sizes[][2] = {{8, 16}, {24, 32}, {356, 368}, {16, 16}};
    for (const auto& size : sizes)
    {
        CVlmPtr<CGfxConstantBuffer> buffer = m_gfx->CreateConstantBuffer({size[0], 0, 1}, nullptr, 0);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->GetProperties().byteSize, size[0]);
        GLint storage = 0;
        PostRenderThreadTask(
            [&]
            {
                glBindBuffer(GL_UNIFORM_BUFFER, static_cast<CGfxGL4ConstantBuffer*>(buffer.Get())->GetName());
                glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &storage);
                glBindBuffer(GL_UNIFORM_BUFFER, 0);
            })
            ->Wait();
        EXPECT_EQ(storage, GLint(size[1])) << size[0];
    }
}

TEST_F(Gl4GuiDrawerTest, QuadsTexturesAndScissorReachTheWindow)
{
    CLogCapture log;
    ASSERT_TRUE(m_drawer->CreateDefaultEffects());
    CVlmPtr<CGfxTexture> texture = CreateRedCornerTexture(*m_gfx);
    ASSERT_TRUE(texture);
    CGfxSwapChain* swapChain = m_swapChain.Get();
    PostRenderContextTask(
        [&](CGfxRenderContext* context)
        {
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            BeginBackBufferFrame(context, swapChain, black);

            m_drawer->Begin(float(kGl4TestWindowWidth), float(kGl4TestWindowHeight));
            const CVector4f whole = {0.0f, 0.0f, 1.0f, 1.0f};
            m_drawer->DrawQuad(m_drawer->GetDefaultEffect(), 10, 10, 40, 20, whole, {1, 0, 0, 1}, 0);
            m_drawer->DrawQuad(m_drawer->GetDefaultEffect(), 30, 10, 20, 20, whole, {0, 1, 0, 0.5f}, 0);

            CGfxTexture* bound = texture.Get();
            if (CGfxRenderContext::SetBindingSlots(context->m_textures, g_namedTextureVlmTexture, 0, &bound,
                                                   1))
                context->m_dirtyTables |= kGfxDirtyTextures;
            m_drawer->DrawTexturedRect(m_drawer->GetTextureEffect(), {100, 100, 40, 40}, whole, {1, 1, 1, 1},
                                       0);

            m_drawer->SetScissor({200, 10, 20, 20});
            m_drawer->DrawQuad(m_drawer->GetDefaultEffect(), 190, 0, 60, 60, whole, {1, 1, 1, 1}, 0);
            m_drawer->ClearScissor();
        })
        ->Wait();
    ASSERT_TRUE(PresentSwapChain(m_swapChain.Get()));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    const std::vector<SPixel> window = ReadWindow();
    ExpectColor(window, 20, 15, 255, 0, 0, "the red quad");
    ExpectColor(window, 40, 15, 127, 127, 0, "half green over red");
    ExpectColor(window, 5, 5, 0, 0, 0, "beside the quads");
    ExpectColor(window, 20, 35, 0, 0, 0, "below the red quad");
    ExpectColor(window, 105, 105, 255, 0, 0, "the texture's first texel, top-left");
    ExpectColor(window, 135, 105, 0, 0, 255, "the texture's top-right");
    ExpectColor(window, 135, 135, 0, 0, 255, "the texture's bottom-right");
    ExpectColor(window, 210, 20, 255, 255, 255, "inside the scissor");
    ExpectColor(window, 195, 20, 0, 0, 0, "left of the scissor");
    ExpectColor(window, 210, 40, 0, 0, 0, "below the scissor");
}

} // namespace
