// Fake back ends for the graphics tests: a null device that counts its creations and can refuse
// some, and a null render context that records the calls it receives.
#pragma once

#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_context.h"

#include <atomic>
#include <string>
#include <vector>

class CRecordingRenderContext : public CGfxNullRenderContext
{
public:
    void SetRenderTargets(CGfxRenderTarget* const*, uint32_t count, CGfxRenderTarget*) override
    {
        Record("SetRenderTargets " + std::to_string(count));
    }
    void SetIndexBuffer(CGfxIndexBuffer*, uint32_t) override { Record("SetIndexBuffer"); }
    void SetPrimitiveTopology(EGfxTopology topology, uint32_t) override
    {
        Record("SetPrimitiveTopology " + std::to_string(topology));
    }
    void SetConstantBuffers(CGfxShaderState*, CGfxConstantBuffer* const*) override
    {
        Record("SetConstantBuffers");
    }
    void SetTexturesAndSamplers(CGfxShaderState*, CGfxTexture* const*, bool textures, CGfxSampler* const*,
                                bool samplers) override
    {
        Record(std::string("SetTexturesAndSamplers ") + (textures ? "t" : "-") + (samplers ? "s" : "-"));
    }
    void SetBufferTextures(CGfxShaderState*, CGfxBufferTexture* const*) override
    {
        Record("SetBufferTextures");
    }
    void SetRWBufferTextures(CGfxShaderState*, CGfxRWBufferTexture* const*) override
    {
        Record("SetRWBufferTextures");
    }
    void SetBlendState(CGfxBlendState*, const float[4], uint32_t) override { Record("SetBlendState"); }
    void SetDepthStencilState(CGfxDepthStencilState*, uint32_t) override { Record("SetDepthStencilState"); }
    void SetRasterizerState(CGfxRasterizerState*) override { Record("SetRasterizerState"); }
    void SetViewports(const SGfxViewport* viewports, uint32_t count) override
    {
        if (count > 0)
            lastViewport = viewports[0];
        Record("SetViewports");
    }
    void ClearRenderTarget(CGfxRenderTarget*, const float color[4]) override
    {
        lastClearColor.assign(color, color + 4);
        Record("ClearRenderTarget");
    }
    void SetScissorRects(const SGfxScissorRect*, uint32_t) override { Record("SetScissorRects"); }
    void SetShaderState(CGfxShaderState*) override { Record("SetShaderState"); }
    void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void*, uint32_t) override
    {
        lastUpdated = buffer;
        Record("UpdateConstantBuffer");
    }
    void Draw(uint32_t, uint32_t) override { Record("Draw"); }
    void SetCurrentSwapChain(CGfxSwapChain*) override { Record("SetCurrentSwapChain"); }

    // The calls since the last Take, in order.
    std::vector<std::string> Take()
    {
        std::vector<std::string> result;
        result.swap(calls);
        return result;
    }

    std::vector<std::string> calls;
    CGfxConstantBuffer* lastUpdated = nullptr;
    SGfxViewport lastViewport;
    std::vector<float> lastClearColor;

private:
    void Record(const std::string& call) { calls.push_back(call); }
};

class CFakeSampler : public CGfxSampler
{
public:
    using CGfxSampler::CGfxSampler;
    void Swap(CGfxSampler& other) override
    {
        std::swap(generation, static_cast<CFakeSampler&>(other).generation);
    }
    int generation = 0;
};

class CCountingMasterContext : public CGfxNullMasterContext
{
public:
    CGfxRenderContextInterface* CreateRenderContext() override
    {
        recorder = new CRecordingRenderContext;
        return recorder;
    }
    bool Init(const SGfxInitProperties*) override { return initResult; }
    void CreateBlendState(CVlmPtr<CGfxBlendState>& out, const SGfxBlendStateProperties& properties) override
    {
        ++blendStates;
        CGfxNullMasterContext::CreateBlendState(out, properties);
    }
    void CreateConstantBuffer(CVlmPtr<CGfxConstantBuffer>& out,
                              const SGfxConstantBufferProperties& properties, const void* data,
                              uint32_t size) override
    {
        ++constantBuffers;
        CGfxNullMasterContext::CreateConstantBuffer(out, properties, data, size);
    }
    void CreateSampler(CVlmPtr<CGfxSampler>& out, const SGfxSamplerProperties& properties) override
    {
        if (refuseSamplers)
            return;
        CFakeSampler* sampler = new CFakeSampler(properties);
        sampler->generation = ++samplers;
        out = sampler;
    }
    void CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                       const SGfxTextureView& view) override
    {
        ++textures;
        CGfxNullMasterContext::CreateTexture(out, pixelBuffer, view);
    }

    bool initResult = true;
    bool refuseSamplers = false;
    std::atomic<int> blendStates{0};
    std::atomic<int> constantBuffers{0};
    std::atomic<int> samplers{0};
    std::atomic<int> textures{0};
    CRecordingRenderContext* recorder = nullptr;
};

// A running gfx system on a counting null back end, shut down and deleted at the end of the test.
class CGfxSystemFixture
{
public:
    CGfxSystemFixture()
    {
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_NULL;
        created = CreateGfxSystem(&backEnd, properties);
    }
    ~CGfxSystemFixture()
    {
        if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
        {
            gfx->Shutdown();
            delete gfx;
        }
    }

    CGfxMasterContext* Gfx() const { return CGfxMasterContext::Get(); }

    CCountingMasterContext backEnd;
    bool created = false;
};
