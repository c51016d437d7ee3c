#include "vlm_anim/vlm_anim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_preallocated_array.h"

namespace
{

// Sampling scratch lives on the stack up to these counts; a bigger state takes exact heap blocks for
// the call.
constexpr int kScratchJoints = 256;
constexpr int kScratchLayers = 16;

VlmAnimationSystem* g_designatedSystem = nullptr;
// Guards the states list of every system.
std::mutex g_animationMutex;

using CVector3 = CVector<float, 3>;

// Storage of one sampling: on the stack when the count fits, else an exact heap block.
template <typename T, int N>
class CScratchBlock
{
public:
    explicit CScratchBlock(int count) : m_data(reinterpret_cast<T*>(m_inline))
    {
        if (count > N)
        {
            m_heap.reset(new T[count]);
            m_data = m_heap.get();
        }
    }
    T* Get() { return m_data; }

private:
    // Left unconstructed: the sampling writes every entry before it reads it.
    alignas(T) unsigned char m_inline[N * sizeof(T)];
    std::unique_ptr<T[]> m_heap;
    T* m_data;
};

// The per-joint pose of one sampling.
struct SPose
{
    SPose(CVector3* translations, CQuaternion* rotations, float* scales, int count)
        : translations(translations, count, count), rotations(rotations, count, count),
          scales(scales, count, count)
    {
    }
    CVlmPreAllocatedArray<CVector3> translations;
    CVlmPreAllocatedArray<CQuaternion> rotations;
    CVlmPreAllocatedArray<float> scales;
};

// Four floats in one register, with the arithmetic operators (GCC and Clang vector extension); its
// element-wise operations give what the same operations on each float give.
typedef float Float4 __attribute__((vector_size(16)));

Float4 ToFloat4(const CQuaternion& q)
{
    Float4 v;
    std::memcpy(&v, &q, sizeof(v));
    return v;
}

CQuaternion ToQuaternion(const Float4& v)
{
    return CQuaternion{v[0], v[1], v[2], v[3]};
}

// In this order, the sum of the products of x, y, z and w.
float Dot(const Float4& a, const Float4& b)
{
    const Float4 p = a * b;
    return p[0] + p[1] + p[2] + p[3];
}

CVector3 Lerp(const CVector3& a, const CVector3& b, float f)
{
    return CVector3(a.x * (1.0f - f) + b.x * f, a.y * (1.0f - f) + b.y * f, a.z * (1.0f - f) + b.z * f);
}

// The pose rotation on the left. Each lane sums the same four products in the same order as the
// written-out formula (q.x = p.w r.x + p.x r.w + p.y r.z - p.z r.y, ...), a subtraction being the
// addition of the negated product, so the result is the same to the bit.
Float4 Multiply(const Float4 p, const Float4 r)
{
    const Float4 flipYW = {1.0f, -1.0f, 1.0f, -1.0f};
    const Float4 flipZW = {1.0f, 1.0f, -1.0f, -1.0f};
    const Float4 flipXW = {-1.0f, 1.0f, 1.0f, -1.0f};
    const Float4 byX = __builtin_shufflevector(r, r, 3, 2, 1, 0) * flipYW;
    const Float4 byY = __builtin_shufflevector(r, r, 2, 3, 0, 1) * flipZW;
    const Float4 byZ = __builtin_shufflevector(r, r, 1, 0, 3, 2) * flipXW;
    return p[3] * r + p[0] * byX + p[1] * byY + p[2] * byZ;
}

// The rotation interpolation, inlined into the sampling loops: the quaternions stay in registers.
__attribute__((always_inline)) inline CQuaternion Slerp(const Float4 q0, Float4 q1, float u)
{
    float d = Dot(q0, q1);
    if (d < 0.0f)
    {
        q1 = -q1;
        d = -d;
    }
    if (d > 0.9995f)
    {
        const Float4 q = q0 + (q1 - q0) * u;
        const float length = std::sqrt(Dot(q, q));
        if (length == 0.0f)
            return CQuaternion{0.0f, 0.0f, 0.0f, 0.0f};
        return ToQuaternion(q / length);
    }
    // sin(theta) is sqrt(1 - d^2), which saves a third sine; the weights are single precision, so
    // the sine and cosine of theta u are too.
    const double theta = std::acos(static_cast<double>(d));
    const double sinTheta = std::sqrt(1.0 - static_cast<double>(d) * static_cast<double>(d));
    const float angle = static_cast<float>(theta * u);
    const float s1 = static_cast<float>(std::sin(angle) / sinTheta);
    const float s0 = std::cos(angle) - d * s1;
    return ToQuaternion(q0 * s0 + q1 * s1);
}

// Visits every joint of the animation between two frames with its interpolated values, the default
// pose's for a channel the animation does not key.
template <typename TVisit>
void VisitJointKeys(const SAnimation& animation, int fromFrame, int toFrame, float f, int jointCount,
                    TVisit&& visit)
{
    const float* from = animation.keyData + static_cast<int64_t>(fromFrame) * animation.floatsPerFrame;
    const float* to = animation.keyData + static_cast<int64_t>(toFrame) * animation.floatsPerFrame;
    for (int j = 0; j < jointCount; ++j)
    {
        const uint8_t flags = animation.channelFlags[j];
        const SAnimationJointPose& pose = animation.defaultPose[j];
        CVector3 translation = pose.translation;
        CQuaternion rotation = pose.rotation;
        float scale = pose.scale;
        if (flags & kAnimationChannelTranslation)
        {
            translation = Lerp(CVector3(from[0], from[1], from[2]), CVector3(to[0], to[1], to[2]), f);
            from += 3;
            to += 3;
        }
        if (flags & kAnimationChannelRotation)
        {
            Float4 q0;
            Float4 q1;
            std::memcpy(&q0, from, sizeof(q0));
            std::memcpy(&q1, to, sizeof(q1));
            rotation = Slerp(q0, q1, f);
            from += 4;
            to += 4;
        }
        if (flags & kAnimationChannelScale)
        {
            scale = from[0] * (1.0f - f) + to[0] * f;
            ++from;
            ++to;
        }
        visit(j, translation, rotation, scale);
    }
}

// One animation at a time in seconds. Frame indices wrap by the frame count, so an animation longer
// than its keys stays within them; without frames it gives the default pose.
void SampleAnimation(const SAnimation& animation, double time, int jointCount, SPose& pose)
{
    auto write = [&pose](int j, const CVector3& t, const CQuaternion& r, float s)
    {
        pose.translations[j] = t;
        pose.rotations[j] = r;
        pose.scales[j] = s;
    };
    if (animation.frameCount <= 0 || !(animation.frameDuration > 0.0))
    {
        for (int j = 0; j < jointCount; ++j)
            write(j, animation.defaultPose[j].translation, animation.defaultPose[j].rotation,
                  animation.defaultPose[j].scale);
        return;
    }
    const double index = std::trunc(time / animation.frameDuration);
    const double fraction =
        std::clamp((time - index * animation.frameDuration) / animation.frameDuration, 0.0, 1.0);
    int64_t current = static_cast<int64_t>(index) % animation.frameCount;
    if (current < 0)
        current += animation.frameCount;
    const int64_t next = (current + 1) % animation.frameCount;
    VisitJointKeys(animation, static_cast<int>(current), static_cast<int>(next), static_cast<float>(fraction),
                   jointCount, write);
}

void AdvancePlayback(SAnimationPlayback& playback, double elapsed)
{
    const double length = playback.animation->length;
    playback.time += elapsed * playback.speed;
    if (playback.loop)
    {
        if (length > 0.0)
        {
            playback.time = std::fmod(playback.time, length);
            if (playback.time < 0.0)
                playback.time += length;
        }
        else
        {
            playback.time = 0.0;
        }
    }
    else
    {
        playback.time = std::clamp(playback.time, 0.0, std::max(length, 0.0));
    }
}

// The frames and fraction of one layer; a layer that cannot be sampled gets weight 0 here.
struct SLayerFrames
{
    int from = 0;
    int to = 0;
    float t = 0.0f;
};

void ApplyLayers(const SAnimationState& state, int jointCount, SPose& pose)
{
    CScratchBlock<SLayerFrames, kScratchLayers> framesBlock(state.layerCount);
    SLayerFrames* frames = framesBlock.Get();
    for (int i = 0; i < state.layerCount; ++i)
    {
        const SAnimationLayer& layer = state.layers[i];
        frames[i] = SLayerFrames();
        // A layer animation with fewer joints than the skeleton, or without frames, is not read.
        if (layer.weight == 0.0f || !layer.animation || layer.animation->jointCount < jointCount ||
            layer.animation->frameCount <= 0)
            continue;
        const double x = (layer.animation->frameCount - 1) * std::clamp(layer.time, 0.0, 1.0);
        frames[i].from = static_cast<int>(std::floor(x));
        frames[i].to = static_cast<int>(std::ceil(x));
        frames[i].t = static_cast<float>(x) - std::floor(static_cast<float>(x));
    }
    for (int i = 0; i < state.layerCount; ++i)
    {
        const SAnimationLayer& layer = state.layers[i];
        if (layer.weight == 0.0f || !layer.animation || layer.animation->jointCount < jointCount ||
            layer.animation->frameCount <= 0)
            continue;
        const float w = layer.weight;
        VisitJointKeys(*layer.animation, frames[i].from, frames[i].to, frames[i].t, jointCount,
                       [&pose, w](int j, const CVector3& t, const CQuaternion& r, float s)
                       {
                           CVector3& p = pose.translations[j];
                           p = CVector3(p.x + t.x * w, p.y + t.y * w, p.z + t.z * w);
                           const Float4 identity = {0.0f, 0.0f, 0.0f, 1.0f};
                           const CQuaternion weighted = w == 1.0f ? r : Slerp(identity, ToFloat4(r), w);
                           pose.rotations[j] =
                               ToQuaternion(Multiply(ToFloat4(pose.rotations[j]), ToFloat4(weighted)));
                           pose.scales[j] += s * w;
                       });
    }
}

// A matrix whose fourth column is (0, 0, 0, 1), as every joint, skinning and inverse bind matrix
// is, as four rows of four floats.
struct SJointRows
{
    Float4 rows[4];
};

// A joint's local matrix as the written-out rows: the rotation scaled by c, then the translation.
struct SLocalMatrix
{
    float m[4][3];
};

__attribute__((always_inline)) inline SLocalMatrix BuildLocalMatrix(const CVector3& p, const CQuaternion& q,
                                                                    float c)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return SLocalMatrix{{{(1 - 2 * (y * y + z * z)) * c, 2 * (x * y + w * z) * c, 2 * (x * z - w * y) * c},
                         {2 * (x * y - w * z) * c, (1 - 2 * (x * x + z * z)) * c, 2 * (y * z + w * x) * c},
                         {2 * (x * z + w * y) * c, 2 * (y * z - w * x) * c, (1 - 2 * (x * x + y * y)) * c},
                         {p.x, p.y, p.z}}};
}

SJointRows ToRows(const SLocalMatrix& local)
{
    SJointRows rows;
    for (int row = 0; row < 3; ++row)
        rows.rows[row] = Float4{local.m[row][0], local.m[row][1], local.m[row][2], 0.0f};
    rows.rows[3] = Float4{local.m[3][0], local.m[3][1], local.m[3][2], 1.0f};
    return rows;
}

// first x second; only first's first three columns are read, so it may be a 4x3 row array. Each
// row of the product is a sum of second's rows, computed four columns at a time: second's fourth
// column makes the product's.
template <typename TRows>
__attribute__((always_inline)) inline SJointRows MultiplyAffine(const TRows& first, const SJointRows& second)
{
    const Float4 b0 = second.rows[0], b1 = second.rows[1], b2 = second.rows[2], b3 = second.rows[3];
    SJointRows product;
    product.rows[0] = first[0][0] * b0 + first[0][1] * b1 + first[0][2] * b2;
    product.rows[1] = first[1][0] * b0 + first[1][1] * b1 + first[1][2] * b2;
    product.rows[2] = first[2][0] * b0 + first[2][1] * b1 + first[2][2] * b2;
    product.rows[3] = first[3][0] * b0 + first[3][1] * b1 + first[3][2] * b2 + b3;
    return product;
}

SJointRows LoadRows(const SMatrix4x4& m)
{
    SJointRows rows;
    std::memcpy(rows.rows, m.m, sizeof(rows.rows));
    return rows;
}

void StoreRows(SMatrix4x4& m, const SJointRows& rows)
{
    std::memcpy(m.m, rows.rows, sizeof(rows.rows));
}

void ComposeSkeleton(SAnimationState& state, const SPose& pose)
{
    const SSkeleton& skeleton = *state.skeleton;
    const float largest = 3.4028235e38f;
    // Kept in registers and stored once: stores through the state would be read back every joint.
    // Lane 3 is not stored.
    Float4 minimum = {largest, largest, largest, largest};
    Float4 maximum = {-largest, -largest, -largest, -largest};
    const float scale = skeleton.translationScale;
    const bool jointRadii = state.boundsMode == 1;
    SMatrix4x4* const jointMatrices = state.jointMatrices;
    SMatrix4x4* const skinningMatrices = state.skinningMatrices;
    for (int j = 0; j < skeleton.jointCount; ++j)
    {
        const SSkeletonJoint& joint = skeleton.joints[j];
        const CVector3& t = pose.translations[j];
        const SLocalMatrix local = BuildLocalMatrix(CVector3(t.x * scale, t.y * scale, t.z * scale),
                                                    pose.rotations[j], pose.scales[j]);
        const SJointRows world = joint.parentIndex == kSkeletonRootParent
                                     ? ToRows(local)
                                     : MultiplyAffine(local.m, LoadRows(jointMatrices[joint.parentIndex]));
        StoreRows(jointMatrices[j], world);
        const float radius = jointRadii ? joint.radius : 0.0f;
        // As std::min and std::max per axis: the other value unless the new one is beyond it.
        const Float4 low = world.rows[3] - radius;
        const Float4 high = world.rows[3] + radius;
        minimum = low < minimum ? low : minimum;
        maximum = maximum < high ? high : maximum;
        StoreRows(skinningMatrices[j], MultiplyAffine(joint.inverseBind, world));
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        state.boundsMinimum[axis] = minimum[axis];
        state.boundsMaximum[axis] = maximum[axis];
    }
}

void LogJointCountMismatch(const SAnimation& animation, const SSkeleton& skeleton)
{
    VLM_LOG_ERROR(
        "Animation \"%s\" does not have the same amount of joints as the mesh it is trying to animate. "
        "( Animation %d, Mesh %d)",
        animation.name, animation.jointCount, skeleton.jointCount);
}

} // namespace

VlmAnimationSystem* VlmAnimationSystem::Create()
{
    VlmAnimationSystem* system = new VlmAnimationSystem();
    if (!g_designatedSystem)
        g_designatedSystem = system;
    return system;
}

VlmAnimationSystem::~VlmAnimationSystem() = default;

VlmAnimationSystem* GetDesignatedAnimationSystem()
{
    return g_designatedSystem;
}

void ClearDesignatedAnimationSystem(VlmAnimationSystem* system)
{
    if (g_designatedSystem == system)
        g_designatedSystem = nullptr;
}

SAnimationState* CreateAnimationState(VlmAnimationSystem* system, const SSkeleton* skeleton,
                                      int32_t layerCount, const SAnimation* const* layerAnimations)
{
    SAnimationState* state = new SAnimationState();
    state->system = system;
    state->skeleton = skeleton;
    const int jointCount = skeleton ? std::max(skeleton->jointCount, 0) : 0;
    state->jointMatrices = new SMatrix4x4[jointCount];
    state->skinningMatrices = new SMatrix4x4[jointCount];
    if (layerCount > 0)
    {
        state->layers = new SAnimationLayer[layerCount];
        state->layerCount = layerCount;
        for (int i = 0; i < layerCount; ++i)
            state->layers[i].animation = layerAnimations[i];
    }
    if (system)
    {
        std::lock_guard<std::mutex> lock(g_animationMutex);
        system->states.push_back(state);
    }
    return state;
}

void DestroyAnimationState(SAnimationState* state)
{
    if (!state)
        return;
    std::lock_guard<std::mutex> lock(g_animationMutex);
    if (state->system)
    {
        std::vector<SAnimationState*>& states = state->system->states;
        const auto found = std::find(states.begin(), states.end(), state);
        if (found != states.end())
            states.erase(found);
    }
    delete[] state->jointMatrices;
    delete[] state->skinningMatrices;
    delete[] state->layers;
    delete state;
}

bool StartAnimationOnState(SAnimationState* state, const SAnimation* animation,
                           const SPlayAnimationParams* params)
{
    if (!state || !params)
        return false;
    if (!animation)
    {
        state->current.animation = nullptr;
        return false;
    }
    if (!state->skeleton || animation->jointCount != state->skeleton->jointCount)
    {
        state->current.animation = nullptr;
        if (state->skeleton)
            LogJointCountMismatch(*animation, *state->skeleton);
        return false;
    }
    const double clock = state->system ? state->system->clock : 0.0;
    const bool wasPlaying = state->current.animation != nullptr;
    if (wasPlaying && params->blendTime > 0.0f)
    {
        state->previous = state->current;
        state->blendStart = clock;
        state->blendDuration = params->blendTime;
    }
    state->current.animation = animation;
    state->current.startClock = clock;
    state->current.speed = params->speed;
    state->current.loop = params->loop;
    state->current.time = params->startTime;
    if (!wasPlaying)
    {
        state->lastUpdate = clock;
        SampleAnimationState(state->system, state);
    }
    return true;
}

void SampleAnimationState(VlmAnimationSystem* system, SAnimationState* state)
{
    if (!state || (!state->current.animation && state->layerCount <= 0))
        return;
    const double clock = system ? system->clock : 0.0;
    if (state->current.animation)
    {
        const double elapsed = clock - state->lastUpdate;
        AdvancePlayback(state->current, elapsed);
        if (state->previous.animation)
        {
            if (clock - state->blendStart >= state->blendDuration)
                state->previous.animation = nullptr;
            else
                AdvancePlayback(state->previous, elapsed);
        }
        state->lastUpdate = clock;
    }
    if (!state->samplingEnabled || !state->skeleton)
        return;

    const SSkeleton& skeleton = *state->skeleton;
    const int jointCount = std::max(skeleton.jointCount, 0);
    CScratchBlock<CVector3, kScratchJoints> translations(jointCount);
    CScratchBlock<CQuaternion, kScratchJoints> rotations(jointCount);
    CScratchBlock<float, kScratchJoints> scales(jointCount);
    SPose pose(translations.Get(), rotations.Get(), scales.Get(), jointCount);

    if (state->current.animation)
    {
        SampleAnimation(*state->current.animation, state->current.time, jointCount, pose);
        if (state->previous.animation)
        {
            CScratchBlock<CVector3, kScratchJoints> previousTranslations(jointCount);
            CScratchBlock<CQuaternion, kScratchJoints> previousRotations(jointCount);
            CScratchBlock<float, kScratchJoints> previousScales(jointCount);
            SPose previous(previousTranslations.Get(), previousRotations.Get(), previousScales.Get(),
                           jointCount);
            SampleAnimation(*state->previous.animation, state->previous.time, jointCount, previous);
            const float b = std::clamp(static_cast<float>(clock - state->blendStart) /
                                           static_cast<float>(state->blendDuration),
                                       0.0f, 1.0f);
            const float s = (3.0f - 2.0f * b) * b * b;
            for (int j = 0; j < jointCount; ++j)
            {
                pose.translations[j] = Lerp(previous.translations[j], pose.translations[j], s);
                pose.scales[j] = previous.scales[j] * (1.0f - s) + pose.scales[j] * s;
                pose.rotations[j] = Slerp(ToFloat4(previous.rotations[j]), ToFloat4(pose.rotations[j]), s);
            }
        }
    }
    else
    {
        for (int j = 0; j < jointCount; ++j)
        {
            pose.translations[j] = skeleton.joints[j].bindTranslation;
            pose.rotations[j] = skeleton.joints[j].bindRotation;
            pose.scales[j] = skeleton.joints[j].bindScale;
        }
    }
    if (state->layerCount > 0)
        ApplyLayers(*state, jointCount, pose);
    ComposeSkeleton(*state, pose);
}

void SampleAnimationStates(VlmAnimationSystem* system)
{
    if (!system)
        return;
    std::lock_guard<std::mutex> lock(g_animationMutex);
    for (SAnimationState* state : system->states)
        SampleAnimationState(system, state);
}

int32_t FindSkeletonJoint(const SSkeleton* skeleton, const char* name)
{
    if (!skeleton || skeleton->jointCount < 1 || !skeleton->jointNames || !name)
        return -1;
    const size_t length = std::strlen(name);
    if (length >= kSkeletonJointNameSize)
        return -1;
    for (int j = 0; j < skeleton->jointCount; ++j)
        if (std::memcmp(skeleton->jointNames[j], name, length + 1) == 0)
            return j;
    return -1;
}

void GetAnimationStateBoundingSphere(const SAnimationState* state, SSphere& sphere)
{
    if (!state)
        return;
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        sphere.centre[axis] = (state->boundsMinimum[axis] + state->boundsMaximum[axis]) * 0.5f;
        const float extent = state->boundsMaximum[axis] - state->boundsMinimum[axis];
        squared += extent * extent;
    }
    sphere.radius = std::sqrt(squared) * 0.5f;
}

CQuaternion InterpolateRotation(const CQuaternion& q0, const CQuaternion& q1, float u)
{
    return Slerp(ToFloat4(q0), ToFloat4(q1), u);
}
