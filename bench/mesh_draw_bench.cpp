// The 3D drawing on the null back end, on its render thread: DrawInstances of 10,000 collected
// instances of 10 types against single draws with instancing off, 100,000 world-space lines in one
// call against one call per line, and 100 particle objects of 1,000 billboards each. Figures print
// beside goals.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/wgl.h"
#include "tests/test_paths.h"
#include "tests/vlm_graphics/support/mesh_test_data.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_camera.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_null_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gfx2/vlm_line_renderer.h"
#include "vlm_graphics/vlm_mesh_flush.h"
#include "vlm_graphics/vlm_mesh_passes.h"
#include "vlm_graphics/vlm_particle_object.h"

namespace
{

constexpr int kInstances = 10000;
constexpr int kTypes = 10;
constexpr int kDrawCallGoal = 60;
constexpr double kDrawInstancesMsGoal = 0.5;
constexpr int kLines = 100000;
constexpr double kNsPerLineGoal = 20.0;
constexpr double kLineSpeedUpGoal = 10.0;
constexpr int kParticleObjects = 100;
constexpr int kBillboards = 1000;
constexpr double kNsPerParticleGoal = 10.0;
constexpr int kRepeats = 20;

// The null back end with memory behind its mapped vertex buffers, so that the copies are measured.
class CMappingRenderContext : public CGfxNullRenderContext
{
public:
    // All buffers share one block, so a later mapping may overwrite what an earlier one wrote;
    // only the cost of writing counts here. A range that reaches past the buffer's end returns
    // null.
    void* MapVertexBuffer(CGfxVertexBuffer* buffer, uint32_t byteOffset, uint32_t byteSize, EGfxMapMode,
                          uint32_t) override
    {
        const uint32_t size = buffer->GetProperties().byteSize;
        // Widened to 64 bits because a 32-bit sum could wrap: offset 4,294,967,295 plus size 2
        // would come out as 1 and pass the check.
        if (uint64_t(byteOffset) + byteSize > size)
            return nullptr;
        // Grows to the size of the whole buffer, so that every offset within it fits, and never
        // shrinks. Growing may move the block, which ends the use of pointers from earlier
        // mappings.
        if (m_memory.size() < size)
            m_memory.resize(size);
        return m_memory.data() + byteOffset;
    }

private:
    std::vector<uint8_t> m_memory;
};

class CMappingMasterContext : public CGfxNullMasterContext
{
public:
    // This override is what puts the mapping render context under the graphics system; the rest of
    // the null back end stays as it is.
    CGfxRenderContextInterface* CreateRenderContext() override { return new CMappingRenderContext; }
};

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// Seconds per run of the work on the render thread, the best of kRepeats, and the draw calls of
// one run.
double TimeOnRenderThread(const std::function<void()>& work, uint32_t& drawCalls)
{
    // Higher than any real time, so the first run replaces it. Taking the minimum leaves out runs
    // slowed by other activity or by first-time allocations.
    double best = 1e30;
    // The task captures the locals and the work by reference, which holds only because Wait keeps
    // this function from returning before the task is done.
    PostRenderContextTask(
        [&](CGfxRenderContext* context)
        {
            for (int i = 0; i < kRepeats; ++i)
            {
                // Reset before the clock starts, so the count read after the work covers one run
                // and not the sum of all twenty.
                context->GetStatistics() = SGfxRenderStatistics();
                const auto start = std::chrono::steady_clock::now();
                work();
                best = std::min(
                    best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                drawCalls = context->GetStatistics().drawCalls;
            }
        })
        ->Wait();
    return best;
}

struct SMeshScene
{
    // Builds the flush instances by hand, without Submit or a collection job, so that drawing can
    // be measured alone. The ten types have 19 sub-meshes in all, and they get buffers because
    // they are drawn here.
    SMeshScene()
    {
        for (int t = 0; t < kTypes; ++t)
        {
            STestMeshDesc desc;
            desc.subMeshCounts = {1 + t % 3};
            types.push_back(MakeTestMeshType(desc));
            GiveTestMeshBuffers(*types.back(), {24, 24, 24}, 36);
        }
        for (int i = 0; i < kInstances; ++i)
        {
            objects.push_back(MakeTestMeshObject(*types[i % kTypes], float(i % 100), float(i / 100)));
            CVlmMeshObject& object = *objects.back();
            object.StampFrame();
            // The entry holds a plain pointer to the object. It stays valid while the vector
            // grows, since the vector moves only the owning pointers and not the objects.
            instances.Add(SFlushInstance{&object, object.batchKey, 0, 1.0f});
        }
        // As the collection job leaves them: equal keys side by side.
        std::stable_sort(instances.begin(), instances.end(),
                         [](const SFlushInstance& a, const SFlushInstance& b)
                         { return a.sortKey < b.sortKey; });
    }
    // The objects go before the animation system, which is deleted by hand and must first stop
    // being the designated one.
    ~SMeshScene()
    {
        objects.clear();
        ClearDesignatedAnimationSystem(system);
        delete system;
    }

    // Collecting happens once on the calling thread and is not timed; the twenty timed runs then
    // draw the same collected data. The instancing switch has to be set before this call, so that
    // collecting and drawing see the same value.
    double Measure(uint32_t& drawCalls)
    {
        data.Reset();
        data.Collect(instances, 0, g_meshSubPassOpaque);
        return TimeOnRenderThread([&] { data.DrawInstances(0, g_meshSubPassOpaque); }, drawCalls);
    }

    // Created by its member initialiser, so it exists before the constructor body makes the first
    // mesh object.
    VlmAnimationSystem* system = VlmAnimationSystem::Create();
    std::vector<std::unique_ptr<CVlmMeshType>> types;
    std::vector<std::unique_ptr<CVlmMeshObject>> objects;
    CVlmArray<SFlushInstance> instances;
    SFlushDrawData data;
};

struct SParticleScene
{
    SParticleScene()
    {
        particleSystem = VlmParticleSystem::Create();
        type.effects.push_back(MakeTestEffect());
        type.looks.push_back({MakeTestTexture(), {}});
        for (int i = 0; i < kParticleObjects; ++i)
        {
            // The effect and the instance are handed to the particle system's lists. This scene
            // never deletes them one by one but leaves them to DestroyParticleSystem.
            auto* effect = new SParticleEffect;
            effect->emitters.resize(1);
            particleSystem->effects.Add(effect);
            auto* instance = new SParticleInstance;
            particleSystem->instances.Add(instance);
            instance->effect = effect;
            instance->emitters.Resize(1);
            instance->emitters[0].particles.Resize(kBillboards);
            // No simulation runs here, so the number of particles to draw is set by hand to the
            // full 1,000.
            instance->emitters[0].drawCount = kBillboards;
            objects.push_back(std::make_unique<CVlmParticleObject>(&type));
            objects.back()->instance = instance;
            // Points into the object itself, which the unique_ptr keeps at one address while the
            // vector grows.
            instance->transform = &objects.back()->transform;
            // Submitted once, in the constructor: the repeated DrawParticles runs all draw these
            // same lists, which last until the destructor clears them.
            objects.back()->Submit(0, camera);
        }
    }
    // The lists are cleared while the submitted objects exist, and the objects go before the
    // particle system whose instances they point to.
    ~SParticleScene()
    {
        ClearParticleLists(0);
        objects.clear();
        DestroyParticleSystem(particleSystem);
        ReleaseParticleDrawResources();
    }

    VlmParticleSystem* particleSystem = nullptr;
    CVlmParticleType type;
    CCamera camera;
    std::vector<std::unique_ptr<CVlmParticleObject>> objects;
};

// Seconds of 100,000 lines in one call and in one call each.
void MeasureLines(double& oneCall, double& perLine)
{
    // Six floats a line, three for each end, so 600,000 in all. Both ends of every line are the
    // same point, which is enough where only the cost of passing lines on is measured.
    std::vector<float> points(size_t(kLines) * 6, 1.0f);
    const uint8_t color[4] = {255, 0, 0, 255};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint32_t drawCalls = 0;
    CVlmLineRenderer lines(false);
    oneCall =
        TimeOnRenderThread([&] { lines.DrawLines3D(identity, kLines, points.data(), color, 1); }, drawCalls);
    perLine = TimeOnRenderThread(
        [&]
        {
            for (int i = 0; i < kLines; ++i)
                lines.DrawLines3D(identity, 1, points.data() + 6 * size_t(i), color, 1);
        },
        drawCalls);
}

// The line figures on OpenGL in a window, when there is a display (run under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1); nothing otherwise.
void PrintOpenGLLineFigures()
{
    // The data directory is mounted before the graphics system starts, so that files can already
    // be found when the line renderer is made.
    InitVirtualFileSystem();
    MountVfsDirectory(SourcePath("/data/karvane"));
    RefreshVfsSearchPath();
    SDL_Init(SDL_INIT_VIDEO);
    SetWglWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("mesh draw", 0, 0, 480, 320, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_OPENGL;
    properties.window = window;
    // Without a window no back end is tried, and either failure leads to the same message. The
    // clean-up after the branch runs in both cases.
    if (window && CreateBackEndMasterContext(properties))
    {
        double oneCall = 0.0, perLine = 0.0;
        MeasureLines(oneCall, perLine);
        std::printf("OpenGL (Mesa under Xvfb), render thread:\n");
        std::printf("  DrawLines3D, %d lines in one call      %8.2f ns/line\n", kLines,
                    oneCall / kLines * 1e9);
        std::printf("  one call per line: %.2f ns/line         %8.1f x\n", perLine / kLines * 1e9,
                    perLine / oneCall);
        // The graphics system goes down before the window it was given is destroyed.
        DestroyGfxSystem();
    }
    else
        std::printf("OpenGL: no window (run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1 for its figures)\n");
    if (window)
        SDL_DestroyWindow(window);
    SDL_Quit();
    ShutdownVirtualFileSystem();
}

} // namespace

int main()
{
    // No shader file is mounted: the line effects are logged missing and the null back end draws
    // without them.
    StartTaskThreads(GetShortTaskPool(), 1);
    // A local of main that is handed over by address, so it stays alive for as long as the null
    // graphics system uses it.
    CMappingMasterContext backEnd;
    SGfxInitProperties properties;
    properties.renderType = GFX_RENDER_TYPE_NULL;
    if (!CreateGfxSystem(&backEnd, properties))
        return 1;

    uint32_t instancedCalls = 0, singleCalls = 0;
    double instanced = 0.0, single = 0.0;
    {
        // The block ends the scene's life while the graphics system is still up. The same objects
        // are drawn with instancing on and off, and the switch is restored for whatever follows.
        SMeshScene scene;
        instanced = scene.Measure(instancedCalls);
        g_meshInstancingEnabled = false;
        single = scene.Measure(singleCalls);
        g_meshInstancingEnabled = true;
    }

    double oneCall = 0.0, perLine = 0.0;
    MeasureLines(oneCall, perLine);
    uint32_t particleCalls = 0;
    double particles = 0.0;
    {
        SParticleScene scene;
        particles = TimeOnRenderThread([&] { DrawParticles(scene.camera, 0); }, particleCalls);
    }
    // Released before the graphics system shuts down further on.
    Release3DDrawResources();

    const double instancedMs = instanced * 1e3;
    const double nsPerLine = oneCall / kLines * 1e9;
    const double speedUp = perLine / oneCall;
    // Each run draws 100 times 1,000 billboards, so a run of 1 ms comes to 10 ns a particle, just
    // within the goal.
    const double nsPerParticle = particles / (kParticleObjects * kBillboards) * 1e9;
    std::printf("mesh drawing on the null back end, render thread:\n");
    std::printf("  DrawInstances, %d instances of %d types  %8.3f ms    goal <= %.1f ms   %s\n", kInstances,
                kTypes, instancedMs, kDrawInstancesMsGoal, Verdict(instancedMs <= kDrawInstancesMsGoal));
    std::printf("  draw calls, instancing on                 %8u       goal < %d        %s\n", instancedCalls,
                kDrawCallGoal, Verdict(int(instancedCalls) < kDrawCallGoal));
    std::printf("  instancing off: draw calls, time          %8u       %.3f ms\n", singleCalls, single * 1e3);
    std::printf("  DrawLines3D, %d lines in one call      %8.2f ns/line goal <= %.0f ns  %s\n", kLines,
                nsPerLine, kNsPerLineGoal, Verdict(nsPerLine <= kNsPerLineGoal));
    std::printf("  one call per line: %.2f ns/line            %8.1f x     goal >= %.0f x   %s\n",
                perLine / kLines * 1e9, speedUp, kLineSpeedUpGoal, Verdict(speedUp >= kLineSpeedUpGoal));
    std::printf("  DrawParticles, %d x %d billboards       %8.2f ns/particle goal <= %.0f ns %s\n",
                kParticleObjects, kBillboards, nsPerParticle, kNsPerParticleGoal,
                Verdict(nsPerParticle <= kNsPerParticleGoal));
    // An exact match, not a limit: each of the 100 particle objects has one emitter and should
    // cost one draw call, so fewer calls miss the goal as well.
    std::printf("  particle draw calls (one per record)      %8u       goal %d          %s\n", particleCalls,
                kParticleObjects, Verdict(int(particleCalls) == kParticleObjects));
    // The null system is shut down and deleted first because the OpenGL figures need a master
    // context of their own.
    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
    {
        gfx->Shutdown();
        delete gfx;
    }
    PrintOpenGLLineFigures();
    StopTaskThreads(GetShortTaskPool(), 1);
    return 0;
}
