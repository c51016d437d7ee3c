// Drawing of collected mesh passes on the recording null back end: chunk uploads, draw state
// binding, single draws of parametric types, mesh batches, strips and the normals overlay.
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_graphics/vlm_mesh_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace
{

// A gfx system on the recording back end with code-built meshes; the drawing runs on the render
// thread.
class MeshDrawTest : public testing::Test
{
protected:
    // The instancing switch is global and one test turns it off, so it is turned back on here for
    // whichever test runs next.
    ~MeshDrawTest() override
    {
        g_meshInstancingEnabled = true;
        // Runs in the destructor body because members die only after it: m_gfx still exists while
        // the draw resources are let go.
        ReleaseMeshDrawResources();
        // Emptied by hand so that the objects are gone before the animation system is deleted;
        // left to member destruction they would outlive it.
        m_objects.clear();
        ClearDesignatedAnimationSystem(m_system);
        delete m_system;
    }

    // Gives every sub-mesh 36 indices and takes the vertex counts from the caller, one per
    // sub-mesh. The returned reference survives later AddType calls, because growing the vector
    // moves only the owning pointers.
    CVlmMeshType& AddType(const STestMeshDesc& desc, const std::vector<int>& vertexCounts = {24})
    {
        m_types.push_back(MakeTestMeshType(desc));
        GiveTestMeshBuffers(*m_types.back(), vertexCounts, 36);
        return *m_types.back();
    }

    // Builds the flush instance directly instead of going through Submit, so no level choice or
    // visibility test takes part: the entry has level 0, full fade and the plain batch key for
    // sorting.
    CVlmMeshObject& AddObject(CVlmMeshType& type)
    {
        m_objects.push_back(MakeTestMeshObject(type));
        CVlmMeshObject& object = *m_objects.back();
        object.StampFrame();
        instances.Add(SFlushInstance{&object, object.batchKey, 0, 1.0f});
        return object;
    }

    // Wait blocks until the task has run, which keeps the captured references valid and lets the
    // test thread read the recorder afterwards.
    void OnRenderThread(const std::function<void(CGfxRenderContext&)>& work)
    {
        PostRenderContextTask([&](CGfxRenderContext* context) { work(*context); })->Wait();
    }

    // Collected and drawn; the recorder then holds what the drawing sent.
    void CollectAndDraw()
    {
        data.Collect(instances, 0, g_meshSubPassOpaque);
        Draw();
    }

    void Draw()
    {
        OnRenderThread(
            [&](CGfxRenderContext&)
            {
                // Cleared on the render thread just before drawing, so that the records hold
                // nothing from creating buffers or from an earlier draw.
                Recorder().ClearRecords();
                data.DrawInstances(0, g_meshSubPassOpaque);
            });
    }

    CRecordingRenderContext& Recorder() { return *m_gfx.backEnd.recorder; }

    // The updates of one buffer, in order.
    std::vector<std::vector<uint8_t>> UpdatesOf(const CGfxConstantBuffer* buffer)
    {
        // Holds copies of the bytes in recording order, so the result stays usable after the
        // records are cleared.
        std::vector<std::vector<uint8_t>> result;
        for (const auto& update : Recorder().constantUpdates)
            if (update.buffer == buffer)
                result.push_back(update.bytes);
        return result;
    }

    // Declared first, so it is constructed before and destroyed after the meshes and draw data
    // that use its resources.
    CGfxSystemFixture m_gfx;
    VlmAnimationSystem* m_system = VlmAnimationSystem::Create();
    std::vector<std::unique_ptr<CVlmMeshType>> m_types;
    std::vector<std::unique_ptr<CVlmMeshObject>> m_objects;
    // Entries point at objects owned by m_objects and do not keep them alive.
    CVlmArray<SFlushInstance> instances;
    SFlushDrawData data;
};

TEST_F(MeshDrawTest, DrawCallsOfChunkZeroUploadEachPoolOnce)
{
    STestMeshDesc desc;
    desc.subMeshCounts = {2};
    CVlmMeshType& type = AddType(desc, {24, 8});
    // Five objects of one type share a batch key, so they merge into one instanced draw for each
    // of the two sub-meshes, giving two draw calls instead of ten.
    for (int i = 0; i < 5; ++i)
        AddObject(type);
    CollectAndDraw();
    ASSERT_EQ(data.drawCalls.GetSize(), 2);
    SMeshDrawResources* resources = GetMeshDrawResources();
    ASSERT_TRUE(resources);
    // One stream chunk of five entries: one write-discard map from 0 of 5 x 4 bytes.
    ASSERT_EQ(Recorder().maps.size(), 1u);
    EXPECT_EQ(Recorder().maps[0].byteOffset, 0u);
    EXPECT_EQ(Recorder().maps[0].byteSize, 20u);
    EXPECT_EQ(Recorder().maps[0].mode, GFX_MAP_WRITE_DISCARD);
    EXPECT_EQ(UpdatesOf(resources->instanceConstants.Get()).size(), 1u);
    // No skinned instance: the empty joint chunk uploads nothing.
    EXPECT_TRUE(UpdatesOf(resources->jointMatrices.Get()).empty());
    ASSERT_EQ(Recorder().draws.size(), 2u);
    for (const CRecordingRenderContext::SDraw& draw : Recorder().draws)
    {
        EXPECT_EQ(draw.count, 36u);
        EXPECT_EQ(draw.instanceCount, 5u);
    }
    EXPECT_EQ(m_gfx.backEnd.recorder->m_statistics.drawCalls, 2u);
    // 36 indices make 12 triangles; two draws of five instances each give 2 x 12 x 5 = 120
    // primitives.
    EXPECT_EQ(m_gfx.backEnd.recorder->m_statistics.primitives, 2u * 12u * 5u);
}

TEST_F(MeshDrawTest, BindingRebindsOnlyWhatChanged)
{
    STestMeshDesc desc;
    CVlmMeshType& type = AddType(desc, {24});
    const SMeshSubMesh* subMesh = &type.lodLevels[0][0];
    const CVlmPtr<CGfxEffect> first = MakeTestEffect();
    const CVlmPtr<CGfxEffect> second = MakeTestEffect();
    const CVlmPtr<CGfxTexture> texture = MakeTestTexture();
    CVlmArray<CGfxTexture*> textures;
    textures.Add(texture.Get());
    const CVlmArray<CGfxTexture*> noCustom;
    OnRenderThread(
        [&](CGfxRenderContext& context)
        {
            // Starts out empty, so the first bind has to set everything. Each bind also stores the
            // new state here, and the next one compares against it.
            SMeshDrawState previous;
            uint32_t indexCount = 0;
            SMeshDrawState withTexture{subMesh, first.Get(), 1, 0, 0, 0};
            BindMeshDrawState(context, textures, noCustom, previous, withTexture, indexCount);
            EXPECT_EQ(indexCount, 36u);
            EXPECT_EQ(context.m_textures[g_namedTextureVlmTexture], texture.Get());
            // The recorder is not cleared between the two binds, so the counts after the first one
            // serve as the baseline for the second.
            const int indexBinds =
                int(std::count(Recorder().calls.begin(), Recorder().calls.end(), "SetIndexBuffer"));
            const size_t vertexBinds = Recorder().vertexBindings.size();

            // Same sub-mesh, other effect, no textures: only the effect is applied; the index count
            // and the texture bindings stay.
            indexCount = 777;
            // Put in place again right before the second bind, so the check at the end shows that
            // a state without textures leaves the slot as it was.
            context.m_textures[g_namedTextureVlmTexture] = texture.Get();
            const SMeshDrawState noTextures{subMesh, second.Get(), 0, 0, 0, 0};
            BindMeshDrawState(context, textures, noCustom, previous, noTextures, indexCount);
            // 777 is a marker: had the index buffer been bound again, the count would have gone
            // back to the sub-mesh's 36.
            EXPECT_EQ(indexCount, 777u);
            EXPECT_EQ(std::count(Recorder().calls.begin(), Recorder().calls.end(), "SetIndexBuffer"),
                      indexBinds);
            EXPECT_EQ(Recorder().vertexBindings.size(), vertexBinds);
            EXPECT_EQ(previous.effect, second.Get());
            EXPECT_EQ(context.m_textures[g_namedTextureVlmTexture], texture.Get());
        });
}

TEST_F(MeshDrawTest, SingleDrawsOfAParametricTypeWriteVertexOffsetsAndZeroBlocksOnce)
{
    // With instancing off, Collect puts these objects into singleDraws; the fixture's destructor
    // turns it on again.
    g_meshInstancingEnabled = false;
    STestMeshDesc parametricDesc;
    parametricDesc.name = "parametric";
    parametricDesc.subMeshCounts = {3};
    parametricDesc.parameterCount = 1;
    CVlmMeshType& parametric = AddType(parametricDesc, {100, 50, 20});
    CVlmMeshType& plain = AddType(STestMeshDesc(), {24});
    CVlmMeshObject& p = AddObject(parametric);
    // Filled with 7 in every byte, so the object's own block can't be mistaken for the neutral
    // block of zeros.
    p.constantBlock = std::make_unique<uint8_t[]>(kMeshConstantBlockSize);
    std::memset(p.constantBlock.get(), 7, kMeshConstantBlockSize);
    CVlmMeshObject& a = AddObject(plain);
    CVlmMeshObject& b = AddObject(plain);
    data.Collect(instances, 0, g_meshSubPassOpaque);
    // The order the test means: the parametric one, then the two plain ones.
    ASSERT_EQ(data.singleDraws.GetSize(), 3);
    const CVlmMeshObject* order[3] = {&p, &a, &b};
    // Sorts by position in the order array. This has to happen between Collect and Draw, which is
    // why CollectAndDraw is not used here.
    std::sort(data.singleDraws.begin(), data.singleDraws.end(),
              [&](const SFlushSingleDraw& x, const SFlushSingleDraw& y)
              { return std::find(order, order + 3, x.object) < std::find(order, order + 3, y.object); });
    Draw();
    SMeshDrawResources* resources = GetMeshDrawResources();
    std::vector<uint32_t> offsets;
    for (const std::vector<uint8_t>& bytes : UpdatesOf(resources->vertexOffset.Get()))
    {
        ASSERT_EQ(bytes.size(), 4u);
        uint32_t offset = 0;
        // Copied out because a byte vector's data can't simply be read as a uint32_t.
        std::memcpy(&offset, bytes.data(), 4);
        offsets.push_back(offset);
    }
    // Each offset is the sum of the vertex counts before it: 0, then 100, then 100 + 50 = 150. The
    // last count, 20, starts no further sub-mesh, and the two plain draws write no offset at all.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 100, 150}));
    // The neutral block at the start, the object's own block, the neutral block after the
    // parametric draw, and nothing between the two plain draws.
    const std::vector<std::vector<uint8_t>> blocks = UpdatesOf(resources->parameterConstants.Get());
    ASSERT_EQ(blocks.size(), 3u);
    const std::vector<uint8_t> zero(kMeshConstantBlockSize, 0);
    EXPECT_EQ(blocks[0], zero);
    EXPECT_EQ(blocks[1], std::vector<uint8_t>(kMeshConstantBlockSize, 7));
    EXPECT_EQ(blocks[2], zero);
    // Three sub-meshes of the parametric object plus one for each plain object make five draws.
    ASSERT_EQ(Recorder().draws.size(), 5u);
    for (const CRecordingRenderContext::SDraw& draw : Recorder().draws)
        EXPECT_EQ(draw.instanceCount, 1u);
}

// Instance bytes with a vertex slot and stride, and the type's own materials.
class CTestBatchSource : public IMeshBatchSource
{
public:
    // Keeps only a reference, so the mesh type has to outlive the source.
    explicit CTestBatchSource(const CVlmMeshType& type) : m_type(type) {}
    // Points at the material inside the level's first sub-mesh. That is one material, not an
    // array, which suits the single sub-mesh type used below.
    const SMeshMaterial* GetMaterials(int lod) const override { return &m_type.lodLevels[lod][0].material; }
    uint32_t GetVertexSlot() const override { return 4; }
    uint32_t GetInstanceStride() const override { return 32; }

private:
    const CVlmMeshType& m_type;
};

TEST_F(MeshDrawTest, BatchesMapEachRangeOnceAndAnEmptyListSetsNothing)
{
    CVlmMeshType& type = AddType(STestMeshDesc(), {24});
    CTestBatchSource source(type);
    SMeshBatchTable table;
    OnRenderThread(
        [&](CGfxRenderContext& context)
        {
            // Taken before the draw and compared after it, because the context may already have
            // counted state calls during setup.
            const uint32_t stateCalls = context.GetStatistics().stateCalls;
            Recorder().ClearRecords();
            // The table has no entry lists at all here, so the draw must cope with a sub-pass
            // index beyond the end of the lists.
            DrawMeshBatches(table, 0, g_meshSubPassOpaque);
            EXPECT_TRUE(Recorder().calls.empty());
            EXPECT_EQ(context.GetStatistics().stateCalls, stateCalls);
        });

    table.groups.Resize(1);
    SMeshBatchGroup& group = table.groups[0];
    // Room for three instances of 32 bytes: two in the closed range of 64 bytes and one in the
    // pending 32.
    group.bytes.Resize(96);
    group.ranges.Add(SFlushChunkRange{0, 64});
    // Still pending: closed by the draw as range 1.
    group.pendingFirst = 64;
    group.pendingCount = 32;
    // The lists are indexed by sub-pass, so the array needs one more element than the index used.
    table.entryLists.Resize(g_meshSubPassOpaque + 1);
    CVlmArray<SMeshBatchEntry>& entries = table.entryLists[g_meshSubPassOpaque];
    // The first two entries read range 0 at instances 0 and 1, the third reads range 1 at instance
    // 0. Three draws therefore need only two maps.
    entries.Add(SMeshBatchEntry{&type, &source, 0, 0, 0, 0, 1});
    entries.Add(SMeshBatchEntry{&type, &source, 0, 0, 0, 1, 1});
    entries.Add(SMeshBatchEntry{&type, &source, 0, 0, 1, 0, 1});
    OnRenderThread(
        [&](CGfxRenderContext&)
        {
            Recorder().ClearRecords();
            DrawMeshBatches(table, 0, g_meshSubPassOpaque);
        });
    ASSERT_EQ(group.ranges.GetSize(), 2);
    EXPECT_EQ(group.ranges[1].first, 64);
    ASSERT_EQ(Recorder().maps.size(), 2u);
    EXPECT_EQ(Recorder().maps[0].byteSize, 64u);
    EXPECT_EQ(Recorder().maps[1].byteSize, 32u);
    ASSERT_EQ(Recorder().draws.size(), 3u);
    EXPECT_EQ(Recorder().draws[1].firstInstance, 1u);
    const auto slot4 =
        std::find_if(Recorder().vertexBindings.begin(), Recorder().vertexBindings.end(),
                     [](const CRecordingRenderContext::SVertexBinding& b) { return b.slot == 4; });
    ASSERT_NE(slot4, Recorder().vertexBindings.end());
    EXPECT_EQ(slot4->stride, 32u);

    // Ending the frame empties the lists and ranges but keeps the outer arrays at their size, so
    // they can still be indexed below.
    table.EndFrame();
    EXPECT_TRUE(table.entryLists[g_meshSubPassOpaque].IsEmpty());
    EXPECT_TRUE(group.ranges.IsEmpty());
    EXPECT_EQ(group.pendingCount, 0);
}

// A free function can't capture test state, so the count is kept here and reset before the draw.
int g_positionCalls = 0;

// Returns the anchor as x, so the uploaded constants show which object the position was asked for.
void CountPositions(uint32_t anchor, float& x, float& y, float& z)
{
    ++g_positionCalls;
    x = float(anchor);
    y = 2.0f;
    z = 3.0f;
}

TEST_F(MeshDrawTest, StripsSkipInvisibleObjectsAndThoseWithoutBuffer)
{
    CVlmStripType type;
    type.effect = MakeTestEffect();
    type.groupValue = 0.5f;
    // 160 bytes at a stride of 16 hold 10 vertices, the count expected of the draw.
    CVlmPtr<CGfxVertexBuffer> buffer = m_gfx.Gfx()->CreateVertexBuffer({160, 16, 0, 0}, nullptr, 0);
    CVlmStripObject drawn(&type), hidden(&type), empty(&type);
    drawn.vertexBuffer = buffer;
    drawn.anchor = 9;
    drawn.value = 0.25f;
    hidden.vertexBuffer = buffer;
    hidden.flags &= ~CVlm3DObject::kFlagVisible;
    const CCamera camera;
    // The hidden strip goes in first, so drawing merely the first entry of the list would not
    // pass.
    for (CVlmStripObject* object : {&hidden, &drawn, &empty})
        object->Submit(1, camera);
    SetStripPositionCallback(CountPositions);
    g_positionCalls = 0;
    OnRenderThread(
        [&](CGfxRenderContext&)
        {
            Recorder().ClearRecords();
            DrawStripObjects(1);
        });
    // The list and the callback are global, so both are reset before another test can see them.
    ClearStripList(1);
    SetStripPositionCallback(nullptr);
    // One call for three submitted strips: the position is asked for only when a strip is really
    // drawn.
    EXPECT_EQ(g_positionCalls, 1);
    ASSERT_EQ(Recorder().draws.size(), 1u);
    EXPECT_EQ(Recorder().draws[0].count, 10u);
    // Layout of the upload: the callback's position with x = anchor 9, then the object's value,
    // then the type's group value, 20 bytes in all.
    const float expected[5] = {9.0f, 2.0f, 3.0f, 0.25f, 0.5f};
    const std::vector<std::vector<uint8_t>> constants =
        UpdatesOf(GetMeshDrawResources()->stripConstants.Get());
    ASSERT_EQ(constants.size(), 1u);
    ASSERT_EQ(constants[0].size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(constants[0].data(), expected, sizeof(expected)), 0);
}

TEST_F(MeshDrawTest, NormalsDrawOneLinePerVertex)
{
    STestMeshDesc desc;
    desc.subMeshCounts = {2};
    CVlmMeshType& type = AddType(desc, {24, 7});
    type.normalsEffect = MakeTestEffect();
    AddObject(type);
    AddObject(type);
    data.CollectNormals(instances);
    OnRenderThread(
        [&](CGfxRenderContext&)
        {
            Recorder().ClearRecords();
            data.DrawNormals();
        });
    std::vector<uint32_t> instanceCounts;
    for (const CRecordingRenderContext::SDraw& draw : Recorder().draws)
    {
        // Each line is two indices, and the instance count stands for the vertices of the
        // sub-mesh.
        EXPECT_EQ(draw.count, 2u);
        instanceCounts.push_back(draw.instanceCount);
    }
    // Sorted because the order of the draws is not part of the check. Two objects with sub-meshes
    // of 24 and 7 vertices give four draws; objects are not merged, since instancing already runs
    // over the vertices.
    std::sort(instanceCounts.begin(), instanceCounts.end());
    EXPECT_EQ(instanceCounts, (std::vector<uint32_t>{7, 7, 24, 24}));
    EXPECT_EQ(Recorder().lastIndexBuffer, GetMeshDrawResources()->normalsLineIndices.Get());
}

} // namespace
