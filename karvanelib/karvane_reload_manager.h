// CKarvaneReloadManager: the application's reload policy over the core reload manager, and its
// creation at start-up.
#pragma once

#include "vlm_core/vlm_reload_manager.h"

class CKarvaneReloadManager : public CReloadManager
{
public:
    using CReloadManager::Reload;

    // No argument: fails asking for a name. One argument: reloads that target (ReloadTarget).
    // More: the first names a target whose objects get the rest as changed files.
    bool Reload(const std::vector<CString>& arguments, CString& message) override;

    // The first reload callback whose pattern occurs in the name, else for the localisation's own
    // names the current language; then every object registered under the name, in any case.
    bool ReloadTarget(const CString& name);
};

// Makes the process-wide manager (replacing one made before); the exit handlers delete it.
void CreateReloadManager();
