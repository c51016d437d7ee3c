/*
 * Creates either a query that counts the samples passing the depth and stencil tests or a
 * predicate that only tells whether one passed, as IsPredicate decides. Create sets one of the two
 * pointers, and without a device it returns false.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

CGfxDX11OcclusionQuery::~CGfxDX11OcclusionQuery()
{
    ReleaseDX11(m_query);
    ReleaseDX11(m_predicate);
}

bool CGfxDX11OcclusionQuery::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    HRESULT hr = S_OK;
    if (IsPredicate())
    {
        const D3D11_QUERY_DESC desc = {D3D11_QUERY_OCCLUSION_PREDICATE, 0};
        hr = device->CreatePredicate(&desc, &m_predicate);
    }
    else
    {
        const D3D11_QUERY_DESC desc = {D3D11_QUERY_OCCLUSION, 0};
        hr = device->CreateQuery(&desc, &m_query);
    }
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
