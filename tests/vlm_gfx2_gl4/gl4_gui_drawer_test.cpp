#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gui/gui_effect_check.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_resources.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <GL/glew.h>

#include <cstring>
#include <functional>
#include <initializer_list>

namespace
{

using SPixel = SGl4Pixel;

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

    // One frame on a black window: the drawer's Begin, then what the function draws on the render
    // thread; then the frame is presented and read back, rows from the top.
    std::vector<SPixel> DrawFrame(const std::function<void(CGfxRenderContext*)>& draw)
    {
        CLogCapture log;
        std::vector<SPixel> window = DrawAndReadWindow(
            [&](CGfxRenderContext* context)
            {
                m_drawer->Begin(float(kGl4TestWindowWidth), float(kGl4TestWindowHeight));
                draw(context);
            });
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
        return window;
    }

    // Into the first GUI texture slot, as sprites bind their textures.
    static void BindTexture(CGfxRenderContext* context, CGfxTexture* texture)
    {
        if (CGfxRenderContext::SetBindingSlots(context->m_textures, g_namedTextureVlmTexture, 0, &texture, 1))
            context->m_dirtyTables |= kGfxDirtyTextures;
    }

    CVlmGuiDrawer* m_drawer = nullptr;
};

void ExpectColor(const std::vector<SPixel>& window, int x, int y, int r, int g, int b, const char* where,
                 int tolerance = 2)
{
    const SPixel& pixel = window[size_t(y) * kGl4TestWindowWidth + x];
    EXPECT_NEAR(pixel.r, r, tolerance) << where;
    EXPECT_NEAR(pixel.g, g, tolerance) << where;
    EXPECT_NEAR(pixel.b, b, tolerance) << where;
}

TEST_F(Gl4GuiDrawerTest, EveryGuiEffectBuilds)
{
    ExpectEveryGuiEffectBuilds();
}

TEST_F(Gl4GuiDrawerTest, TextureViewerEffectsBuild)
{
    ExpectEffectsBuild("gfx/FX/kv/applicationutils/texture_viewer.shader",
                       {"VlmGuiDefaultLinear", "VlmGuiDefaultPoint"}, "TO_GAMMA");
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
    ASSERT_TRUE(m_drawer->CreateDefaultEffects());
    CVlmPtr<CGfxTexture> texture = CreateRedCornerTexture(*m_gfx);
    ASSERT_TRUE(texture);
    const std::vector<SPixel> window = DrawFrame(
        [&](CGfxRenderContext* context)
        {
            const CVector4f whole = {0.0f, 0.0f, 1.0f, 1.0f};
            m_drawer->DrawQuad(m_drawer->GetDefaultEffect(), 10, 10, 40, 20, whole, {1, 0, 0, 1}, 0);
            m_drawer->DrawQuad(m_drawer->GetDefaultEffect(), 30, 10, 20, 20, whole, {0, 1, 0, 0.5f}, 0);
            BindTexture(context, texture.Get());
            m_drawer->DrawTexturedRect(m_drawer->GetTextureEffect(), {100, 100, 40, 40}, whole, {1, 1, 1, 1},
                                       0);
            m_drawer->SetScissor({200, 10, 20, 20});
            m_drawer->DrawQuad(m_drawer->GetDefaultEffect(), 190, 0, 60, 60, whole, {1, 1, 1, 1}, 0);
            m_drawer->ClearScissor();
        });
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

// The sprite constant block by the byte offsets the shader declares, for one texture of the size:
// frames of the frame size when given, the sprite type and the borders (left, top, right, bottom) in
// draw units over the draw size.
struct SSpriteBlock
{
    template <typename T>
    void Put(uint32_t offset, std::initializer_list<T> values)
    {
        std::memcpy(bytes + offset, values.begin(), values.size() * sizeof(T));
    }
    const SVlmGuiSpriteConstants& Get() const
    {
        return *reinterpret_cast<const SVlmGuiSpriteConstants*>(bytes);
    }

    alignas(16) uint8_t bytes[kGuiSpriteConstantsBytes] = {};
};

SSpriteBlock MakeSprite(float textureSize, int frameSize, int frame, int type, const float borders[4],
                        float drawSize)
{
    SSpriteBlock sprite;
    const float frameUv = frameSize > 0 ? float(frameSize) / textureSize : 0.0f;
    sprite.Put<float>(0, {textureSize, textureSize, frameUv, frameUv});
    sprite.Put<float>(64, {borders[0], borders[1], borders[2], borders[3]});
    for (uint32_t entry = 0; entry < 4; ++entry)
        sprite.Put<float>(128 + 16 * entry, {0.0f, 0.0f, 0.0f, 1.0f});
    sprite.Put<float>(192, {drawSize, drawSize});
    sprite.Put<int32_t>(224, {frame, 0, type, 0});
    const int32_t cells = frameSize > 0 ? int32_t(textureSize) / frameSize : 0;
    sprite.Put<int32_t>(288, {frameSize, frameSize, cells, cells});
    sprite.Put<int32_t>(352, {1});
    return sprite;
}

// The sprite effect picks the frame of its grid and keeps cornered borders at their texture size.
TEST_F(Gl4GuiDrawerTest, SpriteFramesAndCornersReachTheWindow)
{
    ASSERT_TRUE(m_drawer->CreateDefaultEffects());
    SVlmGuiEffects effects;
    CVlmGuiDrawer::CreateEffects(effects, "gfx/FX/vlmgui.shader", "VlmGuiDefault", nullptr, {});
    ASSERT_TRUE(effects.spriteEffect);
    CVlmPtr<CGfxTexture> corner = CreateRedCornerTexture(*m_gfx);
    // The left column red, the rest blue.
    uint8_t texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i)
    {
        const bool left = i % 4 == 0;
        const uint8_t texel[4] = {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255};
        std::memcpy(texels + 4 * i, texel, 4);
    }
    CVlmPtr<CGfxTexture> column = CreateRgbaTexture(*m_gfx, 4, 4, texels);
    ASSERT_TRUE(corner && column);
    const float noBorders[4] = {0, 0, 0, 0};
    const float leftBorder[4] = {1, 0, 0, 0};
    const std::vector<SPixel> window = DrawFrame(
        [&](CGfxRenderContext* context)
        {
            const auto draw = [&](CGfxTexture* texture, const SSpriteBlock& sprite, float x)
            {
                BindTexture(context, texture);
                m_drawer->DrawSpriteRect(effects.spriteEffect.Get(), {x, 10, 40, 40}, sprite.Get(),
                                         {1, 1, 1, 1}, 0);
            };
            // Frames 1 and 4 of a 2x2 grid of one-texel frames: the red and a blue texel.
            draw(corner.Get(), MakeSprite(2, 1, 0, 0, noBorders, 40), 10);
            draw(corner.Get(), MakeSprite(2, 1, 3, 0, noBorders, 40), 60);
            // Stretched, the red column takes a quarter of the width; cornered-stretched with a
            // left border of one texel, it takes one draw unit, here one pixel.
            draw(column.Get(), MakeSprite(4, 0, 0, 0, noBorders, 40), 110);
            draw(column.Get(), MakeSprite(4, 0, 0, 2, leftBorder, 40), 160);
        });
    ExpectColor(window, 20, 20, 255, 0, 0, "frame 1");
    ExpectColor(window, 80, 30, 0, 0, 255, "frame 4");
    ExpectColor(window, 112, 30, 255, 0, 0, "stretched, inside the red quarter");
    ExpectColor(window, 140, 30, 0, 0, 255, "stretched, past the red quarter");
    // Linear filtering blurs the one-pixel border into its neighbours a little; stretched, the
    // sixth pixel would still be mostly red.
    ExpectColor(window, 160, 30, 255, 0, 0, "cornered, the border", 40);
    ExpectColor(window, 166, 30, 0, 0, 255, "cornered, the stretched centre", 40);
}

} // namespace
