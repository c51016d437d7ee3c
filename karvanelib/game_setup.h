// CVlmGameSetup: how a program built on the engine describes itself to the entry function, with
// the window management the set-up base carries.
#pragma once

#include "karvanelib/application_window.h"
#include "karvanelib/contextowner.h"
#include "karvanelib/runner.h"
#include "vlm_core/vlm_array.h"

#include <cstdint>

class CSystemSettings;
struct SVlmCrashReportSettings;

class CVlmGameSetup
{
public:
    // Registers the object as the process-wide set-up.
    CVlmGameSetup();
    CVlmGameSetup(const CVlmGameSetup&) = delete;
    CVlmGameSetup& operator=(const CVlmGameSetup&) = delete;
    // The windows themselves are destroyed earlier, by DestroyApplicationWindows.
    virtual ~CVlmGameSetup();

    // The set-up's name: the user folder's and the default window title.
    virtual const char* GetName() = 0;
    // The application name handed to the platform services.
    virtual const char* GetPlatformName() { return GetName(); }
    // A further folder mounted after the user folder; null for none.
    virtual const char* GetExtraDataDirectory() = 0;
    virtual const char* GetVersion() { return "TestVersion"; }
    virtual bool UseProgramFolderAsUserFolder() { return false; }
    virtual void OnRunnersCreated() = 0;
    virtual void CreateLoggers() = 0;
    virtual void DestroyLoggers() = 0;
    // Starts the background listing of the localisation files.
    virtual void PreEnumerateAssets();
    // The engine never calls it.
    virtual void HandleHook(std::intptr_t argument) = 0;
    virtual void OnShutdown() {}
    virtual void FillWindowDescription(SVlmApplicationWindowDesc& desc);
    // Describes the main window and adds its window object (no native window yet).
    virtual void CreateWindow();
    virtual void CreateRunners(RunnerList* list, CVlmArray<CVlmRunner*>& runners) = 0;
    virtual void InitContext();
    virtual CSystemSettings* CreateSystemSettings() = 0;
    virtual bool AllowsDisplayModeChanges() { return false; }
    virtual bool ShouldInstallCrashHandler() { return true; }
    virtual void GetDefaultCrashReportSettings(SVlmCrashReportSettings& settings) = 0;
    virtual void OnCommandLine(int argc, char** argv) = 0;

    ContextOwner& GetContextOwner() { return m_contextOwner; }

    // Owned, in creation order; the first one is the main window.
    CVlmArray<CVlmApplicationWindow*> windows;

private:
    ContextOwner m_contextOwner;
};

// The process-wide set-up; null before one is made and after it is deleted.
CVlmGameSetup* GetGameSetup();

// Made by the program: the one set-up object the entry function asks for everything
// program-specific.
CVlmGameSetup* CreateGameSetup();

// Calls Create on every window in order; the first window's size then limits the mouse.
void CreateApplicationWindows(CVlmGameSetup& setup);
// Destroys every window in order and empties the array.
void DestroyApplicationWindows(CVlmGameSetup& setup);
// Gives every window its swap chain and follows the display-mode settings.
void AttachWindowsToGraphics(CVlmGameSetup& setup);
void OnDisplayModeSettingChanged(CVlmGameSetup& setup);
void OnFullscreenResolutionSettingChanged(CVlmGameSetup& setup);
