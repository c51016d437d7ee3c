// CVlmMeshType: what a mesh object, its level-of-detail choice and the per-camera collection read of
// a mesh type (levels of sub-meshes with their materials, pass lists, thresholds, skeleton,
// animations, locators, collision mesh), and the listeners it calls after it changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "vlm_anim/vlm_anim.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gfx2/gfx_effect.h"
#include "vlm_gfx2/gfx_resource.h"
#include "vlm_graphics/vlm_3d_object.h"

class CVlmMeshObject;

constexpr int kMeshCameraCount = 3;

// An effect a sub-mesh is drawn with, and two texts its maker keeps beside it.
struct SMeshMaterialSlot
{
    CVlmPtr<CGfxEffect> resource;
    CString shaderFile;
    CString effectName;
};

// The render part of one sub-mesh. Aligned to a cache line: the textures and camera 0's effect, all
// that the collection of camera 0 reads, then share one line.
struct alignas(64) SMeshMaterial
{
    CVlmHybridArray<CVlmPtr<CGfxTexture>, 3> textures;
    SMeshMaterialSlot cameraEffects[kMeshCameraCount];
    // The mesh sub-pass the sub-mesh is drawn in, per camera index.
    int32_t cameraSubPasses[kMeshCameraCount] = {0, 0, 0};
    SMeshMaterialSlot shadowEffect;

    // The same number of textures, pointer for pointer. Inline: the collection asks it per sub-mesh.
    bool HasSameTextures(const SMeshMaterial& other) const
    {
        if (textures.GetSize() != other.textures.GetSize())
            return false;
        for (int i = 0; i < textures.GetSize(); ++i)
            if (textures[i].Get() != other.textures[i].Get())
                return false;
        return true;
    }
};

// The one material with nothing in it, which the collection compares against.
const SMeshMaterial& GetDefaultMeshMaterial();

struct SMeshSubMesh
{
    SMeshMaterial material;
    CVlmPtr<CGfxVertexBuffer> vertexBuffer;
    CVlmPtr<CGfxIndexBuffer> indexBuffer;
    // Null for most sub-meshes.
    CVlmPtr<CGfxVertexBuffer> secondVertexBuffer;
    bool castShadow = true;
};

struct SMeshAnimationEntry
{
    CString name;
    uint32_t id = 0;
    const SAnimation* animation = nullptr;
    // Layer animations are given to every animation state of the type.
    bool layer = false;
};

struct SMeshLocator
{
    CString name;
    SMatrix4x4 local;
    // -1 when the locator hangs on no joint.
    int32_t jointIndex = -1;
};

struct SMeshParameterEntry
{
    CString name;
};

struct SMeshLodChoice
{
    int32_t from = 0;
    int32_t to = 0;
    // The weight of the coarser level "to".
    float blend = 0.0f;
};

// Boost's hash_combine in 32 bits.
inline uint32_t CombineHash(uint32_t seed, uint32_t value)
{
    return seed ^ (value + 0x9E3779B9u + (seed << 6) + (seed >> 2));
}

// Boost's hash of a pointer, p + (p >> 3), in 64 bits and folded to 32.
inline uint32_t HashPointer(const void* pointer)
{
    const uint64_t address = reinterpret_cast<uintptr_t>(pointer);
    const uint64_t value = address + (address >> 3);
    return static_cast<uint32_t>(value ^ (value >> 32));
}

class CVlmMeshType : public CVlm3DTypeHelper<CVlmMeshType, CVlmMeshObject>
{
public:
    using Listener = void (*)(CVlmMeshObject* object);

    CVlmMeshType() : CVlm3DTypeHelper(kToken3DMesh) {}
    ~CVlmMeshType() override;

    int GetLodCount() const { return static_cast<int>(lodLevels.size()); }
    // The entry of the id: its animation, its position and, when asked, the number of earlier layer
    // entries; null and index -1 when none has the id.
    const SAnimation* FindAnimation(uint32_t id, int& index, int* layerPosition = nullptr) const;
    // A locator of that name first, else a joint of the skeleton; both outputs -1 when not found.
    bool FindAttachPoint(const char* name, int& jointIndex, int& locatorIndex) const;
    // The level or the two neighbouring levels with the coarser one's weight, for a sphere of the
    // radius seen from the camera; factor turns size over distance into a screen fraction.
    SMeshLodChoice SelectLod(const float cameraPosition[3], const float objectPosition[3], float radius,
                             float factor) const;

    // The listener of an object; an earlier one of the same object is replaced.
    void AddListener(CVlmMeshObject* object, Listener listener);
    // Returns once no other thread is calling the object's listener any more, so that the object
    // may be destroyed next; a listener may remove itself, and then does not wait for a call on
    // another thread that is removing itself in turn.
    void RemoveListener(CVlmMeshObject* object);
    // Calls every listener; the maker of the type calls it after every change.
    void NotifyChanged();

    const SSkeleton* skeleton = nullptr;
    std::vector<std::vector<SMeshSubMesh>> lodLevels;
    // Per camera index, per level: the mesh sub-passes an instance of that level goes into.
    std::vector<std::vector<int32_t>> passLists[kMeshCameraCount];
    // One per level; entry 0 is not read.
    CVlmArray<float> lodThresholds;
    std::vector<SMeshParameterEntry> parameterEntries;
    SSphere sphere;
    SAabb box;
    std::vector<SMeshAnimationEntry> animations;
    std::vector<SMeshLocator> locators;
    std::vector<CVector3f> collisionVertices;
    // Three per triangle.
    std::vector<uint16_t> collisionIndices;
    // An instance is also drawn with the last level.
    bool lastLevelFlag = false;
    CVlmPtr<CGfxTexture> parameterTexture;
    CVlmPtr<CGfxEffect> normalsEffect;
    CVlmPtr<CGfxEffect> secondNormalsEffect;
    // Set once the collection has logged an instance of this type too large to collect.
    std::atomic<bool> oversizeLogged{false};

private:
    CVlmRobinHoodTable<CVlmMeshObject*, Listener> m_listeners;
};

// The type makes objects of this class, which every user of the type therefore needs.
#include "vlm_graphics/vlm_mesh_object.h"
