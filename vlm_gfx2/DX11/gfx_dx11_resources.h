// The Direct3D 11 objects behind the front end's resource kinds: buffers, pixel buffers with their
// render targets and textures, buffer textures, samplers, the three fixed-function states, fences,
// occlusion queries and timestamps. Each holds one reference to its Direct3D object.
#pragma once

#include "platform/d3d11/d3d11.h"
#include "vlm_gfx2/gfx_interfaces.h"

#include <cstdint>

// Fills out with a new buffer of the usage, CPU access and bind flags; bind flags are dropped for
// staging buffers. Data shorter than the buffer is copied into a zeroed block of the buffer's size,
// since Direct3D reads the whole width.
bool CreateDX11Buffer(ID3D11Buffer*& out, uint32_t byteSize, uint32_t usage, uint32_t cpuAccess,
                      uint32_t bindFlags, const void* data, uint32_t dataSize);

// The Direct3D usage and CPU access flags of the engine's usage (0, 1, 2) and CPU access (0 to 3).
D3D11_USAGE GetDX11Usage(uint32_t usage, uint32_t cpuAccess);
uint32_t GetDX11CPUAccessFlags(uint32_t usage, uint32_t cpuAccess);

// The buffer every buffer kind keeps; the kind classes add their own fields.
class CGfxDX11BaseBuffer
{
public:
    ~CGfxDX11BaseBuffer();
    ID3D11Buffer* GetDX11Buffer() const { return m_buffer; }

protected:
    ID3D11Buffer* m_buffer = nullptr;
};

class CGfxDX11VertexBuffer : public CGfxVertexBuffer, public CGfxDX11BaseBuffer
{
public:
    using CGfxVertexBuffer::CGfxVertexBuffer;
    bool Create(const void* data, uint32_t dataSize);
};

class CGfxDX11IndexBuffer : public CGfxIndexBuffer, public CGfxDX11BaseBuffer
{
public:
    using CGfxIndexBuffer::CGfxIndexBuffer;
    bool Create(const void* data, uint32_t dataSize);
    DXGI_FORMAT GetDXGIIndexFormat() const { return m_indexFormat; }

private:
    DXGI_FORMAT m_indexFormat = DXGI_FORMAT_UNKNOWN;
};

class CGfxDX11ConstantBuffer : public CGfxConstantBuffer, public CGfxDX11BaseBuffer
{
public:
    using CGfxConstantBuffer::CGfxConstantBuffer;
    // The size is rounded up to a multiple of 16.
    bool Create(const void* data, uint32_t dataSize);
};

class CGfxDX11Buffer : public CGfxBuffer, public CGfxDX11BaseBuffer
{
public:
    using CGfxBuffer::CGfxBuffer;
    bool Create(const void* data, uint32_t dataSize);
};

class CGfxDX11PixelBuffer : public CGfxPixelBuffer
{
public:
    using CGfxPixelBuffer::CGfxPixelBuffer;
    ~CGfxDX11PixelBuffer() override;

    bool Create(const SGfxPixelBufferData* data, uint32_t count);
    // Takes a resource another object owns (a swap chain's back buffer); no reference is kept.
    void Adopt(ID3D11Resource* resource);

    ID3D11Resource* GetDX11Resource() const { return m_resource; }
    // The subresource a record names: its mip level plus the mip count times its cube face (cube)
    // or array slice (every other kind).
    uint32_t GetSubresource(const SGfxPixelBufferData& record) const;

private:
    ID3D11Resource* m_resource = nullptr;
    bool m_ownsResource = false;
};

class CGfxDX11RenderTarget : public CGfxRenderTarget
{
public:
    ~CGfxDX11RenderTarget() override;
    // A depth-stencil view for depth formats, a render-target view otherwise.
    bool Create(CGfxPixelBuffer* pixelBuffer, const SGfxRenderTargetView& view);

    CGfxDX11PixelBuffer* GetPixelBuffer() const { return m_pixelBuffer.Get(); }
    const SGfxRenderTargetView& GetView() const { return m_view; }
    ID3D11RenderTargetView* GetRenderTargetView() const { return m_renderTargetView; }
    ID3D11DepthStencilView* GetDepthStencilView() const { return m_depthStencilView; }

private:
    CVlmPtr<CGfxDX11PixelBuffer> m_pixelBuffer;
    SGfxRenderTargetView m_view;
    ID3D11RenderTargetView* m_renderTargetView = nullptr;
    ID3D11DepthStencilView* m_depthStencilView = nullptr;
};

class CGfxDX11Texture : public CGfxTexture
{
public:
    CGfxDX11Texture() : CGfxTexture(GFX_FORMAT_UNKNOWN) {}
    ~CGfxDX11Texture() override;
    bool Create(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view);
    void Swap(CGfxTexture& other) override;

    CGfxDX11PixelBuffer* GetPixelBuffer() const override { return m_pixelBuffer.Get(); }
    const SGfxTextureView& GetView() const { return m_view; }
    ID3D11ShaderResourceView* GetShaderResourceView() const { return m_view11; }

private:
    CVlmPtr<CGfxDX11PixelBuffer> m_pixelBuffer;
    SGfxTextureView m_view;
    ID3D11ShaderResourceView* m_view11 = nullptr;
};

class CGfxDX11BufferTexture : public CGfxBufferTexture
{
public:
    using CGfxBufferTexture::CGfxBufferTexture;
    ~CGfxDX11BufferTexture() override;
    bool Create();
    ID3D11ShaderResourceView* GetShaderResourceView() const { return m_view11; }

private:
    ID3D11ShaderResourceView* m_view11 = nullptr;
};

class CGfxDX11RWBufferTexture : public CGfxRWBufferTexture
{
public:
    using CGfxRWBufferTexture::CGfxRWBufferTexture;
    ~CGfxDX11RWBufferTexture() override;
    bool Create();
    ID3D11UnorderedAccessView* GetUnorderedAccessView() const { return m_view11; }

private:
    ID3D11UnorderedAccessView* m_view11 = nullptr;
};

class CGfxDX11Sampler : public CGfxSampler
{
public:
    using CGfxSampler::CGfxSampler;
    ~CGfxDX11Sampler() override;
    bool Create();
    void Swap(CGfxSampler& other) override;
    ID3D11SamplerState* GetSamplerState() const { return m_state; }

private:
    ID3D11SamplerState* m_state = nullptr;
};

class CGfxDX11BlendState : public CGfxBlendState
{
public:
    using CGfxBlendState::CGfxBlendState;
    ~CGfxDX11BlendState() override;
    bool Create();
    ID3D11BlendState* GetState() const { return m_state; }

private:
    ID3D11BlendState* m_state = nullptr;
};

class CGfxDX11DepthStencilState : public CGfxDepthStencilState
{
public:
    using CGfxDepthStencilState::CGfxDepthStencilState;
    ~CGfxDX11DepthStencilState() override;
    bool Create();
    ID3D11DepthStencilState* GetState() const { return m_state; }

private:
    ID3D11DepthStencilState* m_state = nullptr;
};

class CGfxDX11RasterizerState : public CGfxRasterizerState
{
public:
    using CGfxRasterizerState::CGfxRasterizerState;
    ~CGfxDX11RasterizerState() override;
    bool Create();
    ID3D11RasterizerState* GetState() const { return m_state; }

private:
    ID3D11RasterizerState* m_state = nullptr;
};

class CGfxDX11Fence : public CGfxFence
{
public:
    ~CGfxDX11Fence() override;
    bool Create();
    ID3D11Query* GetQuery() const { return m_query; }

private:
    ID3D11Query* m_query = nullptr;
};

class CGfxDX11OcclusionQuery : public CGfxOcclusionQuery
{
public:
    using CGfxOcclusionQuery::CGfxOcclusionQuery;
    ~CGfxDX11OcclusionQuery() override;
    // A predicate when the query was made for predication, a plain occlusion query otherwise.
    bool Create();
    ID3D11Query* GetQuery() const { return m_query; }
    ID3D11Predicate* GetPredicate() const { return m_predicate; }

private:
    ID3D11Query* m_query = nullptr;
    ID3D11Predicate* m_predicate = nullptr;
};

// The disjoint query of one frame's timestamps; pooled by the render context.
class CGfxDX11TimeStampDisjoint : public CVlmRefCounted
{
public:
    enum EResultState : int32_t
    {
        RESULT_READ = 0,
        RESULT_FAILED = 1,
        RESULT_NOT_READ = 2,
    };

    ~CGfxDX11TimeStampDisjoint() override;
    bool Create();

    ID3D11Query* m_query = nullptr;
    bool m_ended = false;
    int32_t m_resultState = RESULT_NOT_READ;
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT m_result = {};
};

class CGfxDX11TimeStamp : public CGfxTimeStamp
{
public:
    ~CGfxDX11TimeStamp() override;
    bool Create();
    ID3D11Query* GetQuery() const { return m_query; }

    // The disjoint query of the frame the timestamp was last written in; set by the render context.
    CVlmPtr<CGfxDX11TimeStampDisjoint> m_disjoint;

private:
    ID3D11Query* m_query = nullptr;
};
