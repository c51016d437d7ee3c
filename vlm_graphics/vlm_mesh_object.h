// CVlmMeshObject, one placed instance of a mesh type with its own materials, batch key, custom
// textures, instance data, bounds and animation state; and the mesh layer's switches and tuning
// numbers (tweakables, two of them following the "Graphics" settings mesh_lod_bias and
// mesh_lod_fade), its sub-pass slots and its custom texture slots.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vlm_anim/vlm_anim.h"
#include "vlm_graphics/vlm_mesh_type.h"

// Debug overlays and labels.
extern bool g_meshNormals;
extern bool g_meshLodLevels;
extern bool g_meshScreenPercentage;
extern bool g_meshBoundingVolumes;
extern bool g_meshSkeleton;
extern bool g_meshCollisionMeshes;
extern bool g_meshNames;
extern bool g_meshJointNames;
extern bool g_meshMipLevels;
extern bool g_meshScreenPercentageText;
// Collection tuning.
extern float g_meshDummyValue1;
extern float g_meshDummyValue2;
extern float g_meshDummyValue3;
extern bool g_meshFlushOnly;
// Level of detail.
extern float g_meshLodBias;
extern bool g_meshLodFade;
extern float g_meshLodFadeRange;
extern bool g_meshInstancingEnabled;
// Pass drawing.
extern bool g_drawMeshInstances;
extern bool g_drawMeshBatches;

// Slots of the mesh sub-pass kind.
extern int32_t g_meshSubPassOpaque;
extern int32_t g_meshSubPassTransparent;
extern int32_t g_meshSubPassShadows;
// First of the kMeshCustomTextureSlots texture slots a mesh binds its custom textures to.
constexpr int32_t kMeshCustomTextureSlots = 6;
extern int32_t g_meshCustomTextureSlot;

// Bytes of the constant block a parametric mesh uploads.
constexpr int kMeshConstantBlockSize = 644;

// Cache-line aligned, so that the lines a frame reads are the fewest the layout allows.
class alignas(64) CVlmMeshObject : public CVlm3DObjectHelper<CVlmMeshType>
{
public:
    explicit CVlmMeshObject(CVlmMeshType* type);
    ~CVlmMeshObject() override;

    // Against the type's collision triangles in index order; the box test without them. Pick is
    // two-sided and ignores where along the line the hit lies; PickDistance skips back faces and
    // answers with the first triangle hit in index order.
    bool Pick(const float origin[3], const float direction[3]) override;
    bool PickDistance(const float origin[3], const float direction[3], float& distance) override;
    void OnVisibilityChanged() override { UpdateSamplingFlag(); }
    void OnFrameStamped() override { UpdateSamplingFlag(); }
    bool ComputeBoundingBox(SAabb& box) override { return ComputeBoundingBoxFrom(box, false); }
    bool GetBoundingBox(SAabb& box) override { return GetBoundingBoxFrom(box, false); }
    bool ComputeBoundingSphere(SSphere& sphere) override;
    bool GetBoundingSphere(SSphere& sphere) override;
    bool GetOrientedBoundingBox(SOrientedBox& box) override { return GetOrientedBoundingBoxFrom(box, false); }
    // Chooses the level of detail and hands one or two instances to the camera's collection.
    void Submit(int cameraIndex, const CCamera& camera) override;

    // The animated bounds (or with typeBox the type's box) scaled by the largest axis scale and
    // moved to the position; the rotation is not applied.
    virtual bool ComputeBoundingBoxFrom(SAabb& box, bool typeBox);
    virtual bool GetBoundingBoxFrom(SAabb& box, bool typeBox);
    virtual bool GetOrientedBoundingBoxFrom(SOrientedBox& box, bool typeBox);

    // False without a skeleton or for an id no animation entry has. A start the animation module
    // refuses is logged and still answers true.
    bool PlayAnimation(uint32_t id, const SPlayAnimationParams* params = nullptr);
    void UpdatePoseNow();
    // 0 without a state, without a current animation or when no entry has it.
    uint32_t GetCurrentAnimationId() const;
    // Out-of-range indices give the object's transform.
    void GetLocatorMatrix(int locatorIndex, SMatrix4x4& matrix) const;
    void GetJointMatrix(int jointIndex, SMatrix4x4& matrix) const;
    // Per level, the materials to copy over the object's; missing levels and entries stay.
    void ApplyMaterialOverrides(const std::vector<std::vector<SMeshMaterial>>& lists);
    void SetInstanceData(const void* bytes, int count);
    const CVlmArray<uint8_t>& GetInstanceData() const { return m_instanceData; }
    // Kept in the line collection reads anyway, so that an object without instance data costs no
    // read of the array.
    bool HasInstanceData() const { return m_hasInstanceData; }
    // Sets a custom texture slot (0 to 5) and recomputes the texture part of the batch key.
    void SetCustomTexture(int slot, CGfxTexture* texture);
    void UpdateTextureKey();
    void UpdateBatchKey();

    CVlmMeshType* GetMeshType() const { return static_cast<CVlmMeshType*>(type); }

    // What submission reads comes first, right after the base's flags, and what collection reads
    // follows: one object is then two cache lines to submit and, without instance data or custom
    // textures, the same two to collect.
    // 1 + the last custom texture slot set (0 when none is); kept by SetCustomTexture.
    uint8_t customTextureCount = 0;

private:
    bool m_hasInstanceData = false;

public:
    uint32_t batchKey = 0;
    float fade = 1.0f;
    uint32_t materialHash = 0;
    SAnimationState* animationState = nullptr;
    // Skinned with that mesh's skeleton (which may follow another in turn); not owned.
    CVlmMeshObject* skeletonSource = nullptr;
    std::vector<std::vector<SMeshMaterial>> materials;

private:
    CVlmArray<uint8_t> m_instanceData;

public:
    CVlmPtr<CGfxTexture> customTextures[kMeshCustomTextureSlots];
    SSphere cachedSphere;
    SAabb cachedBox;
    CVlmArray<float> parameters;
    std::unique_ptr<uint8_t[]> constantBlock;

private:
    static void OnTypeChanged(CVlmMeshObject* object);
    void MakeAnimationState();
    void BuildMaterials();
    void UpdateSamplingFlag();
    float GetLargestAxisScale() const;
};
