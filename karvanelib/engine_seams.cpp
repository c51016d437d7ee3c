/*
 * Carries out steps of engine start-up, window set-up and teardown by handing them to the
 * subsystems that do the work. State lives in the ContextOwner slots, which the Create functions
 * fill and their Destroy counterparts empty, and in process-wide objects such as the window
 * holder, the settings and the graphics master context. Order matters: the GUI context is built on
 * the font context, the editor on the GUI context, and the entity-view registrations go into both.
 * On the window side, AdoptMainWindow publishes the SDL handle that ApplyDisplayModeSetting and
 * ApplyWindowGeometry work on later.
 */
#include "karvanelib/engine_seams.h"

#include "karvanelib/application.h"
#include "karvanelib/contextowner.h"
#include "karvanelib/game_setup.h"
#include "karvanelib/graphics/entity_view_registrations.h"
#include "karvanelib/graphics/graphicssettings.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "karvanelib/graphics/vlm_entity.h"
#include "karvanelib/vlm_system.h"
#include "vlm_anim/vlm_anim.h"
#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_cloudstorage/internal/vorn/vorn_cloud_storage.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/vlm_clock.h"
#include "vlm_core/vlm_log.h"
#include "vlm_crashreport2/vlm_crashreport.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_graphics/vlm_3d_registry.h"
#include "vlm_graphics/vlm_animation_instances.h"
#include "vlm_graphics/vlm_mesh_flush.h"
#include "vlm_graphics/vlm_mesh_object.h"
#include "vlm_graphics/vlm_mesh_passes.h"
#include "vlm_graphics/vlm_particle_object.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_guieditor/gui_editor.h"
#include "vlm_guieditor/gui_editor_properties.h"
#include "vlm_input/vlm_window.h"
#include "vlm_input/vlminput.h"
#include "vlm_localize/vlm_localize.h"
#include "vlm_social/internal/vorn/vorn_social_interface.h"
#include "vlm_vorn_wrapper/vorn_login.h"

#include <SDL2/SDL.h>

namespace
{
constexpr const char* kMainWindowIcon = "gfx/exe_icon.bmp";
constexpr uint32_t kSwapChainBufferCount = 2;

// Falls back to windowed when the setting has no selected value, so the switch in
// ApplyDisplayModeSetting still gets a usable mode.
uint32_t GetDisplayModeSetting()
{
    const uint32_t* mode = g_displayModeSetting->GetSelectedValue();
    return mode ? *mode : DISPLAY_MODE_WINDOWED;
}

// Gives null for a window that is not SDL-based; callers must test the result before using it.
CVlmApplicationWindowSDL* AsSdlWindow(CVlmApplicationWindow* window)
{
    return dynamic_cast<CVlmApplicationWindowSDL*>(window);
}
} // namespace

void StartTaskThreadPools()
{
    InitTaskThreads();
}

void StopTaskThreadPools()
{
    // Takes the thread count from the pool itself, so the number of threads to stop follows the
    // pool's real size and not the option it was made from.
    for (CTaskPool* pool : {&GetShortTaskPool(), &GetLongTaskPool()})
        StopTaskThreads(*pool, pool->GetThreadCount());
}

void ClearTokens()
{
    ClearTokenRegistry();
}

void PreEnumerateLocalizationFiles()
{
    PreEnumerateDirectory("localization", ".yml");
}

void StartAssetListings()
{
    ContextOwner::PreEnumerateAssetFolders();
}

void CreateDataFactory()
{
    // The factory is process-wide and not kept in a ContextOwner slot; a second call keeps the
    // existing one, so data already reached through it stays valid.
    if (!GetDataFactory())
        SetDataFactory(new CVlmDataFactory());
}

void CreateAudioContext(ContextOwner&)
{
    // The argument type selects the overload that takes a configuration, so this is not a
    // recursive call. The owner is not used.
    CreateAudioContext(SVlmAudio2Config());
}

void CreateFontContext(ContextOwner& owner)
{
    owner.InitFontContext();
}

void CreateRenderBackEnd(ContextOwner&)
{
    ContextOwner::CreateRenderBackend();
}

void TearDownEngineContext(ContextOwner& owner)
{
    owner.TeardownContext();
}

void InitStartupLocalization()
{
    InitLocalization(kDefaultLocalizationLanguage, kDefaultLocalizationFolder, kDefaultLocalizationListFile,
                     true);
}

CString LocalizeUiKey(const char* key)
{
    return LocalizeKey(key);
}

void CreateWindowHolder()
{
    EnsureWindowHolder();
}

int GetDisplaySetting()
{
    const int* display = g_displaySetting->GetSelectedValue();
    return display ? *display : 0;
}

void InstallEngineCrashHandler(CVlmGameSetup& setup)
{
    // The set-up fills these settings before the handler is installed, because installation is
    // what hands them over.
    SVlmCrashReportSettings settings;
    setup.GetDefaultCrashReportSettings(settings);
    InstallCrashReport(settings);
}

// Needs at least one window: windows[0] is read without a test, and CreateApplicationWindows
// checks for an empty array before calling. The windows must have been created by then, since
// their size and SDL handle are read here.
void AdoptMainWindow(CVlmGameSetup& setup)
{
    CVlmApplicationWindow* window = setup.windows[0];
    if (CVlmProgram* program = GetProgram())
        program->GetMouse()->SetLimits({window->GetWidth(), window->GetHeight()});
    CVlmApplicationWindowSDL* sdlWindow = AsSdlWindow(window);
    // A main window that is not SDL-based stores null here, which makes ApplyDisplayModeSetting
    // and ApplyWindowGeometry return without doing anything.
    EnsureWindowHolder()->SetHandle(sdlWindow ? sdlWindow->GetSdlWindow() : nullptr);
    if (sdlWindow)
        sdlWindow->SetIcon(kMainWindowIcon);
}

void CreateWindowSwapChains(CVlmGameSetup& setup)
{
    // The first window stands for all of them: if it has a swap chain, the whole set counts as
    // attached and the call does nothing.
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // A setup may attach its windows early, as soon as the back end exists.
    if (!gfx || setup.windows.IsEmpty() || setup.windows[0]->GetSwapChain())
        return;
    for (CVlmApplicationWindow* window : setup.windows)
    {
        SGfxSwapChainProperties properties;
        CVlmApplicationWindowSDL* sdlWindow = AsSdlWindow(window);
        // A null window handle is passed on for a window that is not SDL-based.
        properties.window = sdlWindow ? sdlWindow->GetSdlWindow() : nullptr;
        properties.width = static_cast<uint32_t>(window->GetWidth());
        properties.height = static_cast<uint32_t>(window->GetHeight());
        properties.bufferCount = kSwapChainBufferCount;
        properties.format = GFX_FORMAT_UNKNOWN;
        // Read once per window at creation. A later change of the setting reaches the main swap
        // chain through OnVsyncChanged in the graphics settings.
        properties.vsync = g_vsyncSetting->GetValue();
        window->SetSwapChain(gfx->CreateSwapChain(properties).Get());
    }
    // Done after the loop, because the first window has its swap chain only then; the same chain
    // becomes the main one and the current target.
    CGfxSwapChain* main = setup.windows[0]->GetSwapChain();
    gfx->SetMainSwapChain(main);
    PostCurrentSwapChain(main);
}

void FollowDisplayModeSettings(CVlmGameSetup& setup)
{
    // The set-up's address is both the callback's owner key and the captured pointer.
    // StopFollowingDisplayModeSettings must therefore run before the set-up is gone, which its
    // destructor sees to.
    CVlmGameSetup* owner = &setup;
    g_displayModeSetting->GetChangeCallbacks().Add(owner, [owner](CVlmSetting*)
                                                   { OnDisplayModeSettingChanged(*owner); });
    g_fullscreenResolutionSetting->GetChangeCallbacks().Add(
        owner, [owner](CVlmSetting*) { OnFullscreenResolutionSettingChanged(*owner); });
    // Replaces the restart flag both settings were built with. A set-up that allows changes gets
    // them applied at once by the two callbacks; otherwise those callbacks return early and the
    // value waits for the next start.
    const bool restart = !setup.AllowsDisplayModeChanges();
    g_displayModeSetting->SetRequiresRestart(restart);
    g_fullscreenResolutionSetting->SetRequiresRestart(restart);
}

void StopFollowingDisplayModeSettings(CVlmGameSetup& setup)
{
    g_displayModeSetting->GetChangeCallbacks().RemoveOwner(&setup);
    g_fullscreenResolutionSetting->GetChangeCallbacks().RemoveOwner(&setup);
}

// Works in three steps: requested size, window mode, then ApplyWindowGeometry for the final size
// and position. Does nothing until AdoptMainWindow has stored an SDL window.
void ApplyDisplayModeSetting(CVlmGameSetup&)
{
    SDL_Window* window = EnsureWindowHolder()->GetHandle();
    if (!window)
        return;
    const SWindowSize size = GetCurrentResolution();
    // Set before the switch because SDL, when no display mode was given for the window, chooses
    // the fullscreen mode from the window's dimensions.
    SDL_SetWindowSize(window, size.width, size.height);
    switch (GetDisplayModeSetting())
    {
    case DISPLAY_MODE_FULLSCREEN:
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
        break;
    case DISPLAY_MODE_WINDOWED:
        // Fullscreen has to be left before the border changes, since SDL does not alter the border
        // of a fullscreen window. The borderless case below keeps the same order.
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowBordered(window, SDL_TRUE);
        break;
    case DISPLAY_MODE_BORDERLESS_FULLSCREEN:
        // Borderless fullscreen is an ordinary window without a border; ApplyWindowGeometry then
        // stretches it to the desktop size.
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowBordered(window, SDL_FALSE);
        break;
    default:
        break;
    }
    ApplyWindowGeometry();
}

// Sizes and centres the window without touching its mode, so a resolution change can call it
// alone. Borderless fullscreen ignores the chosen resolution: with 1280x720 chosen on a 1920x1080
// desktop, the window becomes 1920x1080.
void ApplyWindowGeometry()
{
    SDL_Window* window = EnsureWindowHolder()->GetHandle();
    if (!window)
        return;
    const SWindowSize chosen = GetCurrentResolution();
    int width = chosen.width;
    int height = chosen.height;
    const int display = GetDisplaySetting();
    SDL_DisplayMode desktop;
    // SDL returns 0 on success. If the query fails, the chosen resolution stays in force and the
    // unfilled desktop structure is not read.
    if (GetDisplayModeSetting() == DISPLAY_MODE_BORDERLESS_FULLSCREEN &&
        SDL_GetDesktopDisplayMode(display, &desktop) == 0)
    {
        width = desktop.w;
        height = desktop.h;
    }
    SDL_SetWindowSize(window, width, height);
    // One SDL position value carries both the request to centre and the display index, so it
    // serves for x and y alike.
    const int centred = int(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    SDL_SetWindowPosition(window, centred, centred);
    // Reads the size back because the system may grant a different one than was asked for; the
    // application is told the real size.
    SDL_GetWindowSize(window, &width, &height);
    if (CApplication* application = GetApplication())
        application->OnWindowSizeChanged(width, height);
}

// Needs the font context in the owner and a running program for mouse and keyboard. Without a
// program the slot is left as it was.
void CreateGuiContext(ContextOwner& owner)
{
    CVlmProgram* program = GetProgram();
    if (!program)
        return;
    owner.guiContext = new CVlmGuiContext(owner.fontContext, program->GetMouse(), program->GetKeyBoard());
    // A second, non-owning pointer to the same context, which DestroyGuiContext has to clear as
    // well.
    ToolsGuiContext = owner.guiContext;
}

void DestroyGuiContext(ContextOwner& owner)
{
    // Cleared before the context is destroyed so that no dangling pointer remains, and only when
    // it refers to this context, so another one set meanwhile is kept.
    if (ToolsGuiContext == owner.guiContext)
        ToolsGuiContext = nullptr;
    DestroyGuiContext(owner.guiContext);
    owner.guiContext = nullptr;
}

void SetGuiContextScreenSize(ContextOwner& owner, int width, int height)
{
    if (owner.guiContext)
        owner.guiContext->SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
}

void LoginPlatformServices(CVlmGameSetup&)
{
    CVornLogin::GetInstance().Login();
}

void CreateSocialSystem(ContextOwner& owner)
{
    // A second call is logged and leaves the running context in place; replacing it would leak the
    // first.
    if (owner.socialContext)
    {
        VLM_LOG_ERROR("Social system is already initialized.");
        return;
    }
    owner.socialContext = new CSocialContext();
    CreateVornSocialContext(*owner.socialContext);
}

void ShutdownSocialSystem(ContextOwner& owner)
{
    if (!owner.socialContext)
        return;
    // A context without an interface is only logged here; it is still deleted below, so the slot
    // ends up null either way.
    if (CSocialInterface* social = owner.socialContext->socialInterface)
        social->Shutdown();
    else
        VLM_LOG_ERROR("Shutdown called but no social interface exists.");
    // Its destructor deletes the interface and leaves the global list.
    delete owner.socialContext;
    owner.socialContext = nullptr;
}

void DestroyCloudStorage(ContextOwner& owner)
{
    DestroyCloudStorage(owner.cloudStorage);
    owner.cloudStorage = nullptr;
}

void CreateGuiEditor(ContextOwner& owner)
{
    // Keeps an existing editor and does nothing without a GUI context, so CreateGuiContext has to
    // come first.
    if (owner.guiEditor || !owner.guiContext)
        return;
    // Measures the creation time for the log line below and nothing else.
    CHighPerformanceClock clock;
    clock.Start();
    owner.guiEditor = new CGuiEditor(owner.guiContext);
    GuiEditor::AddPropertiesPanel(*owner.guiEditor);
    CGuiEditor::RegisterConsoleCommands();
    VLM_LOG(LOG_CHANNEL_SYSTEM, "Initializing Gui Editor: %f", clock.GetTime());
}

void DestroyGuiEditor(ContextOwner& owner)
{
    delete owner.guiEditor;
    owner.guiEditor = nullptr;
}

void DrawGuiEditorOverlay(ContextOwner& owner)
{
    if (owner.guiEditor)
        owner.guiEditor->DrawOverlay();
}

bool IsGuiEditorShown(const ContextOwner& owner)
{
    return owner.guiEditor && owner.guiEditor->IsEnabled();
}

void CreateEntityViewRegistry(ContextOwner& owner)
{
    // The slot and the global share one object: an existing global registry is adopted, otherwise
    // a new one is made. DestroyEntityViewRegistry therefore deletes it once and clears both
    // pointers.
    if (!g_guiUpdatableRegistry)
        g_guiUpdatableRegistry = new CGuiUpdatableRegistry();
    owner.entityViewRegistry = g_guiUpdatableRegistry;
    // Entity views draw their meshes in these two.
    EnableMeshSubPass(g_meshSubPassOpaque);
    EnableMeshSubPass(g_meshSubPassTransparent);
    // Without a GUI context there is no factory to register in, so the GUI types are skipped while
    // the registry itself still exists.
    if (owner.guiContext)
        RegisterEntityViewGuiTypes(owner.guiContext->GetFactory());
    // The editor is made just before, at every start; its palette offers the entity view.
    RegisterEntityViewEditorTypes(owner.guiEditor);
}

void DestroyEntityViewRegistry(ContextOwner& owner)
{
    // No mesh collection job outlives the views that started it, and no graphics object of the 3D
    // drawing outlives the graphics system.
    EndMeshCollectionFrames();
    Release3DDrawResources();
    if (owner.entityViewRegistry == g_guiUpdatableRegistry)
        g_guiUpdatableRegistry = nullptr;
    delete owner.entityViewRegistry;
    owner.entityViewRegistry = nullptr;
}

void Create3DRegistry(ContextOwner& owner)
{
    if (!owner.threeDRegistry)
        owner.threeDRegistry = Vlm3DRegistry::Create();
}

void Destroy3DRegistry(ContextOwner& owner)
{
    // Same order as in DestroyEntityViewRegistry: jobs end first, then the drawing resources go,
    // then the registry is deleted. Keeping both calls here means this teardown does not rely on
    // the other having run.
    EndMeshCollectionFrames();
    Release3DDrawResources();
    delete owner.threeDRegistry;
    owner.threeDRegistry = nullptr;
}

// Fills just the empty slots, so a repeated call keeps what exists and adds what is absent.
void CreateGameRegistries(ContextOwner& owner)
{
    if (!owner.animationSystem)
        owner.animationSystem = VlmAnimationSystem::Create();
    if (!owner.entityRegistry)
        owner.entityRegistry = CreateEntityRegistry();
    if (!owner.animationInstanceRegistry)
        owner.animationInstanceRegistry = new AnimationInstanceRegistry;
    if (!owner.particleSystem)
        owner.particleSystem = VlmParticleSystem::Create();
}

// Removes the animation instances before the entities and particles, and leaves the animation
// system, which was created first, until last.
void DestroyGameRegistries(ContextOwner& owner)
{
    delete owner.animationInstanceRegistry;
    owner.animationInstanceRegistry = nullptr;
    DestroyEntityRegistry(static_cast<EntityRegistry*>(owner.entityRegistry));
    owner.entityRegistry = nullptr;
    DestroyParticleSystem(owner.particleSystem);
    owner.particleSystem = nullptr;
    // Returns early without an animation system, so a teardown step added below this test would be
    // skipped in that case.
    if (!owner.animationSystem)
        return;
    // Withdraws the system from its designated role before deletion, so that the designation does
    // not point to freed memory.
    ClearDesignatedAnimationSystem(owner.animationSystem);
    delete owner.animationSystem;
    owner.animationSystem = nullptr;
}
