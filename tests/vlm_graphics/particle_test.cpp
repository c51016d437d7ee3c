// Particle objects, their draw records, trails and the ring buffer on the recording null back end,
// and the particle system's teardown; types, effects and instances are built in code.
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_gfx2/gfx_test_backend.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_graphics/vlm_particle_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace
{

// Fields not set here stay zero through the empty braces. The two attribute bytes differ, so the
// trail test can tell attributes[1] from attributes[0] when it looks for 0xB1 in the strip.
SParticle MakeParticle(float x, float y, float z, float width = 0.5f)
{
    SParticle particle{};
    particle.position[0] = x;
    particle.position[1] = y;
    particle.position[2] = z;
    particle.width = width;
    particle.attributes[0] = 0xA0;
    particle.attributes[1] = 0xB1;
    return particle;
}

// One emitter instance with n particles on the x axis, all drawn.
SParticleEmitterInstance MakeEmitterInstance(int n)
{
    SParticleEmitterInstance emitter;
    for (int i = 0; i < n; ++i)
        emitter.particles.Add(MakeParticle(float(i), 0.0f, 0.0f));
    // The draw count is a field of its own beside the particle array, so it has to be set to match
    // the particles added. The value 0.75 below is what the emitter value test expects to find
    // copied.
    emitter.drawCount = uint32_t(n);
    emitter.value = 0.75f;
    return emitter;
}

// Particle objects of one code-built type in camera 0's list, drawn on the render thread.
class ParticleTest : public testing::Test
{
protected:
    ParticleTest()
    {
        system = VlmParticleSystem::Create();
        // Effects and looks are filled in step, four of each. The scale of 2 set below reappears
        // in the local space test, where an object scale of 3 gives 6.
        for (int e = 0; e < 4; ++e)
        {
            type.effects.push_back(MakeTestEffect());
            type.looks.push_back({MakeTestTexture(), {1.0f, 2.0f, 3.0f, 4.0f}});
        }
        type.scale = 2.0f;
    }
    ~ParticleTest() override
    {
        // The order matters. The list refers to the objects, so it is emptied first; a destroyed
        // object takes its instance out of the system, so the objects go while the system still
        // exists. A test that has destroyed the system itself leaves null here, which is accepted.
        ClearParticleLists(0);
        m_objects.clear();
        DestroyParticleSystem(system);
        ReleaseParticleDrawResources();
        // The ring size and the record limit are globals that tests shrink, so they are put back
        // here or the next test would run with the small values.
        g_particleRingCapacity = kParticleRingBytes;
        g_particleMaxDrawRecords = kParticleDrawRecordLimit;
    }

    // An object whose effect has one emitter per entry of counts (trail or billboard) and is listed.
    CVlmParticleObject& AddObject(const std::vector<int>& counts, bool trail = false, bool localSpace = false)
    {
        // The effect and the instance are handed to the system's arrays as raw pointers; the
        // fixture deletes neither itself.
        auto* effect = new SParticleEffect;
        system->effects.Add(effect);
        auto* instance = new SParticleInstance;
        system->instances.Add(instance);
        instance->effect = effect;
        for (int count : counts)
        {
            SParticleEmitter emitter;
            emitter.trail = trail;
            emitter.localSpace = localSpace;
            effect->emitters.push_back(emitter);
            // Emitter and emitter instance are added in the same turn of the loop, so index i of
            // the instance belongs to index i of the effect.
            instance->emitters.Add(MakeEmitterInstance(count));
        }
        m_objects.push_back(std::make_unique<CVlmParticleObject>(&type));
        CVlmParticleObject& object = *m_objects.back();
        object.instance = instance;
        // The instance points into the object, so the object must not move. The vector holds
        // unique_ptrs, and its growth moves the pointers but not the objects.
        instance->transform = &object.transform;
        // The object is listed at once and stays listed over several draws. A test that loops over
        // cases therefore clears the list before it adds the next case's objects.
        object.Submit(0, camera);
        return object;
    }

    void Draw()
    {
        // The task captures by reference and runs on the render thread. Wait keeps the fixture's
        // state in place until it has finished, and lets the test read the records afterwards.
        // Clearing first means the records describe the latest draw alone.
        PostRenderContextTask(
            [&](CGfxRenderContext*)
            {
                Recorder().ClearRecords();
                DrawParticles(camera, 0);
            })
            ->Wait();
    }

    CRecordingRenderContext& Recorder() { return *m_gfx.backEnd.recorder; }

    // Declared first, so it is built before the other members and destroyed after them; the type's
    // textures and effects are released while the graphics system still exists.
    CGfxSystemFixture m_gfx;
    VlmParticleSystem* system = nullptr;
    CVlmParticleType type;
    CCamera camera;
    std::vector<std::unique_ptr<CVlmParticleObject>> m_objects;
};

TEST_F(ParticleTest, RingRestartsWithADiscardWhenAnObjectDoesNotFit)
{
    g_particleRingCapacity = 1000;
    struct Case
    {
        int particles;
        // Entry i of offsets and modes belongs to the map made for object i.
        uint32_t offsets[2];
        EGfxMapMode modes[2];
    };
    // 600 and 400 bytes of billboards: 600 + 600 reaches the ring's end, 400 + 400 does not.
    const Case cases[] = {{600 / 36, {0, 0}, {GFX_MAP_WRITE_DISCARD, GFX_MAP_WRITE_DISCARD}},
                          {400 / 36, {0, 396}, {GFX_MAP_WRITE_DISCARD, GFX_MAP_WRITE_NO_OVERWRITE}}};
    for (const Case& c : cases)
    {
        // Each case must start again at offset 0. The first case ends at byte 576 and 576 + 396 =
        // 972 would still fit in 1000, so the discard expected for the second case shows that the
        // position is not carried over.
        ClearParticleLists(0);
        AddObject({c.particles});
        AddObject({c.particles});
        Draw();
        // With 36 bytes a particle, 600 / 36 is 16 particles or 576 bytes, and two such objects
        // need 1152, more than 1000. 400 / 36 is 11 particles or 396 bytes, so the second object
        // starts at 396 and ends at 792.
        ASSERT_EQ(Recorder().maps.size(), 2u);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(Recorder().maps[i].byteOffset, c.offsets[i]) << c.particles;
            EXPECT_EQ(Recorder().maps[i].mode, c.modes[i]) << c.particles;
        }
        ASSERT_EQ(Recorder().draws.size(), 2u);
        // Billboards are drawn instanced: one instance per particle, with a count of 6 that does
        // not depend on the number of particles.
        EXPECT_EQ(Recorder().draws[1].instanceCount, uint32_t(c.particles));
        EXPECT_EQ(Recorder().draws[1].count, 6u);
    }
}

TEST_F(ParticleTest, AnObjectLargerThanTheRingDrawsEveryParticleInRuns)
{
    g_particleRingCapacity = 36 * 100;
    // Five records of 50 particles: two and a half rings.
    AddObject({50, 50, 50, 50, 50});
    Draw();
    // The instances are summed because the test does not fix how the records are split into draws,
    // just that no particle is lost or drawn twice.
    uint32_t drawn = 0;
    for (const CRecordingRenderContext::SDraw& draw : Recorder().draws)
        drawn += draw.instanceCount;
    EXPECT_EQ(drawn, 250u);
    // The ring holds 100 particles, so 250 need runs of 100, 100 and 50. Each run starts the ring
    // over, hence the discard on every map.
    ASSERT_EQ(Recorder().maps.size(), 3u);
    for (const CRecordingRenderContext::SMap& map : Recorder().maps)
    {
        EXPECT_LE(map.byteOffset + map.byteSize, g_particleRingCapacity);
        EXPECT_EQ(map.mode, GFX_MAP_WRITE_DISCARD);
    }

    // One record beyond the ring draws what fits.
    ClearParticleLists(0);
    AddObject({150});
    Draw();
    ASSERT_EQ(Recorder().draws.size(), 1u);
    // 3600 / 36 = 100 of the 150 particles are drawn. The other 50 are left out and get no second
    // draw.
    EXPECT_EQ(Recorder().draws[0].instanceCount, 100u);
    EXPECT_LE(Recorder().maps[0].byteOffset + Recorder().maps[0].byteSize, g_particleRingCapacity);
}

TEST_F(ParticleTest, TrailStripsRunAlongTheParticles)
{
    struct Case
    {
        int particles;
        size_t vertices;
    };
    // A single particle gives no direction to run along and so no strip; three particles give two
    // vertices each.
    for (const Case c : {Case{1, 0}, Case{3, 6}})
    {
        SParticleEmitterInstance emitter = MakeEmitterInstance(c.particles);
        SParticleDrawRecord record{};
        record.count = emitter.drawCount;
        // The record points into the emitter's particle array, so the emitter has to live until
        // the strip is built.
        record.data = emitter.particles.GetData();
        record.horizontal = true;
        std::vector<STrailVertex> strip;
        const float cameraPosition[3] = {0, 10, 0};
        BuildTrailStrip(record, cameraPosition, 1.0f, strip);
        ASSERT_EQ(strip.size(), c.vertices);
        for (size_t v = 0; v < strip.size(); ++v)
        {
            // Vertices come in pairs, one pair per particle. Vertices 4 and 5 belong to particle
            // 2: both have u = 2 and x = 2, the first has v = 1 and z = 0.5, the second v = 0 and
            // z = -0.5.
            EXPECT_EQ(strip[v].u, float(v / 2)) << v;
            EXPECT_EQ(strip[v].v, v % 2 == 0 ? 1.0f : 0.0f) << v;
            // Along +x at width 0.5 the side is (0, 0, 1).
            EXPECT_FLOAT_EQ(strip[v].position[2], v % 2 == 0 ? 0.5f : -0.5f) << v;
            EXPECT_FLOAT_EQ(strip[v].position[0], float(v / 2)) << v;
            EXPECT_EQ(strip[v].attributes[1], 0xB1u);
        }
    }
}

TEST_F(ParticleTest, ALongTrailDrawsWholeThroughAGrownBuffer)
{
    // Two vertices per particle make 400000, expected in one upload and one draw. The buffer may
    // be larger than the data, so its size is checked as a lower bound.
    AddObject({200000}, true);
    Draw();
    ASSERT_EQ(Recorder().draws.size(), 1u);
    EXPECT_EQ(Recorder().draws[0].count, 400000u);
    ASSERT_EQ(Recorder().vertexUpdates.size(), 1u);
    EXPECT_EQ(Recorder().vertexUpdates[0].bytes.size(), 400000u * sizeof(STrailVertex));
    EXPECT_GE(Recorder().vertexUpdates[0].buffer->GetProperties().byteSize, 400000u * sizeof(STrailVertex));
}

TEST_F(ParticleTest, LocalSpaceEmittersScaleByTheObject)
{
    struct Case
    {
        bool localSpace;
        float scales[2];
    };
    for (const Case c : {Case{true, {6.0f, 6.0f}}, Case{false, {2.0f, 1.0f}}})
    {
        ClearParticleLists(0);
        // The scale is set after AddObject has listed the object and still counts, because it is
        // read when drawing. In local space both values are 2 * 3 = 6; otherwise the object's 3
        // plays no part.
        AddObject({2}, false, c.localSpace).scale = 3.0f;
        Draw();
        bool found = false;
        // The pair of scales is recognised by its size of 8 bytes among the constant updates. The
        // found flag makes the test fail if no such update was recorded.
        for (const auto& update : Recorder().constantUpdates)
            if (update.bytes.size() == 8)
            {
                float scales[2];
                std::memcpy(scales, update.bytes.data(), 8);
                EXPECT_EQ(scales[0], c.scales[0]) << c.localSpace;
                EXPECT_EQ(scales[1], c.scales[1]) << c.localSpace;
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(ParticleTest, RecordsStopAtTheMaximumAndInvisibleObjectsAreSkipped)
{
    // Three emitters against a limit of two: the records of 3 and 4 particles are kept in order
    // and the one of 5 is dropped.
    g_particleMaxDrawRecords = 2;
    CVlmParticleObject& object = AddObject({3, 4, 5});
    Draw();
    ASSERT_EQ(Recorder().draws.size(), 2u);
    EXPECT_EQ(Recorder().draws[0].instanceCount, 3u);
    EXPECT_EQ(Recorder().draws[1].instanceCount, 4u);

    // The instance has a visible flag of its own, which the object's bit reaches through
    // OnVisibilityChanged, so the bit is changed first. The object is still listed for the second
    // draw.
    object.flags &= ~CVlm3DObject::kFlagVisible;
    object.OnVisibilityChanged();
    EXPECT_FALSE(object.instance->visible);
    Draw();
    EXPECT_TRUE(Recorder().draws.empty());
}

TEST_F(ParticleTest, SubEmittersFollowTheirHostParticles)
{
    SParticleEffect effect;
    SParticleEmitter host;
    host.subEmitters.resize(1);
    host.subEmitters[0].localSpace = true;
    effect.emitters.push_back(host);
    SParticleInstance instance;
    instance.effect = &effect;
    SParticleEmitterInstance hostInstance = MakeEmitterInstance(2);
    hostInstance.hostCount = 2;
    hostInstance.records.Resize(2);
    // Sub-emitter instances lie in one flat array, and each host particle's record says where its
    // own begin. Host particle 1 starts at index 1, which is the instance with two particles.
    hostInstance.records[1].firstSubEmitter = 1;
    hostInstance.subEmitters.Add(MakeEmitterInstance(1));
    hostInstance.subEmitters.Add(MakeEmitterInstance(2));
    instance.emitters.Add(hostInstance);
    // The collecting function is not told the length of the arrays, so both have room for the full
    // record limit.
    SParticleDrawRecord billboards[kParticleDrawRecordLimit];
    SParticleDrawRecord trails[kParticleDrawRecordLimit];
    int billboardCount = 0, trailCount = 0;
    CollectParticleDrawRecords(instance, billboards, billboardCount, trails, trailCount);
    // One record for the host and one sub-emitter record for each of its two particles.
    ASSERT_EQ(billboardCount, 3);
    EXPECT_EQ(trailCount, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(billboards[i].emitterIndex, i);
    // The second host particle sits at x = 1 and carries the second sub-emitter.
    EXPECT_EQ(billboards[2].transform[12], 1.0f);
    EXPECT_EQ(billboards[2].count, 2u);
}

TEST_F(ParticleTest, TeardownFreesEverythingAndDestroyedObjectsLeaveTheList)
{
    AddObject({1});
    AddObject({1});
    ASSERT_EQ(system->instances.GetSize(), 2);
    // Destroying the object also takes its instance out of the system.
    m_objects.pop_back();
    EXPECT_EQ(system->instances.GetSize(), 1);
    ClearParticleLists(0);
    EXPECT_TRUE(GetParticleList(0)[type.renderListIndex].objects.IsEmpty());
    // The last object's instance goes with the system: the object must not free it again.
    m_objects.back()->instance = nullptr;
    DestroyParticleSystem(system);
    EXPECT_EQ(GetParticleSystem(), nullptr);
    // Cleared so that the fixture's destructor does not destroy the same system again.
    system = nullptr;
    DestroyParticleSystem(nullptr);
}

TEST_F(ParticleTest, GraphicsObjectsThatCouldNotBeMadeAreRefusedUntilReleased)
{
    CLogCapture log;
    // One billboard and one trail object, so both ways of uploading are covered: maps for the
    // first, vertex updates for the second.
    AddObject({4});
    AddObject({3}, true);
    m_gfx.backEnd.refuseVertexBuffers = true;
    Draw();
    // Vertex buffers can be made again: the half-made set is still not drawn from.
    m_gfx.backEnd.refuseVertexBuffers = false;
    Draw();
    Draw();
    EXPECT_TRUE(Recorder().draws.empty());
    EXPECT_TRUE(Recorder().maps.empty());
    EXPECT_TRUE(Recorder().vertexUpdates.empty());
    // Three draws with two objects give one message, not one per frame or per object.
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, "Particles not drawn: their graphics objects cannot be made"), 1);

    // The 3D teardown releases the refusal with the set; the next draw makes a whole one.
    ReleaseParticleDrawResources();
    Draw();
    EXPECT_EQ(Recorder().draws.size(), 2u);
}

TEST_F(ParticleTest, SubmitRefusesAListOrCameraIndexOutOfRange)
{
    CVlmParticleObject& listed = AddObject({1});
    const int entries = GetParticleList(0).GetSize();
    struct Case
    {
        int16_t renderListIndex;
        int cameraIndex;
    };
    for (const Case c : {Case{-1, 0}, Case{-32768, 0}, Case{0, 3}, Case{0, -1}})
    {
        // The type is shared with the listed object, so changing its index here changes what
        // Submit sees.
        type.renderListIndex = c.renderListIndex;
        listed.Submit(c.cameraIndex, camera);
        // Both counts are compared: a refused call must neither add a list entry nor list the
        // object a second time.
        EXPECT_EQ(GetParticleList(0).GetSize(), entries) << c.renderListIndex << " " << c.cameraIndex;
        EXPECT_EQ(GetParticleList(0)[0].objects.GetSize(), 1) << c.renderListIndex << " " << c.cameraIndex;
    }
    type.renderListIndex = 0;
}

TEST_F(ParticleTest, EmitterValuesCanBeCopiedAndTested)
{
    SParticleInstance instance;
    instance.emitters.Add(MakeEmitterInstance(1));
    instance.emitters.Add(MakeEmitterInstance(1));
    instance.emitters[1].secondValue = -1.0f;
    EXPECT_TRUE(ParticleInstanceHasNegativeEmitterValue(instance));
    // The copy goes from value to secondValue, so -1 is replaced by the 0.75 from
    // MakeEmitterInstance.
    CopyParticleEmitterValues(instance);
    EXPECT_FALSE(ParticleInstanceHasNegativeEmitterValue(instance));
    EXPECT_EQ(instance.emitters[1].secondValue, 0.75f);
}

} // namespace
