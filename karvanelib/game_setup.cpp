#include "karvanelib/game_setup.h"

#include "karvanelib/engine_seams.h"

namespace
{
CVlmGameSetup* g_gameSetup = nullptr;
} // namespace

CVlmGameSetup::CVlmGameSetup()
{
    g_gameSetup = this;
}

CVlmGameSetup::~CVlmGameSetup()
{
    if (g_gameSetup == this)
        g_gameSetup = nullptr;
    StopFollowingDisplayModeSettings(*this);
    windows.Clear();
    windows.ShrinkToFit();
    m_contextOwner.Teardown();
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
    // Size, display, mode and renderer come from the graphics settings when they land; until then
    // the description keeps its zero values there.
    desc.title = GetName();
}

void CVlmGameSetup::CreateWindow()
{
    SVlmApplicationWindowDesc desc;
    FillWindowDescription(desc);
    windows.Add(new CVlmApplicationWindowSDL(desc));
}

void CVlmGameSetup::InitContext()
{
    StartGameContext(*this);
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
    if (setup.AllowsDisplayModeChanges())
        ApplyDisplayModeSetting(setup);
}

void OnFullscreenResolutionSettingChanged(CVlmGameSetup& setup)
{
    if (setup.AllowsDisplayModeChanges())
        ApplyWindowGeometry();
}
