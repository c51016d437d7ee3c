// Counted graphics resources: the cache-owned CVlmResource, the per-kind CGfxResource that queues a
// released object for destruction on the render thread, and the device-independent resource
// classes with their buffer and view descriptions.
#pragma once

#include "vlm_core/vlm_ref_counted.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_state_properties.h"

#include <cstdint>

class CVlmResource;

// What a cache implements to hear of a stored object's last release.
class CVlmResourceCacheBase
{
public:
    virtual ~CVlmResourceCacheBase() = default;
    // Called with the count already 0, before the object's own release step.
    virtual void OnResourceReleased(CVlmResource* resource) = 0;
};

class CVlmResource : public CVlmRefCounted
{
public:
    // Drops one reference. The last one tells the owning cache first, so no lookup hands the
    // object out again, then runs the object's release step.
    void Release()
    {
        if (!DropReference())
            return;
        if (m_owner)
            m_owner->OnResourceReleased(this);
        ReleaseResource();
    }

    // Takes a reference for a cache lookup. False, with the count untouched, when the object was
    // already at 0: another thread is releasing it and it must count as missing.
    bool TryAddRef()
    {
        if (AddRef() > 0)
            return true;
        DropReference();
        return false;
    }

    CVlmResourceCacheBase* GetOwner() const { return m_owner; }
    void SetOwner(CVlmResourceCacheBase* owner) { m_owner = owner; }

protected:
    // The last release of a plain resource deletes it at once; graphics kinds queue themselves.
    virtual void ReleaseResource() { delete this; }

private:
    CVlmResourceCacheBase* m_owner = nullptr;
};

// The index of a kind's release list.
enum EGfxResourceKind : uint32_t
{
    GFX_RESOURCE_PIXEL_BUFFER = 0,
    GFX_RESOURCE_VERTEX_BUFFER = 1,
    GFX_RESOURCE_INDEX_BUFFER = 2,
    GFX_RESOURCE_CONSTANT_BUFFER = 3,
    GFX_RESOURCE_RENDER_TARGET = 4,
    GFX_RESOURCE_TEXTURE = 5,
    GFX_RESOURCE_BLEND_STATE = 6,
    GFX_RESOURCE_DEPTH_STENCIL_STATE = 7,
    GFX_RESOURCE_RASTERIZER_STATE = 8,
    GFX_RESOURCE_SAMPLER = 9,
    GFX_RESOURCE_SWAP_CHAIN = 10,
    GFX_RESOURCE_SHADER_STATE = 11,
    GFX_RESOURCE_EFFECT = 12,
    GFX_RESOURCE_BUFFER = 13,
    GFX_RESOURCE_BUFFER_TEXTURE = 14,
    GFX_RESOURCE_RW_BUFFER_TEXTURE = 15,
    GFX_RESOURCE_TIMESTAMP = 16,
    GFX_RESOURCE_FENCE = 17,
    GFX_RESOURCE_OCCLUSION_QUERY = 18,
};

constexpr int kGfxResourceKindCount = 19;

// Appends a released resource to the gfx system's release list of its kind; without a gfx system
// (a back end dropping its own objects after shutdown) nothing would destroy it later, so it is
// deleted at once.
void QueueReleasedGfxResource(EGfxResourceKind kind, CVlmResource* resource);

// Base of one resource kind; T names its kind as T::kKind.
template <typename T>
class CGfxResource : public CVlmResource
{
protected:
    void ReleaseResource() override { QueueReleasedGfxResource(T::kKind, this); }
};

class CGfxPixelBuffer : public CGfxResource<CGfxPixelBuffer>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_PIXEL_BUFFER;

    // Counts the buffer's bytes in the memory counter of its usage until it is destroyed.
    explicit CGfxPixelBuffer(const SGfxPixelBufferProperties& properties);
    ~CGfxPixelBuffer() override;

    const SGfxPixelBufferProperties& GetProperties() const { return m_properties; }

private:
    SGfxPixelBufferProperties m_properties;
};

// Access and processor access have the meanings of the pixel-buffer fields.
struct SGfxVertexBufferProperties
{
    uint32_t byteSize = 0;
    // The stride a binding uses when it gives none.
    uint32_t stride = 0;
    uint32_t access = 0;
    uint32_t processorAccess = 0;
};

struct SGfxIndexBufferProperties
{
    uint32_t byteSize = 0;
    // Chooses the index format; the back end's to read.
    uint32_t indexFormat = 0;
    uint32_t access = 0;
    uint32_t processorAccess = 0;
};

struct SGfxConstantBufferProperties
{
    uint32_t byteSize = 0;
    uint32_t access = 0;
    uint32_t processorAccess = 0;
};

// Buffer flags: readable by shaders through buffer textures, writable through rw buffer textures.
constexpr uint32_t kGfxBufferShaderReadable = 1;
constexpr uint32_t kGfxBufferUnorderedAccess = 2;

struct SGfxBufferProperties
{
    uint32_t byteSize = 0;
    uint32_t stride = 0;
    uint32_t access = 0;
    uint32_t processorAccess = 0;
    // kGfxBuffer... bits.
    uint32_t flags = 0;
};

// A buffer whose byte size is counted in its kind's memory counter while it lives.
template <typename T, typename TProperties>
class CGfxCountedBuffer : public CGfxResource<T>
{
public:
    explicit CGfxCountedBuffer(const TProperties& properties) : m_properties(properties)
    {
        AtomicAdd64(T::GetCounter(), properties.byteSize);
    }
    ~CGfxCountedBuffer() override { AtomicAdd64(T::GetCounter(), -int64_t(m_properties.byteSize)); }

    const TProperties& GetProperties() const { return m_properties; }

private:
    TProperties m_properties;
};

class CGfxVertexBuffer : public CGfxCountedBuffer<CGfxVertexBuffer, SGfxVertexBufferProperties>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_VERTEX_BUFFER;
    using CGfxCountedBuffer::CGfxCountedBuffer;
    static std::atomic<uint64_t>& GetCounter() { return GetGfxMemoryCounters().vertexBufferBytes; }
};

class CGfxIndexBuffer : public CGfxCountedBuffer<CGfxIndexBuffer, SGfxIndexBufferProperties>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_INDEX_BUFFER;
    using CGfxCountedBuffer::CGfxCountedBuffer;
    static std::atomic<uint64_t>& GetCounter() { return GetGfxMemoryCounters().indexBufferBytes; }
};

class CGfxConstantBuffer : public CGfxCountedBuffer<CGfxConstantBuffer, SGfxConstantBufferProperties>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_CONSTANT_BUFFER;
    using CGfxCountedBuffer::CGfxCountedBuffer;
    static std::atomic<uint64_t>& GetCounter() { return GetGfxMemoryCounters().constantBufferBytes; }
};

class CGfxBuffer : public CGfxResource<CGfxBuffer>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_BUFFER;
    explicit CGfxBuffer(const SGfxBufferProperties& properties) : m_properties(properties) {}
    const SGfxBufferProperties& GetProperties() const { return m_properties; }

private:
    SGfxBufferProperties m_properties;
};

// A view on a pixel buffer. Render targets on a cube select array slice face + 6 x first array
// slice; format 0 is the pixel buffer's format.
struct SGfxRenderTargetView
{
    uint32_t mipLevel = 0;
    uint32_t cubeFace = 0;
    uint32_t firstDepthSlice = 0;
    uint32_t firstArraySlice = 0;
    // Depth slices of a three-dimensional buffer.
    int32_t depthSliceCount = 1;
    int32_t arraySliceCount = 1;
    EGfxFormat format = GFX_FORMAT_UNKNOWN;
};

struct SGfxTextureView
{
    uint32_t firstMip = 0;
    uint32_t cubeFace = 0;
    uint32_t firstDepthSlice = 0;
    uint32_t firstArraySlice = 0;
    // -1: every level from the first.
    int32_t mipCount = -1;
    // -1: every slice.
    int32_t arraySliceCount = -1;
    EGfxFormat format = GFX_FORMAT_UNKNOWN;
};

struct SGfxBufferTextureView
{
    EGfxFormat format = GFX_FORMAT_UNKNOWN;
};

struct SGfxRWBufferTextureView
{
    EGfxFormat format = GFX_FORMAT_UNKNOWN;
};

class CGfxRenderTarget : public CGfxResource<CGfxRenderTarget>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_RENDER_TARGET;

    // The pixel buffer the target draws into, which screenshots read back.
    virtual CGfxPixelBuffer* GetPixelBuffer() const = 0;
};

class CGfxTexture : public CGfxResource<CGfxTexture>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_TEXTURE;

    explicit CGfxTexture(EGfxFormat format) : m_format(format) {}

    // Exchanges the back-end contents with another texture, so every holder of this object sees
    // the other's pixels (reloads).
    virtual void Swap(CGfxTexture& other) = 0;
    // The pixel buffer the texture samples, which gives its size.
    virtual CGfxPixelBuffer* GetPixelBuffer() const = 0;

    // The format shaders read the texture in.
    EGfxFormat GetFormat() const { return m_format; }
    // The size of the pixels it samples, on every back end; 0 without a pixel buffer.
    uint32_t GetWidth() const
    {
        const CGfxPixelBuffer* buffer = GetPixelBuffer();
        return buffer ? buffer->GetProperties().width : 0;
    }
    uint32_t GetHeight() const
    {
        const CGfxPixelBuffer* buffer = GetPixelBuffer();
        return buffer ? buffer->GetProperties().height : 0;
    }

protected:
    EGfxFormat m_format;
};

class CGfxBlendState : public CGfxResource<CGfxBlendState>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_BLEND_STATE;
    explicit CGfxBlendState(const SGfxBlendStateProperties& properties) : m_properties(properties) {}
    const SGfxBlendStateProperties& GetProperties() const { return m_properties; }

private:
    SGfxBlendStateProperties m_properties;
};

class CGfxDepthStencilState : public CGfxResource<CGfxDepthStencilState>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_DEPTH_STENCIL_STATE;
    explicit CGfxDepthStencilState(const SGfxDepthStencilStateProperties& properties)
        : m_properties(properties)
    {
    }
    const SGfxDepthStencilStateProperties& GetProperties() const { return m_properties; }

private:
    SGfxDepthStencilStateProperties m_properties;
};

class CGfxRasterizerState : public CGfxResource<CGfxRasterizerState>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_RASTERIZER_STATE;
    explicit CGfxRasterizerState(const SGfxRasterizerStateProperties& properties) : m_properties(properties)
    {
    }
    const SGfxRasterizerStateProperties& GetProperties() const { return m_properties; }

private:
    SGfxRasterizerStateProperties m_properties;
};

class CGfxSampler : public CGfxResource<CGfxSampler>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_SAMPLER;
    explicit CGfxSampler(const SGfxSamplerProperties& properties) : m_properties(properties) {}

    // Exchanges the back-end sampler with another one made from the same description (a new
    // anisotropy), so every holder of this object samples with the new one.
    virtual void Swap(CGfxSampler& other) = 0;

    const SGfxSamplerProperties& GetProperties() const { return m_properties; }

private:
    SGfxSamplerProperties m_properties;
};

class CGfxShaderState : public CGfxResource<CGfxShaderState>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_SHADER_STATE;
};

class CGfxBufferTexture : public CGfxResource<CGfxBufferTexture>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_BUFFER_TEXTURE;
    CGfxBufferTexture(CGfxBuffer* buffer, const SGfxBufferTextureView& view) : m_buffer(buffer), m_view(view)
    {
    }

    CGfxBuffer* GetBuffer() const { return m_buffer.Get(); }
    const SGfxBufferTextureView& GetView() const { return m_view; }

private:
    CVlmPtr<CGfxBuffer> m_buffer;
    SGfxBufferTextureView m_view;
};

class CGfxRWBufferTexture : public CGfxResource<CGfxRWBufferTexture>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_RW_BUFFER_TEXTURE;
    CGfxRWBufferTexture(CGfxBuffer* buffer, const SGfxRWBufferTextureView& view)
        : m_buffer(buffer), m_view(view)
    {
    }

    CGfxBuffer* GetBuffer() const { return m_buffer.Get(); }
    const SGfxRWBufferTextureView& GetView() const { return m_view; }

private:
    CVlmPtr<CGfxBuffer> m_buffer;
    SGfxRWBufferTextureView m_view;
};

class CGfxTimeStamp : public CGfxResource<CGfxTimeStamp>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_TIMESTAMP;
};

class CGfxFence : public CGfxResource<CGfxFence>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_FENCE;
};

class CGfxOcclusionQuery : public CGfxResource<CGfxOcclusionQuery>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_OCCLUSION_QUERY;
    CGfxOcclusionQuery(bool flag, bool predicate) : m_flag(flag), m_predicate(predicate) {}

    bool GetFlag() const { return m_flag; }
    // Set: the query can drive predication.
    bool IsPredicate() const { return m_predicate; }

private:
    bool m_flag;
    bool m_predicate;
};
