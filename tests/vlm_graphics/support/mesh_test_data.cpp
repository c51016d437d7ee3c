/*
 * Builds 3D test data in memory: skeletons, keyed animations, mesh types, and the vertex and index
 * buffers to go with them. The skeleton and animation helpers own their storage and hand out
 * structures with raw pointers into it, so a helper must outlive whatever uses its data. Mesh
 * types are made from a description and start without buffers; these are added afterwards, through
 * the graphics context, which must be running by then. Both cubes work out their corners and
 * indices first and then share one function that builds the type around them.
 */
#include "tests/vlm_graphics/support/mesh_test_data.h"

#include "vlm_gfx2/gfx_format.h"
#include "vlm_gfx2/gfx_master_context.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace
{

// There are no pixels behind this texture and swapping it does nothing, so it is of use as a
// distinct object and not as an image.
class CTestTexture : public CGfxTexture
{
public:
    CTestTexture() : CGfxTexture(static_cast<EGfxFormat>(14)) {}
    void Swap(CGfxTexture&) override {}
    CGfxPixelBuffer* GetPixelBuffer() const override { return nullptr; }
};

} // namespace

// Both vectors get their full size here and are not resized later, because the skeleton keeps
// pointers to their elements.
CTestSkeleton::CTestSkeleton(const std::vector<SJointRow>& rows, float translationScale)
    : m_joints(rows.size()), m_names(rows.size())
{
    for (size_t j = 0; j < rows.size(); ++j)
    {
        SSkeletonJoint& joint = m_joints[j];
        joint.parentIndex = rows[j].parent;
        joint.radius = rows[j].radius;
        joint.bindTranslation = rows[j].translation;
        joint.bindRotation = rows[j].rotation;
        // The whole name is zeroed first, so the bytes after the terminator are defined too. A
        // name too long for the field would be cut and still terminated.
        m_names[j].fill(0);
        std::snprintf(m_names[j].data(), kSkeletonJointNameSize, "joint%zu", j);
    }
    m_skeleton.jointCount = static_cast<int32_t>(rows.size());
    m_skeleton.translationScale = translationScale;
    m_skeleton.joints = m_joints.data();
    // The name arrays lie one after another in the vector, which lets them be read as a plain
    // array of fixed-size names.
    m_skeleton.jointNames = reinterpret_cast<const char(*)[kSkeletonJointNameSize]>(m_names.data());
}

// No channel is flagged as keyed yet, and the pointers to poses, flags and keys are not set until
// Build.
CTestAnimation::CTestAnimation(int jointCount, int frameCount, double frameDuration, double length,
                               const char* name)
    : m_frameCount(frameCount), m_defaults(jointCount), m_flags(jointCount, 0), m_translations(jointCount),
      m_rotations(jointCount), m_scales(jointCount)
{
    m_animation.jointCount = jointCount;
    m_animation.frameCount = frameCount;
    m_animation.frameDuration = frameDuration;
    m_animation.length = length;
    std::snprintf(m_animation.name, sizeof(m_animation.name), "%s", name);
}

// A second call for the same joint replaces its keys. The joint index is not checked, and frames
// needs at least one entry per animation frame because Build reads that many; the same holds for
// the rotation and scale keys.
void CTestAnimation::KeyTranslation(int joint, const std::vector<CVector3f>& frames)
{
    m_flags[joint] |= kAnimationChannelTranslation;
    m_translations[joint] = frames;
}

void CTestAnimation::KeyRotation(int joint, const std::vector<CQuaternion>& frames)
{
    m_flags[joint] |= kAnimationChannelRotation;
    m_rotations[joint] = frames;
}

void CTestAnimation::KeyScale(int joint, const std::vector<float>& frames)
{
    m_flags[joint] |= kAnimationChannelScale;
    m_scales[joint] = frames;
}

const SAnimation* CTestAnimation::Build()
{
    // The width of one frame: 3 floats for a keyed translation, 4 for a rotation, 1 for a scale.
    // One joint with translation and rotation and another with scale give 3 + 4 + 1 = 8, so 10
    // frames take 80 floats.
    int floatsPerFrame = 0;
    for (uint8_t flags : m_flags)
        floatsPerFrame += (flags & kAnimationChannelTranslation ? 3 : 0) +
                          (flags & kAnimationChannelRotation ? 4 : 0) +
                          (flags & kAnimationChannelScale ? 1 : 0);
    // Cleared so that Build can be called again after more keys were added.
    m_keys.clear();
    for (int frame = 0; frame < m_frameCount; ++frame)
    {
        // Keys are laid out by frame, then by joint, then as translation, rotation, scale.
        // Channels without a flag take no space, so a reader has to walk the flags in this same
        // order.
        for (size_t j = 0; j < m_flags.size(); ++j)
        {
            if (m_flags[j] & kAnimationChannelTranslation)
            {
                const CVector3f& t = m_translations[j][frame];
                m_keys.insert(m_keys.end(), {t.x, t.y, t.z});
            }
            if (m_flags[j] & kAnimationChannelRotation)
            {
                const CQuaternion& q = m_rotations[j][frame];
                m_keys.insert(m_keys.end(), {q.x, q.y, q.z, q.w});
            }
            if (m_flags[j] & kAnimationChannelScale)
                m_keys.push_back(m_scales[j][frame]);
        }
    }
    // The pointers are taken after the loop because the key vector may move its storage while it
    // grows.
    m_animation.defaultPose = m_defaults.data();
    m_animation.channelFlags = m_flags.data();
    m_animation.keyData = m_keys.data();
    m_animation.floatsPerFrame = floatsPerFrame;
    return &m_animation;
}

CVlmPtr<CGfxEffect> MakeTestEffect()
{
    return CVlmPtr<CGfxEffect>(new CGfxEffect());
}

CVlmPtr<CGfxTexture> MakeTestTexture()
{
    return CVlmPtr<CGfxTexture>(new CTestTexture());
}

std::unique_ptr<CVlmMeshType> MakeTestMeshType(const STestMeshDesc& desc)
{
    auto type = std::make_unique<CVlmMeshType>();
    type->name = desc.name;
    // A negative sub-pass means the global opaque one, read at the time of the call.
    const int subPass = desc.subPass >= 0 ? desc.subPass : g_meshSubPassOpaque;
    // One effect serves every sub-mesh, level and camera, and a second one the shadow slot, so a
    // draw's effect tells the two uses apart.
    const CVlmPtr<CGfxEffect> effect = MakeTestEffect();
    const CVlmPtr<CGfxEffect> shadowEffect = MakeTestEffect();
    for (int count : desc.subMeshCounts)
    {
        std::vector<SMeshSubMesh> level(count);
        for (SMeshSubMesh& subMesh : level)
        {
            for (int camera = 0; camera < kMeshCameraCount; ++camera)
            {
                subMesh.material.cameraEffects[camera].resource = effect;
                subMesh.material.cameraSubPasses[camera] = subPass;
            }
            subMesh.material.shadowEffect.resource = shadowEffect;
        }
        type->lodLevels.push_back(std::move(level));
        // Each level adds one entry to every camera's pass list, so the entry index is the level.
        // Counts of {2, 1} give two levels and two entries per camera.
        for (int camera = 0; camera < kMeshCameraCount; ++camera)
            type->passLists[camera].push_back({subPass});
    }
    for (float threshold : desc.thresholds)
        type->lodThresholds.Add(threshold);
    type->parameterEntries.resize(desc.parameterCount);
    type->skeleton = desc.skeleton;
    type->animations = desc.animations;
    type->locators = desc.locators;
    type->collisionVertices = desc.collisionVertices;
    type->collisionIndices = desc.collisionIndices;
    type->lastLevelFlag = desc.lastLevelFlag;
    type->sphere.radius = desc.size;
    // The sphere's radius is the box's half extent, so it reaches the faces but not the corners:
    // at size 1 a corner is about 1.73 from the origin.
    for (int axis = 0; axis < 3; ++axis)
    {
        type->box.minimum[axis] = -desc.size;
        type->box.maximum[axis] = desc.size;
    }
    return type;
}

std::unique_ptr<CVlmMeshObject> MakeTestMeshObject(CVlmMeshType& type, float x, float y, float z)
{
    std::unique_ptr<CVlmMeshObject> object(static_cast<CVlmMeshObject*>(type.CreateObject()));
    // Row 3 of the matrix holds the translation.
    object->transform.m[3][0] = x;
    object->transform.m[3][1] = y;
    object->transform.m[3][2] = z;
    return object;
}

void GiveTestMeshBuffers(CVlmMeshType& type, const std::vector<int>& vertexCounts, int indexCount)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // All indices are 0, so every triangle collapses to a point; the buffers have the right sizes
    // but show nothing.
    const std::vector<uint16_t> indices(size_t(indexCount), 0);
    // Every level gets buffers of its own. Sub-meshes beyond the end of vertexCounts are left as
    // they were: counts {4, 8} give 48 and 96 bytes, and a third sub-mesh gets nothing.
    for (std::vector<SMeshSubMesh>& level : type.lodLevels)
        for (size_t j = 0; j < level.size() && j < vertexCounts.size(); ++j)
        {
            const uint32_t bytes = uint32_t(vertexCounts[j]) * 12;
            const std::vector<uint8_t> zero(bytes, 0);
            level[j].vertexBuffer = gfx->CreateVertexBuffer({bytes, 12, 0, 0}, zero.data(), bytes);
            level[j].indexBuffer =
                gfx->CreateIndexBuffer({uint32_t(indexCount) * 2, GFX_FORMAT_R16_UINT, 0, 0}, indices.data(),
                                       uint32_t(indexCount) * 2);
        }
}

namespace
{

// A one-level type of one sub-mesh named as given, of half extent 0.5, drawn with the effect in
// "Opaque" for every camera, over those buffers.
std::unique_ptr<CVlmMeshType> MakeCubeType(const char* name, const CVlmPtr<CGfxEffect>& effect,
                                           const void* vertices, uint32_t vertexBytes, uint32_t stride,
                                           const uint16_t* indices, uint32_t indexBytes)
{
    STestMeshDesc desc;
    desc.name = name;
    desc.size = 0.5f;
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(desc);
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // This sub-mesh exists because the description defaults to one level of one sub-mesh.
    SMeshSubMesh& subMesh = type->lodLevels[0][0];
    subMesh.vertexBuffer = gfx->CreateVertexBuffer({vertexBytes, stride, 0, 0}, vertices, vertexBytes);
    subMesh.indexBuffer =
        gfx->CreateIndexBuffer({indexBytes, GFX_FORMAT_R16_UINT, 0, 0}, indices, indexBytes);
    // Replaces the effect shared by the cameras; the shadow slot keeps the one MakeTestMeshType
    // gave it.
    for (int camera = 0; camera < kMeshCameraCount; ++camera)
        subMesh.material.cameraEffects[camera].resource = effect;
    return type;
}

} // namespace

std::unique_ptr<CVlmMeshType> MakeTestCubeMeshType(const CVlmPtr<CGfxEffect>& effect)
{
    // Corner i takes the sign of axis a from bit a of i.
    float positions[8][3];
    // Corner 5 is binary 101, so x and z are positive and y is negative: (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i)
        for (int axis = 0; axis < 3; ++axis)
            positions[i][axis] = (i >> axis) & 1 ? 0.5f : -0.5f;
    // Two triangles per face, in the order -z, +z, -y, +y, -x, +x. They are all wound the same
    // way, with the cross product of the first two edges pointing into the cube; a changed face
    // must keep that, or culling would treat it differently.
    static const uint16_t kIndices[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                          2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return MakeCubeType("cube", effect, positions, sizeof(positions), 12, kIndices, sizeof(kIndices));
}

// No two faces share a colour, so a colour seen in a picture names its face.
const float kTestCubeFaceColours[6][3] = {{0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 1, 1}};

std::unique_ptr<CVlmMeshType> MakeTestColouredCubeMeshType(const CVlmPtr<CGfxEffect>& effect)
{
    float vertices[24][6];
    uint16_t indices[36];
    // Corners are not shared between faces, since a cube corner would need three colours. Face 3
    // has axis 1 and the positive side, so y = 0.5, with u along z and v along x; its corner 1 is
    // (-0.5, 0.5, 0.5).
    for (int face = 0; face < 6; ++face)
    {
        const int axis = face / 2;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (int corner = 0; corner < 4; ++corner)
        {
            float* vertex = vertices[face * 4 + corner];
            vertex[axis] = face % 2 ? 0.5f : -0.5f;
            vertex[u] = corner & 1 ? 0.5f : -0.5f;
            vertex[v] = corner & 2 ? 0.5f : -0.5f;
            for (int channel = 0; channel < 3; ++channel)
                vertex[3 + channel] = kTestCubeFaceColours[face][channel];
        }
        const uint16_t quad[6] = {0, 1, 3, 0, 3, 2};
        // Each face's indices are moved on by its four vertices: face 2 uses 8, 9, 11, 8, 11, 10.
        for (int i = 0; i < 6; ++i)
            indices[face * 6 + i] = uint16_t(face * 4 + quad[i]);
    }
    return MakeCubeType("test_cube", effect, vertices, sizeof(vertices), 24, indices, sizeof(indices));
}
