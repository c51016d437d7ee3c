/*
 * Creates the Direct3D 11 view through which part of a pixel buffer is drawn to. Create picks a
 * depth-stencil or a render-target view by the buffer's format, and one template fills either
 * descriptor from the texture kind and a table of dimension numbers. The buffer's Direct3D
 * resource must exist before Create runs, and the destructor releases the views.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

namespace
{

constexpr uint32_t kCubeFaces = 6;

// The view dimensions of one view kind, by the cases of the texture kinds.
struct STargetDimensions
{
    // Plain integers, because the two Direct3D enums number the same shape differently: a 2D
    // texture is 4 for render targets but 3 for depth-stencil views.
    uint32_t texture1D;
    uint32_t texture1DArray;
    uint32_t texture2D;
    uint32_t texture2DMS;
    uint32_t texture2DArray;
    uint32_t texture2DMSArray;
    // 0 (unknown) where the kind has no three-dimensional view.
    uint32_t texture3D;
};

// The values follow the struct's field order, with multisampled before array, unlike the Direct3D
// enums. A swapped pair would still compile.
constexpr STargetDimensions kRenderTargetDimensions = {
    D3D11_RTV_DIMENSION_TEXTURE1D,   D3D11_RTV_DIMENSION_TEXTURE1DARRAY, D3D11_RTV_DIMENSION_TEXTURE2D,
    D3D11_RTV_DIMENSION_TEXTURE2DMS, D3D11_RTV_DIMENSION_TEXTURE2DARRAY, D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY,
    D3D11_RTV_DIMENSION_TEXTURE3D};
constexpr STargetDimensions kDepthStencilDimensions = {
    D3D11_DSV_DIMENSION_TEXTURE1D,   D3D11_DSV_DIMENSION_TEXTURE1DARRAY, D3D11_DSV_DIMENSION_TEXTURE2D,
    D3D11_DSV_DIMENSION_TEXTURE2DMS, D3D11_DSV_DIMENSION_TEXTURE2DARRAY, D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY,
    D3D11_DSV_DIMENSION_UNKNOWN};

void FillArray(D3D11_TEX1D_ARRAY_RTV& array, const SGfxRenderTargetView& view, uint32_t firstSlice)
{
    array = {view.mipLevel, firstSlice, static_cast<UINT>(view.arraySliceCount)};
}

// Render-target and depth-stencil views share their fields' layout; only the dimension numbers and
// the three-dimensional case differ.
template <typename TDesc>
void FillTargetViewDesc(TDesc& desc, const STargetDimensions& dimensions, const SGfxPixelBufferProperties& p,
                        const SGfxRenderTargetView& view, EGfxFormat format)
{
    desc.Format = GetDXGIFormat(format);
    uint32_t dimension = 0;
    switch (p.type)
    {
    case GFX_TEXTURE_1D:
        // With arraySize 1 the plain view reads only the mip level, which comes first in both
        // union members, so filling the array form serves both cases.
        dimension = p.arraySize < 2 ? dimensions.texture1D : dimensions.texture1DArray;
        FillArray(desc.Texture1DArray, view, view.firstArraySlice);
        break;
    case GFX_TEXTURE_2D:
        dimension = p.sampleCount < 2 ? dimensions.texture2D : dimensions.texture2DMS;
        // A multisampled view has no mip level and ignores this field.
        desc.Texture2D.MipSlice = view.mipLevel;
        break;
    case GFX_TEXTURE_2D_ARRAY:
        if (p.sampleCount > 1)
        {
            dimension = dimensions.texture2DMSArray;
            desc.Texture2DMSArray = {view.firstArraySlice, static_cast<UINT>(view.arraySliceCount)};
        }
        else
        {
            dimension = dimensions.texture2DArray;
            FillArray(desc.Texture2DArray, view, view.firstArraySlice);
        }
        break;
    case GFX_TEXTURE_3D:
        dimension = dimensions.texture3D;
        // The depth range sits where the array views keep their slices.
        FillArray(desc.Texture2DArray, view, view.firstDepthSlice);
        // Overwrites the array slice count that FillArray has just stored, so it must come second.
        desc.Texture2DArray.ArraySize = static_cast<UINT>(view.depthSliceCount);
        break;
    case GFX_TEXTURE_CUBE:
        dimension = dimensions.texture2DArray;
        // Slices count single faces while firstArraySlice counts cubes: face 2 of cube 1 is slice
        // 2 + 6 * 1 = 8.
        FillArray(desc.Texture2DArray, view, view.cubeFace + kCubeFaces * view.firstArraySlice);
        break;
    }
    // A kind that matches no case keeps 0, the unknown dimension, which Direct3D rejects.
    desc.ViewDimension = static_cast<decltype(desc.ViewDimension)>(dimension);
}

} // namespace

CGfxDX11RenderTarget::~CGfxDX11RenderTarget()
{
    ReleaseDX11(m_renderTargetView);
    ReleaseDX11(m_depthStencilView);
}

bool CGfxDX11RenderTarget::Create(CGfxPixelBuffer* pixelBuffer, const SGfxRenderTargetView& view)
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    // The cast is unchecked, so the buffer must be a non-null Direct3D 11 one. It stays stored
    // even if creating the view fails.
    m_pixelBuffer = static_cast<CGfxDX11PixelBuffer*>(pixelBuffer);
    m_view = view;
    const SGfxPixelBufferProperties& p = pixelBuffer->GetProperties();
    const EGfxFormat format = view.format != GFX_FORMAT_UNKNOWN ? view.format : p.format;
    ID3D11Resource* resource = m_pixelBuffer->GetDX11Resource();
    HRESULT hr = S_OK;
    // Tests the buffer's own format, so a view format override cannot change which kind of view is
    // made.
    if (IsDepthFormat(p.format))
    {
        D3D11_DEPTH_STENCIL_VIEW_DESC desc = {};
        FillTargetViewDesc(desc, kDepthStencilDimensions, p, view, format);
        hr = device->CreateDepthStencilView(resource, &desc, &m_depthStencilView);
    }
    else
    {
        D3D11_RENDER_TARGET_VIEW_DESC desc = {};
        FillTargetViewDesc(desc, kRenderTargetDimensions, p, view, format);
        hr = device->CreateRenderTargetView(resource, &desc, &m_renderTargetView);
    }
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
