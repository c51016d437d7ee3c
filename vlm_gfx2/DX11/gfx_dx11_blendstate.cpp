/*
 * Turns the engine's blend properties into an ID3D11BlendState. Create fills a Direct3D
 * descriptor, one entry per render target, and asks the device for the object; it returns false
 * when there is no device or the call fails. The master context must have its device before Create
 * runs, and the destructor releases what Create stored.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

namespace
{

// Engine operations count from 0 and Direct3D's from 1, so 0 becomes D3D11_BLEND_OP_ADD (1). A
// value above GFX_BLEND_OP_MAX falls back to ADD as well.
D3D11_BLEND_OP GetDX11BlendOp(uint32_t operation)
{
    return operation <= GFX_BLEND_OP_MAX ? static_cast<D3D11_BLEND_OP>(operation + 1) : D3D11_BLEND_OP_ADD;
}

} // namespace

CGfxDX11BlendState::~CGfxDX11BlendState()
{
    ReleaseDX11(m_state);
}

bool CGfxDX11BlendState::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxBlendStateProperties& p = GetProperties();
    D3D11_BLEND_DESC desc = {};
    desc.AlphaToCoverageEnable = p.alphaToCoverage;
    // While this is false Direct3D reads only RenderTarget[0], though the loop below fills the
    // other entries too.
    desc.IndependentBlendEnable = p.independentBlend;
    for (int i = 0; i < kGfxMaxRenderTargets; ++i)
    {
        const SGfxRenderTargetBlend& source = p.renderTargets[i];
        D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[i];
        target.BlendEnable = source.blendEnabled;
        target.SrcBlend = GetDX11BlendFactor(source.sourceColor);
        target.DestBlend = GetDX11BlendFactor(source.destinationColor);
        target.BlendOp = GetDX11BlendOp(source.colorOperation);
        target.SrcBlendAlpha = GetDX11BlendFactor(source.sourceAlpha);
        target.DestBlendAlpha = GetDX11BlendFactor(source.destinationAlpha);
        target.BlendOpAlpha = GetDX11BlendOp(source.alphaOperation);
        target.RenderTargetWriteMask = static_cast<UINT8>(source.writeMask & kGfxWriteMaskAll);
    }
    const HRESULT hr = device->CreateBlendState(&desc, &m_state);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
