// The reload manager: named reload targets, each a list of objects that rebuild themselves from
// their files, the reload callbacks, and the process-wide manager.
#pragma once

#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <list>
#include <map>
#include <vector>

// Anything that can be reloaded. The defaults reload nothing.
class CReloadDispatcher
{
public:
    virtual ~CReloadDispatcher() = default;
    // Reload using the arguments (for widget holders: the changed files).
    virtual bool OnFilesChanged(const std::vector<CString>& arguments);
    // Reload unconditionally.
    virtual bool Reload();
    // A notification passed on by CReloadManager::Dispatch.
    virtual void OnDispatch(const CString& argument);
};

// A dispatcher that registers itself under its target name when made and unregisters when
// destroyed (only while a global manager exists).
class CReloadableInterface : public CReloadDispatcher
{
public:
    explicit CReloadableInterface(const CString& targetName);
    ~CReloadableInterface() override;
    CReloadableInterface(const CReloadableInterface&) = delete;
    CReloadableInterface& operator=(const CReloadableInterface&) = delete;

    bool Reload() override = 0;

    const CString& GetTargetName() const { return m_targetName; }

private:
    CString m_targetName;
};

struct SReloadCallback
{
    // The callback answers every target name this text occurs in.
    CString pattern;
    void* context;
    bool (*function)(void* context, const char* targetName);
};

class CReloadManager
{
public:
    CReloadManager() = default;
    CReloadManager(const CReloadManager&) = delete;
    CReloadManager& operator=(const CReloadManager&) = delete;

    virtual void AddReloadCallback(const SReloadCallback& callback);
    // Appends every target name, in byte order.
    virtual void GetTargetNames(std::vector<CString>& out) const;
    virtual void Dispatch(const CString& target, const CString& argument);
    // Reloads one target without arguments: the argument form with only the name.
    virtual bool Reload(const CString& target);
    // The reload policy of the application; fills the message in every case.
    virtual bool Reload(const std::vector<CString>& arguments, CString& message) = 0;
    // Frees the targets and callbacks; the dispatchers are not owned.
    virtual ~CReloadManager();
    // Registering a dispatcher that is already under the target keeps its one entry, so a single
    // unregistering always takes it out before it is destroyed.
    virtual void Register(const CString& target, CReloadDispatcher* dispatcher);
    // Removes the dispatcher; a target left without dispatchers goes. Unknown ones are ignored.
    virtual void Unregister(const CString& target, CReloadDispatcher* dispatcher);

    bool HasTarget(const CString& target) const { return m_targets.count(target) != 0; }
    int GetDispatcherCount(const CString& target) const;
    const CVlmArray<SReloadCallback>& GetReloadCallbacks() const { return m_callbacks; }

protected:
    // Calls the function on each dispatcher of the target in registration order. A dispatcher may
    // register or unregister others while it reloads: one taken out before its turn is not called.
    // Answers true when any call answered true.
    template <typename Function>
    bool ForEachDispatcher(const CString& target, Function function)
    {
        const auto found = m_targets.find(target);
        if (found == m_targets.end())
            return false;
        const std::vector<CReloadDispatcher*> snapshot(found->second.begin(), found->second.end());
        bool any = false;
        for (CReloadDispatcher* dispatcher : snapshot)
        {
            if (IsRegistered(target, dispatcher) && function(dispatcher))
                any = true;
        }
        return any;
    }

private:
    bool IsRegistered(const CString& target, const CReloadDispatcher* dispatcher) const;

    std::map<CString, std::list<CReloadDispatcher*>> m_targets;
    CVlmArray<SReloadCallback> m_callbacks;
};

// The process-wide manager; null before start-up installs one and after exit deletes it.
CReloadManager* GetReloadManager();
// Installs a manager, deleting the one installed before. Null only deletes.
void InstallReloadManager(CReloadManager* manager);
