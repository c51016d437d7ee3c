/*
 * Gives a placed mesh its own state on top of a shared mesh type: animation state, a copy of the
 * materials, custom textures, instance data and the hash that lets equal instances sort together.
 * Construction and a type change rebuild that state in the same order, materials before the hash
 * that reads them. Submit picks one level of detail or two and hands the flush record of the
 * camera one instance per sub-pass, keyed by that hash. Bounds come from the animation state when
 * there is one, else from the type through a cache guarded by stale flags. Picking moves the ray
 * into mesh space and tests the type's collision triangles. Tweakables, settings and named indices
 * register themselves during static initialisation.
 */
#include "vlm_graphics/vlm_mesh_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_graphics/vlm_mesh_flush.h"

// These variables have constant initialisers, so their defaults are in place before any
// constructor in the program runs and their addresses can be handed out during static
// initialisation.
bool g_meshNormals = false;
bool g_meshLodLevels = false;
bool g_meshScreenPercentage = false;
bool g_meshBoundingVolumes = false;
bool g_meshSkeleton = false;
bool g_meshCollisionMeshes = false;
bool g_meshNames = false;
bool g_meshJointNames = false;
bool g_meshMipLevels = false;
bool g_meshScreenPercentageText = false;
float g_meshDummyValue1 = 0.0f;
float g_meshDummyValue2 = 0.0f;
float g_meshDummyValue3 = 0.0f;
// While set, Submit takes in no instances and the collection of the last frame stays in use.
bool g_meshFlushOnly = false;
float g_meshLodBias = 1.0f;
bool g_meshLodFade = true;
float g_meshLodFadeRange = 0.05f;
bool g_meshInstancingEnabled = true;
bool g_drawMeshInstances = true;
bool g_drawMeshBatches = true;

// -1 until an index is written through the address handed to RegisterNamedIndex.
int32_t g_meshSubPassOpaque = -1;
int32_t g_meshSubPassTransparent = -1;
int32_t g_meshSubPassShadows = -1;
int32_t g_meshCustomTextureSlot = -1;

namespace
{

struct SMeshStaticRegistrations
{
    SMeshStaticRegistrations()
    {
        RegisterTweakableBool("Mesh.Normals", &g_meshNormals);
        RegisterTweakableBool("Mesh.LodLevels", &g_meshLodLevels);
        RegisterTweakableBool("Mesh.ScreenPercentage", &g_meshScreenPercentage);
        RegisterTweakableBool("Mesh.BoundingVolumes", &g_meshBoundingVolumes);
        RegisterTweakableBool("Mesh.Skeleton", &g_meshSkeleton);
        RegisterTweakableBool("Mesh.CollisionMeshes", &g_meshCollisionMeshes);
        RegisterTweakableBool("Mesh.Names", &g_meshNames);
        RegisterTweakableBool("Mesh.JointNames", &g_meshJointNames);
        RegisterTweakableBool("Mesh.MipLevels", &g_meshMipLevels);
        RegisterTweakableBool("Mesh.ScreenPercentage.Text", &g_meshScreenPercentageText);
        RegisterTweakableFloat("Mesh.DummyValue1", &g_meshDummyValue1);
        RegisterTweakableFloat("Mesh.DummyValue2", &g_meshDummyValue2);
        RegisterTweakableFloat("Mesh.DummyValue3", &g_meshDummyValue3);
        RegisterTweakableBool("Mesh.FlushOnly", &g_meshFlushOnly);
        // Before the settings that write into their variables.
        RegisterTweakableFloat("Mesh.LodBias", &g_meshLodBias);
        RegisterTweakableBool("Mesh.LodFade", &g_meshLodFade);
        RegisterTweakableFloat("Mesh.LodFadeRange", &g_meshLodFadeRange);
        RegisterTweakableBool("Mesh.InstancingEnabled", &g_meshInstancingEnabled);
        RegisterTweakableBool("Draw.MeshInstances", &g_drawMeshInstances);
        RegisterTweakableBool("Draw.MeshBatches", &g_drawMeshBatches);

        RegisterNamedIndex(GFX_NAMED_INDEX_MESH_SUB_PASS, "Opaque", 1, &g_meshSubPassOpaque);
        RegisterNamedIndex(GFX_NAMED_INDEX_MESH_SUB_PASS, "Transparent", 1, &g_meshSubPassTransparent);
        RegisterNamedIndex(GFX_NAMED_INDEX_MESH_SUB_PASS, "Shadows", 1, &g_meshSubPassShadows);
        RegisterNamedIndex(GFX_NAMED_INDEX_TEXTURE, "VlmMeshCustomTexture", kMeshCustomTextureSlots,
                           &g_meshCustomTextureSlot);
    }
};

// Objects at namespace scope are constructed in the order they are defined in a file, so this one
// has to stay above the settings and the mirror below.
const SMeshStaticRegistrations g_meshStaticRegistrations;

// The user's settings drive the two tweakables; a change of a tweakable alone is not written back.
const CVlmPtr<CVlmFloatSetting> g_meshLodBiasSetting =
    new CVlmFloatSetting("mesh_lod_bias", "SETTING_MESH_LOD_BIAS", 1.0f, 0.01f, 0.4f, 1.2f, false);
const CVlmSettingRegistration g_meshLodBiasRegistration("Graphics", g_meshLodBiasSetting.Get(), 0,
                                                        GRAPHICS_SETTING_RANK_MESH);
// Its copy at construction changes nothing: the setting's default is the tweakable's.
const CVlmSettingMirror<float> g_meshLodBiasMirror(g_meshLodBiasSetting.Get(), g_meshLodBias);
const CVlmPtr<CVlmBoolSetting> g_meshLodFadeSetting =
    new CVlmBoolSetting("mesh_lod_fade", "SETTING_MESH_LOD_FADE", g_meshLodFade, false);
const CVlmSettingRegistration g_meshLodFadeRegistration("Graphics", g_meshLodFadeSetting.Get(), 0,
                                                        GRAPHICS_SETTING_RANK_MESH);

} // namespace

namespace
{

// Below this determinant a ray runs along the triangle's plane.
constexpr float kRayTriangleEpsilon = 0.0001f;

float Dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The output must not be the same array as an input: out[0] is written before a[0] and b[0] are
// read for the other two components.
void Cross3(float out[3], const float a[3], const float b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Barycentric u and v of the line's hit and its line parameter t; the caller tests the determinant's
// sign or size.
bool IntersectLineTriangle(const float origin[3], const float direction[3], const float* v0, const float* v1,
                           const float* v2, bool twoSided, float& t)
{
    const float e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
    const float e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
    float p[3];
    Cross3(p, direction, e2);
    const float det = Dot3(e1, p);
    // The determinant's sign tells which side of the triangle the line meets. With v0 (0,0,0), v1
    // (1,0,0), v2 (0,1,0) and direction (0,0,1), p is (-1,0,0) and the determinant -1: a one-sided
    // test rejects it, a two-sided one goes on. The size test also keeps the division below away
    // from zero.
    if (twoSided ? std::fabs(det) < kRayTriangleEpsilon : det < kRayTriangleEpsilon)
        return false;
    const float inverse = 1.0f / det;
    const float s[3] = {origin[0] - v0[0], origin[1] - v0[1], origin[2] - v0[2]};
    const float u = Dot3(s, p) * inverse;
    // Rejecting on u alone saves the second cross product for lines that miss the triangle on this
    // side.
    if (u < 0.0f || u > 1.0f)
        return false;
    float q[3];
    Cross3(q, s, e1);
    const float v = Dot3(direction, q) * inverse;
    // Inside means u, v and 1 - u - v are all at least zero; u was tested above, so v and the sum
    // remain.
    if (v < 0.0f || u + v > 1.0f)
        return false;
    // Written only on a hit, in units of the direction's length. For the triangle and direction
    // above and origin (0.25,0.25,-1), q is (0,-1,-0.25), u and v are both 0.25 and t is 1.
    t = Dot3(e2, q) * inverse;
    return true;
}

// The ray in the mesh's own space: unit axes from the transform's rows, each coordinate divided by
// its axis scale; the direction normalised.
struct SLocalRay
{
    float origin[3];
    float direction[3];
    // Length of each transform row, kept so that PickDistance can turn a local distance back into
    // a world one.
    float scale[3];
};

// Inverts the transform without a matrix inverse: the offset from the translation row is projected
// on each unit axis and divided by that axis's scale. With scale 2 on an axis, an offset of 6
// along it becomes 3. This holds only while the three rows are perpendicular to each other; a
// sheared transform would need a real inverse.
SLocalRay MakeLocalRay(const SMatrix4x4& transform, const float origin[3], const float direction[3])
{
    SLocalRay ray;
    const float relative[3] = {origin[0] - transform.m[3][0], origin[1] - transform.m[3][1],
                               origin[2] - transform.m[3][2]};
    for (int axis = 0; axis < 3; ++axis)
    {
        const float* row = transform.m[axis];
        const float scale = std::sqrt(Dot3(row, row));
        ray.scale[axis] = scale;
        const float unit[3] = {scale != 0.0f ? row[0] / scale : row[0],
                               scale != 0.0f ? row[1] / scale : row[1],
                               scale != 0.0f ? row[2] / scale : row[2]};
        // An axis of scale zero gets a zero origin and direction component instead of a division
        // by zero.
        const float inverse = scale != 0.0f ? 1.0f / scale : 0.0f;
        ray.origin[axis] = Dot3(relative, unit) * inverse;
        ray.direction[axis] = Dot3(direction, unit) * inverse;
    }
    // Unequal scales change the direction's length, so it is normalised again; t then measures
    // distance in mesh space, not in the world.
    const float length = std::sqrt(Dot3(ray.direction, ray.direction));
    for (int axis = 0; axis < 3; ++axis)
        ray.direction[axis] = length != 0.0f ? ray.direction[axis] / length : 0.0f;
    return ray;
}

// The first triangle in index order that the line hits; a triangle naming a vertex that does not
// exist is skipped.
bool FindFirstTriangleHit(const CVlmMeshType& type, const SLocalRay& ray, bool twoSided, float& t)
{
    const std::vector<uint16_t>& indices = type.collisionIndices;
    const size_t vertexCount = type.collisionVertices.size();
    // Indices left over at the end that do not make a whole triangle are ignored: 7 indices give
    // two triangles.
    for (size_t i = 0; i + 3 <= indices.size(); i += 3)
    {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        // The vertex is read as three floats starting at x, so y and z must directly follow x in
        // the vertex type.
        const float* v0 = &type.collisionVertices[indices[i]].x;
        const float* v1 = &type.collisionVertices[indices[i + 1]].x;
        const float* v2 = &type.collisionVertices[indices[i + 2]].x;
        if (IntersectLineTriangle(ray.origin, ray.direction, v0, v1, v2, twoSided, t))
            return true;
    }
    return false;
}

} // namespace

// The materials are copied before the batch key hashes them. The listener is added last, so a type
// change reported through it finds the object's state complete.
CVlmMeshObject::CVlmMeshObject(CVlmMeshType* meshType) : CVlm3DObjectHelper(meshType)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        cachedBox.minimum[axis] = 0.0f;
        cachedBox.maximum[axis] = 1.0f;
    }
    if (meshType->skeleton)
        MakeAnimationState();
    parameters.Resize(static_cast<int>(meshType->parameterEntries.size()));
    BuildMaterials();
    UpdateBatchKey();
    meshType->AddListener(this, &CVlmMeshObject::OnTypeChanged);
}

// The listener goes first, so that no type change is reported to an object whose animation state
// is already gone.
CVlmMeshObject::~CVlmMeshObject()
{
    GetMeshType()->RemoveListener(this);
    DestroyAnimationState(animationState);
    animationState = nullptr;
}

// Only the type's entries marked as layers are passed on, in the type's order. The old pointer is
// overwritten without being freed, so a caller must have destroyed an earlier state, and must have
// checked that the type has a skeleton.
void CVlmMeshObject::MakeAnimationState()
{
    const CVlmMeshType& meshType = *GetMeshType();
    std::vector<const SAnimation*> layers;
    for (const SMeshAnimationEntry& entry : meshType.animations)
        if (entry.layer)
            layers.push_back(entry.animation);
    animationState = CreateAnimationState(GetDesignatedAnimationSystem(), meshType.skeleton,
                                          static_cast<int32_t>(layers.size()), layers.data());
}

// Copies every sub-mesh's material by level and position, so that overrides change this object and
// leave the type alone. A rebuild drops overrides applied earlier, and the batch key must be
// updated afterwards.
void CVlmMeshObject::BuildMaterials()
{
    const CVlmMeshType& meshType = *GetMeshType();
    materials.clear();
    materials.resize(meshType.lodLevels.size());
    for (size_t lod = 0; lod < meshType.lodLevels.size(); ++lod)
    {
        materials[lod].reserve(meshType.lodLevels[lod].size());
        for (const SMeshSubMesh& subMesh : meshType.lodLevels[lod])
            materials[lod].push_back(subMesh.material);
    }
}

// Hashes the type and the textures and effects of each material by address, so objects sharing
// these resources get equal hashes and can end up side by side after the flush sort. Call it after
// any change to the materials, or the sort would go on using the old key.
void CVlmMeshObject::UpdateBatchKey()
{
    uint32_t h = CombineHash(0, HashPointer(type));
    for (const std::vector<SMeshMaterial>& level : materials)
    {
        for (const SMeshMaterial& material : level)
        {
            for (const CVlmPtr<CGfxTexture>& texture : material.textures)
                h = CombineHash(h, HashPointer(texture.Get()));
            for (const SMeshMaterialSlot& slot : material.cameraEffects)
                h = CombineHash(h, HashPointer(slot.resource.Get()));
            h = CombineHash(h, HashPointer(material.shadowEffect.resource.Get()));
        }
    }
    // Kept apart from the final key so that a change of custom texture does not have to walk the
    // materials again.
    materialHash = h;
    UpdateTextureKey();
}

// Mixes the custom textures that are set into the stored material hash. The count reaches up to
// the last slot in use, gaps included: with slots 0 and 2 set it is 3, and with none set it is 0.
void CVlmMeshObject::UpdateTextureKey()
{
    uint32_t t = 0;
    customTextureCount = 0;
    for (int slot = 0; slot < kMeshCustomTextureSlots; ++slot)
    {
        if (!customTextures[slot])
            continue;
        t = CombineHash(t, HashPointer(customTextures[slot].Get()));
        customTextureCount = static_cast<uint8_t>(slot + 1);
    }
    batchKey = CombineHash(materialHash, t);
}

// An index out of range is ignored. A null texture empties the slot, which can also lower the
// custom texture count.
void CVlmMeshObject::SetCustomTexture(int slot, CGfxTexture* texture)
{
    if (slot < 0 || slot >= kMeshCustomTextureSlots)
        return;
    customTextures[slot] = texture;
    UpdateTextureKey();
}

// Copies the bytes, so the caller keeps its buffer. A count of zero or less clears the data
// without reading the pointer; above zero the pointer must cover count bytes.
void CVlmMeshObject::SetInstanceData(const void* bytes, int count)
{
    count = std::max(count, 0);
    // Storage is touched only when the size changes, so data updated each frame at a constant size
    // costs just the copy.
    if (count != m_instanceData.GetSize())
    {
        m_instanceData.Resize(count);
        m_instanceData.ShrinkToFit();
    }
    if (count > 0)
        std::memcpy(m_instanceData.GetData(), bytes, count);
    m_hasInstanceData = count > 0;
}

// Overrides by level and sub-mesh position. Where the lists are shorter, the object's own
// materials stay; extra entries are ignored. With three levels and a list for one, only level 0
// changes.
void CVlmMeshObject::ApplyMaterialOverrides(const std::vector<std::vector<SMeshMaterial>>& lists)
{
    for (size_t lod = 0; lod < materials.size() && lod < lists.size(); ++lod)
        for (size_t j = 0; j < materials[lod].size() && j < lists[lod].size(); ++j)
            materials[lod][j] = lists[lod][j];
    UpdateBatchKey();
}

void CVlmMeshObject::OnTypeChanged(CVlmMeshObject* object)
{
    // Read before the state is destroyed, since the state holds the only record of what is
    // playing.
    const uint32_t id = object->GetCurrentAnimationId();
    DestroyAnimationState(object->animationState);
    object->animationState = nullptr;
    CVlmMeshType& meshType = *object->GetMeshType();
    if (meshType.skeleton)
        object->MakeAnimationState();
    // Looked up by id in the changed type: if the id is no longer there, or the skeleton is gone,
    // PlayAnimation returns false and the object stays without an animation.
    if (id != 0)
        object->PlayAnimation(id);
    object->parameters.Resize(static_cast<int>(meshType.parameterEntries.size()));
    object->BuildMaterials();
    object->UpdateBatchKey();
}

// Sampling is on only for a visible object whose frame stamp is that of the current 3D frame;
// others skip the work. UpdatePoseNow gets round this when a pose is needed regardless.
void CVlmMeshObject::UpdateSamplingFlag()
{
    if (animationState)
        animationState->samplingEnabled = (flags & kFlagVisible) && frameStamp == g_vlm3DFrameNumber;
}

// False means that the type has no skeleton or no entry with this id. A start that is refused is
// logged and still returns true, so the result does not prove that something is playing. Null
// params stand for the defaults.
bool CVlmMeshObject::PlayAnimation(uint32_t id, const SPlayAnimationParams* params)
{
    const CVlmMeshType& meshType = *GetMeshType();
    if (!meshType.skeleton)
        return false;
    int index = -1;
    // An entry without an animation is still an entry: the start is refused, which stops what was
    // playing.
    const SAnimation* animation = meshType.FindAnimation(id, index);
    if (index < 0)
        return false;
    const SPlayAnimationParams defaults;
    if (!StartAnimationOnState(animationState, animation, params ? params : &defaults))
        VLM_LOG_ERROR("PlayAnimation failed for mesh \"%s\"", meshType.name.c_str());
    UpdateSamplingFlag();
    return true;
}

// Turns sampling on for a single call, then puts the flag back, so a hidden object can get a
// current pose without being sampled from then on. With no current animation the flag ends up off.
void CVlmMeshObject::UpdatePoseNow()
{
    if (!GetMeshType()->skeleton || !animationState)
        return;
    const bool remembered = animationState->samplingEnabled && animationState->current.animation;
    animationState->samplingEnabled = true;
    SampleAnimationState(animationState->system, animationState);
    animationState->samplingEnabled = remembered;
}

// Finds the id by comparing animation pointers, so if two entries share an animation the first
// one's id is returned. 0 stands for no animation or one the type does not list, and OnTypeChanged
// relies on that meaning.
uint32_t CVlmMeshObject::GetCurrentAnimationId() const
{
    if (!animationState || !animationState->current.animation)
        return 0;
    for (const SMeshAnimationEntry& entry : GetMeshType()->animations)
        if (entry.animation == animationState->current.animation)
            return entry.id;
    return 0;
}

void CVlmMeshObject::GetLocatorMatrix(int locatorIndex, SMatrix4x4& matrix) const
{
    // The object's own transform is the answer for an index out of range.
    matrix = transform;
    const std::vector<SMeshLocator>& locators = GetMeshType()->locators;
    if (locatorIndex < 0 || locatorIndex >= static_cast<int>(locators.size()))
        return;
    const SMeshLocator& locator = locators[locatorIndex];
    // A locator follows its joint only when there is a pose and the joint exists in the skeleton;
    // otherwise its local matrix is taken relative to the object.
    if (locator.jointIndex >= 0 && animationState && animationState->jointMatrices &&
        locator.jointIndex < animationState->skeleton->jointCount)
    {
        SMatrix4x4 onJoint;
        // The locator is first placed in its joint, and the result is then placed in the world by
        // the object's transform. Swapping the operands would give a different matrix.
        MultiplyMatrix4x4(onJoint, animationState->jointMatrices[locator.jointIndex], locator.local);
        MultiplyMatrix4x4(matrix, transform, onJoint);
    }
    else
    {
        MultiplyMatrix4x4(matrix, transform, locator.local);
    }
}

// Without a pose, or for a joint index outside the skeleton, the result is the object's transform.
void CVlmMeshObject::GetJointMatrix(int jointIndex, SMatrix4x4& matrix) const
{
    matrix = transform;
    if (animationState && animationState->jointMatrices && jointIndex >= 0 &&
        jointIndex < animationState->skeleton->jointCount)
        MultiplyMatrix4x4(matrix, transform, animationState->jointMatrices[jointIndex]);
}

// Compares squared row lengths and takes one root at the end: rows of length 1, 2 and 3 give
// squares 1, 4 and 9, and the result 3.
float CVlmMeshObject::GetLargestAxisScale() const
{
    float largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
        largest = std::max(largest, Dot3(transform.m[axis], transform.m[axis]));
    return std::sqrt(largest);
}

bool CVlmMeshObject::ComputeBoundingBoxFrom(SAabb& box, bool typeBox)
{
    if (animationState && !typeBox)
    {
        std::copy(animationState->boundsMinimum, animationState->boundsMinimum + 3, box.minimum);
        std::copy(animationState->boundsMaximum, animationState->boundsMaximum + 3, box.maximum);
    }
    else
    {
        box = GetMeshType()->box;
    }
    // One scale, the largest, serves all three axes, followed by the translation. A minimum of -1
    // with scale 2 and translation 10 becomes 8.
    const float scale = GetLargestAxisScale();
    for (int axis = 0; axis < 3; ++axis)
    {
        box.minimum[axis] = box.minimum[axis] * scale + transform.m[3][axis];
        box.maximum[axis] = box.maximum[axis] * scale + transform.m[3][axis];
    }
    return true;
}

bool CVlmMeshObject::GetBoundingBoxFrom(SAabb& box, bool typeBox)
{
    // An animated box can change with each pose, so it is computed on every call and never cached.
    if (animationState)
        return ComputeBoundingBoxFrom(box, typeBox);
    if (flags & kFlagBoxStale)
    {
        // Without an animation state the type's box is used whatever typeBox says, so one cached
        // box serves both kinds of call.
        ComputeBoundingBoxFrom(cachedBox, false);
        flags &= static_cast<uint8_t>(~kFlagBoxStale);
    }
    box = cachedBox;
    return true;
}

// Works from the unscaled local box and leaves the transform to MakeOrientedBox; the cached box is
// already in world space and would be transformed twice.
bool CVlmMeshObject::GetOrientedBoundingBoxFrom(SOrientedBox& box, bool typeBox)
{
    SAabb local = GetMeshType()->box;
    if (animationState && !typeBox)
    {
        std::copy(animationState->boundsMinimum, animationState->boundsMinimum + 3, local.minimum);
        std::copy(animationState->boundsMaximum, animationState->boundsMaximum + 3, local.maximum);
    }
    MakeOrientedBox(box, local, transform);
    return true;
}

bool CVlmMeshObject::ComputeBoundingSphere(SSphere& sphere)
{
    SSphere local = GetMeshType()->sphere;
    if (animationState)
        GetAnimationStateBoundingSphere(animationState, local);
    // The centre goes through the full transform as a row vector, rotation included, while the
    // radius takes the largest axis scale so that uneven scaling cannot make the sphere too small.
    for (int axis = 0; axis < 3; ++axis)
        sphere.centre[axis] = local.centre[0] * transform.m[0][axis] +
                              local.centre[1] * transform.m[1][axis] +
                              local.centre[2] * transform.m[2][axis] + transform.m[3][axis];
    sphere.radius = local.radius * GetLargestAxisScale();
    return true;
}

// Follows the same rule as the box: computed each time with an animation state, otherwise
// recomputed only when whoever moved the object has set the stale flag.
bool CVlmMeshObject::GetBoundingSphere(SSphere& sphere)
{
    if (animationState)
        return ComputeBoundingSphere(sphere);
    if (flags & kFlagSphereStale)
    {
        ComputeBoundingSphere(cachedSphere);
        flags &= static_cast<uint8_t>(~kFlagSphereStale);
    }
    sphere = cachedSphere;
    return true;
}

// Triangles count from both sides here, unlike in PickDistance. A type without collision indices
// falls back to the base class's test.
bool CVlmMeshObject::Pick(const float origin[3], const float direction[3])
{
    const CVlmMeshType& meshType = *GetMeshType();
    if (meshType.collisionIndices.size() < 1)
        return CVlm3DObject::Pick(origin, direction);
    const SLocalRay ray = MakeLocalRay(transform, origin, direction);
    float t = 0.0f;
    return FindFirstTriangleHit(meshType, ray, true, t);
}

bool CVlmMeshObject::PickDistance(const float origin[3], const float direction[3], float& distance)
{
    const CVlmMeshType& meshType = *GetMeshType();
    if (meshType.collisionIndices.size() < 1)
        return Pick(origin, direction);
    const SLocalRay ray = MakeLocalRay(transform, origin, direction);
    float t = 0.0f;
    if (!FindFirstTriangleHit(meshType, ray, false, t))
        return false;
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // t is a length in mesh space, so each component is scaled back by its own axis before the
        // length is taken. With scale 2 along x, a hit 3 local units away along x gives 3 * 1 * 2
        // = 6 in the world.
        const float world = t * ray.direction[axis] * ray.scale[axis];
        squared += world * world;
    }
    distance = std::sqrt(squared);
    return true;
}

namespace
{
// One instance into every sub-pass its level lists; inlined into each of Submit's three calls.
__attribute__((always_inline)) inline void EmitInstance(CFlushData& flushData,
                                                        const std::vector<std::vector<int32_t>>& passLists,
                                                        CVlmMeshObject* object, uint32_t sortKey, int lod,
                                                        float weight)
{
    // The cast turns a negative level into a huge one, so a single comparison covers both ends. A
    // level without a pass list submits nothing.
    if (static_cast<size_t>(lod) >= passLists.size())
        return;
    for (const int32_t subPass : passLists[lod])
        flushData.AddInstance(subPass, object, sortKey, lod, weight);
}
} // namespace

// Runs once per object and camera. The fade test is written as a negation so that a NaN fade is
// turned away along with zero and negative ones.
void CVlmMeshObject::Submit(int cameraIndex, const CCamera& camera)
{
    const CVlmMeshType& meshType = *GetMeshType();
    // Sizes compared as sizes: every visible object comes through here, and a count of levels or
    // lists would divide by the element size each time.
    const size_t lodCount = meshType.lodLevels.size();
    // While the last collection is kept for every draw, nothing is taken in: it would only pile up.
    if (!(flags & kFlagVisible) || lodCount < 1 || !(fade > 0.0f) || g_meshFlushOnly)
        return;
    // Protects the pass list index below. GetFlushData clamps its argument, so it would not turn a
    // bad index away but use another camera's record.
    if (static_cast<uint32_t>(cameraIndex) >= static_cast<uint32_t>(kMeshCameraCount))
        return;
    const std::vector<std::vector<int32_t>>& passLists = meshType.passLists[cameraIndex];
    CFlushData& flushData = GetFlushData(cameraIndex);
    // One instance, or two while a level blend fades the finer level out and the coarser one in.
    if (lodCount > 1)
    {
        // The twos cancel, leaving the bias over the tangent of half the field of view: a 90
        // degree view with bias 1 gives 1, and with bias 0.5 gives 0.5.
        const float factor = g_meshLodBias * 2.0f / (2.0f * std::tan(camera.fieldOfView * 0.5f));
        const float radius = meshType.sphere.radius * GetLargestAxisScale();
        const SMeshLodChoice choice = meshType.SelectLod(&camera.position.x, GetPosition(), radius, factor);
        // An instance carries a single fade value, which a level blend needs for itself. An object
        // that is itself partly faded therefore skips the blend and is drawn at the from level
        // with its own fade.
        if (choice.from != choice.to && fade >= 1.0f)
        {
            // The level is mixed into the key so that different levels of the same mesh sort
            // apart. The minus sign marks the level fading out; both halves carry the same blend
            // amount.
            EmitInstance(flushData, passLists, this, CombineHash(batchKey, choice.from), choice.from,
                         -choice.blend);
            EmitInstance(flushData, passLists, this, CombineHash(batchKey, choice.to), choice.to,
                         choice.blend);
        }
        else
        {
            EmitInstance(flushData, passLists, this, CombineHash(batchKey, choice.from), choice.from, fade);
        }
    }
    else
    {
        // With one level there is nothing to tell apart, so the batch key serves as the sort key
        // unchanged.
        EmitInstance(flushData, passLists, this, batchKey, 0, fade);
    }
}
