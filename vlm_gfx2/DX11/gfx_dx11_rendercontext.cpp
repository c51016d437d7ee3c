/*
 * Carries out the front end's rendering commands on one Direct3D 11 device context. Binding calls
 * take a slot table and a shader state, whose per-stage slot lists say which table entries go to
 * which registers. SetShaderState remembers the bound shaders and input layout to skip repeated
 * calls, and EndFrame drops that memory before the released resources are destroyed. Timestamps
 * written in one frame share a pooled disjoint query, begun by the first of them and closed by
 * EndTimeStampFrame; their results cannot be read before that.
 */
#include "vlm_gfx2/DX11/gfx_dx11_rendercontext.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/DX11/gfx_dx11_format.h"
#include "vlm_gfx2/DX11/gfx_dx11_mastercontext.h"
#include "vlm_gfx2/DX11/gfx_dx11_shaderstate.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_release.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{

// In-place room of the per-stage binding arrays, as Direct3D 11 limits them per call.
constexpr uint32_t kMaxConstantBuffers = 14;
constexpr uint32_t kMaxShaderResources = 128;
constexpr uint32_t kMaxSamplers = 16;
constexpr uint32_t kMaxUnorderedViews = 64;
constexpr uint32_t kMaxColorTargets = 8;
constexpr uint32_t kMaxVertexBuffers = 32;
// Scissor rectangles use this limit too, since Direct3D pairs them with viewports by index.
constexpr uint32_t kMaxViewports = 16;
constexpr uint32_t kConstantAlignment = 16;

// The stage's setter of each binding kind: 0 vertex, 1 pixel, 2 compute.
void SetStageConstantBuffers(ID3D11DeviceContext* context, int stage, UINT start, UINT count,
                             ID3D11Buffer* const* buffers)
{
    // Whatever is neither vertex nor pixel goes to compute. The callers loop over stages 0 to 2,
    // so only stage 2 gets there.
    if (stage == GFX_SHADER_STAGE_VERTEX)
        context->VSSetConstantBuffers(start, count, buffers);
    else if (stage == GFX_SHADER_STAGE_PIXEL)
        context->PSSetConstantBuffers(start, count, buffers);
    else
        context->CSSetConstantBuffers(start, count, buffers);
}

void SetStageShaderResources(ID3D11DeviceContext* context, int stage, UINT start, UINT count,
                             ID3D11ShaderResourceView* const* views)
{
    if (stage == GFX_SHADER_STAGE_VERTEX)
        context->VSSetShaderResources(start, count, views);
    else if (stage == GFX_SHADER_STAGE_PIXEL)
        context->PSSetShaderResources(start, count, views);
    else
        context->CSSetShaderResources(start, count, views);
}

void SetStageSamplers(ID3D11DeviceContext* context, int stage, UINT start, UINT count,
                      ID3D11SamplerState* const* samplers)
{
    if (stage == GFX_SHADER_STAGE_VERTEX)
        context->VSSetSamplers(start, count, samplers);
    else if (stage == GFX_SHADER_STAGE_PIXEL)
        context->PSSetSamplers(start, count, samplers);
    else
        context->CSSetSamplers(start, count, samplers);
}

D3D11_MAP GetDX11MapType(EGfxMapMode mode)
{
    switch (mode)
    {
    case GFX_MAP_READ:
        return D3D11_MAP_READ;
    case GFX_MAP_WRITE:
        return D3D11_MAP_WRITE;
    case GFX_MAP_WRITE_DISCARD:
        return D3D11_MAP_WRITE_DISCARD;
    case GFX_MAP_WRITE_NO_OVERWRITE:
        return D3D11_MAP_WRITE_NO_OVERWRITE;
    }
    // A mode outside the four cases is mapped for both reading and writing.
    return D3D11_MAP_READ_WRITE;
}

UINT GetDX11MapFlags(uint32_t flags)
{
    return (flags & kGfxMapDoNotWait) ? D3D11_MAP_FLAG_DO_NOT_WAIT : 0;
}

// The static casts here and below do no checking: an object passed to this context must have been
// created by the Direct3D 11 back end. Null passes through, so callers can test the result once
// for both a missing texture and a missing pixel buffer.
CGfxDX11PixelBuffer* PixelBufferOf(CGfxTexture* texture)
{
    return texture ? static_cast<CGfxDX11Texture*>(texture)->GetPixelBuffer() : nullptr;
}

ID3D11Resource* ResourceOf(CGfxTexture* texture)
{
    CGfxDX11PixelBuffer* pixelBuffer = PixelBufferOf(texture);
    return pixelBuffer ? pixelBuffer->GetDX11Resource() : nullptr;
}

// There is one overload per front-end buffer kind, because each casts to its own class. Null in
// gives null out, which the binding calls use to empty a slot.
ID3D11Buffer* BufferOf(CGfxVertexBuffer* buffer)
{
    return buffer ? static_cast<CGfxDX11VertexBuffer*>(buffer)->GetDX11Buffer() : nullptr;
}
ID3D11Buffer* BufferOf(CGfxIndexBuffer* buffer)
{
    return buffer ? static_cast<CGfxDX11IndexBuffer*>(buffer)->GetDX11Buffer() : nullptr;
}
ID3D11Buffer* BufferOf(CGfxConstantBuffer* buffer)
{
    return buffer ? static_cast<CGfxDX11ConstantBuffer*>(buffer)->GetDX11Buffer() : nullptr;
}
ID3D11Buffer* BufferOf(CGfxBuffer* buffer)
{
    return buffer ? static_cast<CGfxDX11Buffer*>(buffer)->GetDX11Buffer() : nullptr;
}

// The table entries a slot list names, in register order; null for empty entries and slots
// outside the table.
template <typename TOut, uint32_t N, typename T, typename TGet>
uint32_t Gather(TOut* (&out)[N], const SGfxDX11SlotList& list, T* const* table, int tableSize, TGet get)
{
    // The count is cut to the output array's size so that a long list cannot write past it. The
    // result is also the number of registers the caller must bind.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(list.slots.GetSize()), N);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The position in the list sets the register and the value picks the table entry: slots
        // {2, -1, 5} with base register 3 put entry 2 in register 3, null in register 4 and entry
        // 5 in register 5.
        const int32_t slot = list.slots[static_cast<int>(i)];
        T* entry = slot >= 0 && slot < tableSize ? table[slot] : nullptr;
        // The getter runs only for a non-null entry, so the callers' lambdas can cast and call
        // without a check of their own.
        out[i] = entry ? get(entry) : nullptr;
    }
    return count;
}

} // namespace

// Only the patch list uses controlPoints; the other topologies ignore it.
D3D11_PRIMITIVE_TOPOLOGY GetDX11Topology(EGfxTopology topology, uint32_t controlPoints)
{
    switch (topology)
    {
    case GFX_TOPOLOGY_POINT_LIST:
        return D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
    case GFX_TOPOLOGY_LINE_LIST:
        return D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
    case GFX_TOPOLOGY_LINE_LIST_ADJACENCY:
        return D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ;
    case GFX_TOPOLOGY_LINE_STRIP:
        return D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
    case GFX_TOPOLOGY_LINE_STRIP_ADJACENCY:
        return D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ;
    case GFX_TOPOLOGY_TRIANGLE_LIST:
        return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    case GFX_TOPOLOGY_TRIANGLE_LIST_ADJACENCY:
        return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ;
    case GFX_TOPOLOGY_TRIANGLE_STRIP:
        return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    case GFX_TOPOLOGY_TRIANGLE_STRIP_ADJACENCY:
        return D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ;
    case GFX_TOPOLOGY_PATCH_LIST:
        // Direct3D numbers its patch lists from 33 for one control point to 64 for 32, so 3
        // control points give 32 + 3 = 35. The count must lie in 1 to 32.
        return static_cast<D3D11_PRIMITIVE_TOPOLOGY>(32 + controlPoints);
    default:
        return D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    }
}

// The scratch area is allocated once and zeroed by the trailing parentheses; UpdateConstantBuffer
// uses it to pad short blocks.
CGfxDX11RenderContext::CGfxDX11RenderContext(CGfxDX11MasterContext* master, ID3D11DeviceContext* context)
    : m_master(master), m_context(context), m_scratch(new uint8_t[kGfxDX11ScratchBytes]())
{
}

// Drops the context's own references to the disjoint queries. One that a timestamp still points at
// lives on until that timestamp lets go of it.
CGfxDX11RenderContext::~CGfxDX11RenderContext()
{
    m_disjointPool.Clear();
    m_frameDisjoint.Reset();
    delete[] m_scratch;
}

// Binds the colour targets and the depth target together, replacing the whole earlier set: slots
// at or past count become empty. A null entry leaves a gap in its slot, and a count of 0 with a
// null depth unbinds everything. Targets past the eighth are dropped.
void CGfxDX11RenderContext::SetRenderTargets(CGfxRenderTarget* const* targets, uint32_t count,
                                             CGfxRenderTarget* depth)
{
    ID3D11RenderTargetView* views[kMaxColorTargets] = {};
    count = std::min(count, kMaxColorTargets);
    for (uint32_t i = 0; i < count; ++i)
        views[i] =
            targets[i] ? static_cast<CGfxDX11RenderTarget*>(targets[i])->GetRenderTargetView() : nullptr;
    m_context->OMSetRenderTargets(
        count, views, depth ? static_cast<CGfxDX11RenderTarget*>(depth)->GetDepthStencilView() : nullptr);
    Count();
}

// Clears the whole view; the viewport and scissor rectangles do not limit it. A null target is
// ignored.
void CGfxDX11RenderContext::ClearRenderTarget(CGfxRenderTarget* target, const float color[4])
{
    if (target)
        m_context->ClearRenderTargetView(static_cast<CGfxDX11RenderTarget*>(target)->GetRenderTargetView(),
                                         color);
}

// Only the parts named by the flags are cleared, so depthValue matters only with the depth flag
// and stencil only with the stencil flag.
void CGfxDX11RenderContext::ClearDepthStencil(CGfxRenderTarget* depth, float depthValue, uint8_t stencil,
                                              uint32_t flags)
{
    if (!depth)
        return;
    const UINT clear = ((flags & kGfxClearDepth) ? D3D11_CLEAR_DEPTH : 0) |
                       ((flags & kGfxClearStencil) ? D3D11_CLEAR_STENCIL : 0);
    m_context->ClearDepthStencilView(static_cast<CGfxDX11RenderTarget*>(depth)->GetDepthStencilView(), clear,
                                     depthValue, stencil);
}

// Entry 0 of the arrays goes to firstSlot, not to slot 0. The count is cut to 32, but firstSlot is
// not part of that check, so the caller must keep firstSlot + count within Direct3D's 32 slots.
void CGfxDX11RenderContext::SetVertexBuffers(uint32_t firstSlot, CGfxVertexBuffer* const* buffers,
                                             uint32_t count, const uint32_t* offsets, const uint32_t* strides)
{
    ID3D11Buffer* dx11[kMaxVertexBuffers] = {};
    UINT dx11Strides[kMaxVertexBuffers] = {};
    UINT dx11Offsets[kMaxVertexBuffers] = {};
    count = std::min(count, kMaxVertexBuffers);
    for (uint32_t i = 0; i < count; ++i)
    {
        dx11[i] = BufferOf(buffers[i]);
        dx11Offsets[i] = offsets ? offsets[i] : 0;
        // Without a stride array each buffer's own stride is used; an empty slot gets 0.
        dx11Strides[i] = strides ? strides[i] : (buffers[i] ? buffers[i]->GetProperties().stride : 0);
    }
    m_context->IASetVertexBuffers(firstSlot, count, dx11, dx11Strides, dx11Offsets);
    Count();
}

// The index size comes from the buffer itself. A null buffer unbinds the current one, with an
// unknown format.
void CGfxDX11RenderContext::SetIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset)
{
    m_context->IASetIndexBuffer(BufferOf(buffer),
                                buffer ? static_cast<CGfxDX11IndexBuffer*>(buffer)->GetDXGIIndexFormat()
                                       : DXGI_FORMAT_UNKNOWN,
                                byteOffset);
    Count();
}

void CGfxDX11RenderContext::SetPrimitiveTopology(EGfxTopology topology, uint32_t controlPoints)
{
    m_context->IASetPrimitiveTopology(GetDX11Topology(topology, controlPoints));
    Count();
}

// Binds the constant buffers each stage of the shader state asks for. A stage with an empty list
// is skipped, so its registers keep what an earlier call bound. The table call is counted even
// when there is no shader state to bind for.
void CGfxDX11RenderContext::SetConstantBuffers(CGfxShaderState* shaderState, CGfxConstantBuffer* const* table)
{
    ++m_statistics.bindingTableCalls;
    const CGfxDX11ShaderState* state = static_cast<CGfxDX11ShaderState*>(shaderState);
    if (!state)
        return;
    for (int stage = 0; stage < 3; ++stage)
    {
        const SGfxDX11SlotList& list = state->m_stages[stage].constantBuffers;
        if (list.slots.IsEmpty())
            continue;
        // Left uninitialised on purpose: Gather writes the first count entries, with null for
        // gaps, and only those are passed on.
        ID3D11Buffer* buffers[kMaxConstantBuffers];
        const uint32_t count = Gather(buffers, list, table, kGfxConstantBufferSlots,
                                      [](CGfxConstantBuffer* buffer) { return BufferOf(buffer); });
        Count();
        SetStageConstantBuffers(m_context, stage, list.baseRegister, count, buffers);
    }
}

// Textures and samplers are bound independently, each only when its flag says the table changed.
// All three stages pick from the same table, so one texture can land in different registers of
// different stages. A null shader state binds nothing, though the table call is still counted.
void CGfxDX11RenderContext::SetTexturesAndSamplers(CGfxShaderState* shaderState, CGfxTexture* const* textures,
                                                   bool texturesChanged, CGfxSampler* const* samplers,
                                                   bool samplersChanged)
{
    const CGfxDX11ShaderState* state = static_cast<CGfxDX11ShaderState*>(shaderState);
    if (texturesChanged)
    {
        ++m_statistics.bindingTableCalls;
        for (int stage = 0; state && stage < 3; ++stage)
        {
            const SGfxDX11SlotList& list = state->m_stages[stage].textures;
            if (list.slots.IsEmpty())
                continue;
            ID3D11ShaderResourceView* views[kMaxShaderResources];
            const uint32_t count =
                Gather(views, list, textures, kGfxTextureSlots,
                       [](CGfxTexture* texture)
                       { return static_cast<CGfxDX11Texture*>(texture)->GetShaderResourceView(); });
            Count();
            SetStageShaderResources(m_context, stage, list.baseRegister, count, views);
        }
    }
    if (samplersChanged)
    {
        ++m_statistics.bindingTableCalls;
        for (int stage = 0; state && stage < 3; ++stage)
        {
            const SGfxDX11SlotList& list = state->m_stages[stage].samplers;
            if (list.slots.IsEmpty())
                continue;
            ID3D11SamplerState* states[kMaxSamplers];
            const uint32_t count =
                Gather(states, list, samplers, kGfxSamplerSlots,
                       [](CGfxSampler* sampler)
                       { return static_cast<CGfxDX11Sampler*>(sampler)->GetSamplerState(); });
            Count();
            SetStageSamplers(m_context, stage, list.baseRegister, count, states);
        }
    }
}

// Buffer textures use the same shader resource registers as ordinary textures. The register ranges
// of a stage's two lists must therefore stay apart, or the later call replaces the views of the
// earlier one.
void CGfxDX11RenderContext::SetBufferTextures(CGfxShaderState* shaderState, CGfxBufferTexture* const* table)
{
    ++m_statistics.bindingTableCalls;
    const CGfxDX11ShaderState* state = static_cast<CGfxDX11ShaderState*>(shaderState);
    for (int stage = 0; state && stage < 3; ++stage)
    {
        const SGfxDX11SlotList& list = state->m_stages[stage].bufferTextures;
        if (list.slots.IsEmpty())
            continue;
        ID3D11ShaderResourceView* views[kMaxShaderResources];
        const uint32_t count =
            Gather(views, list, table, kGfxBufferTextureSlots,
                   [](CGfxBufferTexture* texture)
                   { return static_cast<CGfxDX11BufferTexture*>(texture)->GetShaderResourceView(); });
        Count();
        SetStageShaderResources(m_context, stage, list.baseRegister, count, views);
    }
}

// Only the compute stage gets writable views; the lists of the other stages are not looked at.
void CGfxDX11RenderContext::SetRWBufferTextures(CGfxShaderState* shaderState,
                                                CGfxRWBufferTexture* const* table)
{
    ++m_statistics.bindingTableCalls;
    const CGfxDX11ShaderState* state = static_cast<CGfxDX11ShaderState*>(shaderState);
    if (!state || state->m_stages[GFX_SHADER_STAGE_COMPUTE].rwBufferTextures.slots.IsEmpty())
        return;
    const SGfxDX11SlotList& list = state->m_stages[GFX_SHADER_STAGE_COMPUTE].rwBufferTextures;
    ID3D11UnorderedAccessView* views[kMaxUnorderedViews];
    const uint32_t count =
        Gather(views, list, table, kGfxRWBufferTextureSlots,
               [](CGfxRWBufferTexture* texture)
               { return static_cast<CGfxDX11RWBufferTexture*>(texture)->GetUnorderedAccessView(); });
    Count();
    // The null argument stands for the start counters of append and consume views, which are not
    // set here.
    m_context->CSSetUnorderedAccessViews(list.baseRegister, count, views, nullptr);
}

// A null state selects Direct3D's default blend state; the depth-stencil and rasterizer setters
// below treat null the same way. A null factor counts as 1 in all four channels.
void CGfxDX11RenderContext::SetBlendState(CGfxBlendState* state, const float factor[4], uint32_t sampleMask)
{
    m_context->OMSetBlendState(state ? static_cast<CGfxDX11BlendState*>(state)->GetState() : nullptr, factor,
                               sampleMask);
    Count();
}

void CGfxDX11RenderContext::SetDepthStencilState(CGfxDepthStencilState* state, uint32_t stencilReference)
{
    m_context->OMSetDepthStencilState(
        state ? static_cast<CGfxDX11DepthStencilState*>(state)->GetState() : nullptr, stencilReference);
    Count();
}

void CGfxDX11RenderContext::SetRasterizerState(CGfxRasterizerState* state)
{
    m_context->RSSetState(state ? static_cast<CGfxDX11RasterizerState*>(state)->GetState() : nullptr);
    Count();
}

// The given set replaces all earlier viewports, so a count below the previous one disables the
// rest. Viewports past the sixteenth are dropped.
void CGfxDX11RenderContext::SetViewports(const SGfxViewport* viewports, uint32_t count)
{
    D3D11_VIEWPORT dx11[kMaxViewports];
    count = std::min(count, kMaxViewports);
    for (uint32_t i = 0; i < count; ++i)
        dx11[i] = {viewports[i].x,      viewports[i].y,        viewports[i].width,
                   viewports[i].height, viewports[i].minDepth, viewports[i].maxDepth};
    m_context->RSSetViewports(count, dx11);
    Count();
}

void CGfxDX11RenderContext::SetScissorRects(const SGfxScissorRect* rects, uint32_t count)
{
    D3D11_RECT dx11[kMaxViewports];
    count = std::min(count, kMaxViewports);
    for (uint32_t i = 0; i < count; ++i)
        dx11[i] = {rects[i].x, rects[i].y, rects[i].x + rects[i].width, rects[i].y + rects[i].height};
    m_context->RSSetScissorRects(count, dx11);
    Count();
}

// Binds the shaders and input layout of a state and skips each part already bound. Two states that
// share a vertex shader therefore cost no vertex shader call when switching between them. A stage
// missing from the state is unbound by setting null. The comparison holds only while nothing else
// changes shaders or the input layout on this context.
void CGfxDX11RenderContext::SetShaderState(CGfxShaderState* shaderState)
{
    const CGfxDX11ShaderState* state = static_cast<CGfxDX11ShaderState*>(shaderState);
    CGfxDX11Shader* vertex = state ? state->GetShader(GFX_SHADER_STAGE_VERTEX) : nullptr;
    CGfxDX11Shader* pixel = state ? state->GetShader(GFX_SHADER_STAGE_PIXEL) : nullptr;
    CGfxDX11Shader* compute = state ? state->GetShader(GFX_SHADER_STAGE_COMPUTE) : nullptr;
    ID3D11VertexShader* vertexShader = vertex ? vertex->GetVertexShader() : nullptr;
    ID3D11InputLayout* layout = state ? state->GetInputLayout() : nullptr;
    ID3D11PixelShader* pixelShader = pixel ? pixel->GetPixelShader() : nullptr;
    ID3D11ComputeShader* computeShader = compute ? compute->GetComputeShader() : nullptr;
    if (vertexShader != m_vertexShader)
    {
        m_context->VSSetShader(vertexShader, nullptr, 0);
        m_vertexShader = vertexShader;
        Count();
    }
    if (layout != m_inputLayout)
    {
        m_context->IASetInputLayout(layout);
        m_inputLayout = layout;
        Count();
    }
    if (pixelShader != m_pixelShader)
    {
        m_context->PSSetShader(pixelShader, nullptr, 0);
        m_pixelShader = pixelShader;
        Count();
    }
    if (computeShader != m_computeShader)
    {
        m_context->CSSetShader(computeShader, nullptr, 0);
        m_computeShader = computeShader;
        Count();
    }
    // After this call all four remembered pointers come from this state, so EndFrame has a single
    // state to look for among the released ones.
    m_lastShaderState = shaderState;
}

// For a buffer the box is measured in bytes along x, and the other axes must span 0 to 1. Writing
// 64 bytes at offset 256 gives a box from 256 to 320. Direct3D accepts this call for default-usage
// buffers, while dynamic ones have to be mapped. The data is copied before the call returns, so
// the caller may reuse its memory at once.
void CGfxDX11RenderContext::UpdateDX11Buffer(ID3D11Buffer* buffer, const void* data, uint32_t byteSize,
                                             uint32_t byteOffset)
{
    const D3D11_BOX box = {byteOffset, 0, 0, byteOffset + byteSize, 1, 1};
    m_context->UpdateSubresource(buffer, 0, &box, data, byteSize, 0);
}

void CGfxDX11RenderContext::UpdateVertexBuffer(CGfxVertexBuffer* buffer, const void* data, uint32_t byteSize,
                                               uint32_t byteOffset)
{
    UpdateDX11Buffer(BufferOf(buffer), data, byteSize, byteOffset);
}

void CGfxDX11RenderContext::UpdateIndexBuffer(CGfxIndexBuffer* buffer, const void* data, uint32_t byteSize,
                                              uint32_t byteOffset)
{
    UpdateDX11Buffer(BufferOf(buffer), data, byteSize, byteOffset);
}

void CGfxDX11RenderContext::UpdateBuffer(CGfxBuffer* buffer, const void* data, uint32_t byteSize,
                                         uint32_t byteOffset)
{
    UpdateDX11Buffer(BufferOf(buffer), data, byteSize, byteOffset);
}

// Replaces the buffer's whole content, as the null box asks. The data may be shorter than the
// buffer but is not expected to be longer.
void CGfxDX11RenderContext::UpdateConstantBuffer(CGfxConstantBuffer* buffer, const void* data,
                                                 uint32_t byteSize)
{
    if (!buffer)
        return;
    // Direct3D reads the whole width, the size rounded up to 16; anything shorter goes through the
    // scratch area so that nothing past the caller's block is read.
    const uint32_t width =
        (buffer->GetProperties().byteSize + kConstantAlignment - 1) / kConstantAlignment * kConstantAlignment;
    // A 20-byte buffer has a width of 32, so a 20-byte block is copied to the scratch area first,
    // while a 32-byte block is handed over directly.
    const void* source = data;
    if (byteSize < width)
    {
        std::memcpy(m_scratch, data, std::min(byteSize, kGfxDX11ScratchBytes));
        source = m_scratch;
    }
    ++m_statistics.constantBufferUpdates;
    // Counts the buffer's full size, whatever length the caller passed.
    m_statistics.constantBufferBytes += buffer->GetProperties().byteSize;
    m_context->UpdateSubresource(BufferOf(buffer), 0, nullptr, source, byteSize, 0);
}

// Maps the whole buffer, as Direct3D cannot map a range; byteOffset only moves the returned
// pointer. Discard mode therefore throws away the entire content, even with an offset. The result
// is null when there is no buffer or the map fails, which includes a do-not-wait map of a buffer
// the GPU still uses.
void* CGfxDX11RenderContext::MapDX11Buffer(ID3D11Buffer* buffer, uint32_t byteOffset, EGfxMapMode mode,
                                           uint32_t flags)
{
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (!buffer || FAILED(m_context->Map(buffer, 0, GetDX11MapType(mode), GetDX11MapFlags(flags), &mapped)))
        return nullptr;
    // Buffer maps and mapped bytes are counted by the callers, texture updates by the front end.
    return static_cast<uint8_t*>(mapped.pData) + byteOffset;
}

void* CGfxDX11RenderContext::MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t byteOffset,
                                             uint32_t /*byteSize*/, EGfxMapMode mode, uint32_t flags)
{
    return MapDX11Buffer(BufferOf(buffer), byteOffset, mode, flags);
}

// Call it only after the matching map returned a pointer. Direct3D's Unmap has no result, so this
// and the two other buffer versions simply return true.
bool CGfxDX11RenderContext::UnmapVertexBuffer(CGfxVertexBuffer* buffer)
{
    m_context->Unmap(BufferOf(buffer), 0);
    return true;
}

void* CGfxDX11RenderContext::MapIndexBuffer(CGfxIndexBuffer* buffer, uint32_t byteOffset,
                                            uint32_t /*byteSize*/, EGfxMapMode mode, uint32_t flags)
{
    return MapDX11Buffer(BufferOf(buffer), byteOffset, mode, flags);
}

bool CGfxDX11RenderContext::UnmapIndexBuffer(CGfxIndexBuffer* buffer)
{
    m_context->Unmap(BufferOf(buffer), 0);
    return true;
}

void* CGfxDX11RenderContext::MapBuffer(CGfxBuffer* buffer, uint32_t byteOffset, uint32_t /*byteSize*/,
                                       EGfxMapMode mode, uint32_t flags)
{
    return MapDX11Buffer(BufferOf(buffer), byteOffset, mode, flags);
}

bool CGfxDX11RenderContext::UnmapBuffer(CGfxBuffer* buffer)
{
    m_context->Unmap(BufferOf(buffer), 0);
    return true;
}

// The box selects the bytes of the source and the offset places them in the destination: 128 bytes
// from offset 64 to offset 512 read 64 to 192 and write 512 to 640.
void CGfxDX11RenderContext::CopyDX11BufferRegion(ID3D11Buffer* destination, ID3D11Buffer* source,
                                                 uint32_t byteSize, uint32_t destinationOffset,
                                                 uint32_t sourceOffset)
{
    const D3D11_BOX box = {sourceOffset, 0, 0, sourceOffset + byteSize, 1, 1};
    m_context->CopySubresourceRegion(destination, 0, destinationOffset, 0, 0, source, 0, &box);
}

void CGfxDX11RenderContext::CopyVertexBufferRegion(CGfxVertexBuffer* destination, CGfxVertexBuffer* source,
                                                   uint32_t byteSize, uint32_t destinationOffset,
                                                   uint32_t sourceOffset)
{
    CopyDX11BufferRegion(BufferOf(destination), BufferOf(source), byteSize, destinationOffset, sourceOffset);
}

void CGfxDX11RenderContext::CopyIndexBufferRegion(CGfxIndexBuffer* destination, CGfxIndexBuffer* source,
                                                  uint32_t byteSize, uint32_t destinationOffset,
                                                  uint32_t sourceOffset)
{
    CopyDX11BufferRegion(BufferOf(destination), BufferOf(source), byteSize, destinationOffset, sourceOffset);
}

void CGfxDX11RenderContext::CopyBufferRegion(CGfxBuffer* destination, CGfxBuffer* source, uint32_t byteSize,
                                             uint32_t destinationOffset, uint32_t sourceOffset)
{
    CopyDX11BufferRegion(BufferOf(destination), BufferOf(source), byteSize, destinationOffset, sourceOffset);
}

// The record supplies the pixel pointer and names the subresource, while the pitches describe the
// caller's memory layout; the record's own width and height are not used.
void CGfxDX11RenderContext::UpdateTexture(CGfxTexture* texture, const SGfxPixelBufferData& data,
                                          const SGfxOffset& offset, const SGfxExtent& extent,
                                          uint32_t rowPitch, uint32_t slicePitch)
{
    CGfxDX11PixelBuffer* pixelBuffer = PixelBufferOf(texture);
    if (!pixelBuffer)
        return;
    // The far edges are exclusive: offset (16, 8, 0) with extent 32 x 32 x 1 gives a box up to
    // (48, 40, 1). A 2D texture needs a depth of 1, because 0 makes the box empty and nothing is
    // written.
    const D3D11_BOX box = {offset.x,
                           offset.y,
                           offset.z,
                           offset.x + extent.width,
                           offset.y + extent.height,
                           offset.z + extent.depth};
    m_context->UpdateSubresource(pixelBuffer->GetDX11Resource(), pixelBuffer->GetSubresource(data), &box,
                                 data.data, rowPitch, slicePitch);
}

// The output is reset first, so after a missing texture or a failed map it holds default values
// and not those of an earlier map. Rows must be stepped by the returned row pitch, which can be
// larger than the width of the pixels.
SGfxMappedData& CGfxDX11RenderContext::MapTexture(SGfxMappedData& mapped, CGfxTexture* texture,
                                                  EGfxMapMode mode, const SGfxPixelBufferData& subresource,
                                                  uint32_t flags)
{
    mapped = SGfxMappedData();
    CGfxDX11PixelBuffer* pixelBuffer = PixelBufferOf(texture);
    D3D11_MAPPED_SUBRESOURCE dx11 = {};
    if (pixelBuffer &&
        SUCCEEDED(m_context->Map(pixelBuffer->GetDX11Resource(), pixelBuffer->GetSubresource(subresource),
                                 GetDX11MapType(mode), GetDX11MapFlags(flags), &dx11)))
        mapped = {dx11.pData, dx11.RowPitch, dx11.DepthPitch};
    return mapped;
}

// The record must name the same subresource that was mapped.
void CGfxDX11RenderContext::UnmapTexture(CGfxTexture* texture, const SGfxPixelBufferData& subresource)
{
    if (CGfxDX11PixelBuffer* pixelBuffer = PixelBufferOf(texture))
        m_context->Unmap(pixelBuffer->GetDX11Resource(), pixelBuffer->GetSubresource(subresource));
}

// Copies one box without scaling, so the destination receives the same extent at its own offset.
// Each subresource number is worked out by its own pixel buffer, because the two textures may
// differ in mip count.
void CGfxDX11RenderContext::CopyTextureRegion(CGfxTexture* destination, const SGfxOffset& destinationOffset,
                                              const SGfxPixelBufferData& destinationSubresource,
                                              CGfxTexture* source, const SGfxOffset& sourceOffset,
                                              const SGfxPixelBufferData& sourceSubresource,
                                              const SGfxExtent& extent)
{
    CGfxDX11PixelBuffer* to = PixelBufferOf(destination);
    CGfxDX11PixelBuffer* from = PixelBufferOf(source);
    if (!to || !from)
        return;
    const D3D11_BOX box = {sourceOffset.x,
                           sourceOffset.y,
                           sourceOffset.z,
                           sourceOffset.x + extent.width,
                           sourceOffset.y + extent.height,
                           sourceOffset.z + extent.depth};
    m_context->CopySubresourceRegion(to->GetDX11Resource(), to->GetSubresource(destinationSubresource),
                                     destinationOffset.x, destinationOffset.y, destinationOffset.z,
                                     from->GetDX11Resource(), from->GetSubresource(sourceSubresource), &box);
}

// Copies every mip and slice in one call, so both textures must match in kind, size and mip count
// and have compatible formats.
void CGfxDX11RenderContext::CopyTexture(CGfxTexture* destination, CGfxTexture* source)
{
    m_context->CopyResource(ResourceOf(destination), ResourceOf(source));
}

// Averages a multisampled subresource into a single-sampled one. The typed format of the
// destination is passed because the resource itself may have been created typeless, and Direct3D
// needs a concrete format to resolve.
void CGfxDX11RenderContext::ResolveTexture(CGfxTexture* destination,
                                           const SGfxPixelBufferData& destinationSubresource,
                                           CGfxTexture* source, const SGfxPixelBufferData& sourceSubresource)
{
    CGfxDX11PixelBuffer* to = PixelBufferOf(destination);
    CGfxDX11PixelBuffer* from = PixelBufferOf(source);
    if (!to || !from)
        return;
    m_context->ResolveSubresource(to->GetDX11Resource(), to->GetSubresource(destinationSubresource),
                                  from->GetDX11Resource(), from->GetSubresource(sourceSubresource),
                                  GetDXGIFormat(to->GetProperties().format));
}

void CGfxDX11RenderContext::Draw(uint32_t vertexCount, uint32_t firstVertex)
{
    m_context->Draw(vertexCount, firstVertex);
}

// baseVertex is added to each index before the vertex is fetched and may be negative.
void CGfxDX11RenderContext::DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex)
{
    m_context->DrawIndexed(indexCount, firstIndex, baseVertex);
}

// firstInstance only shifts where per-instance vertex data is read; the shader's SV_InstanceID
// still starts at 0.
void CGfxDX11RenderContext::DrawInstanced(uint32_t verticesPerInstance, uint32_t instanceCount,
                                          uint32_t firstVertex, uint32_t firstInstance)
{
    m_context->DrawInstanced(verticesPerInstance, instanceCount, firstVertex, firstInstance);
}

void CGfxDX11RenderContext::DrawIndexedInstanced(uint32_t indicesPerInstance, uint32_t instanceCount,
                                                 uint32_t firstIndex, int32_t baseVertex,
                                                 uint32_t firstInstance)
{
    m_context->DrawIndexedInstanced(indicesPerInstance, instanceCount, firstIndex, baseVertex, firstInstance);
}

// The arguments count thread groups, not threads: covering 1920 x 1080 pixels with 8 x 8 groups
// takes 240 x 135 x 1.
void CGfxDX11RenderContext::Dispatch(uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    m_context->Dispatch(groupsX, groupsY, groupsZ);
}

// There is no matching Begin, as the query only marks a point in the command stream. It reads as
// done once the GPU has passed that point.
void CGfxDX11RenderContext::SignalFence(CGfxFence* fence)
{
    if (fence)
        m_context->End(static_cast<CGfxDX11Fence*>(fence)->GetQuery());
}

// Polls without flushing, so commands still waiting in the context are not sent to the GPU.
// Looping on this alone may never succeed; WaitForFence is the call that flushes. A null fence
// reads as not signalled.
bool CGfxDX11RenderContext::IsFenceSignalled(CGfxFence* fence)
{
    BOOL done = FALSE;
    return fence &&
           m_context->GetData(static_cast<CGfxDX11Fence*>(fence)->GetQuery(), &done, sizeof(done),
                              D3D11_ASYNC_GETDATA_DONOTFLUSH) == S_OK &&
           done;
}

// Tries once without a flush, which is enough when the GPU has already passed the fence.
void CGfxDX11RenderContext::WaitForFence(CGfxFence* fence)
{
    if (!fence)
        return;
    ID3D11Query* query = static_cast<CGfxDX11Fence*>(fence)->GetQuery();
    BOOL done = FALSE;
    if (m_context->GetData(query, &done, sizeof(done), D3D11_ASYNC_GETDATA_DONOTFLUSH) == S_OK && done)
        return;
    // Flag 0 lets Direct3D flush, so that the GPU can reach the fence at all. Only S_FALSE keeps
    // the loop going; an error such as a removed device ends it.
    while (m_context->GetData(query, &done, sizeof(done), 0) == S_FALSE)
        std::this_thread::yield();
}

// Begins the predicate if the object has one, otherwise the counting query. EndOcclusionQuery
// makes the same choice, so a pair always works on the same object.
void CGfxDX11RenderContext::BeginOcclusionQuery(CGfxOcclusionQuery* query)
{
    CGfxDX11OcclusionQuery* dx11 = static_cast<CGfxDX11OcclusionQuery*>(query);
    if (dx11)
        m_context->Begin(dx11->GetPredicate() ? static_cast<ID3D11Asynchronous*>(dx11->GetPredicate())
                                              : dx11->GetQuery());
}

void CGfxDX11RenderContext::EndOcclusionQuery(CGfxOcclusionQuery* query)
{
    CGfxDX11OcclusionQuery* dx11 = static_cast<CGfxDX11OcclusionQuery*>(query);
    if (dx11)
        m_context->End(dx11->GetPredicate() ? static_cast<ID3D11Asynchronous*>(dx11->GetPredicate())
                                            : dx11->GetQuery());
}

// Reads the number of samples that passed. It fails for a predicate-only object, which has no
// count to give. samples is written only when the result is ready.
EGfxQueryResult CGfxDX11RenderContext::GetOcclusionQueryResult(CGfxOcclusionQuery* query, uint64_t& samples,
                                                               bool wait)
{
    CGfxDX11OcclusionQuery* dx11 = static_cast<CGfxDX11OcclusionQuery*>(query);
    if (!dx11 || !dx11->GetQuery())
        return GFX_QUERY_FAILED;
    uint64_t value = 0;
    HRESULT hr = m_context->GetData(dx11->GetQuery(), &value, sizeof(value), D3D11_ASYNC_GETDATA_DONOTFLUSH);
    if (hr == S_OK)
    {
        samples = value;
        return GFX_QUERY_READY;
    }
    if (!wait)
        return GFX_QUERY_NOT_READY;
    // Passing flag 0 allows the flush that the first try avoided; without it the query's commands
    // might never reach the GPU. The thread yields between tries, and an error ends the wait.
    while (hr == S_FALSE)
    {
        std::this_thread::yield();
        hr = m_context->GetData(dx11->GetQuery(), &value, sizeof(value), 0);
    }
    if (hr != S_OK)
        return GFX_QUERY_FAILED;
    samples = value;
    return GFX_QUERY_READY;
}

// Makes the following draws depend on the predicate until EndPredication.
void CGfxDX11RenderContext::BeginPredication(CGfxOcclusionQuery* query, bool value)
{
    CGfxDX11OcclusionQuery* dx11 = static_cast<CGfxDX11OcclusionQuery*>(query);
    // Direct3D skips commands when the predicate's result equals the value passed, hence the
    // inversion: with value true it gets FALSE, so draws are skipped if no sample passed and kept
    // if one did. A null query turns predication off.
    m_context->SetPredication(dx11 ? dx11->GetPredicate() : nullptr, value ? FALSE : TRUE);
}

// A context has a single active predicate, so the query need not be named to clear it.
void CGfxDX11RenderContext::EndPredication(CGfxOcclusionQuery*)
{
    m_context->SetPredication(nullptr, FALSE);
}

// Returns the disjoint query of the current frame, beginning one on the first request. A query can
// be reused only when no timestamp needs it, so the pool grows until enough are free. With one
// timestamp per frame, taken in turn from three, it settles at 4: the fourth frame asks for a
// query before its timestamp lets go of the first one. Null means creation failed.
CGfxDX11TimeStampDisjoint* CGfxDX11RenderContext::GetFrameTimeStampDisjoint()
{
    if (m_frameDisjoint)
        return m_frameDisjoint.Get();
    // A pool entry is free once only the pool holds it: no timestamp points at it any more.
    for (CVlmPtr<CGfxDX11TimeStampDisjoint>& pooled : m_disjointPool)
    {
        if (pooled->GetRefCount() != 1)
            continue;
        m_frameDisjoint = pooled;
        // The entry still carries the outcome of its earlier frame. Without this reset,
        // GetTimeStampResult would accept that old frequency for the new timestamps.
        pooled->m_ended = false;
        pooled->m_resultState = CGfxDX11TimeStampDisjoint::RESULT_NOT_READ;
        m_context->Begin(pooled->m_query);
        return pooled.Get();
    }
    CVlmPtr<CGfxDX11TimeStampDisjoint> made(new CGfxDX11TimeStampDisjoint);
    if (!made->Create())
    {
        VLM_LOG_ERROR("Failed creating TimeStampDisjoint");
        return nullptr;
    }
    // The pool's reference keeps the query alive after the local pointer goes, which makes the raw
    // pointer returned below valid.
    m_disjointPool.Add(made);
    m_frameDisjoint = made;
    m_context->Begin(made->m_query);
    return made.Get();
}

void CGfxDX11RenderContext::WriteTimeStamp(CGfxTimeStamp* timeStamp)
{
    CGfxDX11TimeStamp* dx11 = static_cast<CGfxDX11TimeStamp*>(timeStamp);
    if (!dx11)
        return;
    // The disjoint query must have begun before the timestamp is issued, since a timestamp can be
    // judged only inside its Begin and End. Assigning it also drops the reference to the disjoint
    // query of the previous write.
    dx11->m_disjoint = GetFrameTimeStampDisjoint();
    m_context->End(dx11->GetQuery());
}

// Gives the raw tick value and the clock rate to divide by. Two timestamps 50,000 ticks apart at
// 25,000,000 ticks per second are 2 ms apart. Both outputs are written only when the result is
// ready.
EGfxQueryResult CGfxDX11RenderContext::GetTimeStampResult(CGfxTimeStamp* timeStamp, uint64_t& ticks,
                                                          uint64_t& frequency, bool wait)
{
    CGfxDX11TimeStamp* dx11 = static_cast<CGfxDX11TimeStamp*>(timeStamp);
    // Written while no disjoint query could be made: there is no frequency to read it by.
    if (!dx11 || !dx11->m_disjoint)
        return GFX_QUERY_FAILED;
    CGfxDX11TimeStampDisjoint& disjoint = *dx11->m_disjoint;
    const UINT flags = wait ? 0 : D3D11_ASYNC_GETDATA_DONOTFLUSH;
    // An open disjoint query has no result to read, so even a waiting caller gets not ready until
    // EndTimeStampFrame has run.
    if (!disjoint.m_ended)
        return GFX_QUERY_NOT_READY;
    // The first timestamp to ask reads the disjoint result and stores it; the others of that frame
    // reuse it.
    if (disjoint.m_resultState == CGfxDX11TimeStampDisjoint::RESULT_NOT_READ)
    {
        const HRESULT hr =
            m_context->GetData(disjoint.m_query, &disjoint.m_result, sizeof(disjoint.m_result), flags);
        if (hr == S_FALSE && !wait)
            return GFX_QUERY_NOT_READY;
        disjoint.m_resultState =
            hr == S_OK ? CGfxDX11TimeStampDisjoint::RESULT_READ : CGfxDX11TimeStampDisjoint::RESULT_FAILED;
    }
    // A set Disjoint flag means the clock changed or stopped during the frame, which makes its
    // tick values useless for timing.
    if (disjoint.m_resultState == CGfxDX11TimeStampDisjoint::RESULT_FAILED || disjoint.m_result.Disjoint)
        return GFX_QUERY_FAILED;
    uint64_t value = 0;
    const HRESULT hr = m_context->GetData(dx11->GetQuery(), &value, sizeof(value), flags);
    if (hr == S_FALSE)
        return wait ? GFX_QUERY_FAILED : GFX_QUERY_NOT_READY;
    if (hr != S_OK)
        return GFX_QUERY_FAILED;
    ticks = value;
    frequency = disjoint.m_result.Frequency;
    return GFX_QUERY_READY;
}

// Closes the frame's disjoint query, which makes its timestamps readable. Call it after the
// frame's last WriteTimeStamp, since a later write begins a new query. A frame without timestamps
// has none open and nothing to do.
void CGfxDX11RenderContext::EndTimeStampFrame()
{
    if (!m_frameDisjoint)
        return;
    m_context->End(m_frameDisjoint->m_query);
    m_frameDisjoint->m_ended = true;
    // Now only the pool and the frame's timestamps hold the query, and it becomes reusable when
    // the last of them moves on.
    m_frameDisjoint.Reset();
}

void CGfxDX11RenderContext::EndFrame(SGfxReleaseLists& releaseLists)
{
    // A released shader state may be the one whose shaders are cached as bound.
    for (CVlmResource* released : releaseLists.lists[GFX_RESOURCE_SHADER_STATE].resources)
    {
        if (released != m_lastShaderState)
            continue;
        // The remembered pointers must go along with the state. A new shader could be created at
        // the same address, and SetShaderState would then take it for bound and skip the call.
        m_lastShaderState = nullptr;
        m_vertexShader = nullptr;
        m_pixelShader = nullptr;
        m_computeShader = nullptr;
        m_inputLayout = nullptr;
        break;
    }
    // Comes last because the loop above still looks through the list whose resources are destroyed
    // here.
    DestroyReleasedResources(releaseLists);
}

// Nothing in this context depends on the current swap chain, so there is nothing to record.
void CGfxDX11RenderContext::SetCurrentSwapChain(CGfxSwapChain*)
{
}
