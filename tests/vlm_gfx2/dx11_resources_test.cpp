/*
 * Checks which Direct3D 11 objects the back end makes from the engine's descriptions of buffers,
 * textures, views, samplers, states and queries. Most tests create an object through the back end,
 * cast it to its Direct3D 11 class and compare the description that Direct3D reports, or the bytes
 * read back from a subresource, with worked-out values. Two sampler tests hold the render thread
 * busy to pin down when and on which thread a sampler's state is replaced, so the order of their
 * steps matters. The format test and the one without a master context run outside the fixture. The
 * last test creates resources from several threads at once.
 */
#include "tests/vlm_gfx2/dx11_test_support.h"

#include "tests/vlm_gfx2/start_together.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{

// Reads back the description of any Direct3D object that has GetDesc. TDesc appears in no
// parameter, so the caller must name it, while the interface type is deduced from the argument.
template <typename TDesc, typename TInterface>
TDesc DescOf(TInterface* object)
{
    TDesc desc = {};
    object->GetDesc(&desc);
    return desc;
}

TEST(DX11FormatTest, EveryEngineFormatHasItsDXGIFormatAndFamily)
{
    // By engine id; the names differ from DXGI's only where the engine has its own.
    const DXGI_FORMAT expected[kGfxFormatCount] = {
        DXGI_FORMAT_UNKNOWN,
        DXGI_FORMAT_BC1_UNORM,
        DXGI_FORMAT_BC1_UNORM_SRGB,
        DXGI_FORMAT_BC2_UNORM,
        DXGI_FORMAT_BC2_UNORM_SRGB,
        DXGI_FORMAT_BC3_UNORM,
        DXGI_FORMAT_BC3_UNORM_SRGB,
        DXGI_FORMAT_BC6H_UF16,
        DXGI_FORMAT_BC6H_SF16,
        DXGI_FORMAT_B5G6R5_UNORM,
        DXGI_FORMAT_B5G5R5A1_UNORM,
        DXGI_FORMAT_UNKNOWN,
        DXGI_FORMAT_R8_UNORM,
        DXGI_FORMAT_R8G8_UNORM,
        DXGI_FORMAT_R8G8B8A8_UNORM,
        DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
        DXGI_FORMAT_R8_SNORM,
        DXGI_FORMAT_R8G8_SNORM,
        DXGI_FORMAT_R8G8B8A8_SNORM,
        DXGI_FORMAT_R8_UINT,
        DXGI_FORMAT_R8G8_UINT,
        DXGI_FORMAT_R8G8B8A8_UINT,
        DXGI_FORMAT_R8_SINT,
        DXGI_FORMAT_R8G8_SINT,
        DXGI_FORMAT_R8G8B8A8_SINT,
        DXGI_FORMAT_UNKNOWN,
        DXGI_FORMAT_UNKNOWN,
        DXGI_FORMAT_B8G8R8A8_UNORM,
        DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
        DXGI_FORMAT_B8G8R8X8_UNORM,
        DXGI_FORMAT_B8G8R8X8_UNORM_SRGB,
        DXGI_FORMAT_R16_UNORM,
        DXGI_FORMAT_R16G16_UNORM,
        DXGI_FORMAT_R16G16B16A16_UNORM,
        DXGI_FORMAT_R16_SNORM,
        DXGI_FORMAT_R16G16_SNORM,
        DXGI_FORMAT_R16G16B16A16_SNORM,
        DXGI_FORMAT_R16_UINT,
        DXGI_FORMAT_R16G16_UINT,
        DXGI_FORMAT_R16G16B16A16_UINT,
        DXGI_FORMAT_R16_SINT,
        DXGI_FORMAT_R16G16_SINT,
        DXGI_FORMAT_R16G16B16A16_SINT,
        DXGI_FORMAT_R16_FLOAT,
        DXGI_FORMAT_R16G16_FLOAT,
        DXGI_FORMAT_R16G16B16A16_FLOAT,
        DXGI_FORMAT_R32_UINT,
        DXGI_FORMAT_R32G32_UINT,
        DXGI_FORMAT_R32G32B32_UINT,
        DXGI_FORMAT_R32G32B32A32_UINT,
        DXGI_FORMAT_R32_SINT,
        DXGI_FORMAT_R32G32_SINT,
        DXGI_FORMAT_R32G32B32_SINT,
        DXGI_FORMAT_R32G32B32A32_SINT,
        DXGI_FORMAT_R32_FLOAT,
        DXGI_FORMAT_R32G32_FLOAT,
        DXGI_FORMAT_R32G32B32_FLOAT,
        DXGI_FORMAT_R32G32B32A32_FLOAT,
        DXGI_FORMAT_D16_UNORM,
        DXGI_FORMAT_D24_UNORM_S8_UINT,
        DXGI_FORMAT_D32_FLOAT,
        DXGI_FORMAT_D32_FLOAT_S8X24_UINT,
        DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
        DXGI_FORMAT_X24_TYPELESS_G8_UINT,
        DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS,
        DXGI_FORMAT_X32_TYPELESS_G8X24_UINT,
    };
    for (uint32_t id = 0; id < kGfxFormatCount; ++id)
    {
        const EGfxFormat format = static_cast<EGfxFormat>(id);
        EXPECT_EQ(GetDXGIFormat(format), expected[id]) << GetFormatName(format);
        // The typeless twin is the head of the format's family; the four depth views and the formats
        // without a typeless family have none.
        const bool view = id >= GFX_FORMAT_R24X8_UNORM;
        // DXGI has no typeless format for these two 16-bit layouts, so UNKNOWN is the right answer
        // for them although they have a format of their own.
        const bool ownFamily = format == GFX_FORMAT_B5G6R5_UNORM || format == GFX_FORMAT_B5G5R5A1_UNORM;
        DXGI_FORMAT family = DXGI_FORMAT_UNKNOWN;
        // The family is looked up only where one exists; every other id keeps UNKNOWN as its
        // expected value. R8G8B8A8_UNORM and its SRGB form, for example, both lead to
        // R8G8B8A8_TYPELESS.
        if (expected[id] != DXGI_FORMAT_UNKNOWN && !view && !ownFamily)
            family = GetD3D11FormatFamily(expected[id]);
        EXPECT_EQ(GetDXGITypelessFormat(format), family) << GetFormatName(format);
    }
    // The table lists ids 0 to 65, so 66 is the first one past its end and 1000 lies far beyond
    // it. Both must give UNKNOWN and not read outside a table.
    EXPECT_EQ(GetDXGIFormat(static_cast<EGfxFormat>(66)), DXGI_FORMAT_UNKNOWN);
    EXPECT_EQ(GetDXGITypelessFormat(static_cast<EGfxFormat>(1000)), DXGI_FORMAT_UNKNOWN);
}

using DX11ResourceTest = DX11SystemTest;

TEST_F(DX11ResourceTest, ConstantBufferIsPaddedToSixteenWithZeros)
{
    uint8_t data[100];
    // The values run from 1 to 100 and none is zero, so the padding can be told from the data.
    for (int i = 0; i < 100; ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    SGfxConstantBufferProperties properties;
    properties.byteSize = 100;
    CVlmPtr<CGfxConstantBuffer> buffer;
    BackEnd()->CreateConstantBuffer(buffer, properties, data, sizeof(data));
    ASSERT_TRUE(buffer);
    ID3D11Buffer* dx11 = static_cast<CGfxDX11ConstantBuffer*>(buffer.Get())->GetDX11Buffer();
    const D3D11_BUFFER_DESC desc = DescOf<D3D11_BUFFER_DESC>(dx11);
    // 100 is rounded up to the next multiple of 16, which is 7 * 16 = 112, leaving twelve bytes of
    // padding.
    EXPECT_EQ(desc.ByteWidth, 112u);
    EXPECT_EQ(desc.BindFlags, D3D11_BIND_CONSTANT_BUFFER);
    // The access was left at its default, which gives an immutable buffer and therefore needs the
    // data at creation.
    EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
    const std::vector<UINT8> bytes = ReadD3D11Subresource(dx11, 0);
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(std::memcmp(bytes.data(), data, 100), 0);
    EXPECT_EQ(std::vector<UINT8>(bytes.begin() + 100, bytes.end()), std::vector<UINT8>(12, 0));
}

TEST_F(DX11ResourceTest, BufferDescriptionsFollowUsageAccessAndFlags)
{
    // The first three fields are the engine's words, the last three what Direct3D must report for
    // them.
    struct Case
    {
        uint32_t usage;
        uint32_t cpuAccess;
        uint32_t flags;
        D3D11_USAGE expectedUsage;
        UINT expectedCpu;
        UINT expectedBind;
    };
    // 136 is the shader resource bit 8 plus the unordered access bit 128, so flag 1 asks for the
    // first and flag 2 for the second. A usage of 0 becomes dynamic once the processor writes.
    // Staging buffers can't be bound in Direct3D, so their bind flags are 0 even when both flags
    // are set.
    const Case cases[] = {
        {1, 0, 3, D3D11_USAGE_DEFAULT, 0, 136},
        {1, 0, 1, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_SHADER_RESOURCE},
        {0, 3, 1, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_BIND_SHADER_RESOURCE},
        {2, 2, 3, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ, 0},
        {2, 3, 0, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE, 0},
    };
    for (const Case& c : cases)
    {
        SGfxBufferProperties properties;
        properties.byteSize = 64;
        properties.access = c.usage;
        properties.processorAccess = c.cpuAccess;
        properties.flags = c.flags;
        CVlmPtr<CGfxBuffer> buffer;
        BackEnd()->CreateBuffer(buffer, properties, nullptr, 0);
        ASSERT_TRUE(buffer) << c.usage << "/" << c.cpuAccess;
        const D3D11_BUFFER_DESC desc =
            DescOf<D3D11_BUFFER_DESC>(static_cast<CGfxDX11Buffer*>(buffer.Get())->GetDX11Buffer());
        EXPECT_EQ(desc.Usage, c.expectedUsage) << c.usage << "/" << c.cpuAccess;
        EXPECT_EQ(desc.CPUAccessFlags, c.expectedCpu) << c.usage << "/" << c.cpuAccess;
        EXPECT_EQ(desc.BindFlags, c.expectedBind) << c.usage << "/" << c.cpuAccess;
    }
}

TEST_F(DX11ResourceTest, InvalidCombinationsAreRefusedAndReported)
{
    CLogCapture log;
    // Immutable without data, then a default buffer the processor reads.
    SGfxVertexBufferProperties immutable;
    immutable.byteSize = 64;
    CVlmPtr<CGfxVertexBuffer> vertices;
    BackEnd()->CreateVertexBuffer(vertices, immutable, nullptr, 0);
    EXPECT_FALSE(vertices);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed creating vertex buffer"), 1);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "D3D error (gfx_dx11_base_buffer.cpp:"), 1);

    // Direct3D allows no processor access on a default-usage buffer, so asking to read this one
    // back has to fail.
    SGfxIndexBufferProperties readBack;
    readBack.byteSize = 64;
    readBack.access = 1;
    readBack.processorAccess = 2;
    CVlmPtr<CGfxIndexBuffer> indices;
    BackEnd()->CreateIndexBuffer(indices, readBack, nullptr, 0);
    EXPECT_FALSE(indices);
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed creating index buffer"), 1);
    // The same site has reported already.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "D3D error ("), 1);

    // A buffer texture in a format without a size: refused before Direct3D is asked.
    SGfxBufferProperties properties;
    // This buffer is valid. Only the view made from it below is refused, and the same buffer then
    // serves for the view that succeeds.
    properties.byteSize = 64;
    properties.access = 1;
    properties.flags = kGfxBufferShaderReadable;
    CVlmPtr<CGfxBuffer> buffer;
    BackEnd()->CreateBuffer(buffer, properties, nullptr, 0);
    ASSERT_TRUE(buffer);
    CVlmPtr<CGfxBufferTexture> texture;
    BackEnd()->CreateBufferTexture(texture, buffer.Get(), SGfxBufferTextureView{GFX_FORMAT_UNKNOWN});
    EXPECT_FALSE(texture);
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "has no element size"));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Failed creating buffer texture"), 1);
    // The pointer is still empty after the refusal and is filled here. One element takes 16 bytes,
    // so the 64-byte buffer holds the 4 elements checked below.
    BackEnd()->CreateBufferTexture(texture, buffer.Get(),
                                   SGfxBufferTextureView{GFX_FORMAT_R32G32B32A32_FLOAT});
    ASSERT_TRUE(texture);
    const D3D11_SHADER_RESOURCE_VIEW_DESC view = DescOf<D3D11_SHADER_RESOURCE_VIEW_DESC>(
        static_cast<CGfxDX11BufferTexture*>(texture.Get())->GetShaderResourceView());
    EXPECT_EQ(view.ViewDimension, D3D11_SRV_DIMENSION_BUFFER);
    EXPECT_EQ(view.Buffer.NumElements, 4u);
}

// Without records the back end gets a null pointer and a count of zero. Records only point at
// their bytes, so the caller keeps those alive during the call. A failed creation comes back as an
// empty pointer, which callers test before using it.
CVlmPtr<CGfxPixelBuffer> MakePixelBuffer(CGfxMasterContextInterface* backEnd,
                                         const SGfxPixelBufferProperties& p,
                                         const std::vector<SGfxPixelBufferData>& records = {})
{
    CVlmPtr<CGfxPixelBuffer> pixelBuffer;
    backEnd->CreatePixelBuffer(pixelBuffer, p, records.empty() ? nullptr : records.data(),
                               static_cast<uint32_t>(records.size()));
    return pixelBuffer;
}

// The pointer is borrowed: it is good for as long as the caller holds the pixel buffer.
ID3D11Resource* ResourceOf(const CVlmPtr<CGfxPixelBuffer>& pixelBuffer)
{
    return static_cast<CGfxDX11PixelBuffer*>(pixelBuffer.Get())->GetDX11Resource();
}

TEST_F(DX11ResourceTest, BlockCompressedPitchesCountBlocks)
{
    SGfxPixelBufferProperties p(256, 256, GFX_FORMAT_DXT5, kGfxUsageShaderResource);
    // Nine levels are the full chain for 256, since 256 >> 8 is 1.
    p.mipCount = 9;
    std::vector<std::vector<uint8_t>> levels;
    std::vector<SGfxPixelBufferData> records;
    for (uint32_t mip = 0; mip < 9; ++mip)
    {
        const uint32_t size = std::max(1u, 256u >> mip);
        // DXT5 stores 4 by 4 texels in 16 bytes, and a partly covered block still takes a whole
        // one. Level 0 has 64 * 64 blocks, or 65536 bytes; level 8 is a single texel but still 16
        // bytes. Each level is filled with its own number so that a mix-up shows.
        levels.emplace_back(size_t((size + 3) / 4) * ((size + 3) / 4) * 16, static_cast<uint8_t>(mip));
        SGfxPixelBufferData record;
        record.mipLevel = mip;
        record.width = record.height = size;
        record.depth = 1;
        // The outer vector may reallocate as it grows, but moving an inner vector keeps its heap
        // block, so the addresses stored in earlier records stay valid.
        record.data = levels.back().data();
        records.push_back(record);
    }
    CVlmPtr<CGfxPixelBuffer> pixelBuffer = MakePixelBuffer(BackEnd(), p, records);
    ASSERT_TRUE(pixelBuffer);
    UINT row = 0, slice = 0;
    GetD3D11InitialPitches(ResourceOf(pixelBuffer), 0, row, slice);
    // A row of 256 texels is 64 blocks of 16 bytes, or 1024, and 64 such rows make the slice of
    // 65536. Counting texel rows would give four times as much.
    EXPECT_EQ(row, 1024u);
    EXPECT_EQ(slice, 65536u);
    GetD3D11InitialPitches(ResourceOf(pixelBuffer), 8, row, slice);
    // The one-texel level still needs a row of one whole block.
    EXPECT_EQ(row, 16u);
    EXPECT_EQ(ReadD3D11Subresource(ResourceOf(pixelBuffer), 8), levels[8]);
}

TEST_F(DX11ResourceTest, EachLevelsBytesLandInItsSubresource)
{
    SGfxPixelBufferProperties p(4, 4, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageShaderResource);
    p.mipCount = 3;
    p.arraySize = 2;
    p.type = GFX_TEXTURE_2D_ARRAY;
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<SGfxPixelBufferData> records;
    for (uint32_t slice = 0; slice < 2; ++slice)
    {
        for (uint32_t mip = 0; mip < 3; ++mip)
        {
            const uint32_t size = 4u >> mip;
            // Each subresource gets its own fill value: 1, 2, 3 for the first slice and 11, 12, 13
            // for the second.
            bytes.emplace_back(size_t(size) * size * 4, static_cast<uint8_t>(10 * slice + mip + 1));
            SGfxPixelBufferData record;
            record.mipLevel = mip;
            record.arraySlice = slice;
            record.width = record.height = size;
            record.data = bytes.back().data();
            records.push_back(record);
        }
    }
    CVlmPtr<CGfxPixelBuffer> pixelBuffer = MakePixelBuffer(BackEnd(), p, records);
    ASSERT_TRUE(pixelBuffer);
    // Direct3D numbers subresources as mip + slice * mip count, so slice 1, mip 2 is 2 + 1 * 3 =
    // 5. The loops above run over mips inside slices, so the record order is the same order.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadD3D11Subresource(ResourceOf(pixelBuffer), i), bytes[i]) << i;

    CVlmPtr<CGfxTexture> texture;
    // A default view covers the whole resource, so all three levels and both slices are expected
    // in it.
    BackEnd()->CreateTexture(texture, pixelBuffer.Get(), SGfxTextureView());
    ASSERT_TRUE(texture);
    const D3D11_SHADER_RESOURCE_VIEW_DESC view = DescOf<D3D11_SHADER_RESOURCE_VIEW_DESC>(
        static_cast<CGfxDX11Texture*>(texture.Get())->GetShaderResourceView());
    EXPECT_EQ(view.ViewDimension, D3D11_SRV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(view.Texture2DArray.MipLevels, 3u);
    EXPECT_EQ(view.Texture2DArray.ArraySize, 2u);
    EXPECT_EQ(texture->GetFormat(), GFX_FORMAT_R8G8B8A8_UNORM);
}

TEST_F(DX11ResourceTest, CubeFacesAreArraySlices)
{
    SGfxPixelBufferProperties p(16, 16, GFX_FORMAT_R8G8B8A8_UNORM,
                                kGfxUsageShaderResource | kGfxUsageRenderTarget);
    p.type = GFX_TEXTURE_CUBE;
    // The cube is created without data, which rules out an immutable texture; it is also to be
    // rendered to.
    p.access = 1;
    CVlmPtr<CGfxPixelBuffer> pixelBuffer = MakePixelBuffer(BackEnd(), p);
    ASSERT_TRUE(pixelBuffer);
    D3D11_TEXTURE2D_DESC desc = {};
    static_cast<ID3D11Texture2D*>(ResourceOf(pixelBuffer))->GetDesc(&desc);
    // The description asked for one cube and left the array size alone; the back end turns that
    // into six slices, one for each face.
    EXPECT_EQ(desc.ArraySize, 6u);
    EXPECT_EQ(desc.MiscFlags, D3D11_RESOURCE_MISC_TEXTURECUBE);

    SGfxRenderTargetView view;
    // A face is addressed as a slice of a 2D array: face 3 becomes first slice 3 with a size of
    // one, so drawing reaches that face only.
    view.cubeFace = 3;
    CVlmPtr<CGfxRenderTarget> target;
    BackEnd()->CreateRenderTarget(target, pixelBuffer.Get(), view);
    ASSERT_TRUE(target);
    const D3D11_RENDER_TARGET_VIEW_DESC rtv = DescOf<D3D11_RENDER_TARGET_VIEW_DESC>(
        static_cast<CGfxDX11RenderTarget*>(target.Get())->GetRenderTargetView());
    EXPECT_EQ(rtv.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(rtv.Texture2DArray.FirstArraySlice, 3u);
    EXPECT_EQ(rtv.Texture2DArray.ArraySize, 1u);

    // Two cubes take the cube-array view.
    p.arraySize = 2;
    CVlmPtr<CGfxTexture> texture;
    // The new pixel buffer is held only by a temporary in this statement. The checks after it read
    // nothing but the texture's view.
    BackEnd()->CreateTexture(texture, MakePixelBuffer(BackEnd(), p).Get(), SGfxTextureView());
    ASSERT_TRUE(texture);
    const D3D11_SHADER_RESOURCE_VIEW_DESC srv = DescOf<D3D11_SHADER_RESOURCE_VIEW_DESC>(
        static_cast<CGfxDX11Texture*>(texture.Get())->GetShaderResourceView());
    EXPECT_EQ(srv.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY);
    // The view counts whole cubes, not faces, so this is 2 and not 12.
    EXPECT_EQ(srv.TextureCubeArray.NumCubes, 2u);
}

TEST_F(DX11ResourceTest, ReadableDepthIsTypelessWithDepthAndColourViews)
{
    // Both usages together are what forces the typeless format: a depth view and a shader view
    // must read the same memory in different formats, and Direct3D allows that only for a typeless
    // resource.
    SGfxPixelBufferProperties p(64, 64, GFX_FORMAT_D24_UNORM_S8_UINT,
                                kGfxUsageShaderResource | kGfxUsageDepthStencil);
    p.access = 1;
    CVlmPtr<CGfxPixelBuffer> pixelBuffer = MakePixelBuffer(BackEnd(), p);
    ASSERT_TRUE(pixelBuffer);
    D3D11_TEXTURE2D_DESC desc = {};
    static_cast<ID3D11Texture2D*>(ResourceOf(pixelBuffer))->GetDesc(&desc);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R24G8_TYPELESS);
    EXPECT_EQ(desc.BindFlags, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_DEPTH_STENCIL);

    CVlmPtr<CGfxRenderTarget> target;
    BackEnd()->CreateRenderTarget(target, pixelBuffer.Get(), SGfxRenderTargetView());
    ASSERT_TRUE(target);
    const CGfxDX11RenderTarget* dx11 = static_cast<CGfxDX11RenderTarget*>(target.Get());
    // A depth format yields a depth-stencil view in place of a render target view, so exactly one
    // of the two is set.
    EXPECT_EQ(dx11->GetRenderTargetView(), nullptr);
    ASSERT_NE(dx11->GetDepthStencilView(), nullptr);
    EXPECT_EQ(DescOf<D3D11_DEPTH_STENCIL_VIEW_DESC>(dx11->GetDepthStencilView()).Format,
              DXGI_FORMAT_D24_UNORM_S8_UINT);

    SGfxTextureView view;
    // A shader can't read through a depth format, so the view names the colour format that exposes
    // the 24 depth bits and ignores the stencil.
    view.format = GFX_FORMAT_R24X8_UNORM;
    CVlmPtr<CGfxTexture> texture;
    BackEnd()->CreateTexture(texture, pixelBuffer.Get(), view);
    ASSERT_TRUE(texture);
    EXPECT_EQ(DescOf<D3D11_SHADER_RESOURCE_VIEW_DESC>(
                  static_cast<CGfxDX11Texture*>(texture.Get())->GetShaderResourceView())
                  .Format,
              DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
}

TEST_F(DX11ResourceTest, SamplerFilterFollowsAnisotropy)
{
    struct Case
    {
        int32_t anisotropy;
        uint32_t kind;
        UINT filter;
        UINT maxAnisotropy;
    };
    // 0x55 is the anisotropic filter, 0x15 plain trilinear, and 0x95 is trilinear with the
    // comparison bit 0x80. A level above 1 turns linear filtering anisotropic, 1 does not, and 0
    // is raised to 1. The level -1 stands for the context's own setting, which is 16 here.
    const Case cases[] = {{8, GFX_SAMPLER_REGULAR, 0x55, 8},
                          {1, GFX_SAMPLER_REGULAR, 0x15, 1},
                          {-1, GFX_SAMPLER_REGULAR, 0x55, 16},
                          {0, GFX_SAMPLER_COMPARE, 0x95, 1}};
    for (const Case& c : cases)
    {
        SGfxSamplerProperties p;
        p.minFilter = p.magFilter = p.mipFilter = GFX_FILTER_LINEAR;
        p.maxAnisotropy = c.anisotropy;
        p.kind = c.kind;
        p.addressU = GFX_ADDRESS_CLAMP;
        // This is no valid address mode and must fall back to wrap. The V direction is left at its
        // default, which is wrap as well.
        p.addressW = 7;
        p.comparison = GFX_COMPARISON_LESS_EQUAL;
        CVlmPtr<CGfxSampler> sampler;
        BackEnd()->CreateSampler(sampler, p);
        ASSERT_TRUE(sampler) << c.anisotropy;
        const D3D11_SAMPLER_DESC desc =
            DescOf<D3D11_SAMPLER_DESC>(static_cast<CGfxDX11Sampler*>(sampler.Get())->GetSamplerState());
        EXPECT_EQ(desc.Filter, c.filter) << c.anisotropy;
        EXPECT_EQ(desc.MaxAnisotropy, c.maxAnisotropy) << c.anisotropy;
        EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
        EXPECT_EQ(desc.AddressV, D3D11_TEXTURE_ADDRESS_WRAP);
        EXPECT_EQ(desc.AddressW, D3D11_TEXTURE_ADDRESS_WRAP);
        EXPECT_EQ(desc.ComparisonFunc, D3D11_COMPARISON_LESS_EQUAL);
    }
}

// The render context reads a sampler's state on the render thread as it binds it: a new level takes
// its place there, between two frames, never under a frame that is drawing.
TEST_F(DX11ResourceTest, AnAnisotropyChangeSwapsTheSamplerStateOnTheRenderThread)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    ASSERT_TRUE(gfx->GetRenderThread().IsRunning());
    SGfxSamplerProperties p;
    p.minFilter = p.magFilter = p.mipFilter = GFX_FILTER_LINEAR;
    // A level of -1 makes the sampler follow the context's setting, so SetMaxAnisotropy below has
    // to replace its state.
    p.maxAnisotropy = -1;
    CVlmPtr<CGfxSampler> sampler = gfx->GetSampler(p);
    ASSERT_TRUE(sampler);
    const auto* dx = static_cast<const CGfxDX11Sampler*>(sampler.Get());
    ID3D11SamplerState* const before = dx->GetSamplerState();

    // A frame in progress: the render thread is busy until the test lets it go.
    std::atomic<bool> frameDone{false};
    CVlmPtr<CGfxTask> frame = PostRenderThreadTask(
        [&]
        {
            while (!frameDone.load())
                std::this_thread::yield();
        });
    // SetMaxAnisotropy needs its own thread: it returns only after the swap has run on the render
    // thread, and that thread is held until this one sets the flag. Called from here it would
    // never return.
    std::thread changer([&] { gfx->SetMaxAnisotropy(4); });
    // Gives the other thread time to reach the swap. Should it be slower than this, the check
    // below still passes, only without having tested anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(dx->GetSamplerState(), before) << "swapped under the frame";
    // The frame has to be let go before the join, since the changer can't finish until the render
    // thread is free.
    frameDone = true;
    changer.join();
    frame->Wait();
    EXPECT_NE(dx->GetSamplerState(), before);
    EXPECT_EQ(DescOf<D3D11_SAMPLER_DESC>(dx->GetSamplerState()).MaxAnisotropy, 4u);
}

// A swap returns once it ran: posted while the render thread is stopping, it runs on the caller's
// thread once that thread has run what it still had.
TEST_F(DX11ResourceTest, ASamplerSwapPostedWhileTheRenderThreadStopsRunsOnTheCallersThread)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    CGfxRenderThread& renderThread = gfx->GetRenderThread();
    ASSERT_TRUE(renderThread.IsRunning());
    SGfxSamplerProperties linear;
    linear.minFilter = linear.magFilter = linear.mipFilter = GFX_FILTER_LINEAR;
    // The two samplers differ only in their filters, which gives them different state objects, so
    // a swap can be seen by comparing pointers.
    SGfxSamplerProperties point = linear;
    point.minFilter = point.magFilter = point.mipFilter = GFX_FILTER_POINT;
    CVlmPtr<CGfxSampler> first = gfx->GetSampler(linear);
    CVlmPtr<CGfxSampler> second = gfx->GetSampler(point);
    ASSERT_TRUE(first && second);
    const auto* firstDx = static_cast<const CGfxDX11Sampler*>(first.Get());
    ID3D11SamplerState* const secondState =
        static_cast<const CGfxDX11Sampler*>(second.Get())->GetSamplerState();

    // The last frame still runs while the thread stops.
    CVlmEvent release;
    std::atomic<bool> frameDone{false};
    // This task keeps the render thread occupied until the event is signalled. It sets the flag as
    // its last step, so the flag being true means the frame has fully run.
    PostRenderThreadTask(
        [&]
        {
            release.Wait();
            frameDone = true;
        });
    // Stop waits for the task above, which is still blocked, so it can't be called from this
    // thread.
    std::thread stopper([&] { renderThread.Stop(); });
    // The swap must be posted after the thread has ceased to accept tasks but before it has ended.
    // Spinning until IsAccepting turns false puts it in that window.
    while (renderThread.IsAccepting())
        std::this_thread::yield();
    // The swap below blocks this thread until the last task is done, so another thread has to
    // signal the event. The delay lets the swap begin waiting first.
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            release.Signal();
        });
    CLogCapture log;
    first->Swap(*second);
    // Had the swap run without waiting, the last task would still be blocked on the event and this
    // flag false.
    EXPECT_TRUE(frameDone) << "swapped under the last frame";
    EXPECT_EQ(firstDx->GetSamplerState(), secondState) << "the swap was dropped";
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0);
    releaser.join();
    stopper.join();
    // Swapping again undoes the first exchange, so the first sampler no longer holds the second
    // one's state. By now the render thread has ended, and there is nothing left to wait for.
    first->Swap(*second);
    EXPECT_NE(firstDx->GetSamplerState(), secondState) << "a stopped thread's swap runs at once";
    // The test found the render thread running and leaves it running.
    renderThread.Start();
}

TEST_F(DX11ResourceTest, StatesTranslateTheEngineWords)
{
    SGfxBlendStateProperties blend;
    // The fields are enable, colour source, destination and operation, the same three for alpha,
    // and the write mask. The alpha destination 99 and the alpha operation 9 lie outside the
    // engine's ranges and must become zero and add. The mask is red 1 plus alpha 8, which makes 9.
    blend.renderTargets[0] = {true,
                              GFX_BLEND_SRC_ALPHA,
                              GFX_BLEND_INV_SRC_ALPHA,
                              GFX_BLEND_OP_REVERSE_SUBTRACT,
                              GFX_BLEND_SRC1_ALPHA,
                              99,
                              9,
                              kGfxWriteMaskRed | kGfxWriteMaskAlpha};
    CVlmPtr<CGfxBlendState> blendState;
    BackEnd()->CreateBlendState(blendState, blend);
    ASSERT_TRUE(blendState);
    const D3D11_RENDER_TARGET_BLEND_DESC target =
        DescOf<D3D11_BLEND_DESC>(static_cast<CGfxDX11BlendState*>(blendState.Get())->GetState())
            .RenderTarget[0];
    EXPECT_EQ(target.SrcBlend, D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(target.DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(target.BlendOp, D3D11_BLEND_OP_REV_SUBTRACT);
    EXPECT_EQ(target.SrcBlendAlpha, D3D11_BLEND_SRC1_ALPHA);
    EXPECT_EQ(target.DestBlendAlpha, D3D11_BLEND_ZERO);
    EXPECT_EQ(target.BlendOpAlpha, D3D11_BLEND_OP_ADD);
    EXPECT_EQ(target.RenderTargetWriteMask, 9);

    SGfxDepthStencilStateProperties depth;
    depth.depthWrite = false;
    depth.depthFunction = GFX_COMPARISON_GREATER_EQUAL;
    // The order is stencil fail, depth fail, pass and comparison. The pass operation 42 is not a
    // valid one and must become keep.
    depth.frontFace = {GFX_STENCIL_INCR_SAT, GFX_STENCIL_DECR, 42, GFX_COMPARISON_NOT_EQUAL};
    CVlmPtr<CGfxDepthStencilState> depthState;
    BackEnd()->CreateDepthStencilState(depthState, depth);
    ASSERT_TRUE(depthState);
    const D3D11_DEPTH_STENCIL_DESC d = DescOf<D3D11_DEPTH_STENCIL_DESC>(
        static_cast<CGfxDX11DepthStencilState*>(depthState.Get())->GetState());
    EXPECT_EQ(d.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
    EXPECT_EQ(d.DepthFunc, D3D11_COMPARISON_GREATER_EQUAL);
    EXPECT_EQ(d.FrontFace.StencilFailOp, D3D11_STENCIL_OP_INCR_SAT);
    EXPECT_EQ(d.FrontFace.StencilDepthFailOp, D3D11_STENCIL_OP_DECR);
    EXPECT_EQ(d.FrontFace.StencilPassOp, D3D11_STENCIL_OP_KEEP);
    EXPECT_EQ(d.FrontFace.StencilFunc, D3D11_COMPARISON_NOT_EQUAL);

    SGfxRasterizerStateProperties raster;
    raster.fillMode = GFX_FILL_WIREFRAME;
    // An unknown cull mode must come out as no culling, so that nothing disappears.
    raster.cullMode = 9;
    CVlmPtr<CGfxRasterizerState> rasterState;
    BackEnd()->CreateRasterizerState(rasterState, raster);
    ASSERT_TRUE(rasterState);
    const D3D11_RASTERIZER_DESC r =
        DescOf<D3D11_RASTERIZER_DESC>(static_cast<CGfxDX11RasterizerState*>(rasterState.Get())->GetState());
    EXPECT_EQ(r.FillMode, D3D11_FILL_WIREFRAME);
    EXPECT_EQ(r.CullMode, D3D11_CULL_NONE);
    EXPECT_EQ(r.AntialiasedLineEnable, FALSE);
}

TEST_F(DX11ResourceTest, QueriesOfEachKind)
{
    CVlmPtr<CGfxFence> fence;
    BackEnd()->CreateFence(fence);
    CVlmPtr<CGfxOcclusionQuery> occlusion, predicate;
    BackEnd()->CreateOcclusionQuery(occlusion, true, false);
    // The last argument asks for a predicate. That is made by CreatePredicate, so it must be
    // missing from the list of CreateQuery calls below.
    BackEnd()->CreateOcclusionQuery(predicate, false, true);
    CVlmPtr<CGfxTimeStamp> stamp;
    BackEnd()->CreateTimeStamp(stamp);
    ASSERT_TRUE(fence && occlusion && predicate && stamp);
    // The list is compared whole and in order of creation. The numbers are Direct3D's query kinds:
    // 0 event, 1 occlusion, 2 timestamp. The object ids tie each call to the engine object that
    // holds its result.
    EXPECT_EQ(
        GetD3D11Calls("CreateQuery"),
        (std::vector<std::string>{
            "CreateQuery Query=0 MiscFlags=0 -> #" +
                std::to_string(GetD3D11ObjectId(static_cast<CGfxDX11Fence*>(fence.Get())->GetQuery())),
            "CreateQuery Query=1 MiscFlags=0 -> #" +
                std::to_string(
                    GetD3D11ObjectId(static_cast<CGfxDX11OcclusionQuery*>(occlusion.Get())->GetQuery())),
            "CreateQuery Query=2 MiscFlags=0 -> #" +
                std::to_string(GetD3D11ObjectId(static_cast<CGfxDX11TimeStamp*>(stamp.Get())->GetQuery()))}));
    EXPECT_NE(static_cast<CGfxDX11OcclusionQuery*>(predicate.Get())->GetPredicate(), nullptr);
    EXPECT_EQ(GetD3D11Calls("CreatePredicate").size(), 1u);
}

// Uses no fixture, so no master context and no device exist. The objects are built directly, since
// there is no back end to ask, and each creation must return false without logging anything.
TEST(DX11NoMasterTest, CreationFailsSilently)
{
    // The rest only means something without a master context, so one left over from another test
    // stops this one here.
    ASSERT_EQ(CGfxDX11MasterContext::Get(), nullptr);
    CLogCapture log;
    CGfxDX11Fence fence;
    EXPECT_FALSE(fence.Create());
    CGfxDX11Sampler sampler{SGfxSamplerProperties()};
    EXPECT_FALSE(sampler.Create());
    ID3D11Buffer* buffer = nullptr;
    EXPECT_FALSE(CreateDX11Buffer(buffer, 16, 1, 0, D3D11_BIND_VERTEX_BUFFER, nullptr, 0));
    EXPECT_TRUE(log.GetMessages().empty());
}

TEST_F(DX11ResourceTest, CreationFromSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;
    std::atomic<int> made{0};
    // The lambda runs once on each thread, with t as the thread's index. The only state it shares
    // with the others is the graphics system and the atomic counter.
    RunTogether(kThreads,
                [&](int t)
                {
                    for (int i = 0; i < kPerThread; ++i)
                    {
                        SGfxVertexBufferProperties vertex;
                        // Each thread uses its own size, from 16 bytes for the first to 64 for the
                        // fourth.
                        vertex.byteSize = 16 * (t + 1);
                        vertex.access = 1;
                        CVlmPtr<CGfxVertexBuffer> buffer;
                        BackEnd()->CreateVertexBuffer(buffer, vertex, nullptr, 0);
                        SGfxPixelBufferProperties p(8, 8, GFX_FORMAT_R8G8B8A8_UNORM, kGfxUsageRenderTarget);
                        p.access = 1;
                        CVlmPtr<CGfxPixelBuffer> pixels;
                        BackEnd()->CreatePixelBuffer(pixels, p, nullptr, 0);
                        CVlmPtr<CGfxRenderTarget> target;
                        // If the pixel buffer failed, the target stays empty and the round is
                        // simply not counted.
                        if (pixels)
                            BackEnd()->CreateRenderTarget(target, pixels.Get(), SGfxRenderTargetView());
                        // Adds one only if both objects exist. A failure on any thread therefore
                        // shows up as a total below 4 * 25 = 100, checked once after the threads
                        // are done.
                        made += buffer && target;
                    }
                });
    EXPECT_EQ(made.load(), kThreads * kPerThread);
}

} // namespace
