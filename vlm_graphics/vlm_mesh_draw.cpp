/*
 * Turns collected mesh instances, mesh batches and strip objects into draw calls on the calling
 * thread's render context. Collected draws, for the passes and the normals overlay alike, go
 * through DrawCollected, which binds the shared buffers, uploads the chunks a record names and
 * draws grouped records before single ones. Batches and strips have their own walks over
 * per-camera lists. All of them use one lazily made set of graphics objects whose buffers are
 * overwritten between draws, so an upload must come before the draws that read it.
 */
#include "vlm_graphics/vlm_mesh_draw.h"

#include <algorithm>
#include <cstring>

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_graphics/vlm_mesh_object.h"

namespace
{

constexpr uint32_t kStreamVertexSlot = 1;
constexpr uint32_t kSecondVertexSlot = 2;
constexpr uint32_t kNormalsLineVertexSlot = 3;
// Slots after the first "VlmConstantBuffer" one.
constexpr int32_t kInstanceConstantSlot = 1;
constexpr int32_t kJointMatrixSlot = 2;
constexpr int32_t kParameterConstantSlot = 3;
constexpr int32_t kVertexOffsetSlot = 4;
constexpr int32_t kStripConstantSlot = 0;
// After the first "VlmTexture" one.
constexpr int32_t kParameterTextureSlot = 15;
constexpr int kStripTextureCount = 4;
// The neutral parameter constants.
const uint8_t kZeroParameterBlock[kMeshConstantBlockSize] = {};

// Set by the first successful GetMeshDrawResources and owned here until ReleaseMeshDrawResources
// deletes it.
SMeshDrawResources* g_meshDrawResources = nullptr;
// Limits the failure message to one until the next release; it does not stop later attempts.
bool g_meshDrawResourcesFailed = false;

// Adding 15 and clearing the low four bits lifts a size to a multiple of 16: 20 becomes 35 and
// then 32, while 16 becomes 31 and then 16 again.
uint32_t RoundUp16(uint32_t bytes)
{
    return (bytes + 15u) & ~15u;
}

bool MakeMeshDrawResources(CGfxMasterContext& gfx, SMeshDrawResources& out)
{
    out.instanceConstants = gfx.CreateConstantBufferOfSize(kMeshInstanceConstantBytes);
    out.jointMatrices = gfx.CreateConstantBufferOfSize(kMeshJointMatrixBytes);
    out.parameterConstants = gfx.CreateConstantBufferOfSize(RoundUp16(kMeshConstantBlockSize));
    out.vertexOffset = gfx.CreateConstantBufferOfSize(RoundUp16(kMeshVertexOffsetBytes));
    out.stripConstants = gfx.CreateConstantBufferOfSize(RoundUp16(kMeshStripConstantBytes));
    // Filled by write-discard maps.
    out.instanceStream = gfx.CreateVertexBuffer(
        {kFlushStreamChunkEntries * kMeshStreamStride, kMeshStreamStride, 0, 3}, nullptr, 0);
    out.batchInstances = gfx.CreateVertexBuffer({kMeshBatchInstanceBytes, 16, 0, 3}, nullptr, 0);
    // The line's two ends, 0 at the vertex and 1 along its normal.
    const float ends[2] = {0.0f, 1.0f};
    out.normalsLineVertices = gfx.CreateVertexBuffer({sizeof(ends), sizeof(float), 0, 0}, ends, sizeof(ends));
    const uint16_t indices[2] = {0, 1};
    out.normalsLineIndices =
        gfx.CreateIndexBuffer({sizeof(indices), GFX_FORMAT_R16_UINT, 0, 0}, indices, sizeof(indices));
    // One missing object fails the whole set, so code that gets a set from GetMeshDrawResources
    // need not test its members.
    return out.instanceConstants && out.jointMatrices && out.parameterConstants && out.vertexOffset &&
           out.stripConstants && out.instanceStream && out.batchInstances && out.normalsLineVertices &&
           out.normalsLineIndices;
}

void BindConstantBuffer(CGfxRenderContext& context, int32_t offset, CGfxConstantBuffer* buffer)
{
    // The table is marked dirty only when SetBindingSlots returns true; otherwise the flags stay
    // as they were.
    if (CGfxRenderContext::SetBindingSlots(context.m_constantBuffers, g_namedConstantBufferVlmConstantBuffer,
                                           offset, &buffer, 1))
        context.m_dirtyTables |= kGfxDirtyConstantBuffers;
}

bool SetTextureSlots(CGfxRenderContext& context, int32_t first, CGfxTexture* const* textures, int32_t count)
{
    if (!CGfxRenderContext::SetBindingSlots(context.m_textures, first, 0, textures, count))
        return false;
    context.m_dirtyTables |= kGfxDirtyTextures;
    return true;
}

void BindVertexBuffer(CGfxRenderContext& context, uint32_t slot, CGfxVertexBuffer* buffer, uint32_t offset,
                      uint32_t stride)
{
    context.SetVertexBuffers(slot, &buffer, 1, &offset, &stride);
}

// At their buffers' own strides: vertex slot 0, and slot 2 when the sub-mesh has a second buffer.
void BindSubMeshVertices(CGfxRenderContext& context, const SMeshSubMesh& subMesh)
{
    CGfxVertexBuffer* first = subMesh.vertexBuffer.Get();
    context.SetVertexBuffers(0, &first, 1, nullptr, nullptr);
    if (CGfxVertexBuffer* second = subMesh.secondVertexBuffer.Get())
        context.SetVertexBuffers(kSecondVertexSlot, &second, 1, nullptr, nullptr);
}

// Fills a mapped range of a dynamic vertex buffer, counting the map; a failed map copies nothing.
void UploadMapped(CGfxRenderContext& context, CGfxVertexBuffer* buffer, uint32_t offset, const void* data,
                  uint32_t bytes, EGfxMapMode mode)
{
    CGfxRenderContextInterface* backEnd = context.GetBackEnd();
    // Counted before the map is tried, so a failed one is in the statistics too.
    ++backEnd->m_statistics.bufferMaps;
    backEnd->m_statistics.mappedBytes += bytes;
    void* mapped = backEnd->MapVertexBuffer(buffer, offset, bytes, mode, 0);
    if (!mapped)
        return;
    std::memcpy(mapped, data, bytes);
    backEnd->UnmapVertexBuffer(buffer);
}

// The last joint, constant and stream chunk uploaded; a record naming another one uploads it.
class CChunkUploader
{
public:
    // Reads from the pools that GetPools chooses, and keeps references, so the pools and the
    // resources must outlive the uploader.
    CChunkUploader(const SFlushDrawData& data, SMeshDrawResources& resources)
        : m_data(data.GetPools()), m_resources(resources)
    {
    }

    // Each shared buffer holds one chunk at a time, so a record's chunks have to be uploaded just
    // before its draws. The three indices are compared separately: going from chunks 0, 0, 0 to 0,
    // 1, 0 rewrites the instance constants only. They start at -1, which no valid index equals, so
    // the first record finds all three changed.
    void Upload(CGfxRenderContext& context, int joint, int constant, int stream)
    {
        CGfxRenderContextInterface* backEnd = context.GetBackEnd();
        if (joint != m_joint)
        {
            m_joint = joint;
            const SFlushChunkRange& range = m_data.jointRanges[joint];
            // An empty range leaves the buffer's old contents in place, yet its index is already
            // remembered, so records that repeat it do nothing here.
            if (range.count != 0)
                backEnd->UpdateConstantBuffer(m_resources.jointMatrices.Get(), &m_data.jointPool[range.first],
                                              uint32_t(range.count) * sizeof(SFlushJointMatrix));
        }
        if (constant != m_constant)
        {
            m_constant = constant;
            const SFlushChunkRange& range = m_data.constantRanges[constant];
            if (range.count != 0)
                backEnd->UpdateConstantBuffer(m_resources.instanceConstants.Get(),
                                              &m_data.constantPool[range.first],
                                              uint32_t(range.count) * sizeof(SFlushConstant));
        }
        if (stream != m_stream)
        {
            m_stream = stream;
            m_data.UploadStreamChunk(context, m_resources.instanceStream.Get(), stream);
        }
    }

private:
    const SFlushDrawData& m_data;
    SMeshDrawResources& m_resources;
    int m_joint = -1;
    int m_constant = -1;
    int m_stream = -1;
};

// Step one of every collected draw: topology, stream, the three constant buffers, neutral
// parameters.
void BeginFlushDraw(CGfxRenderContext& context, SMeshDrawResources& resources)
{
    context.SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_LIST, 0);
    BindVertexBuffer(context, kStreamVertexSlot, resources.instanceStream.Get(), 0, kMeshStreamStride);
    BindConstantBuffer(context, kInstanceConstantSlot, resources.instanceConstants.Get());
    BindConstantBuffer(context, kJointMatrixSlot, resources.jointMatrices.Get());
    BindConstantBuffer(context, kParameterConstantSlot, resources.parameterConstants.Get());
    // Grouped draw calls never upload parameters of their own, so a block left behind by an
    // earlier single draw has to be overwritten before them.
    context.GetBackEnd()->UpdateConstantBuffer(resources.parameterConstants.Get(), kZeroParameterBlock,
                                               kMeshConstantBlockSize);
}

void UploadVertexOffset(CGfxRenderContext& context, SMeshDrawResources& resources, uint32_t offset)
{
    context.GetBackEnd()->UpdateConstantBuffer(resources.vertexOffset.Get(), &offset, kMeshVertexOffsetBytes);
}

// The walk over the single draws shared by the passes and the normals overlay: for each sub-mesh
// taken, its vertex offset within the level (parametric types only) and its draw state.
template <typename TTakes, typename TDraw>
void WalkSingleDraws(CGfxRenderContext& context, SFlushDrawData& data, SMeshDrawResources& resources,
                     CChunkUploader& uploads, TTakes takes, TDraw draw)
{
    BindConstantBuffer(context, kVertexOffsetSlot, resources.vertexOffset.Get());
    // Cleared once, then only appended to during the walk: draw states refer to this list by start
    // and count, and the entries of the previous draw are still needed for comparison.
    data.scratchTextures.Clear();
    // True at the start and after a parametric type, whose block would otherwise be read by a
    // following object that has none. For a parametric object followed by two plain ones, the
    // first plain one writes zeros and the second writes nothing.
    bool force = true;
    CGfxTexture* lastParameterTexture = nullptr;
    for (const SFlushSingleDraw& single : data.singleDraws)
    {
        uploads.Upload(context, single.jointChunk, single.constantChunk, single.streamChunk);
        const CVlmMeshObject& object = *single.object;
        const CVlmMeshType& type = *object.GetMeshType();
        const bool parametric =
            UploadParameterConstants(type, object, resources.parameterConstants.Get(), force);
        force = parametric;
        uint32_t customStart = 0;
        uint8_t customCount = 0;
        // Appended once per object, so its sub-meshes in all the levels drawn share one range.
        AppendCustomTextures(&object, data.scratchTextures, customStart, customCount);
        int lodList[kFlushLodListSize];
        const int lodCount = MakeFlushLodList(type, single.lod, lodList);
        for (int k = 0; k < lodCount; ++k)
        {
            const int lod = lodList[k];
            const std::vector<SMeshSubMesh>& subMeshes = type.lodLevels[lod];
            uint32_t vertexOffset = 0;
            for (size_t j = 0; j < subMeshes.size(); ++j)
            {
                const SMeshSubMesh& subMesh = subMeshes[j];
                // The offset advances before a sub-mesh can be skipped, so it counts every earlier
                // sub-mesh of the level, drawn or not. Sub-meshes of 100, 50 and 30 vertices get
                // offsets 0, 100 and 150, and the next level starts again at 0.
                const uint32_t thisOffset = vertexOffset;
                if (parametric)
                    vertexOffset += GetVertexCount(subMesh.vertexBuffer.Get());
                // The object's materials run parallel to the type's sub-meshes, so there must be
                // one for each level and sub-mesh walked here.
                const SMeshMaterial& material = object.materials[lod][j];
                CGfxEffect* effect = takes(type, subMesh, material);
                // For the passes, null means that the sub-mesh belongs to another sub-pass or that
                // its effect has no resource, and either way it is passed over. The overlay goes
                // on even with a null effect.
                if (!effect && !takes.kAlwaysDraws)
                    continue;
                const SMeshDrawState state = MakeMeshDrawState(
                    &subMesh, effect, material, data.scratchTextures, customStart, customCount);
                if (parametric)
                {
                    CGfxTexture* parameterTexture = type.parameterTexture.Get();
                    // This texture is not part of the draw state, so it is tracked here and bound
                    // again only when the pointer changes.
                    if (parameterTexture != lastParameterTexture)
                    {
                        SetTextureSlots(context, g_namedTextureVlmTexture + kParameterTextureSlot,
                                        &parameterTexture, 1);
                        context.MarkEffectOverridden(kGfxEffectTextures);
                        lastParameterTexture = parameterTexture;
                    }
                    UploadVertexOffset(context, resources, thisOffset);
                }
                draw(state, single.streamIndex);
            }
        }
    }
}

// A collected draw data: the shared set-up, its draw calls in order, then its single draws.
template <typename TTakes, typename TDrawCall, typename TBeforeSingles, typename TDrawSingle>
void DrawCollected(SFlushDrawData& data, TTakes takes, TDrawCall drawCall, TBeforeSingles beforeSingles,
                   TDrawSingle drawSingle)
{
    // An empty collection returns before the resources are asked for, so it neither creates them
    // nor touches the context.
    if (data.drawCalls.IsEmpty() && data.singleDraws.IsEmpty())
        return;
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    SMeshDrawResources* resources = context ? GetMeshDrawResources() : nullptr;
    if (!resources)
        return;
    BeginFlushDraw(*context, *resources);
    // One uploader serves both loops, so a single draw that names the chunks of the last grouped
    // call uploads nothing again.
    CChunkUploader uploads(data, *resources);
    for (const SFlushDrawCall& call : data.drawCalls)
    {
        uploads.Upload(*context, call.jointChunk, call.constantChunk, call.streamChunk);
        drawCall(*context, call);
    }
    if (data.singleDraws.IsEmpty())
        return;
    // Called after the last grouped draw and before scratchTextures is refilled, which is where a
    // caller can drop remembered state that refers to other texture lists.
    beforeSingles();
    WalkSingleDraws(*context, data, *resources, uploads, takes,
                    [&](const SMeshDrawState& state, uint32_t streamIndex)
                    { drawSingle(*context, state, streamIndex); });
}

// The sub-meshes of a single draw the passes take, with their effect: those of the pass.
struct SPassTakes
{
    static constexpr bool kAlwaysDraws = false;
    int cameraIndex;
    int subPass;
    CGfxEffect* operator()(const CVlmMeshType&, const SMeshSubMesh& subMesh,
                           const SMeshMaterial& material) const
    {
        // The sub-pass comes from the type's sub-mesh but the effect from the object's own
        // material, so two objects of one type can draw with different effects in the same pass.
        if (subMesh.material.cameraSubPasses[cameraIndex] != subPass)
            return nullptr;
        return material.cameraEffects[cameraIndex].resource.Get();
    }
};

// The normals overlay takes every sub-mesh, with the type's normals effect for its vertex layout.
struct SNormalsTakes
{
    static constexpr bool kAlwaysDraws = true;
    CGfxEffect* operator()(const CVlmMeshType& type, const SMeshSubMesh& subMesh, const SMeshMaterial&) const
    {
        return subMesh.secondVertexBuffer ? type.secondNormalsEffect.Get() : type.normalsEffect.Get();
    }
};

// Indexed by camera and then by the type's renderListIndex. The entries keep the submitted objects
// until ClearStripList.
CVlmArray<SStripListEntry> g_stripLists[kFlushCameraCount];
StripPositionCallback g_stripPositionCallback = nullptr;

} // namespace

// Makes the set on first use and hands out the same one afterwards. A failed attempt deletes
// whatever was made and stores nothing, so the next call tries again. Callers must expect null,
// which is also the answer while there is no master context.
SMeshDrawResources* GetMeshDrawResources()
{
    if (g_meshDrawResources)
        return g_meshDrawResources;
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    SMeshDrawResources* made = new SMeshDrawResources;
    if (!gfx || !MakeMeshDrawResources(*gfx, *made))
    {
        delete made;
        if (!g_meshDrawResourcesFailed)
            VLM_LOG_ERROR("Meshes not drawn: their graphics objects cannot be made");
        g_meshDrawResourcesFailed = true;
        return nullptr;
    }
    g_meshDrawResources = made;
    return made;
}

// Pointers obtained earlier from GetMeshDrawResources are dangling after this. The next call there
// builds a new set, and with the flag reset a new failure is logged again.
void ReleaseMeshDrawResources()
{
    delete g_meshDrawResources;
    g_meshDrawResources = nullptr;
    g_meshDrawResourcesFailed = false;
}

// Grows to at least twice the present size, so that slowly rising demand does not make a new
// buffer each time: from 1024 bytes, a request for 1200 makes 2048 and one for 5000 makes 5000.
// The old contents are not copied, so the caller must upload after a change. If growth fails, the
// old buffer stays in the set and null is returned.
CGfxVertexBuffer* ReserveBatchInstanceBuffer(SMeshDrawResources& resources, uint32_t byteSize)
{
    if (resources.batchInstances && resources.batchInstances->GetProperties().byteSize >= byteSize)
        return resources.batchInstances.Get();
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
        return nullptr;
    const uint32_t size = std::max(byteSize, 2 * resources.batchInstances->GetProperties().byteSize);
    CVlmPtr<CGfxVertexBuffer> larger = gfx->CreateVertexBuffer({size, 16, 0, 3}, nullptr, 0);
    if (!larger)
    {
        VLM_LOG_ERROR("Mesh batch of %u bytes not drawn: its instance buffer cannot grow", byteSize);
        return nullptr;
    }
    resources.batchInstances = larger;
    return larger.Get();
}

// A null buffer counts as empty. The 16-bit format divides by 2 and any other by 4, so 12 bytes
// are 6 or 3 indices.
uint32_t GetIndexCount(const CGfxIndexBuffer* buffer)
{
    if (!buffer)
        return 0;
    const SGfxIndexBufferProperties& properties = buffer->GetProperties();
    return properties.byteSize / (properties.indexFormat == GFX_FORMAT_R16_UINT ? 2 : 4);
}

// The division drops a partial vertex at the end: 1210 bytes at stride 24 give 50. A zero stride
// returns 0 instead of dividing by it.
uint32_t GetVertexCount(const CGfxVertexBuffer* buffer)
{
    if (!buffer || buffer->GetProperties().stride == 0)
        return 0;
    return buffer->GetProperties().byteSize / buffer->GetProperties().stride;
}

// Applies only what differs from previous and then updates it, so previous must describe what is
// really bound on this context. The index count is written only when the sub-mesh changes, so the
// caller has to keep it alongside previous from draw to draw. Both states' ranges are read from
// the lists passed in; a previous state built on other lists must be reset first.
void BindMeshDrawState(CGfxRenderContext& context, const CVlmArray<CGfxTexture*>& textures,
                       const CVlmArray<CGfxTexture*>& customTextures, SMeshDrawState& previous,
                       const SMeshDrawState& next, uint32_t& indexCount)
{
    if (next.subMesh != previous.subMesh)
    {
        const SMeshSubMesh& subMesh = *next.subMesh;
        context.SetIndexBuffer(subMesh.indexBuffer.Get(), 0);
        indexCount = GetIndexCount(subMesh.indexBuffer.Get());
        BindSubMeshVertices(context, subMesh);
        previous.subMesh = next.subMesh;
    }
    if (next.effect != previous.effect)
    {
        context.SetEffect(next.effect, kGfxEffectAll);
        previous.effect = next.effect;
    }
    const auto bindRange = [&](const CVlmArray<CGfxTexture*>& list, uint32_t start, uint8_t count,
                               uint32_t& previousStart, uint8_t& previousCount, int32_t firstSlot)
    {
        // With nothing to bind, the slots and the remembered range stay as they are, so a later
        // draw is still compared with what was bound last.
        if (count == 0)
            return;
        // Ranges are compared by the textures in them and not by position: A, B at start 0 and A,
        // B at start 6 are the same and cause no binding. A different count always binds.
        bool same = count == previousCount;
        for (uint8_t i = 0; same && i < count; ++i)
            same = list[int(start + i)] == list[int(previousStart + i)];
        if (same)
            return;
        SetTextureSlots(context, firstSlot, list.GetData() + start, count);
        previousStart = start;
        previousCount = count;
    };
    bindRange(textures, next.textureStart, next.textureCount, previous.textureStart, previous.textureCount,
              g_namedTextureVlmTexture);
    bindRange(customTextures, next.customTextureStart, next.customTextureCount, previous.customTextureStart,
              previous.customTextureCount, g_meshCustomTextureSlot);
}

// The result tells whether the type has parameters, even when there is no context and nothing is
// uploaded. WalkSingleDraws uses it to decide on vertex offsets and as the force value for the
// next object. A parametric object without a block is handled like a plain one: it gets zeros, and
// only when forced.
bool UploadParameterConstants(const CVlmMeshType& type, const CVlmMeshObject& object,
                              CGfxConstantBuffer* buffer, bool force)
{
    const bool parametric = !type.parameterEntries.empty();
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    if (!context)
        return parametric;
    if (parametric && object.constantBlock)
        context->GetBackEnd()->UpdateConstantBuffer(buffer, object.constantBlock.get(),
                                                    kMeshConstantBlockSize);
    else if (force)
        context->GetBackEnd()->UpdateConstantBuffer(buffer, kZeroParameterBlock, kMeshConstantBlockSize);
    return parametric;
}

// The chunk is written from the start of the buffer, so the instance indices in its records count
// from the chunk's first entry and not from the pool's.
void SFlushDrawData::UploadStreamChunk(CGfxRenderContext& context, CGfxVertexBuffer* buffer, int chunk) const
{
    const SFlushDrawData& pools = GetPools();
    const SFlushChunkRange& range = pools.streamRanges[chunk];
    UploadMapped(context, buffer, 0, pools.streamPool.GetData() + range.first,
                 uint32_t(range.count) * kMeshStreamStride, GFX_MAP_WRITE_DISCARD);
}

void SFlushDrawData::DrawInstances(int cameraIndex, int subPass)
{
    // Reset between the grouped and the single draws, because their ranges index different lists:
    // the grouped ones use textures and the pools' customTextures, the single ones
    // scratchTextures. Without the reset, an old start would be looked up in the wrong list.
    SMeshDrawState previous;
    uint32_t indexCount = 0;
    DrawCollected(
        *this, SPassTakes{cameraIndex, subPass},
        [&](CGfxRenderContext& context, const SFlushDrawCall& call)
        {
            BindMeshDrawState(context, textures, GetPools().customTextures, previous, call.drawState,
                              indexCount);
            context.DrawIndexedInstanced(indexCount, call.instanceCount, 0, 0, call.firstInstance);
        },
        [&] { previous = SMeshDrawState(); },
        [&](CGfxRenderContext& context, const SMeshDrawState& state, uint32_t streamIndex)
        {
            BindMeshDrawState(context, scratchTextures, scratchTextures, previous, state, indexCount);
            // A single draw is one instance, picked out of the uploaded stream chunk by its index.
            context.DrawIndexedInstanced(indexCount, 1, 0, 0, streamIndex);
        });
}

// Topology, line buffers and index count are set only along with a new sub-mesh. BeginFlushDraw
// leaves a triangle list behind, so the switch to lines relies on previous being empty at the
// first draw of each DrawNormals call.
void BindNormalsDrawState(CGfxRenderContext& context, SNormalsDrawState& previous,
                          const SMeshDrawState& state, uint32_t& indexCount)
{
    SMeshDrawResources* resources = GetMeshDrawResources();
    if (!resources)
        return;
    if (state.subMesh != previous.subMesh)
    {
        context.SetPrimitiveTopology(GFX_TOPOLOGY_LINE_LIST, 0);
        context.SetIndexBuffer(resources->normalsLineIndices.Get(), 0);
        CGfxVertexBuffer* lines = resources->normalsLineVertices.Get();
        context.SetVertexBuffers(kNormalsLineVertexSlot, &lines, 1, nullptr, nullptr);
        indexCount = GetIndexCount(resources->normalsLineIndices.Get());
        BindSubMeshVertices(context, *state.subMesh);
        previous.subMesh = state.subMesh;
    }
    if (state.effect != previous.effect)
    {
        context.SetEffect(state.effect, kGfxEffectAll);
        previous.effect = state.effect;
    }
}

void DrawNormalsCall(CGfxRenderContext& context, const SMeshDrawState& state, uint32_t indexCount,
                     uint32_t firstInstance)
{
    SMeshDrawResources* resources = GetMeshDrawResources();
    if (!resources)
        return;
    // As the draw's instances stand for vertices, the mesh instance is chosen by byte offset: with
    // firstInstance 3 the stream is bound 3 x kMeshStreamStride bytes in, and the draw starts at
    // instance 0.
    BindVertexBuffer(context, kStreamVertexSlot, resources->instanceStream.Get(),
                     firstInstance * kMeshStreamStride, kMeshStreamStride);
    const uint32_t vertexCount = GetVertexCount(state.subMesh->vertexBuffer.Get());
    context.DrawIndexedInstanced(indexCount, vertexCount, 0, 0, 0);
}

void SFlushDrawData::DrawNormals()
{
    // Needs no reset before the single draws, since only sub-mesh and effect pointers are compared
    // and no positions in a texture list.
    SNormalsDrawState previous;
    uint32_t indexCount = 0;
    DrawCollected(
        *this, SNormalsTakes{},
        [&](CGfxRenderContext& context, const SFlushDrawCall& call)
        {
            BindNormalsDrawState(context, previous, call.drawState, indexCount);
            DrawNormalsCall(context, call.drawState, indexCount, call.firstInstance);
        },
        [] {},
        [&](CGfxRenderContext& context, const SMeshDrawState& state, uint32_t streamIndex)
        {
            BindNormalsDrawState(context, previous, state, indexCount);
            DrawNormalsCall(context, state, indexCount, streamIndex);
        });
}

// Entries refer to groups and ranges by index, so entries, ranges and bytes are emptied together.
// The groups themselves stay, which keeps their indices usable. While g_meshFlushOnly is set,
// nothing is touched.
void SMeshBatchTable::EndFrame()
{
    if (g_meshFlushOnly)
        return;
    for (CVlmArray<SMeshBatchEntry>& list : entryLists)
        list.Clear();
    for (SMeshBatchGroup& group : groups)
    {
        group.bytes.Clear();
        group.ranges.Clear();
        group.pendingFirst = 0;
        group.pendingCount = 0;
    }
}

// The tables are built on the first call and last until the process exits. The index is not
// checked, so it must lie from 0 to kFlushCameraCount - 1.
SMeshBatchTable& GetMeshBatchTable(int cameraIndex)
{
    static SMeshBatchTable tables[kFlushCameraCount];
    return tables[cameraIndex];
}

// Draws one sub-pass of one camera's batches in list order. For each entry the instance bytes are
// uploaded if they changed, bound through the entry's source, and drawn once per matching
// sub-mesh. The entries are left in place, so the other sub-passes can still be drawn until
// EndFrame clears the table.
void DrawMeshBatches(SMeshBatchTable& table, int cameraIndex, int subPass)
{
    if (subPass < 0 || subPass >= table.entryLists.GetSize() || table.entryLists[subPass].IsEmpty())
        return;
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    SMeshDrawResources* resources = context ? GetMeshDrawResources() : nullptr;
    if (!resources)
        return;
    context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_LIST, 0);
    CVlmHybridArray<CGfxTexture*, 256> textures;
    const CVlmArray<CGfxTexture*> noCustomTextures;
    SMeshDrawState previous;
    uint32_t indexCount = 0;
    const IMeshBatchSource* lastSource = nullptr;
    CGfxVertexBuffer* instanceBuffer = resources->batchInstances.Get();
    int lastGroup = -1;
    int lastRange = -1;
    for (const SMeshBatchEntry& entry : table.entryLists[subPass])
    {
        SMeshBatchGroup& group = table.groups[entry.group];
        // Bytes still pending become a range before entry.range is looked up, since the entry may
        // name that very range. With 320 bytes all pending from 0, the range 0, 320 is added and
        // the next run starts at 320. Later entries of the group find the count at zero and go
        // straight on.
        if (group.pendingCount != 0)
        {
            group.ranges.Add(SFlushChunkRange{group.pendingFirst, group.pendingCount});
            group.pendingFirst = group.bytes.GetSize();
            group.pendingCount = 0;
        }
        // Neighbouring entries with the same range share one upload. The range is written from the
        // start of the buffer, so entry.firstInstance counts from the beginning of the range.
        if (entry.group != lastGroup || entry.range != lastRange)
        {
            const SFlushChunkRange& range = group.ranges[entry.range];
            CGfxVertexBuffer* reserved = ReserveBatchInstanceBuffer(*resources, uint32_t(range.count));
            // The last group and range still name what the old buffer holds, so a following entry
            // for them can draw without another upload.
            if (!reserved)
                continue;
            if (reserved != instanceBuffer)
            {
                // A grown buffer is bound anew.
                instanceBuffer = reserved;
                lastSource = nullptr;
            }
            UploadMapped(*context, instanceBuffer, 0, group.bytes.GetData() + range.first,
                         uint32_t(range.count), GFX_MAP_WRITE_DISCARD);
            lastGroup = entry.group;
            lastRange = entry.range;
        }
        // Slot and stride come from the source, so a new source needs a new binding. A new range
        // does not, because it goes to the start of the same buffer.
        if (entry.source != lastSource)
        {
            BindVertexBuffer(*context, entry.source->GetVertexSlot(), instanceBuffer, 0,
                             entry.source->GetInstanceStride());
            lastSource = entry.source;
        }
        const std::vector<SMeshSubMesh>& subMeshes = entry.type->lodLevels[entry.lod];
        const SMeshMaterial* materials = entry.source->GetMaterials(entry.lod);
        for (size_t j = 0; j < subMeshes.size(); ++j)
        {
            if (subMeshes[j].material.cameraSubPasses[cameraIndex] != subPass)
                continue;
            const SMeshMaterial& material = materials[j];
            const SMeshDrawState state = MakeMeshDrawState(
                &subMeshes[j], material.cameraEffects[cameraIndex].resource.Get(), material, textures, 0, 0);
            BindMeshDrawState(*context, textures, noCustomTextures, previous, state, indexCount);
            context->DrawIndexedInstanced(indexCount, uint32_t(entry.instanceCount), 0, 0,
                                          uint32_t(entry.firstInstance));
        }
    }
}

// Files the object under its type's renderListIndex, growing the list as needed: a first submit
// with index 3 makes entries 0 to 3, of which 0 to 2 have no objects. DrawStripObjects therefore
// checks for objects before it reads an entry's type. Nothing filters duplicates, so an object
// submitted twice is drawn twice.
void CVlmStripObject::Submit(int cameraIndex, const CCamera&)
{
    if (!CanEnterRenderList(*type, cameraIndex))
        return;
    CVlmArray<SStripListEntry>& list = g_stripLists[cameraIndex];
    const int index = type->renderListIndex;
    if (list.GetSize() <= index)
        list.Resize(index + 1);
    list[index].type = static_cast<CVlmStripType*>(type);
    list[index].objects.Add(this);
}

CVlmArray<SStripListEntry>& GetStripList(int cameraIndex)
{
    return g_stripLists[cameraIndex];
}

// Drops the objects but keeps the entries and their types. Drawing does not empty the list, so
// without this call the same objects would be drawn again. It must also run before a submitted
// object is destroyed, as drawing reads the stored pointers.
void ClearStripList(int cameraIndex)
{
    for (SStripListEntry& entry : g_stripLists[cameraIndex])
        entry.objects.Clear();
}

void SetStripPositionCallback(StripPositionCallback callback)
{
    g_stripPositionCallback = callback;
}

void DrawStripObjects(int cameraIndex)
{
    CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext();
    CVlmArray<SStripListEntry>& list = g_stripLists[cameraIndex];
    // Entries stay after their objects are cleared, so a list with entries may still have nothing
    // to draw; then the resources are not even made.
    const bool any = std::any_of(list.begin(), list.end(),
                                 [](const SStripListEntry& entry) { return !entry.objects.IsEmpty(); });
    SMeshDrawResources* resources = context && any ? GetMeshDrawResources() : nullptr;
    if (!resources)
        return;
    context->SetPrimitiveTopology(GFX_TOPOLOGY_TRIANGLE_STRIP, 0);
    BindConstantBuffer(*context, kStripConstantSlot, resources->stripConstants.Get());
    for (const SStripListEntry& entry : list)
    {
        if (entry.objects.IsEmpty())
            continue;
        const CVlmStripType& type = *entry.type;
        CGfxTexture* textures[kStripTextureCount];
        for (int i = 0; i < kStripTextureCount; ++i)
            textures[i] = type.textures[i].Get();
        SetTextureSlots(*context, g_namedTextureVlmTexture, textures, kStripTextureCount);
        context->SetEffect(type.effect.Get(), kGfxEffectAll);
        for (const CVlmStripObject* object : entry.objects)
        {
            // Visibility is read at draw time, so hiding an object after Submit still keeps it
            // from being drawn.
            if (!(object->flags & CVlm3DObject::kFlagVisible) || !object->vertexBuffer)
                continue;
            // The first three values stay zero unless a callback is set. All strips share one
            // constant buffer, so it has to be rewritten before each object's draw.
            float constants[5] = {0.0f, 0.0f, 0.0f, object->value, type.groupValue};
            if (g_stripPositionCallback)
                g_stripPositionCallback(object->anchor, constants[0], constants[1], constants[2]);
            context->GetBackEnd()->UpdateConstantBuffer(resources->stripConstants.Get(), constants,
                                                        kMeshStripConstantBytes);
            CGfxVertexBuffer* buffer = object->vertexBuffer.Get();
            context->SetVertexBuffers(0, &buffer, 1, nullptr, nullptr);
            // The vertex count comes from the buffer's size, so the whole buffer is drawn as one
            // strip.
            context->Draw(GetVertexCount(buffer), 0);
        }
    }
}
