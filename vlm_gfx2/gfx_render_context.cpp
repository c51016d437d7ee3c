/*
 * Filters and batches the commands of one render context before they reach the back end. State
 * setters compare with a shadow copy in m_state and drop repeats, while vertex buffers pass
 * straight through. Resource bindings go into tables whose dirty bits wait for the next draw or
 * dispatch; PrepareDraw then sends the changed tables with the current effect's shader state, so
 * an effect must be set first. Constant data travels in buffers pooled by size. The shadow holds
 * only while nothing else changes the back end's state.
 */
#include "vlm_gfx2/gfx_render_context.h"

#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_named_index.h"

#include <cstring>

namespace
{

// One pointer per thread, null until SetThreadRenderContext is called on that thread; it doesn't
// own the context.
thread_local CGfxRenderContext* t_threadRenderContext = nullptr;

template <typename T, int N>
void ClearTable(T* (&table)[N])
{
    for (T*& entry : table)
        entry = nullptr;
}

// Writes a stage's (binding index, resource) pairs into a table; true when an entry changed.
template <typename TBinding, typename T, int N, typename TGet>
bool WriteStageBindings(const CVlmArray<TBinding>& bindings, T* (&table)[N], TGet get)
{
    // Entries the stage does not name keep their old value, and an index outside the table is
    // skipped, as the -1 of a failed GetNamedIndex would be. Writing the same pointer again is no
    // change.
    bool changed = false;
    for (const TBinding& binding : bindings)
    {
        if (binding.index < 0 || binding.index >= N)
            continue;
        T* resource = get(binding);
        if (table[binding.index] != resource)
        {
            table[binding.index] = resource;
            changed = true;
        }
    }
    return changed;
}

} // namespace

// Takes ownership of backEnd but not of gfxSystem. The tables are cleared here because ResetState
// doesn't touch them.
CGfxRenderContext::CGfxRenderContext(CGfxRenderContextInterface* backEnd, CGfxMasterContext* gfxSystem)
    : m_backEnd(backEnd), m_gfxSystem(gfxSystem)
{
    ResetState();
    ClearTable(m_constantBuffers);
    ClearTable(m_textures);
    ClearTable(m_samplers);
    ClearTable(m_bufferTextures);
    ClearTable(m_rwBufferTextures);
    ClearTable(m_currentPooledBuffers);
}

CGfxRenderContext::~CGfxRenderContext()
{
    // The pool is cleared only afterwards, so its references last while the back end's destructor
    // runs.
    delete m_backEnd;
    m_constantBufferPool.Clear();
}

CGfxRenderContext::SPoolEntry& CGfxRenderContext::GetPoolEntry(uint32_t byteSize)
{
    return m_constantBufferPool.FindOrInsert(m_constantBufferPool.HashKey(byteSize), byteSize)
        .first->GetValue();
}

// Forgets what was set without telling the back end. All tables are marked dirty, so the next draw
// with an effect sends them again; their contents and the pooled buffers stay.
void CGfxRenderContext::ResetState()
{
    // Overwrites the bytes without running destructors, so the state may hold only plain pointers
    // and values, no owning ones.
    std::memset(static_cast<void*>(&m_state), 0, sizeof(m_state));
    m_state.topology = GFX_TOPOLOGY_NONE;
    m_dirtyTables = kGfxDirtyAll;
}

void CGfxRenderContext::SetRenderTargets(CGfxRenderTarget* const* targets, uint32_t count,
                                         CGfxRenderTarget* depth)
{
    ++GetStatistics().stateCalls;
    if (count > kGfxMaxRenderTargets)
        count = kGfxMaxRenderTargets;
    bool changed = count != m_state.colorTargetCount || depth != m_state.depthTarget;
    for (uint32_t i = 0; i < count && !changed; ++i)
        changed = targets[i] != m_state.colorTargets[i];
    if (!changed)
        return;
    m_backEnd->SetRenderTargets(targets, count, depth);
    for (uint32_t i = 0; i < count; ++i)
        m_state.colorTargets[i] = targets[i];
    // Going from three targets to one leaves entries 1 and 2 null, so no stale pointers remain in
    // the shadow.
    for (uint32_t i = count; i < m_state.colorTargetCount; ++i)
        m_state.colorTargets[i] = nullptr;
    m_state.colorTargetCount = count;
    m_state.depthTarget = depth;
}

void CGfxRenderContext::SetViewport(const SGfxViewport& viewport)
{
    ++GetStatistics().stateCalls;
    // Bit for bit: a viewport differing only in the sign of a zero is sent again.
    if (m_state.viewportCount == 1 && std::memcmp(&m_state.viewports[0], &viewport, sizeof(viewport)) == 0)
        return;
    m_backEnd->SetViewports(&viewport, 1);
    m_state.viewportCount = 1;
    m_state.viewports[0] = viewport;
}

void CGfxRenderContext::SetScissorRect(const SGfxScissorRect& rect)
{
    ++GetStatistics().stateCalls;
    if (m_state.scissorRectCount == 1 && std::memcmp(&m_state.scissorRects[0], &rect, sizeof(rect)) == 0)
        return;
    m_backEnd->SetScissorRects(&rect, 1);
    m_state.scissorRectCount = 1;
    m_state.scissorRects[0] = rect;
}

// factor must point to four floats, also when state is null and the default is taken.
void CGfxRenderContext::SetBlendState(CGfxBlendState* state, const float factor[4])
{
    ++GetStatistics().stateCalls;
    if (!state)
        state = m_gfxSystem->GetDefaultBlendState();
    bool same = state == m_state.blendState && m_state.sampleMask == kGfxFullSampleMask;
    for (int i = 0; i < 4 && same; ++i)
        same = factor[i] == m_state.blendFactor[i];
    if (same)
        return;
    m_backEnd->SetBlendState(state, factor, kGfxFullSampleMask);
    m_state.blendState = state;
    for (int i = 0; i < 4; ++i)
        m_state.blendFactor[i] = factor[i];
    m_state.sampleMask = kGfxFullSampleMask;
    // Tells SetEffect that this state was set over the effect, so applying the same effect again
    // restores it.
    m_state.overriddenStates |= kGfxEffectBlendState;
}

void CGfxRenderContext::SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference)
{
    ++GetStatistics().stateCalls;
    if (!state)
        state = m_gfxSystem->GetDefaultDepthStencilState();
    if (state != m_state.depthStencilState || stencilReference != m_state.stencilReference)
    {
        m_backEnd->SetDepthStencilState(state, stencilReference);
        m_state.depthStencilState = state;
        m_state.stencilReference = stencilReference;
    }
    // Marked even when nothing was sent; a repeated SetEffect then comes back here and the
    // comparison above filters it.
    m_state.overriddenStates |= kGfxEffectDepthStencilState;
}

void CGfxRenderContext::SetRasterizerState(CGfxRasterizerState* state)
{
    ++GetStatistics().stateCalls;
    if (!state)
        state = m_gfxSystem->GetDefaultRasterizerState();
    if (state != m_state.rasterizerState)
    {
        m_backEnd->SetRasterizerState(state);
        m_state.rasterizerState = state;
    }
    m_state.overriddenStates |= kGfxEffectRasterizerState;
}

void CGfxRenderContext::SetPrimitiveTopology(EGfxTopology topology, uint32_t controlPoints)
{
    ++GetStatistics().stateCalls;
    if (topology == m_state.topology && controlPoints == m_state.controlPoints)
        return;
    m_backEnd->SetPrimitiveTopology(topology, controlPoints);
    m_state.topology = topology;
    m_state.controlPoints = controlPoints;
}

void CGfxRenderContext::SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset)
{
    ++GetStatistics().stateCalls;
    if (buffer == m_state.indexBuffer && byteOffset == m_state.indexByteOffset)
        return;
    m_backEnd->SetIndexBuffer(buffer, byteOffset);
    m_state.indexBuffer = buffer;
    m_state.indexByteOffset = byteOffset;
}

void CGfxRenderContext::SetVertexBuffers(uint32_t firstSlot, CGfxVertexBuffer* const* buffers, uint32_t count,
                                         const uint32_t* offsets, const uint32_t* strides)
{
    ++GetStatistics().stateCalls;
    m_backEnd->SetVertexBuffers(firstSlot, buffers, count, offsets, strides);
}

// Applies the parts of an effect chosen by flags. A repeat with the same flags is narrowed to the
// states set since: after a lone SetBlendState, only kGfxEffectBlendState can be left and just the
// blend state is put back. A null effect leaves the current one bound.
void CGfxRenderContext::SetEffect(CGfxEffect* effect, uint32_t flags)
{
    if (!effect)
        return;
    ++GetStatistics().stateCalls;
    if (effect == m_state.effect && flags == m_state.effectFlags)
    {
        // Only what was set over the effect since it was applied needs applying again.
        flags &= m_state.overriddenStates;
        if (flags == 0)
            return;
    }
    if (flags & kGfxEffectShaderState)
    {
        m_backEnd->SetShaderState(effect->m_shaderState.Get());
        // Bindings are sent along with a shader state, so a new one needs each table again, even
        // where no entry changed.
        m_dirtyTables = kGfxDirtyAll;
    }
    if (!effect->IsCompute())
    {
        if (flags & kGfxEffectBlendState)
        {
            const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            SetBlendState(effect->m_blendState.Get(), one);
        }
        if (flags & kGfxEffectDepthStencilState)
            SetDepthStencilState(effect->m_depthStencilState.Get(), effect->m_stencilReference);
        if (flags & kGfxEffectRasterizerState)
            SetRasterizerState(effect->m_rasterizerState.Get());
    }
    if (flags & (kGfxEffectShaderState | kGfxEffectTextures))
    {
        // Half-open range: the compute stage alone, or vertex up to and including pixel. The
        // stages share one table per resource type, so a later stage wins an index used twice.
        const int firstStage = effect->IsCompute() ? GFX_SHADER_STAGE_COMPUTE : GFX_SHADER_STAGE_VERTEX;
        const int endStage = effect->IsCompute() ? GFX_SHADER_STAGE_COMPUTE + 1 : GFX_SHADER_STAGE_PIXEL + 1;
        for (int stage = firstStage; stage < endStage; ++stage)
        {
            // Samplers follow the shader-state flag and textures their own, so textures can be
            // applied again without touching samplers.
            if ((flags & kGfxEffectShaderState) &&
                WriteStageBindings(effect->m_samplers[stage], m_samplers,
                                   [](const CGfxEffect::SSampler& s) { return s.sampler.Get(); }))
                m_dirtyTables |= kGfxDirtySamplers;
            if ((flags & kGfxEffectTextures) &&
                WriteStageBindings(effect->m_textures[stage], m_textures,
                                   [](const CGfxEffect::STexture& t) { return t.texture.Get(); }))
                m_dirtyTables |= kGfxDirtyTextures;
        }
    }
    m_state.effect = effect;
    m_state.effectFlags = flags;
    // Has to come after the setters called above, because they mark their own states as
    // overridden.
    m_state.overriddenStates = 0;
}

void CGfxRenderContext::SetCurrentSwapChain(CGfxSwapChain* swapChain)
{
    if (swapChain == m_backEnd->GetCurrentSwapChain())
        return;
    // Stored first, so the back end already has the new chain as current inside the call below.
    m_backEnd->m_currentSwapChain = swapChain;
    m_backEnd->SetCurrentSwapChain(swapChain);
}

// Uploads a block of constants to a slot of the VlmConstantBuffer run. Repeating a size reuses the
// slot's buffer; going from 64 to 128 bytes returns the 64-byte buffer to its free list and takes
// one from the 128-byte pool. slotOffset has to stay below kVlmConstantBufferSlots, as the slots
// after the run belong to other names.
void CGfxRenderContext::SetConstantData(const void* data, uint32_t size, uint32_t slotOffset)
{
    // Summed in 64 bits so that a large offset can't wrap round to a valid slot. Before
    // registration the base is -1 and the call does nothing.
    const int64_t slot = int64_t(g_namedConstantBufferVlmConstantBuffer) + slotOffset;
    if (g_namedConstantBufferVlmConstantBuffer < 0 || slot >= kGfxConstantBufferSlots)
        return;
    CGfxConstantBuffer* buffer = m_currentPooledBuffers[slot];
    if (buffer && buffer->GetProperties().byteSize != size)
    {
        // Emptied before the buffer goes back: creation below may fail, and the slot must not keep
        // a buffer that another slot could then take.
        m_currentPooledBuffers[slot] = nullptr;
        GetPoolEntry(buffer->GetProperties().byteSize).free.Add(buffer);
        buffer = nullptr;
    }
    if (!buffer)
    {
        SPoolEntry& entry = GetPoolEntry(size);
        if (entry.free.IsEmpty())
        {
            CVlmPtr<CGfxConstantBuffer> created = m_gfxSystem->CreateConstantBufferOfSize(size);
            if (!created)
                return;
            // The entry's all list holds the reference, free only a plain pointer, so a buffer
            // stays alive while a slot uses it.
            entry.all.Add(created);
            entry.free.Add(created.Get());
        }
        buffer = entry.free[entry.free.GetSize() - 1];
        entry.free.Resize(entry.free.GetSize() - 1);
        m_currentPooledBuffers[slot] = buffer;
    }
    m_backEnd->UpdateConstantBuffer(buffer, data, size);
    // New contents in the same buffer need no new binding; only a different buffer makes the table
    // dirty.
    if (m_constantBuffers[slot] != buffer)
    {
        m_constantBuffers[slot] = buffer;
        m_dirtyTables |= kGfxDirtyConstantBuffers;
    }
}

void CGfxRenderContext::UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& data,
                                      const SGfxOffset& offset)
{
    const uint32_t bits = GetFormatBitsPerPixel(texture->GetFormat());
    // Pitches are in bytes: 32 bits per pixel at 256 by 256 gives 1024 per row and 262144 per
    // slice.
    const uint32_t rowPitch = bits * data.width / 8;
    const uint32_t slicePitch = rowPitch * data.height;
    SGfxRenderStatistics& statistics = GetStatistics();
    ++statistics.textureUpdates;
    statistics.textureBytes +=
        static_cast<uint32_t>(uint64_t(bits) * data.depth * data.height * data.width / 8);
    const SGfxExtent extent{data.width, data.height, data.depth};
    m_backEnd->UpdateTexture(texture, data, offset, extent, rowPitch, slicePitch);
}

void CGfxRenderContext::ResolveTexture(CGfxTexture* destination, CGfxTexture* source)
{
    const SGfxPixelBufferData firstSubresource;
    m_backEnd->ResolveTexture(destination, firstSubresource, source, firstSubresource);
}

void CGfxRenderContext::ClearRenderTarget(CGfxRenderTarget* target, const float color[4])
{
    ++GetStatistics().clears;
    m_backEnd->ClearRenderTarget(target, color);
}

// Uses the topology last set, so that must come before the draw. A triangle list of 36 indices
// drawn with 10 instances adds one draw call and 120 primitives.
void CGfxRenderContext::CountPrimitives(uint32_t count, uint32_t instances)
{
    SGfxRenderStatistics& statistics = GetStatistics();
    ++statistics.drawCalls;
    statistics.primitives += GetPrimitiveCount(m_state.topology, count) * instances;
}

// Draws and dispatches call this just before the back end, so several changes to a table between
// them cost one flush.
void CGfxRenderContext::PrepareDraw()
{
    if (m_dirtyTables != 0)
        FlushBindings();
}

void CGfxRenderContext::Draw(uint32_t vertexCount, uint32_t firstVertex)
{
    CountPrimitives(vertexCount, 1);
    PrepareDraw();
    m_backEnd->Draw(vertexCount, firstVertex);
}

void CGfxRenderContext::DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex)
{
    CountPrimitives(indexCount, 1);
    PrepareDraw();
    m_backEnd->DrawIndexed(indexCount, firstIndex, baseVertex);
}

void CGfxRenderContext::DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount,
                                      uint32_t firstVertex, uint32_t firstInstance)
{
    CountPrimitives(verticesPerInstance, instanceCount);
    PrepareDraw();
    m_backEnd->DrawInstanced(verticesPerInstance, instanceCount, firstVertex, firstInstance);
}

void CGfxRenderContext::DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount,
                                             uint32_t firstIndex, int32_t baseVertex, uint32_t firstInstance)
{
    CountPrimitives(indicesPerInstance, instanceCount);
    PrepareDraw();
    m_backEnd->DrawIndexedInstanced(indicesPerInstance, instanceCount, firstIndex, baseVertex, firstInstance);
}

void CGfxRenderContext::Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    // Counted as a draw call, but it adds no primitives.
    ++GetStatistics().drawCalls;
    PrepareDraw();
    m_backEnd->Dispatch(groupsX, groupsY, groupsZ);
}

void CGfxRenderContext::FlushBindings()
{
    // The dirty bits survive this return, so the bindings go out with the first draw after an
    // effect is set.
    if (!m_state.effect)
        return;
    CGfxShaderState* shaderState = m_state.effect->m_shaderState.Get();
    if (m_dirtyTables & kGfxDirtyConstantBuffers)
        m_backEnd->SetConstantBuffers(shaderState, m_constantBuffers);
    // One call covers both tables; the two flags tell the back end which of them changed.
    if (m_dirtyTables & (kGfxDirtyTextures | kGfxDirtySamplers))
        m_backEnd->SetTexturesAndSamplers(shaderState, m_textures, (m_dirtyTables & kGfxDirtyTextures) != 0,
                                          m_samplers, (m_dirtyTables & kGfxDirtySamplers) != 0);
    if (m_dirtyTables & kGfxDirtyBufferTextures)
        m_backEnd->SetBufferTextures(shaderState, m_bufferTextures);
    if (m_dirtyTables & kGfxDirtyRWBufferTextures)
        m_backEnd->SetRWBufferTextures(shaderState, m_rwBufferTextures);
    m_dirtyTables = 0;
}

// Integer division drops incomplete primitives: 7 vertices make 3 lines or 2 triangles as lists,
// and 5 make 3 triangles as a strip. Other topologies count one primitive per vertex.
uint32_t CGfxRenderContext::GetPrimitiveCount(EGfxTopology topology, uint32_t count)
{
    switch (topology)
    {
    case GFX_TOPOLOGY_LINE_LIST:
        return count / 2;
    // Strips of too few vertices draw nothing rather than wrapping round.
    case GFX_TOPOLOGY_LINE_STRIP:
        return count > 1 ? count - 1 : 0;
    case GFX_TOPOLOGY_TRIANGLE_LIST:
        return count / 3;
    case GFX_TOPOLOGY_TRIANGLE_STRIP:
        return count > 2 ? count - 2 : 0;
    default:
        return count;
    }
}

bool CGfxRenderContext::HasThreadRenderContext()
{
    return t_threadRenderContext != nullptr;
}

CGfxRenderContext* CGfxRenderContext::GetThreadRenderContext()
{
    return t_threadRenderContext;
}

// Affects the calling thread only. The earlier context isn't deleted, and a context has to be
// replaced here before it is destroyed, as its destructor doesn't clear the pointer.
void CGfxRenderContext::SetThreadRenderContext(CGfxRenderContext* context)
{
    t_threadRenderContext = context;
}
