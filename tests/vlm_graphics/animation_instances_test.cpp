// The animation-instance registry: adding instances, removing list entries and the teardown order.
#include "vlm_graphics/vlm_animation_instances.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// The registry's constructor makes it the one GetAnimationInstanceRegistry returns, and its
// destructor resets that to null. Between the two, one instance is added and removed to check the
// starting values and that the list shrinks again.
TEST(AnimationInstances, ANullAnimationAddsNothing)
{
    auto registry = std::make_unique<AnimationInstanceRegistry>();
    EXPECT_EQ(GetAnimationInstanceRegistry(), registry.get());
    EXPECT_EQ(registry->AddInstance(nullptr, 7), nullptr);
    EXPECT_TRUE(registry->instances.IsEmpty());

    auto* animation = new SCurveAnimation;
    // Both directions are linked by hand: the animation points at its registry, and the registry's
    // list holds the animation.
    animation->registry = registry.get();
    registry->animations.Add(animation);
    SAnimationInstance* instance = registry->AddInstance(animation, 7);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->animation, animation);
    EXPECT_EQ(instance->ownerValue, 7u);
    EXPECT_EQ(instance->randomSeed, instance->randomState);
    EXPECT_TRUE(instance->active);
    EXPECT_EQ(instance->resultMatrix, nullptr);
    ASSERT_EQ(registry->instances.GetSize(), 1);

    EXPECT_TRUE(AnimationInstanceRegistry::RemoveInstance(instance));
    EXPECT_TRUE(registry->instances.IsEmpty());
    // The animation goes with the registry's list, so the test must not delete it itself.
    registry.reset();
    EXPECT_EQ(GetAnimationInstanceRegistry(), nullptr);
}

TEST(AnimationInstances, RemoveFromVectorTakesTheFirstEqualEntry)
{
    int a = 0, b = 0, c = 0;
    CVlmArray<int*> list;
    for (int* p : {&a, &b, &a, &c})
        list.Add(p);
    EXPECT_FALSE(RemoveFromVector(list, static_cast<int*>(nullptr)));
    EXPECT_EQ(list.GetSize(), 4);
    // The list is a, b, a, c. Removing a takes index 0 and closes the gap, which leaves b, a, c
    // with the order kept.
    EXPECT_TRUE(RemoveFromVector(list, &a));
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], &a);
    EXPECT_EQ(list[2], &c);
}

TEST(AnimationInstances, TeardownFreesInstancesThenAnimationsLastFirst)
{
    // AddressSanitizer reports anything left or freed twice.
    auto* registry = new AnimationInstanceRegistry;
    for (int i = 0; i < 3; ++i)
    {
        auto* animation = new SCurveAnimation;
        animation->registry = registry;
        // Each animation gets a key in a different curve and one item, so the teardown also has
        // nested arrays to free.
        animation->curves[i].keys.Add(float(i));
        animation->items.Add(uint32_t(i));
        registry->animations.Add(animation);
        registry->AddInstance(animation, uint32_t(i));
        registry->AddInstance(animation, uint32_t(i));
    }
    delete registry;
    EXPECT_EQ(GetAnimationInstanceRegistry(), nullptr);
    // An empty registry must tear down as well.
    delete new AnimationInstanceRegistry;
}

TEST(AnimationInstances, AnAnimationNoRegistryOwnsHasItsInstancesInTheGlobalOne)
{
    // As an entity event's animation may be: made by its owner, in no registry's list.
    SCurveAnimation unowned;
    auto* registry = new AnimationInstanceRegistry;
    // The animation's own registry pointer is not set here, so both adding and the static removal
    // have to work without it.
    SAnimationInstance* removed = registry->AddInstance(&unowned, 1);
    registry->AddInstance(&unowned, 2);
    ASSERT_EQ(registry->instances.GetSize(), 2);
    EXPECT_TRUE(AnimationInstanceRegistry::RemoveInstance(removed));
    EXPECT_EQ(registry->instances.GetSize(), 1);
    EXPECT_FALSE(AnimationInstanceRegistry::RemoveInstance(nullptr));
    // Alive at shutdown: the teardown frees it with the registry's own list.
    delete registry;
    EXPECT_EQ(GetAnimationInstanceRegistry(), nullptr);
}

} // namespace
