// CGfxDX11RenderContext: carries the front end's commands out on the Direct3D 11 immediate context.
// It binds the binding tables through the shader state's slot lists, skips shaders already bound,
// stages short constant updates through a scratch area and pools the timestamp-disjoint queries.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_gfx2/DX11/gfx_dx11_resources.h"
#include "vlm_gfx2/gfx_interfaces.h"

class CGfxDX11MasterContext;
class CGfxDX11ShaderState;

// The room of the constant-update scratch area: the largest constant buffer.
constexpr uint32_t kGfxDX11ScratchBytes = 65536;

// The Direct3D topology of an engine topology; patch lists take their control-point count.
D3D11_PRIMITIVE_TOPOLOGY GetDX11Topology(EGfxTopology topology, uint32_t controlPoints);

// Apart from the constructor, the destructor and GetDisjointPool, the public methods override the
// interface, so callers need no Direct3D types. A Direct3D 11 device context is not thread-safe,
// so calls must not overlap between threads.
class CGfxDX11RenderContext : public CGfxRenderContextInterface
{
public:
    CGfxDX11RenderContext(CGfxDX11MasterContext* master, ID3D11DeviceContext* context);
    ~CGfxDX11RenderContext() override;

    void SetRenderTargets(CGfxRenderTarget* const* targets, uint32_t count, CGfxRenderTarget* depth) override;
    void ClearRenderTarget(CGfxRenderTarget* target, const float color[4]) override;
    void ClearDepthStencil(CGfxRenderTarget* depth, float depthValue, uint8_t stencil,
                           uint32_t flags) override;
    // The three arrays run in parallel: entry i describes slot firstSlot + i. With firstSlot 2 and
    // count 3, entries 0 to 2 describe slots 2 to 4.
    void SetVertexBuffers(uint32_t firstSlot, CGfxVertexBuffer* const* buffers, uint32_t count,
                          const uint32_t* offsets, const uint32_t* strides) override;
    void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset) override;
    void SetPrimitiveTopology(EGfxTopology topology, uint32_t controlPoints) override;
    // The table comes without a length, so how much of it may be read has to follow from the
    // shader state passed with it.
    void SetConstantBuffers(CGfxShaderState* shaderState, CGfxConstantBuffer* const* table) override;
    void SetTexturesAndSamplers(CGfxShaderState* shaderState, CGfxTexture* const* textures,
                                bool texturesChanged, CGfxSampler* const* samplers,
                                bool samplersChanged) override;
    void SetBufferTextures(CGfxShaderState* shaderState, CGfxBufferTexture* const* table) override;
    // Direct3D 11 does not keep a resource bound for reading and for unordered access at once, so
    // the order of this call and SetBufferTextures matters when both tables name the same memory.
    void SetRWBufferTextures(CGfxShaderState* shaderState, CGfxRWBufferTexture* const* table) override;
    // The factor decays to a pointer, so the compiler does not check that four floats are there.
    // Each mask bit stands for one sample; 0xFFFFFFFF lets them all through.
    void SetBlendState(CGfxBlendState* state, const float factor[4], uint32_t sampleMask) override;
    void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference) override;
    void SetRasterizerState(CGfxRasterizerState* state) override;
    // Direct3D 11 replaces the whole set of viewports at once: after a call with four, a call with
    // one leaves only index 0 enabled.
    void SetViewports(const SGfxViewport* viewports, uint32_t count) override;
    void SetScissorRects(const SGfxScissorRect* rects, uint32_t count) override;
    void SetShaderState(CGfxShaderState* shaderState) override;
    void UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t byteSize,
                            uint32_t byteOffset) override;
    void UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t byteSize,
                           uint32_t byteOffset) override;
    // There is no offset because Direct3D 11.0 cannot update part of a constant buffer. It reads
    // the buffer's full size from the source, so 20 bytes given for a 32-byte buffer would be
    // overrun by 12 if they were not staged first.
    void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t byteSize) override;
    void UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t byteSize, uint32_t byteOffset) override;
    void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode mode,
                          uint32_t flags) override;
    // Direct3D's own Unmap returns nothing, so the result here cannot be a device error code.
    bool UnmapVertexBuffer(CGfxVertexBuffer* buffer) override;
    void* MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode mode,
                         uint32_t flags) override;
    bool UnmapIndexBuffer(CGfxIndexBuffer* buffer) override;
    void* MapBuffer(CGfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode mode,
                    uint32_t flags) override;
    bool UnmapBuffer(CGfxBuffer* buffer) override;
    void CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source, uint32_t byteSize,
                                uint32_t destinationOffset, uint32_t sourceOffset) override;
    void CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source, uint32_t byteSize,
                               uint32_t destinationOffset, uint32_t sourceOffset) override;
    void CopyBufferRegion(CGfxBuffer* destination, CGfxBuffer* source, uint32_t byteSize,
                          uint32_t destinationOffset, uint32_t sourceOffset) override;
    void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& data, const SGfxOffset& offset,
                       const SGfxExtent& extent, uint32_t rowPitch, uint32_t slicePitch) override;
    // The driver may pad rows, so step through mapped memory by the reported pitch, not by width
    // times pixel size.
    SGfxMappedData& MapTexture(SGfxMappedData& mapped, CGfxTexture* texture, EGfxMapMode mode,
                               const SGfxPixelBufferData& subresource, uint32_t flags) override;
    void UnmapTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource) override;
    void CopyTextureRegion(CGfxTexture* destination, const SGfxOffset& destinationOffset,
                           const SGfxPixelBufferData& destinationSubresource, CGfxTexture* source,
                           const SGfxOffset& sourceOffset, const SGfxPixelBufferData& sourceSubresource,
                           const SGfxExtent& extent) override;
    void CopyTexture(CGfxTexture* destination, CGfxTexture* source) override;
    // Neither side takes a region, so whole subresources are resolved. Direct3D expects a
    // multisampled source and a single-sampled destination.
    void ResolveTexture(CGfxTexture* destination, const SGfxPixelBufferData& destinationSubresource,
                        CGfxTexture* source, const SGfxPixelBufferData& sourceSubresource) override;
    void Draw(uint32_t vertexCount, uint32_t firstVertex) override;
    // The base vertex is signed and is added to each index after it is fetched: index 5 with base
    // -2 reads vertex 3.
    void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) override;
    void DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t firstVertex,
                       uint32_t firstInstance) override;
    void DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount, uint32_t firstIndex,
                              int32_t baseVertex, uint32_t firstInstance) override;
    // These are thread groups, not threads: 4 x 2 x 1 groups of an 8 x 8 x 1 shader run 8 * 64 =
    // 512 threads.
    void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override;
    // Direct3D 11 batches commands, so a fence can stay pending until something flushes the
    // context.
    void SignalFence(CGfxFence* fence) override;
    bool IsFenceSignalled(CGfxFence* fence) override;
    void WaitForFence(CGfxFence* fence) override;
    void BeginOcclusionQuery(CGfxOcclusionQuery* query) override;
    void EndOcclusionQuery(CGfxOcclusionQuery* query) override;
    // Without wait the count may not have arrived yet, so check the returned result before using
    // samples.
    EGfxQueryResult GetOcclusionQueryResult(CGfxOcclusionQuery* query, uint64_t& samples, bool wait) override;
    void BeginPredication(CGfxOcclusionQuery* query, bool value) override;
    void EndPredication(CGfxOcclusionQuery* query) override;
    void WriteTimeStamp(CGfxTimeStamp* timeStamp) override;
    // Ticks mean nothing without the frequency: 25,000 ticks apart at 25,000,000 per second is 1
    // ms.
    EGfxQueryResult GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks, uint64_t& frequency,
                                       bool wait) override;
    void EndFrame(SGfxReleaseLists& releaseLists) override;
    // A disjoint query covers only the time stamps issued between its begin and its end, so the
    // frame's last WriteTimeStamp has to come before this.
    void EndTimeStampFrame() override;
    // Presentation needs nothing of the context on Direct3D 11.
    void SetCurrentSwapChain(CGfxSwapChain* swapChain) override;

    // The pool of disjoint queries, for the tools and the tests.
    const CVlmArray<CVlmPtr<CGfxDX11TimeStampDisjoint>>& GetDisjointPool() const { return m_disjointPool; }

private:
    // No byte size is taken, because Direct3D 11 maps a buffer as a whole; the offset can only
    // move the pointer within that mapping.
    void* MapDX11Buffer(ID3D11Buffer* buffer, uint32_t byteOffset, EGfxMapMode mode, uint32_t flags);
    void UpdateDX11Buffer(ID3D11Buffer* buffer, const void* data, uint32_t byteSize, uint32_t byteOffset);
    void CopyDX11BufferRegion(ID3D11Buffer* destination, ID3D11Buffer* source, uint32_t byteSize,
                              uint32_t destinationOffset, uint32_t sourceOffset);
    // One disjoint query can bracket many time stamps, so a frame needs just one, kept in
    // m_frameDisjoint.
    CGfxDX11TimeStampDisjoint* GetFrameTimeStampDisjoint();
    // Counts one device call per use, so each call on the context needs its own Count() or the
    // statistics drift.
    void Count() { ++m_statistics.deviceCalls; }

    CGfxDX11MasterContext* m_master;
    ID3D11DeviceContext* m_context;
    // This and the four pointers below mirror what is bound on the context. Shader or layout
    // changes made by another route leave them stale, and a needed bind could then be skipped.
    CGfxShaderState* m_lastShaderState = nullptr;
    ID3D11VertexShader* m_vertexShader = nullptr;
    ID3D11PixelShader* m_pixelShader = nullptr;
    ID3D11ComputeShader* m_computeShader = nullptr;
    // Tracked apart from the vertex shader, since two shader states can share that shader and
    // still differ in layout.
    ID3D11InputLayout* m_inputLayout = nullptr;
    // Like m_master and m_context it has no initializer, so the constructor must set it. As a raw
    // pointer it is not freed implicitly.
    uint8_t* m_scratch;
    CVlmPtr<CGfxDX11TimeStampDisjoint> m_frameDisjoint;
    // Query results arrive after the GPU has caught up, often frames later, so a disjoint query
    // must not be reused while its time stamps are still unread.
    CVlmArray<CVlmPtr<CGfxDX11TimeStampDisjoint>> m_disjointPool;
};
