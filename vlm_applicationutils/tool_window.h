// What the developer tool windows share: typed widget creation and lookup, and the reloadable window
// that a console command makes and that then owns itself.
#pragma once

#include "vlm_core/console_command.h"
#include "vlm_core/vlm_log.h"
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
