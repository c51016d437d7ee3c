#include "vlm_graphics/vlm_mesh_flush.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_graphics/vlm_mesh_object.h"

namespace
{

__attribute__((noinline, cold)) void LogOversizeInstance(const CVlmMeshObject& object, int jointCount)
{
    CVlmMeshType* type = object.GetMeshType();
    if (type->oversizeLogged.exchange(true))
        return;
    if (jointCount > kFlushJointChunkEntries)
        VLM_LOG_ERROR("Mesh \"%s\" not drawn: %d skinning matrices, at most %d fit in one chunk",
                      type->name.c_str(), jointCount, kFlushJointChunkEntries);
    else
        VLM_LOG_ERROR("Mesh \"%s\" not drawn: %d bytes of instance data, at most %d fit in one chunk",
                      type->name.c_str(), object.GetInstanceData().GetSize(),
                      (kFlushConstantChunkEntries - kFlushInstanceHeaderEntries) * 16);
}

// Sorted instances visit their objects out of memory order. The collection asks for what it will
// read some instances ahead, in three steps that each read the lines the step before asked for: the
// object's first two lines, then its entry of the instance's level in the material lists (and the
// instance data array when it has data), then the materials of that level's sub-meshes the
// collection takes (and the data bytes).
constexpr int kPrefetchObjectDistance = 12;
constexpr int kPrefetchLevelDistance = 8;
constexpr int kPrefetchMaterialDistance = 4;
constexpr uintptr_t kCacheLine = 64;

// The prefetch helpers are inlined into the loop: the compiler sees a function made only of
// prefetches as doing nothing and drops calls to it.
#define VLM_PREFETCH_HELPER __attribute__((always_inline)) inline

VLM_PREFETCH_HELPER void PrefetchLines(const void* begin, const void* end)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(kCacheLine - 1);
    for (uintptr_t line = first; line < reinterpret_cast<uintptr_t>(end); line += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// An instance of the type gets draw calls that merge, else a single draw; instancing is
// Mesh.InstancingEnabled as the collection read it when it started.
inline bool IsInstanced(const CVlmMeshType& type, bool instancing)
{
    return instancing && type.parameterEntries.empty();
}

// The object's material list of the instance's level, when the collection reads it (an instanced
// instance of an existing level); the list is not read. The size of the object's list of levels is
// not asked: it lies on a line the collection reads nowhere else.
VLM_PREFETCH_HELPER const std::vector<SMeshMaterial>* FindLevelMaterials(const SFlushInstance& instance,
                                                                         bool instancing)
{
    const CVlmMeshType& type = *instance.object->GetMeshType();
    if (instance.lod < 0 || instance.lod >= type.GetLodCount() || !IsInstanced(type, instancing))
        return nullptr;
    return instance.object->materials.data() + instance.lod;
}

// The bytes the instance's constants copy; the array is read only when the object has some.
inline int InstanceDataBytes(const CVlmMeshObject& object)
{
    return object.HasInstanceData() ? object.GetInstanceData().GetSize() : 0;
}

template <typename TPred>
VLM_PREFETCH_HELPER void PrefetchAhead(const SFlushInstance* instances, int count, int i, int cameraIndex,
                                       bool instancing)
{
    if (i + kPrefetchObjectDistance < count)
    {
        // The object's first two lines hold all the collection reads of an object without instance
        // data or custom textures (the custom texture slots are read when one is set).
        const char* object = reinterpret_cast<const char*>(instances[i + kPrefetchObjectDistance].object);
        __builtin_prefetch(object);
        __builtin_prefetch(object + kCacheLine);
    }
    if (i + kPrefetchLevelDistance < count)
    {
        // Where the level's entry would be, without checking that the collection reads it: a
        // prefetch of an address outside the list reads nothing.
        const SFlushInstance& ahead = instances[i + kPrefetchLevelDistance];
        __builtin_prefetch(reinterpret_cast<const void*>(
            reinterpret_cast<uintptr_t>(ahead.object->materials.data()) +
            static_cast<uintptr_t>(ahead.lod) * sizeof(std::vector<SMeshMaterial>)));
        if (ahead.object->HasInstanceData())
            __builtin_prefetch(&ahead.object->GetInstanceData());
    }
    if (i + kPrefetchMaterialDistance < count)
    {
        const SFlushInstance& ahead = instances[i + kPrefetchMaterialDistance];
        if (ahead.object->HasInstanceData())
        {
            const CVlmArray<uint8_t>& data = ahead.object->GetInstanceData();
            PrefetchLines(data.GetData(), data.GetData() + data.GetSize());
        }
        if (const std::vector<SMeshMaterial>* level = FindLevelMaterials(ahead, instancing))
        {
            // Every sub-mesh's: one of the passes collected in the walk usually takes it.
            for (const SMeshMaterial& material : *level)
            {
                __builtin_prefetch(&material.textures);
                if (const void* slot = TPred::EffectSlot(material, cameraIndex))
                    __builtin_prefetch(slot);
            }
        }
    }
}

// Logs, once per mesh type, an instance too large for one chunk; such an instance is not collected.
bool FitsInChunks(const CVlmMeshObject& object, int jointCount, int constantEntries)
{
    if (jointCount <= kFlushJointChunkEntries && constantEntries <= kFlushConstantChunkEntries)
        return true;
    LogOversizeInstance(object, jointCount);
    return false;
}

// Instanced scenes have few keys, so the sort counts the instances of each key and moves them to
// their place in two passes over the list; a short list, or one of more than kSortKeyLimit keys, is
// sorted by comparison.
constexpr int kSortKeyLimit = 64;
// The keys' open-addressing table, at most half full.
constexpr int kSortTableBits = 7;
constexpr int kSortTableSize = 1 << kSortTableBits;
static_assert(kSortTableSize >= 2 * kSortKeyLimit);
constexpr int kSortByCountingFrom = 64;

// The bucket of every instance in buckets, the distinct keys and their counts; false when there
// are more than kSortKeyLimit keys.
bool CountSortKeys(const CVlmArray<SFlushInstance>& instances, uint8_t* buckets, uint32_t keys[kSortKeyLimit],
                   int counts[kSortKeyLimit], int& keyCount)
{
    int16_t table[kSortTableSize];
    std::fill(table, table + kSortTableSize, int16_t{-1});
    keyCount = 0;
    const int count = instances.GetSize();
    for (int i = 0; i < count; ++i)
    {
        const uint32_t key = instances[i].sortKey;
        uint32_t h = (key * 0x9E3779B1u) >> (32 - kSortTableBits);
        while (table[h] >= 0 && keys[table[h]] != key)
            h = (h + 1) & (kSortTableSize - 1);
        if (table[h] < 0)
        {
            if (keyCount == kSortKeyLimit)
                return false;
            table[h] = static_cast<int16_t>(keyCount);
            keys[keyCount] = key;
            counts[keyCount] = 0;
            ++keyCount;
        }
        ++counts[table[h]];
        buckets[i] = static_cast<uint8_t>(table[h]);
    }
    return true;
}

} // namespace

void SortFlushInstances(CVlmArray<SFlushInstance>& instances, CVlmArray<SFlushInstance>& original,
                        CVlmArray<uint8_t>& buckets)
{
    const int count = instances.GetSize();
    uint32_t keys[kSortKeyLimit];
    int counts[kSortKeyLimit];
    int keyCount = 0;
    if (count >= kSortByCountingFrom)
        buckets.Resize(count);
    if (count < kSortByCountingFrom || !CountSortKeys(instances, buckets.GetData(), keys, counts, keyCount))
    {
        original.Assign(instances.GetData(), count);
        std::sort(instances.begin(), instances.end(),
                  [](const SFlushInstance& a, const SFlushInstance& b) { return a.sortKey < b.sortKey; });
        return;
    }
    uint8_t order[kSortKeyLimit];
    for (int k = 0; k < keyCount; ++k)
        order[k] = static_cast<uint8_t>(k);
    std::sort(order, order + keyCount, [&keys](uint8_t a, uint8_t b) { return keys[a] < keys[b]; });
    int next[kSortKeyLimit];
    int first = 0;
    for (int k = 0; k < keyCount; ++k)
    {
        next[order[k]] = first;
        first += counts[order[k]];
    }
    original.Resize(count);
    SFlushInstance* sorted = original.GetData();
    const uint8_t* bucket = buckets.GetData();
    for (int i = 0; i < count; ++i)
        sorted[next[bucket[i]]++] = instances[i];
    instances.Swap(original);
}

bool HaveSameInstances(const CVlmArray<SFlushInstance>& a, const CVlmArray<SFlushInstance>& b)
{
    const int count = a.GetSize();
    if (count != b.GetSize())
        return false;
    const SFlushInstance* x = a.GetData();
    const SFlushInstance* y = b.GetData();
    for (int i = 0; i < count; ++i)
    {
        // One branch per record: the lists are usually equal, so every field is compared anyway.
        const uintptr_t objects =
            reinterpret_cast<uintptr_t>(x[i].object) ^ reinterpret_cast<uintptr_t>(y[i].object);
        const uint32_t fields = (x[i].sortKey ^ y[i].sortKey) |
                                (static_cast<uint32_t>(x[i].lod) ^ static_cast<uint32_t>(y[i].lod)) |
                                (std::bit_cast<uint32_t>(x[i].fade) ^ std::bit_cast<uint32_t>(y[i].fade));
        if ((objects | fields) != 0)
            return false;
    }
    return true;
}

// The previous-draw-call arrays of one collection, one per position in an instance's level list.
template <typename TPred>
struct SDrawCallCache
{
    CVlmHybridArray<SPrevDrawCall<TPred>, 8> previous[kFlushLodListSize];
    // What a previous entry goes back to; made once, as it looks up the default material.
    const SPrevDrawCall<TPred> noDrawCall{};
};

struct SObjectPred
{
    static constexpr bool kMerges = true;
    static constexpr bool kTextures = true;
    static bool Takes(const SMeshSubMesh& subMesh, int cameraIndex, int subPass)
    {
        return subMesh.material.cameraSubPasses[cameraIndex] == subPass;
    }
    static const SMeshMaterialSlot* EffectSlot(const SMeshMaterial& material, int cameraIndex)
    {
        return &material.cameraEffects[cameraIndex];
    }
    static CGfxEffect* Effect(const CVlmMeshType&, const SMeshSubMesh&, const SMeshMaterial& material,
                              int cameraIndex)
    {
        return EffectSlot(material, cameraIndex)->resource.Get();
    }
};

struct SShadowObjectPred
{
    static constexpr bool kMerges = true;
    static constexpr bool kTextures = true;
    static bool Takes(const SMeshSubMesh& subMesh, int, int) { return subMesh.castShadow; }
    static const SMeshMaterialSlot* EffectSlot(const SMeshMaterial& material, int)
    {
        return &material.shadowEffect;
    }
    static CGfxEffect* Effect(const CVlmMeshType&, const SMeshSubMesh&, const SMeshMaterial& material, int)
    {
        return EffectSlot(material, 0)->resource.Get();
    }
};

struct SNormalsPred
{
    static constexpr bool kMerges = false;
    static constexpr bool kTextures = false;
    static bool Takes(const SMeshSubMesh&, int, int) { return true; }
    // The effect is the type's; the material is not read.
    static const SMeshMaterialSlot* EffectSlot(const SMeshMaterial&, int) { return nullptr; }
    static CGfxEffect* Effect(const CVlmMeshType& type, const SMeshSubMesh& subMesh, const SMeshMaterial&,
                              int)
    {
        return subMesh.secondVertexBuffer ? type.secondNormalsEffect.Get() : type.normalsEffect.Get();
    }
};

void SFlushDrawData::Reset()
{
    m_poolSource = nullptr;
    jointPool.Clear();
    jointRanges.Clear();
    openJoint = SFlushOpenChunk();
    constantPool.Clear();
    constantRanges.Clear();
    openConstant = SFlushOpenChunk();
    streamPool.Clear();
    streamRanges.Clear();
    openStream = SFlushOpenChunk();
    drawCalls.Clear();
    textures.Clear();
    customTextures.Clear();
    singleDraws.Clear();
}

void SFlushDrawData::CloseChunk(CVlmArray<SFlushChunkRange>& ranges, SFlushOpenChunk& open, int poolSize)
{
    ranges.Add(SFlushChunkRange{open.first, open.count});
    open.first = poolSize;
    open.count = 0;
}

void SFlushDrawData::CloseOpenChunks()
{
    CloseChunk(jointRanges, openJoint, jointPool.GetSize());
    CloseChunk(constantRanges, openConstant, constantPool.GetSize());
    CloseChunk(streamRanges, openStream, streamPool.GetSize());
}

SFlushJointMatrix* SFlushDrawData::AllocateJointChunk(int n)
{
    CloseChunk(jointRanges, openJoint, jointPool.GetSize());
    if (n < 1 || n > kFlushJointChunkEntries)
        return nullptr;
    openJoint.count = n;
    jointPool.Resize(jointPool.GetSize() + n);
    return jointPool.GetData() + openJoint.first;
}

SFlushConstant* SFlushDrawData::AllocateConstantChunk(int n)
{
    CloseChunk(constantRanges, openConstant, constantPool.GetSize());
    if (n < 1 || n > kFlushConstantChunkEntries)
        return nullptr;
    openConstant.count = n;
    constantPool.Resize(constantPool.GetSize() + n);
    return constantPool.GetData() + openConstant.first;
}

// Inlined into the collection loop: it runs once per instance.
__attribute__((always_inline)) inline SFlushConstant*
SFlushDrawData::AppendConstantEntries(int n, int& offset, bool& chunkChanged)
{
    if (openConstant.count + n <= kFlushConstantChunkEntries)
    {
        offset = openConstant.count;
        openConstant.count += n;
        constantPool.Resize(constantPool.GetSize() + n);
        return constantPool.GetData() + openConstant.first + offset;
    }
    chunkChanged = true;
    offset = 0;
    return AllocateConstantChunk(n);
}

void SFlushDrawData::WriteInstanceConstants(SFlushConstant* entries, const void* data, int dataBytes,
                                            const float world[16], const float fadeAndDummies[4])
{
    std::memcpy(static_cast<void*>(entries), world, sizeof(float) * 16);
    std::memcpy(static_cast<void*>(entries + 4), fadeAndDummies, sizeof(float) * 4);
    if (dataBytes > 0)
        std::memcpy(static_cast<void*>(entries + kFlushInstanceHeaderEntries), data, dataBytes);
}

int SFlushDrawData::AllocateInstanceConstants(const CVlmArray<uint8_t>& data,
                                              const SFlushConstant header[kFlushInstanceHeaderEntries],
                                              bool& chunkChanged)
{
    int offset = 0;
    SFlushConstant* entries =
        AppendConstantEntries(kFlushInstanceHeaderEntries + (data.GetSize() + 15) / 16, offset, chunkChanged);
    if (entries)
        WriteInstanceConstants(entries, data.GetData(), data.GetSize(), header[0].v, header[4].v);
    return offset;
}

void SFlushDrawData::Collect(const CVlmArray<SFlushInstance>& instances, int cameraIndex, int subPass,
                             CVlmArray<SFlushInstancePlace>* places, const SFlushFollower* followers,
                             int followerCount)
{
    CollectWith<SObjectPred>(instances, cameraIndex, subPass, places, followers, followerCount);
}

void SFlushDrawData::CollectShadows(const CVlmArray<SFlushInstance>& instances,
                                    CVlmArray<SFlushInstancePlace>* places)
{
    CollectWith<SShadowObjectPred>(instances, 0, 0, places);
}

void SFlushDrawData::CollectNormals(const CVlmArray<SFlushInstance>& instances)
{
    CollectWith<SNormalsPred>(instances, 0, 0, nullptr);
}

void SFlushDrawData::CollectLike(const CVlmArray<SFlushInstance>& instances, int cameraIndex, int subPass,
                                 const SFlushDrawData& source, const CVlmArray<SFlushInstancePlace>& places)
{
    if (subPass == g_meshSubPassShadows)
        CollectFromPlaces<SShadowObjectPred>(instances, 0, 0, source, places);
    else
        CollectFromPlaces<SObjectPred>(instances, cameraIndex, subPass, source, places);
}

template <typename TPred>
void SFlushDrawData::CollectWith(const CVlmArray<SFlushInstance>& instances, int cameraIndex, int subPass,
                                 CVlmArray<SFlushInstancePlace>* places, const SFlushFollower* followers,
                                 int followerCount)
{
    Reset();
    followerCount = std::clamp(followerCount, 0, kMaxFlushFollowers);
    // This pass first, then the followers: a sub-mesh goes to the one whose sub-pass takes it.
    SFlushFollower targets[1 + kMaxFlushFollowers] = {{this, subPass}};
    for (int f = 0; f < followerCount; ++f)
    {
        followers[f].data->Reset();
        followers[f].data->m_poolSource = this;
        targets[1 + f] = followers[f];
    }
    const float dummy[3] = {g_meshDummyValue1, g_meshDummyValue2, g_meshDummyValue3};
    // Read once, with the list's start: the copies in the loop could alias them, so the compiler
    // would read them again every round.
    const bool instancing = g_meshInstancingEnabled;
    const SFlushInstance* list = instances.GetData();
    bool chunkChanged = true;
    SDrawCallCache<TPred> cache;
    const int count = instances.GetSize();
    if (places)
        places->Resize(count);
    for (int i = 0; i < count; ++i)
    {
        PrefetchAhead<TPred>(list, count, i, cameraIndex, instancing);
        const SFlushInstance& instance = list[i];
        const CVlmMeshObject& object = *instance.object;
        const CVlmMeshType& type = *object.GetMeshType();
        SFlushInstancePlace place;
        place.kind = SFlushInstancePlace::kSkipped;
        if (instance.lod < 0 || instance.lod >= type.GetLodCount())
        {
            if (places)
                (*places)[i] = place;
            continue;
        }
        const bool instanced = IsInstanced(type, instancing);

        int jointCount = 0;
        const SMatrix4x4* matrices = nullptr;
        if (object.skeletonSource)
            matrices = GetRootSkinningMatrices(&object, jointCount);
        else if (object.animationState)
        {
            matrices = object.animationState->skinningMatrices;
            jointCount = object.animationState->skeleton->jointCount;
        }
        const int dataBytes = InstanceDataBytes(object);
        const int constantEntries = kFlushInstanceHeaderEntries + (dataBytes + 15) / 16;
        if (!FitsInChunks(object, matrices ? jointCount : 0, constantEntries))
        {
            if (places)
                (*places)[i] = place;
            continue;
        }

        int jointOffset = 0;
        if (matrices)
        {
            SFlushJointMatrix* destination = nullptr;
            if (openJoint.count + jointCount <= kFlushJointChunkEntries)
            {
                jointOffset = openJoint.count;
                openJoint.count += jointCount;
                jointPool.Resize(jointPool.GetSize() + jointCount);
                destination = jointPool.GetData() + openJoint.first + jointOffset;
            }
            else
            {
                chunkChanged = true;
                destination = AllocateJointChunk(jointCount);
            }
            if (destination)
                std::memcpy(static_cast<void*>(destination), matrices, sizeof(SMatrix4x4) * jointCount);
        }

        // The world matrix and the fade with the tuning values, then the object's own data.
        const float fadeAndDummies[4] = {instance.fade, dummy[0], dummy[1], dummy[2]};
        int constantOffset = 0;
        if (SFlushConstant* entries = AppendConstantEntries(constantEntries, constantOffset, chunkChanged))
            WriteInstanceConstants(entries, dataBytes > 0 ? object.GetInstanceData().GetData() : nullptr,
                                   dataBytes, &object.transform.m[0][0], fadeAndDummies);

        if (openStream.count >= kFlushStreamChunkEntries)
        {
            chunkChanged = true;
            CloseChunk(streamRanges, openStream, streamPool.GetSize());
        }
        *AppendStreamEntries(1) =
            SFlushStreamEntry(static_cast<uint16_t>(jointOffset), static_cast<uint16_t>(constantOffset));
        place.streamIndex = static_cast<uint16_t>(openStream.count - 1);
        place.jointChunk = static_cast<uint16_t>(jointRanges.GetSize());
        place.constantChunk = static_cast<uint16_t>(constantRanges.GetSize());
        place.streamChunk = static_cast<uint16_t>(streamRanges.GetSize());

        if (!instanced)
        {
            place.kind = SFlushInstancePlace::kSingle;
            AddSingleDraw(instance, place);
            for (int f = 0; f < followerCount; ++f)
                followers[f].data->AddSingleDraw(instance, place);
            chunkChanged = true;
        }
        else
        {
            place.kind =
                chunkChanged ? SFlushInstancePlace::kInstancedInNewChunk : SFlushInstancePlace::kInstanced;
            // Most objects set no custom texture: their empty range is made without the call.
            if (TPred::kTextures && object.customTextureCount == 0)
                place.customStart = static_cast<uint32_t>(customTextures.GetSize());
            else if (TPred::kTextures)
                AppendCustomTextures(&object, customTextures, place.customStart, place.customCount);
            AddDrawCalls(instance, place, cache, cameraIndex, targets, 1 + followerCount);
            chunkChanged = false;
        }
        if (places)
            (*places)[i] = place;
    }
    CloseOpenChunks();
}

template <typename TPred>
void SFlushDrawData::CollectFromPlaces(const CVlmArray<SFlushInstance>& instances, int cameraIndex,
                                       int subPass, const SFlushDrawData& source,
                                       const CVlmArray<SFlushInstancePlace>& places)
{
    Reset();
    // The pools are read where the source keeps them: copying them would move every instance's
    // constants once more.
    m_poolSource = &source.GetPools();
    SDrawCallCache<TPred> cache;
    const SFlushFollower target{this, subPass};
    const int count = instances.GetSize();
    for (int i = 0; i < count; ++i)
    {
        const SFlushInstancePlace& place = places[i];
        if (place.kind == SFlushInstancePlace::kSingle)
            AddSingleDraw(instances[i], place);
        else if (place.kind != SFlushInstancePlace::kSkipped)
            AddDrawCalls(instances[i], place, cache, cameraIndex, &target, 1);
    }
}

void SFlushDrawData::AddSingleDraw(const SFlushInstance& instance, const SFlushInstancePlace& place)
{
    singleDraws.Add(SFlushSingleDraw{instance.object, instance.lod, place.jointChunk, place.constantChunk,
                                     place.streamChunk, place.streamIndex});
}

// Inlined into both collection loops: it runs once per instance. The passes share one cache: a
// sub-mesh is taken by one pass only, so an entry that names the sub-mesh names that pass's call.
template <typename TPred>
__attribute__((always_inline)) inline void
SFlushDrawData::AddDrawCalls(const SFlushInstance& instance, const SFlushInstancePlace& place,
                             SDrawCallCache<TPred>& cache, int cameraIndex, const SFlushFollower* targets,
                             int targetCount)
{
    const CVlmMeshObject& object = *instance.object;
    const CVlmMeshType& type = *object.GetMeshType();
    const bool chunkChanged = place.kind == SFlushInstancePlace::kInstancedInNewChunk;
    int lodList[kFlushLodListSize];
    const int lodListSize = MakeFlushLodList(type, instance.lod, lodList);
    for (int k = 0; k < lodListSize; ++k)
    {
        const int lod = lodList[k];
        // Sizes and starts in locals: the stores below could alias the vectors, so the compiler
        // would read them again (with a division by the element size) every round.
        const SMeshSubMesh* subMeshes = type.lodLevels[lod].data();
        const int subMeshCount = static_cast<int>(type.lodLevels[lod].size());
        CVlmArray<SPrevDrawCall<TPred>>& previous = cache.previous[k];
        previous.Resize(subMeshCount);
        SPrevDrawCall<TPred>* previousEntries = previous.GetData();
        const SMeshMaterial* materials = object.materials[lod].data();
        for (int j = 0; j < subMeshCount; ++j)
        {
            const SMeshSubMesh& subMesh = subMeshes[j];
            SPrevDrawCall<TPred>& prev = previousEntries[j];
            SFlushDrawData* target = nullptr;
            for (int t = 0; t < targetCount && !target; ++t)
                if (TPred::Takes(subMesh, cameraIndex, targets[t].subPass))
                    target = targets[t].data;
            if (!target)
            {
                prev = cache.noDrawCall;
                continue;
            }
            CVlmArray<SFlushDrawCall>& drawCalls = target->drawCalls;
            const SMeshMaterial& material = materials[j];
            CGfxEffect* effect = TPred::Effect(type, subMesh, material, cameraIndex);
            const bool same = TPred::kMerges && prev.subMesh == &subMesh && prev.effect == effect &&
                              prev.drawCall >= 0 && prev.material->HasSameTextures(material);
            if (same && !chunkChanged)
            {
                ++drawCalls[prev.drawCall].instanceCount;
                continue;
            }
            prev.subMesh = &subMesh;
            prev.effect = effect;
            prev.material = &material;
            prev.drawCall = drawCalls.GetSize();
            SFlushDrawCall call;
            call.drawState =
                TPred::kTextures
                    ? MakeMeshDrawState(&subMesh, effect, material, target->textures, place.customStart,
                                        place.customCount)
                    : MakeMeshDrawState(&subMesh, effect, GetDefaultMeshMaterial(), target->textures, 0, 0);
            call.jointChunk = place.jointChunk;
            call.constantChunk = place.constantChunk;
            call.streamChunk = place.streamChunk;
            call.firstInstance = place.streamIndex;
            call.instanceCount = 1;
            drawCalls.Add(call);
        }
    }
}

CFlushData::~CFlushData()
{
    if (m_job)
        m_job->Wait();
}

void CFlushData::MakePassSlots()
{
    const int count = GetNamedIndexSlotCount(GFX_NAMED_INDEX_MESH_SUB_PASS);
    if (m_passSlots.GetSize() >= count)
        return;
    // Growing moves the slots: a pass drawn from another's pools is pointed at their new place.
    const int old = m_passSlots.GetSize();
    CVlmArray<int> sources;
    for (int i = 0; i < old; ++i)
    {
        const SFlushDrawData* source = m_passSlots[i].drawData.GetPoolSource();
        int found = -1;
        for (int j = 0; source && j < old; ++j)
            if (&m_passSlots[j].drawData == source)
                found = j;
        sources.Add(found);
    }
    m_passSlots.Resize(count);
    for (int i = 0; i < old; ++i)
        m_passSlots[i].drawData.SetPoolSource(sources[i] >= 0 ? &m_passSlots[sources[i]].drawData : nullptr);
}

void CFlushData::AddInstanceOutOfLine(int subPass, CVlmMeshObject* object, uint32_t sortKey, int32_t lod,
                                      float fade)
{
    if (subPass >= m_passSlots.GetSize())
        MakePassSlots();
    if (subPass < 0 || subPass >= m_passSlots.GetSize())
        return;
    m_passSlots[subPass].instances.EmplaceBack(object, sortKey, lod, fade);
}

void CFlushData::StartCollect(int cameraIndex, const CVlmArray<int>& passes)
{
    MakePassSlots();
    if (&passes != &m_requestedPasses)
        m_requestedPasses = passes;
    m_job = AddShortTask([this, cameraIndex] { CollectPasses(cameraIndex); });
}

void CFlushData::CollectPasses(int cameraIndex)
{
    // The slot last collected from its objects; its list as submitted stays in its submitted array.
    const SFlushPass* collected = nullptr;
    const int requested = m_requestedPasses.GetSize();
    m_madeAsFollower.Resize(requested);
    std::fill(m_madeAsFollower.begin(), m_madeAsFollower.end(), uint8_t{0});
    for (int r = 0; r < requested; ++r)
    {
        const int subPass = m_requestedPasses[r];
        if (subPass < 0 || subPass >= m_passSlots.GetSize() || m_madeAsFollower[r])
            continue;
        SFlushPass& slot = m_passSlots[subPass];
        // An object usually submits the same instance to every pass of its type: a list equal to the
        // one collected before sorts the same way and fills the pools the same way, so only its draw
        // calls are made anew.
        if (collected && &slot != collected && HaveSameInstances(slot.instances, collected->submitted))
        {
            TakeSortedList(slot, *collected);
            slot.drawData.CollectLike(slot.instances, cameraIndex, subPass, collected->drawData, m_places);
            MarkLaterRequests(r);
            slot.event->Signal();
            continue;
        }
        const int followerCount = FindFollowers(r);
        // The places serve only a later pass that is not made in this walk.
        CVlmArray<SFlushInstancePlace>* places = nullptr;
        for (int later = r + 1; later < requested && !places; ++later)
            if (!m_madeAsFollower[later])
                places = &m_places;
        SortFlushInstances(slot.instances, slot.submitted, m_sortBuckets);
        // The followers take their lists before the walk, so that every pass of the walk is ready at
        // once and a thread waiting for them all wakes once.
        for (SFlushPass* follower : m_followerSlots)
            TakeSortedList(*follower, slot);
        if (subPass == g_meshSubPassShadows)
            slot.drawData.CollectShadows(slot.instances, places);
        else
            slot.drawData.Collect(slot.instances, cameraIndex, subPass, places, m_followers.GetData(),
                                  followerCount);
        collected = &slot;
        slot.event->Signal();
        for (SFlushPass* follower : m_followerSlots)
            follower->event->Signal();
    }
}

void CFlushData::TakeSortedList(SFlushPass& slot, const SFlushPass& collected)
{
    slot.submitted.Assign(collected.instances.GetData(), collected.instances.GetSize());
    slot.instances.Swap(slot.submitted);
}

int CFlushData::FindFollowers(int first)
{
    const SFlushPass& slot = m_passSlots[m_requestedPasses[first]];
    m_followers.Clear();
    m_followerSlots.Clear();
    MarkLaterRequests(first);
    // The shadows' walk takes other sub-meshes by another rule.
    if (m_requestedPasses[first] == g_meshSubPassShadows)
        return 0;
    for (int r = first + 1; r < m_requestedPasses.GetSize() && m_followers.GetSize() < kMaxFlushFollowers;
         ++r)
    {
        const int subPass = m_requestedPasses[r];
        if (subPass < 0 || subPass >= m_passSlots.GetSize() || subPass == g_meshSubPassShadows ||
            subPass == m_requestedPasses[first] || m_madeAsFollower[r])
            continue;
        SFlushPass& later = m_passSlots[subPass];
        if (HaveSameInstances(later.instances, slot.instances))
        {
            m_followers.Add(SFlushFollower{&later.drawData, subPass});
            m_followerSlots.Add(&later);
            m_madeAsFollower[r] = 1;
            MarkLaterRequests(r);
        }
    }
    return m_followers.GetSize();
}

void CFlushData::MarkLaterRequests(int made)
{
    const int subPass = m_requestedPasses[made];
    for (int again = made + 1; again < m_requestedPasses.GetSize(); ++again)
        if (m_requestedPasses[again] == subPass)
            m_madeAsFollower[again] = 1;
}

void CFlushData::EndFrame()
{
    if (g_meshFlushOnly)
        return;
    if (m_job)
    {
        m_job->Wait();
        m_job.Reset();
    }
    for (SFlushPass& slot : m_passSlots)
    {
        // The next submission writes into the storage of the list as submitted, which the job only
        // read: the storage the job wrote would first have to come back from the job's core.
        if (!slot.submitted.IsEmpty())
            slot.instances.Swap(slot.submitted);
        slot.submitted.Clear();
        slot.instances.Clear();
        slot.event->Reset();
    }
}

void CFlushData::WaitForPass(int subPass)
{
    if (subPass < 0 || subPass >= m_passSlots.GetSize())
        return;
    // A job no worker has woken for yet is collected here: the waiting thread would only sleep
    // through the worker's wake-up and then its own.
    if (m_job)
        m_job->RunIfQueued();
    m_passSlots[subPass].event->Wait();
}

void EndMeshCollectionFrames()
{
    for (int camera = 0; camera < kFlushCameraCount; ++camera)
        GetFlushData(camera).EndFrame();
}

const SMatrix4x4* GetRootSkinningMatrices(const CVlmMeshObject* object, int& jointCount)
{
    while (object->skeletonSource)
        object = object->skeletonSource;
    if (!object->animationState)
    {
        jointCount = 0;
        return nullptr;
    }
    jointCount = object->animationState->skeleton->jointCount;
    return object->animationState->skinningMatrices;
}

int MakeFlushLodList(const CVlmMeshType& type, int lod, int list[kFlushLodListSize])
{
    list[0] = lod;
    if (!type.lastLevelFlag)
        return 1;
    const int lastLod = type.GetLodCount() - 1;
    if (lod == lastLod)
        return 1;
    list[1] = lastLod;
    return 2;
}

void AppendCustomTextures(const CVlmMeshObject* object, CVlmArray<CGfxTexture*>& list, uint32_t& start,
                          uint8_t& count)
{
    const int used = object->customTextureCount;
    start = static_cast<uint32_t>(list.GetSize());
    count = static_cast<uint8_t>(used);
    for (int slot = 0; slot < used; ++slot)
        list.Add(object->customTextures[slot].Get());
}

SMeshDrawState MakeMeshDrawState(const SMeshSubMesh* subMesh, CGfxEffect* effect,
                                 const SMeshMaterial& material, CVlmArray<CGfxTexture*>& textureList,
                                 uint32_t customStart, uint8_t customCount)
{
    SMeshDrawState state;
    state.subMesh = subMesh;
    state.effect = effect;
    state.customTextureCount = customCount;
    state.customTextureStart = customStart;
    state.textureStart = static_cast<uint32_t>(textureList.GetSize());
    for (const CVlmPtr<CGfxTexture>& texture : material.textures)
        textureList.Add(texture.Get());
    state.textureCount = static_cast<uint8_t>(material.textures.GetSize());
    return state;
}
