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
        swapChain.Reset();
        DestroyGfxSystem();
        EXPECT_EQ(CountLiveD3D11Objects(), 0);
        VfsTest::TearDown();
        DestroyDX11TestWindow(window);
    }

    SDL_Window* window = nullptr;
    CGfxMasterContext* gfx = nullptr;
    CVlmPtr<CGfxSwapChain> swapChain;
};

TEST_F(DX11FrameTest, AFrameClearsTheBackBufferAndRecordsTheQuadsDraw)
{
    CLogCapture log;
    SQuadFrame frame;
    ASSERT_NO_FATAL_FAILURE(MakeQuadFrame(*gfx, frame));
    CGfxRenderTarget* backBuffer = swapChain->GetBackBuffer();
    const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    DrawQuadFrame(frame, backBuffer, 480.0f, 320.0f, grey);
    ASSERT_TRUE(PresentSwapChain(swapChain.Get()));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);

    // Draws are recorded, not rasterised: the back buffer holds the clear.
    const std::vector<UINT8> bytes = ReadD3D11Subresource(
        static_cast<CGfxDX11RenderTarget*>(backBuffer)->GetPixelBuffer()->GetDX11Resource(), 0);
    ASSERT_EQ(bytes.size(), 480u * 320u * 4u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 204), static_cast<long>(480 * 320 * 3));

    const std::vector<SD3D11DrawRecord> draws = GetD3D11Draws();
    ASSERT_EQ(draws.size(), 1u);
    const SD3D11DrawRecord& draw = draws[0];
    const CGfxDX11ShaderState& state = static_cast<const CGfxDX11ShaderState&>(*frame.effect->m_shaderState);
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
    EXPECT_EQ(
        draw.shaderResources[1],
        std::vector<UINT>{IdOf(static_cast<CGfxDX11Texture*>(frame.texture.Get())->GetShaderResourceView())});
    const CGfxSampler* sampler = frame.effect->m_samplers[1][0].sampler.Get();
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(draw.samplers[1],
              std::vector<UINT>{IdOf(static_cast<const CGfxDX11Sampler*>(sampler)->GetSamplerState())});
}

} // namespace
