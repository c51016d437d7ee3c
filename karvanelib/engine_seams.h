// The steps of the start-up and shutdown order that belong to other subsystems, one function per
// step, called by the entry function and the set-up base at their places in the order. A step
// whose subsystem is not in the engine yet does nothing until that subsystem fills it in.
#pragma once

#include "vlm_core/vlm_string.h"

class CVlmGameSetup;
struct ContextOwner;

// Task-thread pools "Short Task" and "Long Task", their size from the option taskthreads; stopped
// and joined "Short Task" first.
void StartTaskThreadPools();
void StopTaskThreadPools();

// Start-up modules: settings manager, paths file, gfx skins, image library, in that order; stopped
// in reverse order.
void StartStartupModules();
void StopStartupModules();

// Localisation for l_english from the folder localization with localization/languages.yml.
void InitStartupLocalization();

// Reads the settings file, then hands the editor settings to the global logger.
void LoadSettingsFile();

// The reload manager, the input system's two tables, the SDL event source and the process-wide
// window holder.
void CreateReloadManager();
void CreateInputTables();
void DestroyInputTables();
void CreateSdlEventSource();
void CreateWindowHolder();
void DeleteWindowHolder();

// After the native windows exist: the first window's size limits the mouse, its SDL window becomes
// the process-wide window, and it gets the icon gfx/exe_icon.bmp.
void AdoptMainWindow(CVlmGameSetup& setup);

// Swap chains for every window and the render thread's first target; nothing when the windows
// have theirs already.
void CreateWindowSwapChains(CVlmGameSetup& setup);
// Follows SETTING_DISPLAY_MODE and SETTING_FULLSCREEN_RESOLUTION with the set-up as owner, and
// marks both as requiring a restart when the set-up allows no display-mode changes.
void FollowDisplayModeSettings(CVlmGameSetup& setup);
void StopFollowingDisplayModeSettings(CVlmGameSetup& setup);
// Applies a display-mode or resolution change to the process-wide window.
void ApplyDisplayModeSetting(CVlmGameSetup& setup);
void ApplyWindowGeometry();

// The crash handler, made from the set-up's crash-report settings and installed.
void InstallEngineCrashHandler(CVlmGameSetup& setup);

// Background listings of the asset folders, and of localization/*.yml.
void StartAssetListings();
void PreEnumerateLocalizationFiles();

// The pieces of the engine context the set-ups call, each kept by the context owner: the platform
// services started with an application name and version, the audio context with default options
// (the null back end), the font context following the language, the data factory, and the render
// back end chosen by settings and command line (a failure ends the process).
void StartPlatformServices(ContextOwner& owner, const char* application, const char* version);
void CreateAudioContext(ContextOwner& owner);
void CreateFontContext(ContextOwner& owner);
void CreateDataFactory();
void CreateRenderBackEnd(ContextOwner& owner);
// Everything the context start-up made, in its teardown order.
void TearDownEngineContext(ContextOwner& owner);

// Hooks of the subsystems that are not in the engine yet, each called at its one place of the
// start-up or teardown order; each does nothing until its subsystem fills it in, and every creator
// tests its slot first.
// The GUI context on the font context and the program's mouse and keyboard; its destruction; its
// screen size in pixels.
void CreateGuiContext(ContextOwner& owner);
void DestroyGuiContext(ContextOwner& owner);
void SetGuiContextScreenSize(ContextOwner& owner, int width, int height);
// The GUI editor for the GUI context with its console commands; its deletion.
void CreateGuiEditor(ContextOwner& owner);
void DestroyGuiEditor(ContextOwner& owner);
// The frame's editor overlay after the GUI is drawn: the outside-parent marks over the whole tree
// while the editor is enabled with that switch on.
void DrawGuiEditorOverlay(ContextOwner& owner);
// True while the editor is on and draws its overlay over every frame.
bool IsGuiEditorShown(const ContextOwner& owner);
// The entity-view registry with its GUI registrations; its destruction.
void CreateEntityViewRegistry(ContextOwner& owner);
void DestroyEntityViewRegistry(ContextOwner& owner);
// Games: the platform login after the platform services started; the login driver is made when
// none exists.
void LoginPlatformServices(CVlmGameSetup& setup);
// Games: the social context with its platform-services social interface (an error when one
// exists); its shutdown, which shuts the interface down and deletes the context.
void CreateSocialSystem(ContextOwner& owner);
void ShutdownSocialSystem(ContextOwner& owner);
// Games: the cloud-storage context's destruction; an empty slot does nothing.
void DestroyCloudStorage(ContextOwner& owner);
// Games: the 3D registry; the animation system, entity and animation-instance registries and
// particle system, each when absent; their destruction.
void Create3DRegistry(ContextOwner& owner);
void Destroy3DRegistry(ContextOwner& owner);
void CreateGameRegistries(ContextOwner& owner);
void DestroyGameRegistries(ContextOwner& owner);

// Shuts the platform library down with the handle.
void ShutdownPlatformServices(void* handle);

// The "startup_timer" event with variant "", build_type "release" and total_duration.
void SendStartupTelemetry(void* platformServices, double seconds);

// Empties the token registry of the script text format.
void ClearTokens();

// The current value of SETTING_DISPLAY, the display windows are centred on.
int GetDisplaySetting();

// The localised text of a key with no arguments; a missing key shows as itself.
CString LocalizeUiKey(const char* key);
