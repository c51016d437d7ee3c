// The stand-in's immediate context: every call logged with its arguments, the bound state kept for
// the draw records, updates, maps, copies and resolves on the resources' real bytes, clears that
// write their colour, and queries that are done as soon as they end.
#include "platform/d3d11/standin_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d11_standin
{
namespace
{

constexpr UINT kStages = 3;
// Ticks per second reported for timestamps, which makes one tick a nanosecond.
constexpr UINT64 kTimestampFrequency = 1000000000;

// Formats an array for the log as a bracketed list with count entries. A null array still gives
// count entries, each written as a null object.
template <typename T>
std::string Names(UINT count, T* const* objects)
{
    std::string text = "[";
    for (UINT i = 0; i < count; ++i)
        text += (i ? "," : "") + Name(objects ? objects[i] : nullptr);
    return text + "]";
}

// Writes ids into the slots from start on and leaves the others alone. Binding one object at slot
// 2 of an empty vector gives {0, 0, id}; a null array sets the range to 0. Only ids are stored, so
// binding takes no reference and does not keep an object alive.
template <typename T>
void Bind(std::vector<UINT>& slots, UINT start, UINT count, T* const* objects)
{
    if (slots.size() < start + count)
        slots.resize(start + count, 0);
    for (UINT i = 0; i < count; ++i)
        slots[start + i] = objects ? GetD3D11ObjectId(objects[i]) : 0;
}

UINT8 ToUnorm8(FLOAT value)
{
    return static_cast<UINT8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The bytes of one texel of a clear colour; false for formats the stand-in does not clear.
bool EncodeColor(DXGI_FORMAT format, const FLOAT color[4], std::vector<UINT8>& texel)
{
    switch (format)
    {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        texel = {ToUnorm8(color[0]), ToUnorm8(color[1]), ToUnorm8(color[2]), ToUnorm8(color[3])};
        return true;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        // These formats store blue first, so red {1, 0, 0, 1} becomes the bytes 0, 0, 255, 255.
        texel = {ToUnorm8(color[2]), ToUnorm8(color[1]), ToUnorm8(color[0]), ToUnorm8(color[3])};
        return true;
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        texel.resize(16);
        // Floats are copied as they are, without the clamp that the 8-bit formats get.
        std::memcpy(texel.data(), color, 16);
        return true;
    default:
        return false;
    }
}

class CContext : public CObject<ID3D11DeviceContext>
{
public:
    explicit CContext(ID3D11Device* device)
        : CObject<ID3D11DeviceContext>("ID3D11DeviceContext", {}), m_device(device)
    {
    }

    void GetDevice(ID3D11Device** device) override
    {
        // The caller receives a counted reference and must release it, although the context itself
        // holds none.
        m_device->AddRef();
        *device = m_device;
    }

    // The setters for the three stages differ only in the index they pass: 0 for vertex, 1 for
    // pixel, 2 for compute, the order SD3D11DrawRecord documents. A wrong index would file the
    // binding under another stage.
    void VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override
    {
        SetStage("VSSetConstantBuffers", m_bound.constantBuffers[0], start, count, buffers);
    }
    void PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override
    {
        SetStage("PSSetConstantBuffers", m_bound.constantBuffers[1], start, count, buffers);
    }
    void CSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override
    {
        SetStage("CSSetConstantBuffers", m_bound.constantBuffers[2], start, count, buffers);
    }
    void VSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) override
    {
        SetStage("VSSetShaderResources", m_bound.shaderResources[0], start, count, views);
    }
    void PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) override
    {
        SetStage("PSSetShaderResources", m_bound.shaderResources[1], start, count, views);
    }
    void CSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views) override
    {
        SetStage("CSSetShaderResources", m_bound.shaderResources[2], start, count, views);
    }
    void VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override
    {
        SetStage("VSSetSamplers", m_bound.samplers[0], start, count, samplers);
    }
    void PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override
    {
        SetStage("PSSetSamplers", m_bound.samplers[1], start, count, samplers);
    }
    void CSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override
    {
        SetStage("CSSetSamplers", m_bound.samplers[2], start, count, samplers);
    }
    void CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views,
                                   const UINT* initialCounts) override
    {
        // Draw records have no field for unordered views, so the log is the only trace of this
        // binding. Of the initial counts it tells only whether they were given.
        LogCall("CSSetUnorderedAccessViews %u %u %s counts=%s", start, count, Names(count, views).c_str(),
                initialCounts ? "given" : "null");
    }
    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override
    {
        // Class instances are ignored. A null shader stores id 0, which the records read as none.
        m_bound.vertexShader = GetD3D11ObjectId(shader);
        LogCall("VSSetShader %s", Name(shader).c_str());
    }
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override
    {
        m_bound.pixelShader = GetD3D11ObjectId(shader);
        LogCall("PSSetShader %s", Name(shader).c_str());
    }
    void CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const*, UINT) override
    {
        m_bound.computeShader = GetD3D11ObjectId(shader);
        LogCall("CSSetShader %s", Name(shader).c_str());
    }
    void IASetInputLayout(ID3D11InputLayout* layout) override
    {
        m_bound.inputLayout = GetD3D11ObjectId(layout);
        LogCall("IASetInputLayout %s", Name(layout).c_str());
    }
    void IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override
    {
        // The record keeps only the buffers' ids; strides and offsets go to the log alone.
        Bind(m_bound.vertexBuffers, start, count, buffers);
        std::string layout;
        // Adds one "stride+offset" pair per buffer: strides 20 and 8 with offsets 0 and 16 give "
        // 20+0 8+16". Null arrays are written as zeros.
        for (UINT i = 0; i < count; ++i)
            layout += " " + std::to_string(strides ? strides[i] : 0) + "+" +
                      std::to_string(offsets ? offsets[i] : 0);
        LogCall("IASetVertexBuffers %u %u %s%s", start, count, Names(count, buffers).c_str(), layout.c_str());
    }
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override
    {
        // As with vertex buffers, only the id reaches the draw record; format and offset must be
        // looked up in the log.
        m_bound.indexBuffer = GetD3D11ObjectId(buffer);
        LogCall("IASetIndexBuffer %s %u %u", Name(buffer).c_str(), format, offset);
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override
    {
        m_bound.topology = topology;
        LogCall("IASetPrimitiveTopology %u", topology);
    }
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* targets,
                            ID3D11DepthStencilView* depth) override
    {
        // Unlike the slot setters, this call replaces the whole set. Without the clear, going from
        // two targets to one would leave the second id in later records.
        m_bound.renderTargets.clear();
        Bind(m_bound.renderTargets, 0, count, targets);
        m_bound.depthStencil = GetD3D11ObjectId(depth);
        LogCall("OMSetRenderTargets %u %s %s", count, Names(count, targets).c_str(), Name(depth).c_str());
    }
    void OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT sampleMask) override
    {
        // A null factor is logged as 1,1,1,1, the factor Direct3D uses in that case. Blend,
        // depth-stencil and rasterizer states are not part of the draw records.
        LogCall("OMSetBlendState %s %g,%g,%g,%g 0x%x", Name(state).c_str(), factor ? factor[0] : 1.0f,
                factor ? factor[1] : 1.0f, factor ? factor[2] : 1.0f, factor ? factor[3] : 1.0f, sampleMask);
    }
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilReference) override
    {
        LogCall("OMSetDepthStencilState %s %u", Name(state).c_str(), stencilReference);
    }
    void RSSetState(ID3D11RasterizerState* state) override { LogCall("RSSetState %s", Name(state).c_str()); }
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override
    {
        std::string text;
        for (UINT i = 0; i < count; ++i)
        {
            const D3D11_VIEWPORT& v = viewports[i];
            // Six floats printed with %g take at most 12 characters each, so a viewport with its
            // punctuation fits well within 128.
            char one[128];
            std::snprintf(one, sizeof(one), " {%g,%g,%g,%g,%g,%g}", v.TopLeftX, v.TopLeftY, v.Width, v.Height,
                          v.MinDepth, v.MaxDepth);
            text += one;
        }
        LogCall("RSSetViewports %u%s", count, text.c_str());
    }
    void RSSetScissorRects(UINT count, const D3D11_RECT* rects) override
    {
        std::string text;
        for (UINT i = 0; i < count; ++i)
            text += " {" + std::to_string(rects[i].left) + "," + std::to_string(rects[i].top) + "," +
                    std::to_string(rects[i].right) + "," + std::to_string(rects[i].bottom) + "}";
        LogCall("RSSetScissorRects %u%s", count, text.c_str());
    }

    // Fills the view's mip in each of its array slices with the encoded colour. color must not be
    // null, since the log line already reads it.
    void ClearRenderTargetView(ID3D11RenderTargetView* target, const FLOAT color[4]) override
    {
        LogCall("ClearRenderTargetView %s %g,%g,%g,%g", Name(target).c_str(), color[0], color[1], color[2],
                color[3]);
        // A null target or a view of another class gives a null view here, and the call ends after
        // the log line.
        CRenderTargetView* view = dynamic_cast<CRenderTargetView*>(target);
        SResourceData* data = view ? GetResourceData(view->Resource()) : nullptr;
        std::vector<UINT8> texel;
        // For a format EncodeColor does not handle, the resource keeps its old bytes.
        if (!data || !EncodeColor(view->Desc().Format, color, texel))
            return;
        const D3D11_RENDER_TARGET_VIEW_DESC& desc = view->Desc();
        // 1D and 2D arrays are both read through the Texture2DArray member below, which relies on
        // the two having the same layout in the description's union.
        const bool array = desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY ||
                           desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE1DARRAY;
        // A multisampled view has no mip to choose, so its MipSlice must not be read; such
        // textures have one level.
        const UINT mip = desc.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DMS ? 0 : desc.Texture2D.MipSlice;
        const UINT first = array ? desc.Texture2DArray.FirstArraySlice : 0;
        const UINT count = array ? desc.Texture2DArray.ArraySize : 1;
        // The second bound keeps a view that reaches past the resource's last slice from indexing
        // missing subresources.
        for (UINT slice = first; slice < first + count && slice < data->arraySize; ++slice)
        {
            // Subresources are numbered mip first, then slice: with 3 mip levels, mip 1 of slice 2
            // is 1 + 2 * 3 = 7.
            std::vector<UINT8>& bytes = data->subresources[mip + slice * data->mipLevels].bytes;
            // Stops before a partial texel, so the copy cannot run past the end of the bytes.
            for (size_t at = 0; at + texel.size() <= bytes.size(); at += texel.size())
                std::memcpy(&bytes[at], texel.data(), texel.size());
        }
    }

    void ClearDepthStencilView(ID3D11DepthStencilView* target, UINT flags, FLOAT depth,
                               UINT8 stencil) override
    {
        // Only logged: the depth resource's bytes stay as they were, so reading them back does not
        // show the clear.
        LogCall("ClearDepthStencilView %s %u %g %u", Name(target).c_str(), flags, depth, stencil);
    }

    // Copies the caller's rows into the box, or into the whole subresource when box is null.
    // source points to the first byte of the box's data, not of a full image.
    void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const D3D11_BOX* box,
                           const void* source, UINT rowPitch, UINT depthPitch) override
    {
        if (box)
            LogCall("UpdateSubresource %s %u box={%u,%u,%u,%u,%u,%u} %u %u", Name(resource).c_str(),
                    subresource, box->left, box->top, box->front, box->right, box->bottom, box->back,
                    rowPitch, depthPitch);
        else
            LogCall("UpdateSubresource %s %u box=null %u %u", Name(resource).c_str(), subresource, rowPitch,
                    depthPitch);
        SResourceData* data = GetResourceData(resource);
        // Only resources of default usage are written this way. Other usages, a null source and a
        // subresource out of range end the call without a change.
        if (!data || !source || subresource >= data->subresources.size() ||
            data->usage != D3D11_USAGE_DEFAULT)
            return;
        SResourceData::SSubresource& sub = data->subresources[subresource];
        // right is in bytes here, although CopyBox scales it as texels. The clamp there makes that
        // harmless: a row of 64 four-byte texels has 256 bytes, 256 * 4 is 1024, and the minimum
        // gives 256 again.
        const D3D11_BOX whole = {0, 0, 0, sub.rowBytes, sub.rows, sub.slices};
        CopyBox(sub, box ? *box : whole, static_cast<const UINT8*>(source), rowPitch, depthPitch, data);
    }

    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                D3D11_MAPPED_SUBRESOURCE* mapped) override
    {
        LogCall("Map %s %u type=%u flags=0x%x", Name(resource).c_str(), subresource, type, flags);
        // Cleared first, so that a failed call leaves a null data pointer and zero pitches.
        if (mapped)
            *mapped = {};
        // An injected failure is taken before validation, so even a call with bad arguments uses
        // one up.
        if (HRESULT failure = TakeFailure("Map"); FAILED(failure))
            return failure;
        SResourceData* data = GetResourceData(resource);
        if (!data || !mapped || subresource >= data->subresources.size() || data->mapped[subresource])
            return E_INVALIDARG;
        const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
        // Every type but a plain read writes, so READ_WRITE needs both CPU access flags.
        const bool writes = type != D3D11_MAP_READ;
        // Dynamic resources map only to be rewritten; staging ones in any other way.
        const bool discards = type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE;
        // The last test demands that both sides agree: a discard or no-overwrite map on a staging
        // resource fails, and so does a plain write map on a dynamic one.
        if ((reads && !(data->cpuAccess & D3D11_CPU_ACCESS_READ)) ||
            (writes && !(data->cpuAccess & D3D11_CPU_ACCESS_WRITE)) ||
            discards != (data->usage == D3D11_USAGE_DYNAMIC))
            return E_INVALIDARG;
        SResourceData::SSubresource& sub = data->subresources[subresource];
        // Set only after the checks, so a refused Map does not block the next one. The bytes are
        // not cleared, so after a discard the old contents are still there.
        data->mapped[subresource] = true;
        *mapped = {sub.bytes.data(), sub.rowBytes, sub.rowBytes * sub.rows};
        return S_OK;
    }

    void Unmap(ID3D11Resource* resource, UINT subresource) override
    {
        LogCall("Unmap %s %u", Name(resource).c_str(), subresource);
        SResourceData* data = GetResourceData(resource);
        // Unmapping something that is not mapped has no effect. The written bytes need no copying
        // back, as the caller wrote into the resource itself.
        if (data && subresource < data->mapped.size())
            data->mapped[subresource] = false;
    }

    // Copies row by row from the source box to x, y, z of the destination. The source box is
    // clipped to its subresource; a row that would not fit in the destination is skipped whole,
    // not trimmed.
    void CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                               UINT z, ID3D11Resource* source, UINT sourceSubresource,
                               const D3D11_BOX* box) override
    {
        // The text for the box is a temporary that lives until the end of this statement, so its
        // c_str stays valid for the whole call.
        LogCall("CopySubresourceRegion %s %u %u,%u,%u %s %u box=%s", Name(destination).c_str(),
                destinationSubresource, x, y, z, Name(source).c_str(), sourceSubresource,
                box ? (std::to_string(box->left) + "," + std::to_string(box->top) + "," +
                       std::to_string(box->front) + "," + std::to_string(box->right) + "," +
                       std::to_string(box->bottom) + "," + std::to_string(box->back))
                          .c_str()
                    : "null");
        SResourceData* to = GetResourceData(destination);
        SResourceData* from = GetResourceData(source);
        if (!to || !from || destinationSubresource >= to->subresources.size() ||
            sourceSubresource >= from->subresources.size())
            return;
        SResourceData::SSubresource& target = to->subresources[destinationSubresource];
        const SResourceData::SSubresource& origin = from->subresources[sourceSubresource];
        // Already in bytes, which is why the scaling below applies only when the caller gave a
        // box.
        const D3D11_BOX whole = {0, 0, 0, origin.rowBytes, origin.rows, origin.slices};
        D3D11_BOX region = box ? *box : whole;
        const UINT texel = BytesPerTexel(*from);
        // Box columns of a texture count texels, those of a buffer count bytes. For a four-byte
        // format, left 2 and right 5 become 8 and 20, a width of 12 bytes.
        if (from->dimension != D3D11_RESOURCE_DIMENSION_BUFFER && box)
        {
            region.left *= texel;
            region.right *= texel;
        }
        // The destination column is scaled with the source's texel size, so x = 1 in the same
        // four-byte format starts at byte 4.
        const UINT xBytes = from->dimension == D3D11_RESOURCE_DIMENSION_BUFFER ? x : x * texel;
        for (UINT slice = region.front; slice < region.back && slice < origin.slices; ++slice)
            for (UINT row = region.top; row < region.bottom && row < origin.rows; ++row)
            {
                // Rows and slices are rebased to the box: with top 3 and y 10, source row 3 lands
                // in row 10 and row 4 in row 11.
                const UINT targetRow = y + row - region.top;
                const UINT targetSlice = z + slice - region.front;
                // Both edges are clamped to the row, so a box lying wholly to the right of it
                // gives width 0.
                const UINT width =
                    std::min(region.right, origin.rowBytes) - std::min(region.left, origin.rowBytes);
                if (targetRow >= target.rows || targetSlice >= target.slices ||
                    xBytes + width > target.rowBytes)
                    continue;
                std::memcpy(
                    &target.bytes[(size_t(targetSlice) * target.rows + targetRow) * target.rowBytes + xBytes],
                    &origin.bytes[(size_t(slice) * origin.rows + row) * origin.rowBytes + region.left],
                    width);
            }
    }

    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override
    {
        LogCall("CopyResource %s %s", Name(destination).c_str(), Name(source).c_str());
        SResourceData* to = GetResourceData(destination);
        SResourceData* from = GetResourceData(source);
        // Resources with different numbers of subresources are not copied at all.
        if (!to || !from || to->subresources.size() != from->subresources.size())
            return;
        // Each pair is compared by byte size, not by format; a pair that differs is left alone
        // while the others are still copied.
        for (size_t i = 0; i < to->subresources.size(); ++i)
            if (to->subresources[i].bytes.size() == from->subresources[i].bytes.size())
                to->subresources[i].bytes = from->subresources[i].bytes;
    }

    void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                            UINT sourceSubresource, DXGI_FORMAT format) override
    {
        LogCall("ResolveSubresource %s %u %s %u %u", Name(destination).c_str(), destinationSubresource,
                Name(source).c_str(), sourceSubresource, format);
        SResourceData* to = GetResourceData(destination);
        SResourceData* from = GetResourceData(source);
        if (!to || !from || destinationSubresource >= to->subresources.size() ||
            sourceSubresource >= from->subresources.size())
            return;
        // The first sample stands for the pixel.
        std::vector<UINT8>& target = to->subresources[destinationSubresource].bytes;
        const std::vector<UINT8>& origin = from->subresources[sourceSubresource].bytes;
        // The shorter of the two sizes bounds the copy, since a multisampled source may hold more
        // bytes than its target. format is only logged, and the bytes are not converted.
        std::memcpy(target.data(), origin.data(), std::min(target.size(), origin.size()));
    }

    void Draw(UINT vertexCount, UINT firstVertex) override { Record("Draw", {vertexCount, firstVertex}); }
    void DrawIndexed(UINT indexCount, UINT firstIndex, int32_t baseVertex) override
    {
        // baseVertex is signed, so -4 must appear in the record as -4 and not as a large unsigned
        // number.
        Record("DrawIndexed", {indexCount, firstIndex, static_cast<int64_t>(baseVertex)});
    }
    void DrawInstanced(UINT verticesPerInstance, UINT instanceCount, UINT firstVertex,
                       UINT firstInstance) override
    {
        Record("DrawInstanced", {verticesPerInstance, instanceCount, firstVertex, firstInstance});
    }
    void DrawIndexedInstanced(UINT indicesPerInstance, UINT instanceCount, UINT firstIndex,
                              int32_t baseVertex, UINT firstInstance) override
    {
        Record("DrawIndexedInstanced", {indicesPerInstance, instanceCount, firstIndex,
                                        static_cast<int64_t>(baseVertex), firstInstance});
    }
    void Dispatch(UINT x, UINT y, UINT z) override { Record("Dispatch", {x, y, z}); }

    void Begin(ID3D11Asynchronous* query) override
    {
        LogCall("Begin %s", Name(query).c_str());
        if (CQuery* ours = dynamic_cast<CQuery*>(query))
        {
            // Starting again clears ended, so GetData reports S_FALSE until the next End even if
            // an earlier result was ready.
            ours->begun = true;
            ours->ended = false;
        }
    }

    void End(ID3D11Asynchronous* query) override
    {
        LogCall("End %s", Name(query).c_str());
        if (CQuery* ours = dynamic_cast<CQuery*>(query))
        {
            // Begin is not required first, because event and timestamp queries in Direct3D use End
            // alone.
            ours->ended = true;
            // A counter stands in for the clock: it moves by one for each query ended, whatever
            // its type, so later queries get strictly larger times. Two timestamps ended in
            // succession differ by one tick, which is 1 ns.
            ours->ticks = ++m_ticks;
        }
        else if (CPredicate* predicate = dynamic_cast<CPredicate*>(query))
            predicate->ended = true;
    }

    // Answers from the query's state without waiting. The result codes matter to callers: S_OK
    // means ready, S_FALSE means not yet ended, and errors are negative.
    HRESULT GetData(ID3D11Asynchronous* query, void* data, UINT size, UINT flags) override
    {
        LogCall("GetData %s %u 0x%x", Name(query).c_str(), size, flags);
        // Compared with S_OK and not tested with FAILED, because a test may inject S_FALSE, a
        // success code, to imitate a result that is not ready.
        if (HRESULT failure = TakeFailure("GetData"); failure != S_OK)
            return failure;
        CQuery* ours = dynamic_cast<CQuery*>(query);
        if (!ours)
            return E_INVALIDARG;
        // S_FALSE passes SUCCEEDED, so a caller must compare with S_OK before it reads its data.
        if (!ours->ended)
            return S_FALSE;
        // With no data pointer the call only asks whether the query is done, and size is not
        // checked.
        if (!data)
            return S_OK;
        D3D11_QUERY_DESC desc;
        ours->GetDesc(&desc);
        // Starts as zeros, so query types without a case of their own report zero. Sixteen bytes
        // fit the disjoint result, an 8-byte frequency and a 4-byte flag with padding.
        UINT8 bytes[16] = {};
        switch (desc.Query)
        {
        case D3D11_QUERY_EVENT:
        {
            const BOOL done = TRUE;
            std::memcpy(bytes, &done, sizeof(done));
            break;
        }
        case D3D11_QUERY_TIMESTAMP:
            std::memcpy(bytes, &ours->ticks, sizeof(ours->ticks));
            break;
        case D3D11_QUERY_TIMESTAMP_DISJOINT:
        {
            // The flag is FALSE because the counter never jumps, so callers may use the timestamps
            // taken in between.
            const D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint = {kTimestampFrequency, FALSE};
            std::memcpy(bytes, &disjoint, sizeof(disjoint));
            break;
        }
        default:
            // Nothing is rasterised: no sample passes.
            break;
        }
        // Checked before the copy, so a wrong size leaves the caller's buffer untouched.
        if (size != ours->GetDataSize())
            return E_INVALIDARG;
        std::memcpy(data, bytes, size);
        return S_OK;
    }

    void SetPredication(ID3D11Predicate* predicate, BOOL value) override
    {
        // The predicate has no effect here: later draws are recorded whether it would let them
        // through or not.
        LogCall("SetPredication %s %d", Name(predicate).c_str(), value);
    }

    void ClearState() override
    {
        LogCall("ClearState");
        // A fresh record sets each id and the topology to 0 and empties the slot vectors. The tick
        // counter goes on, so timestamps keep rising across a ClearState.
        m_bound = SD3D11DrawRecord();
    }
    void Flush() override { LogCall("Flush"); }

private:
    // Shared by the slot setters of the three stages: updates the given vector of m_bound and logs
    // under the method's own name, which GetD3D11Calls searches for.
    template <typename T>
    void SetStage(const char* method, std::vector<UINT>& slots, UINT start, UINT count, T* const* objects)
    {
        Bind(slots, start, count, objects);
        LogCall("%s %u %u %s", method, start, count, Names(count, objects).c_str());
    }

    // Builds one text for both the log and the draw record, so "DrawIndexed 6 0 0" reads the same
    // in each. Arguments are int64_t because that holds both a full UINT and a negative base
    // vertex.
    void Record(const char* call, std::initializer_list<int64_t> arguments)
    {
        std::string text = call;
        for (int64_t argument : arguments)
            text += " " + std::to_string(argument);
        LogCall("%s", text.c_str());
        // A copy, so bindings changed later do not alter draws already recorded. m_bound itself
        // never gets a call text.
        SD3D11DrawRecord draw = m_bound;
        draw.call = text;
        RecordDraw(draw);
    }

    static UINT BytesPerTexel(const SResourceData& data)
    {
        const SFormatInfo* info = GetFormatInfo(data.format);
        // The floor of 1 matters for formats under 8 bits a pixel, where the division gives 0 and
        // each scaled width would vanish. A 32-bit format gives 4.
        return info && !info->blockBytes ? std::max(1u, info->bitsPerPixel / 8) : 1;
    }

    // Writes the box of a subresource from rows of the source at its pitches.
    static void CopyBox(SResourceData::SSubresource& sub, const D3D11_BOX& box, const UINT8* source,
                        UINT rowPitch, UINT depthPitch, const SResourceData* data)
    {
        const bool buffer = data->dimension == D3D11_RESOURCE_DIMENSION_BUFFER;
        // A buffer's box is in bytes whatever its format says, so it is not scaled.
        const UINT texel = buffer ? 1 : BytesPerTexel(*data);
        const UINT left = box.left * texel;
        const UINT right = std::min(box.right * texel, sub.rowBytes);
        // Besides skipping empty boxes, this keeps the unsigned right - left below from wrapping
        // to a huge length.
        if (left >= right)
            return;
        // Rows and slices past the subresource are dropped. The source offset counts from the
        // box's corner: for a box with top 4 and a row pitch of 16, row 5 is read from byte 16,
        // while the target offset uses row 5 itself.
        for (UINT z = box.front; z < box.back && z < sub.slices; ++z)
            for (UINT row = box.top; row < box.bottom && row < sub.rows; ++row)
                std::memcpy(&sub.bytes[(size_t(z) * sub.rows + row) * sub.rowBytes + left],
                            source + size_t(z - box.front) * depthPitch + size_t(row - box.top) * rowPitch,
                            right - left);
    }

    // The device owns its context; a counted reference back would keep both alive.
    ID3D11Device* m_device;
    // The bindings now in force, by object id; its call text stays empty.
    SD3D11DrawRecord m_bound;
    // The time of the last query ended; the first one gets 1.
    UINT64 m_ticks = 0;
};

} // namespace

// The only way to make a context from outside, since its class is local to this file. The device
// must outlive the result, which stores its address uncounted.
ID3D11DeviceContext* CreateImmediateContext(ID3D11Device* device)
{
    return new CContext(device);
}

} // namespace d3d11_standin
