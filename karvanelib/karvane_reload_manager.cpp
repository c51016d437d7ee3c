/*
 * Carries out reload requests given as a list of words and reports the outcome as text. A single
 * word goes through ReloadTarget, which tries the pattern callbacks, then the localisation, then
 * the dispatchers registered under the name. With more words the first two are skipped and the
 * changed files go straight to the dispatchers. The manager itself is installed process-wide by
 * CreateReloadManager.
 */
#include "karvanelib/karvane_reload_manager.h"

#include "vlm_localize/localize.h"
#include "vlm_localize/vlm_localize.h"

#include <cstdlib>

namespace
{
// The whole name must match here, unlike the substring test used for the callbacks.
bool IsLocalizationTarget(const CString& name)
{
    return name == "loc" || name == "localization" || name == "text" || name == "localize";
}

// Reads the current language's files again and tells everyone who shows its texts; false without
// a current language or when a file failed.
bool ReloadCurrentLocalization()
{
    const SLocalizationState* state = GetLocalizationState();
    if (!state || !state->current)
        return false;
    // A copy: the reload replaces the state that holds the name.
    const CString language = state->current->name;
    if (!ReloadLocalization(language.c_str()))
        return false;
    // Told only after a successful reload, so that listeners do not rebuild their texts after a
    // failed one.
    LocalizationChangedCallbacks::GetInstance().NotifyAll();
    return true;
}

void DeleteReloadManagerAtExit()
{
    InstallReloadManager(nullptr);
}
} // namespace

bool CKarvaneReloadManager::Reload(const std::vector<CString>& arguments, CString& message)
{
    if (arguments.empty())
    {
        message = "Please specify the file name/target";
        return false;
    }
    const CString& name = arguments[0];
    if (arguments.size() == 1)
    {
        const bool reloaded = ReloadTarget(name);
        message = reloaded ? name + " reloaded!" : "Failed to reload '" + name + "'";
        return reloaded;
    }
    if (!HasTarget(name))
    {
        message = "No such reload target that takes arguments: '" + name + "'";
        return false;
    }
    // The arguments {"x", "a", "b"} give the target "x" and the files {"a", "b"}.
    const std::vector<CString> files(arguments.begin() + 1, arguments.end());
    const bool reloaded = ForEachDispatcher(name, [&files](CReloadDispatcher* dispatcher)
                                            { return dispatcher->OnFilesChanged(files); });
    message = "'" + name + "' reloaded!";
    return reloaded;
}

bool CKarvaneReloadManager::ReloadTarget(const CString& name)
{
    bool result = false;
    bool matched = false;
    // A copy: a callback may add others while it runs.
    const CVlmArray<SReloadCallback> callbacks = GetReloadCallbacks();
    for (const SReloadCallback& callback : callbacks)
    {
        // The pattern is searched inside the name, so "shader" also catches "myshaders". Array
        // order decides between several matches, since the loop stops at the first.
        if (name.find(callback.pattern) == CString::npos)
            continue;
        matched = true;
        // A callback without a function still counts as the match: the result is false and the
        // localisation is not tried.
        result = callback.function && callback.function(callback.context, name.c_str());
        break;
    }
    if (!matched && IsLocalizationTarget(name))
        result = ReloadCurrentLocalization();
    // Runs whatever happened above. A success here turns an earlier failure into true, but a
    // failure here does not undo an earlier success.
    if (ForEachDispatcher(name, [](CReloadDispatcher* dispatcher) { return dispatcher->Reload(); }))
        result = true;
    return result;
}

void CreateReloadManager()
{
    // A static local is initialised once, so repeated calls do not register the handler again.
    static const bool exitHandlerAdded = std::atexit(DeleteReloadManagerAtExit) == 0;
    (void)exitHandlerAdded;
    InstallReloadManager(new CKarvaneReloadManager);
}
