/*
 * Creates, replaces and presents the DXGI swap chain of a window. CreateDxgiSwapChain reads
 * m_properties, makes the chain through IDXGIFactory2 when there is one and the older factory
 * otherwise, and wraps buffer 0 as the render target in m_backBuffer. Recreate unbinds and drops
 * the old back buffer, then stores the new properties and runs the same creation again.
 */
#include "vlm_gfx2/DX11/gfx_dx11_swapchain.h"

#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"

CGfxDX11SwapChain::~CGfxDX11SwapChain()
{
    ReleaseDX11(m_swapChain);
}

// Expects m_swapChain to be null on entry, since it is overwritten without a release; Recreate
// therefore releases the old one first.
bool CGfxDX11SwapChain::CreateDxgiSwapChain()
{
    CGfxDX11MasterContext* master = CGfxDX11MasterContext::Get();
    if (!master || !master->GetDevice())
        return false;
    const EGfxFormat format = GetSwapChainFormat(m_properties);
    const DXGI_FORMAT dxgiFormat = GetDXGIFormat(format);
    HWND window = GetWindowHandle(m_properties.window);

    // The factory is picked in the same order as the branches below, since MakeWindowAssociation
    // has to be called on the factory that made the swap chain.
    IDXGIFactory* factory = master->GetFactory2();
    if (!factory)
        factory = master->GetFactory();
    HRESULT hr = E_FAIL;
    if (IDXGIFactory2* factory2 = master->GetFactory2())
    {
        DXGI_SWAP_CHAIN_DESC1 desc = {};
        desc.Width = m_properties.width;
        desc.Height = m_properties.height;
        desc.Format = dxgiFormat;
        desc.Stereo = FALSE;
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = m_properties.bufferCount;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        IDXGISwapChain1* swapChain = nullptr;
        hr = factory2->CreateSwapChainForHwnd(master->GetDevice(), window, &desc, nullptr, nullptr,
                                              &swapChain);
        m_swapChain = swapChain;
        if (FAILED(hr))
        {
            REPORT_D3D_ERROR(hr);
            return false;
        }
    }
    else if (factory)
    {
        DXGI_SWAP_CHAIN_DESC desc = {};
        // A refresh rate of 0/1 leaves the rate to DXGI.
        desc.BufferDesc = {m_properties.width,
                           m_properties.height,
                           {0, 1},
                           dxgiFormat,
                           DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                           DXGI_MODE_SCALING_UNSPECIFIED};
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = m_properties.bufferCount;
        desc.OutputWindow = window;
        desc.Windowed = TRUE;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        hr = factory->CreateSwapChain(master->GetDevice(), &desc, &m_swapChain);
        if (FAILED(hr))
        {
            REPORT_D3D_ERROR(hr);
            return false;
        }
    }
    if (!m_swapChain)
        return false;
    // Keeps DXGI from switching to full screen on Alt+Enter.
    factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);

    ID3D11Texture2D* buffer = nullptr;
    // With the discard swap effect Direct3D 11 gives access to buffer 0 only, so one render target
    // serves every frame.
    hr = m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&buffer));
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    DXGI_SWAP_CHAIN_DESC desc = {};
    hr = m_swapChain->GetDesc(&desc);
    if (FAILED(hr))
    {
        // GetBuffer added a reference, which this early exit must give back.
        buffer->Release();
        REPORT_D3D_ERROR(hr);
        return false;
    }
    // The size DXGI gave the buffers, which 0 by 0 leaves to the window.
    SGfxPixelBufferProperties properties(desc.BufferDesc.Width, desc.BufferDesc.Height, format,
                                         kGfxUsageRenderTarget);
    properties.access = 1;
    CVlmPtr<CGfxDX11PixelBuffer> pixelBuffer(new CGfxDX11PixelBuffer(properties));
    // The swap chain keeps its buffer alive; the pixel buffer only points at it.
    pixelBuffer->Adopt(buffer);
    buffer->Release();
    CVlmPtr<CGfxRenderTarget> target;
    master->CreateRenderTarget(target, pixelBuffer.Get(), SGfxRenderTargetView());
    m_backBuffer = target;
    return m_backBuffer.Get() != nullptr;
}

bool CGfxDX11SwapChain::Recreate(const SGfxSwapChainProperties& properties)
{
    // A bound render target would keep the old back buffer referenced, so the render thread clears
    // its binding first.
    CVlmPtr<CGfxTask> unbind = PostRenderContextTask([](CGfxRenderContext* context)
                                                     { context->SetRenderTargets(nullptr, 0, nullptr); });
    // Waiting keeps the releases below from overtaking the render thread.
    if (unbind && !unbind->IsDone())
        unbind->Wait();
    // The wrapped pixel buffer holds no reference of its own to the texture, so it is dropped
    // before the swap chain it points into.
    m_backBuffer.Reset();
    ReleaseDX11(m_swapChain);
    m_properties = properties;
    const bool created = CreateDxgiSwapChain();
    unbind.Reset();
    return created;
}

bool CGfxDX11SwapChain::Present()
{
    if (!m_swapChain)
        return false;
    // An interval of 1 waits for the next vertical blank, 0 does not wait. Success codes such as
    // DXGI_STATUS_OCCLUDED also return true, since FAILED tests for errors only.
    const HRESULT hr = m_swapChain->Present(m_properties.vsync ? 1 : 0, 0);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
