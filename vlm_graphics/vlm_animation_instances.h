// AnimationInstanceRegistry: the curve animations objects can play and their running instances, one
// process-wide registry made by a game's context start-up and torn down at its shutdown.
#pragma once

#include <cstdint>

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_matrix.h"

// Removes the first entry equal to the pointer, keeping the order of the others; false when absent.
template <typename T>
bool RemoveFromVector(CVlmArray<T*>& list, T* pointer)
{
    return list.RemoveFirst(pointer);
}

class AnimationInstanceRegistry;

// Two float arrays a curve is sampled from.
struct SAnimationCurve
{
    CVlmArray<float> keys;
    CVlmArray<float> values;
};

struct SCurveAnimation
{
    // Two groups of three curves, then three single curves.
    SAnimationCurve curves[9];
    CVlmArray<uint32_t> items;
    AnimationInstanceRegistry* registry = nullptr;
};

struct SAnimationInstance
{
    SCurveAnimation* animation = nullptr;
    uint32_t value = 0;
    uint32_t randomState = 0;
    uint32_t randomSeed = 0;
    double evaluationTime = 0.0;
    uint32_t evaluationStep = 0;
    double evaluationLength = 0.0;
    uint32_t evaluationLoop = 0;
    // Where the instance writes its transform; set by its creator.
    SMatrix4x4* resultMatrix = nullptr;
    uint32_t ownerValue = 0;
    bool active = true;
};

class AnimationInstanceRegistry
{
public:
    // Becomes the global registry.
    AnimationInstanceRegistry();
    // Frees the instances, last first, then the animations, last first; clears the global pointer.
    ~AnimationInstanceRegistry();
    AnimationInstanceRegistry(const AnimationInstanceRegistry&) = delete;
    AnimationInstanceRegistry& operator=(const AnimationInstanceRegistry&) = delete;

    // Null, adding nothing, for a null animation.
    SAnimationInstance* AddInstance(SCurveAnimation* animation, uint32_t ownerValue);
    // Through the registry of its animation, or the global one when no registry owns the animation;
    // false when it was not there (or for null).
    static bool RemoveInstance(SAnimationInstance* instance);

    // Owned.
    CVlmArray<SCurveAnimation*> animations;
    CVlmArray<SAnimationInstance*> instances;
};

// Null while none exists.
AnimationInstanceRegistry* GetAnimationInstanceRegistry();
