// CGfxDX11SwapChain: presents to the application's SDL window through a DXGI swap chain whose back
// buffer the front end draws into as a render target.
#pragma once

#include "platform/d3d11/dxgi.h"
#include "vlm_gfx2/gfx_interfaces.h"

class CGfxDX11SwapChain : public CGfxSwapChain
{
public:
    explicit CGfxDX11SwapChain(const SGfxSwapChainProperties& properties) : CGfxSwapChain(nullptr, properties)
    {
    }
    ~CGfxDX11SwapChain() override;

    // Makes the DXGI swap chain for the properties and wraps its back buffer; false, reported, on
    // the first step that fails.
    bool CreateDxgiSwapChain();

    // Unbinds the old back buffer on the render thread first; false when the new swap chain cannot
    // be made, which leaves none.
    bool Recreate(const SGfxSwapChainProperties& properties) override;
    void Begin() override {}
    void End() override {}
    // Vertical sync follows the properties at every call; false without a DXGI swap chain or when
    // presenting fails.
    bool Present() override;

    IDXGISwapChain* GetDxgiSwapChain() const { return m_swapChain; }

private:
    IDXGISwapChain* m_swapChain = nullptr;
};
