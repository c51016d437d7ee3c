/*
 * Creates the two query kinds that time GPU work. A timestamp query yields a raw tick count; the
 * disjoint query around a frame's timestamps yields the tick frequency and tells whether the
 * counts can be compared.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

CGfxDX11TimeStamp::~CGfxDX11TimeStamp()
{
    ReleaseDX11(m_query);
}

bool CGfxDX11TimeStamp::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP, 0};
    const HRESULT hr = device->CreateQuery(&desc, &m_query);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}

CGfxDX11TimeStampDisjoint::~CGfxDX11TimeStampDisjoint()
{
    ReleaseDX11(m_query);
}

bool CGfxDX11TimeStampDisjoint::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    const D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    const HRESULT hr = device->CreateQuery(&desc, &m_query);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    // Resets the reading state along with the query, so that no earlier result is taken for the
    // new query's.
    m_ended = false;
    m_resultState = RESULT_NOT_READ;
    return true;
}
