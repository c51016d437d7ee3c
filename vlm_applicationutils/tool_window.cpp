/*
 * Runs the life of a self-owning tool window and opens tool windows and dockable panels for
 * console commands. OpenToolWindow builds a window and calls Open, which takes a self-reference
 * and hooks the context's destruction; CloseWindow, called by the user's side or by that hook,
 * gives the reference back. Two flags keep the reference from being dropped twice and the
 * destructor from using a context that has gone.
 */
#include "vlm_applicationutils/tool_window.h"

#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"
#include "vlm_gui/tools_gui/tools_gui_context.h"

CVlmGuiToolWindow::CVlmGuiToolWindow(CVlmGuiContext* context, const char* file, const char* widget)
    : CVlmGuiReloadableWidget<CVlmGuiWindow>(context, file, widget)
{
}

CVlmGuiToolWindow::~CVlmGuiToolWindow()
{
    if (!m_contextGone)
        GetContext()->GetDestroyedCallbacks().RemoveOwner(this);
}

bool CVlmGuiToolWindow::Open()
{
    // Leaving here takes no reference and adds no callback, so the caller still owns the window
    // and must delete it.
    if (!CreateWidget())
        return false;
    m_open = true;
    AddRef();
    // The context's widgets are gone by the time this runs; only the window is left to free.
    GetContext()->GetDestroyedCallbacks().Add(this,
                                              [this]
                                              {
                                                  // Set before CloseWindow, because the Release in
                                                  // there may run the destructor, which reads this
                                                  // flag.
                                                  m_contextGone = true;
                                                  CloseWindow();
                                              });
    return true;
}

void CVlmGuiToolWindow::CloseWindow()
{
    DestroyWidget();
    if (!m_open)
        return;
    // Cleared before Release, after which no member may be touched. A second call finds it false
    // and drops no second reference.
    m_open = false;
    Release();
}

SConsoleCommandResult OpenToolWindow(const boost::function<CVlmGuiToolWindow*(CVlmGuiContext*)>& make,
                                     const char* created, const char* failed)
{
    SConsoleCommandResult result;
    if (!ToolsGuiContext)
    {
        result.output = "No GUI context";
        return result;
    }
    CVlmGuiToolWindow* window = make(ToolsGuiContext);
    if (!window->Open())
    {
        delete window;
        result.output = failed;
        return result;
    }
    result.success = true;
    result.output = created;
    return result;
}

CVlmDockable* OpenToolDockable(const CString& type, bool (*isClass)(CVlmDockable*),
                               SConsoleCommandResult& result)
{
    result.success = false;
    CVlmGuiDockableManager* manager = CVlmGuiDockableManager::GetLiveManager();
    const CVlmGuiDockableManager::SRegisteredDockable* record =
        manager ? manager->FindDockableType(type) : nullptr;
    // A missing manager and an unknown type both end here with the same message.
    if (!record)
    {
        result.output = "'" + type + "' is not a valid dockable";
        return nullptr;
    }
    // Without a current layout nothing is made, and that is a failure like any other.
    CVlmDockable* made = manager->CreateDockable(*record);
    if (!made || !isClass(made))
    {
        result.output = "Could not create '" + type + "' dockable";
        return nullptr;
    }
    result.success = true;
    return made;
}
