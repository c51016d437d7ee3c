// Collection of submitted mesh instances into chunked draw data: merging into instanced draw calls,
// single draws, chunk limits, instance constants, level lists, pass and shadow tests, and the job on
// the "Short Task" pool with its events.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_gfx2/gfx_named_index.h"
#include "vlm_graphics/vlm_mesh_flush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace
{

// Objects of code-built types and the instance list they make, collected on the calling thread.
class MeshCollectionTest : public testing::Test
{
protected:
    // Objects must go before the animation system is deleted. The types outlive them in any case,
    // because their vector is destroyed only after this body has run.
    ~MeshCollectionTest() override
    {
        // One test turns instancing off. The flag is global, so it is put back here for the tests
        // that follow.
        g_meshInstancingEnabled = true;
        // The objects' states are on the system's list.
        m_objects.clear();
        ClearDesignatedAnimationSystem(m_system);
        delete m_system;
    }

    // The returned reference stays valid when more types are added: the vector holds owning
    // pointers, so growth moves the pointers and not the types.
    CVlmMeshType& AddType(const STestMeshDesc& desc)
    {
        m_types.push_back(MakeTestMeshType(desc));
        return *m_types.back();
    }

    // Puts the object straight on the list that Collect reads, with its batch key as sort key and
    // a fade of 1. The level is taken as given, with no check against the type, so a test can ask
    // for one that the type lacks.
    CVlmMeshObject& AddObject(CVlmMeshType& type, int lod = 0)
    {
        m_objects.push_back(MakeTestMeshObject(type));
        CVlmMeshObject& object = *m_objects.back();
        object.StampFrame();
        instances.Add(SFlushInstance{&object, object.batchKey, lod, 1.0f});
        return object;
    }

    // Instances drawn by the draw calls, counted once per call.
    int CountDrawnInstances() const
    {
        int count = 0;
        for (const SFlushDrawCall& call : data.drawCalls)
            count += call.instanceCount;
        return count;
    }

    // Declared first, so it exists before any object is made.
    VlmAnimationSystem* m_system = VlmAnimationSystem::Create();
    std::vector<std::unique_ptr<CVlmMeshType>> m_types;
    std::vector<std::unique_ptr<CVlmMeshObject>> m_objects;
    CVlmArray<SFlushInstance> instances;
    SFlushDrawData data;
};

// Even with nothing to draw, each of the three pools ends with one range of count 0, so code that
// walks the ranges finds at least one.
TEST_F(MeshCollectionTest, EmptyListGivesThreeClosedEmptyChunks)
{
    data.Collect(instances, 0, g_meshSubPassOpaque);
    for (const CVlmArray<SFlushChunkRange>* ranges :
         {&data.jointRanges, &data.constantRanges, &data.streamRanges})
    {
        ASSERT_EQ(ranges->GetSize(), 1);
        EXPECT_EQ((*ranges)[0].count, 0);
    }
    EXPECT_TRUE(data.drawCalls.IsEmpty());
    EXPECT_TRUE(data.singleDraws.IsEmpty());
}

// Two equal instances of a type with two sub-meshes give two draw calls of two instances each, not
// four calls. Both calls read the same two stream entries, which is why firstInstance is 0 in
// each.
TEST_F(MeshCollectionTest, EqualInstancesShareOneDrawCallPerSubMesh)
{
    STestMeshDesc desc;
    desc.subMeshCounts = {2};
    CVlmMeshType& type = AddType(desc);
    AddObject(type);
    AddObject(type);
    data.Collect(instances, 0, g_meshSubPassOpaque);
    ASSERT_EQ(data.drawCalls.GetSize(), 2);
    for (int j = 0; j < 2; ++j)
    {
        const SFlushDrawCall& call = data.drawCalls[j];
        EXPECT_EQ(call.instanceCount, 2);
        EXPECT_EQ(call.firstInstance, 0);
        EXPECT_EQ(call.drawState.subMesh, &type.lodLevels[0][j]);
        EXPECT_EQ(call.drawState.effect, type.lodLevels[0][j].material.cameraEffects[0].resource.Get());
    }
    ASSERT_EQ(data.streamRanges.GetSize(), 1);
    EXPECT_EQ(data.streamRanges[0].count, 2);
    // Each instance: its world matrix, then fade and the three tuning values.
    EXPECT_EQ(data.streamPool[1].constantOffset, kFlushInstanceHeaderEntries);
    // The second instance starts at entry 5. Its matrix takes four entries, so its fade is the
    // first value of entry 5 + 4 = 9.
    EXPECT_FLOAT_EQ(data.constantPool[5 + 4].v[0], 1.0f);
    // Entry 0 opens the first instance's world matrix, and 1 is the first diagonal element of the
    // identity.
    EXPECT_FLOAT_EQ(data.constantPool[0].v[0], 1.0f);
}

// The list is plain, parametric, plain. The middle one is drawn singly but still takes stream
// entry 1, so the plain instances on both sides cannot share a call and the second call starts at
// entry 2.
TEST_F(MeshCollectionTest, ParametricOrUninstancedInstancesDrawSinglyAndBreakMerging)
{
    STestMeshDesc desc;
    CVlmMeshType& plain = AddType(desc);
    desc.parameterCount = 1;
    CVlmMeshType& parametric = AddType(desc);
    AddObject(plain);
    CVlmMeshObject& single = AddObject(parametric);
    AddObject(plain);
    data.Collect(instances, 0, g_meshSubPassOpaque);
    ASSERT_EQ(data.singleDraws.GetSize(), 1);
    // Collect follows the list in the order given. Sorting is a separate step, so instances that
    // could merge stay apart here.
    EXPECT_EQ(data.singleDraws[0].object, &single);
    EXPECT_EQ(data.singleDraws[0].streamIndex, 1);
    ASSERT_EQ(data.drawCalls.GetSize(), 2);
    EXPECT_EQ(data.drawCalls[0].instanceCount, 1);
    EXPECT_EQ(data.drawCalls[1].firstInstance, 2);

    g_meshInstancingEnabled = false;
    data.Collect(instances, 0, g_meshSubPassOpaque);
    // Collect starts afresh on the same object: the result is three single draws, not these three
    // added to the one from before.
    EXPECT_EQ(data.singleDraws.GetSize(), 3);
    EXPECT_TRUE(data.drawCalls.IsEmpty());
}

// One instance more than a stream chunk holds. The extra one opens chunk 1, and firstInstance
// counts from the start of its chunk, so it is 0 again.
TEST_F(MeshCollectionTest, FullStreamChunkOpensTheNextAtFirstInstanceZero)
{
    CVlmMeshType& type = AddType(STestMeshDesc());
    for (int i = 0; i < kFlushStreamChunkEntries + 1; ++i)
        AddObject(type);
    data.Collect(instances, 0, g_meshSubPassOpaque);
    ASSERT_EQ(data.streamRanges.GetSize(), 2);
    EXPECT_EQ(data.streamRanges[0].count, kFlushStreamChunkEntries);
    EXPECT_EQ(data.streamRanges[1].count, 1);
    const SFlushDrawCall& last = data.drawCalls[data.drawCalls.GetSize() - 1];
    EXPECT_EQ(last.streamChunk, 1);
    EXPECT_EQ(last.firstInstance, 0);
    EXPECT_EQ(last.instanceCount, 1);
    // The total has to be summed over the calls, because the smaller constant chunks split the
    // instances into several of them.
    EXPECT_EQ(CountDrawnInstances(), kFlushStreamChunkEntries + 1);
    // 819 instances of 5 entries fill a constant chunk; each chunk starts new draw calls.
    const int perChunk = kFlushConstantChunkEntries / kFlushInstanceHeaderEntries;
    // The integer division drops entries too few for a whole instance: an instance's constants are
    // not split over two chunks.
    EXPECT_EQ(data.drawCalls[0].instanceCount, perChunk);
    EXPECT_EQ(data.drawCalls[1].constantChunk, 1);
}

// The expected sizes are the 5 header entries plus the bytes rounded up to 16-byte entries: 17
// bytes take 2 and give 7, 32 bytes also give 7, and 33 bytes take 3 and give 8.
TEST_F(MeshCollectionTest, InstanceDataTakesWholeConstantEntries)
{
    struct Case
    {
        int bytes;
        int entries;
    };
    const Case cases[] = {{0, 5}, {17, 7}, {32, 7}, {33, 8}};
    CVlmMeshType& type = AddType(STestMeshDesc());
    for (const Case& c : cases)
    {
        // Only the list is emptied. The objects of earlier cases stay alive in the fixture, and
        // Collect no longer sees them.
        instances.Clear();
        std::vector<uint8_t> bytes(c.bytes);
        for (int i = 0; i < c.bytes; ++i)
            bytes[i] = static_cast<uint8_t>(i + 1);
        // The data may be set after the object is listed, since the list entry points at the
        // object and Collect reads it later.
        AddObject(type).SetInstanceData(bytes.data(), c.bytes);
        AddObject(type).SetInstanceData(bytes.data(), c.bytes);
        data.Collect(instances, 0, g_meshSubPassOpaque);
        // The second instance starts where the first one ends, so its offset is the size of one
        // instance.
        EXPECT_EQ(data.streamPool[1].constantOffset, c.entries) << c.bytes;
        EXPECT_EQ(data.constantRanges[0].count, 2 * c.entries) << c.bytes;
        if (c.bytes > 0)
        {
            // The second instance's data follows its own header. For 33 bytes that is entry 8 + 5
            // = 13.
            const uint8_t* copied = reinterpret_cast<const uint8_t*>(&data.constantPool[c.entries + 5]);
            // The bytes count up from 1, so the last one equals the length. Finding it in place
            // shows that the tail of a partly filled entry was copied too.
            EXPECT_EQ(copied[c.bytes - 1], c.bytes);
        }
    }
}

// The instance asks for level 0 of three, and the flag adds level 2 while level 1 is left out.
// Both calls read stream entry 0, so the constants are written once for the two draws.
TEST_F(MeshCollectionTest, LastLevelFlagAddsTheLastLevelOnTheSameStreamEntry)
{
    STestMeshDesc desc;
    desc.subMeshCounts = {1, 1, 1};
    desc.lastLevelFlag = true;
    CVlmMeshType& type = AddType(desc);
    AddObject(type, 0);
    data.Collect(instances, 0, g_meshSubPassOpaque);
    ASSERT_EQ(data.drawCalls.GetSize(), 2);
    EXPECT_EQ(data.drawCalls[0].drawState.subMesh, &type.lodLevels[0][0]);
    EXPECT_EQ(data.drawCalls[1].drawState.subMesh, &type.lodLevels[2][0]);
    EXPECT_EQ(data.streamPool.GetSize(), 1);
    for (const SFlushDrawCall& call : data.drawCalls)
        EXPECT_EQ(call.firstInstance, 0);
}

TEST_F(MeshCollectionTest, PassAndShadowTestsPickTheSubMeshes)
{
    STestMeshDesc desc;
    desc.subMeshCounts = {2};
    CVlmMeshType& type = AddType(desc);
    SMeshSubMesh& second = type.lodLevels[0][1];
    // Slot 0 belongs to camera 0, the one passed to Collect below. The first sub-mesh keeps the
    // opaque pass.
    second.material.cameraSubPasses[0] = g_meshSubPassTransparent;
    second.castShadow = false;
    AddObject(type);
    AddObject(type);
    data.Collect(instances, 0, g_meshSubPassOpaque);
    ASSERT_EQ(data.drawCalls.GetSize(), 1);
    EXPECT_EQ(data.drawCalls[0].drawState.subMesh, &type.lodLevels[0][0]);
    EXPECT_EQ(data.drawCalls[0].instanceCount, 2);
    // The instance list is the same as before. Only the sub-pass changes, and with it the sub-mesh
    // that is picked.
    data.Collect(instances, 0, g_meshSubPassTransparent);
    ASSERT_EQ(data.drawCalls.GetSize(), 1);
    EXPECT_EQ(data.drawCalls[0].drawState.subMesh, &second);

    // Shadows: the cast-shadow flag decides, and the effect is the shadow slot's.
    data.CollectShadows(instances);
    ASSERT_EQ(data.drawCalls.GetSize(), 1);
    EXPECT_EQ(data.drawCalls[0].drawState.subMesh, &type.lodLevels[0][0]);
    EXPECT_EQ(data.drawCalls[0].drawState.effect, type.lodLevels[0][0].material.shadowEffect.resource.Get());

    // Normals: every sub-mesh of every instance alone, with the type's normals effect.
    type.normalsEffect = MakeTestEffect();
    data.CollectNormals(instances);
    // Two instances of two sub-meshes give 2 x 2 = 4 calls, because nothing is merged here.
    ASSERT_EQ(data.drawCalls.GetSize(), 4);
    for (const SFlushDrawCall& call : data.drawCalls)
    {
        EXPECT_EQ(call.instanceCount, 1);
        EXPECT_EQ(call.drawState.effect, type.normalsEffect.Get());
        EXPECT_EQ(call.drawState.textureCount, 0);
    }
}

TEST_F(MeshCollectionTest, TexturesAndCustomTexturesAreListedPerDrawCall)
{
    CVlmMeshType& type = AddType(STestMeshDesc());
    const CVlmPtr<CGfxTexture> diffuse = MakeTestTexture();
    const CVlmPtr<CGfxTexture> custom = MakeTestTexture();
    // The texture goes into the type's material before the objects are made, and both objects are
    // drawn with it.
    type.lodLevels[0][0].material.textures.Add(diffuse);
    AddObject(type);
    // Slots 1 and 3 set: four listed, the nulls between included.
    CVlmMeshObject& decorated = AddObject(type);
    decorated.SetCustomTexture(1, custom.Get());
    decorated.SetCustomTexture(3, custom.Get());
    data.Collect(instances, 0, g_meshSubPassOpaque);
    // Equal sub-mesh, effect and textures merge, custom textures or not.
    ASSERT_EQ(data.drawCalls.GetSize(), 1);
    const SMeshDrawState& state = data.drawCalls[0].drawState;
    EXPECT_EQ(state.textureCount, 1);
    EXPECT_EQ(data.textures[state.textureStart], diffuse.Get());
    // A draw call takes its state from the first instance in it, and that one has no custom
    // textures. The second object's four entries are still in the list, but this call does not
    // refer to them.
    EXPECT_EQ(state.customTextureCount, 0);
    // The length follows the highest slot set: slot 3 gives four entries, numbered 0 to 3.
    ASSERT_EQ(data.customTextures.GetSize(), 4);
    EXPECT_EQ(data.customTextures[0], nullptr);
    EXPECT_EQ(data.customTextures[1], custom.Get());
    EXPECT_EQ(data.customTextures[3], custom.Get());

    // A material with another texture starts its own call.
    decorated.materials[0][0].textures[0] = custom;
    data.Collect(instances, 0, g_meshSubPassOpaque);
    ASSERT_EQ(data.drawCalls.GetSize(), 2);
    // The second object now opens its own call, so its four custom textures show up in the state.
    EXPECT_EQ(data.drawCalls[1].drawState.customTextureCount, 4);
}

// A chain of joints, as many as asked for, at the origin.
struct SSkinnedType
{
    explicit SSkinnedType(int joints) : skeleton(std::vector<SJointRow>(joints)) {}
    CTestSkeleton skeleton;
};

// A joint chunk of 1024 matrices holds 1024 / 64 = 16 instances, so the 17th opens a second chunk
// at offset 0 and has to start a new draw call. The stream chunk is not full and goes on, which is
// why that call's firstInstance is 16.
TEST_F(MeshCollectionTest, SkinnedInstancesFillJointChunksOf1024Matrices)
{
    SSkinnedType skinned(64);
    STestMeshDesc desc;
    desc.skeleton = skinned.skeleton.Get();
    CVlmMeshType& type = AddType(desc);
    for (int i = 0; i < 17; ++i)
        AddObject(type);
    // Marks the first joint of instance 1. In the pool that is matrix 64, where row 3, column 0 is
    // element 3 * 4 + 0 = 12.
    m_objects[1]->animationState->skinningMatrices[0].m[3][0] = 42.0f;
    data.Collect(instances, 0, g_meshSubPassOpaque);
    EXPECT_EQ(data.streamPool[1].jointOffset, 64);
    EXPECT_EQ(data.streamPool[16].jointOffset, 0);
    EXPECT_EQ(data.jointPool[64].m[12], 42.0f);
    ASSERT_EQ(data.jointRanges.GetSize(), 2);
    EXPECT_EQ(data.jointRanges[0].count, 1024);
    EXPECT_EQ(data.jointRanges[1].count, 64);
    ASSERT_EQ(data.drawCalls.GetSize(), 2);
    EXPECT_EQ(data.drawCalls[0].instanceCount, 16);
    EXPECT_EQ(data.drawCalls[1].jointChunk, 1);
    EXPECT_EQ(data.drawCalls[1].firstInstance, 16);

    // An object skinned by another takes the source's matrices.
    int count = 0;
    // The second object's own animation state stays as it was. Only the lookup of its matrices is
    // redirected to the source.
    m_objects[2]->skeletonSource = m_objects[1].get();
    EXPECT_EQ(GetRootSkinningMatrices(m_objects[2].get(), count),
              m_objects[1]->animationState->skinningMatrices);
    EXPECT_EQ(count, 64);
}

// One matrix more than a chunk holds, or too many bytes of instance data, leaves the instance out
// of the draw calls. The instances around it must be drawn as if it were not there.
TEST_F(MeshCollectionTest, InstanceTooLargeForAChunkIsLeftOutWithOneError)
{
    CLogCapture log;
    CVlmMeshType& normal = AddType(STestMeshDesc());
    SSkinnedType huge(1025);
    STestMeshDesc desc;
    desc.name = "giant";
    desc.skeleton = huge.skeleton.Get();
    CVlmMeshType& giant = AddType(desc);
    // The refused instances stand between two normal ones, so going on after a refusal is covered
    // as well.
    AddObject(normal);
    AddObject(giant);
    AddObject(giant);
    AddObject(normal);
    // 65 KB of instance data does not fit one constant chunk either.
    STestMeshDesc bulkyDesc;
    bulkyDesc.name = "bulky";
    CVlmMeshType& bulky = AddType(bulkyDesc);
    const std::vector<uint8_t> bytes(65 * 1024);
    AddObject(bulky).SetInstanceData(bytes.data(), static_cast<int>(bytes.size()));
    // The second round repeats the refusals, to show that the error is not logged once per frame.
    for (int frame = 0; frame < 2; ++frame)
        data.Collect(instances, 0, g_meshSubPassOpaque);
    EXPECT_EQ(CountDrawnInstances(), 2);
    // A refused instance leaves no stream entry behind, so the pool holds just the two normal
    // ones.
    EXPECT_EQ(data.streamPool.GetSize(), 2);
    // Two giants over two frames are refused four times, yet there is one line.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Mesh \"giant\" not drawn: 1025 skinning matrices"), 1);
    // 65 * 1024 = 66560 bytes.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Mesh \"bulky\" not drawn: 66560 bytes of instance data"), 1);
    EXPECT_EQ(log.GetMessages().size(), 2u);
}

// Field for field: the records have padding, so they are not compared as bytes. The pools are
// compared where each record's draw calls read them.
void ExpectSameDrawData(const SFlushDrawData& drawnA, const SFlushDrawData& drawnB)
{
    // A pass that shares another's pools keeps none of its own, so the pools are reached through
    // GetPools. The draw calls, single draws and textures are read from the passes themselves.
    const SFlushDrawData& a = drawnA.GetPools();
    const SFlushDrawData& b = drawnB.GetPools();
    auto sameRanges = [](const CVlmArray<SFlushChunkRange>& x, const CVlmArray<SFlushChunkRange>& y)
    {
        // The sizes are compared first, because std::equal reads as many elements of y as x has.
        return x.GetSize() == y.GetSize() &&
               std::equal(x.begin(), x.end(), y.begin(),
                          [](const SFlushChunkRange& p, const SFlushChunkRange& q)
                          { return p.first == q.first && p.count == q.count; });
    };
    EXPECT_TRUE(sameRanges(a.jointRanges, b.jointRanges));
    EXPECT_TRUE(sameRanges(a.constantRanges, b.constantRanges));
    EXPECT_TRUE(sameRanges(a.streamRanges, b.streamRanges));
    // The length for memcmp comes from one side, so the sizes must match before it runs. ASSERT
    // leaves just this helper, and the calling test goes on.
    ASSERT_EQ(a.jointPool.GetSize(), b.jointPool.GetSize());
    EXPECT_EQ(std::memcmp(a.jointPool.GetData(), b.jointPool.GetData(),
                          sizeof(SFlushJointMatrix) * a.jointPool.GetSize()),
              0);
    // Without instance data every constant entry is written (instance data leaves the rest of its
    // last entry as the pool held it).
    ASSERT_EQ(a.constantPool.GetSize(), b.constantPool.GetSize());
    EXPECT_EQ(std::memcmp(a.constantPool.GetData(), b.constantPool.GetData(),
                          sizeof(SFlushConstant) * a.constantPool.GetSize()),
              0);
    ASSERT_EQ(a.streamPool.GetSize(), b.streamPool.GetSize());
    for (int i = 0; i < a.streamPool.GetSize(); ++i)
    {
        EXPECT_EQ(a.streamPool[i].jointOffset, b.streamPool[i].jointOffset) << i;
        EXPECT_EQ(a.streamPool[i].constantOffset, b.streamPool[i].constantOffset) << i;
    }
    EXPECT_EQ(drawnA.textures, drawnB.textures);
    EXPECT_EQ(a.customTextures, b.customTextures);
    ASSERT_EQ(drawnA.drawCalls.GetSize(), drawnB.drawCalls.GetSize());
    for (int i = 0; i < drawnA.drawCalls.GetSize(); ++i)
    {
        const SFlushDrawCall& p = drawnA.drawCalls[i];
        const SFlushDrawCall& q = drawnB.drawCalls[i];
        EXPECT_EQ(p.drawState.subMesh, q.drawState.subMesh) << i;
        EXPECT_EQ(p.drawState.effect, q.drawState.effect) << i;
        EXPECT_EQ(p.drawState.textureCount, q.drawState.textureCount) << i;
        EXPECT_EQ(p.drawState.customTextureCount, q.drawState.customTextureCount) << i;
        // Start offsets are compared as well as counts, so both sides must have built their
        // texture lists in the same order.
        EXPECT_EQ(p.drawState.textureStart, q.drawState.textureStart) << i;
        EXPECT_EQ(p.drawState.customTextureStart, q.drawState.customTextureStart) << i;
        EXPECT_EQ(p.jointChunk, q.jointChunk) << i;
        EXPECT_EQ(p.constantChunk, q.constantChunk) << i;
        EXPECT_EQ(p.streamChunk, q.streamChunk) << i;
        EXPECT_EQ(p.firstInstance, q.firstInstance) << i;
        EXPECT_EQ(p.instanceCount, q.instanceCount) << i;
    }
    ASSERT_EQ(drawnA.singleDraws.GetSize(), drawnB.singleDraws.GetSize());
    for (int i = 0; i < drawnA.singleDraws.GetSize(); ++i)
    {
        const SFlushSingleDraw& p = drawnA.singleDraws[i];
        const SFlushSingleDraw& q = drawnB.singleDraws[i];
        EXPECT_EQ(p.object, q.object) << i;
        EXPECT_EQ(p.lod, q.lod) << i;
        EXPECT_EQ(p.jointChunk, q.jointChunk) << i;
        EXPECT_EQ(p.constantChunk, q.constantChunk) << i;
        EXPECT_EQ(p.streamChunk, q.streamChunk) << i;
        EXPECT_EQ(p.streamIndex, q.streamIndex) << i;
    }
}

// A scene of every kind of instance the collection tells apart, submitted to "Opaque",
// "Transparent" and "Shadows": sub-meshes of each pass, one that casts no shadow, a parametric type,
// skinned instances over two joint chunks, one too large, a level past the type's, the last-level
// flag, material and custom textures, and more than one constant chunk.
class MeshCollectionPassesTest : public MeshCollectionTest
{
protected:
    MeshCollectionPassesTest()
    {
        // The flush data is reached through GetFlushData and is not owned by the fixture, so
        // whatever an earlier test left in it is ended first.
        EndMeshCollectionFrames();
        STestMeshDesc desc;
        desc.subMeshCounts = {2, 1};
        CVlmMeshType& mixed = AddType(desc);
        // The pass is set for each camera slot, since these tests collect with camera 1 and not
        // camera 0.
        for (int camera = 0; camera < kMeshCameraCount; ++camera)
            mixed.lodLevels[0][1].material.cameraSubPasses[camera] = g_meshSubPassTransparent;
        mixed.lodLevels[0][1].castShadow = false;
        mixed.lodLevels[0][0].material.textures.Add(m_texture);
        // The description is reused: the types made from it earlier keep their own levels.
        desc.subMeshCounts = {1, 1, 1};
        desc.lastLevelFlag = true;
        CVlmMeshType& layered = AddType(desc);
        STestMeshDesc parametricDesc;
        parametricDesc.parameterCount = 1;
        CVlmMeshType& parametric = AddType(parametricDesc);
        STestMeshDesc skinnedDesc;
        skinnedDesc.skeleton = m_skinned.skeleton.Get();
        CVlmMeshType& skinned = AddType(skinnedDesc);
        skinnedDesc.skeleton = m_huge.skeleton.Get();
        CVlmMeshType& giant = AddType(skinnedDesc);
        for (int i = 0; i < 1000; ++i)
        {
            // Mixed and layered stand twice in the six, so each makes up a third of the scene. The
            // skinned type comes at i % 6 == 3, which gives 167 instances, while 16 of 64 joints
            // already fill a joint chunk.
            CVlmMeshType* const kinds[] = {&mixed, &layered, &parametric, &skinned, &mixed, &layered};
            // The level changes after each round of six: objects 0 to 5 ask for level 0, 6 to 11
            // for level 1, 12 to 17 for level 0 again. The types with a single level are thus also
            // asked for one they may not have.
            CVlmMeshObject& object = AddObject(*kinds[i % 6], (i / 6) % 2);
            if (i % 7 == 0)
                object.SetCustomTexture(2, m_texture.Get());
            // Clearing the textures sets a mixed object such as number 0 apart from its
            // neighbours, so draw calls of the same sub-mesh have to split.
            if (i % 11 == 0)
                object.materials[0][0].textures.Clear();
        }
        AddObject(giant);
        // Level 5 lies past the two levels of this type.
        AddObject(mixed, 5);
    }

    void Submit(CFlushData& flush, const CVlmArray<SFlushInstance>& list, int subPass)
    {
        for (const SFlushInstance& instance : list)
            flush.AddInstance(subPass, instance);
    }

    // The scene's list into "Opaque", the given one into "Transparent", both collected by camera 1.
    void CollectOpaqueAndTransparent(CFlushData& flush, const CVlmArray<SFlushInstance>& transparentList)
    {
        Submit(flush, instances, g_meshSubPassOpaque);
        Submit(flush, transparentList, g_meshSubPassTransparent);
        // The order matters: a later pass with the same list can draw from the pools of one
        // collected before it.
        CVlmArray<int> passes;
        passes.Add(g_meshSubPassOpaque);
        passes.Add(g_meshSubPassTransparent);
        flush.StartCollect(1, passes);
        flush.WaitForPass(g_meshSubPassOpaque);
        flush.WaitForPass(g_meshSubPassTransparent);
    }

    // Each pass collected on its own from the sorted list.
    void ExpectCollectedAlone(CFlushData& flush, int subPass)
    {
        // Collecting sorts the pass's own list in place, so after the wait it holds the order in
        // which the draw data was built. The comparison has to start from this order and not from
        // the submitted one.
        const CVlmArray<SFlushInstance>& sorted = flush.GetPass(subPass).instances;
        for (int i = 1; i < sorted.GetSize(); ++i)
            ASSERT_LE(sorted[i - 1].sortKey, sorted[i].sortKey);
        // A fresh object with pools of its own, so nothing in it can come from sharing.
        SFlushDrawData alone;
        if (subPass == g_meshSubPassShadows)
            alone.CollectShadows(sorted);
        else
            alone.Collect(sorted, 1, subPass);
        ExpectSameDrawData(flush.GetPass(subPass).drawData, alone);
    }

    // Members are initialised before the constructor's body runs, so the texture and the skeletons
    // are ready when the scene is built there.
    const CVlmPtr<CGfxTexture> m_texture = MakeTestTexture();
    SSkinnedType m_skinned{64};
    SSkinnedType m_huge{1025};
};

TEST_F(MeshCollectionPassesTest, EqualListsOfLaterPassesGiveWhatTheirOwnCollectionGives)
{
    CLogCapture log;
    CFlushData& flush = GetFlushData(1);
    const int subPasses[] = {g_meshSubPassOpaque, g_meshSubPassTransparent, g_meshSubPassShadows};
    CVlmArray<int> passes;
    for (const int subPass : subPasses)
    {
        // Each pass is filled before StartCollect, since the job reads the lists from then on.
        Submit(flush, instances, subPass);
        passes.Add(subPass);
    }
    flush.StartCollect(1, passes);
    for (const int subPass : subPasses)
    {
        // The pass must be signalled before its list or draw data is read.
        flush.WaitForPass(subPass);
        EXPECT_EQ(flush.GetPass(subPass).instances.GetSize(), instances.GetSize());
        ExpectCollectedAlone(flush, subPass);
    }
    // Keeps the comparison from passing on empty results: the mixed type's second sub-mesh gives
    // transparent draw calls, and the parametric type gives single draws in the shadows.
    EXPECT_GT(flush.GetPass(g_meshSubPassTransparent).drawData.drawCalls.GetSize(), 0);
    EXPECT_GT(flush.GetPass(g_meshSubPassShadows).drawData.singleDraws.GetSize(), 0);
    // The collection of the first pass alone logs the instance too large.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "not drawn: 1025 skinning matrices"), 1);
    flush.EndFrame();
}

TEST_F(MeshCollectionPassesTest, ALaterPassWithTheSameListDrawsFromTheFirstPassPools)
{
    CFlushData& flush = GetFlushData(1);
    CollectOpaqueAndTransparent(flush, instances);
    const SFlushDrawData& transparent = flush.GetPass(g_meshSubPassTransparent).drawData;
    // Addresses are compared, not contents: the transparent pass has to use the opaque pass's
    // pools themselves, and its own constant pool stays empty.
    EXPECT_EQ(&transparent.GetPools(), &flush.GetPass(g_meshSubPassOpaque).drawData);
    EXPECT_TRUE(transparent.constantPool.IsEmpty());
    EXPECT_EQ(flush.GetPass(g_meshSubPassOpaque).drawData.GetPoolSource(), nullptr);

    // A sub-pass registered later grows the slots, which moves them: the shared pools are found at
    // their new place.
    static int32_t overlay = -1;
    RegisterNamedIndex(GFX_NAMED_INDEX_MESH_SUB_PASS, "Collection Test Overlay", 1, &overlay);
    // Kept just to compare addresses. Adding to the new sub-pass moves the slots, so this pointer
    // must not be read through afterwards, and the passes are fetched again below.
    const SFlushPass* before = &flush.GetPass(g_meshSubPassOpaque);
    flush.AddInstance(overlay, instances[0]);
    ASSERT_GT(flush.GetPassCount(), overlay);
    EXPECT_NE(&flush.GetPass(g_meshSubPassOpaque), before);
    EXPECT_EQ(&flush.GetPass(g_meshSubPassTransparent).drawData.GetPools(),
              &flush.GetPass(g_meshSubPassOpaque).drawData);
    // The shared pools must also still hold the right contents after the move.
    ExpectCollectedAlone(flush, g_meshSubPassTransparent);
    flush.EndFrame();
}

// Runs each order of requests twice, once with the job inside StartCollect and once on a worker.
// Whichever pass comes first, and whatever stands between two equal lists, each pass must match
// its own separate collection.
TEST_F(MeshCollectionPassesTest, EveryRequestOrderGivesEachPassItsOwnCollection)
{
    CFlushData& flush = GetFlushData(1);
    CVlmArray<SFlushInstance> other = instances;
    // The scene has 1000 + 2 = 1002 instances, so the other list is its first 501.
    other.Resize(other.GetSize() / 2);
    struct Case
    {
        const char* name;
        std::vector<int32_t> requested;
        // The passes given the other list; the rest get the scene's.
        std::vector<int32_t> otherList;
    };
    const Case cases[] = {
        {"another list between two equal ones",
         {g_meshSubPassOpaque, g_meshSubPassShadows, g_meshSubPassTransparent},
         {g_meshSubPassShadows}},
        {"another list first",
         {g_meshSubPassTransparent, g_meshSubPassOpaque, g_meshSubPassShadows},
         {g_meshSubPassTransparent}},
        {"a later pass requested twice",
         {g_meshSubPassOpaque, g_meshSubPassTransparent, g_meshSubPassTransparent},
         {}},
        {"the first pass requested twice",
         {g_meshSubPassOpaque, g_meshSubPassOpaque, g_meshSubPassTransparent},
         {}},
        {"shadows first", {g_meshSubPassShadows, g_meshSubPassOpaque, g_meshSubPassTransparent}, {}},
    };
    // Without workers the job runs within StartCollect; with both workers busy it runs on a worker
    // after StartCollect has returned, while this thread reads each pass once it is signalled.
    const int started = StartTaskThreads(GetShortTaskPool(), 2);
    // The blockers below must hold each worker, so the number started has to be known.
    ASSERT_EQ(started, 2);
    for (const bool busyWorkers : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(busyWorkers ? "busy workers" : "no workers");
            CVlmArray<int> passes;
            std::set<int32_t> distinct;
            for (const int32_t subPass : c.requested)
            {
                passes.Add(subPass);
                // A pass named twice is requested twice but filled once. Submitting again would
                // double its list and break the size check below.
                if (!distinct.insert(subPass).second)
                    continue;
                const bool takesOther =
                    std::find(c.otherList.begin(), c.otherList.end(), subPass) != c.otherList.end();
                Submit(flush, takesOther ? other : instances, subPass);
            }
            // Read when StartCollect runs, so it is set before the call and switched back on right
            // after it.
            g_EnableTaskThreads = busyWorkers;
            std::promise<void> release;
            std::vector<CVlmPtr<CTask>> blockers;
            if (busyWorkers)
            {
                // A shared future, because each blocker takes its own copy and waits on the same
                // release.
                std::shared_future<void> released = release.get_future().share();
                for (int i = 0; i < started; ++i)
                    blockers.push_back(AddShortTask([released] { released.wait(); }));
            }
            flush.StartCollect(1, passes);
            g_EnableTaskThreads = true;
            // This lets the blockers go, and the queued job can follow. Without busy workers
            // nobody is waiting, and the call has no effect.
            release.set_value();
            // The blockers have to end within their own case, or they would still hold workers
            // when the next one starts.
            for (CVlmPtr<CTask>& blocker : blockers)
                blocker->Wait();
            for (const int32_t subPass : distinct)
            {
                flush.WaitForPass(subPass);
                const bool takesOther =
                    std::find(c.otherList.begin(), c.otherList.end(), subPass) != c.otherList.end();
                EXPECT_EQ(flush.GetPass(subPass).instances.GetSize(),
                          (takesOther ? other : instances).GetSize());
                ExpectCollectedAlone(flush, subPass);
            }
            // Ends the frame inside the loop, so the next case starts from empty lists.
            flush.EndFrame();
        }
    StopTaskThreads(GetShortTaskPool(), started);
}

// Each case changes one thing that the collection depends on, so drawing from the opaque pass's
// pools would give the wrong result for the transparent pass.
TEST_F(MeshCollectionPassesTest, ListsThatDifferAreEachCollectedFromTheirObjects)
{
    CFlushData& flush = GetFlushData(1);
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*change)(CVlmArray<SFlushInstance>&);
    };
    // Entry 4 was made with level (4 / 6) % 2 = 0, so the level case turns it into 1. The changes
    // are made to the submitted list, before any sorting.
    const Case cases[] = {
        {"one instance fewer", [](CVlmArray<SFlushInstance>& list) { list.Resize(list.GetSize() - 1); }},
        {"another fade", [](CVlmArray<SFlushInstance>& list) { list[3].fade = 0.5f; }},
        {"another level", [](CVlmArray<SFlushInstance>& list) { list[4].lod = 1 - list[4].lod; }},
        {"another order", [](CVlmArray<SFlushInstance>& list) { std::swap(list[0], list[1]); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVlmArray<SFlushInstance> changed = instances;
        c.change(changed);
        CollectOpaqueAndTransparent(flush, changed);
        ExpectCollectedAlone(flush, g_meshSubPassOpaque);
        ExpectCollectedAlone(flush, g_meshSubPassTransparent);
        flush.EndFrame();
    }
}

TEST(FlushSort, SortsByKeyAndKeepsTheListAsSubmitted)
{
    struct Case
    {
        const char* name;
        int count;
        int keys;
    };
    // Short lists and lists of many keys are sorted by comparison, the rest by counting.
    const Case cases[] = {
        {"short", 10, 3}, {"few keys", 5000, 10}, {"many keys", 5000, 300}, {"one key", 200, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVlmArray<SFlushInstance> list;
        // Multiplying by an odd constant modulo 2^32 keeps different keys different. With three
        // keys the values are 0, 0x9E3779B9 and 0x3C6EF372, so the middle one has its top bit set
        // and must come last.
        for (int i = 0; i < c.count; ++i)
        {
            // Keys with the top bit set sort after the others, as unsigned numbers.
            const uint32_t key = static_cast<uint32_t>((i * 7919) % c.keys) * 0x9E3779B9u;
            // The object pointers are made-up numbers, 16, 32 and so on. They can be compared and
            // moved, but not followed, so the sort must work from the entries alone.
            list.Add(
                SFlushInstance{reinterpret_cast<CVlmMeshObject*>(uintptr_t{16} * (i + 1)), key, i, 1.0f});
        }
        const CVlmArray<SFlushInstance> submitted = list;
        CVlmArray<SFlushInstance> original;
        CVlmArray<uint8_t> buckets;
        // The second run gets the original and bucket arrays still filled by the first, so what is
        // left in them must not affect the result.
        for (int run = 0; run < 2; ++run)
        {
            CVlmArray<SFlushInstance> sorted = submitted;
            SortFlushInstances(sorted, original, buckets);
            // The sort also hands back the list in submission order, which must equal the input
            // entry by entry.
            EXPECT_TRUE(HaveSameInstances(original, submitted));
            ASSERT_EQ(sorted.GetSize(), c.count);
            for (int i = 1; i < c.count; ++i)
                ASSERT_LE(sorted[i - 1].sortKey, sorted[i].sortKey) << i;
            // Every instance once: lod holds its submission index.
            std::vector<bool> seen(c.count);
            for (const SFlushInstance& instance : sorted)
            {
                // The sorted list has exactly c.count entries, so if no index repeats, none is
                // missing either.
                ASSERT_FALSE(seen[instance.lod]);
                seen[instance.lod] = true;
                EXPECT_EQ(instance.object, submitted[instance.lod].object);
                EXPECT_EQ(instance.sortKey, submitted[instance.lod].sortKey);
            }
        }
    }
}

// A size of zero and a size above the chunk's are both refused with null, while exactly one full
// chunk is accepted.
TEST(FlushChunks, AllocatorsRefuseSizesOutsideAChunk)
{
    SFlushDrawData data;
    EXPECT_EQ(data.AllocateJointChunk(0), nullptr);
    EXPECT_EQ(data.AllocateJointChunk(kFlushJointChunkEntries + 1), nullptr);
    EXPECT_NE(data.AllocateJointChunk(kFlushJointChunkEntries), nullptr);
    EXPECT_EQ(data.AllocateConstantChunk(kFlushConstantChunkEntries + 1), nullptr);
    EXPECT_NE(data.AllocateConstantChunk(kFlushConstantChunkEntries), nullptr);
    EXPECT_NE(data.AppendStreamEntries(kFlushStreamChunkEntries), nullptr);
    // Appending does not open a new chunk by itself: with the current one full, even a single
    // entry is refused.
    EXPECT_EQ(data.AppendStreamEntries(1), nullptr);
    // Every allocation closed the chunk before it.
    EXPECT_EQ(data.jointRanges.GetSize(), 3);
    // Two calls gave two ranges, just as the three joint calls gave three, so a refused call
    // closes the current chunk too.
    EXPECT_EQ(data.constantRanges.GetSize(), 2);
}

// Records the thread of every logged line; installed (and owned by the log) for the object's life.
class CThreadLog
{
public:
    CThreadLog() { SetLogger(new CThreadLogger(*this)); }
    // The logger holds a reference to this object, so it has to be replaced before the members are
    // destroyed.
    ~CThreadLog() { SetLogger(nullptr); }

    // Returns a copy made under the lock, since a worker may be logging while the test looks at
    // the set.
    std::set<std::thread::id> GetThreads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    struct CThreadLogger : CLogger
    {
        explicit CThreadLogger(CThreadLog& log) : log(log) {}
        void Write(std::uint32_t, const CString&, std::int32_t, const CString&) override
        {
            std::lock_guard<std::mutex> lock(log.m_mutex);
            log.m_threads.insert(std::this_thread::get_id());
        }
        void Flush() override {}
        int GetType() const override { return LOGGER_TYPE_NULL; }
        CThreadLog& log;
    };

    // Guards m_threads, which Write fills from whichever thread logs.
    std::mutex m_mutex;
    std::set<std::thread::id> m_threads;
};

// Two "Short Task" workers for the test's life.
class MeshCollectionJobTest : public MeshCollectionTest
{
protected:
    // Workers are started after old frames have ended, so no earlier collection is left for them
    // to run into.
    MeshCollectionJobTest()
    {
        EndMeshCollectionFrames();
        m_started = StartTaskThreads(GetShortTaskPool(), 2);
        passes.Add(g_meshSubPassOpaque);
        passes.Add(g_meshSubPassTransparent);
    }
    // The order is fixed: first wait for the jobs, then free the objects they read, then stop the
    // workers. The base destructor clears the objects too, but that is too late for a job still
    // running.
    ~MeshCollectionJobTest() override
    {
        // No job may still read the objects.
        EndMeshCollectionFrames();
        m_objects.clear();
        StopTaskThreads(GetShortTaskPool(), m_started);
    }

    // Fills the opaque pass only. The transparent pass is still requested through passes, so it is
    // collected with an empty list and must be signalled all the same.
    void Submit(CFlushData& flush)
    {
        for (const SFlushInstance& instance : instances)
            flush.AddInstance(g_meshSubPassOpaque, instance);
    }

    CVlmArray<int> passes;
    int m_started = 0;
};

// Uses the thread that logs the oversized instance's error as evidence of where the collection
// ran.
TEST_F(MeshCollectionJobTest, JobRunsOnAWorkerAndEndFrameWaitsForIt)
{
    CVlmMeshType& type = AddType(STestMeshDesc());
    SSkinnedType huge(1025);
    STestMeshDesc desc;
    desc.skeleton = huge.skeleton.Get();
    CVlmMeshType& giant = AddType(desc);
    AddObject(type);
    AddObject(giant);
    ASSERT_EQ(m_started, 2);
    CThreadLog log;
    CFlushData& flush = GetFlushData(2);
    Submit(flush);
    flush.StartCollect(2, passes);
    // The oversized instance's error line comes from the job; a worker takes it while nothing waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls the log and does not call WaitForPass yet, because a waiting thread may take the job
    // over itself. The deadline keeps a job that never runs from hanging the test.
    while (log.GetThreads().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    flush.WaitForPass(g_meshSubPassOpaque);
    flush.WaitForPass(g_meshSubPassTransparent);
    const std::set<std::thread::id> threads = log.GetThreads();
    // The set is read after both passes are done. Only the one giant logs, so there is a single
    // thread in it, and it is not this one.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_EQ(flush.GetPass(g_meshSubPassOpaque).drawData.drawCalls.GetSize(), 1);
    flush.EndFrame();
    EXPECT_FALSE(flush.HasJob());
    // Ending the frame empties the submitted lists and drops the job, which leaves the record
    // ready for the next frame.
    EXPECT_TRUE(flush.GetPass(g_meshSubPassOpaque).instances.IsEmpty());
}

// With both workers held, the wait can only end if the waiting thread does the collection itself,
// so a full pool does not stall it.
TEST_F(MeshCollectionJobTest, AJobNoWorkerHasTakenIsCollectedByTheThreadThatWaits)
{
    CVlmMeshType& type = AddType(STestMeshDesc());
    SSkinnedType huge(1025);
    STestMeshDesc desc;
    desc.skeleton = huge.skeleton.Get();
    CVlmMeshType& giant = AddType(desc);
    AddObject(type);
    AddObject(type);
    AddObject(giant);
    CFlushData& flush = GetFlushData(0);
    // Both workers held, so that the job stays queued.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<CVlmPtr<CTask>> blockers;
    for (int i = 0; i < 2; ++i)
        blockers.push_back(AddShortTask([released] { released.wait(); }));
    CThreadLog log;
    Submit(flush);
    flush.StartCollect(0, passes);
    flush.WaitForPass(g_meshSubPassOpaque);
    // Taken before the release, so it shows who had logged by the time the wait returned.
    const std::set<std::thread::id> threads = log.GetThreads();
    // The workers are released before the assertions: a failing ASSERT returns at once and would
    // leave them blocked.
    release.set_value();
    for (CVlmPtr<CTask>& blocker : blockers)
        blocker->Wait();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
    ASSERT_EQ(flush.GetPass(g_meshSubPassOpaque).drawData.drawCalls.GetSize(), 1);
    // The two plain instances merge into one call, and the giant is left out.
    EXPECT_EQ(flush.GetPass(g_meshSubPassOpaque).drawData.drawCalls[0].instanceCount, 2);
    flush.WaitForPass(g_meshSubPassTransparent);
    flush.EndFrame();
    EXPECT_FALSE(flush.HasJob());
}

TEST_F(MeshCollectionJobTest, PassEventsStayClearUntilTheirCollectionEnds)
{
    CVlmMeshType& type = AddType(STestMeshDesc());
    AddObject(type);
    AddObject(type);
    CFlushData& flush = GetFlushData(0);

    // The end of the frame waits for the job: its draw data is complete when it returns; then the
    // events stay clear until the next collection.
    flush.EndFrame();
    Submit(flush);
    flush.StartCollect(0, passes);
    flush.EndFrame();
    // The draw data is still readable after the frame has ended; only the submitted lists are
    // emptied by that point.
    ASSERT_EQ(flush.GetPass(g_meshSubPassOpaque).drawData.drawCalls.GetSize(), 1);
    EXPECT_EQ(flush.GetPass(g_meshSubPassOpaque).drawData.drawCalls[0].instanceCount, 2);
    std::future<void> cleared =
        std::async(std::launch::async, [&flush] { flush.WaitForPass(g_meshSubPassOpaque); });
    // The timeout is the expected result here: the waiter has to be blocked still, as no
    // collection has run since the frame ended.
    EXPECT_EQ(cleared.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // The job's body, run here: without a job handle the waiter can only be woken by the event.
    Submit(flush);
    flush.CollectPasses(0);
    // The future comes from std::async, so its destructor waits for the thread. The event has to
    // wake the waiter before the test can end.
    EXPECT_EQ(cleared.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Repeats the whole cycle through the objects' own Submit, with live workers, so that job, waits
// and frame ends meet in many timings.
TEST_F(MeshCollectionJobTest, ManyFramesOfSubmitCollectWaitAndEnd)
{
    STestMeshDesc desc;
    desc.subMeshCounts = {2, 1};
    desc.thresholds = {0.0f, 0.1f};
    CVlmMeshType& type = AddType(desc);
    // Spreads the objects along the z axis from 0 to 49, so their distances to the camera differ.
    for (int i = 0; i < 50; ++i)
        AddObject(type).transform.m[3][2] = static_cast<float>(i);
    CCamera camera;
    camera.fieldOfView = 1.0f;
    CFlushData& flush = GetFlushData(1);
    for (int frame = 0; frame < 1000; ++frame)
    {
        // Comes first in each round: it ends the previous frame and empties the lists, which would
        // otherwise grow by 50 objects a frame.
        flush.EndFrame();
        for (const std::unique_ptr<CVlmMeshObject>& object : m_objects)
            object->Submit(1, camera);
        flush.StartCollect(1, passes);
        flush.WaitForPass(g_meshSubPassOpaque);
        flush.WaitForPass(g_meshSubPassTransparent);
        ASSERT_GT(flush.GetPass(g_meshSubPassOpaque).drawData.drawCalls.GetSize(), 0);
    }
    // Left pending: the teardown waits for it.
    flush.EndFrame();
    for (const std::unique_ptr<CVlmMeshObject>& object : m_objects)
        object->Submit(1, camera);
    // Not waited for here. The fixture's destructor ends the frames before it clears the objects,
    // so the job can finish reading them.
    flush.StartCollect(1, passes);
}

} // namespace

namespace
{

// At exit the camera records, made after the objects, go first and wait for their job.
[[noreturn]] void ExitWithACollectionPending()
{
    StartTaskThreads(GetShortTaskPool(), 2);
    static VlmAnimationSystem* system = VlmAnimationSystem::Create();
    // Static objects are destroyed in reverse order of their construction, so the type, made
    // first, outlives the objects that use it.
    static std::unique_ptr<CVlmMeshType> type = MakeTestMeshType(STestMeshDesc());
    static std::vector<std::unique_ptr<CVlmMeshObject>> objects;
    CCamera camera;
    camera.fieldOfView = 1.0f;
    // A large number of objects gives the job enough work that it may well be unfinished when exit
    // is called.
    for (int i = 0; i < 5000; ++i)
    {
        objects.push_back(MakeTestMeshObject(*type));
        objects.back()->Submit(0, camera);
    }
    CVlmArray<int> passes;
    passes.Add(g_meshSubPassOpaque);
    GetFlushData(0).StartCollect(0, passes);
    (void)system;
    // std::exit runs the destructors of static objects but does not unwind this function, so the
    // teardown happens while the job may still be running.
    std::exit(0);
}

TEST(MeshCollectionExit, ExitWithAJobPendingEndsCleanly)
{
    // In this style the child process runs the test binary anew instead of only forking, so it
    // does not inherit a state shaped by threads of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A crash during the static teardown would end the child by a signal or with another code, and
    // either fails the check for exit code 0.
    EXPECT_EXIT(ExitWithACollectionPending(), testing::ExitedWithCode(0), "");
}

} // namespace
