// The pass entry points and the Mesh debug overlays on the recording null back end: the sub-pass
// enable list, the drawn-object list, level-of-detail colours, labels through the text hook, and the
// collision and skeleton lines.
#include "tests/test_paths.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_graphics/vlm_mesh_draw.h"
#include "vlm_graphics/vlm_mesh_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace
{

// One call of the text hook. The strings are copied, so a record does not depend on how long the
// caller's text lives, and of the colour only its presence is kept.
struct SHookCall
{
    std::string text;
    std::string font;
    int32_t rect[4];
    int32_t size;
    bool colored;
};

// The hook is a free function without a context argument, so its calls are gathered in a global
// that has to be cleared between checks.
std::vector<SHookCall> g_hookCalls;

void RecordText(const CString& text, const char* font, const int32_t rect[4], int32_t size,
                const float* color)
{
    g_hookCalls.push_back({text.c_str(), font, {rect[0], rect[1], rect[2], rect[3]}, size, color != nullptr});
}

// A recording gfx system with the engine's shaders mounted; the camera looks from z = -10 along +z.
class MeshPassesTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        // The shader directory is mounted and the search path refreshed before the gfx system is
        // made and a test draws.
        MountVfsDirectory(SourcePath("/data/karvane"));
        RefreshVfsSearchPath();
        m_gfx = std::make_unique<CGfxSystemFixture>();
        // The aspect ratio of 1.5 matches the 480 by 320 screen used for the labels.
        camera.Init(1.0f, 1.5f, 0.1f, 100.0f);
        camera.position = CVector3f(0.0f, 0.0f, -10.0f);
        camera.target = CVector3f(0.0f, 0.0f, 0.0f);
        camera.up = CVector3f(0.0f, 1.0f, 0.0f);
        // The position, target and up vector are written as plain fields, so the update comes
        // after the last of them.
        camera.Update();
    }
    void TearDown() override
    {
        // The hook, its records and the switches are globals that would carry over into the next
        // test, so they are put back here.
        SetMeshDebugTextHook(nullptr);
        g_hookCalls.clear();
        g_meshScreenPercentageText = false;
        g_meshLodFade = true;
        // The collected frames and draw resources are let go while the objects and the gfx system
        // still exist.
        EndMeshCollectionFrames();
        Release3DDrawResources();
        // The objects go before the animation system that their states are registered with, and
        // while their types are still alive in m_types.
        m_objects.clear();
        ClearDesignatedAnimationSystem(m_system);
        delete m_system;
        m_gfx.reset();
        VfsTest::TearDown();
    }

    // The vector holds pointers, so the returned reference stays valid when more types are added.
    CVlmMeshType& AddType(const STestMeshDesc& desc)
    {
        m_types.push_back(MakeTestMeshType(desc));
        GiveTestMeshBuffers(*m_types.back(), {24}, 36);
        return *m_types.back();
    }

    CVlmMeshObject& AddObject(CVlmMeshType& type, float x = 0.0f)
    {
        m_objects.push_back(MakeTestMeshObject(type, x));
        // Marks the object as used in the current frame, which sampling of its animation depends
        // on.
        m_objects.back()->StampFrame();
        return *m_objects.back();
    }

    void OnRenderThread(const std::function<void()>& work)
    {
        // Waits for the task to finish. The work may therefore capture the test's locals by
        // reference, and its draws are recorded by the time this returns.
        PostRenderContextTask([&](CGfxRenderContext*) { work(); })->Wait();
    }

    // Valid only between SetUp and TearDown, since it reaches through m_gfx.
    CRecordingRenderContext& Recorder() { return *m_gfx->backEnd.recorder; }

    std::unique_ptr<CGfxSystemFixture> m_gfx;
    VlmAnimationSystem* m_system = VlmAnimationSystem::Create();
    std::vector<std::unique_ptr<CVlmMeshType>> m_types;
    // Declared after m_types, so the objects would also be destroyed first by the reverse order of
    // members.
    std::vector<std::unique_ptr<CVlmMeshObject>> m_objects;
    CCamera camera;
    // The middle is (240, 160), which is where a label for an object at the world's origin is
    // expected.
    const SMeshScreenSize screen{480, 320};
};

TEST_F(MeshPassesTest, ASubPassOutsideTheEnableListDrawsNoInstances)
{
    CVlmMeshType& type = AddType(STestMeshDesc());
    CVlmMeshObject& object = AddObject(type);
    // The 2 has to be the same in GetFlushData, StartCollect and the draw call, or the pass would
    // look at a frame without the instance.
    CFlushData& flushData = GetFlushData(2);
    CVlmArray<int> passes;
    passes.Add(g_meshSubPassOpaque);
    struct Case
    {
        bool enabled;
        size_t draws;
    };
    // The same instance is collected in both cases; only the enable list differs, so the draw
    // count depends on that list alone.
    for (const Case c : {Case{false, 0}, Case{true, 1}})
    {
        CVlmArray<uint8_t>& list = GetMeshSubPassEnableList();
        list.Clear();
        if (c.enabled)
            EnableMeshSubPass(g_meshSubPassOpaque);
        flushData.AddInstance(g_meshSubPassOpaque, SFlushInstance{&object, object.batchKey, 0, 1.0f});
        flushData.StartCollect(2, passes);
        OnRenderThread(
            [&]
            {
                Recorder().ClearRecords();
                DrawMeshOpaquePass(camera, screen, 2);
            });
        EXPECT_EQ(Recorder().draws.size(), c.draws) << c.enabled;
        // Empties the collected instances, so the second case counts its own draw and not a
        // leftover from the first.
        flushData.EndFrame();
    }
    // Indices outside the list count as disabled and are not used to read from it.
    EXPECT_FALSE(IsMeshSubPassEnabled(1000));
    EXPECT_FALSE(IsMeshSubPassEnabled(-1));
}

TEST_F(MeshPassesTest, LevelOfDetailColoursFollowBandsAndThresholds)
{
    STestMeshDesc desc;
    desc.subMeshCounts = {1, 1, 1};
    // Levels 1 and 2 begin below 0.5 and 0.2. Without percentages 0.6 thus gives level 0, 0.3
    // gives level 1 and 0.1 gives level 2.
    desc.thresholds = {0.0f, 0.5f, 0.2f};
    CVlmMeshType& type = AddType(desc);
    struct Case
    {
        bool percentage;
        float s;
        int index;
    };
    g_meshLodFade = true;
    g_meshLodFadeRange = 0.05f;
    // With percentages the index is not limited to the type's three levels: 0.009 gives 10, and
    // the smallest sizes give kMeshLodColorCount itself, so code using the index must allow for
    // that value.
    const Case cases[] = {{true, 0.30f, 1},
                          {true, 0.60f, 0},
                          {true, 0.0005f, kMeshLodColorCount},
                          {true, 0.0004f, kMeshLodColorCount},
                          {true, 0.009f, 10},
                          {false, 0.1f, 2},
                          {false, 0.3f, 1},
                          {false, 0.6f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GetMeshLodColorIndex(type, c.s, c.percentage), c.index) << c.percentage << " " << c.s;
    EXPECT_EQ(GetMeshLodColor(2)[2], 1.0f);
}

TEST_F(MeshPassesTest, CrossFadedObjectsAreListedOnceAndShadowOnlyOnesNot)
{
    CVlmMeshType& type = AddType(STestMeshDesc());
    CVlmMeshObject& fading = AddObject(type);
    CVlmMeshObject& shadowOnly = AddObject(type, 3.0f);
    CFlushData& flushData = GetFlushData(2);
    // The object enters the opaque pass twice, for levels 0 and 1 with fades whose sizes add up to
    // 1 (0.4 and -0.6), and the transparent pass once. Three instances must still give one entry
    // in the list.
    flushData.AddInstance(g_meshSubPassOpaque, SFlushInstance{&fading, 0, 0, 0.4f});
    flushData.AddInstance(g_meshSubPassOpaque, SFlushInstance{&fading, 0, 1, -0.6f});
    flushData.AddInstance(g_meshSubPassTransparent, SFlushInstance{&fading, 0, 0, 1.0f});
    flushData.AddInstance(g_meshSubPassShadows, SFlushInstance{&shadowOnly, 0, 0, 1.0f});
    const CVlmArray<CVlmMeshObject*>& list = CollectDrawnMeshObjects(flushData);
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0], &fading);
    flushData.EndFrame();
    EXPECT_TRUE(CollectDrawnMeshObjects(flushData).IsEmpty());
}

TEST_F(MeshPassesTest, LabelsNeedTheHookAndSitAtTheProjectedCentre)
{
    STestMeshDesc desc;
    desc.size = 0.5f;
    CVlmMeshType& type = AddType(desc);
    CVlmMeshObject& object = AddObject(type);
    CVlmArray<CVlmMeshObject*> list;
    list.Add(&object);
    g_meshScreenPercentageText = true;
    // Without a hook: the sphere only.
    OnRenderThread(
        [&]
        {
            Recorder().ClearRecords();
            DrawMeshLodOverlay(screen, camera, list, true);
        });
    ASSERT_EQ(Recorder().draws.size(), 1u);
    // The vertices of one sphere outline; the test of the bounding volumes expects the same
    // number.
    EXPECT_EQ(Recorder().draws[0].count, 150u);
    EXPECT_TRUE(g_hookCalls.empty());

    // Distance 10, radius 0.5, field of view 1: s = 0.5 / (10 tan 0.5).
    SetMeshDebugTextHook(RecordText);
    // Set to 1 so that the expected s needs no extra factor.
    g_meshLodBias = 1.0f;
    // tan 0.5 is about 0.5463, so s is about 0.0915 and the label reads "9.15%".
    const float s = 0.5f / (10.0f * std::tan(0.5f));
    char expected[32];
    std::snprintf(expected, sizeof(expected), "%.2f%%", s * 100.0f);
    OnRenderThread([&] { DrawMeshLodOverlay(screen, camera, list, true); });
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_EQ(g_hookCalls[0].text, expected);
    EXPECT_EQ(g_hookCalls[0].font, "Debug");
    EXPECT_EQ(g_hookCalls[0].size, 14);
    EXPECT_TRUE(g_hookCalls[0].colored);
    const int32_t lodRect[4] = {240, 160, 500, 50};
    EXPECT_EQ(std::memcmp(g_hookCalls[0].rect, lodRect, sizeof(lodRect)), 0);

    g_hookCalls.clear();
    OnRenderThread([&] { DrawMeshNameOverlay(screen, camera, true, false, list); });
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_EQ(g_hookCalls[0].text, "testmesh");
    EXPECT_FALSE(g_hookCalls[0].colored);
    // The two overlays fill the rectangle differently. Here the last two values are the corner
    // plus an extent, 240 + 500 = 740 and 160 + 50 = 210; the level-of-detail label passes 500 and
    // 50 as they are.
    const int32_t nameRect[4] = {240, 160, 740, 210};
    EXPECT_EQ(std::memcmp(g_hookCalls[0].rect, nameRect, sizeof(nameRect)), 0);
}

TEST_F(MeshPassesTest, APointOnTheCameraPlaneIsNotLabelled)
{
    STestMeshDesc desc;
    desc.size = 0.5f;
    CVlmMeshType& type = AddType(desc);
    SetMeshDebugTextHook(RecordText);
    g_meshScreenPercentageText = true;
    // Beside the camera, on its plane z = -10 (clip w 0), and in front of it.
    struct Case
    {
        float z;
        size_t labels;
    };
    for (const Case c : {Case{-10.0f, 0}, Case{0.0f, 1}})
    {
        // Placed at x = 1, so that in the first case the object is beside the camera and not at
        // its very position.
        CVlmMeshObject& object = AddObject(type, 1.0f);
        object.transform.m[3][2] = c.z;
        CVlmArray<CVlmMeshObject*> list;
        list.Add(&object);
        // Both overlays write to the same records, so these are cleared before each to count its
        // labels alone.
        g_hookCalls.clear();
        OnRenderThread([&] { DrawMeshNameOverlay(screen, camera, true, false, list); });
        EXPECT_EQ(g_hookCalls.size(), c.labels) << c.z;
        g_hookCalls.clear();
        OnRenderThread([&] { DrawMeshLodOverlay(screen, camera, list, true); });
        EXPECT_EQ(g_hookCalls.size(), c.labels) << c.z;
    }
}

// The line vertices of the last map, as (x, y, z) points.
std::vector<std::array<float, 3>> MappedPoints(const CRecordingRenderContext& recorder)
{
    std::vector<std::array<float, 3>> points;
    // A vertex takes 16 bytes: three floats of position, then 4 bytes that are skipped here. An
    // incomplete vertex at the end is left out.
    for (size_t at = 0; at + 16 <= recorder.mapMemory.size(); at += 16)
    {
        std::array<float, 3> p;
        // Copied byte by byte, since the mapped memory is a plain byte buffer and is not read as
        // floats in place.
        std::memcpy(p.data(), recorder.mapMemory.data() + at, 12);
        points.push_back(p);
    }
    return points;
}

TEST_F(MeshPassesTest, CollisionTrianglesGiveTheirThreeEdges)
{
    STestMeshDesc desc;
    desc.collisionVertices = {CVector3f(0, 0, 0), CVector3f(1, 0, 0), CVector3f(0, 1, 0)};
    desc.collisionIndices = {0, 1, 2};
    CVlmMeshType& type = AddType(desc);
    CVlmMeshObject& object = AddObject(type, 5.0f);
    CVlmArray<CVlmMeshObject*> list;
    list.Add(&object);
    OnRenderThread([&] { DrawMeshBoundsOverlay(camera, false, true, list); });
    using P = std::array<float, 3>;
    // Each edge is a pair of points, in the order 0-1, 1-2, 2-0, so one triangle gives six. The
    // object's x = 5 is already added: the lines are in world space.
    const std::vector<P> expected = {P{5, 0, 0}, P{6, 0, 0}, P{6, 0, 0}, P{5, 1, 0}, P{5, 1, 0}, P{5, 0, 0}};
    EXPECT_EQ(MappedPoints(Recorder()), expected);
}

TEST_F(MeshPassesTest, BoundingVolumesDrawThreeBoxesAndTheSphere)
{
    CVlmMeshType& type = AddType(STestMeshDesc());
    CVlmMeshObject& object = AddObject(type);
    CVlmArray<CVlmMeshObject*> list;
    list.Add(&object);
    OnRenderThread(
        [&]
        {
            Recorder().ClearRecords();
            DrawMeshBoundsOverlay(camera, true, false, list);
        });
    ASSERT_EQ(Recorder().draws.size(), 4u);
    // A box has 12 edges with two ends each, which makes 24 vertices.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Recorder().draws[i].count, 24u);
    EXPECT_EQ(Recorder().draws[3].count, 150u);
    // The sphere's colour travels in its constants: (5, 13, 255) as floats.
    const std::vector<uint8_t>& block = Recorder().constantUpdates.back().bytes;
    float colour[4];
    // The colour starts 16 bytes into the block. The last update is the sphere's because the
    // sphere is drawn after the boxes.
    std::memcpy(colour, block.data() + 16, sizeof(colour));
    EXPECT_FLOAT_EQ(colour[1], 13.0f / 255.0f);
}

TEST_F(MeshPassesTest, BonesJoinChildrenToParentsButNotTheRoot)
{
    // A chain of three joints, one unit apart.
    std::vector<SJointRow> rows(3);
    // Starts at 1 so that joint 0 keeps its default row and serves as the root.
    for (int j = 1; j < 3; ++j)
    {
        rows[j].parent = j - 1;
        rows[j].translation = CVector3f(0, 1, 0);
    }
    CTestSkeleton skeleton(rows);
    STestMeshDesc desc;
    desc.skeleton = skeleton.Get();
    CVlmMeshType& type = AddType(desc);
    CVlmMeshObject& object = AddObject(type);
    ASSERT_TRUE(object.animationState && object.animationState->jointMatrices);
    // The bind pose: joint j at height j.
    for (int j = 0; j < 3; ++j)
        object.animationState->jointMatrices[j].m[3][1] = float(j);
    CVlmArray<CVlmMeshObject*> list;
    list.Add(&object);
    OnRenderThread(
        [&]
        {
            Recorder().ClearRecords();
            DrawMeshSkeletonOverlay(camera, list);
        });
    // Three axes per joint, then two bones.
    ASSERT_EQ(Recorder().draws.size(), 2u);
    // Three joints with three axes of two points each, 18 in all. The root has axes but no bone,
    // so the second draw has two lines and 4 points.
    EXPECT_EQ(Recorder().draws[0].count, 3u * 3u * 2u);
    EXPECT_EQ(Recorder().draws[1].count, 2u * 2u);
    using P = std::array<float, 3>;
    // Child first, then parent, for joints 1 and 2. The bones are drawn last, so the last mapped
    // memory holds them and not the axes.
    const std::vector<P> bones = {P{0, 1, 0}, P{0, 0, 0}, P{0, 2, 0}, P{0, 1, 0}};
    const std::vector<P> points = MappedPoints(Recorder());
    // Stops the test on a wrong count, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(points.size(), bones.size());
    for (size_t i = 0; i < bones.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(points[i][c], bones[i][c], 1e-5f) << i;
}

} // namespace
