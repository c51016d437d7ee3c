// The skeletal animation module: skeletons and animations as plain records, the process-wide
// animation system with its clock and its live states, and the sampling that turns key frames,
// cross-fades and layers into joint, skinning and bounds data.
#pragma once

#include <cstdint>
#include <vector>

#include "vlm_core/vlm_matrix.h"
#include "vlm_core/vlm_robin_hood_table.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"

// The parent index of a root joint; no joint can therefore be the parent at index 255.
constexpr int32_t kSkeletonRootParent = 255;
constexpr int kSkeletonJointNameSize = 32;

// Channel flags of an animation's joint.
constexpr uint8_t kAnimationChannelTranslation = 1;
constexpr uint8_t kAnimationChannelRotation = 2;
constexpr uint8_t kAnimationChannelScale = 4;

struct SSkeletonJoint
{
    int32_t parentIndex = kSkeletonRootParent;
    float radius = 0.0f;
    // Rows 0 to 2 the linear part, row 3 the translation; the fourth column is (0, 0, 0, 1).
    float inverseBind[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    CQuaternion bindRotation;
    CVector<float, 3> bindTranslation;
    float bindScale = 1.0f;
};

// Parents precede their children in the joint array.
struct SSkeleton
{
    int32_t jointCount = 0;
    float translationScale = 1.0f;
    const SSkeletonJoint* joints = nullptr;
    const char (*jointNames)[kSkeletonJointNameSize] = nullptr;
};

struct SAnimationJointPose
{
    CQuaternion rotation;
    CVector<float, 3> translation;
    float scale = 1.0f;
};

// Frame k starts at float k x floatsPerFrame of the key data; within a frame each joint in order
// holds its keyed channels only: translation (3), rotation (4, x y z w), scale (1).
struct SAnimation
{
    int32_t jointCount = 0;
    int32_t frameCount = 0;
    double frameDuration = 0.0;
    double length = 0.0;
    const SAnimationJointPose* defaultPose = nullptr;
    const uint8_t* channelFlags = nullptr;
    const float* keyData = nullptr;
    int32_t floatsPerFrame = 0;
    char name[64] = {};
};

struct SAnimationLayer
{
    const SAnimation* animation = nullptr;
    // 0.0 is the first frame, 1.0 the last.
    double time = 0.0;
    float weight = 1.0f;
};

struct SPlayAnimationParams
{
    float speed = 1.0f;
    float startTime = 0.0f;
    float blendTime = 0.0f;
    bool loop = true;
    int32_t extra = 0;
};

// One animation playing on a state: the current one or the one being faded out.
struct SAnimationPlayback
{
    const SAnimation* animation = nullptr;
    double startClock = 0.0;
    double speed = 1.0;
    bool loop = true;
    // Seconds into the animation.
    double time = 0.0;
};

class VlmAnimationSystem;

struct SAnimationState
{
    VlmAnimationSystem* system = nullptr;
    const SSkeleton* skeleton = nullptr;
    // World matrices in skeleton space after a sampling.
    SMatrix4x4* jointMatrices = nullptr;
    // Inverse bind x world.
    SMatrix4x4* skinningMatrices = nullptr;
    bool samplingEnabled = true;
    // 1: spheres of the joints' radii; 0: the joint positions.
    int32_t boundsMode = 1;
    float boundsMinimum[3] = {};
    float boundsMaximum[3] = {};
    double lastUpdate = 0.0;
    SAnimationPlayback current;
    SAnimationPlayback previous;
    double blendStart = 0.0;
    double blendDuration = 0.0;
    SAnimationLayer* layers = nullptr;
    int32_t layerCount = 0;
    uint8_t layerFlag = 0;
};

class VlmAnimationSystem
{
public:
    // The first system made becomes the designated one.
    static VlmAnimationSystem* Create();
    // Frees the list and the name map; the states on the list stay.
    ~VlmAnimationSystem();

    // Moves the clock on; nothing in the engine calls it on its own.
    void AdvanceClock(double seconds) { clock += seconds; }

    std::vector<SAnimationState*> states;
    double clock = 0.0;
    CVlmRobinHoodTable<CString, void*> nameMap;
};

// The system mesh objects animate on; null while none exists.
VlmAnimationSystem* GetDesignatedAnimationSystem();
// The context owner clears it before it destroys the designated system.
void ClearDesignatedAnimationSystem(VlmAnimationSystem* system);

// Layer animations come from the array, one per layer (time 0, weight 1).
SAnimationState* CreateAnimationState(VlmAnimationSystem* system, const SSkeleton* skeleton,
                                      int32_t layerCount, const SAnimation* const* layerAnimations);
void DestroyAnimationState(SAnimationState* state);
// False when refused: null arguments, or an animation whose joint count is not the skeleton's (the
// state is then left without a current animation).
bool StartAnimationOnState(SAnimationState* state, const SAnimation* animation,
                           const SPlayAnimationParams* params);
// Advances the state's times to the system clock and, with sampling enabled, recomputes the matrices
// and the bounds.
void SampleAnimationState(VlmAnimationSystem* system, SAnimationState* state);
// Every state on the system's list, under the list's lock.
void SampleAnimationStates(VlmAnimationSystem* system);
// The first joint whose name equals the name; -1 when none (or no skeleton, or no joint).
int32_t FindSkeletonJoint(const SSkeleton* skeleton, const char* name);
void GetAnimationStateBoundingSphere(const SAnimationState* state, SSphere& sphere);

// Spherical interpolation from q0 to q1 by u along the shorter arc; nearly equal rotations blend
// linearly and are renormalised.
CQuaternion InterpolateRotation(const CQuaternion& q0, const CQuaternion& q1, float u);
