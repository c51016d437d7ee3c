// CGfxMasterContext: the one graphics system object of the process. It wraps the chosen back end,
// owns the front-end render context and the render thread, keeps the default states, the release
// lists of dying resources, the capabilities, the main swap chain and the maximum anisotropy, and
// is the device-independent entry point for creating resources.
#pragma once

#include "vlm_core/vlm_string.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_interfaces.h"
#include "vlm_gfx2/gfx_release.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gfx2/gfx_texture.h"
#include "vlm_gfx2/vlm_resource_cache.h"

#include <atomic>
#include <cstdint>

class CGfxRenderContext;

constexpr uint32_t kGfxDefaultMaxAnisotropy = 16;

using CGfxBlendStateCache = CVlmResourceCache<CGfxBlendState, SGfxBlendStateProperties>;
using CGfxDepthStencilStateCache = CVlmResourceCache<CGfxDepthStencilState, SGfxDepthStencilStateProperties>;
using CGfxRasterizerStateCache = CVlmResourceCache<CGfxRasterizerState, SGfxRasterizerStateProperties>;
using CGfxSamplerCache = CVlmResourceCache<CGfxSampler, SGfxSamplerProperties>;

// The process-wide state caches, made on first use and living until the process ends.
CGfxBlendStateCache& GetBlendStateCache();
CGfxDepthStencilStateCache& GetDepthStencilStateCache();
CGfxRasterizerStateCache& GetRasterizerStateCache();
CGfxSamplerCache& GetSamplerCache();

// Builds the gfx system around the back end and initialises it; false, with no gfx system left,
// when the back end's Init fails. The back end is not deleted either way.
bool CreateGfxSystem(CGfxMasterContextInterface* backEnd, const SGfxInitProperties& properties);

class CGfxMasterContext
{
public:
    // Publishes the object as the process's gfx system.
    CGfxMasterContext(CGfxMasterContextInterface* backEnd, EGfxRenderType renderType);
    ~CGfxMasterContext();
    CGfxMasterContext(const CGfxMasterContext&) = delete;
    CGfxMasterContext& operator=(const CGfxMasterContext&) = delete;

    bool Init(const SGfxInitProperties& properties);
    // Runs the deferred gfx work queued so far; after a successful Init.
    void StartDeferredCalls();
    // Ends the deferred work, the render thread and every resource still queued, then the back end.
    void Shutdown();

    // The process's gfx system, or null.
    static CGfxMasterContext* Get();

    CVlmPtr<CGfxSwapChain> CreateSwapChain(const SGfxSwapChainProperties& properties);
    CVlmPtr<CGfxPixelBuffer> CreatePixelBuffer(const SGfxPixelBufferProperties& properties,
                                               const SGfxPixelBufferData* data, uint32_t count);
    // A render target on a new pixel buffer without data, which the render target keeps alive.
    CVlmPtr<CGfxRenderTarget> CreateRenderTargetWithBuffer(const SGfxPixelBufferProperties& properties,
                                                           const SGfxRenderTargetView& view);
    // A D24_UNORM_S8_UINT depth-stencil target.
    CVlmPtr<CGfxRenderTarget> CreateDepthTarget(uint32_t width, uint32_t height, uint32_t sampleCount);
    // Textures made in code are cached under their name; an empty name gets a generated one.
    CVlmPtr<CGfxTexture> CreateTexture(const SGfxPixelBufferProperties& properties,
                                       const SGfxPixelBufferData* data, uint32_t count,
                                       const SGfxTextureView& view, const CString& name);
    CVlmPtr<CGfxVertexBuffer> CreateVertexBuffer(const SGfxVertexBufferProperties& properties,
                                                 const void* data, uint32_t dataSize);
    CVlmPtr<CGfxIndexBuffer> CreateIndexBuffer(const SGfxIndexBufferProperties& properties, const void* data,
                                               uint32_t dataSize);
    CVlmPtr<CGfxConstantBuffer> CreateConstantBuffer(const SGfxConstantBufferProperties& properties,
                                                     const void* data, uint32_t dataSize);
    // A buffer the device fills through updates.
    CVlmPtr<CGfxConstantBuffer> CreateConstantBufferOfSize(uint32_t byteSize);

    // The shared state for equal properties, created through the back end on the first request.
    CVlmPtr<CGfxBlendState> GetBlendState(const SGfxBlendStateProperties& properties);
    CVlmPtr<CGfxDepthStencilState> GetDepthStencilState(const SGfxDepthStencilStateProperties& properties);
    CVlmPtr<CGfxRasterizerState> GetRasterizerState(const SGfxRasterizerStateProperties& properties);
    CVlmPtr<CGfxSampler> GetSampler(const SGfxSamplerProperties& properties);
    CVlmPtr<CGfxShaderState> GetShaderState(const SGfxCreateShaderStateProperties& properties);

    // The cached effect of a shader file, made on the first request; empty on failure, which is
    // not cached.
    CVlmPtr<CGfxEffect> GetEffect(const char* shaderFile, const char* effect,
                                  const SGfxInputLayoutElement* inputLayout, uint32_t inputLayoutCount,
                                  const CVlmArray<CString>& defines);
    // The cached texture of an image file, loaded on the first request; empty when it cannot be
    // loaded, and then the next request tries the file again.
    CVlmPtr<CGfxTexture> GetTexture(const SGfxGetTextureProperties& properties);
    CVlmPtr<CGfxTexture> GetTexture(const char* path, bool srgb);

    // Recreates every cached sampler for the new level; holders keep their sampler objects. Any
    // thread; back ends read the level as they make a sampler.
    void SetMaxAnisotropy(uint32_t level);
    uint32_t GetMaxAnisotropy() const { return m_maxAnisotropy.load(); }

    // Queues a resource whose last reference went.
    void QueueReleasedResource(EGfxResourceKind kind, CVlmResource* resource);
    // Render thread: hands what was released so far to the back end's end of frame, which
    // destroys it.
    void EndFrame();

    CGfxMasterContextInterface* GetBackEnd() const { return m_backEnd; }
    CGfxRenderContext* GetRenderContext() const { return m_renderContext; }
    CGfxRenderThread& GetRenderThread() { return m_renderThread; }
    CGfxBlendState* GetDefaultBlendState() const { return m_defaultBlendState.Get(); }
    CGfxDepthStencilState* GetDefaultDepthStencilState() const { return m_defaultDepthStencilState.Get(); }
    CGfxRasterizerState* GetDefaultRasterizerState() const { return m_defaultRasterizerState.Get(); }
    const SGfxCaps& GetCaps() const { return m_caps; }
    EGfxRenderType GetRenderType() const { return m_renderType; }
    CGfxSwapChain* GetMainSwapChain() const { return m_mainSwapChain.Get(); }
    void SetMainSwapChain(CGfxSwapChain* swapChain) { m_mainSwapChain = swapChain; }

private:
    void DrainReleasedResources();

    CGfxMasterContextInterface* m_backEnd;
    CGfxRenderContext* m_renderContext = nullptr;
    CGfxRenderThread m_renderThread;
    CVlmPtr<CGfxBlendState> m_defaultBlendState;
    CVlmPtr<CGfxDepthStencilState> m_defaultDepthStencilState;
    CVlmPtr<CGfxRasterizerState> m_defaultRasterizerState;
    SGfxReleaseLists m_releaseLists;
    // The lists being destroyed while further resources are released into m_releaseLists.
    SGfxReleaseLists m_drainingLists;
    SGfxCaps m_caps;
    CVlmPtr<CGfxSwapChain> m_mainSwapChain;
    EGfxRenderType m_renderType;
    std::atomic<uint32_t> m_maxAnisotropy{kGfxDefaultMaxAnisotropy};
    // Counts the changes of the level: a sampler made across one is made again before it is stored.
    std::atomic<uint32_t> m_anisotropyChanges{0};
    CGfxDeferredCallRunner* m_deferredCallRunner = nullptr;
};
