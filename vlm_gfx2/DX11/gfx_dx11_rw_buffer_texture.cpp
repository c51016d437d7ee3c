/*
 * Builds the unordered-access view that lets shaders read and write an engine buffer. Create needs
 * the Direct3D device and a buffer that already exists, and leaves the view for the destructor to
 * release.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

bool GetDX11BufferElementCount(const CGfxBuffer& buffer, EGfxFormat format, UINT& count);

CGfxDX11RWBufferTexture::~CGfxDX11RWBufferTexture()
{
    ReleaseDX11(m_view11);
}

bool CGfxDX11RWBufferTexture::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc = {};
    // An unknown format goes on as DXGI_FORMAT_UNKNOWN, which Direct3D requires for views of
    // structured buffers.
    desc.Format =
        GetView().format == GFX_FORMAT_UNKNOWN ? DXGI_FORMAT_UNKNOWN : GetDXGIFormat(GetView().format);
    desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    desc.Buffer.FirstElement = 0;
    desc.Buffer.Flags = 0;
    if (!GetDX11BufferElementCount(*GetBuffer(), GetView().format, desc.Buffer.NumElements))
        return false;
    const HRESULT hr = device->CreateUnorderedAccessView(
        static_cast<CGfxDX11Buffer*>(GetBuffer())->GetDX11Buffer(), &desc, &m_view11);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
