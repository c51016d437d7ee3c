// What the developer tool windows share: typed widget creation and lookup, and the reloadable window
// that a console command makes and that then owns itself.
#pragma once

#include "vlm_core/console_command.h"
#include "vlm_core/vlm_log.h"
#include "vlm_datasystem/vlm_data_factory.h"
#include "vlm_gui/data/vlm_gui_data_handler.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_gui/widgets/vlm_gui_window.h"

#include <boost/function.hpp>

// The named widget of the file when it is a T; one of another class is destroyed and null returned.
template <typename T>
T* CreateTypedWidget(CVlmGuiFactory& factory, const char* file, const char* name, CVlmGuiWidget* parent)
{
    CVlmGuiWidget* made = factory.CreateWidgetFromFile(file, name, parent);
    T* typed = dynamic_cast<T*>(made);
    if (made && !typed)
        CVlmGuiWidget::Destroy(made);
    return typed;
}

// The widget itself when it bears the name and is a T, else its first descendant that does.
template <typename T>
T* FindTypedWidget(CVlmGuiWidget* root, const char* name)
{
    if (!root)
        return nullptr;
    if (T* self = dynamic_cast<T*>(root); self && root->GetName() == name)
        return self;
    return root->FindChild<T>(name);
}

// A window made by a console command. Opened, it holds a reference to itself until it closes; one
// still open when its GUI context goes is closed with it.
class CVlmGuiToolWindow : public CVlmGuiReloadableWidget<CVlmGuiWindow>
{
public:
    CVlmGuiToolWindow(CVlmGuiContext* context, const char* file, const char* widget);
    ~CVlmGuiToolWindow() override;

    // Creates the widget and takes the self-reference; false, and nothing kept, when no widget came.
    bool Open();
    // Destroys the widget and drops the self-reference, which may delete the window.
    void CloseWindow();

private:
    bool m_open = false;
    bool m_contextGone = false;
};

// A console command's opening of a tool window in the tools' GUI context: "No GUI context" without
// one, else the window that make builds, opened, answering created, or failed when no widget came.
SConsoleCommandResult OpenToolWindow(const boost::function<CVlmGuiToolWindow*(CVlmGuiContext*)>& make,
                                     const char* created, const char* failed);

// ---- Tool panels and their data functions

class CVlmDockable;

// A console command's opening of a panel of the registered type in the live dockable manager's
// current layout. Fails with "'<type>' is not a valid dockable" when the type is unknown, and with
// "Could not create '<type>' dockable" when no layout or no panel of the class came; on success the
// panel is returned and the result is left for the caller to fill.
CVlmDockable* OpenToolDockable(const CString& type, bool (*isClass)(CVlmDockable*),
                               SConsoleCommandResult& result);

template <typename T>
T* OpenToolDockable(const CString& type, SConsoleCommandResult& result)
{
    return static_cast<T*>(OpenToolDockable(
        type, [](CVlmDockable* made) { return dynamic_cast<T*>(made) != nullptr; }, result));
}

// A getter of a tool object; fails without one.
template <typename C, typename R, auto Get>
bool ToolGetter(const void* object, CVlmDataValue& result, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    result.Set<R>(R((static_cast<const C*>(object)->*Get)()));
    return true;
}

// A setter of a tool object taking its statement's one argument, a bool; fails, changing nothing,
// without an object or a bool.
template <typename C, void (C::*Set)(bool)>
bool ToolBoolSetter(void* object, void*, const SVlmDataCallArguments& arguments)
{
    const bool* value = arguments[0].Get<bool>();
    if (!object || !value)
        return false;
    (static_cast<C*>(object)->*Set)(*value);
    return true;
}

template <typename C, void (C::*Act)()>
bool ToolAction(void* object, void*, const SVlmDataCallArguments&)
{
    if (!object)
        return false;
    (static_cast<C*>(object)->*Act)();
    return true;
}

// The data-model creation value over an array the caller keeps: a plain list for 0 columns or
// fewer, else the array filled row by row into that many columns.
template <typename T>
SVlmGuiDataModelCreation MakeToolArrayModel(const CVlmArray<T>* items)
{
    SVlmGuiDataModelCreation creation;
    creation.data = const_cast<CVlmArray<T>*>(items);
    creation.count = [](const SVlmGuiDataModelCreation& self)
    { return self.data ? static_cast<const CVlmArray<T>*>(self.data)->GetSize() : 0; };
    creation.create = [](const SVlmGuiDataModelCreation& self, int32_t wrap) -> CVlmPtr<CVlmGuiDataModel>
    {
        if (!self.data)
            return nullptr;
        return MakeGuiArrayDataModel(static_cast<CVlmArray<T>*>(self.data), wrap <= 0 ? 1 : wrap);
    };
    return creation;
}
