/*
 * Builds an ID3D11DepthStencilState from the engine's properties. Create maps the depth part
 * itself and both stencil faces through GetDX11StencilFace, and the destructor releases the
 * result. The stencil reference value is not part of the state, since Direct3D takes it when the
 * state is bound.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

namespace
{

D3D11_DEPTH_STENCILOP_DESC GetDX11StencilFace(const SGfxStencilFace& face)
{
    // The initializer is positional, so the order must stay that of D3D11_DEPTH_STENCILOP_DESC:
    // fail, depth fail, pass, then comparison.
    return {GetDX11StencilOp(face.failOperation), GetDX11StencilOp(face.depthFailOperation),
            GetDX11StencilOp(face.passOperation), GetDX11ComparisonFunc(face.function)};
}

} // namespace

CGfxDX11DepthStencilState::~CGfxDX11DepthStencilState()
{
    ReleaseDX11(m_state);
}

bool CGfxDX11DepthStencilState::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxDepthStencilStateProperties& p = GetProperties();
    D3D11_DEPTH_STENCIL_DESC desc = {};
    desc.DepthEnable = p.depthTest;
    // Direct3D writes no depth while DepthEnable is false, whatever this mask says.
    desc.DepthWriteMask = p.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc = GetDX11ComparisonFunc(p.depthFunction);
    desc.StencilEnable = p.stencilEnabled;
    desc.StencilReadMask = p.stencilReadMask;
    desc.StencilWriteMask = p.stencilWriteMask;
    desc.FrontFace = GetDX11StencilFace(p.frontFace);
    desc.BackFace = GetDX11StencilFace(p.backFace);
    const HRESULT hr = device->CreateDepthStencilState(&desc, &m_state);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
