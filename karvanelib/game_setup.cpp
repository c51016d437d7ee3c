/*
 * Supplies the default behaviour of the program's set-up object and the window steps around it.
 * Windows pass through three stages: CreateWindow adds the objects, CreateApplicationWindows
 * creates the native windows and adopts the first, and AttachWindowsToGraphics adds swap chains
 * and setting callbacks. Those callbacks return here and reach the SDL window through the engine
 * seams.
 */
#include "karvanelib/game_setup.h"

#include "karvanelib/application.h"
#include "karvanelib/engine_seams.h"
#include "karvanelib/graphics/graphicssettings.h"

namespace
{
CVlmGameSetup* g_gameSetup = nullptr;

void NoteWindowChanges()
{
    if (CApplication* application = GetApplication())
        application->windowChanges = true;
}
} // namespace

CVlmGameSetup::CVlmGameSetup()
{
    g_gameSetup = this;
}

CVlmGameSetup::~CVlmGameSetup()
{
    // A newer set-up may have taken the global; only the object that still holds it clears it.
    if (g_gameSetup == this)
        g_gameSetup = nullptr;
    // The callbacks hold this object's address, so they go before anything else is torn down.
    StopFollowingDisplayModeSettings(*this);
    windows.Clear();
    windows.ShrinkToFit();
    m_contextOwner.TeardownContext();
}

CVlmGameSetup* GetGameSetup()
{
    return g_gameSetup;
}

void CVlmGameSetup::PreEnumerateAssets()
{
    PreEnumerateLocalizationFiles();
}

void CVlmGameSetup::FillWindowDescription(SVlmApplicationWindowDesc& desc)
{
    desc.title = GetName();
    const SWindowSize size = GetCurrentResolution();
    desc.width = size.width;
    desc.height = size.height;
    desc.display = GetDisplaySetting();
    // With no selected mode both flags stay false, which describes a plain window.
    const uint32_t* mode = g_displayModeSetting->GetSelectedValue();
    desc.fullscreen = mode && *mode == DISPLAY_MODE_FULLSCREEN;
    desc.borderless = mode && *mode == DISPLAY_MODE_BORDERLESS_FULLSCREEN;
    desc.opengl = GetBackEndRenderType() == GFX_RENDER_TYPE_OPENGL;
}

void CVlmGameSetup::CreateWindow()
{
    SVlmApplicationWindowDesc desc;
    FillWindowDescription(desc);
    windows.Add(new CVlmApplicationWindowSDL(desc));
}

void CVlmGameSetup::InitContext()
{
    m_contextOwner.InitPlatformServices(GetPlatformName(), GetVersion());
    // Login comes between the platform services it relies on and the game context.
    LoginPlatformServices(*this);
    m_contextOwner.InitGameContext();
}

void CreateApplicationWindows(CVlmGameSetup& setup)
{
    for (CVlmApplicationWindow* window : setup.windows)
        window->Create();
    if (!setup.windows.IsEmpty())
        AdoptMainWindow(setup);
}

void DestroyApplicationWindows(CVlmGameSetup& setup)
{
    for (CVlmApplicationWindow* window : setup.windows)
    {
        window->Destroy();
        delete window;
    }
    setup.windows.Clear();
}

void AttachWindowsToGraphics(CVlmGameSetup& setup)
{
    CreateWindowSwapChains(setup);
    FollowDisplayModeSettings(setup);
}

void OnDisplayModeSettingChanged(CVlmGameSetup& setup)
{
    // The new value stays stored in the setting, marked as needing a restart.
    if (!setup.AllowsDisplayModeChanges())
        return;
    NoteWindowChanges();
    ApplyDisplayModeSetting(setup);
}

void OnFullscreenResolutionSettingChanged(CVlmGameSetup& setup)
{
    if (!setup.AllowsDisplayModeChanges())
        return;
    NoteWindowChanges();
    ApplyWindowGeometry();
}
