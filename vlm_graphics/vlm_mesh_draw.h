// Mesh drawing on the render thread: the graphics objects the collected passes are drawn with, the
// per-camera mesh batch tables (instances whose per-instance bytes other code supplies), the
// per-camera strip lists, and the draw state binding shared by every mesh draw.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_graphics/vlm_mesh_flush.h"

class CGfxRenderContext;

// Sizes of the mesh drawing's buffers; the bytes of a constant buffer are rounded up to 16 when it
// is made.
constexpr uint32_t kMeshInstanceConstantBytes = kFlushConstantChunkEntries * 16;
constexpr uint32_t kMeshJointMatrixBytes = kFlushJointChunkEntries * 64;
constexpr uint32_t kMeshVertexOffsetBytes = 4;
constexpr uint32_t kMeshStripConstantBytes = 20;
constexpr uint32_t kMeshStreamStride = sizeof(SFlushStreamEntry);
// The batch instance buffer grows when a range needs more.
constexpr uint32_t kMeshBatchInstanceBytes = 64 * 1024;

// Process-wide, made on the render thread by the first draw that needs them and released by the 3D
// teardown before the graphics system goes.
struct SMeshDrawResources
{
    CVlmPtr<CGfxConstantBuffer> instanceConstants;
    CVlmPtr<CGfxConstantBuffer> jointMatrices;
    CVlmPtr<CGfxConstantBuffer> parameterConstants;
    CVlmPtr<CGfxConstantBuffer> vertexOffset;
    CVlmPtr<CGfxVertexBuffer> instanceStream;
    CVlmPtr<CGfxVertexBuffer> batchInstances;
    // A line of two vertices drawn once per mesh vertex.
    CVlmPtr<CGfxVertexBuffer> normalsLineVertices;
    CVlmPtr<CGfxIndexBuffer> normalsLineIndices;
    CVlmPtr<CGfxConstantBuffer> stripConstants;
};

// The objects, made when missing; null, logged once, without a graphics system or when one cannot
// be made.
SMeshDrawResources* GetMeshDrawResources();
void ReleaseMeshDrawResources();

// The batch instance buffer, remade larger when the bytes do not fit; null when it cannot be made.
CGfxVertexBuffer* ReserveBatchInstanceBuffer(SMeshDrawResources& resources, uint32_t byteSize);

// Index count of a whole index buffer: 16-bit indices for GFX_FORMAT_R16_UINT, 32-bit otherwise.
uint32_t GetIndexCount(const CGfxIndexBuffer* buffer);
// Vertices of a whole vertex buffer at its own stride; 0 without one.
uint32_t GetVertexCount(const CGfxVertexBuffer* buffer);

// Binds what differs from the previous state, which then becomes the new one. The index count is
// recomputed only when the sub-mesh changes.
void BindMeshDrawState(CGfxRenderContext& context, const CVlmArray<CGfxTexture*>& textures,
                       const CVlmArray<CGfxTexture*>& customTextures, SMeshDrawState& previous,
                       const SMeshDrawState& next, uint32_t& indexCount);
// Uploads the object's constant block, or with force the neutral zero block; true when the type
// has parameter entries.
bool UploadParameterConstants(const CVlmMeshType& type, const CVlmMeshObject& object,
                              CGfxConstantBuffer* buffer, bool force);
// The previous sub-mesh and effect of the normals overlay.
struct SNormalsDrawState
{
    const SMeshSubMesh* subMesh = nullptr;
    CGfxEffect* effect = nullptr;
};
void BindNormalsDrawState(CGfxRenderContext& context, SNormalsDrawState& previous,
                          const SMeshDrawState& state, uint32_t& indexCount);
// One line per vertex of the state's sub-mesh.
void DrawNormalsCall(CGfxRenderContext& context, const SMeshDrawState& state, uint32_t indexCount,
                     uint32_t firstInstance);

// What a batch entry reads of whatever supplies its instance bytes.
class IMeshBatchSource
{
public:
    virtual ~IMeshBatchSource() = default;
    // One per sub-mesh of the level.
    virtual const SMeshMaterial* GetMaterials(int lod) const = 0;
    virtual uint32_t GetVertexSlot() const = 0;
    virtual uint32_t GetInstanceStride() const = 0;
};

struct SMeshBatchEntry
{
    CVlmMeshType* type = nullptr;
    IMeshBatchSource* source = nullptr;
    int32_t lod = 0;
    int32_t group = 0;
    // Into the group's closed ranges.
    int32_t range = 0;
    // Within the range.
    int32_t firstInstance = 0;
    int32_t instanceCount = 0;
};

struct SMeshBatchGroup
{
    CVlmArray<uint8_t> bytes;
    // Counted in bytes.
    CVlmArray<SFlushChunkRange> ranges;
    int32_t pendingFirst = 0;
    int32_t pendingCount = 0;
};

struct SMeshBatchTable
{
    SMeshBatchTable() = default;
    SMeshBatchTable(const SMeshBatchTable&) = delete;
    SMeshBatchTable& operator=(const SMeshBatchTable&) = delete;

    // Empties every list, keeping capacities; nothing while Mesh.FlushOnly is set.
    void EndFrame();

    // By mesh sub-pass index.
    CVlmArray<CVlmArray<SMeshBatchEntry>> entryLists;
    CVlmArray<SMeshBatchGroup> groups;
};

SMeshBatchTable& GetMeshBatchTable(int cameraIndex);
void DrawMeshBatches(SMeshBatchTable& table, int cameraIndex, int subPass);

class CVlmStripObject;

// What a strip is drawn with.
class CVlmStripType : public CVlm3DTypeHelper<CVlmStripType, CVlmStripObject>
{
public:
    CVlmStripType() : CVlm3DTypeHelper(kToken3DNone) {}

    CVlmPtr<CGfxTexture> textures[4];
    CVlmPtr<CGfxEffect> effect;
    float groupValue = 0.0f;
};

// One triangle strip placed at a point the position callback answers for its anchor.
class CVlmStripObject : public CVlm3DObjectHelper<CVlmStripType>
{
public:
    explicit CVlmStripObject(CVlmStripType* type) : CVlm3DObjectHelper(type) {}

    bool ComputeBoundingBox(SAabb&) override { return false; }
    // Into the camera's strip list, at the type's render-list index.
    void Submit(int cameraIndex, const CCamera& camera) override;

    CVlmPtr<CGfxVertexBuffer> vertexBuffer;
    uint32_t anchor = 0;
    float value = 0.0f;
};

struct SStripListEntry
{
    CVlmStripType* type = nullptr;
    CVlmArray<CVlmStripObject*> objects;
};

CVlmArray<SStripListEntry>& GetStripList(int cameraIndex);
// Empties the object lists of the camera's strip list, keeping the entries.
void ClearStripList(int cameraIndex);

using StripPositionCallback = void (*)(uint32_t anchor, float& x, float& y, float& z);
// Set by the code that fills the strip lists; without one strips are drawn at the origin.
void SetStripPositionCallback(StripPositionCallback callback);

void DrawStripObjects(int cameraIndex);
