/*
 * Creates and releases the event query behind a fence, which Direct3D signals once the GPU has
 * finished the commands issued before the query's End.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

CGfxDX11Fence::~CGfxDX11Fence()
{
    ReleaseDX11(m_query);
}

bool CGfxDX11Fence::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_EVENT, 0};
    const HRESULT hr = device->CreateQuery(&desc, &m_query);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
