/*
 * Keeps curve animations and the instances that play them, and frees both with the registry.
 * Adding goes through a registry object, while removal is static and finds the list from the
 * instance's animation. For removal to succeed, an instance must therefore sit in the registry its
 * animation names, or in the global one when it names none.
 */
#include "vlm_graphics/vlm_animation_instances.h"

#include "platform/performance_counter.h"

namespace
{

AnimationInstanceRegistry* g_animationInstanceRegistry = nullptr;

} // namespace

AnimationInstanceRegistry::AnimationInstanceRegistry()
{
    g_animationInstanceRegistry = this;
}

AnimationInstanceRegistry::~AnimationInstanceRegistry()
{
    // Taken from this registry's own lists: an instance's animation need not belong to a registry.
    while (!instances.IsEmpty())
    {
        SAnimationInstance* last = instances[instances.GetSize() - 1];
        // The entry leaves the list before its object is deleted, so the list never holds a
        // dangling pointer.
        instances.Resize(instances.GetSize() - 1);
        delete last;
    }
    while (!animations.IsEmpty())
    {
        SCurveAnimation* last = animations[animations.GetSize() - 1];
        animations.Resize(animations.GetSize() - 1);
        delete last;
    }
    if (g_animationInstanceRegistry == this)
        g_animationInstanceRegistry = nullptr;
}

SAnimationInstance* AnimationInstanceRegistry::AddInstance(SCurveAnimation* animation, uint32_t ownerValue)
{
    if (!animation)
        return nullptr;
    SAnimationInstance* instance = new SAnimationInstance;
    instance->animation = animation;
    int64_t counter = 0;
    QueryPerformanceCounterValue(&counter);
    // Only the low 32 bits of the counter are kept; state and seed start out equal.
    const uint32_t seed = static_cast<uint32_t>(counter);
    instance->randomState = seed;
    instance->randomSeed = seed;
    instance->ownerValue = ownerValue;
    instances.Add(instance);
    return instance;
}

bool AnimationInstanceRegistry::RemoveInstance(SAnimationInstance* instance)
{
    if (!instance)
        return false;
    // An animation no registry owns had its instance added to the global one.
    AnimationInstanceRegistry* registry =
        instance->animation->registry ? instance->animation->registry : g_animationInstanceRegistry;
    if (!registry || !RemoveFromVector(registry->instances, instance))
        return false;
    delete instance;
    return true;
}

AnimationInstanceRegistry* GetAnimationInstanceRegistry()
{
    return g_animationInstanceRegistry;
}
