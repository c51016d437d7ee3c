/*
 * Holds the list of start-up modules and drives it. StartStartupModules fills the list and starts
 * the modules from first to last; StopStartupModules goes backwards, so a module stops while those
 * started before it are still up. A non-empty list is the mark of a finished or running start and
 * turns a second one away.
 */
#include "karvanelib/karvane_startup.h"

#include "vlm_core/vlm_paths.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_gfx2/gfx_skin.h"
#include "vlm_gfx2/image_library.h"

namespace
{
CVlmArray<CKarvaneStartup*> g_startupModules;

void DoNothing()
{
}
} // namespace

void CFreeImageStartup::Start()
{
    // Opened once the window is made (EngineMain), or by the first image read before that.
}

void CFreeImageStartup::Stop()
{
    // Runs even when nothing has opened the library, since Start leaves the opening to others.
    FinishImageLibrary();
}

void StartStartupModules()
{
    if (!g_startupModules.IsEmpty())
        return;
    g_startupModules.Add(new CCallbackStartup(
        "vlm_settings", [] { CreateSettingsManager(); }, DestroySettingsManager));
    g_startupModules.Add(new CCallbackStartup("vlm_paths", ReadPathsSettings, DoNothing));
    g_startupModules.Add(new CCallbackStartup("vlm_skin", InitGfxSkins, ShutdownGfxSkins));
    g_startupModules.Add(new CFreeImageStartup);
    // Begins once the list is complete, so GetStartupModules already shows all modules during the
    // first Start.
    for (CKarvaneStartup* module : g_startupModules)
        module->Start();
}

void StopStartupModules()
{
    // The index is signed so that the loop can end at -1; an empty list starts there and stops
    // nothing.
    for (int i = g_startupModules.GetSize() - 1; i >= 0; --i)
        g_startupModules[i]->Stop();
    g_startupModules.DeleteAll();
    g_startupModules.ShrinkToFit();
}

const CVlmArray<CKarvaneStartup*>& GetStartupModules()
{
    return g_startupModules;
}
