// ContextOwner: the set-up's record of the engine's long-lived service objects, with the blocks that
// start them and the teardown that frees them.
#pragma once

#include <cstdint>

struct FontContextFONT;
class CVlmGuiContext;
class CGuiEditor;
class CGuiUpdatableRegistry;
class Vlm3DRegistry;
class VlmAnimationSystem;
class VlmParticleSystem;
class AnimationInstanceRegistry;
class IVlmGuiWebBrowserFactory;
class CSocialContext;
class CCloudStorageContext;
class CVlmGameControllerGroup;

// Values of the online platform.
enum EOnlinePlatform : std::int32_t
{
    ONLINE_PLATFORM_NONE = 0,
    // The maker's multiplayer platform, option vlmmp.
    ONLINE_PLATFORM_VLMMP = 1,
    // Option steam.
    ONLINE_PLATFORM_STEAM = 2,
};

// Every pointer owns its object unless said otherwise. The slots typed void* belong to services no
// program of this engine makes yet; they stay empty.
struct ContextOwner
{
    // Chooses the online platform from the command line: vlmmp before steam.
    ContextOwner();
    ContextOwner(const ContextOwner&) = delete;
    ContextOwner& operator=(const ContextOwner&) = delete;

    // Starts the platform library with the application's name and version and keeps its handle.
    void InitPlatformServices(const char* name, const char* version);
    // The font context of the current language, once, switched along with the language setting.
    void InitFontContext();
    // The back end of the effective render type and the gfx system around it; a failure shows a
    // message box and ends the process. Works on process-wide objects only.
    static void CreateRenderBackend();
    // The full context of games; the reporter makes only part of it.
    void InitGameContext();
    // Frees what the start-up made, in reverse order of dependence; a second call frees nothing.
    // The platform-services handle is left to the engine's shutdown.
    void TeardownContext();
    // Background listings of the asset folders the engine reads at start-up.
    static void PreEnumerateAssetFolders();

    VlmAnimationSystem* animationSystem = nullptr;
    std::int32_t onlinePlatform = ONLINE_PLATFORM_NONE;
    void* multiplayerPlatform = nullptr;
    VlmParticleSystem* particleSystem = nullptr;
    AnimationInstanceRegistry* animationInstanceRegistry = nullptr;
    void* entityRegistry = nullptr;
    void* reservedService = nullptr;
    // No platform of this engine offers cloud storage to the start-up: it stays empty.
    CCloudStorageContext* cloudStorage = nullptr;
    void* storeInterface = nullptr;
    void* ugcBackEnd = nullptr;
    // From the process-wide factory slot, which nothing fills in this program.
    IVlmGuiWebBrowserFactory* webBrowserFactory = nullptr;
    CSocialContext* socialContext = nullptr;
    FontContextFONT* fontContext = nullptr;
    CVlmGuiContext* guiContext = nullptr;
    CGuiEditor* guiEditor = nullptr;
    // The process-wide registry, which the context set-up made and its teardown destroys.
    CGuiUpdatableRegistry* entityViewRegistry = nullptr;
    // Games only: the owning handle to the 3D registry.
    Vlm3DRegistry* threeDRegistry = nullptr;
    // The platform library's handle; null when the library was not started.
    void* platformServices = nullptr;
    CVlmGameControllerGroup* gameControllers = nullptr;
};
