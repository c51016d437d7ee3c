// Fake back ends for the graphics tests: a null device that counts its creations and can refuse
// some, and a null render context that records the calls it receives.
#pragma once

#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_context.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Turns the calls a renderer makes into data that a test can compare afterwards.
// CRecordingRenderContext writes state calls as strings into one ordered list and keeps draws,
// maps, vertex bindings and buffer updates in lists of their own, so the order between two lists
// is lost. CCountingMasterContext hands out that context, keeps a pointer to it in recorder, and
// counts or refuses creations before it passes them to the null device. CGfxSystemFixtureOn holds
// such a back end and keeps a system running on it for its own lifetime. The lists have no lock,
// so read them once the calling thread is idle.
class CRecordingRenderContext : public CGfxNullRenderContext
{
public:
    void SetRenderTargets(CGfxRenderTarget* const*, uint32_t count, CGfxRenderTarget*) override
    {
        // The count is part of the text, so binding two targets reads "SetRenderTargets 2"; which
        // targets they were is not kept.
        Record("SetRenderTargets " + std::to_string(count));
    }
    void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t) override
    {
        lastIndexBuffer = buffer;
        Record("SetIndexBuffer");
    }
    void SetPrimitiveTopology(EGfxTopology topology, uint32_t) override
    {
        // The enum converts to its integer, so expected strings hold the number of the topology,
        // not its name.
        Record("SetPrimitiveTopology " + std::to_string(topology));
    }
    void SetConstantBuffers(CGfxShaderState*, CGfxConstantBuffer* const*) override
    {
        Record("SetConstantBuffers");
    }
    void SetTexturesAndSamplers(CGfxShaderState*, CGfxTexture* const*, bool textures, CGfxSampler* const*,
                                bool samplers) override
    {
        // Each flag has a fixed place: textures without samplers gives "SetTexturesAndSamplers
        // t-", samplers alone "SetTexturesAndSamplers -s".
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
    void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t) override
    {
        lastDepthStencilState = state;
        Record("SetDepthStencilState");
    }
    void SetRasterizerState(CGfxRasterizerState*) override { Record("SetRasterizerState"); }
    void SetViewports(const SGfxViewport* viewports, uint32_t count) override
    {
        // With a count of zero the array is not read and the earlier viewport stays.
        if (count > 0)
            lastViewport = viewports[0];
        Record("SetViewports");
    }
    void ClearRenderTarget(CGfxRenderTarget*, const float color[4]) override
    {
        lastClearColor.assign(color, color + 4);
        Record("ClearRenderTarget");
    }
    void ClearDepthStencil(CGfxRenderTarget*, float depth, uint8_t stencil, uint32_t flags) override
    {
        // The depth is cut to a whole number, so 1.0 reads "1" but 0.5 reads "0". Depth 1, stencil
        // 0 and flags 3 give "ClearDepthStencil 1 0 3".
        Record("ClearDepthStencil " + std::to_string(int(depth)) + " " + std::to_string(stencil) + " " +
               std::to_string(flags));
    }
    void ResolveTexture(CGfxTexture* destination, const SGfxPixelBufferData&, CGfxTexture* source,
                        const SGfxPixelBufferData&) override
    {
        lastResolveDestination = destination;
        lastResolveSource = source;
        Record("ResolveTexture");
    }
    void SetScissorRects(const SGfxScissorRect*, uint32_t) override { Record("SetScissorRects"); }
    void SetShaderState(CGfxShaderState*) override { Record("SetShaderState"); }
    void UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data, uint32_t size) override
    {
        // Copies the bytes, because the caller's memory may be reused or gone by the time the test
        // looks.
        constantUpdates.push_back({buffer, std::vector<uint8_t>(static_cast<const uint8_t*>(data),
                                                                static_cast<const uint8_t*>(data) + size)});
        lastUpdated = buffer;
        lastConstantData.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        Record("UpdateConstantBuffer");
    }
    void Draw(uint32_t count, uint32_t) override
    {
        // A plain draw goes into both the call list and draws; an indexed instanced one goes into
        // draws alone and leaves lastDrawCount as it was.
        lastDrawCount = count;
        draws.push_back({count, 1, 0});
        Record("Draw");
    }
    void DrawIndexedInstanced(uint32_t indexCount, uint32_t instanceCount, uint32_t, int32_t,
                              uint32_t firstInstance) override
    {
        draws.push_back({indexCount, instanceCount, firstInstance});
    }
    void UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t size, uint32_t) override
    {
        vertexUpdates.push_back({buffer, std::vector<uint8_t>(static_cast<const uint8_t*>(data),
                                                              static_cast<const uint8_t*>(data) + size)});
    }
    // Into mapMemory, or null when failMaps is set; kept apart from the call list, as are the
    // vertex bindings, the draws and the buffer updates.
    void* MapVertexBuffer(CGfxVertexBuffer*, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode mode,
                          uint32_t) override
    {
        // Noted before the failure check, so a refused map still shows up as a request.
        maps.push_back({byteOffset, byteSize, mode});
        if (failMaps)
            return nullptr;
        // Resizes and zeroes the memory, which can move it: a pointer from an earlier map must not
        // be used after this. The first byte here stands for byteOffset in the buffer, so the
        // offset is not added.
        mapMemory.assign(byteSize, 0);
        return mapMemory.data();
    }
    void SetVertexBuffers(uint32_t firstSlot, CGfxVertexBuffer* const*, uint32_t count,
                          const uint32_t* offsets, const uint32_t* strides) override
    {
        // Adds one entry per slot: a first slot of 2 and a count of 2 give slots 2 and 3. A
        // missing offset or stride array reads as zeros.
        for (uint32_t i = 0; i < count; ++i)
            vertexBindings.push_back({firstSlot + i, offsets ? offsets[i] : 0, strides ? strides[i] : 0});
    }
    void SetCurrentSwapChain(CGfxSwapChain*) override { Record("SetCurrentSwapChain"); }

    // Forgets what was recorded; the statistics stay.
    void ClearRecords()
    {
        // The last... fields, mapMemory and failMaps are not reset, so what they hold may date
        // from before the clear.
        calls.clear();
        maps.clear();
        vertexBindings.clear();
        draws.clear();
        constantUpdates.clear();
        vertexUpdates.clear();
    }

    // The calls since the last Take, in order.
    std::vector<std::string> Take()
    {
        std::vector<std::string> result;
        // Swapping with an empty vector hands over the strings without copying them and leaves the
        // list empty for the next Take.
        result.swap(calls);
        return result;
    }

    struct SMap
    {
        uint32_t byteOffset;
        uint32_t byteSize;
        EGfxMapMode mode;
    };
    struct SVertexBinding
    {
        uint32_t slot;
        uint32_t byteOffset;
        uint32_t stride;
    };
    // A plain draw has an instance count of 1 and its vertex count as the count.
    struct SDraw
    {
        uint32_t count;
        uint32_t instanceCount;
        uint32_t firstInstance;
    };
    template <typename TBuffer>
    struct SUpdate
    {
        TBuffer* buffer;
        std::vector<uint8_t> bytes;
    };

    std::vector<std::string> calls;
    std::vector<SMap> maps;
    std::vector<SVertexBinding> vertexBindings;
    std::vector<SDraw> draws;
    std::vector<SUpdate<CGfxConstantBuffer>> constantUpdates;
    std::vector<SUpdate<CGfxVertexBuffer>> vertexUpdates;
    // Like the other buffer, texture and state pointers kept here, this owns nothing: use it to
    // compare identity.
    CGfxIndexBuffer* lastIndexBuffer = nullptr;
    // What the last successful map received.
    std::vector<uint8_t> mapMemory;
    bool failMaps = false;
    uint32_t lastDrawCount = 0;
    CGfxDepthStencilState* lastDepthStencilState = nullptr;
    CGfxConstantBuffer* lastUpdated = nullptr;
    CGfxTexture* lastResolveDestination = nullptr;
    CGfxTexture* lastResolveSource = nullptr;
    SGfxViewport lastViewport;
    std::vector<float> lastClearColor;
    std::vector<uint8_t> lastConstantData;

private:
    void Record(const std::string& call) { calls.push_back(call); }
};

class CFakeSampler : public CGfxSampler
{
public:
    using CGfxSampler::CGfxSampler;
    // The casts are unchecked, so the other sampler must be a CFakeSampler too, as those from
    // CreateSampler are. Only the two fields below change places, which lets a test see which
    // creation an object now stands for.
    void Swap(CGfxSampler& other) override
    {
        std::swap(generation, static_cast<CFakeSampler&>(other).generation);
        std::swap(level, static_cast<CFakeSampler&>(other).level);
    }
    // Counts from 1 in order of creation; 0 means the sampler did not come from CreateSampler.
    int generation = 0;
    // The anisotropy level read when it was made, as the back ends read it.
    uint32_t level = 0;
};

class CCountingMasterContext : public CGfxNullMasterContext
{
public:
    CGfxRenderContextInterface* CreateRenderContext() override
    {
        // Kept for the tests to read and never deleted by this class. A second call would make it
        // point to the newer context.
        recorder = new CRecordingRenderContext;
        return recorder;
    }
    // Answers with the preset result and does not call the base class.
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
    void CreateVertexBuffer(CVlmPtr<CGfxVertexBuffer>& out, const SGfxVertexBufferProperties& properties,
                            const void* data, uint32_t size) override
    {
        // A refusal leaves the output pointer and lastVertexBufferData untouched.
        if (refuseVertexBuffers)
            return;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Without initial data both ends of the range are null, which empties the copy; the size
        // is added only to a real pointer.
        lastVertexBufferData.assign(bytes, bytes ? bytes + size : bytes);
        CGfxNullMasterContext::CreateVertexBuffer(out, properties, data, size);
    }
    void CreateSampler(CVlmPtr<CGfxSampler>& out, const SGfxSamplerProperties& properties) override
    {
        if (refuseSamplers)
            return;
        CFakeSampler* sampler = new CFakeSampler(properties);
        // Both fields are set before the sampler is handed out, and refused requests use up no
        // number.
        sampler->generation = ++samplers;
        sampler->level = CGfxMasterContext::Get()->GetMaxAnisotropy();
        out = sampler;
        // Calling an empty std::function throws, hence the test. The hook runs on the creating
        // thread, with the output pointer already set.
        if (onSamplerMade)
            onSamplerMade();
    }
    void CreateShaderState(CVlmPtr<CGfxShaderState>& out,
                           const SGfxCreateShaderStateProperties& properties) override
    {
        if (refuseShaderStates)
            return;
        ++shaderStates;
        CGfxNullMasterContext::CreateShaderState(out, properties);
    }
    void CreateTexture(CVlmPtr<CGfxTexture>& out, CGfxPixelBuffer* pixelBuffer,
                       const SGfxTextureView& view) override
    {
        // Counted ahead of the choice of thread, so a request counts once whichever path it takes.
        ++textures;
        // As OpenGL does: create on the render thread and wait for it.
        if (createTexturesOnRenderThread && !CGfxRenderThread::IsRenderThread())
        {
            // Capturing by reference works because Wait keeps this frame alive until the task has
            // run. The task calls the base class directly, so it neither counts again nor comes
            // back here. The render thread itself must not take this path, since it would wait for
            // its own queue.
            PostRenderThreadTask([&] { CGfxNullMasterContext::CreateTexture(out, pixelBuffer, view); })
                ->Wait();
            return;
        }
        CGfxNullMasterContext::CreateTexture(out, pixelBuffer, view);
    }

    bool initResult = true;
    bool refuseSamplers = false;
    bool refuseVertexBuffers = false;
    bool refuseShaderStates = false;
    bool createTexturesOnRenderThread = false;
    // Runs after each sampler is made, before the cache stores it.
    std::function<void()> onSamplerMade;
    // The counters are atomic, so creations on several threads are not lost.
    std::atomic<int> blendStates{0};
    std::atomic<int> constantBuffers{0};
    std::atomic<int> samplers{0};
    std::atomic<int> shaderStates{0};
    std::atomic<int> textures{0};
    CRecordingRenderContext* recorder = nullptr;
    // The initial data of the last vertex buffer made.
    std::vector<uint8_t> lastVertexBufferData;
};

// A running gfx system on a counting null back end, shut down and deleted at the end of the test.
template <typename TBackEnd = CCountingMasterContext>
class CGfxSystemFixtureOn
{
public:
    CGfxSystemFixtureOn()
    {
        SGfxInitProperties properties;
        properties.renderType = GFX_RENDER_TYPE_NULL;
        // The result is stored for the test to check, since a constructor cannot use the fatal
        // test assertions.
        created = CreateGfxSystem(&backEnd, properties);
    }
    ~CGfxSystemFixtureOn()
    {
        // There may be no system to take down if creation failed. Members are destroyed after this
        // body, so backEnd outlives the system that uses it.
        if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
        {
            gfx->Shutdown();
            delete gfx;
        }
    }

    CGfxMasterContext* Gfx() const { return CGfxMasterContext::Get(); }

    TBackEnd backEnd;
    bool created = false;
};

using CGfxSystemFixture = CGfxSystemFixtureOn<>;
