// The stand-in's objects: adapters, factories, the device and its DXGI side, resources that keep
// real bytes, views, states, queries, shaders, input layouts and blobs.
#pragma once

#include "platform/d3d11/standin_core.h"

#include <vector>

namespace d3d11_standin
{

// What every resource kind keeps: its shape, its flags and the bytes of each subresource.
struct SResourceData
{
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT width = 0;
    UINT height = 1;
    UINT depth = 1;
    UINT mipLevels = 1;
    UINT arraySize = 1;
    UINT sampleCount = 1;
    UINT bindFlags = 0;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT cpuAccess = 0;
    UINT miscFlags = 0;

    struct SSubresource
    {
        std::vector<UINT8> bytes;
        UINT rowBytes = 0;
        UINT rows = 0;
        UINT slices = 1;
        UINT initialRowPitch = 0;
        UINT initialSlicePitch = 0;
    };
    std::vector<SSubresource> subresources;
    // Set while a subresource is mapped.
    std::vector<bool> mapped;
};

// Resources of every dimension: the device child base plus the kept data.
class CResourceBase
{
public:
    SResourceData data;
};

// The resource data behind any resource interface of the stand-in, or null.
SResourceData* GetResourceData(ID3D11Resource* resource);

template <typename TInterface, typename TDesc>
class CResource : public CObject<TInterface>, public CResourceBase
{
public:
    CResource(const char* kind, std::initializer_list<IID> ids, ID3D11Device* device, const TDesc& desc)
        : CObject<TInterface>(kind, ids), m_device(device), m_desc(desc)
    {
    }
    void GetDevice(ID3D11Device** device) override
    {
        m_device->AddRef();
        *device = m_device;
    }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override { *dimension = data.dimension; }
    void GetDesc(TDesc* desc) override { *desc = m_desc; }

protected:
    // Children keep their device as a plain pointer: the device outlives them in every use here.
    ID3D11Device* m_device;
    TDesc m_desc;
};

using CBuffer = CResource<ID3D11Buffer, D3D11_BUFFER_DESC>;
using CTexture1D = CResource<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>;
using CTexture2D = CResource<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>;
using CTexture3D = CResource<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>;

// A device child that only keeps its description.
template <typename TInterface, typename TDesc>
class CDescribed : public CObject<TInterface>
{
public:
    CDescribed(const char* kind, ID3D11Device* device, const TDesc& desc)
        : CObject<TInterface>(kind, {}), m_device(device), m_desc(desc)
    {
    }
    void GetDevice(ID3D11Device** device) override
    {
        m_device->AddRef();
        *device = m_device;
    }
    void GetDesc(TDesc* desc) override { *desc = m_desc; }
    const TDesc& Desc() const { return m_desc; }

protected:
    ID3D11Device* m_device;
    TDesc m_desc;
};

// A view keeps its resource alive, as Direct3D's do.
template <typename TInterface, typename TDesc>
class CView : public CDescribed<TInterface, TDesc>
{
public:
    CView(const char* kind, ID3D11Device* device, ID3D11Resource* resource, const TDesc& desc)
        : CDescribed<TInterface, TDesc>(kind, device, desc), m_resource(resource)
    {
        m_resource->AddRef();
    }
    ~CView() override { m_resource->Release(); }
    void GetResource(ID3D11Resource** resource) override
    {
        m_resource->AddRef();
        *resource = m_resource;
    }
    ID3D11Resource* Resource() const { return m_resource; }

private:
    ID3D11Resource* m_resource;
};

using CShaderResourceView = CView<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using CRenderTargetView = CView<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using CDepthStencilView = CView<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;
using CUnorderedAccessView = CView<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC>;
using CSamplerState = CDescribed<ID3D11SamplerState, D3D11_SAMPLER_DESC>;
using CBlendState = CDescribed<ID3D11BlendState, D3D11_BLEND_DESC>;
using CDepthStencilState = CDescribed<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
using CRasterizerState = CDescribed<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;

template <typename TInterface>
class CQueryObject : public CDescribed<TInterface, D3D11_QUERY_DESC>
{
public:
    using CDescribed<TInterface, D3D11_QUERY_DESC>::CDescribed;
    UINT GetDataSize() override
    {
        switch (this->m_desc.Query)
        {
        case D3D11_QUERY_EVENT:
        case D3D11_QUERY_OCCLUSION_PREDICATE:
            return sizeof(BOOL);
        case D3D11_QUERY_TIMESTAMP_DISJOINT:
            return sizeof(D3D11_QUERY_DATA_TIMESTAMP_DISJOINT);
        default:
            return sizeof(UINT64);
        }
    }

    // Set by End; the stand-in's queries are done at once.
    bool ended = false;
    bool begun = false;
    // A timestamp's value: the count of queries ended before it.
    UINT64 ticks = 0;
};

using CQuery = CQueryObject<ID3D11Query>;
using CPredicate = CQueryObject<ID3D11Predicate>;

// Any of the three shader kinds: its code and what the code says of itself.
template <typename TInterface>
class CShader : public CObject<TInterface>
{
public:
    CShader(const char* kind, ID3D11Device* device, const void* code, SIZE_T size,
            const SD3D11ShaderReflection& reflection)
        : CObject<TInterface>(kind, {}), m_device(device),
          m_code(static_cast<const UINT8*>(code), static_cast<const UINT8*>(code) + size),
          m_reflection(reflection)
    {
    }
    void GetDevice(ID3D11Device** device) override
    {
        m_device->AddRef();
        *device = m_device;
    }
    const SD3D11ShaderReflection& Reflection() const { return m_reflection; }

private:
    ID3D11Device* m_device;
    std::vector<UINT8> m_code;
    SD3D11ShaderReflection m_reflection;
};

class CInputLayout : public CObject<ID3D11InputLayout>
{
public:
    struct SElement
    {
        std::string semantic;
        UINT index;
        DXGI_FORMAT format;
        UINT slot;
        UINT offset;
        D3D11_INPUT_CLASSIFICATION slotClass;
        UINT stepRate;
    };

    CInputLayout(ID3D11Device* device, std::vector<SElement> elements)
        : CObject<ID3D11InputLayout>("ID3D11InputLayout", {}), m_device(device), elements(std::move(elements))
    {
    }
    void GetDevice(ID3D11Device** device) override
    {
        m_device->AddRef();
        *device = m_device;
    }

private:
    ID3D11Device* m_device;

public:
    std::vector<SElement> elements;
};

class CBlob : public CObject<ID3DBlob>
{
public:
    CBlob(const void* bytes, SIZE_T size)
        : CObject<ID3DBlob>("ID3DBlob", {}),
          m_bytes(static_cast<const UINT8*>(bytes), static_cast<const UINT8*>(bytes) + size)
    {
    }
    void* GetBufferPointer() override { return m_bytes.data(); }
    SIZE_T GetBufferSize() override { return m_bytes.size(); }

private:
    std::vector<UINT8> m_bytes;
};

// Made by D3D11CreateDevice; the DXGI device, info queue and debug interfaces are objects of
// their own that keep the device alive.
ID3D11DeviceContext* CreateImmediateContext(ID3D11Device* device);
// A swap chain's buffer: a render target of the size, made without a call of its own in the log.
ID3D11Texture2D* CreateBackBuffer(ID3D11Device* device, UINT width, UINT height, DXGI_FORMAT format);

} // namespace d3d11_standin
