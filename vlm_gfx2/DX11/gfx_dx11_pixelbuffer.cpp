/*
 * Turns a pixel buffer's properties into a Direct3D 11 texture and maps mip, slice and face
 * records to subresource numbers. Create fills the description shared by the texture kinds, adds
 * the sizes of the chosen kind and makes the resource. An ownership flag separates textures made
 * here, which the destructor releases, from adopted ones, which it leaves alone.
 */
#include "vlm_gfx2/DX11/gfx_dx11_common.h"
#include "vlm_gfx2/DX11/gfx_dx11_error.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

namespace
{

constexpr uint32_t kCubeFaces = 6;
// Subresource records of up to this many subresources need no heap allocation.
constexpr int kInlineSubresources = 32;

template <typename TDesc>
void FillDX11TextureDesc(TDesc& desc, const SGfxPixelBufferProperties& p)
{
    // A count of 0 would ask Direct3D for a full mip chain, so 0 becomes 1.
    desc.MipLevels = p.mipCount < 2 ? 1 : p.mipCount;
    // A depth texture that shaders also read needs a typeless format, because its depth view and
    // its shader view use different typed formats.
    const bool readDepth = IsDepthFormat(p.format) && (p.usage & kGfxUsageShaderResource);
    desc.Format = p.typeless || readDepth ? GetDXGITypelessFormat(p.format) : GetDXGIFormat(p.format);
    desc.Usage = GetDX11Usage(p.access, p.processorAccess);
    desc.CPUAccessFlags = GetDX11CPUAccessFlags(p.access, p.processorAccess);
    desc.BindFlags = ((p.usage & kGfxUsageShaderResource) ? D3D11_BIND_SHADER_RESOURCE : 0) |
                     ((p.usage & kGfxUsageRenderTarget) ? D3D11_BIND_RENDER_TARGET : 0) |
                     ((p.usage & kGfxUsageDepthStencil) ? D3D11_BIND_DEPTH_STENCIL : 0);
    desc.MiscFlags = 0;
}

void FillDX11SubresourceData(CVlmArray<D3D11_SUBRESOURCE_DATA>& out, const SGfxPixelBufferProperties& p,
                             const SGfxPixelBufferData* data, uint32_t count)
{
    const uint32_t mips = p.mipCount < 2 ? 1 : p.mipCount;
    const bool cube = p.type == GFX_TEXTURE_CUBE;
    const uint32_t total = mips * p.arraySize * (cube ? kCubeFaces : 1);
    out.Resize(static_cast<int>(total));
    // Subresources without a record keep a null pointer instead of leftover memory.
    for (D3D11_SUBRESOURCE_DATA& entry : out)
        entry = {};
    const uint32_t blockBytes = GetFormatBlockBytes(p.format);
    for (uint32_t i = 0; i < count; ++i)
    {
        const SGfxPixelBufferData& record = data[i];
        const uint32_t slice = cube ? record.face : record.arraySlice;
        // Direct3D numbers the mips of one slice before the next slice: with 4 mips, face 2 and
        // mip 1 give 1 + 4 * 2 = 9.
        const uint32_t index = record.mipLevel + mips * slice;
        if (index >= total)
            continue;
        D3D11_SUBRESOURCE_DATA& entry = out[static_cast<int>(index)];
        entry.pSysMem = record.data;
        // Pitches count rows of 4x4 blocks here: width 10 with 8-byte blocks gives 3 blocks, so 24
        // bytes; height 6 gives 2 rows, so 48 bytes per slice.
        if (blockBytes == 8 || blockBytes == 16)
        {
            entry.SysMemPitch = (record.width + 3) / 4 * blockBytes;
            entry.SysMemSlicePitch = (record.height + 3) / 4 * entry.SysMemPitch;
        }
        else
        {
            entry.SysMemPitch = record.width * GetFormatBitsPerPixel(p.format) / 8;
            entry.SysMemSlicePitch = record.height * entry.SysMemPitch;
        }
    }
}

} // namespace

CGfxDX11PixelBuffer::~CGfxDX11PixelBuffer()
{
    if (m_ownsResource)
        ReleaseDX11(m_resource);
}

// Takes the pointer without adding a reference, so the caller must keep the resource alive while
// this object uses it. An owned texture held before is released first.
void CGfxDX11PixelBuffer::Adopt(ID3D11Resource* resource)
{
    if (m_ownsResource)
        ReleaseDX11(m_resource);
    m_resource = resource;
    m_ownsResource = false;
}

uint32_t CGfxDX11PixelBuffer::GetSubresource(const SGfxPixelBufferData& record) const
{
    const SGfxPixelBufferProperties& p = GetProperties();
    const uint32_t slice = p.type == GFX_TEXTURE_CUBE ? record.face : record.arraySlice;
    return record.mipLevel + p.mipCount * slice;
}

bool CGfxDX11PixelBuffer::Create(const SGfxPixelBufferData* data, uint32_t count)
{
    ID3D11Device* device = GetDX11Device();
    if (!device)
        return false;
    const SGfxPixelBufferProperties& p = GetProperties();
    HRESULT hr = S_OK;
    switch (p.type)
    {
    case GFX_TEXTURE_1D:
    {
        D3D11_TEXTURE1D_DESC desc = {};
        FillDX11TextureDesc(desc, p);
        desc.Width = p.width;
        desc.ArraySize = p.arraySize;
        ID3D11Texture1D* texture = nullptr;
        hr = device->CreateTexture1D(&desc, nullptr, &texture);
        m_resource = texture;
        break;
    }
    case GFX_TEXTURE_2D:
    case GFX_TEXTURE_2D_ARRAY:
    case GFX_TEXTURE_CUBE:
    {
        D3D11_TEXTURE2D_DESC desc = {};
        FillDX11TextureDesc(desc, p);
        desc.Width = p.width;
        desc.Height = p.height;
        desc.ArraySize = p.arraySize;
        // A cube is a 2D texture with six slices per cube, so an array size of 2 becomes 12. The
        // flag is set after FillDX11TextureDesc, which clears MiscFlags.
        if (p.type == GFX_TEXTURE_CUBE)
        {
            desc.ArraySize *= kCubeFaces;
            desc.MiscFlags |= D3D11_RESOURCE_MISC_TEXTURECUBE;
        }
        // Direct3D rejects a sample count of 0, so anything below 2 becomes 1.
        desc.SampleDesc = {p.sampleCount > 1 ? p.sampleCount : 1, p.sampleQuality};
        CVlmHybridArray<D3D11_SUBRESOURCE_DATA, kInlineSubresources> initial;
        if (data && count)
            FillDX11SubresourceData(initial, p, data, count);
        ID3D11Texture2D* texture = nullptr;
        hr = device->CreateTexture2D(&desc, data && count ? initial.GetData() : nullptr, &texture);
        m_resource = texture;
        break;
    }
    case GFX_TEXTURE_3D:
    {
        D3D11_TEXTURE3D_DESC desc = {};
        FillDX11TextureDesc(desc, p);
        desc.Width = p.width;
        desc.Height = p.height;
        desc.Depth = p.depth;
        ID3D11Texture3D* texture = nullptr;
        hr = device->CreateTexture3D(&desc, nullptr, &texture);
        m_resource = texture;
        break;
    }
    default:
        return false;
    }
    m_ownsResource = true;
    if (FAILED(hr))
    {
        REPORT_D3D_ERROR(hr);
        return false;
    }
    return true;
}
