// Skeletons, animations and mesh types built in code for the 3D layer's tests and benchmarks: the
// engine reads no mesh, skeleton or animation files, so these stand in for them. No GPU object is
// made: effects and textures are plain resource objects whose addresses key the draw data.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "vlm_anim/vlm_anim.h"
#include "vlm_graphics/vlm_mesh_object.h"

struct SJointRow
{
    int32_t parent = kSkeletonRootParent;
    CVector3f translation{};
    CQuaternion rotation{};
    float radius = 0.0f;
};

// A skeleton of one joint per row, named "joint0", "joint1", ...; bind pose = the row.
class CTestSkeleton
{
public:
    explicit CTestSkeleton(const std::vector<SJointRow>& rows, float translationScale = 1.0f);
    const SSkeleton* Get() const { return &m_skeleton; }

private:
    std::vector<SSkeletonJoint> m_joints;
    std::vector<std::array<char, kSkeletonJointNameSize>> m_names;
    SSkeleton m_skeleton;
};

// An animation of keyed channels; joints without keys take the default pose (identity, scale 1,
// unless set). Call Build after the keys, before the first use.
class CTestAnimation
{
public:
    CTestAnimation(int jointCount, int frameCount, double frameDuration, double length,
                   const char* name = "anim");

    void SetDefault(int joint, const SAnimationJointPose& pose) { m_defaults[joint] = pose; }
    void KeyTranslation(int joint, const std::vector<CVector3f>& frames);
    void KeyRotation(int joint, const std::vector<CQuaternion>& frames);
    void KeyScale(int joint, const std::vector<float>& frames);
    const SAnimation* Build();
    const SAnimation* Get() const { return &m_animation; }

private:
    int m_frameCount;
    std::vector<SAnimationJointPose> m_defaults;
    std::vector<uint8_t> m_flags;
    std::vector<std::vector<CVector3f>> m_translations;
    std::vector<std::vector<CQuaternion>> m_rotations;
    std::vector<std::vector<float>> m_scales;
    std::vector<float> m_keys;
    SAnimation m_animation;
};

// Effects and textures that stand in for loaded ones.
CVlmPtr<CGfxEffect> MakeTestEffect();
CVlmPtr<CGfxTexture> MakeTestTexture();

struct STestMeshDesc
{
    CString name = "testmesh";
    // Sub-meshes per level; one level of one sub-mesh by default.
    std::vector<int> subMeshCounts = {1};
    // One per level; entry 0 is not read.
    std::vector<float> thresholds;
    int parameterCount = 0;
    // The sub-pass every sub-mesh is drawn in for every camera (-1: "Opaque"), listed in every
    // level's pass list.
    int subPass = -1;
    const SSkeleton* skeleton = nullptr;
    std::vector<SMeshAnimationEntry> animations;
    std::vector<SMeshLocator> locators;
    std::vector<CVector3f> collisionVertices;
    std::vector<uint16_t> collisionIndices;
    bool lastLevelFlag = false;
    // Half extent of the type's box about the origin and radius of its sphere.
    float size = 1.0f;
};

// Every sub-mesh gets one shared effect per camera slot and the shadow slot, and no texture.
std::unique_ptr<CVlmMeshType> MakeTestMeshType(const STestMeshDesc& desc);

std::unique_ptr<CVlmMeshObject> MakeTestMeshObject(CVlmMeshType& type, float x = 0.0f, float y = 0.0f,
                                                   float z = 0.0f);

// Buffers on the running gfx system for sub-mesh j of every level: vertexCounts[j] vertices of 12
// bytes (zero) and indexCount 16-bit indices.
void GiveTestMeshBuffers(CVlmMeshType& type, const std::vector<int>& vertexCounts, int indexCount);

// A cube of half extent 0.5 about the origin: one level, one sub-mesh of 8 positions (three floats)
// and 36 16-bit indices, drawn with the effect in "Opaque" for every camera.
std::unique_ptr<CVlmMeshType> MakeTestCubeMeshType(const CVlmPtr<CGfxEffect>& effect);

// By face: -x, +x, -y, +y, -z, +z; red, green, blue in 0..1.
extern const float kTestCubeFaceColours[6][3];

// The same cube with four corners of its own colour per face: 24 vertices of position and colour
// (three floats each) and 36 16-bit indices.
std::unique_ptr<CVlmMeshType> MakeTestColouredCubeMeshType(const CVlmPtr<CGfxEffect>& effect);
