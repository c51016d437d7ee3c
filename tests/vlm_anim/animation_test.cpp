// Skeletal animation on skeletons and animations built in code: time advance, frame choice, rotation
// interpolation, cross-fades, layers, joint and skinning matrices, bounds and refused starts.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_anim/vlm_anim.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The sine and cosine of 45 degrees. A quaternion holds half the angle, so a 90 degree turn uses
// this value for both its axis part and its w.
const float kHalfRoot = std::sqrt(0.5f);
// 90 degrees about z: x goes to y.
const CQuaternion kQuarterTurnZ{0.0f, 0.0f, kHalfRoot, kHalfRoot};

// Owns the animation system and the states made by MakeState. googletest builds a new fixture for
// each test, so the clock and the list of states start afresh.
class AnimationTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The states go first, because destroying one also takes it off the system's list. The
        // designation is cleared before the delete so that no global pointer to a dead system
        // remains.
        for (SAnimationState* state : m_states)
            DestroyAnimationState(state);
        ClearDesignatedAnimationSystem(system);
        delete system;
    }

    // The state is remembered and destroyed in TearDown. A test that destroys a state itself must
    // therefore create it with CreateAnimationState, or it would be destroyed twice.
    SAnimationState* MakeState(const CTestSkeleton& skeleton, std::vector<const SAnimation*> layers = {})
    {
        SAnimationState* state =
            CreateAnimationState(system, skeleton.Get(), static_cast<int>(layers.size()), layers.data());
        m_states.push_back(state);
        return state;
    }

    // By default the animation starts at 0, runs at normal speed, loops and replaces the current
    // one without a cross-fade.
    static bool Start(SAnimationState* state, const SAnimation* animation, float startTime = 0.0f,
                      float speed = 1.0f, bool loop = true, float blend = 0.0f)
    {
        SPlayAnimationParams params;
        params.startTime = startTime;
        params.speed = speed;
        params.loop = loop;
        params.blendTime = blend;
        return StartAnimationOnState(state, animation, &params);
    }

    // Moves the shared clock first and samples second; the state then catches up with the time the
    // clock has gained. The other order would show the pose from before the step.
    void Advance(SAnimationState* state, double seconds)
    {
        system->AdvanceClock(seconds);
        SampleAnimationState(system, state);
    }

    // The matrices use row vectors, so the fourth row is the translation. The pointer leads into
    // the state and shows new values after the next sampling.
    static const float* Row3(const SAnimationState* state, int joint)
    {
        return state->jointMatrices[joint].m[3];
    }

    VlmAnimationSystem* system = VlmAnimationSystem::Create();
    const CTestSkeleton oneJoint{{SJointRow()}};

private:
    std::vector<SAnimationState*> m_states;
};

// One joint whose x translation is keyed 0, 10, 20, 30 on frames of one second.
struct SRampAnimation
{
    // The arguments are joints, frames, seconds per frame and length. Keys have to be set before
    // Build.
    explicit SRampAnimation(double length = 4.0) : animation(1, 4, 1.0, length)
    {
        animation.KeyTranslation(
            0, {CVector3f(0, 0, 0), CVector3f(10, 0, 0), CVector3f(20, 0, 0), CVector3f(30, 0, 0)});
        animation.Build();
    }
    CTestAnimation animation;
};

TEST_F(AnimationTest, TimeAdvancesByClockAndSpeedAndWrapsOrClamps)
{
    struct Case
    {
        bool loop;
        float start;
        float speed;
        double expected;
    };
    // With a length of 2, 1.5 plus one second is 2.5, which wraps to 0.5 when looping and stops at
    // 2 when not. Backwards, 0.5 minus one second is -0.5 and wraps to 1.5.
    const Case cases[] = {{true, 1.5f, 1.0f, 0.5}, {false, 1.5f, 1.0f, 2.0}, {true, 0.5f, -1.0f, 1.5}};
    CTestAnimation animation(1, 4, 0.5, 2.0);
    animation.Build();
    for (const Case& c : cases)
    {
        SAnimationState* state = MakeState(oneJoint);
        ASSERT_TRUE(Start(state, animation.Get(), c.start, c.speed, c.loop));
        // The start time is taken over exactly, with no clock step added yet.
        EXPECT_DOUBLE_EQ(state->current.time, c.start);
        Advance(state, 1.0);
        EXPECT_NEAR(state->current.time, c.expected, 1e-9) << "loop " << c.loop << " speed " << c.speed;
    }
}

TEST_F(AnimationTest, FrameChoiceWrapsToTheFirstFrame)
{
    struct Case
    {
        double length;
        float time;
        float x;
    };
    // At 1.5 the pose lies half way between 10 and 20. At 3.75 a quarter of the last key remains,
    // 30 * 0.25 = 7.5. At 9.25 frame 9 wraps to frame 1, and a quarter of the way from 10 to 20 is
    // 12.5.
    const Case cases[] = {
        {10.0, 1.5f, 15.0f},
        // The frame index equals the frame count: frame 0.
        {10.0, 4.0f, 0.0f},
        // The last frame blends into frame 0.
        {10.0, 3.5f, 15.0f},
        {10.0, 3.75f, 7.5f},
        // Longer than its keys: frame indices wrap by the frame count, within the keys.
        {10.0, 9.25f, 12.5f},
    };
    SRampAnimation ramp;
    for (const Case& c : cases)
    {
        CTestAnimation animation(1, 4, 1.0, c.length);
        animation.KeyTranslation(
            0, {CVector3f(0, 0, 0), CVector3f(10, 0, 0), CVector3f(20, 0, 0), CVector3f(30, 0, 0)});
        animation.Build();
        SAnimationState* state = MakeState(oneJoint);
        // Started without looping and within the length, so the time itself is never wrapped and
        // only the frame index is tested. The first start samples at once, so no clock step is
        // needed.
        ASSERT_TRUE(Start(state, animation.Get(), c.time, 1.0f, false));
        EXPECT_NEAR(Row3(state, 0)[0], c.x, 1e-4f) << "time " << c.time;
    }
}

TEST_F(AnimationTest, AnimationWithoutFramesGivesItsDefaultPose)
{
    // Zero frames: there is no key to read at any time, so the start at 0.5 must fall back on the
    // default pose.
    CTestAnimation animation(1, 0, 1.0, 1.0);
    SAnimationJointPose pose;
    pose.translation = CVector3f(3, 4, 5);
    animation.SetDefault(0, pose);
    animation.Build();
    SAnimationState* state = MakeState(oneJoint);
    ASSERT_TRUE(Start(state, animation.Get(), 0.5f));
    EXPECT_FLOAT_EQ(Row3(state, 0)[0], 3.0f);
    EXPECT_FLOAT_EQ(Row3(state, 0)[2], 5.0f);
}

TEST(RotationInterpolation, OppositeSignsAreOneRotationAndNearKeysBlendLinearly)
{
    const CQuaternion q = kQuarterTurnZ;
    // The same rotation as q with every sign turned. Mixing the two without first turning one sign
    // would give zero at u = 0.5, which has no direction to normalise.
    const CQuaternion minusQ{-q.x, -q.y, -q.z, -q.w};
    for (float u : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
    {
        const CQuaternion r = InterpolateRotation(q, minusQ, u);
        // The result keeps the sign of the first argument throughout, even at u = 1, where the
        // second was asked for.
        EXPECT_NEAR(r.z, q.z, 1e-6f) << u;
        EXPECT_NEAR(r.w, q.w, 1e-6f) << u;
    }
    // dot > 0.9995: the linear blend, renormalised.
    const CQuaternion a{0, 0, 0, 1};
    // The dot product with a is 0.9998, just above the limit. The plain mean is (0, 0, 0.01,
    // 0.9999), and dividing by its length gives the expected values.
    const CQuaternion b{0, 0, 0.02f, 0.9998f};
    const CQuaternion r = InterpolateRotation(a, b, 0.5f);
    const float z = 0.01f, w = 0.9999f, length = std::sqrt(z * z + w * w);
    EXPECT_FLOAT_EQ(r.z, z / length);
    EXPECT_FLOAT_EQ(r.w, w / length);
    // Far apart: the arc, half way at u = 0.5.
    const CQuaternion half = InterpolateRotation(a, kQuarterTurnZ, 0.5f);
    // The quarter turn holds a half angle of 45 degrees. Half way along the arc that is 22.5
    // degrees, or pi / 8.
    EXPECT_NEAR(half.z, std::sin(M_PI / 8), 1e-6);
    EXPECT_NEAR(half.w, std::cos(M_PI / 8), 1e-6);
}

TEST_F(AnimationTest, CrossFadeWeighsByClockAndDropsThePreviousWhenDone)
{
    CTestAnimation from(1, 1, 1.0, 1.0, "from");
    CTestAnimation to(1, 1, 1.0, 1.0, "to");
    // Each animation has a single key, so x does not move by itself and reads directly as ten
    // times the weight of the new animation.
    from.KeyTranslation(0, {CVector3f(0, 0, 0)});
    to.KeyTranslation(0, {CVector3f(10, 0, 0)});
    from.Build();
    to.Build();
    SAnimationState* state = MakeState(oneJoint);
    ASSERT_TRUE(Start(state, from.Get()));
    // A blend time above zero moves the running animation to "previous" and lets it fade out over
    // half a second.
    ASSERT_TRUE(Start(state, to.Get(), 0.0f, 1.0f, true, 0.5f));
    EXPECT_EQ(state->previous.animation, from.Get());
    Advance(state, 0.25);
    // Smoothstep of 0.5 is 0.5.
    EXPECT_NEAR(Row3(state, 0)[0], 5.0f, 1e-5f);
    // 0.45 of the 0.5 seconds have passed, so the old animation must still be held.
    Advance(state, 0.2);
    EXPECT_EQ(state->previous.animation, from.Get());
    // This completes the half second: the old animation is dropped and the new one counts in full.
    Advance(state, 0.05);
    EXPECT_EQ(state->previous.animation, nullptr);
    EXPECT_NEAR(Row3(state, 0)[0], 10.0f, 1e-5f);
}

TEST_F(AnimationTest, FirstStartSamplesAtOnceAndAnUnblendedReplacementWaits)
{
    CTestAnimation first(1, 1, 1.0, 1.0);
    CTestAnimation second(1, 1, 1.0, 1.0);
    first.KeyTranslation(0, {CVector3f(7, 0, 0)});
    second.KeyTranslation(0, {CVector3f(3, 0, 0)});
    first.Build();
    second.Build();
    SAnimationState* state = MakeState(oneJoint);
    // The clock is moved before anything starts. The state must take 5.0 as its last update, or
    // its next sampling would count these five seconds as elapsed time.
    system->AdvanceClock(5.0);
    ASSERT_TRUE(Start(state, first.Get()));
    EXPECT_FLOAT_EQ(Row3(state, 0)[0], 7.0f);
    EXPECT_DOUBLE_EQ(state->lastUpdate, 5.0);
    // With no blend time nothing is kept as previous, and the matrices still show the old pose, 7,
    // until the next sampling brings 3.
    ASSERT_TRUE(Start(state, second.Get()));
    EXPECT_FLOAT_EQ(Row3(state, 0)[0], 7.0f);
    EXPECT_EQ(state->previous.animation, nullptr);
    SampleAnimationState(system, state);
    EXPECT_FLOAT_EQ(Row3(state, 0)[0], 3.0f);
}

TEST_F(AnimationTest, LayersAddWeightedPosesOnTopOfTheBase)
{
    // The base turns the joint a quarter about z and puts it at (1, 0, 0).
    CTestAnimation base(1, 1, 1.0, 1.0, "base");
    base.KeyTranslation(0, {CVector3f(1, 0, 0)});
    base.KeyRotation(0, {kQuarterTurnZ});
    base.Build();
    // The layer keys a quarter about x and leaves translation and scale to its default pose.
    CTestAnimation layer(1, 2, 1.0, 1.0, "layer");
    SAnimationJointPose pose;
    pose.translation = CVector3f(2, 4, 6);
    pose.scale = 0.5f;
    layer.SetDefault(0, pose);
    const CQuaternion quarterX{kHalfRoot, 0, 0, kHalfRoot};
    // Both frames hold the same key, so the layer's time makes no difference to the result.
    layer.KeyRotation(0, {quarterX, quarterX});
    layer.Build();

    struct Case
    {
        float weight;
        CVector3f translation;
        float scale;
    };
    // Each value is the base plus the weight times the layer. At 0.5, x is 1 + 0.5 * 2 = 2 and the
    // scale is 1 + 0.5 * 0.5 = 1.25: scales add up, they do not multiply.
    const Case cases[] = {{1.0f, CVector3f(3, 4, 6), 1.5f},
                          {0.0f, CVector3f(1, 0, 0), 1.0f},
                          {0.5f, CVector3f(2, 2, 3), 1.25f}};
    for (const Case& c : cases)
    {
        SAnimationState* state = MakeState(oneJoint, {layer.Get()});
        // Set before Start, because the first start samples at once and would otherwise use the
        // weight the layer was created with.
        state->layers[0].weight = c.weight;
        ASSERT_TRUE(Start(state, base.Get()));
        const SMatrix4x4& m = state->jointMatrices[0];
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(m.m[3][axis], c.translation[axis], 1e-5f) << "weight " << c.weight;
        // A rotation does not change the length of a row, so the length of the first row is the
        // scale alone.
        EXPECT_NEAR(std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]), c.scale,
                    1e-5f);
        if (c.weight == 1.0f)
        {
            // Base (x) layer, the layer's quarter about x taken first: x still goes to y, y to z.
            const float s = c.scale;
            EXPECT_NEAR(m.m[0][1], 1.0f * s, 1e-5f);
            EXPECT_NEAR(m.m[1][0], 0.0f, 1e-5f);
            EXPECT_NEAR(m.m[1][2], 1.0f * s, 1e-5f);
        }
        if (c.weight == 0.0f)
        {
            // A layer of weight 0 leaves the base's turn as it was: x goes to y and y to minus x.
            EXPECT_NEAR(m.m[0][1], 1.0f, 1e-5f);
            EXPECT_NEAR(m.m[1][0], -1.0f, 1e-5f);
        }
    }
}

TEST_F(AnimationTest, LayersAloneStartFromTheBindPose)
{
    SJointRow row;
    // The x of 4 exists only in the skeleton's bind pose, so finding it in the result shows where
    // the pose began.
    row.translation = CVector3f(4, 0, 0);
    const CTestSkeleton skeleton({row});
    CTestAnimation layer(1, 1, 1.0, 1.0);
    SAnimationJointPose pose;
    pose.translation = CVector3f(0, 1, 0);
    // Layer scales are added, so 0 leaves the joint's own scale alone.
    pose.scale = 0.0f;
    layer.SetDefault(0, pose);
    layer.Build();
    SAnimationState* state = MakeState(skeleton, {layer.Get()});
    // Nothing was started, only the layer is sampled. The second round shows that each sampling
    // begins from the bind pose again; if layers piled up, y would be 2.
    for (int i = 0; i < 2; ++i)
    {
        SampleAnimationState(system, state);
        EXPECT_FLOAT_EQ(Row3(state, 0)[0], 4.0f);
        EXPECT_FLOAT_EQ(Row3(state, 0)[1], 1.0f);
    }
}

TEST_F(AnimationTest, OutOfRangeLayerTimeAndShortLayerAnimationStayWithinTheirKeys)
{
    const CTestSkeleton twoJoints({SJointRow(), SJointRow{0}});
    CTestAnimation base(2, 1, 1.0, 1.0);
    base.Build();
    CTestAnimation layer(2, 3, 1.0, 1.0);
    // Scale 0 in its default pose, so that the layer adds no scale.
    SAnimationJointPose noScale;
    noScale.scale = 0.0f;
    layer.SetDefault(0, noScale);
    layer.SetDefault(1, noScale);
    layer.KeyTranslation(1, {CVector3f(1, 0, 0), CVector3f(2, 0, 0), CVector3f(5, 0, 0)});
    layer.Build();
    // Has one joint for a skeleton of two. Its key of 100 is large enough that any use of it would
    // show in joint 0.
    CTestAnimation shortLayer(1, 1, 1.0, 1.0);
    shortLayer.KeyTranslation(0, {CVector3f(100, 0, 0)});
    shortLayer.Build();
    SAnimationState* state = MakeState(twoJoints, {layer.Get(), shortLayer.Get()});
    // Past the layer's length of 1. Blending at 1.7 would give 2 + 0.7 * 3 = 4.1, so the 5
    // expected below proves the clamp.
    state->layers[0].time = 1.7;
    ASSERT_TRUE(Start(state, base.Get()));
    // Clamped to the last frame; the short layer is not read.
    EXPECT_FLOAT_EQ(Row3(state, 1)[0], 5.0f);
    EXPECT_FLOAT_EQ(Row3(state, 0)[0], 0.0f);
    // A time before the start is held at the first key, 1, and does not wrap round to the end.
    state->layers[0].time = -3.0;
    SampleAnimationState(system, state);
    EXPECT_FLOAT_EQ(Row3(state, 1)[0], 1.0f);
}

TEST_F(AnimationTest, DisabledSamplingAdvancesTimeAndKeepsMatrices)
{
    SRampAnimation ramp;
    SAnimationState* state = MakeState(oneJoint);
    ASSERT_TRUE(Start(state, ramp.animation.Get(), 1.0f));
    EXPECT_FLOAT_EQ(Row3(state, 0)[0], 10.0f);
    // The clock still moves the time from 1 to 2, where the ramp stands at 20, but the matrix
    // keeps the 10 from the start.
    state->samplingEnabled = false;
    Advance(state, 1.0);
    EXPECT_DOUBLE_EQ(state->current.time, 2.0);
    EXPECT_FLOAT_EQ(Row3(state, 0)[0], 10.0f);
}

TEST_F(AnimationTest, HierarchySkinningAndTranslationScale)
{
    SJointRow root;
    root.translation = CVector3f(1, 0, 0);
    root.rotation = kQuarterTurnZ;
    SJointRow child;
    child.parent = 0;
    child.translation = CVector3f(1, 0, 0);
    // The scale belongs to the skeleton and multiplies joint translations, while the animation
    // holds them unscaled.
    for (float scale : {1.0f, 2.0f})
    {
        CTestSkeleton skeleton({root, child}, scale);
        CTestAnimation animation(2, 1, 1.0, 1.0);
        SAnimationJointPose rootPose;
        rootPose.translation = root.translation;
        rootPose.rotation = root.rotation;
        animation.SetDefault(0, rootPose);
        SAnimationJointPose childPose;
        childPose.translation = child.translation;
        animation.SetDefault(1, childPose);
        animation.Build();
        // A copy whose child has an inverse bind translation of (-1, -1, 0).
        SSkeleton withInverse = *skeleton.Get();
        // The copied skeleton gets its own joint array so that the inverse bind can be changed
        // without touching the original. The array lives only for this round of the loop.
        SSkeletonJoint joints[2] = {skeleton.Get()->joints[0], skeleton.Get()->joints[1]};
        joints[1].inverseBind[3][0] = -1.0f;
        joints[1].inverseBind[3][1] = -1.0f;
        withInverse.joints = joints;
        SAnimationState* state = CreateAnimationState(system, &withInverse, 0, nullptr);
        ASSERT_TRUE(Start(state, animation.Get()));
        // The child's (s, 0, 0) turned by the root's quarter, then moved by the root's (s, 0, 0).
        EXPECT_NEAR(Row3(state, 1)[0], scale, 1e-5f);
        EXPECT_NEAR(Row3(state, 1)[1], scale, 1e-5f);
        EXPECT_NEAR(Row3(state, 0)[0], scale, 1e-5f);
        // Inverse bind x world: (-1, -1, 0) turned to (1, -1, 0), plus the child's position.
        EXPECT_NEAR(state->skinningMatrices[1].m[3][0], 1.0f + scale, 1e-5f);
        // At scale 2 the child stands at (2, 2, 0), which makes the skinning translation (3, 1,
        // 0). The inverse bind translation is not scaled.
        EXPECT_NEAR(state->skinningMatrices[1].m[3][1], -1.0f + scale, 1e-5f);
        // Destroyed here, before the local skeleton and joint array it was created from go out of
        // scope.
        DestroyAnimationState(state);
    }
}

TEST_F(AnimationTest, BoundsEncloseJointSpheresOrPositions)
{
    SJointRow row;
    row.radius = 0.5f;
    const CTestSkeleton skeleton({row});
    CTestAnimation still(1, 1, 1.0, 1.0);
    still.Build();
    for (int mode : {1, 0})
    {
        SAnimationState* state = MakeState(skeleton);
        // Chosen before Start, since the first start already computes the bounds.
        state->boundsMode = mode;
        ASSERT_TRUE(Start(state, still.Get()));
        // In mode 1 the box reaches the joint's radius of 0.5 to each side. In mode 0 it holds
        // only the joint's position, a single point.
        const float half = mode == 1 ? 0.5f : 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(state->boundsMinimum[axis], -half);
            EXPECT_FLOAT_EQ(state->boundsMaximum[axis], half);
        }
        SSphere sphere;
        GetAnimationStateBoundingSphere(state, sphere);
        EXPECT_FLOAT_EQ(sphere.centre[0], 0.0f);
        // The sphere goes through the corners of the box: half its diagonal is 0.5 * sqrt(3) =
        // 0.8660254.
        EXPECT_NEAR(sphere.radius, mode == 1 ? 0.8660254f : 0.0f, 1e-6f);
    }
    SSphere untouched;
    untouched.radius = 9.0f;
    // A null state must leave the caller's sphere as it was, so 9 is still there.
    GetAnimationStateBoundingSphere(nullptr, untouched);
    EXPECT_EQ(untouched.radius, 9.0f);
}

TEST_F(AnimationTest, JointCountMismatchIsRefusedLoggedAndClearsTheCurrentAnimation)
{
    CLogCapture log;
    SRampAnimation ramp;
    CTestAnimation wrong(3, 1, 1.0, 1.0, "walk");
    wrong.Build();
    SAnimationState* state = MakeState(oneJoint);
    ASSERT_TRUE(Start(state, ramp.animation.Get()));
    // The refusal also ends the animation that was playing; the state does not go on with the
    // ramp.
    EXPECT_FALSE(Start(state, wrong.Get()));
    EXPECT_EQ(state->current.animation, nullptr);
    EXPECT_TRUE(
        log.Contains(LOG_CHANNEL_ERROR,
                     "Animation \"walk\" does not have the same amount of joints as the mesh it is trying to "
                     "animate. ( Animation 3, Mesh 1)"));
    // A null animation clears as well, silently; null state or parameters change nothing.
    ASSERT_TRUE(Start(state, ramp.animation.Get()));
    EXPECT_FALSE(Start(state, nullptr));
    EXPECT_EQ(state->current.animation, nullptr);
    EXPECT_FALSE(StartAnimationOnState(state, ramp.animation.Get(), nullptr));
    EXPECT_FALSE(StartAnimationOnState(nullptr, ramp.animation.Get(), nullptr));
    // Still one message in total: the null animation, the null parameters and the null state added
    // none.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Animation"), 1);
}

TEST_F(AnimationTest, StatesJoinAndLeaveTheSystemListAndBigSkeletonsSample)
{
    // Past the stack scratch: the sampling takes heap blocks for the call.
    std::vector<SJointRow> rows(300);
    for (int j = 1; j < 300; ++j)
    {
        // Each joint hangs on the one before it, except joint 256, whose parent would be 255, the
        // value that marks a root.
        rows[j].parent = j - 1 == 255 ? 254 : j - 1;
        rows[j].translation = CVector3f(1, 0, 0);
    }
    const CTestSkeleton big(rows);
    CTestAnimation still(300, 1, 1.0, 1.0);
    for (int j = 1; j < 300; ++j)
    {
        SAnimationJointPose pose;
        pose.translation = CVector3f(1, 0, 0);
        still.SetDefault(j, pose);
    }
    still.Build();
    // Created without MakeState because this test destroys both states itself.
    SAnimationState* a = CreateAnimationState(system, big.Get(), 0, nullptr);
    SAnimationState* b = CreateAnimationState(system, oneJoint.Get(), 0, nullptr);
    ASSERT_EQ(system->states.size(), 2u);
    ASSERT_TRUE(Start(a, still.Get()));
    // Joint 256 hangs on 254, since 255 marks a root.
    EXPECT_FLOAT_EQ(Row3(a, 299)[0], 298.0f);
    // Taking out the first state must leave the second one in the list, now at index 0.
    DestroyAnimationState(a);
    ASSERT_EQ(system->states.size(), 1u);
    EXPECT_EQ(system->states[0], b);
    DestroyAnimationState(b);
    DestroyAnimationState(nullptr);
    EXPECT_TRUE(system->states.empty());
}

TEST(SkeletonJoints, FoundByExactName)
{
    // The rows make a chain of three joints, named by their index: "joint0" to "joint2".
    const CTestSkeleton skeleton({SJointRow(), SJointRow{0}, SJointRow{1}});
    EXPECT_EQ(FindSkeletonJoint(skeleton.Get(), "joint2"), 2);
    // Neither a beginning of a name nor a longer name counts as a match. The result for those, and
    // for a null skeleton, is -1.
    EXPECT_EQ(FindSkeletonJoint(skeleton.Get(), "joint"), -1);
    EXPECT_EQ(FindSkeletonJoint(skeleton.Get(), "joint20"), -1);
    EXPECT_EQ(FindSkeletonJoint(nullptr, "joint0"), -1);
}

TEST(AnimationSystem, FirstSystemIsDesignated)
{
    // Only works if no system is designated yet, which is why the fixture above clears its own in
    // TearDown.
    VlmAnimationSystem* first = VlmAnimationSystem::Create();
    VlmAnimationSystem* second = VlmAnimationSystem::Create();
    EXPECT_EQ(GetDesignatedAnimationSystem(), first);
    // Clearing with a system that is not the designated one changes nothing.
    ClearDesignatedAnimationSystem(second);
    EXPECT_EQ(GetDesignatedAnimationSystem(), first);
    // The second system does not move up when the first is cleared; there is then no designated
    // system.
    ClearDesignatedAnimationSystem(first);
    EXPECT_EQ(GetDesignatedAnimationSystem(), nullptr);
    delete first;
    delete second;
}

} // namespace
