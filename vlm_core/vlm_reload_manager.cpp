/*
 * Keeps the dispatchers of each target name in a map and holds the process-wide manager that
 * reloadable objects find on their own. Objects enter the map in their constructor and leave it in
 * their destructor, so the map holds plain pointers and owns none. Notifications walk a copy of a
 * target's list and check each entry again before calling it, which lets a dispatcher change the
 * registrations meanwhile.
 */
#include "vlm_core/vlm_reload_manager.h"

#include <algorithm>

namespace
{
CReloadManager* g_reloadManager = nullptr;
} // namespace

bool CReloadDispatcher::OnFilesChanged(const std::vector<CString>&)
{
    return false;
}

bool CReloadDispatcher::Reload()
{
    return false;
}

void CReloadDispatcher::OnDispatch(const CString&)
{
}

CReloadableInterface::CReloadableInterface(const CString& targetName) : m_targetName(targetName)
{
    // An object made before a manager is installed stays unregistered, since installing one does
    // not look for existing objects.
    if (CReloadManager* manager = GetReloadManager())
        manager->Register(m_targetName, this);
}

CReloadableInterface::~CReloadableInterface()
{
    // The manager may have been replaced since construction; one that does not know this object
    // ignores the call.
    if (CReloadManager* manager = GetReloadManager())
        manager->Unregister(m_targetName, this);
}

void CReloadManager::AddReloadCallback(const SReloadCallback& callback)
{
    m_callbacks.Add(callback);
}

void CReloadManager::GetTargetNames(std::vector<CString>& out) const
{
    for (const auto& target : m_targets)
        out.push_back(target.first);
}

void CReloadManager::Dispatch(const CString& target, const CString& argument)
{
    ForEachDispatcher(target,
                      [&argument](CReloadDispatcher* dispatcher)
                      {
                          dispatcher->OnDispatch(argument);
                          // The answer only feeds the combined result, unused here; it does not
                          // end the walk.
                          return false;
                      });
}

bool CReloadManager::Reload(const CString& target)
{
    CString message;
    // The message is required by the argument form and dropped here.
    return Reload(std::vector<CString>{target}, message);
}

CReloadManager::~CReloadManager() = default;

void CReloadManager::Register(const CString& target, CReloadDispatcher* dispatcher)
{
    // Creates the target with an empty list when this is its first dispatcher.
    std::list<CReloadDispatcher*>& dispatchers = m_targets[target];
    if (std::find(dispatchers.begin(), dispatchers.end(), dispatcher) == dispatchers.end())
        dispatchers.push_back(dispatcher);
}

void CReloadManager::Unregister(const CString& target, CReloadDispatcher* dispatcher)
{
    const auto found = m_targets.find(target);
    if (found == m_targets.end())
        return;
    std::list<CReloadDispatcher*>& dispatchers = found->second;
    const auto entry = std::find(dispatchers.begin(), dispatchers.end(), dispatcher);
    if (entry != dispatchers.end())
        dispatchers.erase(entry);
    // Dropping the empty target keeps HasTarget and GetTargetNames to names that still have a
    // dispatcher.
    if (dispatchers.empty())
        m_targets.erase(found);
}

int CReloadManager::GetDispatcherCount(const CString& target) const
{
    const auto found = m_targets.find(target);
    return found == m_targets.end() ? 0 : static_cast<int>(found->second.size());
}

bool CReloadManager::IsRegistered(const CString& target, const CReloadDispatcher* dispatcher) const
{
    // Looked up by name on every call, because the dispatcher called before may have removed the
    // whole target. Only addresses are compared, so a pointer to a destroyed dispatcher is not
    // followed.
    const auto found = m_targets.find(target);
    return found != m_targets.end() &&
           std::find(found->second.begin(), found->second.end(), dispatcher) != found->second.end();
}

CReloadManager* GetReloadManager()
{
    return g_reloadManager;
}

void InstallReloadManager(CReloadManager* manager)
{
    CReloadManager* previous = g_reloadManager;
    // Replaced before the old manager is deleted, so code running during that deletion gets the
    // new one, or null, from GetReloadManager. Installing the current manager again leaves it
    // alive.
    g_reloadManager = manager;
    if (previous != manager)
        delete previous;
}
