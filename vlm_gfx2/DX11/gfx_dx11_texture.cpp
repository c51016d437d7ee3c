/*
 * Creates the shader resource view through which shaders read a pixel buffer. Create resolves the
 * view's defaults against the pixel buffer's properties, then picks the view dimension from its
 * type, array size and sample count. The object keeps the pixel buffer, the requested view and the
 * Direct3D view together, and Swap exchanges them as one set.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

#include <utility>

namespace
{

constexpr uint32_t kCubeFaces = 6;

} // namespace

CGfxDX11Texture::~CGfxDX11Texture()
{
    ReleaseDX11(m_view11);
}

bool CGfxDX11Texture::Create(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view)
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    // The cast is unchecked and the pointer is used right after, so pixelBuffer must be a non-null
    // Direct3D 11 pixel buffer.
    m_pixelBuffer = static_cast<CGfxDX11PixelBuffer*>(pixelBuffer);
    m_view = view;
    const SGfxPixelBufferProperties& p = pixelBuffer->GetProperties();
    m_format = view.format != GFX_FORMAT_UNKNOWN ? view.format : p.format;
    // A count of -1 takes the pixel buffer's full count: with 5 mips it gives 5.
    const UINT mips = view.mipCount == -1 ? p.mipCount : static_cast<UINT>(view.mipCount);
    const UINT slices = view.arraySliceCount == -1 ? p.arraySize : static_cast<UINT>(view.arraySliceCount);

    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
    desc.Format = GetDXGIFormat(m_format);
    switch (p.type)
    {
    case GFX_TEXTURE_1D:
        if (p.arraySize > 1)
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1DARRAY;
            desc.Texture1DArray = {view.firstMip, mips, view.firstArraySlice, slices};
        }
        else
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
            desc.Texture1D = {view.firstMip, mips};
        }
        break;
    case GFX_TEXTURE_2D:
        if (p.sampleCount > 1)
        {
            // A multisampled texture has a single mip level, so this view has no range to fill in.
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
        }
        else
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            desc.Texture2D = {view.firstMip, mips};
        }
        break;
    case GFX_TEXTURE_2D_ARRAY:
        if (p.sampleCount > 1)
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY;
            desc.Texture2DMSArray = {view.firstArraySlice, slices};
        }
        else
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
            desc.Texture2DArray = {view.firstMip, mips, view.firstArraySlice, slices};
        }
        break;
    case GFX_TEXTURE_3D:
        desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
        desc.Texture3D = {view.firstMip, mips};
        break;
    case GFX_TEXTURE_CUBE:
        // The array size counts cubes: two or more need the cube-array view.
        if (p.arraySize > 1)
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
            // Direct3D takes the start as a face index but the length in cubes: first slice 2
            // starts at face 12.
            desc.TextureCubeArray = {view.firstMip, mips, kCubeFaces * view.firstArraySlice, slices};
        }
        else
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
            desc.TextureCube = {view.firstMip, mips};
        }
        break;
    }
    const HRESULT hr = device->CreateShaderResourceView(m_pixelBuffer->GetDX11Resource(), &desc, &m_view11);
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}

void CGfxDX11Texture::Swap(CGfxTexture& other)
{
    CGfxDX11Texture* texture = dynamic_cast<CGfxDX11Texture*>(&other);
    if (!texture)
        return;
    // All four move together, because the format and view description must keep describing the
    // Direct3D view beside them.
    std::swap(m_format, texture->m_format);
    std::swap(m_pixelBuffer, texture->m_pixelBuffer);
    std::swap(m_view, texture->m_view);
    std::swap(m_view11, texture->m_view11);
}
