/*
 * Keeps a program-wide list of asset reloaders, one per asset name, and re-reads GUI content when
 * its files change. Registering puts a reloader into that list, which holds a reference, and into
 * the reload manager if there is one; unregistering undoes both. The widget holder at the end
 * works apart from the list: it watches the one widget it holds and, on a reload, destroys and
 * re-creates it between two callback lists that share a bag of saved state.
 */
#include "vlm_gui/vlm_gui_reload.h"

#include <algorithm>

#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_assets.h"

namespace
{

constexpr const char* kGuiAssetName = "gui";

CVlmArray<CVlmPtr<CAssetReloadDispatcher>>& GetAssetReloaders()
{
    // Built on the first call, so a reloader may be registered during static initialization of
    // another source file.
    static CVlmArray<CVlmPtr<CAssetReloadDispatcher>> reloaders;
    return reloaders;
}

int FindAssetReloader(const CString& name)
{
    const CVlmArray<CVlmPtr<CAssetReloadDispatcher>>& reloaders = GetAssetReloaders();
    for (int i = 0; i < reloaders.GetSize(); ++i)
        if (reloaders[i]->GetName() == name)
            return i;
    return -1;
}

} // namespace

CGuiAssetReloader::CGuiAssetReloader(const CString& name, CVlmGuiContext* context)
    : CAssetReloadDispatcher(name), m_context(context)
{
}

bool CGuiAssetReloader::OnFilesChanged(const std::vector<CString>& paths)
{
    for (const CString& path : paths)
    {
        const auto ignored = std::find(m_ignored.begin(), m_ignored.end(), path);
        if (ignored != m_ignored.end())
        {
            // One entry pays for one notice: a file ignored twice has two entries and is passed
            // over twice.
            m_ignored.erase(ignored);
            continue;
        }
        LoadGuiFolder(m_context, true, m_Name.c_str(), {}, path.c_str());
    }
    // True even when each path was passed over; only an empty list counts as not handled.
    return !paths.empty();
}

bool CGuiAssetReloader::Reload()
{
    LoadGuiFolder(m_context, true, m_Name.c_str(), {});
    return true;
}

void CGuiAssetReloader::ListFiles(std::vector<CString>& out) const
{
    ListDirectoryFiles(m_Name.c_str(), out, {}, nullptr, true, ".gui");
}

bool RegisterAssetReloader(CAssetReloadDispatcher* reloader)
{
    // Holds a reference from the start, so a refused reloader that nobody else holds is released
    // on return.
    CVlmPtr<CAssetReloadDispatcher> held(reloader);
    if (!reloader)
        return false;
    if (FindAssetReloader(reloader->GetName()) >= 0)
    {
        VLM_LOG_ERROR("Reloader for '%s' already registered", reloader->GetName().c_str());
        return false;
    }
    if (CReloadManager* manager = GetReloadManager())
        manager->Register(reloader->GetName(), reloader);
    GetAssetReloaders().Add(held);
    return true;
}

bool UnregisterAssetReloader(const CString& name)
{
    const int index = FindAssetReloader(name);
    if (index < 0)
    {
        VLM_LOG_ERROR("No reloader for '%s' registered", name.c_str());
        return false;
    }
    CVlmArray<CVlmPtr<CAssetReloadDispatcher>>& reloaders = GetAssetReloaders();
    // The manager lets go first, while the list's reference still keeps the reloader alive;
    // erasing may destroy it.
    if (CReloadManager* manager = GetReloadManager())
        manager->Unregister(name, reloaders[index].Get());
    reloaders.EraseRange(index, index + 1);
    return true;
}

bool HasAssetReloader(const CString& name)
{
    return FindAssetReloader(name) >= 0;
}

void RegisterGuiAssetReloader(CVlmGuiContext* context)
{
    RegisterAssetReloader(new CGuiAssetReloader(kGuiAssetName, context));
}

void UnregisterGuiAssetReloader()
{
    UnregisterAssetReloader(kGuiAssetName);
}

void IgnoreNextReload(const CString& fileName)
{
    for (const CVlmPtr<CAssetReloadDispatcher>& reloader : GetAssetReloaders())
        if (auto* gui = dynamic_cast<CGuiAssetReloader*>(reloader.Get()))
            gui->IgnoreNextReload(fileName);
}

CVlmGuiReloadableWidgetBase::CVlmGuiReloadableWidgetBase(CVlmGuiContext* context, const CString& fileName,
                                                         const CString& widgetName)
    : CReloadableInterface(fileName), m_context(context), m_fileName(fileName), m_widgetName(widgetName)
{
}

CVlmGuiReloadableWidgetBase::~CVlmGuiReloadableWidgetBase()
{
    // Not virtual dispatch: the derived part is gone already.
    CVlmGuiReloadableWidgetBase::DestroyWidget();
    m_beforeReload.Clear();
    m_afterReload.Clear();
}

void CVlmGuiReloadableWidgetBase::SetWidget(CVlmGuiWidget* widget)
{
    // The old watch must go first, or the old widget's later destruction would clear the pointer
    // to the new one.
    if (m_widget)
        m_widget->GetDestroyedCallbacks().RemoveOwner(this);
    m_widget = widget;
    if (widget)
        widget->GetDestroyedCallbacks().Add(this, [this](CVlmGuiWidget*) { m_widget = nullptr; });
}

void CVlmGuiReloadableWidgetBase::DestroyWidget()
{
    // The holder forgets the widget before destroying it, so nothing run by the destruction finds
    // a half-destroyed widget through GetWidgetBase.
    CVlmGuiWidget* widget = m_widget;
    SetWidget(nullptr);
    CVlmGuiWidget::Destroy(widget);
}

bool CVlmGuiReloadableWidgetBase::OnFilesChanged(const std::vector<CString>& arguments)
{
    if (arguments.empty() || arguments[0] != m_widgetName)
        return false;
    return Reload();
}

bool CVlmGuiReloadableWidgetBase::Reload()
{
    // Lives for this one reload. Either callback list may get a null widget: the first when none
    // was held, the second when none could be made.
    CVlmAnyArray saved;
    m_beforeReload.Invoke(m_widget, saved);
    DestroyWidget();
    CreateWidget();
    m_afterReload.Invoke(m_widget, saved);
    return m_widget != nullptr;
}
