#include "karvanelib/contextowner.h"

#include "karvanelib/engine_seams.h"
#include "karvanelib/graphics/graphicssettings.h"
#include "karvanelib/vlm_language_setting.h"
#include "karvanelib/vlm_system.h"
#include "platform/desktop_integration.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "vlm_audio2/common/vlm_audio2.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/vlm_clock.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_font/vlm_font.h"
#include "vlm_gfx2/gfx_backend_factory.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gui/tools_gui/vlm_gui_webwindow.h"
#include "vlm_input/vlm_game_controller.h"
#include "vlm_input/vlm_window.h"
#include "vlm_localize/vlm_localize.h"

namespace
{
// The reporter settled on exit code 1 for every fatal start-up failure it reports in a box.
constexpr int kFailedBackEndExitCode = 1;

bool HasOption(const char* name)
{
    return g_commandLine && g_commandLine->HasCommandLineOption(name);
}

bool HasVideo()
{
    const CVlmProgram* program = GetProgram();
    return program && program->HasVideo();
}

// The owner's slot and the process-wide pointer name one factory: shut down, deleted, both cleared.
void ShutdownWebBrowserFactory(ContextOwner& owner)
{
    if (IVlmGuiWebBrowserFactory* factory =
            owner.webBrowserFactory ? owner.webBrowserFactory : g_vlmGuiWebBrowserFactory)
    {
        factory->Shutdown();
        delete factory;
    }
    owner.webBrowserFactory = nullptr;
    g_vlmGuiWebBrowserFactory = nullptr;
}

CString CurrentLanguage()
{
    const CString* selected = g_languageSetting->GetSelectedName();
    return selected ? *selected : CString(kDefaultLocalizationLanguage);
}
} // namespace

ContextOwner::ContextOwner()
{
    if (!g_commandLine)
        return;
    if (HasOption("vlmmp"))
        onlinePlatform = ONLINE_PLATFORM_VLMMP;
    else if (HasOption("steam"))
        onlinePlatform = ONLINE_PLATFORM_STEAM;
}

void ContextOwner::InitFontContext()
{
    if (fontContext)
        return;
    fontContext = CreateFontContext(CurrentLanguage());
    g_languageSetting->GetChangeCallbacks().Add(this,
                                                [this](CVlmSetting*)
                                                {
                                                    if (fontContext)
                                                        SetFontContextLanguage(fontContext,
                                                                               CurrentLanguage());
                                                });
}

void ContextOwner::CreateRenderBackend()
{
    CGraphicsSettings* settings = GetGraphicsSettings();
    if (settings)
        settings->BuildGraphicsDeviceOptions();

    SGfxInitProperties properties;
    properties.renderType = GetBackEndRenderType();
    properties.window = EnsureWindowHolder()->GetHandle();
    if (const int* device = g_graphicsDeviceSetting->GetSelectedValue())
        properties.deviceIndex = *device;

    if (!CreateBackEndMasterContext(properties))
    {
        VLM_LOG_ERROR("Failed creating render backend");
        // The process ends without running destructors: the line must be on disk first.
        GetLogger()->Flush();
        ShowMessageBox(nullptr, "Failed creating render backend.", "Error", MESSAGEBOX_ICON_ERROR);
        ExitProcessWithCode(kFailedBackEndExitCode);
    }

    if (settings)
    {
        settings->BuildMultiSamplingOptions();
        settings->BuildAnisotropicFilteringOptions();
    }
}

void ContextOwner::InitGameContext()
{
    CreateDataFactory();
    CreateRenderBackend();
    Create3DRegistry(*this);
    InitializeComForThread();
    SVlmAudio2Config audio;
    audio.options = HasVideo() ? 1u : 0u;
    CreateAudioContext(audio);
    // Stays with this context: the program object's pointer, which the pump is given, stays null.
    if (!gameControllers)
        gameControllers = new CVlmGameControllerGroup;
    CreateGameRegistries(*this);
    if (!ugcBackEnd)
        VLM_LOG_ERROR("No UGC backend available for current platform.");
    if (!cloudStorage)
        VLM_LOG_ERROR("No valid cloudstorage backend.");
    // The multiplayer wait needs the multiplayer platform object, which this engine never makes.
    if (!storeInterface)
        VLM_LOG_ERROR("No Valid Store Interface.");
    InitFontContext();
    webBrowserFactory = g_vlmGuiWebBrowserFactory;
    if (!guiContext)
        CreateGuiContext(*this);
    CreateGuiEditor(*this);
    if (!entityViewRegistry)
        CreateEntityViewRegistry(*this);
    CreateSocialSystem(*this);
}

void ContextOwner::TeardownContext()
{
    ShutdownSocialSystem(*this);
    // Nothing fills the store, the multiplayer platform, the user-generated-content back end or the
    // reserved service in this engine: their slots stay empty and there is nothing to free.
    ShutdownWebBrowserFactory(*this);
    DestroyEntityViewRegistry(*this);
    DestroyGuiEditor(*this);
    DestroyGuiContext(*this);
    // Before the fonts, so that no language switch reaches a font context that is gone.
    g_languageSetting->GetChangeCallbacks().RemoveOwner(this);
    if (fontContext)
    {
        DestroyFontContext(fontContext);
        fontContext = nullptr;
    }
    storeInterface = nullptr;
    multiplayerPlatform = nullptr;
    DestroyCloudStorage(*this);
    ugcBackEnd = nullptr;
    DestroyGameRegistries(*this);
    delete gameControllers;
    gameControllers = nullptr;
    DestroyAudioContext();
    UninitializeComForThread();
    Destroy3DRegistry(*this);
    if (CGfxMasterContext::Get() || GetBackEndMasterContext())
        DestroyGfxSystem();
    // Its destructor clears the global.
    delete GetDataFactory();
    reservedService = nullptr;
}

void ContextOwner::PreEnumerateAssetFolders()
{
    struct SListing
    {
        const char* folder;
        const char* extension;
    };
    static const SListing kListings[] = {{"gfx", ".asset"},
                                         {"sound", ".audio2"},
                                         {"fonts", ".font"},
                                         {"gui", ".gui"},
                                         {"gfx/particles", ".particle"}};
    for (const SListing& listing : kListings)
        PreEnumerateDirectory(listing.folder, listing.extension);
}
