#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/dx11_test_support.h"
#include "tests/vlm_gfx2/quad_frame.h"

#include "tests/test_paths.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"
#include "vlm_gfx2/DX11/gfx_dx11_shaderstate.h"

#include <algorithm>

namespace
{

UINT IdOf(IUnknown* object)
{
    return GetD3D11ObjectId(object);
}

// The front end on the Direct3D 11 back end with a swap chain on a window, and the engine's data
// and the test fixtures mounted.
class DX11FrameTest : public VfsTest
{
protected:
    void SetUp() override
    {
        // The window comes before the base SetUp, so a machine that cannot open one skips with
        // nothing else started. TearDown relies on this: a null window means there is nothing to
        // undo.
        std::string reason;
        window = CreateDX11TestWindow(reason);
        if (!window)
            GTEST_SKIP() << reason;
        VfsTest::SetUp();
        MountVfsDirectory(SourcePath("/data/karvane"));
        MountVfsDirectory(SourcePath("/tests/fixtures"));
        RefreshVfsSearchPath();
        ResetD3D11StandIn();
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_DX11;
        properties.window = window;
        ASSERT_TRUE(CreateBackEndMasterContext(properties));
        gfx = CGfxMasterContext::Get();
        SGfxSwapChainProperties swapChainProperties;
        swapChainProperties.window = window;
        swapChain = gfx->CreateSwapChain(swapChainProperties);
        ASSERT_TRUE(swapChain);
    }
    void TearDown() override
    {
        if (!window)
            return;
        // The swap chain reference goes before the system that made it, and the count follows
        // both. A reference still held here would show up as a live object.
        swapChain.Reset();
        DestroyGfxSystem();
        EXPECT_EQ(CountLiveD3D11Objects(), 0);
        VfsTest::TearDown();
        DestroyDX11TestWindow(window);
    }

    // The quad frame drawn into the back buffer over grey, not yet presented.
    void DrawFirstFrame(SQuadFrame& frame)
    {
        // A fatal failure only leaves the function it happens in, so this check stops the draw,
        // and the tests wrap their call to this method in the same way.
        ASSERT_NO_FATAL_FAILURE(MakeQuadFrame(*gfx, frame));
        DrawQuadFrame(frame, swapChain->GetBackBuffer(), 480.0f, 320.0f, kGrey);
    }

    // 0.8 * 255 = 204, the byte value the first test counts in the back buffer.
    static constexpr float kGrey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    SDL_Window* window = nullptr;
    CGfxMasterContext* gfx = nullptr;
    CVlmPtr<CGfxSwapChain> swapChain;
};

TEST_F(DX11FrameTest, AFrameClearsTheBackBufferAndRecordsTheQuadsDraw)
{
    CLogCapture log;
    SQuadFrame frame;
    ASSERT_NO_FATAL_FAILURE(DrawFirstFrame(frame));
    // Fetched before the present, so the checks below read the very target that was drawn into.
    CGfxRenderTarget* backBuffer = swapChain->GetBackBuffer();
    ASSERT_TRUE(PresentSwapChain(swapChain.Get()));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    // Draws are recorded, not rasterised: the back buffer holds the clear.
    const std::vector<UINT8> bytes = ReadD3D11Subresource(
        static_cast<CGfxDX11RenderTarget*>(backBuffer)->GetPixelBuffer()->GetDX11Resource(), 0);
    ASSERT_EQ(bytes.size(), 480u * 320u * 4u);
    // Red, green and blue hold 204 and alpha holds 255, so three of a pixel's four bytes match:
    // 480 * 320 * 3 = 460800.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 204), static_cast<long>(480 * 320 * 3));

    const std::vector<SD3D11DrawRecord> draws = GetD3D11Draws();
    ASSERT_EQ(draws.size(), 1u);
    const SD3D11DrawRecord& draw = draws[0];
    const CGfxDX11ShaderState& state = static_cast<const CGfxDX11ShaderState&>(*frame.effect->m_shaderState);
    // Four vertices from vertex 0, which the triangle strip checked below turns into the two
    // triangles of the quad.
    EXPECT_EQ(draw.call, "Draw 4 0");
    EXPECT_EQ(draw.vertexShader, IdOf(state.GetShader(0)->GetVertexShader()));
    EXPECT_EQ(draw.pixelShader, IdOf(state.GetShader(1)->GetPixelShader()));
    EXPECT_EQ(draw.computeShader, 0u);
    ASSERT_NE(state.GetInputLayout(), nullptr);
    EXPECT_EQ(draw.inputLayout, IdOf(state.GetInputLayout()));
    EXPECT_EQ(draw.topology, static_cast<UINT>(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP));
    EXPECT_EQ(draw.renderTargets,
              std::vector<UINT>{IdOf(static_cast<CGfxDX11RenderTarget*>(backBuffer)->GetRenderTargetView())});
    EXPECT_EQ(
        draw.vertexBuffers,
        std::vector<UINT>{IdOf(static_cast<CGfxDX11VertexBuffer*>(frame.vertices.Get())->GetDX11Buffer())});
    // The outer index is the shader stage, 1 being the pixel stage. Comparing whole lists also
    // proves that nothing else was bound there.
    EXPECT_EQ(
        draw.shaderResources[1],
        std::vector<UINT>{IdOf(static_cast<CGfxDX11Texture*>(frame.texture.Get())->GetShaderResourceView())});
    const CGfxSampler* sampler = frame.effect->m_samplers[1][0].sampler.Get();
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(draw.samplers[1],
              std::vector<UINT>{IdOf(static_cast<const CGfxDX11Sampler*>(sampler)->GetSamplerState())});
}

TEST_F(DX11FrameTest, AReleasedBoundTextureLeavesTheTablesBeforeTheNextFrame)
{
    CLogCapture log;
    SQuadFrame frame;
    ASSERT_NO_FATAL_FAILURE(DrawFirstFrame(frame));
    CGfxRenderTarget* backBuffer = swapChain->GetBackBuffer();
    // The table still names the texture when its last reference goes; the frame's end destroys it.
    frame.texture.Reset();
    ASSERT_TRUE(PresentSwapChain(swapChain.Get()));

    // A frame that sends every table again must not hand the freed texture to the device.
    bool forgotten = false;
    PostRenderContextTask(
        [&](CGfxRenderContext* context)
        {
            // Read inside the task, ahead of ResetState, so that a null here comes from the end of
            // the previous frame and not from the reset.
            forgotten = context->m_textures[0] == nullptr;
            context->ResetState();
            BeginTargetFrame(context, backBuffer, 480.0f, 320.0f, kGrey);
            context->SetEffect(frame.effect.Get(), kGfxEffectAll);
            CGfxVertexBuffer* buffers[1] = {frame.vertices.Get()};
            context->SetVertexBuffers(0, buffers, 1, nullptr, nullptr);
            context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_STRIP, 0);
            context->Draw(4, 0);
        })
        ->Wait();
    // Wait above has returned, so the task is done with the locals it captured by reference, and
    // forgotten is set before it is checked.
    ASSERT_TRUE(PresentSwapChain(swapChain.Get()));
    EXPECT_TRUE(forgotten);
    const std::vector<SD3D11DrawRecord> draws = GetD3D11Draws();
    ASSERT_EQ(draws.size(), 2u);
    // Both an empty list and a zero id mean that no texture was bound.
    EXPECT_TRUE(draws[1].shaderResources[1].empty() || draws[1].shaderResources[1][0] == 0u);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
}

} // namespace
