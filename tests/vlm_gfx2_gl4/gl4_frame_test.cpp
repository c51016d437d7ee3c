/*
 * Draws a quad frame through the OpenGL back end into a real window, then checks both the pixels
 * that arrive there and the objects the back end made. The drawing tests go through DrawFrame,
 * which renders to the swap chain's back buffer and presents it, and ReadWindow, which copies the
 * window back into memory. The swap chain belongs to the fixture, and several tests recreate it
 * halfway, so its context or format can differ between two frames of one test. Questions about GL
 * state and linking are posted to the render thread and waited for.
 */
#include "tests/vlm_gfx2_gl4/gl4_test_support.h"

#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gfx2/quad_frame.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_render_context.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_shader_state.h"
#include "vlm_gfx2/OpenGL4/gfx_gl4_swap_chain.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <cstdlib>
#include <string>

namespace
{

using SPixel = SGl4Pixel;

// What the window shows, rows from the top.
std::vector<SPixel> ReadWindow(int width, int height)
{
    std::vector<SPixel> pixels(size_t(width) * height);
    // The cast needs SPixel to be packed bytes in the order ReadWindowPixels writes them. A failed
    // read marks the test as failed but does not stop it, so the caller still gets a vector of
    // full size to index.
    EXPECT_TRUE(ReadWindowPixels(GetWindowDC(GetGl4TestWindow()), width, height,
                                 reinterpret_cast<uint8_t*>(pixels.data())));
    return pixels;
}

// One step of tolerance per channel absorbs rounding from float to byte. Alpha is not compared.
void ExpectColor(const SPixel& pixel, int r, int g, int b, const char* where)
{
    EXPECT_NEAR(pixel.r, r, 1) << where;
    EXPECT_NEAR(pixel.g, g, 1) << where;
    EXPECT_NEAR(pixel.b, b, 1) << where;
}

class Gl4WindowTest : public Gl4SwapChainTest
{
protected:
    void DrawFrame(const float clear[4])
    {
        SQuadFrame frame;
        // A fatal assertion inside a helper leaves that helper alone, so the macro is needed to
        // leave DrawFrame too when the frame could not be made.
        ASSERT_NO_FATAL_FAILURE(MakeQuadFrame(*m_gfx, frame));
        // Asked for on each call, since a test may have recreated the swap chain since the last
        // frame.
        const SGfxSwapChainProperties& properties = m_swapChain->GetProperties();
        DrawQuadFrame(frame, m_swapChain->GetBackBuffer(), float(properties.width), float(properties.height),
                      clear);
        ASSERT_TRUE(PresentSwapChain(m_swapChain.Get()));
    }
};

TEST_F(Gl4WindowTest, AFrameReachesTheWindowUpright)
{
    // Must exist before the frame is drawn, or errors logged while drawing would not be counted.
    CLogCapture log;
    const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    DrawFrame(grey);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    const int w = kGl4TestWindowWidth;
    const int h = kGl4TestWindowHeight;
    const std::vector<SPixel> window = ReadWindow(w, h);
    SaveGl4Screenshot(window, w, h, "gl4_frame.png");
    // Rows are stored from the top, so pixel (10, 10) is at index 10 * w + 10.
    const auto at = [&](int x, int y) { return window[size_t(y) * w + x]; };
    // The clear colour: 0.8 * 255 = 204.
    ExpectColor(at(10, 10), 204, 204, 204, "outside the quad");
    // Red here against blue at the bottom left is what proves the frame upright: upside down, this
    // point would show the blue of the bottom-left quarter.
    ExpectColor(at(w / 2 - 40, h / 2 - 30), 255, 0, 0, "the quad's top-left quarter");
    ExpectColor(at(w / 2 + 40, h / 2 - 30), 0, 0, 255, "the quad's top-right quarter");
    ExpectColor(at(w / 2 - 40, h / 2 + 30), 0, 0, 255, "the quad's bottom-left quarter");
}

// A new context draws the blit once, unseen, before its first present.
TEST_F(Gl4WindowTest, ARemadeContextsFirstBlitShowsNothingAndTheNextFrameIsAsBefore)
{
    const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    DrawFrame(grey);
    const std::vector<SPixel> first = ReadWindow(kGl4TestWindowWidth, kGl4TestWindowHeight);
    ASSERT_TRUE(m_swapChain->Recreate(m_swapChain->GetProperties()));
    // Compares the three colour channels and leaves alpha out. The loop stops at the shorter
    // vector, and the size check then turns a difference in length into a failure.
    const auto same = [](const std::vector<SPixel>& a, const std::vector<SPixel>& b)
    {
        size_t differing = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            differing += a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b;
        return a.size() == b.size() && differing == 0;
    };
    // Read before anything is presented from the remade swap chain, so a blit that reached the
    // window would show up as changed pixels.
    EXPECT_TRUE(same(ReadWindow(kGl4TestWindowWidth, kGl4TestWindowHeight), first));
    DrawFrame(grey);
    EXPECT_TRUE(same(ReadWindow(kGl4TestWindowWidth, kGl4TestWindowHeight), first));
}

TEST_F(Gl4WindowTest, TheMastersWindowDrawsWithTheMastersContextUntilItsSwapChainIsMadeAgain)
{
    const SGfxGL4Context* masterContext = CGfxGL4MasterContext::Get()->GetContext();
    const auto contextOf = [](const CVlmPtr<CGfxSwapChain>& swapChain)
    { return static_cast<CGfxGL4SwapChain*>(swapChain.Get())->GetContext(); };
    // The same object, not merely an equal handle: the fixture's swap chain borrows the master's
    // context.
    EXPECT_EQ(contextOf(m_swapChain), masterContext);

    // The master's context is taken: a second swap chain on the window makes its own.
    CVlmPtr<CGfxSwapChain> second = m_gfx->CreateSwapChain(m_swapChain->GetProperties());
    ASSERT_TRUE(second);
    ASSERT_NE(contextOf(second), nullptr);
    // Compares the handles inside, because two separate context objects could still wrap one and
    // the same GL context.
    EXPECT_NE(contextOf(second)->renderContext, masterContext->renderContext);
    second.Reset();

    // The properties are unchanged, yet recreating still moves the swap chain from the master's
    // context to one of its own. The frame drawn below shows that the new context can present to
    // the same window.
    ASSERT_TRUE(m_swapChain->Recreate(m_swapChain->GetProperties()));
    ASSERT_NE(contextOf(m_swapChain), nullptr);
    EXPECT_NE(contextOf(m_swapChain)->renderContext, masterContext->renderContext);
    const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    DrawFrame(grey);
    ExpectColor(ReadWindow(kGl4TestWindowWidth, kGl4TestWindowHeight)[10 * kGl4TestWindowWidth + 10], 204,
                204, 204, "outside the quad");
}

TEST_F(Gl4WindowTest, AnSrgbSwapChainShowsTheEncodingAndKeepsSrgbWritesOn)
{
    SGfxSwapChainProperties srgb = m_swapChain->GetProperties();
    srgb.format = GFX_FORMAT_R8G8B8A8_UNORM_SRGB;
    ASSERT_TRUE(m_swapChain->Recreate(srgb));
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The clear value is linear. Written without encoding, 0.5 would show as about 128 instead of
    // 188.
    DrawFrame(half);
    const std::vector<SPixel> window = ReadWindow(kGl4TestWindowWidth, kGl4TestWindowHeight);
    SaveGl4Screenshot(window, kGl4TestWindowWidth, kGl4TestWindowHeight, "gl4_frame_srgb.png");
    // 0.5 encodes to 188 in sRGB.
    ExpectColor(window[10 * kGl4TestWindowWidth + 10], 188, 188, 188, "outside the quad");
    bool srgbOn = false;
    // glIsEnabled answers for the context current on the calling thread, so it has to run on the
    // render thread. Wait keeps srgbOn alive and written before it is read.
    PostRenderThreadTask([&]() { srgbOn = glIsEnabled(GL_FRAMEBUFFER_SRGB); })->Wait();
    EXPECT_TRUE(srgbOn);
}

TEST_F(Gl4WindowTest, ShaderStatesRecordAttributesSlotsAndBindingPoints)
{
    SGfxInputLayoutElement layout[3];
    layout[0].format = GFX_FORMAT_R32G32B32_FLOAT;
    layout[0].semantic = GFX_SEMANTIC_POSITION;
    layout[1].format = GFX_FORMAT_R32G32_FLOAT;
    layout[1].semantic = GFX_SEMANTIC_TEXCOORD;
    // The position before it takes three floats of 4 bytes, 3 * 4 = 12.
    layout[1].byteOffset = 12;
    layout[2].format = GFX_FORMAT_R8G8B8A8_UNORM;
    layout[2].semantic = GFX_SEMANTIC_COLOR;
    // The colour comes from a second vertex buffer, so its offset does not follow on from the
    // texture coordinate.
    layout[2].inputSlot = 1;
    CVlmPtr<CGfxEffect> effect =
        m_gfx->GetEffect("shaders/builder_golden.shader", "Golden", layout, 3, CVlmArray<CString>());
    ASSERT_TRUE(effect);
    CGfxGL4ShaderState* state = static_cast<CGfxGL4ShaderState*>(effect->m_shaderState.Get());
    ASSERT_NE(state, nullptr);
    // Made without linking: the first use links and reads the records.
    EXPECT_FALSE(state->IsLinked());
    bool linked = false;
    // Linking needs the GL context, hence the render thread. The attribute and slot records below
    // are read after it has finished.
    PostRenderThreadTask([&] { linked = state->Link(); })->Wait();
    EXPECT_TRUE(linked);
    EXPECT_TRUE(state->IsLinked());
    ASSERT_EQ(state->m_attributes.GetSize(), 3);
    EXPECT_GE(state->m_attributes[0].location, 0);
    EXPECT_EQ(state->m_attributes[0].components, 3);
    EXPECT_GE(state->m_attributes[1].location, 0);
    // The program has no input for the colour, so GL reports -1. The attribute keeps its record,
    // so indices still match the input layout.
    EXPECT_EQ(state->m_attributes[2].location, -1);
    // UNORM bytes must reach the shader as 0 to 1, not as 0 to 255.
    EXPECT_TRUE(state->m_attributes[2].normalized);
    ASSERT_EQ(state->m_constantBufferSlots.GetSize(), 1);
    EXPECT_EQ(state->m_constantBufferSlots[0], 5);
    // Used by the program: Offsets in the vertex stage, then Diffuse, Detail, Resolved and Indices.
    EXPECT_EQ(state->m_samplerSlots.GetSize(), 3);
    EXPECT_EQ(state->m_bufferTextureSlots.GetSize(), 2);

    CLogCapture log;
    CVlmPtr<CGfxEffect> compute =
        m_gfx->GetEffect("shaders/builder_golden.shader", "GoldenCompute", nullptr, 0, CVlmArray<CString>());
    // A refused shader may leave no effect at all or an effect without a shader state, and either
    // one passes. Compute shaders need GLSL 4.30, while the builder's header asks for 4.10.
    EXPECT_FALSE(compute && compute->m_shaderState);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "Failed to create shader for CS_Golden"));
}

} // namespace
