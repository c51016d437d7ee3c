// CGfxRenderContext: the render thread's command interface. It keeps the pipeline state it last
// sent, forwards a state call to the back end only when the value changed, sends the binding
// tables once per draw for the tables that changed, and uploads small constant data through a pool
// of constant buffers keyed by size.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_interfaces.h"

#include <cstdint>

class CGfxMasterContext;

// SetEffect flags.
constexpr uint32_t kGfxEffectShaderState = 1; // with the samplers
constexpr uint32_t kGfxEffectBlendState = 2;
constexpr uint32_t kGfxEffectDepthStencilState = 4;
constexpr uint32_t kGfxEffectRasterizerState = 8;
constexpr uint32_t kGfxEffectTextures = 16;
constexpr uint32_t kGfxEffectAll = 31;

// Dirty binding tables.
constexpr uint32_t kGfxDirtyConstantBuffers = 1;
constexpr uint32_t kGfxDirtyTextures = 2;
constexpr uint32_t kGfxDirtySamplers = 4;
constexpr uint32_t kGfxDirtyBufferTextures = 8;
constexpr uint32_t kGfxDirtyRWBufferTextures = 16;
constexpr uint32_t kGfxDirtyAll = 31;

constexpr uint32_t kGfxFullSampleMask = 0xffffffffu;
constexpr int kGfxMaxViewports = 8;

class CGfxRenderContext
{
public:
    // Takes ownership of the back end's render context.
    CGfxRenderContext(CGfxRenderContextInterface* backEnd, CGfxMasterContext* gfxSystem);
    CGfxRenderContext(const CGfxRenderContext&) = delete;
    CGfxRenderContext& operator=(const CGfxRenderContext&) = delete;
    // Deletes the back end's render context and lets go of every pooled constant buffer.
    ~CGfxRenderContext();

    void SetRenderTargets(CGfxRenderTarget* const* targets, uint32_t count, CGfxRenderTarget* depth);
    void SetViewport(const SGfxViewport& viewport);
    void SetScissorRect(const SGfxScissorRect& rect);
    // A null state is the gfx system's default.
    void SetBlendState(CGfxBlendState* state, const float factor[4]);
    void SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference);
    void SetRasterizerState(CGfxRasterizerState* state);
    void SetPrimitiveTopology(EGfxTopology topology, uint32_t controlPoints);
    void SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset);
    void SetVertexBuffers(uint32_t firstSlot, CGfxVertexBuffer* const* buffers, uint32_t count,
                          const uint32_t* offsets, const uint32_t* strides);
    void SetEffect(CGfxEffect* effect, uint32_t flags);
    void SetCurrentSwapChain(CGfxSwapChain* swapChain);

    // Writes count values into a binding table from firstSlot + offset on, ignoring entries past the
    // table's end; true when an entry changed (the caller then marks the table dirty).
    template <typename T, int N>
    static bool SetBindingSlots(T* (&table)[N], int32_t firstSlot, int32_t offset, T* const* values,
                                int32_t count)
    {
        if (firstSlot < 0 || count <= 0)
            return false;
        bool changed = false;
        for (int32_t i = 0; i < count; ++i)
        {
            const int64_t slot = int64_t(firstSlot) + offset + i;
            if (slot < 0 || slot >= N)
                continue;
            if (table[slot] != values[i])
            {
                table[slot] = values[i];
                changed = true;
            }
        }
        return changed;
    }

    // Uploads size bytes into the slot's pooled buffer of that size and binds it at the slot
    // offset after the first "VlmConstantBuffer" slot.
    void SetConstantData(const void* data, uint32_t size, uint32_t slotOffset);
    void UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& data, const SGfxOffset& offset);
    void ResolveTexture(CGfxTexture* destination, CGfxTexture* source);
    void ClearRenderTarget(CGfxRenderTarget* target, const float color[4]);

    void Draw(uint32_t vertexCount, uint32_t firstVertex);
    void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex);
    void DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount, uint32_t firstVertex,
                       uint32_t firstInstance);
    void DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount, uint32_t firstIndex,
                              int32_t baseVertex, uint32_t firstInstance);
    void Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ);

    // Marks kGfxEffect... parts of the current effect as set over by the caller (its own textures, say),
    // so that applying the same effect again applies them anew.
    void MarkEffectOverridden(uint32_t flags) { m_state.overriddenStates |= flags; }
    // Sends the dirty binding tables with the current effect's shader state; nothing without one.
    void FlushBindings();
    // Forgets the cached pipeline state, so that the next calls send everything again. Sends nothing.
    void ResetState();

    static uint32_t GetPrimitiveCount(EGfxTopology topology, uint32_t count);

    static bool HasThreadRenderContext();
    // The render thread's context; null on every other thread.
    static CGfxRenderContext* GetThreadRenderContext();
    static void SetThreadRenderContext(CGfxRenderContext* context);

    CGfxRenderContextInterface* GetBackEnd() const { return m_backEnd; }
    // The colour target bound at the index by the last SetRenderTargets, or null.
    CGfxRenderTarget* GetColorTarget(uint32_t index) const
    {
        return index < m_state.colorTargetCount ? m_state.colorTargets[index] : nullptr;
    }
    SGfxRenderStatistics& GetStatistics() { return m_backEnd->m_statistics; }
    uint32_t GetDirtyTables() const { return m_dirtyTables; }

    // Binding tables, written by SetEffect, SetConstantData and the callers of SetBindingSlots.
    CGfxConstantBuffer* m_constantBuffers[kGfxConstantBufferSlots];
    CGfxTexture* m_textures[kGfxTextureSlots];
    CGfxSampler* m_samplers[kGfxSamplerSlots];
    CGfxBufferTexture* m_bufferTextures[kGfxBufferTextureSlots];
    CGfxRWBufferTexture* m_rwBufferTextures[kGfxRWBufferTextureSlots];
    // Bits kGfxDirty...: tables to send before the next draw.
    uint32_t m_dirtyTables = kGfxDirtyAll;

private:
    // The cached pipeline state: plain pointers, callers keep their resources alive for the frame.
    struct SPipelineState
    {
        CGfxRenderTarget* colorTargets[kGfxMaxRenderTargets];
        uint32_t colorTargetCount;
        CGfxRenderTarget* depthTarget;
        CGfxIndexBuffer* indexBuffer;
        uint32_t indexByteOffset;
        CGfxBlendState* blendState;
        float blendFactor[4];
        uint32_t sampleMask;
        CGfxDepthStencilState* depthStencilState;
        uint32_t stencilReference;
        CGfxRasterizerState* rasterizerState;
        CGfxEffect* effect;
        uint32_t effectFlags;
        // kGfxEffect... bits of states set since the effect was applied.
        uint32_t overriddenStates;
        EGfxTopology topology;
        uint32_t controlPoints;
        SGfxViewport viewports[kGfxMaxViewports];
        uint32_t viewportCount;
        SGfxScissorRect scissorRects[kGfxMaxViewports];
        uint32_t scissorRectCount;
    };

    struct SPoolEntry
    {
        CVlmArray<CGfxConstantBuffer*> free;
        // Keeps every buffer of the size alive for the life of the context.
        CVlmArray<CVlmPtr<CGfxConstantBuffer>> all;
    };

    SPoolEntry& GetPoolEntry(uint32_t byteSize);
    void CountPrimitives(uint32_t count, uint32_t instances);
    void PrepareDraw();

    SPipelineState m_state;
    CGfxRenderContextInterface* m_backEnd;
    CGfxMasterContext* m_gfxSystem;
    // By byte size.
    CVlmRobinHoodTable<uint32_t, SPoolEntry> m_constantBufferPool;
    CGfxConstantBuffer* m_currentPooledBuffers[kGfxConstantBufferSlots];
};
