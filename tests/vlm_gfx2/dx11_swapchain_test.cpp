#include "tests/vlm_gfx2/dx11_test_support.h"

#include "vlm_gfx2/DX11/gfx_dx11_resources.h"
#include "vlm_gfx2/DX11/gfx_dx11_swapchain.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

#include <algorithm>

namespace
{

// Swap chains on a real window: run under a display (ctest starts them under xvfb-run).
class DX11SwapChainTest : public DX11SystemTest
{
protected:
    void SetUp() override
    {
        // The window comes first so that a machine without a display skips before any gfx system
        // exists. GTEST_SKIP returns from SetUp with window and master still null, and the test
        // body does not run.
        std::string reason;
        window = CreateDX11TestWindow(reason);
        if (!window)
            GTEST_SKIP() << reason;
        DX11SystemTest::SetUp();
    }
    void TearDown() override
    {
        // gtest calls TearDown even after a skip in SetUp. No window means that the base SetUp
        // never ran, so there is no gfx system to destroy.
        if (!window)
            return;
        // The gfx system goes before the window its swap chains were made on. The base class also
        // checks here that no D3D11 object is left alive, so a test must not keep a reference
        // beyond its own body.
        DX11SystemTest::TearDown();
        DestroyDX11TestWindow(window);
    }

    // A width and height of 0 ask for the size of the window. The pointer is empty if creation
    // failed, so callers assert it before use.
    CVlmPtr<CGfxSwapChain> MakeSwapChain(uint32_t width = 0, uint32_t height = 0)
    {
        SGfxSwapChainProperties properties;
        properties.window = window;
        properties.width = width;
        properties.height = height;
        CVlmPtr<CGfxSwapChain> swapChain;
        BackEnd()->CreateSwapChain(swapChain, properties);
        return swapChain;
    }

    static const SGfxPixelBufferProperties& BackBufferOf(CGfxSwapChain& swapChain)
    {
        // The cast holds because the swap chain comes from the Direct3D 11 back end. There must be
        // a back buffer: after a failed Recreate GetBackBuffer gives null.
        return static_cast<CGfxDX11RenderTarget*>(swapChain.GetBackBuffer())
            ->GetPixelBuffer()
            ->GetProperties();
    }

    SDL_Window* window = nullptr;
};

TEST_F(DX11SwapChainTest, DefaultFormatAndWindowSize)
{
    CVlmPtr<CGfxSwapChain> swapChain = MakeSwapChain();
    ASSERT_TRUE(swapChain);
    const std::vector<std::string> creates = GetD3D11Calls("CreateSwapChainForHwnd");
    ASSERT_EQ(creates.size(), 1u);
    // The zero size goes to the factory unchanged; the 480x320 checked below is seen only on the
    // back buffer.
    EXPECT_NE(creates[0].find("0x0 format=87 buffers=2 usage=0x20"), std::string::npos) << creates[0];
    EXPECT_EQ(BackBufferOf(*swapChain).format, GFX_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(BackBufferOf(*swapChain).width, 480u);
    EXPECT_EQ(BackBufferOf(*swapChain).height, 320u);
    const std::vector<std::string> associations = GetD3D11Calls("MakeWindowAssociation");
    ASSERT_EQ(associations.size(), 1u);
    EXPECT_NE(associations[0].find("flags=2"), std::string::npos);
}

TEST_F(DX11SwapChainTest, WithoutFactory2TheFirstFactoryMakesIt)
{
    DestroyGfxSystem();
    SD3D11StandInConfig config;
    config.factory2 = false;
    ConfigureD3D11StandIn(config);
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_DX11;
    ASSERT_TRUE(CreateBackEndMasterContext(properties));
    master = CGfxDX11MasterContext::Get();
    CVlmPtr<CGfxSwapChain> swapChain = MakeSwapChain(64, 32);
    ASSERT_TRUE(swapChain);
    const std::vector<std::string> creates = GetD3D11Calls("CreateSwapChain");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_NE(creates[0].find("64x32 format=87 buffers=2 usage=0x20"), std::string::npos) << creates[0];
    EXPECT_NE(creates[0].find("windowed=1 effect=0"), std::string::npos) << creates[0];
}

TEST_F(DX11SwapChainTest, VsyncIsReadAtEveryPresent)
{
    CVlmPtr<CGfxSwapChain> swapChain = MakeSwapChain();
    ASSERT_TRUE(swapChain);
    EXPECT_TRUE(swapChain->Present());
    // The property is changed in place, without Recreate. The two presents therefore give interval
    // 0 and then 1.
    swapChain->GetProperties().vsync = true;
    EXPECT_TRUE(swapChain->Present());
    EXPECT_EQ(GetD3D11PresentIntervals(), (std::vector<UINT>{0, 1}));
}

TEST_F(DX11SwapChainTest, RecreateUnbindsTheOldBackBufferFirst)
{
    CVlmPtr<CGfxSwapChain> swapChain = MakeSwapChain();
    ASSERT_TRUE(swapChain);
    CGfxRenderTarget* backBuffer = swapChain->GetBackBuffer();
    CVlmPtr<CGfxTask> bind = PostRenderContextTask([backBuffer](CGfxRenderContext* context)
                                                   { context->SetRenderTargets(&backBuffer, 1, nullptr); });
    // Waiting puts the bind into the log before the log is cleared, so what remains comes from
    // Recreate alone.
    bind->Wait();
    ClearD3D11CallLog();
    SGfxSwapChainProperties properties = swapChain->GetProperties();
    properties.width = 100;
    properties.height = 50;
    ASSERT_TRUE(swapChain->Recreate(properties));
    const std::vector<std::string> calls = GetD3D11CallLog();
    // The whole line is compared: no render targets and no depth buffer. It has to appear ahead of
    // the creation call found next.
    const auto unbind = std::find(calls.begin(), calls.end(), "OMSetRenderTargets 0 [] null");
    const auto create =
        std::find_if(calls.begin(), calls.end(),
                     [](const std::string& c) { return c.rfind("CreateSwapChainForHwnd", 0) == 0; });
    ASSERT_NE(unbind, calls.end());
    EXPECT_LT(unbind, create);
    EXPECT_EQ(BackBufferOf(*swapChain).width, 100u);
}

TEST_F(DX11SwapChainTest, FailedRecreateLeavesNothingToPresent)
{
    CLogCapture log;
    CVlmPtr<CGfxSwapChain> swapChain = MakeSwapChain();
    ASSERT_TRUE(swapChain);
    // The failure is armed after the first swap chain was made, so it hits the call made by
    // Recreate.
    FailD3D11Call("CreateSwapChainForHwnd", 1, DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_FALSE(swapChain->Recreate(swapChain->GetProperties()));
    EXPECT_EQ(swapChain->GetBackBuffer(), nullptr);
    EXPECT_FALSE(swapChain->Present());
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "D3D error ("), 1);
    EXPECT_TRUE(GetD3D11Calls("Present").empty());
}

TEST_F(DX11SwapChainTest, ClearingTheBackBufferWritesItsColour)
{
    CVlmPtr<CGfxSwapChain> swapChain = MakeSwapChain();
    ASSERT_TRUE(swapChain);
    CGfxRenderTarget* backBuffer = swapChain->GetBackBuffer();
    const float grey[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    CVlmPtr<CGfxTask> clear = PostRenderContextTask(
        [backBuffer, &grey](CGfxRenderContext* context)
        {
            context->SetRenderTargets(&backBuffer, 1, nullptr);
            context->ClearRenderTarget(backBuffer, grey);
        });
    // The task holds grey by reference, so the array must outlive it; the wait ensures that.
    clear->Wait();
    EXPECT_TRUE(PresentSwapChain(swapChain.Get()));
    const std::vector<UINT8> bytes = ReadD3D11Subresource(
        static_cast<CGfxDX11RenderTarget*>(backBuffer)->GetPixelBuffer()->GetDX11Resource(), 0);
    ASSERT_EQ(bytes.size(), 480u * 320u * 4u);
    // 0.8 * 255 = 204 in three of the four bytes of each pixel, which makes 460800 bytes. Alpha is
    // 255 and does not add to the count, and equal colour channels make their order irrelevant.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 204), static_cast<long>(480 * 320 * 3));
    EXPECT_EQ(bytes[3], 255);
}

} // namespace
