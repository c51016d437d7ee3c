// A small game on the engine that crashes: it starts as every game does (the crash handler
// installed, its window opened through the application window), plays a second of an enemy wave
// whose steps run on the engine's worker threads, and then one step crashes on a worker. The
// game's own crash handler writes the crash folder and starts the reporter on it.
//   sample_game [-crash=pointer|abort|exception|overflow] [-uploadurl=<endpoint>] [-userdir=<folder>]
//               [-tollbeck_dir=<folder holding binaries/tollbeck>]
// pointer (the default) follows a pointer nobody set, abort fails a check, exception throws what
// nothing catches, overflow recurses without end. Without -uploadurl the crash_upload_url setting
// (the System category of the user folder's settings file) names the endpoint.
#include "karvanelib/application_window.h"
#include "karvanelib/contextowner.h"
#include "karvanelib/game_setup.h"
#include "karvanelib/runner.h"
#include "karvanelib/systemsettings.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_color.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_file_logger.h"
#include "vlm_core/vlm_log.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"
#include "vlm_gfx2/gfx_interfaces.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_main/vlm_main.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 360;
constexpr std::chrono::milliseconds kFramePause{16};
// The world moves at most this far a frame, as after a slow first frame, so that the late wave comes
// only after the game has drawn some frames.
constexpr double kLongestStepSeconds = 0.1;
// Long enough to see the game play; the late wave that crashes it comes then.
constexpr double kLateWaveSeconds = 1.0;
constexpr int kFirstWaveSize = 6;
constexpr int kLateWaveSize = 3;
// More enemies than this at once is a broken wave table.
constexpr int kWaveBudget = 8;
constexpr float kGroundHeight = 80.0f;
constexpr float kEnemySize = 24.0f;
constexpr float kPlayerSize = 32.0f;
constexpr float kSky[4] = {0.35f, 0.6f, 0.9f, 1.0f};
const CColor kGround = {0.25f, 0.55f, 0.2f, 1.0f};
const CColor kPlayer = {0.95f, 0.85f, 0.2f, 1.0f};
const CColor kEnemy = {0.8f, 0.2f, 0.25f, 1.0f};

enum ECrashClass
{
    CRASH_POINTER,
    CRASH_ABORT,
    CRASH_EXCEPTION,
    CRASH_OVERFLOW,
};

struct SCrashClassName
{
    const char* name;
    ECrashClass crash;
};
constexpr SCrashClassName kCrashClasses[] = {
    {"pointer", CRASH_POINTER},
    {"abort", CRASH_ABORT},
    {"exception", CRASH_EXCEPTION},
    {"overflow", CRASH_OVERFLOW},
};

// The crash the late wave brings, from -crash.
ECrashClass g_crash = CRASH_POINTER;
} // namespace

struct SEnemy
{
    float x = 0.0f;
    float speed = 0.0f;
    // The enemy this one keeps pace with; null for a leader.
    SEnemy* leader = nullptr;
};

struct SWorld
{
    std::vector<SEnemy> enemies;
    float playerX = kWindowWidth / 2.0f;
    double seconds = 0.0;
    bool lateWaveSpawned = false;
};

// The functions below are outside the anonymous namespace, so that a crash's stack trace names them
// as a developer reads them; none may be inlined into its caller or folded into a loop.

// The fault this sample ships with: the late wave's enemies keep pace with a leader whose pointer
// was never set, left at a small garbage value, and the step follows it.
__attribute__((noinline)) void StepEnemyWave(SWorld& world, float seconds)
{
    for (SEnemy& enemy : world.enemies)
    {
        const float speed = enemy.leader ? enemy.leader->speed : enemy.speed;
        enemy.x += (enemy.x < world.playerX ? speed : -speed) * seconds;
    }
    asm volatile("" ::: "memory");
}

// A check a game keeps in its shipped build: a wave beyond the budget would starve the frame.
__attribute__((noinline)) void CheckWaveBudget(const SWorld& world)
{
    if (int(world.enemies.size()) > kWaveBudget)
        std::abort();
    asm volatile("" ::: "memory");
}

// The wave table has no entry for the late wave; nothing on the worker catches what this throws.
__attribute__((noinline)) void LoadLateWave(SWorld&)
{
    throw std::runtime_error("no wave table entry for the late wave");
}

// A leader that leads itself makes the path search go round for ever. Each call keeps a page of
// its own, so that no call folds into a loop. Unchecked by AddressSanitizer, which would report the
// last store itself, on a stack with no room left, instead of letting the fault reach the handler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline, no_sanitize("address"))) int FindPathToPlayer(const SEnemy& enemy,
                                                                       volatile char* from)
{
    volatile char steps[4096];
    steps[0] = from ? char(from[0] + 1) : 0;
    return FindPathToPlayer(*enemy.leader, steps) + steps[1];
}
#pragma GCC diagnostic pop

__attribute__((noinline)) void SpawnLateWave(SWorld& world)
{
    world.lateWaveSpawned = true;
    switch (g_crash)
    {
    case CRASH_POINTER:
    {
        // The garbage the unset pointer holds: not null, so that the sanitizer's checks of the test
        // build let the read reach the hardware, as in a shipped game.
        volatile uintptr_t unset = 0x40;
        for (int i = 0; i < kLateWaveSize; ++i)
            world.enemies.push_back({0.0f, 60.0f, reinterpret_cast<SEnemy*>(uintptr_t(unset))});
        break;
    }
    case CRASH_ABORT:
        world.enemies.resize(kWaveBudget * 2, {kWindowWidth, 40.0f, nullptr});
        CheckWaveBudget(world);
        break;
    case CRASH_EXCEPTION:
        LoadLateWave(world);
        break;
    case CRASH_OVERFLOW:
    {
        SEnemy& chaser = world.enemies.emplace_back();
        chaser.leader = &chaser;
        FindPathToPlayer(chaser, nullptr);
        break;
    }
    }
    asm volatile("" ::: "memory");
}

// One step of the world: the late wave joins at its time, then every enemy moves.
__attribute__((noinline)) void StepWorld(SWorld& world, float seconds)
{
    world.seconds += seconds;
    if (!world.lateWaveSpawned && world.seconds >= kLateWaveSeconds)
        SpawnLateWave(world);
    StepEnemyWave(world, seconds);
    asm volatile("" ::: "memory");
}

namespace
{
SStartupLoggers g_loggers;

// Render thread: the sky, the ground, the player and the enemies into the current swap chain.
void DrawWorld(CGfxRenderContext* context, CVlmGuiDrawer* drawer, const SWorld& world)
{
    CGfxSwapChain* swapChain = context ? context->GetBackEnd()->GetCurrentSwapChain() : nullptr;
    CGfxRenderTarget* backBuffer = swapChain ? swapChain->GetBackBuffer() : nullptr;
    if (!backBuffer)
        return;
    const float width = float(swapChain->GetProperties().width);
    const float height = float(swapChain->GetProperties().height);
    context->SetRenderTargets(&backBuffer, 1, nullptr);
    SGfxViewport viewport;
    viewport.width = width;
    viewport.height = height;
    viewport.maxDepth = 1.0f;
    context->SetViewport(viewport);
    context->ClearRenderTarget(backBuffer, kSky);
    if (!drawer)
        return;
    drawer->Begin(width, height);
    CGfxEffect* effect = drawer->GetDefaultEffect();
    const CVector4f whole = {0.0f, 0.0f, 1.0f, 1.0f};
    const float ground = height - kGroundHeight;
    drawer->DrawQuad(effect, 0.0f, ground, width, kGroundHeight, whole, kGround, 0);
    drawer->DrawQuad(effect, world.playerX - kPlayerSize / 2, ground - kPlayerSize, kPlayerSize, kPlayerSize,
                     whole, kPlayer, 0);
    for (const SEnemy& enemy : world.enemies)
        drawer->DrawQuad(effect, enemy.x - kEnemySize / 2, ground - kEnemySize, kEnemySize, kEnemySize, whole,
                         kEnemy, 0);
}

// Steps the world on a worker, draws it and presents it, once a frame.
class CSampleGameRunner : public CVlmRunner, public IVlmApplicationWindowListener
{
public:
    CSampleGameRunner(RunnerList* list, CVlmApplicationWindow* window, ContextOwner* owner)
        : m_list(list), m_window(window), m_owner(owner)
    {
        m_window->listeners.Add(this);
    }
    ~CSampleGameRunner() override { m_window->listeners.Remove(this); }

    void Start() override
    {
        // The GUI context comes without a drawer: the game's quads are drawn by one of its own.
        if (CVlmGuiContext* gui = m_owner->guiContext)
        {
            CVlmGuiDrawer* drawer = new CVlmGuiDrawer(gui->GetFontContext());
            gui->SetDrawer(drawer);
            PostRenderThreadTask(
                [drawer]
                {
                    if (!drawer->CreateDefaultEffects())
                        VLM_LOG_ERROR(
                            "The game's drawer could not make its resources; the world may not draw");
                })
                ->Wait();
        }
        for (int i = 0; i < kFirstWaveSize; ++i)
        {
            const bool left = i % 2 == 0;
            m_world.enemies.push_back(
                {left ? 20.0f + 30.0f * i : kWindowWidth - 30.0f * i, 40.0f + 5.0f * i});
        }
    }
    void Stop() override {}

    void Tick(double seconds) override
    {
        // On a worker, as a game spreads its simulation; waited for without taking the job over.
        SWorld* world = &m_world;
        const float step = float(std::min(seconds, kLongestStepSeconds));
        CVlmPtr<CTask> task = AddShortTask([world, step] { StepWorld(*world, step); });
        while (!task->WaitFor(kFramePause))
        {
        }
        if (CGfxSwapChain* swapChain = m_window->GetSwapChain())
        {
            PostCurrentSwapChain(swapChain);
            CVlmGuiDrawer* drawer = m_owner->guiContext ? m_owner->guiContext->GetDrawer() : nullptr;
            PostRenderContextTask([drawer, world](CGfxRenderContext* context)
                                  { DrawWorld(context, drawer, *world); })
                ->Wait();
            PresentSwapChain(swapChain);
        }
        std::this_thread::sleep_for(kFramePause);
    }

    void OnWindowClosed() override { m_list->running = false; }
    void OnCloseRequested() override { m_list->running = false; }

private:
    RunnerList* m_list;
    CVlmApplicationWindow* m_window;
    ContextOwner* m_owner;
    SWorld m_world;
};

class CSampleGameSetup : public CVlmGameSetup
{
public:
    const char* GetName() override { return "SampleGame"; }
    const char* GetExtraDataDirectory() override { return nullptr; }
    const char* GetVersion() override { return "1.0.0"; }
    void OnRunnersCreated() override {}
    void CreateLoggers() override { CreateStartupLoggers(g_loggers); }
    void DestroyLoggers() override { DestroyStartupLoggers(g_loggers); }
    void HandleHook(std::intptr_t) override {}
    void FillWindowDescription(SVlmApplicationWindowDesc& desc) override
    {
        CVlmGameSetup::FillWindowDescription(desc);
        // A small window whatever the display-mode setting says: the sample shares the desktop
        // with the reporter it brings up.
        desc.title = "Sample Game";
        desc.width = kWindowWidth;
        desc.height = kWindowHeight;
        desc.fullscreen = false;
        desc.borderless = false;
    }
    void CreateRunners(RunnerList* list, CVlmArray<CVlmRunner*>& runners) override
    {
        runners.Add(new CSampleGameRunner(list, windows[0], &GetContextOwner()));
        runners.Add(new CVlmWindowRunner(windows[0]));
    }
    CSystemSettings* CreateSystemSettings() override { return new CSystemSettings(); }

    // Runs before the log files exist, at the handler's installation.
    void GetDefaultCrashReportSettings(SVlmCrashReportSettings& settings) override
    {
        settings.AppName = "SampleGame";
        settings.AppVersion = GetVersion();
        // A studio's build fills these in from its version control.
        settings.SCMBranch = "main";
        settings.SCMCommit = "sample";
        settings.SCMTimeStamp = "2026-12-28";
        settings.FilePrefix = "samplegame_";
        // The game's own log of the run goes with the report.
        settings.ExtraFiles.Add("logs/error.log");
        settings.KeyValues.Add({"level", "1-1"});
        CString url;
        if (g_commandLine && g_commandLine->GetCommandLineValue("uploadurl", url))
            settings.UploadURL = url;
    }

    void OnCommandLine(int, char**) override
    {
        CString choice;
        if (!g_commandLine || !g_commandLine->GetCommandLineValue("crash", choice))
            return;
        for (const SCrashClassName& crash : kCrashClasses)
            if (choice == crash.name)
            {
                g_crash = crash.crash;
                return;
            }
        VLM_LOG_ERROR("Unknown crash class '%s' (pointer, abort, exception or overflow); the game crashes "
                      "through a bad pointer.",
                      choice.c_str());
    }
};
} // namespace

CVlmGameSetup* CreateGameSetup()
{
    return new CSampleGameSetup();
}

int main(int argc, char** argv)
{
    return EngineMain(argc, argv);
}
