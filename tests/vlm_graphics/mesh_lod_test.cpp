// Level-of-detail choice and submission into the camera's collection slots.
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_graphics/vlm_mesh_flush.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Restores the tweakables and empties every camera's slots around each test.
class MeshLodTest : public testing::Test
{
protected:
    MeshLodTest()
    {
        // Slots are global for each camera, so whatever an earlier test left is dropped before
        // this one starts.
        EndMeshCollectionFrames();
        desc.subMeshCounts = {1, 1, 1};
        // A level is used below its own threshold: under 0.5 level 1 takes over from level 0, and
        // under 0.2 level 2 does.
        desc.thresholds = {0.0f, 0.5f, 0.2f};
        // A quarter turn of view: size over distance is the screen fraction itself.
        camera.fieldOfView = static_cast<float>(M_PI / 2);
    }
    ~MeshLodTest() override
    {
        g_meshLodFade = true;
        g_meshLodFadeRange = 0.05f;
        g_meshFlushOnly = false;
        EndMeshCollectionFrames();
    }

    // The object is 2 away and its size is s x 2, so size over distance comes out as s.
    SMeshLodChoice Choose(const CVlmMeshType& type, float s) const
    {
        const float camera[3] = {0, 0, 0};
        const float object[3] = {0, 0, 2};
        return type.SelectLod(camera, object, s * 2.0f, 1.0f);
    }

    // Returns the live array rather than a copy, so a reference taken once also shows later
    // submissions.
    static CVlmArray<SFlushInstance>& Slot(int camera, int subPass)
    {
        return GetFlushData(camera).GetPass(subPass).instances;
    }

    STestMeshDesc desc;
    CCamera camera;
};

TEST_F(MeshLodTest, ChoiceWalksFromTheCoarsestLevelWithAFadeBand)
{
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(desc);
    struct Case
    {
        bool fade;
        float s;
        SMeshLodChoice expected;
    };
    // With fading on, a value exactly on a threshold lies in the middle of the band: 0.2 gives
    // levels 1 and 2 at blend 0.5. With fading off, the threshold itself still belongs to the
    // finer level, so 0.2 gives level 1 and 0.19 level 2.
    const Case cases[] = {
        {true, 0.1f, {2, 2, 0.0f}},  {true, 0.3f, {1, 1, 0.0f}},  {true, 0.2f, {1, 2, 0.5f}},
        {true, 0.6f, {0, 0, 0.0f}},  {true, 0.5f, {0, 1, 0.5f}},  {false, 0.19f, {2, 2, 0.0f}},
        {false, 0.2f, {1, 1, 0.0f}}, {false, 0.3f, {1, 1, 0.0f}}, {false, 0.5f, {0, 0, 0.0f}},
    };
    for (const Case& c : cases)
    {
        g_meshLodFade = c.fade;
        const SMeshLodChoice choice = Choose(*type, c.s);
        EXPECT_EQ(choice.from, c.expected.from) << "s " << c.s << " fade " << c.fade;
        EXPECT_EQ(choice.to, c.expected.to) << "s " << c.s << " fade " << c.fade;
        EXPECT_NEAR(choice.blend, c.expected.blend, 1e-4f) << "s " << c.s << " fade " << c.fade;
    }
    // A camera at the object counts as 0.001 away.
    const float here[3] = {1, 1, 1};
    // 0.0001 / 0.001 = 0.1, which is below 0.2 and so picks the coarsest level; the clamp also
    // avoids a division by zero.
    const SMeshLodChoice close = type->SelectLod(here, here, 0.0001f, 1.0f);
    EXPECT_EQ(close.from, 2);
    EXPECT_EQ(close.to, 2);
}

TEST_F(MeshLodTest, BlendBandEmitsBothLevelsIntoEveryPassOfTheList)
{
    // At distance 1 a size of 0.2 sits exactly on level 2's threshold, in the middle of the fade
    // band.
    desc.size = 0.2f;
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(desc);
    for (std::vector<int32_t>& passes : type->passLists[1])
        passes = {g_meshSubPassOpaque, g_meshSubPassShadows};
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type, 0, 0, 1);
    object->Submit(1, camera);
    for (int subPass : {g_meshSubPassOpaque, g_meshSubPassShadows})
    {
        const CVlmArray<SFlushInstance>& slot = Slot(1, subPass);
        ASSERT_EQ(slot.GetSize(), 2) << subPass;
        EXPECT_EQ(slot[0].lod, 1);
        // The sign tells the two halves of a blend apart: negative for the finer level, positive
        // for the coarser one.
        EXPECT_NEAR(slot[0].fade, -0.5f, 1e-4f);
        // The level is hashed into the key, so the two levels of one mesh don't sort as the same
        // batch.
        EXPECT_EQ(slot[0].sortKey, CombineHash(object->batchKey, 1));
        EXPECT_EQ(slot[1].lod, 2);
        EXPECT_NEAR(slot[1].fade, 0.5f, 1e-4f);
        EXPECT_EQ(slot[1].sortKey, CombineHash(object->batchKey, 2));
        EXPECT_EQ(slot[1].object, object.get());
    }
    EXPECT_EQ(Slot(1, g_meshSubPassTransparent).GetSize(), 0);

    // A partly faded mesh never emits two.
    object->fade = 0.5f;
    // Empties the camera's slots, so the next count covers only the second submission.
    GetFlushData(1).EndFrame();
    object->Submit(1, camera);
    ASSERT_EQ(Slot(1, g_meshSubPassOpaque).GetSize(), 1);
    // The finer level of the pair is kept, and it carries the object's own fade instead of the
    // blend.
    EXPECT_EQ(Slot(1, g_meshSubPassOpaque)[0].lod, 1);
    EXPECT_FLOAT_EQ(Slot(1, g_meshSubPassOpaque)[0].fade, 0.5f);
}

TEST_F(MeshLodTest, SingleLevelMeshesSubmitTheirBatchKeyAndHiddenOnesNothing)
{
    STestMeshDesc single;
    std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(single);
    std::unique_ptr<CVlmMeshType> empty = MakeTestMeshType(single);
    empty->lodLevels.clear();
    std::unique_ptr<CVlmMeshObject> object = MakeTestMeshObject(*type, 0, 0, 5);
    std::unique_ptr<CVlmMeshObject> hidden = MakeTestMeshObject(*type);
    // The complement is an int after promotion, hence the cast back to the width of the flags.
    hidden->flags &= static_cast<uint8_t>(~CVlm3DObject::kFlagVisible);
    std::unique_ptr<CVlmMeshObject> faded = MakeTestMeshObject(*type);
    faded->fade = 0.0f;
    std::unique_ptr<CVlmMeshObject> levelless = MakeTestMeshObject(*empty);
    // Three of the four drop out, each for its own reason: not visible, fade of zero, and a type
    // without levels.
    for (CVlmMeshObject* o : {object.get(), hidden.get(), faded.get(), levelless.get()})
        o->Submit(0, camera);
    const CVlmArray<SFlushInstance>& slot = Slot(0, g_meshSubPassOpaque);
    ASSERT_EQ(slot.GetSize(), 1);
    EXPECT_EQ(slot[0].object, object.get());
    // With a single level the batch key is used as it is, without hashing in a level.
    EXPECT_EQ(slot[0].sortKey, object->batchKey);
    EXPECT_EQ(slot[0].lod, 0);

    // While the last collection is kept, nothing more is taken in.
    g_meshFlushOnly = true;
    object->Submit(0, camera);
    // Still one entry rather than two; the fixture's destructor clears the switch again.
    EXPECT_EQ(slot.GetSize(), 1);
}

} // namespace
