// The per-camera mesh collection: CFlushData keeps, per mesh sub-pass, the instances submitted in a
// frame and the draw data a "Short Task" job builds from them (instance constants and skinning
// matrices in chunks of one 64 KB buffer each, instanced draw calls of equal consecutive instances,
// single draws of the rest), signalling each pass when it is ready.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_array.h"
#include "vlm_graphics/vlm_mesh_type.h"

class CGfxRenderContext;
class CVlmMeshObject;

// A chunk fills one 64 KB buffer.
constexpr int kFlushJointChunkEntries = 1024;
constexpr int kFlushConstantChunkEntries = 4096;
constexpr int kFlushStreamChunkEntries = 16384;
// The world matrix and the fade with the three tuning values come before an instance's own data.
constexpr int kFlushInstanceHeaderEntries = 5;

struct SFlushInstance
{
    SFlushInstance() = default;
    SFlushInstance(CVlmMeshObject* object, uint32_t sortKey, int32_t lod, float fade)
        : object(object), sortKey(sortKey), lod(lod), fade(fade)
    {
    }

    CVlmMeshObject* object = nullptr;
    // The object's batch key combined with the level.
    uint32_t sortKey = 0;
    int32_t lod = 0;
    // Negative for the instance that fades out of a level blend.
    float fade = 1.0f;
};

struct SFlushChunkRange
{
    int32_t first = 0;
    int32_t count = 0;
};

// The per-instance vertex stream element.
struct SFlushStreamEntry
{
    uint16_t jointOffset;
    uint16_t constantOffset;
    SFlushStreamEntry() noexcept {}
    SFlushStreamEntry(uint16_t joint, uint16_t constant) : jointOffset(joint), constantOffset(constant) {}
};

// Pool entries are left as the storage holds them when a pool grows: they are written right after.
struct SFlushConstant
{
    float v[4];
    SFlushConstant() noexcept {}
};

struct SFlushJointMatrix
{
    float m[16];
    SFlushJointMatrix() noexcept {}
};

struct SMeshDrawState
{
    const SMeshSubMesh* subMesh = nullptr;
    CGfxEffect* effect = nullptr;
    uint8_t textureCount = 0;
    uint8_t customTextureCount = 0;
    // Into the texture list the state was made for, and into the custom texture list.
    uint32_t textureStart = 0;
    uint32_t customTextureStart = 0;
};

struct SFlushDrawCall
{
    SMeshDrawState drawState;
    uint16_t jointChunk = 0;
    uint16_t constantChunk = 0;
    uint16_t streamChunk = 0;
    // The first stream entry within the stream chunk.
    uint16_t firstInstance = 0;
    uint16_t instanceCount = 0;
};

struct SFlushSingleDraw
{
    CVlmMeshObject* object = nullptr;
    int32_t lod = 0;
    uint16_t jointChunk = 0;
    uint16_t constantChunk = 0;
    uint16_t streamChunk = 0;
    uint16_t streamIndex = 0;
};

// The key of the draw call an instance's sub-mesh joined last, per position in its level list.
template <typename TPred>
struct SPrevDrawCall
{
    const SMeshSubMesh* subMesh = nullptr;
    CGfxEffect* effect = nullptr;
    const SMeshMaterial* material = &GetDefaultMeshMaterial();
    int32_t drawCall = -1;
};

// The sub-mesh, effect and textures rule of the passes, of the shadows and of the normals overlay.
struct SObjectPred;
struct SShadowObjectPred;
struct SNormalsPred;

struct SFlushOpenChunk
{
    int32_t first = 0;
    int32_t count = 0;
};

// Where a collection put one instance: a later pass over the same list makes its draw calls from it
// without reading the object's data again.
struct SFlushInstancePlace
{
    enum EKind : uint8_t
    {
        // Not collected: no level of that index, or too large for a chunk.
        kSkipped,
        kSingle,
        kInstanced,
        // The instance's pools changed chunk since the last instanced one: no draw call continues.
        kInstancedInNewChunk,
    };
    uint16_t jointChunk = 0;
    uint16_t constantChunk = 0;
    uint16_t streamChunk = 0;
    uint16_t streamIndex = 0;
    uint32_t customStart = 0;
    uint8_t customCount = 0;
    EKind kind = kSkipped;
};

template <typename TPred>
struct SDrawCallCache;

class SFlushDrawData;

// A later pass whose list equals the one collected: its draw calls are made in the same walk over
// the instances, from what the walk has just read, and it draws from the walk's pools.
struct SFlushFollower
{
    SFlushDrawData* data = nullptr;
    int32_t subPass = 0;
};
constexpr int kMaxFlushFollowers = 4;

class SFlushDrawData
{
public:
    // Empties every pool, range list and draw list; capacities stay.
    void Reset();
    // With places, each instance's place is written into it (one per instance). Each of the (at
    // most kMaxFlushFollowers) followers ends as CollectLike would leave it for its sub-pass.
    void Collect(const CVlmArray<SFlushInstance>& instances, int cameraIndex, int subPass,
                 CVlmArray<SFlushInstancePlace>* places = nullptr, const SFlushFollower* followers = nullptr,
                 int followerCount = 0);
    void CollectShadows(const CVlmArray<SFlushInstance>& instances,
                        CVlmArray<SFlushInstancePlace>* places = nullptr);
    // What Collect (CollectShadows for the "Shadows" sub-pass) gives for the very list that the
    // source's collection took, with its places: the draw calls are this pass's own, the pools, chunk
    // ranges and custom textures stay the source's, which must outlive this collection and is not
    // collected again while this one is drawn.
    void CollectLike(const CVlmArray<SFlushInstance>& instances, int cameraIndex, int subPass,
                     const SFlushDrawData& source, const CVlmArray<SFlushInstancePlace>& places);
    // Every sub-mesh of every level taken, each its own draw call, with the type's normals effects.
    void CollectNormals(const CVlmArray<SFlushInstance>& instances);

    // The record whose pools, chunk ranges and custom textures the draw calls index: this one, or
    // the source of CollectLike.
    const SFlushDrawData& GetPools() const { return m_poolSource ? *m_poolSource : *this; }
    const SFlushDrawData* GetPoolSource() const { return m_poolSource; }
    // For the owner of both records, after it moved them.
    void SetPoolSource(const SFlushDrawData* source) { m_poolSource = source; }

    // Render thread: the collected pass drawn with the thread's render context.
    void DrawInstances(int cameraIndex, int subPass);
    // Render thread: a draw data filled by CollectNormals, one line per mesh vertex.
    void DrawNormals();
    // One write-discard map of the chunk's entries from the buffer's start.
    void UploadStreamChunk(CGfxRenderContext& context, CGfxVertexBuffer* buffer, int chunk) const;

    // Close the open chunk and open one of n entries; null (with the new chunk empty) for n outside
    // 1 to the chunk's limit.
    SFlushJointMatrix* AllocateJointChunk(int n);
    SFlushConstant* AllocateConstantChunk(int n);
    // Null when the open stream chunk has no room for n more. Inline: the collection appends one
    // per instance.
    SFlushStreamEntry* AppendStreamEntries(int n)
    {
        if (openStream.count + n > kFlushStreamChunkEntries)
            return nullptr;
        openStream.count += n;
        const int first = streamPool.GetSize();
        streamPool.Resize(first + n);
        return streamPool.GetData() + first;
    }
    // Writes the header and the data into the open constant chunk, or into a new one (setting the
    // flag); returns the offset within the chunk.
    int AllocateInstanceConstants(const CVlmArray<uint8_t>& data,
                                  const SFlushConstant header[kFlushInstanceHeaderEntries],
                                  bool& chunkChanged);

    CVlmArray<SFlushJointMatrix> jointPool;
    CVlmArray<SFlushChunkRange> jointRanges;
    SFlushOpenChunk openJoint;
    CVlmArray<SFlushConstant> constantPool;
    CVlmArray<SFlushChunkRange> constantRanges;
    SFlushOpenChunk openConstant;
    CVlmArray<SFlushStreamEntry> streamPool;
    CVlmArray<SFlushChunkRange> streamRanges;
    SFlushOpenChunk openStream;
    CVlmArray<SFlushDrawCall> drawCalls;
    CVlmArray<CGfxTexture*> textures;
    CVlmArray<CGfxTexture*> customTextures;
    CVlmArray<SFlushSingleDraw> singleDraws;
    // Emptied by the drawing.
    CVlmArray<CGfxTexture*> scratchTextures;

private:
    const SFlushDrawData* m_poolSource = nullptr;

    template <typename TPred>
    void CollectWith(const CVlmArray<SFlushInstance>& instances, int cameraIndex, int subPass,
                     CVlmArray<SFlushInstancePlace>* places, const SFlushFollower* followers = nullptr,
                     int followerCount = 0);
    template <typename TPred>
    void CollectFromPlaces(const CVlmArray<SFlushInstance>& instances, int cameraIndex, int subPass,
                           const SFlushDrawData& source, const CVlmArray<SFlushInstancePlace>& places);
    void AddSingleDraw(const SFlushInstance& instance, const SFlushInstancePlace& place);
    // The instance's draw calls over its level list, each into the first of the targets whose
    // sub-pass takes the sub-mesh: merged into the previous ones where the cache allows, else
    // appended.
    template <typename TPred>
    static void AddDrawCalls(const SFlushInstance& instance, const SFlushInstancePlace& place,
                             SDrawCallCache<TPred>& cache, int cameraIndex, const SFlushFollower* targets,
                             int targetCount);
    void CloseChunk(CVlmArray<SFlushChunkRange>& ranges, SFlushOpenChunk& open, int poolSize);
    // n entries of the open constant chunk, or of a new one (setting the flag, offset 0); null when
    // the new chunk refuses n.
    SFlushConstant* AppendConstantEntries(int n, int& offset, bool& chunkChanged);
    // The 80-byte header and the instance data.
    static void WriteInstanceConstants(SFlushConstant* entries, const void* data, int dataBytes,
                                       const float world[16], const float fadeAndDummies[4]);
    void CloseOpenChunks();
};

struct SFlushPass
{
    // Signalled when the pass's draw data is complete.
    std::unique_ptr<CVlmEvent> event = std::make_unique<CVlmEvent>();
    CVlmArray<SFlushInstance> instances;
    // While the job has the sorted list in instances: the list as submitted (or a copy of it).
    CVlmArray<SFlushInstance> submitted;
    SFlushDrawData drawData;
};

class CFlushData
{
public:
    CFlushData() = default;
    // Waits for a job still held, so none outlives the record.
    ~CFlushData();
    CFlushData(const CFlushData&) = delete;
    CFlushData& operator=(const CFlushData&) = delete;

    // Submission: the instance goes into the sub-pass's slot (made on first use). Inline: every
    // submitted instance comes through here. The fields come one by one and the record is made in
    // place: a copy of a whole record would load it in one piece from the caller's narrower stores,
    // which cannot be forwarded and wait until they land.
    void AddInstance(int subPass, CVlmMeshObject* object, uint32_t sortKey, int32_t lod, float fade)
    {
        // The rare cases take the fields as values: a call that took them by reference would have
        // them stored on the stack for every instance.
        if (static_cast<uint32_t>(subPass) < static_cast<uint32_t>(m_passSlots.GetSize())) [[likely]]
        {
            CVlmArray<SFlushInstance>& list = m_passSlots[subPass].instances;
            if (list.GetSize() < list.GetCapacity()) [[likely]]
            {
                list.EmplaceBack(object, sortKey, lod, fade);
                return;
            }
        }
        AddInstanceOutOfLine(subPass, object, sortKey, lod, fade);
    }
    void AddInstance(int subPass, const SFlushInstance& instance)
    {
        AddInstance(subPass, instance.object, instance.sortKey, instance.lod, instance.fade);
    }
    // Queues the collection of the listed sub-passes, in that order, on the "Short Task" pool.
    void StartCollect(int cameraIndex, const CVlmArray<int>& passes);
    // The job body.
    void CollectPasses(int cameraIndex);
    // Waits for the job, then empties the slots and clears their events; does nothing while
    // Mesh.FlushOnly is set.
    void EndFrame();
    // Blocks until the sub-pass's draw data is ready.
    void WaitForPass(int subPass);

    bool HasJob() const { return m_job.Get() != nullptr; }
    int GetPassCount() const { return m_passSlots.GetSize(); }
    SFlushPass& GetPass(int subPass) { return m_passSlots[subPass]; }

private:
    // One slot per registered mesh sub-pass.
    void MakePassSlots();
    // A sub-pass past the last slot made (the slots only grow, so they are looked at again only
    // then), or a full list.
    __attribute__((noinline, cold)) void AddInstanceOutOfLine(int subPass, CVlmMeshObject* object,
                                                              uint32_t sortKey, int32_t lod, float fade);
    // The later requested passes, other than "Shadows", whose lists equal that of the requested
    // pass at index first (none when that is "Shadows"), into m_followers and m_followerSlots
    // (marking them made); returns how many.
    int FindFollowers(int first);
    // A sub-pass listed twice is made once: a waiting thread may read it as soon as it is signalled.
    void MarkLaterRequests(int made);
    // The slot's list becomes a copy of the collected slot's sorted one.
    static void TakeSortedList(SFlushPass& slot, const SFlushPass& collected);

    CVlmPtr<CTask> m_job;
    CVlmArray<SFlushPass> m_passSlots;
    CVlmArray<int> m_requestedPasses;
    // The job's storage, kept from frame to frame: the sort's buckets and the places of the last
    // list collected from its objects.
    CVlmArray<uint8_t> m_sortBuckets;
    CVlmArray<SFlushInstancePlace> m_places;
    CVlmArray<SFlushFollower> m_followers;
    CVlmArray<SFlushPass*> m_followerSlots;
    // Per requested pass, whether a collection before it in the list already made it (as a
    // follower, or as a sub-pass made before and requested once more).
    CVlmArray<uint8_t> m_madeAsFollower;
};

// Sorts by sort key, ascending; original receives the list as it came (the two arrays may trade
// storage). The buckets array is scratch.
void SortFlushInstances(CVlmArray<SFlushInstance>& instances, CVlmArray<SFlushInstance>& original,
                        CVlmArray<uint8_t>& buckets);
// Field for field, the fade bit for bit.
bool HaveSameInstances(const CVlmArray<SFlushInstance>& a, const CVlmArray<SFlushInstance>& b);

constexpr int kFlushCameraCount = 3;
// The record of camera index 0, 1 or 2. Inline: every submitted object asks for it.
inline CFlushData& GetFlushData(int cameraIndex)
{
    // The task pool is made first so that it outlives the records: a record's destructor may still
    // wait for its job.
    static CTaskPool& pool = GetShortTaskPool();
    (void)pool;
    static CFlushData records[kFlushCameraCount];
    return records[std::clamp(cameraIndex, 0, kFlushCameraCount - 1)];
}
// Ends the frame of every camera, waiting for their jobs; the 3D layer's teardown calls it.
void EndMeshCollectionFrames();

// The skinning matrices of the last mesh of the object's skeleton-source chain; null and 0 when that
// mesh has no animation state.
const SMatrix4x4* GetRootSkinningMatrices(const CVlmMeshObject* object, int& jointCount);
// The levels an instance of the level is drawn with: itself, and the type's last level when the
// type asks for it. Returns how many (1 or 2).
constexpr int kFlushLodListSize = 2;
int MakeFlushLodList(const CVlmMeshType& type, int lod, int list[kFlushLodListSize]);
// Appends the custom texture slots up to the last one set (nulls between included).
void AppendCustomTextures(const CVlmMeshObject* object, CVlmArray<CGfxTexture*>& list, uint32_t& start,
                          uint8_t& count);
// The material's textures are appended to the list.
SMeshDrawState MakeMeshDrawState(const SMeshSubMesh* subMesh, CGfxEffect* effect,
                                 const SMeshMaterial& material, CVlmArray<CGfxTexture*>& textureList,
                                 uint32_t customStart, uint8_t customCount);
