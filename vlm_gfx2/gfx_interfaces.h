// The three interfaces through which the graphics front end drives a back end: the device
// (CGfxMasterContextInterface), the command stream (CGfxRenderContextInterface) and the
// presentation of one window (CGfxSwapChain), with their argument records.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_gfx2/gfx_resource.h"

#include <cstdint>

struct SDL_Window;
struct SGfxCreateShaderStateProperties;
struct SGfxReleaseLists;

enum EGfxRenderType : uint32_t
{
    GFX_RENDER_TYPE_DX11 = 0,
    GFX_RENDER_TYPE_OPENGL = 1,
    GFX_RENDER_TYPE_VULKAN = 2,
    GFX_RENDER_TYPE_TEST = 3,
    GFX_RENDER_TYPE_NULL = 4,
};

// "DirectX 11", "OpenGL 4.1", "Vulkan", "Test Renderer", "Null renderer"; null for other values.
const char* GetRenderTypeName(uint32_t renderType);

// What the context owner hands the back end to create its device with.
struct SGfxInitProperties
{
    EGfxRenderType renderType = GFX_RENDER_TYPE_NULL;
    SDL_Window* window = nullptr;
    // Negative: no choice.
    int32_t deviceIndex = -1;
};

enum EGfxVendor : uint32_t
{
    GFX_VENDOR_OTHER = 0,
    GFX_VENDOR_NVIDIA = 1,
    GFX_VENDOR_AMD = 2,
    GFX_VENDOR_INTEL = 3,
    GFX_VENDOR_MICROSOFT = 4,
};

struct SGfxMultisampleLevel
{
    uint32_t sampleCount = 0;
    uint32_t qualityLevels = 0;
};

struct SGfxCaps
{
    uint32_t maxTextureSize = 0;
    uint32_t maxAnisotropy = 0;
    uint32_t vendor = GFX_VENDOR_OTHER;
    // One entry per sample count from 0 to 31 the device supports for four-channel 8-bit colour.
    CVlmArray<SGfxMultisampleLevel> multisampleLevels;
};

// Counters that start at zero and only grow.
struct SGfxRenderStatistics
{
    uint32_t stateCalls = 0;
    // Binding tables sent, one per kind and call.
    uint32_t bindingTableCalls = 0;
    uint32_t deviceCalls = 0;
    uint32_t clears = 0;
    uint32_t drawCalls = 0;
    uint32_t primitives = 0;
    uint32_t bufferMaps = 0;
    uint32_t mappedBytes = 0;
    uint32_t textureUpdates = 0;
    uint32_t textureBytes = 0;
    uint32_t constantBufferUpdates = 0;
    uint32_t constantBufferBytes = 0;
};

struct SGfxSwapChainProperties
{
    SDL_Window* window = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bufferCount = 2;
    // 0 means GFX_FORMAT_B8G8R8A8_UNORM.
    EGfxFormat format = GFX_FORMAT_UNKNOWN;
    bool vsync = false;
};

// The back-buffer format a swap chain of these properties uses.
inline EGfxFormat GetSwapChainFormat(const SGfxSwapChainProperties& properties)
{
    return properties.format == GFX_FORMAT_UNKNOWN ? GFX_FORMAT_B8G8R8A8_UNORM : properties.format;
}

class CGfxSwapChain : public CGfxResource<CGfxSwapChain>
{
public:
    static constexpr EGfxResourceKind kKind = GFX_RESOURCE_SWAP_CHAIN;

    CGfxSwapChain(CGfxRenderTarget* backBuffer, const SGfxSwapChainProperties& properties)
        : m_backBuffer(backBuffer), m_properties(properties)
    {
    }

    // New size, format or vsync.
    virtual bool Recreate(const SGfxSwapChainProperties& properties) = 0;
    // Render thread: takes the swap chain for drawing, and lets it go again.
    virtual void Begin() = 0;
    virtual void End() = 0;
    // On the presenting thread, while the render thread holds the swap chain; false on failure.
    virtual bool Present() = 0;

    CGfxRenderTarget* GetBackBuffer() const { return m_backBuffer.Get(); }
    const SGfxSwapChainProperties& GetProperties() const { return m_properties; }
    // The copy the "vsync" command toggles; it takes effect at the next present.
    SGfxSwapChainProperties& GetProperties() { return m_properties; }

protected:
    CVlmPtr<CGfxRenderTarget> m_backBuffer;
    SGfxSwapChainProperties m_properties;
};

struct SGfxViewport
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
};

// A back end converts to left, top, x + width, y + height.
struct SGfxScissorRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One subresource. A cube's face selects it together with the mip level; every other kind uses the
// array slice.
struct SGfxPixelBufferData
{
    uint32_t mipLevel = 0;
    uint32_t face = 0;
    uint32_t reserved = 0;
    uint32_t arraySlice = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t byteSize = 0;
    const void* data = nullptr;
};

struct SGfxOffset
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

struct SGfxExtent
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
};

// All zero when the map failed.
struct SGfxMappedData
{
    void* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t depthPitch = 0;
};

enum EGfxMapMode : uint32_t
{
    GFX_MAP_READ = 0,
    GFX_MAP_WRITE = 1,
    GFX_MAP_WRITE_DISCARD = 2,
    GFX_MAP_WRITE_NO_OVERWRITE = 3,
    // Any other value: read and write.
};

// Map flag: fail instead of stalling.
constexpr uint32_t kGfxMapDoNotWait = 1;

enum EGfxQueryResult : uint32_t
{
    GFX_QUERY_READY = 0,
    // For timestamps also: the frame was disjoint.
    GFX_QUERY_FAILED = 1,
    GFX_QUERY_NOT_READY = 2,
};

enum EGfxTopology : uint32_t
{
    GFX_TOPOLOGY_POINT_LIST = 0,
    GFX_TOPOLOGY_LINE_LIST = 1,
    GFX_TOPOLOGY_LINE_LIST_ADJACENCY = 2,
    GFX_TOPOLOGY_LINE_STRIP = 3,
    GFX_TOPOLOGY_LINE_STRIP_ADJACENCY = 4,
    GFX_TOPOLOGY_TRIANGLE_LIST = 5,
    GFX_TOPOLOGY_TRIANGLE_LIST_ADJACENCY = 6,
    GFX_TOPOLOGY_TRIANGLE_STRIP = 7,
    GFX_TOPOLOGY_TRIANGLE_STRIP_ADJACENCY = 8,
    GFX_TOPOLOGY_PATCH_LIST = 9,
    GFX_TOPOLOGY_NONE = 10,
};

// Sizes of the binding tables the front-end render context keeps.
constexpr int kGfxConstantBufferSlots = 64;
constexpr int kGfxTextureSlots = 64;
constexpr int kGfxSamplerSlots = 64;
constexpr int kGfxBufferTextureSlots = 16;
constexpr int kGfxRWBufferTextureSlots = 16;

// ClearDepthStencil flags.
constexpr uint32_t kGfxClearDepth = 1;
constexpr uint32_t kGfxClearStencil = 2;

class CGfxRenderContextInterface;

// The device. Creation may be called from any thread; every creation fills out with a new object
// holding one reference, or leaves it empty after the back end logged why.
class CGfxMasterContextInterface
{
public:
    virtual ~CGfxMasterContextInterface() = default;

    // Called once, after Init succeeded; the caller owns the result.
    virtual CGfxRenderContextInterface* CreateRenderContext() = 0;
    // False leaves nothing to shut down.
    virtual bool Init(const SGfxInitProperties* properties) = 0;
    virtual void Shutdown() = 0;

    virtual void CreateSwapChain(CVlmPtr<CGfxSwapChain>& out, const SGfxSwapChainProperties& properties) = 0;
    virtual void CreateBlendState(CVlmPtr<CGfxBlendState>& out,
                                  const SGfxBlendStateProperties& properties) = 0;
    virtual void CreateDepthStencilState(CVlmPtr<CGfxDepthStencilState>& out,
                                         const SGfxDepthStencilStateProperties& properties) = 0;
    virtual void CreateRasterizerState(CVlmPtr<CGfxRasterizerState>& out,
                                       const SGfxRasterizerStateProperties& properties) = 0;
    virtual void CreateVertexBuffer(CVlmPtr<CGfxVertexBuffer>& out,
                                    const SGfxVertexBufferProperties& properties, const void* data,
                                    uint32_t dataSize) = 0;
    virtual void CreateIndexBuffer(CVlmPtr<CGfxIndexBuffer>& out, const SGfxIndexBufferProperties& properties,
                                   const void* data, uint32_t dataSize) = 0;
    virtual void CreateConstantBuffer(CVlmPtr<CGfxConstantBuffer>& out,
                                      const SGfxConstantBufferProperties& properties, const void* data,
                                      uint32_t dataSize) = 0;
    virtual void CreateBuffer(CVlmPtr<CGfxBuffer>& out, const SGfxBufferProperties& properties,
                              const void* data, uint32_t dataSize) = 0;
    virtual void CreatePixelBuffer(CVlmPtr<CGfxPixelBuffer>& out, const SGfxPixelBufferProperties& properties,
                                   const SGfxPixelBufferData* data, uint32_t count) = 0;
    virtual void CreateRenderTarget(CVlmPtr<CGfxRenderTarget>& out, CGfxPixelBuffer* pixelBuffer,
                                    const SGfxRenderTargetView& view) = 0;
    virtual void CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                               const SGfxTextureView& view) = 0;
    virtual void CreateBufferTexture(CVlmPtr<CGfxBufferTexture>& out, CGfxBuffer* buffer,
                                     const SGfxBufferTextureView& view) = 0;
    virtual void CreateRWBufferTexture(CVlmPtr<CGfxRWBufferTexture>& out, CGfxBuffer* buffer,
                                       const SGfxRWBufferTextureView& view) = 0;
    // Forgets the generated shader header so that it is built again.
    virtual void ResetShaderHeaderCache() = 0;
    virtual void CreateShaderState(CVlmPtr<CGfxShaderState>& out,
                                   const SGfxCreateShaderStateProperties& properties) = 0;
    // A negative anisotropy in the properties means the gfx system's current maximum.
    virtual void CreateSampler(CVlmPtr<CGfxSampler>& out, const SGfxSamplerProperties& properties) = 0;
    virtual void CreateFence(CVlmPtr<CGfxFence>& out) = 0;
    virtual void CreateOcclusionQuery(CVlmPtr<CGfxOcclusionQuery>& out, bool flag, bool predicate) = 0;
    virtual void CreateTimeStamp(CVlmPtr<CGfxTimeStamp>& out) = 0;
    virtual void GetCaps(SGfxCaps& caps) = 0;

    // Set by the front end before Init.
    bool m_gfxDebug = false;
    bool m_nsight = false;
};

// The command stream. Every operation runs on the render thread.
class CGfxRenderContextInterface
{
public:
    virtual ~CGfxRenderContextInterface() = default;

    virtual void SetRenderTargets(CGfxRenderTarget* const* targets, uint32_t count,
                                  CGfxRenderTarget* depth) = 0;
    virtual void ClearRenderTarget(CGfxRenderTarget* target, const float color[4]) = 0;
    virtual void ClearDepthStencil(CGfxRenderTarget* depth, float depthValue, uint8_t stencil,
                                   uint32_t flags) = 0;
    // Null offsets: all 0; null strides: each buffer's own stride.
    virtual void SetVertexBuffers(uint32_t firstSlot, CGfxVertexBuffer* const* buffers, uint32_t count,
                                  const uint32_t* offsets, const uint32_t* strides) = 0;
    virtual void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset) = 0;
    virtual void SetPrimitiveTopology(EGfxTopology topology, uint32_t controlPoints) = 0;
    virtual void SetConstantBuffers(CGfxShaderState* shaderState, CGfxConstantBuffer* const* table) = 0;
    virtual void SetTexturesAndSamplers(CGfxShaderState* shaderState, CGfxTexture* const* textures,
                                        bool texturesChanged, CGfxSampler* const* samplers,
                                        bool samplersChanged) = 0;
    virtual void SetBufferTextures(CGfxShaderState* shaderState, CGfxBufferTexture* const* table) = 0;
    virtual void SetRWBufferTextures(CGfxShaderState* shaderState, CGfxRWBufferTexture* const* table) = 0;
    virtual void SetBlendState(CGfxBlendState* state, const float factor[4], uint32_t sampleMask) = 0;
    virtual void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference) = 0;
    virtual void SetRasterizerState(CGfxRasterizerState* state) = 0;
    virtual void SetViewports(const SGfxViewport* viewports, uint32_t count) = 0;
    virtual void SetScissorRects(const SGfxScissorRect* rects, uint32_t count) = 0;
    virtual void SetShaderState(CGfxShaderState* shaderState) = 0;
    virtual void UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t byteSize,
                                    uint32_t byteOffset) = 0;
    virtual void UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t byteSize,
                                   uint32_t byteOffset) = 0;
    // Replaces the whole contents.
    virtual void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t byteSize) = 0;
    virtual void UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t byteSize,
                              uint32_t byteOffset) = 0;
    // Null on failure.
    virtual void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t byteOffset, uint32_t byteSize,
                                  EGfxMapMode mode, uint32_t flags) = 0;
    virtual bool UnmapVertexBuffer(CGfxVertexBuffer* buffer) = 0;
    virtual void* MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset, uint32_t byteSize,
                                 EGfxMapMode mode, uint32_t flags) = 0;
    virtual bool UnmapIndexBuffer(CGfxIndexBuffer* buffer) = 0;
    virtual void* MapBuffer(CGfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode mode,
                            uint32_t flags) = 0;
    virtual bool UnmapBuffer(CGfxBuffer* buffer) = 0;
    virtual void CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source,
                                        uint32_t byteSize, uint32_t destinationOffset,
                                        uint32_t sourceOffset) = 0;
    virtual void CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source,
                                       uint32_t byteSize, uint32_t destinationOffset,
                                       uint32_t sourceOffset) = 0;
    virtual void CopyBufferRegion(CGfxBuffer* destination, CGfxBuffer* source, uint32_t byteSize,
                                  uint32_t destinationOffset, uint32_t sourceOffset) = 0;
    virtual void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& data,
                               const SGfxOffset& offset, const SGfxExtent& extent, uint32_t rowPitch,
                               uint32_t slicePitch) = 0;
    virtual SGfxMappedData& MapTexture(SGfxMappedData& mapped, CGfxTexture* texture, EGfxMapMode mode,
                                       const SGfxPixelBufferData& subresource, uint32_t flags) = 0;
    virtual void UnmapTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource) = 0;
    virtual void CopyTextureRegion(CGfxTexture* destination, const SGfxOffset& destinationOffset,
                                   const SGfxPixelBufferData& destinationSubresource, CGfxTexture* source,
                                   const SGfxOffset& sourceOffset,
                                   const SGfxPixelBufferData& sourceSubresource,
                                   const SGfxExtent& extent) = 0;
    virtual void CopyTexture(CGfxTexture* destination, CGfxTexture* source) = 0;
    // The source is multisampled; the destination's format is used.
    virtual void ResolveTexture(CGfxTexture* destination, const SGfxPixelBufferData& destinationSubresource,
                                CGfxTexture* source, const SGfxPixelBufferData& sourceSubresource) = 0;
    virtual void Draw(uint32_t vertexCount, uint32_t firstVertex) = 0;
    virtual void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) = 0;
    virtual void DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t firstVertex,
                               uint32_t firstInstance) = 0;
    virtual void DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount,
                                      uint32_t firstIndex, int32_t baseVertex, uint32_t firstInstance) = 0;
    virtual void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) = 0;
    virtual void SignalFence(CGfxFence* fence) = 0;
    // Never waits.
    virtual bool IsFenceSignalled(CGfxFence* fence) = 0;
    virtual void WaitForFence(CGfxFence* fence) = 0;
    virtual void BeginOcclusionQuery(CGfxOcclusionQuery* query) = 0;
    virtual void EndOcclusionQuery(CGfxOcclusionQuery* query) = 0;
    // Without wait never blocks and answers GFX_QUERY_NOT_READY while the device has no result.
    virtual EGfxQueryResult GetOcclusionQueryResult(CGfxOcclusionQuery* query, uint64_t& samples,
                                                    bool wait) = 0;
    // Draws are skipped while the query result equals the opposite of value.
    virtual void BeginPredication(CGfxOcclusionQuery* query, bool value) = 0;
    // The query is ignored.
    virtual void EndPredication(CGfxOcclusionQuery* query) = 0;
    virtual void WriteTimeStamp(CGfxTimeStamp* timeStamp) = 0;
    virtual EGfxQueryResult GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks, uint64_t& frequency,
                                               bool wait) = 0;
    // Back-end housekeeping, then destroys every resource queued in the set.
    virtual void EndFrame(SGfxReleaseLists& releaseLists) = 0;
    virtual void EndTimeStampFrame() = 0;
    // OpenGL makes the swap chain's context current here and applies its default state again.
    virtual void SetCurrentSwapChain(CGfxSwapChain* swapChain) = 0;

    CGfxSwapChain* GetCurrentSwapChain() const { return m_currentSwapChain.Get(); }

    CVlmPtr<CGfxSwapChain> m_currentSwapChain;
    SGfxRenderStatistics m_statistics;
};
