// The null back end: a device that creates plain resource objects holding their descriptions,
// accepts every command without drawing, and always presents successfully.
#pragma once

#include "vlm_gfx2/gfx_interfaces.h"

// Render target that only remembers its pixel buffer and view, so code asking a target for its
// pixel buffer works without a device.
class CGfxNullRenderTarget : public CGfxRenderTarget
{
public:
    CGfxNullRenderTarget(CGfxPixelBuffer* pixelBuffer, const SGfxRenderTargetView& view)
        : m_pixelBuffer(pixelBuffer), m_view(view)
    {
    }

    CGfxPixelBuffer* GetPixelBuffer() const override { return m_pixelBuffer.Get(); }
    const SGfxRenderTargetView& GetView() const { return m_view; }

private:
    // Holds a reference, so the pixel buffer stays alive when the creator's pointer goes, as in
    // CreateSwapChain.
    CVlmPtr<CGfxPixelBuffer> m_pixelBuffer;
    SGfxRenderTargetView m_view;
};

// Texture made up of a pixel buffer, a view and the inherited format, which is why Swap can
// exchange it member by member.
class CGfxNullTexture : public CGfxTexture
{
public:
    // pixelBuffer may be null; the format then comes from the view alone.
    CGfxNullTexture(CGfxPixelBuffer* pixelBuffer, const SGfxTextureView& view);

    // Works only between two null textures; with another type it does nothing.
    void Swap(CGfxTexture& other) override;

    // Null for a texture created without a pixel buffer.
    CGfxPixelBuffer* GetPixelBuffer() const override { return m_pixelBuffer.Get(); }
    const SGfxTextureView& GetView() const { return m_view; }

private:
    // Swapped together with the view, since the view describes this pixel buffer.
    CVlmPtr<CGfxPixelBuffer> m_pixelBuffer;
    SGfxTextureView m_view;
};

// The constructors are the base class's; what this adds is a Swap that leaves both samplers as
// they are.
class CGfxNullSampler : public CGfxSampler
{
public:
    using CGfxSampler::CGfxSampler;
    // There is no device sampler to exchange.
    void Swap(CGfxSampler&) override {}
};

// Swap chain without a surface to show: its back buffer is an ordinary null render target made by
// CreateSwapChain, and the per-frame calls have nothing to do.
class CGfxNullSwapChain : public CGfxSwapChain
{
public:
    using CGfxSwapChain::CGfxSwapChain;
    // Reports success without building anything, so the back buffer keeps the size it was created
    // with.
    bool Recreate(const SGfxSwapChainProperties&) override { return true; }
    void Begin() override {}
    void End() override {}
    bool Present() override { return true; }
};

// Factory of the null device. It adds no fields, so Init and Shutdown have nothing to set up or
// tear down and the Create methods don't depend on them.
class CGfxNullMasterContext : public CGfxMasterContextInterface
{
public:
    // Each call makes a new context, owned by the caller.
    CGfxRenderContextInterface* CreateRenderContext() override;
    // The properties are not read, so null is accepted.
    bool Init(const SGfxInitProperties*) override { return true; }
    void Shutdown() override {}

    // Also creates the pixel buffer and render target that serve as the back buffer, through the
    // methods below.
    void CreateSwapChain(CVlmPtr<CGfxSwapChain>& out, const SGfxSwapChainProperties& properties) override;
    void CreateBlendState(CVlmPtr<CGfxBlendState>& out, const SGfxBlendStateProperties& properties) override;
    void CreateDepthStencilState(CVlmPtr<CGfxDepthStencilState>& out,
                                 const SGfxDepthStencilStateProperties& properties) override;
    void CreateRasterizerState(CVlmPtr<CGfxRasterizerState>& out,
                               const SGfxRasterizerStateProperties& properties) override;
    // data may be null here and in the other buffer methods: neither it nor dataSize is read.
    void CreateVertexBuffer(CVlmPtr<CGfxVertexBuffer>& out, const SGfxVertexBufferProperties& properties,
                            const void* data, uint32_t dataSize) override;
    void CreateIndexBuffer(CVlmPtr<CGfxIndexBuffer>& out, const SGfxIndexBufferProperties& properties,
                           const void* data, uint32_t dataSize) override;
    void CreateConstantBuffer(CVlmPtr<CGfxConstantBuffer>& out,
                              const SGfxConstantBufferProperties& properties, const void* data,
                              uint32_t dataSize) override;
    void CreateBuffer(CVlmPtr<CGfxBuffer>& out, const SGfxBufferProperties& properties, const void* data,
                      uint32_t dataSize) override;
    void CreatePixelBuffer(CVlmPtr<CGfxPixelBuffer>& out, const SGfxPixelBufferProperties& properties,
                           const SGfxPixelBufferData* data, uint32_t count) override;
    // The target keeps a reference to pixelBuffer, so the caller may drop its own pointer
    // afterwards.
    void CreateRenderTarget(CVlmPtr<CGfxRenderTarget>& out, CGfxPixelBuffer* pixelBuffer,
                            const SGfxRenderTargetView& view) override;
    void CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                       const SGfxTextureView& view) override;
    void CreateBufferTexture(CVlmPtr<CGfxBufferTexture>& out, CGfxBuffer* buffer,
                             const SGfxBufferTextureView& view) override;
    void CreateRWBufferTexture(CVlmPtr<CGfxRWBufferTexture>& out, CGfxBuffer* buffer,
                               const SGfxRWBufferTextureView& view) override;
    // Shader states are made without loading any source, so there are no headers to forget.
    void ResetShaderHeaderCache() override {}
    // The result is a default CGfxShaderState, whatever the properties ask for.
    void CreateShaderState(CVlmPtr<CGfxShaderState>& out,
                           const SGfxCreateShaderStateProperties& properties) override;
    void CreateSampler(CVlmPtr<CGfxSampler>& out, const SGfxSamplerProperties& properties) override;
    // Fences carry no progress here; the render context reports each of them as signalled.
    void CreateFence(CVlmPtr<CGfxFence>& out) override;
    // flag and predicate are only passed on to the query object; the render context later answers
    // GFX_QUERY_FAILED for it.
    void CreateOcclusionQuery(CVlmPtr<CGfxOcclusionQuery>& out, bool flag, bool predicate) override;
    void CreateTimeStamp(CVlmPtr<CGfxTimeStamp>& out) override;
    // The capabilities stay as the caller filled them.
    void GetCaps(SGfxCaps&) override {}
};

// Command sink of the null device. Nothing is recorded, so calls may come in any order, and those
// that return a value give a fixed answer: buffer maps give null, unmaps succeed, fences count as
// signalled and queries fail.
class CGfxNullRenderContext : public CGfxRenderContextInterface
{
public:
    // Bindings aren't remembered here; CGfxRenderContext keeps its own copy to filter repeated
    // calls, so that filtering works the same over this back end.
    void SetRenderTargets(CGfxRenderTarget* const*, uint32_t, CGfxRenderTarget*) override {}
    void ClearRenderTarget(CGfxRenderTarget*, const float[4]) override {}
    void ClearDepthStencil(CGfxRenderTarget*, float, uint8_t, uint32_t) override {}
    void SetVertexBuffers(uint32_t, CGfxVertexBuffer* const*, uint32_t, const uint32_t*,
                          const uint32_t*) override
    {
    }
    void SetIndexBuffer(CGfxIndexBuffer*, uint32_t) override {}
    void SetPrimitiveTopology(EGfxTopology, uint32_t) override {}
    void SetConstantBuffers(CGfxShaderState*, CGfxConstantBuffer* const*) override {}
    void SetTexturesAndSamplers(CGfxShaderState*, CGfxTexture* const*, bool, CGfxSampler* const*,
                                bool) override
    {
    }
    void SetBufferTextures(CGfxShaderState*, CGfxBufferTexture* const*) override {}
    void SetRWBufferTextures(CGfxShaderState*, CGfxRWBufferTexture* const*) override {}
    void SetBlendState(CGfxBlendState*, const float[4], uint32_t) override {}
    void SetDepthStencilState(CGfxDepthStencilState*, uint32_t) override {}
    void SetRasterizerState(CGfxRasterizerState*) override {}
    void SetViewports(const SGfxViewport*, uint32_t) override {}
    void SetScissorRects(const SGfxScissorRect*, uint32_t) override {}
    void SetShaderState(CGfxShaderState*) override {}
    // The source is not read, here or in the other updates, so its pointer and range don't matter.
    void UpdateVertexBuffer(CGfxVertexBuffer*, const void*, uint32_t, uint32_t) override {}
    void UpdateIndexBuffer(CGfxIndexBuffer*, const void*, uint32_t, uint32_t) override {}
    void UpdateConstantBuffer(CGfxConstantBuffer*, const void*, uint32_t) override {}
    void UpdateBuffer(CGfxBuffer*, const void*, uint32_t, uint32_t) override {}
    // No memory behind the buffers: callers skip their copies.
    void* MapVertexBuffer(CGfxVertexBuffer*, uint32_t, uint32_t, EGfxMapMode, uint32_t) override
    {
        return nullptr;
    }
    // Succeeds although the map gave null, so paired map and unmap calls need no special case.
    bool UnmapVertexBuffer(CGfxVertexBuffer*) override { return true; }
    void* MapIndexBuffer(CGfxIndexBuffer*, uint32_t, uint32_t, EGfxMapMode, uint32_t) override
    {
        return nullptr;
    }
    bool UnmapIndexBuffer(CGfxIndexBuffer*) override { return true; }
    void* MapBuffer(CGfxBuffer*, uint32_t, uint32_t, EGfxMapMode, uint32_t) override { return nullptr; }
    bool UnmapBuffer(CGfxBuffer*) override { return true; }
    void CopyVertexBufferRegion(CGfxVertexBuffer*, CGfxVertexBuffer*, uint32_t, uint32_t, uint32_t) override
    {
    }
    void CopyIndexBufferRegion(CGfxIndexBuffer*, CGfxIndexBuffer*, uint32_t, uint32_t, uint32_t) override {}
    void CopyBufferRegion(CGfxBuffer*, CGfxBuffer*, uint32_t, uint32_t, uint32_t) override {}
    void UpdateTexture(CGfxTexture*, const SGfxPixelBufferData&, const SGfxOffset&, const SGfxExtent&,
                       uint32_t, uint32_t) override
    {
    }
    // Returns the caller's own object by reference, so the result lives as long as that argument.
    SGfxMappedData& MapTexture(SGfxMappedData& mapped, CGfxTexture*, EGfxMapMode, const SGfxPixelBufferData&,
                               uint32_t) override
    {
        // Reset to its default, so nothing left over from an earlier map is mistaken for this
        // one's memory.
        mapped = SGfxMappedData();
        return mapped;
    }
    void UnmapTexture(CGfxTexture*, const SGfxPixelBufferData&) override {}
    void CopyTextureRegion(CGfxTexture*, const SGfxOffset&, const SGfxPixelBufferData&, CGfxTexture*,
                           const SGfxOffset&, const SGfxPixelBufferData&, const SGfxExtent&) override
    {
    }
    void CopyTexture(CGfxTexture*, CGfxTexture*) override {}
    void ResolveTexture(CGfxTexture*, const SGfxPixelBufferData&, CGfxTexture*,
                        const SGfxPixelBufferData&) override
    {
    }
    // CGfxRenderContext counts a draw before passing it on, so its statistics still work with
    // nothing drawn.
    void Draw(uint32_t, uint32_t) override {}
    void DrawIndexed(uint32_t, uint32_t, int32_t) override {}
    void DrawInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void DrawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {}
    void Dispatch(uint32_t, uint32_t, uint32_t) override {}
    void SignalFence(CGfxFence*) override {}
    // True even for a fence that was not signalled: no work is pending, so a loop polling it ends
    // at once.
    bool IsFenceSignalled(CGfxFence*) override { return true; }
    void WaitForFence(CGfxFence*) override {}
    void BeginOcclusionQuery(CGfxOcclusionQuery*) override {}
    void EndOcclusionQuery(CGfxOcclusionQuery*) override {}
    // No device, no result: failed, also when asked to wait.
    EGfxQueryResult GetOcclusionQueryResult(CGfxOcclusionQuery*, uint64_t&, bool) override
    {
        return GFX_QUERY_FAILED;
    }
    void BeginPredication(CGfxOcclusionQuery*, bool) override {}
    void EndPredication(CGfxOcclusionQuery*) override {}
    void WriteTimeStamp(CGfxTimeStamp*) override {}
    // Fails as the occlusion query does and leaves both output values untouched, so callers must
    // check the result before reading them.
    EGfxQueryResult GetTimeStampResult(CGfxTimeStamp*, uint64_t&, uint64_t&, bool) override
    {
        return GFX_QUERY_FAILED;
    }
    // Not empty like its neighbours: it deletes the released resources handed in, which would
    // otherwise pile up.
    void EndFrame(SGfxReleaseLists& releaseLists) override;
    void EndTimeStampFrame() override {}
    // CGfxRenderContext has already stored the swap chain in the interface's m_currentSwapChain
    // before this call.
    void SetCurrentSwapChain(CGfxSwapChain*) override {}
};
