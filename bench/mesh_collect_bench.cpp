// The per-camera mesh collection over code-built types: per frame, the submission of every instance
// and the collection job of "Opaque" and "Transparent" (10,000 instances of 10 types of one to three
// sub-meshes; 1,000 skinned instances of 64 joints), the draw calls instancing saves, the heap
// allocations of a steady scene and the sampling of one animation state. Figures print beside goals.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_graphics/vlm_mesh_flush.h"

namespace
{

// Counts the calls of the two replaced operator new forms at the end of the file, from whichever
// thread they come, so it is atomic. Its zero is set at compile time, so allocations made by
// static constructors already find it ready. It only grows; Measure works with the difference
// between two readings.
std::atomic<long long> g_allocations{0};

constexpr int kInstances = 10000;
constexpr int kTypes = 10;
constexpr int kSkinnedInstances = 1000;
constexpr int kJoints = 64;
constexpr double kNsPerInstanceGoal = 100.0;
constexpr double kNsPerSkinnedInstanceGoal = 1500.0;
constexpr double kNsPerJointGoal = 100.0;
constexpr int kDrawCallGoal = 60;
constexpr int kFrames = 200;
constexpr int kWarmUpFrames = 10;

// Wording for the printed table only: a missed goal does not change the exit code, which stays 0.
const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// Types of one level whose first two sub-meshes draw in "Opaque" and the third in "Transparent".
struct SScene
{
    // With a skeleton there is one type of one sub-mesh. Without one, type t gets 1 + t % 3
    // sub-meshes, so the ten types have 1, 2, 3, 1, 2, 3, 1, 2, 3, 1: 19 in all, of which 16 draw
    // in "Opaque" and 3 in "Transparent".
    explicit SScene(const SSkeleton* skeleton = nullptr, int instances = kInstances)
    {
        camera.fieldOfView = 1.0f;
        passes.Add(g_meshSubPassOpaque);
        passes.Add(g_meshSubPassTransparent);
        const int typeCount = skeleton ? 1 : kTypes;
        for (int t = 0; t < typeCount; ++t)
        {
            STestMeshDesc desc;
            desc.subMeshCounts = {skeleton ? 1 : 1 + t % 3};
            desc.skeleton = skeleton;
            types.push_back(MakeTestMeshType(desc));
            CVlmMeshType& type = *types.back();
            // Only a type with three sub-meshes has an index 2, so the size check also keeps the
            // access in range. The loop's camera is an index and hides the member of the same
            // name.
            if (type.lodLevels[0].size() == 3)
                for (int camera = 0; camera < kMeshCameraCount; ++camera)
                    type.lodLevels[0][2].material.cameraSubPasses[camera] = g_meshSubPassTransparent;
            for (int camera = 0; camera < kMeshCameraCount; ++camera)
                type.passLists[camera][0] = {g_meshSubPassOpaque, g_meshSubPassTransparent};
        }
        for (int i = 0; i < instances; ++i)
        {
            // Types alternate from one instance to the next, so submission order never has equal
            // types side by side in the ten-type scene. Positions fill rows of 100: instance 1234
            // is of type 4 and stands at x 34, y 12.
            objects.push_back(MakeTestMeshObject(*types[i % typeCount], static_cast<float>(i % 100),
                                                 static_cast<float>(i / 100), 10.0f));
            objects.back()->StampFrame();
        }
    }

    // The flush data is shared and outlives the scene, so its frame is ended while the submitted
    // objects still exist. Only then are the objects released, and the types they were built from
    // go last.
    ~SScene()
    {
        GetFlushData(0).EndFrame();
        objects.clear();
    }

    // The previous frame is ended at the start, not at the close, so the collected lists of the
    // last frame remain for DrawCalls to read. Both waits belong to the measured work; they also
    // ensure that no pass is still being collected when the next call ends the frame.
    void Frame()
    {
        CFlushData& flush = GetFlushData(0);
        flush.EndFrame();
        for (const std::unique_ptr<CVlmMeshObject>& object : objects)
            object->Submit(0, camera);
        flush.StartCollect(0, passes);
        flush.WaitForPass(g_meshSubPassOpaque);
        flush.WaitForPass(g_meshSubPassTransparent);
    }

    // Nanoseconds per instance of one frame, over kFrames after the warm-up frames; the heap
    // allocations of those frames. The task pool's handle caches fill within the first frames.
    double Measure(long long& allocations)
    {
        for (int frame = 0; frame < kWarmUpFrames; ++frame)
            Frame();
        // Read after the warm-up, so that lists growing to their working size are not counted as
        // allocations of a steady scene.
        const long long before = g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 0; frame < kFrames; ++frame)
            Frame();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        allocations = g_allocations.load() - before;
        // Seconds to nanoseconds per instance: 0.2 s over 200 frames is 0.001 s a frame, which
        // over 10,000 objects gives 100 ns.
        return seconds / kFrames / static_cast<double>(objects.size()) * 1e9;
    }

    // Adds the instanced and the single draws of both passes as the last Frame left them. Call it
    // after Measure and before another Frame, which replaces the lists.
    int DrawCalls()
    {
        SFlushDrawData& opaque = GetFlushData(0).GetPass(g_meshSubPassOpaque).drawData;
        SFlushDrawData& transparent = GetFlushData(0).GetPass(g_meshSubPassTransparent).drawData;
        return opaque.drawCalls.GetSize() + opaque.singleDraws.GetSize() + transparent.drawCalls.GetSize() +
               transparent.singleDraws.GetSize();
    }

    CCamera camera;
    CVlmArray<int> passes;
    std::vector<std::unique_ptr<CVlmMeshType>> types;
    std::vector<std::unique_ptr<CVlmMeshObject>> objects;
};

// The scene is built before the loop and so is not timed. Counting every instance as an item makes
// the library report instances per second.
void BM_SubmitAndCollect(benchmark::State& state)
{
    SScene scene;
    for (auto _ : state)
        scene.Frame();
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_SubmitAndCollect)->Unit(benchmark::kMicrosecond);

// A chain of 64 joints whose translations and rotations are keyed on 30 frames, playing with one
// layer of weight 0.5 on top.
struct SSampledState
{
    SSampledState() : skeleton(MakeRows()), animation(kJoints, 30, 1.0 / 30.0, 1.0)
    {
        for (int j = 0; j < kJoints; ++j)
        {
            std::vector<CVector3f> translations(30);
            std::vector<CQuaternion> rotations(30);
            for (int f = 0; f < 30; ++f)
            {
                translations[f] = CVector3f(1.0f, 0.01f * f, 0.0f);
                const float angle = 0.02f * f;
                // Sine and cosine of one angle keep the quaternion at unit length on each frame;
                // frame 10 has the angle 0.2 and gives about (0, 0, 0.199, 0.980).
                rotations[f] = CQuaternion{0.0f, 0.0f, std::sin(angle), std::cos(angle)};
            }
            animation.KeyTranslation(j, translations);
            animation.KeyRotation(j, rotations);
        }
        const SAnimation* record = animation.Build();
        system = VlmAnimationSystem::Create();
        state = CreateAnimationState(system, skeleton.Get(), 1, &record);
        const SPlayAnimationParams params;
        StartAnimationOnState(state, record, &params);
        state->layers[0].time = 0.3;
        state->layers[0].weight = 0.5f;
    }
    // The state is destroyed while the system that created it still exists, and the system stops
    // being the designated one before it is deleted.
    ~SSampledState()
    {
        DestroyAnimationState(state);
        ClearDesignatedAnimationSystem(system);
        delete system;
    }

    // Static because it runs in the member initialiser list, before the object is complete. Joint
    // 0 keeps the default parent and each later joint hangs from the one before it, so a parent's
    // index is lower than its child's.
    static std::vector<SJointRow> MakeRows()
    {
        std::vector<SJointRow> rows(kJoints);
        for (int j = 1; j < kJoints; ++j)
            rows[j].parent = j - 1;
        return rows;
    }

    // The clock moves by a sixtieth of a second first, so successive samples are taken at
    // different times.
    void Sample()
    {
        system->AdvanceClock(1.0 / 60.0);
        SampleAnimationState(system, state);
    }

    // The animation state is built from the skeleton and the animation record; as members they are
    // destroyed only after the destructor body has removed the state.
    CTestSkeleton skeleton;
    CTestAnimation animation;
    VlmAnimationSystem* system = nullptr;
    SAnimationState* state = nullptr;
};

void BM_SampleAnimationState(benchmark::State& state)
{
    SSampledState sampled;
    for (auto _ : state)
    {
        sampled.Sample();
        // Marks a result as used, so that the compiler cannot drop the sampling.
        benchmark::DoNotOptimize(sampled.state->skinningMatrices[kJoints - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kJoints);
}
BENCHMARK(BM_SampleAnimationState);

// Timed by hand, so the table has this figure whichever registered benchmarks the command line
// selects. 0.128 s for 20,000 samples of 64 joints would be 100 ns a joint.
double NsPerJoint()
{
    SSampledState sampled;
    constexpr int kSamples = 20000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSamples; ++i)
        sampled.Sample();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds / kSamples / kJoints * 1e9;
}

} // namespace

// Replaces the global operator for the whole program; the default array form calls it too, so
// arrays are counted. A size of zero becomes 1 because malloc(0) may return null, which would be
// taken here for a failure.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// Counted like the throwing form, but a failed request returns null to the caller.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

// The replaced forms of new take their memory from malloc, so each matching delete must hand it to
// free, which ignores null.
void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

int main(int argc, char** argv)
{
    // The short pool's worker runs from before the first benchmark until after the last
    // measurement.
    StartTaskThreads(GetShortTaskPool(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    long long allocations = 0;
    double instanced = 0.0, single = 0.0, skinned = 0.0;
    int instancedCalls = 0, singleCalls = 0;
    long long skinnedAllocations = 0;
    {
        // One scene is measured with instancing on and then off. The first draw-call count must be
        // read before the second Measure overwrites the lists, and the global switch is put back
        // before the skinned scene runs.
        SScene scene;
        instanced = scene.Measure(allocations);
        instancedCalls = scene.DrawCalls();
        g_meshInstancingEnabled = false;
        long long ignored = 0;
        single = scene.Measure(ignored);
        singleCalls = scene.DrawCalls();
        g_meshInstancingEnabled = true;
    }
    {
        // Declared before the scene, so it outlives the type that is given its pointer. Its 64
        // rows keep their default parents, unlike the chain that MakeRows builds.
        const CTestSkeleton skeleton{std::vector<SJointRow>(kJoints)};
        SScene scene(skeleton.Get(), kSkinnedInstances);
        skinned = scene.Measure(skinnedAllocations);
    }
    const double perJoint = NsPerJoint();

    std::printf("mesh collection, %d instances of %d types, \"Opaque\" and \"Transparent\":\n", kInstances,
                kTypes);
    std::printf("  submit + collect per instance           %8.1f ns    goal <= %.0f ns   %s\n", instanced,
                kNsPerInstanceGoal, Verdict(instanced <= kNsPerInstanceGoal));
    // The sum of the rigid and the skinned run with instancing on, over 200 frames each; a single
    // allocation misses the goal.
    std::printf("  heap allocations after ten frames        %8lld       goal 0          %s\n",
                allocations + skinnedAllocations, Verdict(allocations + skinnedAllocations == 0));
    std::printf("  draw calls, instancing on                %8d       goal < %d        %s\n", instancedCalls,
                kDrawCallGoal, Verdict(instancedCalls < kDrawCallGoal));
    std::printf("  draw calls, Mesh.InstancingEnabled off   %8d       (single draws)\n", singleCalls);
    std::printf("  submit + collect per instance, off       %8.1f ns\n", single);
    std::printf("  %d skinned instances of %d joints       %8.1f ns    goal <= %.0f ns  %s\n",
                kSkinnedInstances, kJoints, skinned, kNsPerSkinnedInstanceGoal,
                Verdict(skinned <= kNsPerSkinnedInstanceGoal));
    std::printf("  SampleAnimationState, %d joints, 1 layer  %8.1f ns/joint goal <= %.0f ns  %s\n", kJoints,
                perJoint, kNsPerJointGoal, Verdict(perJoint <= kNsPerJointGoal));
    benchmark::Shutdown();
    StopTaskThreads(GetShortTaskPool(), 1);
    return 0;
}
