#include "vlm_main/vlm_main.h"

#include "karvanelib/engine_seams.h"
#include "karvanelib/game_setup.h"
#include "karvanelib/runner.h"
#include "karvanelib/systemsettings.h"
#include "karvanelib/vlm_system.h"
#include "platform/desktop_integration.h"
#include "platform/process_memory.h"
#include "vlm_core/startup_trace.h"
#include "vlm_core/system_utils.h"
#include "vlm_core/thread/vlm_thread.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_clock.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/image_library.h"

#include <SDL2/SDL.h>
#include <physfs.h>

#include <cstdio>

namespace
{
// The program folder as the user folder: mounted first and made the write folder like any other
// choice, created when it is an absolute path.
void MountProgramFolderAsUserFolder()
{
    const char* baseDir = PHYSFS_getBaseDir();
    CString folder = baseDir ? baseDir : "";
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    if (IsAbsolutePath(folder.c_str()))
        CreateDirectoryRecursive(folder);
    PHYSFS_mount(folder.c_str(), nullptr, 0);
    if (PHYSFS_setWriteDir(folder.c_str()) != 0)
        RefreshVfsSearchPath();
}

// SDL's dummy video driver opens windows nobody can see or draw into: the program then runs as
// without video, on the null back end.
bool IsDummyVideoDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, "dummy") == 0;
}

void DiscardQueuedSdlEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
    }
}
} // namespace

int EngineMain(int argc, char** argv)
{
    KeepLargeBlocksInOwnMappings();
    MarkStartupStep("loaded and relocated");
    CHighPerformanceClock startupTimer;
    startupTimer.Start();

    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    SetProcessDpiAware();
    SetMainThreadName();

    CreateCommandLine(argc, argv);
    ApplyCommandLineTweakables(argc, argv);

    CreateWindowHolder();
    CVlmGameSetup* setup = CreateGameSetup();
    RunnerList* runnerList = new RunnerList();

    SetupUserDirectory(*setup);
    InstallCrashHandler(*setup);
    setup->CreateLoggers();
    StartTaskThreadPools();
    setup->OnCommandLine(argc, argv);
    StartStartupModules();
    InitStartupLocalization();
    MarkStartupStep("file system and logs");

    if (!InitSdlAndProgram(*setup))
    {
        ShutdownEngine(*setup, runnerList);
        return 1;
    }
    MarkStartupStep("SDL and settings");

    CreateReloadManager();
    CreateInputTables();
    CreateSdlEventSource();
    setup->CreateWindow();
    CreateApplicationWindows(*setup);
    // The window's OpenGL driver is loaded: FreeImage's loading now runs beside the back end's
    // start instead of holding the loader's lock while SDL loads its libraries.
    StartImageLibrary();
    DiscardQueuedSdlEvents();
    MarkStartupStep("window");
    setup->InitContext();
    AttachWindowsToGraphics(*setup);

    CVlmArray<CVlmRunner*> runners;
    setup->CreateRunners(runnerList, runners);
    setup->OnRunnersCreated();
    StartAssetListings();
    setup->PreEnumerateAssets();
    runnerList->Add(runners);
    runnerList->running = true;
    runnerList->StartAll();
    MarkStartupStep("runners started");

    const double startupSeconds = startupTimer.GetTime();
    VLM_LOG_DEBUG("Total startup duration: %f seconds", startupSeconds);
    SendStartupTelemetry(setup->GetContextOwner().platformServices, startupSeconds);

    RunMainLoop(*runnerList);

    ShutdownEngine(*setup, runnerList);
    runners.ShrinkToFit();
    return 0;
}

void SetupUserDirectory(CVlmGameSetup& setup)
{
    // A failure is logged by the file system; the program goes on without one.
    InitVirtualFileSystem();
    if (setup.UseProgramFolderAsUserFolder())
        MountProgramFolderAsUserFolder();
    else
        SetupVfsUserDirectory(setup.GetName());
    if (const char* extra = setup.GetExtraDataDirectory())
        MountVfsDirectory(extra);
}

void InstallCrashHandler(CVlmGameSetup& setup)
{
    if (setup.ShouldInstallCrashHandler())
        InstallEngineCrashHandler(setup);
}

bool InitSdlAndProgram(CVlmGameSetup& setup)
{
    // SDL would turn SIGINT and SIGTERM into quit events, which nothing here ends the program on;
    // without its handlers the signals end the process as for any other program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_EVENTS) != 0)
    {
        VLM_LOG_ERROR("SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    const bool videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;

    CSystemSettings* systemSettings = setup.CreateSystemSettings();
    systemSettings->SetStarted(true);
    LoadSettingsFile();
    CreateSystemServices();

    CVlmProgram* program = new CVlmProgram(systemSettings);
    if (videoStarted && IsDummyVideoDriver())
        program->InitInputDevices(false);
    else
        program->InitInputDevices();
    SetProgram(program);

    if (!videoStarted && program->HasVideo())
    {
        VLM_LOG_ERROR("SDL_InitSubsystem( SDL_INIT_VIDEO ) failed.\n");
        return false;
    }
    return true;
}

void ShutdownEngine(CVlmGameSetup& setup, RunnerList* runners)
{
    setup.OnShutdown();
    delete runners;
    DestroyApplicationWindows(setup);

    ContextOwner& owner = setup.GetContextOwner();
    if (owner.platformServices)
    {
        ShutdownPlatformServices(owner.platformServices);
        owner.platformServices = nullptr;
    }
    TearDownEngineContext(owner);

    SDL_Quit();
    DeleteWindowHolder();
    DestroyInputTables();
    ClearTokens();
    DeleteCommandLine();
    StopStartupModules();
    StopTaskThreadPools();
    setup.DestroyLoggers();
    delete &setup;
    ShutdownVirtualFileSystem();
}
