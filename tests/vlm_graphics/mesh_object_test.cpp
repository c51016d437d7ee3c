// Mesh objects over types built in code: collision picks, bounds, animation through the type's
// entries, batch keys, locators and the type-change notification.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_graphics/vlm_mesh_flush.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace
{

// Sine and cosine of 45 degrees, about 0.7071, so a row {kHalfRoot, kHalfRoot, 0} has length 1 and
// any scale in a matrix built from it is put there on purpose.
const float kHalfRoot = std::sqrt(0.5f);

// Gives a test its own animation system. The types and objects are locals of the test body, so
// they are destroyed before the fixture, and the system outlives the animation states registered
// with it.
class MeshObjectTest : public testing::Test
{
protected:
    ~MeshObjectTest() override
    {
        // The pointer has to refer to a live system when the designation is cleared, so this call
        // stays ahead of the delete.
        ClearDesignatedAnimationSystem(m_system);
        delete m_system;
    }

    // Two triangles facing -z (front faces for a ray along +z), at z = 5 and z = 1 in index order.
    static STestMeshDesc TwoPlanes()
    {
        STestMeshDesc desc;
        // Each pass adds one triangle around the z axis, so vertices 0 to 2 lie at z = 5 and
        // vertices 3 to 5 at z = 1. A ray along z through x = y = 0 passes inside both.
        for (float z : {5.0f, 1.0f})
        {
            desc.collisionVertices.push_back(CVector3f(-1, -1, z));
            desc.collisionVertices.push_back(CVector3f(0, 1, z));
            desc.collisionVertices.push_back(CVector3f(1, -1, z));
        }
        desc.collisionIndices = {0, 1, 2, 3, 4, 5};
        return desc;
    }

    // Created by the member initialiser, so it exists before a derived fixture's constructor or a
    // test body runs. Animation states made later are expected to name this system.
    VlmAnimationSystem* m_system = VlmAnimationSystem::Create();
};

TEST_F(MeshObjectTest, PicksWalkTheCollisionTrianglesInIndexOrder)
{
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(TwoPlanes());
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type);
    const float origin[3] = {0, 0, -10};
    const float along[3] = {0, 0, 1};
    const float back[3] = {0, 0, -1};
    float distance = -1.0f;
    // The farther triangle comes first and wins.
    ASSERT_TRUE(object->PickDistance(origin, along, distance));
    // From z = -10 to the plane at z = 5 is 15. A search for the nearest hit would answer 11, from
    // the plane at z = 1.
    EXPECT_FLOAT_EQ(distance, 15.0f);

    // Scaled by 2 along z: the distance is measured in the world.
    object->transform.m[2][2] = 2.0f;
    ASSERT_TRUE(object->PickDistance(origin, along, distance));
    // The plane at z = 5 lands at world z = 10, which is 20 from the origin. In the mesh's own
    // space the ray would start at z = -5 and the hit would be only 10 away.
    EXPECT_FLOAT_EQ(distance, 20.0f);
    object->transform.m[2][2] = 1.0f;

    // Facing away from the ray: Pick is two-sided, PickDistance skips back faces.
    EXPECT_TRUE(object->Pick(origin, back));
    // A value no hit can give, so the check after the refused pick shows that a miss leaves the
    // caller's distance untouched.
    distance = -1.0f;
    EXPECT_FALSE(object->PickDistance(origin, back, distance));
    EXPECT_EQ(distance, -1.0f);
    // Both triangles lie behind this origin; Pick still hits.
    const float beyond[3] = {0, 0, 10};
    EXPECT_TRUE(object->Pick(beyond, along));
    // Beside the triangles: no hit.
    const float aside[3] = {5, 0, -10};
    EXPECT_FALSE(object->Pick(aside, along));
}

TEST_F(MeshObjectTest, TriangleWithAnIndexPastTheVerticesIsSkipped)
{
    STestMeshDesc desc = TwoPlanes();
    // There are six vertices, so index 9 spoils the first triangle only. The second, 3, 4, 5,
    // remains usable, and the lone 0 at the end completes no triangle and must not be read as one.
    desc.collisionIndices = {0, 1, 9, 3, 4, 5, 0};
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(desc);
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type);
    const float origin[3] = {0, 0, -10};
    const float along[3] = {0, 0, 1};
    float distance = 0.0f;
    ASSERT_TRUE(object->PickDistance(origin, along, distance));
    // The surviving triangle is the one at z = 1, and 1 - (-10) = 11. An answer of 15 would mean
    // that the broken triangle had been hit.
    EXPECT_FLOAT_EQ(distance, 11.0f);
}

TEST_F(MeshObjectTest, BoxIsTheScaledTypeBoxAtThePositionWhateverTheRotation)
{
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(STestMeshDesc());
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type, 5, 0, 0);
    // About 1.414, so each of the first two rows has length 2 (1.414² + 1.414² = 4). The matrix
    // scales by 2 on every axis and turns by 45 degrees about z.
    const float c = 2.0f * kHalfRoot;
    const float rows[3][3] = {{c, c, 0}, {-c, c, 0}, {0, 0, 2}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            object->transform.m[row][column] = rows[row][column];
    SAabb box;
    ASSERT_TRUE(object->GetBoundingBox(box));
    // The half size is 2 on each axis around x = 5. A box grown to enclose the rotated one would
    // reach about 2.83 on x and y, so these numbers show that the rotation is left out and only
    // the scale is used.
    const float minimum[3] = {3, -2, -2};
    const float maximum[3] = {7, 2, 2};
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(box.minimum[axis], minimum[axis], 1e-5f);
        EXPECT_NEAR(box.maximum[axis], maximum[axis], 1e-5f);
    }
    SSphere sphere;
    ASSERT_TRUE(object->GetBoundingSphere(sphere));
    EXPECT_NEAR(sphere.centre[0], 5.0f, 1e-5f);
    // The radius equals the box's half size of 2; it is not the half diagonal, which would be
    // about 3.46.
    EXPECT_NEAR(sphere.radius, 2.0f, 1e-5f);
}

// A three-joint chain with two animations of its own size and one of another; joint 2 carries a
// locator one unit above it.
class AnimatedMeshTest : public MeshObjectTest
{
protected:
    // The descriptor takes its pointers from the skeleton and animation members, so they are
    // filled and built before it is. They are members rather than locals so that they outlive
    // every type a test makes from the descriptor.
    AnimatedMeshTest()
        : m_skeleton({SJointRow(), SJointRow{0, CVector3f(1, 0, 0)}, SJointRow{1, CVector3f(1, 0, 0)}}),
          m_idle(3, 1, 1.0, 1.0, "idle"), m_raise(3, 1, 1.0, 1.0, "raise"), m_other(5, 1, 1.0, 1.0, "other")
    {
        // One unit along x from the parent, the same offset as in the skeleton rows. With this
        // default on joints 1 and 2, joint 2 stands at x = 2 in the mesh's space.
        SAnimationJointPose step;
        step.translation = CVector3f(1, 0, 0);
        for (CTestAnimation* animation : {&m_idle, &m_raise})
        {
            animation->SetDefault(1, step);
            animation->SetDefault(2, step);
        }
        // The one difference between the two playable animations: joint 2 keeps its x offset and
        // rises by 3. A test can therefore tell from the height which of them was sampled.
        m_raise.KeyTranslation(2, {CVector3f(1, 3, 0)});
        m_idle.Build();
        m_raise.Build();
        m_other.Build();
        desc.name = "arm";
        desc.skeleton = m_skeleton.Get();
        // PlayAnimation takes the ids 11 to 14. Entry 13 has five joints against the skeleton's
        // three and entry 14 has no animation, which gives the tests two different reasons for a
        // refused start.
        desc.animations = {{"idle", 11, m_idle.Get(), false},
                           {"raise", 12, m_raise.Get(), false},
                           {"other", 13, m_other.Get(), false},
                           {"empty", 14, nullptr, false}};
        SMeshLocator locator;
        locator.name = "hand";
        SetIdentityMatrix(locator.local);
        // Row 3 of the matrix holds the translation, so this is the offset along y.
        locator.local.m[3][1] = 1.0f;
        locator.jointIndex = 2;
        // A locator whose joint index names no joint hangs on the object.
        SMeshLocator loose = locator;
        loose.name = "loose";
        // Differs from the 1 of "hand", so a result shows which of the two locators it came from.
        loose.local.m[3][1] = 2.0f;
        loose.jointIndex = -2;
        desc.locators = {locator, loose};
    }

    CTestSkeleton m_skeleton;
    CTestAnimation m_idle;
    CTestAnimation m_raise;
    CTestAnimation m_other;
    STestMeshDesc desc;
};

TEST_F(AnimatedMeshTest, PlayAnimationFindsTheEntryAndLogsARefusedStart)
{
    // Starts before the type and object are made, so the later check for an empty log covers their
    // creation too.
    CLogCapture log;
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(desc);
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type);
    ASSERT_NE(object->animationState, nullptr);
    EXPECT_EQ(object->animationState->system, m_system);
    // An id without an entry is the case that answers false, and it logs nothing. A known entry
    // whose start is refused answers true and leaves an error in the log, so the return value
    // alone does not show that something plays.
    EXPECT_FALSE(object->PlayAnimation(99));
    EXPECT_TRUE(object->PlayAnimation(12));
    EXPECT_EQ(object->GetCurrentAnimationId(), 12u);
    EXPECT_TRUE(log.GetMessages().empty());

    // Refused by the animation module (the joint counts differ, or the entry has no animation): still
    // true here, the animation that played is stopped and the refusal logged.
    int failures = 0;
    // The log count is a running total over the whole test, so the expected number grows by one
    // with each refusal: 1 for entry 13, then 2 for entry 14.
    for (const uint32_t id : {13u, 14u})
    {
        // Played again on each pass so that there is a running animation for the refused start to
        // stop. Without it the checks for id 0 would hold trivially.
        ASSERT_TRUE(object->PlayAnimation(12));
        EXPECT_TRUE(object->PlayAnimation(id)) << id;
        EXPECT_EQ(object->GetCurrentAnimationId(), 0u) << id;
        EXPECT_EQ(object->animationState->current.animation, nullptr) << id;
        EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "PlayAnimation failed for mesh \"arm\""), ++failures) << id;
    }
    // Stays at 1 because only entry 13 gets as far as comparing joint counts; entry 14 has nothing
    // to compare.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Animation \"other\" does not have the same amount of joints"), 1);

    // A skeleton without an animation state (the type gained it unannounced): the start is refused
    // and logged, and the answer is still true.
    DestroyAnimationState(object->animationState);
    // The object goes on being used and is destroyed later, so it must not keep a pointer to the
    // destroyed state.
    object->animationState = nullptr;
    EXPECT_TRUE(object->PlayAnimation(12));
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "PlayAnimation failed for mesh \"arm\""), ++failures);

    // Without a skeleton nothing plays.
    std::unique_ptr<CVlmMeshType> still = MakeTestMeshType(STestMeshDesc());
    std::unique_ptr<CVlmMeshObject> plain = MakeTestMeshObject(*still);
    EXPECT_EQ(plain->animationState, nullptr);
    EXPECT_FALSE(plain->PlayAnimation(11));
}

TEST_F(AnimatedMeshTest, LocatorsAndJointsFollowTheAnimationAndTheTransform)
{
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(desc);
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type, 10, 0, 0);
    SMatrix4x4 matrix;
    // An index that names nothing falls back to the object's own transform. The locators are 0 and
    // 1 and the joints 0 to 2, so -1, 2 and 3 are the nearest indices outside.
    object->GetLocatorMatrix(-1, matrix);
    EXPECT_EQ(matrix, object->transform);
    object->GetLocatorMatrix(2, matrix);
    EXPECT_EQ(matrix, object->transform);
    object->GetJointMatrix(3, matrix);
    EXPECT_EQ(matrix, object->transform);

    ASSERT_TRUE(object->PlayAnimation(11));
    object->GetLocatorMatrix(0, matrix);
    // The object's 10 plus one unit each for joints 1 and 2 gives 12. The height of 1 is the
    // locator's own offset, since idle keeps the joints level.
    EXPECT_FLOAT_EQ(matrix.m[3][0], 12.0f);
    EXPECT_FLOAT_EQ(matrix.m[3][1], 1.0f);
    ASSERT_TRUE(object->PlayAnimation(12));
    // Raise moves joint 2 away from the pose of idle, so the pose is brought up to date before the
    // matrices are read.
    object->UpdatePoseNow();
    object->GetLocatorMatrix(0, matrix);
    EXPECT_FLOAT_EQ(matrix.m[3][0], 12.0f);
    // The joint's 3 plus the locator's 1. The joint matrix read next lacks the locator's part and
    // gives 3.
    EXPECT_FLOAT_EQ(matrix.m[3][1], 4.0f);
    object->GetJointMatrix(2, matrix);
    EXPECT_FLOAT_EQ(matrix.m[3][1], 3.0f);
    // The loose locator ignores the animation: its own offset placed by the transform.
    object->GetLocatorMatrix(1, matrix);
    EXPECT_FLOAT_EQ(matrix.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(matrix.m[3][1], 2.0f);

    int joint = 0, locator = 0;
    EXPECT_TRUE(type->FindAttachPoint("hand", joint, locator));
    EXPECT_EQ(locator, 0);
    // The search covers joint names as well as locators. A joint match is marked by a locator
    // index of -1, so callers must look at that index before they use it.
    EXPECT_TRUE(type->FindAttachPoint("joint1", joint, locator));
    EXPECT_EQ(joint, 1);
    EXPECT_EQ(locator, -1);
    EXPECT_FALSE(type->FindAttachPoint("foot", joint, locator));
}

TEST_F(AnimatedMeshTest, SamplingFollowsVisibilityAndTheFrameStamp)
{
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(desc);
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type);
    ASSERT_TRUE(object->PlayAnimation(11));
    // Never stamped for this frame yet.
    EXPECT_FALSE(object->animationState->samplingEnabled);
    object->StampFrame();
    EXPECT_TRUE(object->animationState->samplingEnabled);
    // The flag is written directly, so the object has to be told. Sampling must then stop although
    // the stamp for this frame is still fresh: both conditions are needed.
    object->flags &= static_cast<uint8_t>(~CVlm3DObject::kFlagVisible);
    object->OnVisibilityChanged();
    EXPECT_FALSE(object->animationState->samplingEnabled);
}

TEST_F(AnimatedMeshTest, TypeChangeKeepsTheAnimationAndResizesTheParameters)
{
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(desc);
    std::unique_ptr<CVlmMeshObject> first = MakeTestMeshObject(*type);
    std::unique_ptr<CVlmMeshObject> second = MakeTestMeshObject(*type);
    ASSERT_TRUE(first->PlayAnimation(12));
    const uint32_t key = first->batchKey;
    // The type is edited in place, and the objects follow only once NotifyChanged has called them.
    // The growth to 3 parameters and a second level of detail gives each object something visible
    // to resize.
    type->parameterEntries.resize(3);
    type->lodLevels.push_back(type->lodLevels[0]);
    type->NotifyChanged();
    for (CVlmMeshObject* object : {first.get(), second.get()})
    {
        EXPECT_EQ(object->parameters.GetSize(), 3);
        // One list of materials per level of detail, so the added level makes two.
        EXPECT_EQ(object->materials.size(), 2u);
    }
    // The notification must neither stop a running animation nor start one: the first object keeps
    // entry 12 and the second, which played nothing, still reports 0.
    EXPECT_EQ(first->GetCurrentAnimationId(), 12u);
    EXPECT_EQ(second->GetCurrentAnimationId(), 0u);
    EXPECT_NE(first->animationState, nullptr);
    // One state per object. A higher count would mean that a rebuild had left an old state
    // registered.
    EXPECT_EQ(m_system->states.size(), 2u);
    EXPECT_NE(first->batchKey, key);
    // A destroyed object is no longer called.
    second.reset();
    type->NotifyChanged();
    EXPECT_EQ(m_system->states.size(), 1u);
}

TEST_F(MeshObjectTest, BatchKeyFollowsMaterialsAndCustomTextures)
{
    STestMeshDesc desc;
    // One level with two sub-meshes, so that the material at [0][1] exists for the override below.
    desc.subMeshCounts = {2};
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(desc);
    std::unique_ptr<CVlmMeshType> otherType = MakeTestMeshType(desc);
    std::unique_ptr<CVlmMeshObject> a = MakeTestMeshObject(*type);
    // A different position with an equal key expected: placement must not split a batch. The
    // object of the other type gets a different key even though both types come from the same
    // descriptor.
    std::unique_ptr<CVlmMeshObject> b = MakeTestMeshObject(*type, 3, 0, 0);
    std::unique_ptr<CVlmMeshObject> c = MakeTestMeshObject(*otherType);
    EXPECT_EQ(a->batchKey, b->batchKey);
    EXPECT_NE(a->batchKey, c->batchKey);

    const CVlmPtr<CGfxTexture> texture = MakeTestTexture();
    const uint32_t plain = a->batchKey;
    a->SetCustomTexture(3, texture.Get());
    EXPECT_NE(a->batchKey, plain);
    // A custom texture enters the batch key but not the material hash, so the two keep apart what
    // the object adds and what its materials say.
    EXPECT_EQ(a->materialHash, b->materialHash);
    b->SetCustomTexture(3, texture.Get());
    EXPECT_EQ(a->batchKey, b->batchKey);
    a->SetCustomTexture(3, nullptr);
    EXPECT_EQ(a->batchKey, plain);

    // Overrides with the same materials leave the key; a new texture changes it.
    std::vector<std::vector<SMeshMaterial>> overrides = a->materials;
    a->ApplyMaterialOverrides(overrides);
    EXPECT_EQ(a->batchKey, plain);
    overrides[0][1].textures.Add(texture);
    // The object has a single level of detail, so the second list has no level to go to. It is
    // dropped, and the size stays 1 below.
    overrides.push_back(overrides[0]);
    a->ApplyMaterialOverrides(overrides);
    EXPECT_NE(a->batchKey, plain);
    EXPECT_EQ(a->materials.size(), 1u);
    EXPECT_EQ(a->materials[0][1].textures.GetSize(), 1);
}

TEST_F(MeshObjectTest, ACustomTextureSetThroughTheArrayIsBoundAsThroughTheSetter)
{
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(STestMeshDesc());
    const CVlmPtr<CGfxTexture> texture = MakeTestTexture();
    std::unique_ptr<CVlmMeshObject> bySetter = MakeTestMeshObject(*type);
    std::unique_ptr<CVlmMeshObject> byArray = MakeTestMeshObject(*type);
    const uint32_t plain = bySetter->batchKey;
    bySetter->SetCustomTexture(2, texture.Get());
    // Writing the array leaves the texture count and the keys as they were, so UpdateTextureKey
    // has to follow each direct write, including the reset at the end of this test.
    byArray->customTextures[2] = texture;
    byArray->UpdateTextureKey();
    for (const CVlmMeshObject* object : {bySetter.get(), byArray.get()})
    {
        EXPECT_NE(object->batchKey, plain);
        EXPECT_EQ(object->batchKey, bySetter->batchKey);
        // The slots up to the last one set are what the drawing binds.
        CVlmArray<CGfxTexture*> bound;
        // Start values that differ from the expected 0 and 3, so the check fails if the call
        // leaves them unwritten.
        uint32_t start = 99;
        uint8_t count = 0;
        AppendCustomTextures(object, bound, start, count);
        EXPECT_EQ(start, 0u);
        // Slot 2 is the last one set, so slots 0, 1 and 2 are appended. The empty ones are kept
        // because a texture's slot is its position in the run.
        ASSERT_EQ(count, 3);
        EXPECT_EQ(bound[2], texture.Get());
    }
    byArray->customTextures[2].Reset();
    byArray->UpdateTextureKey();
    EXPECT_EQ(byArray->customTextureCount, 0);
    EXPECT_EQ(byArray->batchKey, plain);
}

// Listeners of the type's change notification that make a mesh object of the type, or destroy the
// other one of a pair.
std::unique_ptr<CVlmMeshObject> g_madeByListener;
// The listeners are plain functions without captures, so the objects they act on and the call
// count are kept in globals.
std::unique_ptr<CVlmMeshObject> g_pair[2];
int g_listenerCalls = 0;

void MakeMeshObject(CVlmMeshObject* object)
{
    ++g_listenerCalls;
    // The type has two listening objects, so this runs twice. Only the first call makes an object;
    // a second would replace, and so destroy, the one already made.
    if (!g_madeByListener)
        g_madeByListener = MakeTestMeshObject(*object->GetMeshType());
}

// Picks the slot that does not hold the calling object. The destroyed object's own call is still
// outstanding at that moment, and the notification has to skip it.
void DestroyTheOtherMeshObject(CVlmMeshObject* object)
{
    ++g_listenerCalls;
    g_pair[g_pair[0].get() == object ? 1 : 0].reset();
}

// The object is gone when this returns, so the notification must not touch it after the call.
void DestroyItsOwnMeshObject(CVlmMeshObject* object)
{
    ++g_listenerCalls;
    g_pair[g_pair[0].get() == object ? 0 : 1].reset();
}

TEST_F(MeshObjectTest, ListenersMayMakeAndDestroyMeshObjects)
{
    struct Case
    {
        CVlmMeshType::Listener listener;
        // A destroyed object's listener is not called any more.
        int calls;
        int left;
    };
    // Each case starts with two listening objects. Making a third leaves both to be called;
    // destroying the other one leaves one call and one object; destroying themselves gives two
    // calls and no object left.
    for (const Case c : {Case{&MakeMeshObject, 2, 2}, Case{&DestroyTheOtherMeshObject, 1, 1},
                         Case{&DestroyItsOwnMeshObject, 2, 0}})
    {
        std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(STestMeshDesc());
        for (std::unique_ptr<CVlmMeshObject>& object : g_pair)
        {
            object = MakeTestMeshObject(*type);
            type->AddListener(object.get(), c.listener);
        }
        g_listenerCalls = 0;
        // Apart, so that a listener waiting on the listeners' lock fails the test instead of hanging it.
        std::promise<void> done;
        std::future<void> notified = done.get_future();
        std::thread(
            [&type, &done]
            {
                type->NotifyChanged();
                done.set_value();
            })
            .detach();
        ASSERT_EQ(notified.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.calls;
        EXPECT_EQ(g_listenerCalls, c.calls);
        if (c.listener == &MakeMeshObject)
        {
            ASSERT_NE(g_madeByListener, nullptr);
            EXPECT_EQ(g_madeByListener->GetMeshType(), type.get());
        }
        EXPECT_EQ(int(g_pair[0] != nullptr) + int(g_pair[1] != nullptr), c.left) << c.calls;
        // The globals outlive this pass of the loop but the type does not, so the objects made
        // from it are released first.
        g_madeByListener.reset();
        for (std::unique_ptr<CVlmMeshObject>& object : g_pair)
            object.reset();
    }
}

// A listener that is still running on the notifying thread while another thread destroys its object.
std::atomic<bool> g_slowListenerEntered{false};
std::atomic<bool> g_slowListenerEnded{false};

void SlowListener(CVlmMeshObject* object)
{
    g_slowListenerEntered = true;
    // Leaves the main thread time to reach the object's destruction while this call is still
    // running.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Reads the object, which must still be alive.
    object->UpdateBatchKey();
    // Set as the last step, so a true value means that the listener has finished with the object.
    g_slowListenerEnded = true;
}

TEST_F(MeshObjectTest, DestroyingAnObjectWhoseListenerRunsOnAnotherThreadWaitsForTheCall)
{
    // The flags are globals and would keep their values if the test were repeated in the same
    // process.
    g_slowListenerEntered = false;
    g_slowListenerEnded = false;
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(STestMeshDesc());
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type);
    type->AddListener(object.get(), &SlowListener);
    std::thread notifier([&type] { type->NotifyChanged(); });
    // Without this wait the object could be destroyed before the notification reached it; the
    // listener would then not run and there would be nothing to wait for.
    while (!g_slowListenerEntered)
        std::this_thread::yield();
    // The destructor removes the listener.
    object.reset();
    // Checked before the join. After it the flag would be true whether or not the destructor had
    // waited.
    EXPECT_TRUE(g_slowListenerEnded) << "the object went while its listener ran";
    notifier.join();
}

// A listener that removes itself once the other notifying thread is inside its call too.
std::atomic<int> g_selfRemovingEntered{0};
CVlmMeshType* g_selfRemovingType = nullptr;

void SelfRemovingListener(CVlmMeshObject* object)
{
    // Each call waits until two have entered, so both threads are inside the listener before
    // either begins to remove it.
    ++g_selfRemovingEntered;
    while (g_selfRemovingEntered < 2)
        std::this_thread::yield();
    // If a removal waited for all running calls, each thread would wait here for the other to
    // return. A listener that removes itself therefore must not wait for calls on other threads.
    g_selfRemovingType->RemoveListener(object);
}

TEST_F(MeshObjectTest, ListenersRemovingThemselvesOnTwoNotifyingThreadsNeverWaitForEachOther)
{
    g_selfRemovingEntered = 0;
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(STestMeshDesc());
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type);
    g_selfRemovingType = type.get();
    type->AddListener(object.get(), &SelfRemovingListener);
    std::atomic<int> ended{0};
    std::thread notifiers[2];
    for (std::thread& notifier : notifiers)
        notifier = std::thread(
            [&type, &ended]
            {
                type->NotifyChanged();
                ++ended;
            });
    // Polls up to a deadline because a join would hang along with the threads if they blocked each
    // other.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ended < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended < 2)
    {
        // Each waits for the other's call: leave them, and what they hold, to the process's end.
        for (std::thread& notifier : notifiers)
            notifier.detach();
        (void)type.release();
        (void)object.release();
        FAIL() << "the two notifying threads wait for each other";
    }
    for (std::thread& notifier : notifiers)
        notifier.join();
    EXPECT_EQ(g_selfRemovingEntered, 2);
    // A listener still registered would raise the count to 3. It would not spin, since the count
    // is already past 2.
    type->NotifyChanged();
    EXPECT_EQ(g_selfRemovingEntered, 2) << "removed";
}

TEST_F(MeshObjectTest, InstanceDataIsCopiedAndTrimmed)
{
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(STestMeshDesc());
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    object->SetInstanceData(bytes, 5);
    EXPECT_TRUE(object->HasInstanceData());
    ASSERT_EQ(object->GetInstanceData().GetSize(), 5);
    // No spare capacity: five bytes are kept for five given.
    EXPECT_EQ(object->GetInstanceData().GetCapacity(), 5);
    EXPECT_EQ(object->GetInstanceData()[4], 5);
    // A size of 0 clears the data even though the pointer is valid.
    object->SetInstanceData(bytes, 0);
    EXPECT_TRUE(object->GetInstanceData().IsEmpty());
    EXPECT_FALSE(object->HasInstanceData());
}

} // namespace
