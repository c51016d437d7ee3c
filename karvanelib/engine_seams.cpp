#include "karvanelib/engine_seams.h"

#include "karvanelib/contextowner.h"
#include "vlm_core/parser/token.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_input/vlm_window.h"
#include "vlm_localize/vlm_localize.h"

void StartTaskThreadPools()
{
    InitTaskThreads();
}

void StopTaskThreadPools()
{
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

void CreateDataFactory()
{
    if (!GetDataFactory())
        SetDataFactory(new CVlmDataFactory());
}

void TearDownEngineContext(ContextOwner& owner)
{
    owner.Teardown();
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
    return 0;
}

// Steps whose subsystems are not in the engine yet.
// clang-format off
void AdoptMainWindow(CVlmGameSetup&) {}
void CreateWindowSwapChains(CVlmGameSetup&) {}
void FollowDisplayModeSettings(CVlmGameSetup&) {}
void StopFollowingDisplayModeSettings(CVlmGameSetup&) {}
void ApplyDisplayModeSetting(CVlmGameSetup&) {}
void ApplyWindowGeometry() {}
void InstallEngineCrashHandler(CVlmGameSetup&) {}
void StartAssetListings() {}
void StartGameContext(CVlmGameSetup&) {}
void CreateAudioContext(ContextOwner&) {}
void CreateFontContext(ContextOwner&) {}
void CreateRenderBackEnd(ContextOwner&) {}
void CreateGuiContext(ContextOwner&) {}
void CreateGuiEditor(ContextOwner&) {}
void CreateEntityViewRegistry(ContextOwner&) {}
// clang-format on
