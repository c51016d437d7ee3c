// Entity instances over code-built mesh types: 1,000 instances of ten nodes (a root with nine
// children on one child set), their per-frame transform update and submission to camera 0, and
// the building of one instance. Figures print beside their goals.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "karvanelib/graphics/vlm_entity.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_graphics/vlm_mesh_flush.h"

namespace
{

// Both counts divide the frame figure: 1,000 instances of 10 nodes make 10,000 nodes a frame.
constexpr int kInstances = 1000;
constexpr int kNodesPerInstance = 10;
constexpr int kFrames = 100;
// Run in full before the counted frames but left out of the sum, so first-time costs don't weigh
// on the average.
constexpr int kWarmUpFrames = 5;
constexpr int kBuilds = 2000;
constexpr double kNsPerNodeGoal = 100.0;
constexpr double kUsPerBuildGoal = 20.0;

using Clock = std::chrono::steady_clock;

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct SScene
{
    // Both entity types share one mesh, and the root has a single variant, so every instance built
    // from it has the same ten nodes.
    SScene()
    {
        STestMeshDesc desc;
        mesh = MakeTestMeshType(desc);
        registry = CreateEntityRegistry();
        EntityType* child = registry->AddType("child");
        child->objectType = mesh.get();
        root = registry->AddType("root");
        root->objectType = mesh.get();
        SEntityChildSet set;
        set.variants.resize(1);
        // Starts at 1 because the root is itself a node: 1 to 9 adds nine children.
        for (int i = 1; i < kNodesPerInstance; ++i)
            set.variants[0].children.push_back({"", child, 0});
        set.weights = {1};
        set.totalWeight = 1;
        root->childSets.push_back(set);
        camera.Init(1.0f, 1.5f, 0.1f, 1000.0f);
        camera.position = CVector3f(0.0f, 0.0f, -50.0f);
        camera.Update();
    }
    // Instances go before the registry that holds the types they were built from. The mesh is a
    // member, so it is released only after this body and outlives both.
    ~SScene()
    {
        for (EntityInstanceENTITY* instance : instances)
        {
            DestroyEntityInstance(instance);
            delete instance;
        }
        DestroyEntityRegistry(registry);
    }

    // Nanoseconds per node of one frame's update and submission, averaged over the frames.
    double MeasureFrames()
    {
        SMatrix4x4 identity;
        SetIdentityMatrix(identity);
        double seconds = 0.0;
        for (int frame = 0; frame < kWarmUpFrames + kFrames; ++frame)
        {
            // Advanced ahead of the clock, so each pass over the instances runs under a frame
            // number of its own.
            ++g_vlm3DFrameNumber;
            const Clock::time_point start = Clock::now();
            for (EntityInstanceENTITY* instance : instances)
            {
                UpdateEntityTransforms(instance, identity);
                instance->mainObject->StampFrame();
                SubmitEntityInstance(instance, 0, camera);
            }
            if (frame >= kWarmUpFrames)
                seconds += Seconds(start);
            // Ends the frame after the clock has been read, so its cost stays out of the figure;
            // warm-up frames are ended too.
            GetFlushData(0).EndFrame();
        }
        // For example, 0.1 s over 100 frames is 1 ms a frame, and over 10,000 nodes 100 ns each,
        // just meeting the goal.
        return seconds / kFrames / (kInstances * kNodesPerInstance) * 1e9;
    }

    // Microseconds per CreateEntityInstance of the ten-node type in each of two rounds: the first on
    // a fresh heap (pages faulted in, the mesh type's listener table growing), the second on memory
    // the first gave back.
    void MeasureBuilds(double (&perBuild)[2])
    {
        // Sized up front, so the timed loop allocates nothing for the list itself.
        std::vector<EntityInstanceENTITY*> built(kBuilds);
        for (double& figure : perBuild)
        {
            const Clock::time_point start = Clock::now();
            for (EntityInstanceENTITY*& instance : built)
                instance = CreateEntityInstance(root);
            // Taken before the instances are destroyed, so only building counts: 0.04 s for 2,000
            // builds gives 20 us.
            figure = Seconds(start) / kBuilds * 1e6;
            for (EntityInstanceENTITY* instance : built)
            {
                DestroyEntityInstance(instance);
                delete instance;
            }
        }
    }

    std::unique_ptr<CVlmMeshType> mesh;
    EntityRegistry* registry = nullptr;
    EntityType* root = nullptr;
    // Filled by main with instances this scene then owns and destroys.
    std::vector<EntityInstanceENTITY*> instances;
    CCamera camera;
};

} // namespace

int main()
{
    StartTaskThreads(GetShortTaskPool(), 1);
    double perNode = 0.0;
    double perBuild[2] = {};
    {
        // The inner scope ends the scene, with its instances and mesh, before the task thread is
        // stopped.
        SScene scene;
        for (int i = 0; i < kInstances; ++i)
        {
            EntityInstanceENTITY* instance = CreateEntityInstance(scene.root);
            // Lays the instances out 40 to a row in 25 rows: number 999 lands at x = 19, y = 12.
            instance->localMatrix.m[3][0] = float(i % 40) - 20.0f;
            instance->localMatrix.m[3][1] = float(i / 40) - 12.0f;
            scene.instances.push_back(instance);
        }
        perNode = scene.MeasureFrames();
        // The scene's 1,000 instances are still alive here, so builds come on top of them.
        scene.MeasureBuilds(perBuild);
    }
    std::printf("entities, %d instances of %d mesh nodes, camera 0:\n", kInstances, kNodesPerInstance);
    std::printf("  update transforms + submit per node      %8.1f ns    goal <= %.0f ns   %s\n", perNode,
                kNsPerNodeGoal, Verdict(perNode <= kNsPerNodeGoal));
    // Only the second round is held to the goal; the fresh-heap round is printed below without a
    // verdict.
    std::printf("  building one instance                    %8.2f us    goal < %.0f us     %s\n", perBuild[1],
                kUsPerBuildGoal, Verdict(perBuild[1] < kUsPerBuildGoal));
    std::printf("  building one instance, fresh heap        %8.2f us\n", perBuild[0]);
    StopTaskThreads(GetShortTaskPool(), 1);
    return 0;
}
