/*
 * Builds the immutable Direct3D rasterizer state from the front end's properties and releases it
 * on destruction. Create returns false without a device, and reports the error when Direct3D
 * refuses the description.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

CGfxDX11RasterizerState::~CGfxDX11RasterizerState()
{
    ReleaseDX11(m_state);
}

bool CGfxDX11RasterizerState::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxRasterizerStateProperties& p = GetProperties();
    D3D11_RASTERIZER_DESC desc = {};
    // Both enums are translated by name, since Direct3D's fill and cull values do not start at 0.
    // Unlisted values fall back to solid fill and no culling.
    desc.FillMode = p.fillMode == GFX_FILL_WIREFRAME ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    desc.CullMode = p.cullMode == GFX_CULL_FRONT  ? D3D11_CULL_FRONT
                    : p.cullMode == GFX_CULL_BACK ? D3D11_CULL_BACK
                                                  : D3D11_CULL_NONE;
    desc.FrontCounterClockwise = p.frontCounterClockwise;
    desc.DepthBias = p.depthBias;
    desc.DepthBiasClamp = p.depthBiasClamp;
    desc.SlopeScaledDepthBias = p.slopeScaledDepthBias;
    desc.DepthClipEnable = p.depthClip;
    desc.ScissorEnable = p.scissor;
    desc.MultisampleEnable = p.multisample;
    desc.AntialiasedLineEnable = FALSE;
    const HRESULT hr = device->CreateRasterizerState(&desc, &m_state);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
