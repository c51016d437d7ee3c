/*
 * Makes a typed shader resource view over a whole buffer. Create takes the element count from
 * GetDX11BufferElementCount, so a format without a size fails before Direct3D is called.
 */
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

// The element count of a buffer view: the buffer's bits over the format's; false, logged, for a
// format without a size.
bool GetDX11BufferElementCount(const CGfxBuffer& buffer, EGfxFormat format, UINT& count)
{
    const uint32_t bits = GetFormatBitsPerPixel(format);
    if (bits == 0)
    {
        VLM_LOG_ERROR("Buffer view format '%s' has no element size", GetFormatName(format));
        return false;
    }
    // Widened to 64 bits first, as a 32-bit product would wrap from 512 MB on. The division drops
    // a partial last element: 10 bytes at 32 bits per element give 80 / 32 = 2.
    count = static_cast<UINT>(uint64_t(buffer.GetProperties().byteSize) * 8 / bits);
    return true;
}

CGfxDX11BufferTexture::~CGfxDX11BufferTexture()
{
    ReleaseDX11(m_view11);
}

bool CGfxDX11BufferTexture::Create()
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
    desc.Format = GetDXGIFormat(GetView().format);
    desc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    desc.Buffer.FirstElement = 0;
    if (!GetDX11BufferElementCount(*GetBuffer(), GetView().format, desc.Buffer.NumElements))
        return false;
    const HRESULT hr = device->CreateShaderResourceView(
        static_cast<CGfxDX11Buffer*>(GetBuffer())->GetDX11Buffer(), &desc, &m_view11);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
