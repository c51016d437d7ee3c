/*
 * Turns the front end's sampler properties into one Direct3D 11 sampler state. Create settles the
 * anisotropy first, because both the filter and the description depend on it; Swap exchanges
 * finished states in render-thread order.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"
#include "vlm_gfx2/gfx_master_context.h"

#include <utility>

namespace
{

// Bits of D3D11_FILTER: linear in all three gives 0x15, and the comparison bit makes that 0x95.
constexpr UINT kFilterMin = 0x10;
constexpr UINT kFilterMag = 0x4;
constexpr UINT kFilterMip = 0x1;
constexpr UINT kFilterComparison = 0x80;

D3D11_TEXTURE_ADDRESS_MODE GetDX11AddressMode(uint32_t mode)
{
    // Direct3D numbers its address modes from 1, so 0 becomes 1, wrap; values past the last mode
    // also wrap.
    return mode <= GFX_ADDRESS_MIRROR_ONCE ? static_cast<D3D11_TEXTURE_ADDRESS_MODE>(mode + 1)
                                           : D3D11_TEXTURE_ADDRESS_WRAP;
}

} // namespace

CGfxDX11Sampler::~CGfxDX11Sampler()
{
    ReleaseDX11(m_state);
}

bool CGfxDX11Sampler::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxSamplerProperties& p = GetProperties();
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // A negative setting takes the master context's maximum, or the default constant while there
    // is no master context.
    const uint32_t anisotropy = p.maxAnisotropy >= 0 ? static_cast<uint32_t>(p.maxAnisotropy)
                                : gfx                ? gfx->GetMaxAnisotropy()
                                                     : kGfxDefaultMaxAnisotropy;
    D3D11_SAMPLER_DESC desc = {};
    UINT filter = 0;
    // The anisotropic filter is chosen only when all three filters are linear. With an anisotropy
    // of 8 and a point mip filter the result is 0x14, linear min and mag.
    if (anisotropy >= 2 && p.minFilter == GFX_FILTER_LINEAR && p.magFilter == GFX_FILTER_LINEAR &&
        p.mipFilter == GFX_FILTER_LINEAR)
        filter = D3D11_FILTER_ANISOTROPIC;
    else
        filter = (p.minFilter != GFX_FILTER_POINT ? kFilterMin : 0) |
                 (p.magFilter != GFX_FILTER_POINT ? kFilterMag : 0) |
                 (p.mipFilter != GFX_FILTER_POINT ? kFilterMip : 0);
    if (p.kind == GFX_SAMPLER_COMPARE)
        filter |= kFilterComparison;
    desc.Filter = static_cast<D3D11_FILTER>(filter);
    desc.AddressU = GetDX11AddressMode(p.addressU);
    desc.AddressV = GetDX11AddressMode(p.addressV);
    desc.AddressW = GetDX11AddressMode(p.addressW);
    desc.MipLODBias = p.mipLodBias;
    desc.MinLOD = p.minLod;
    desc.MaxLOD = p.maxLod;
    for (int i = 0; i < 4; ++i)
        desc.BorderColor[i] = p.borderColor[i];
    // Direct3D accepts 1 to 16, so 0 is raised to 1.
    desc.MaxAnisotropy = anisotropy < 2 ? 1 : anisotropy;
    desc.ComparisonFunc = GetDX11ComparisonFunc(p.comparison);
    const HRESULT hr = device->CreateSamplerState(&desc, &m_state);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}

// The queued swap holds plain pointers, so both samplers must live until it has run. A sampler of
// another class is ignored.
void CGfxDX11Sampler::Swap(CGfxSampler& other)
{
    // The render context reads the state on the render thread as it binds samplers.
    if (CGfxDX11Sampler* sampler = dynamic_cast<CGfxDX11Sampler*>(&other))
        RunInRenderThreadOrder([this, sampler]() { std::swap(m_state, sampler->m_state); });
}
