// CVlmGuiEditorDockable: the base of the GUI editor's panels. The editor owns one per panel and has
// each build its window inside the editor's layout; the dockable manager never opens them. GUI
// files see the panel as the data type "GuiEditorDockable" (its title and its close action).
#pragma once

#include "vlm_core/vlm_string.h"
#include "vlm_core/vlm_vector.h"
#include "vlm_gui/dockables/vlm_gui_dockable_manager.h"

class CVlmGuiContext;
class CVlmGuiWidget;

class CVlmGuiEditorDockable : public CVlmDockable
{
public:
    // The frame type a panel's window holds; it must have a vbox named "content_vbox".
    static constexpr const char* kFrameType = "gui_editor_dockable_widget";
    static constexpr const char* kWindowType = "dockable_window";

    CVlmGuiEditorDockable(const CString& title, const CString& guiFile, const CString& contentName)
        : CVlmDockable(guiFile, contentName), m_title(title)
    {
    }
    ~CVlmGuiEditorDockable() override = default;

    // The file's named widget, without a parent, marked as the editor's own with all it holds; null
    // when the file or widget is missing (the factory has logged it).
    CVlmGuiWidget* CreateContent(CVlmGuiContext* context) override;
    // Run by the GUI's OnClose; nothing here.
    virtual void Close() {}

    // The panel's window under the parent: a dockable window that lets every press and wheel turn
    // through to its ancestors, holding the frame with the content and a spacer, bound to this
    // panel. Without the frame type or the content the window stays empty; both were logged.
    CVlmGuiWidget* CreatePanelWindow(CVlmGuiContext* context, CVlmGuiWidget* parent);

    const CString& GetTitle() const { return m_title; }

    // Resizes the window to the size, cut to the screen's where that is smaller.
    static void ResizeWithinScreen(CVlmGuiWidget* window, const CVector2f& size);

    // The Properties panel and the Outliner share the left column beside the edited interface,
    // from the bottom of the editor's strip down: the Properties panel on top, at most
    // kPropertiesHeight and at most half of the column, the Outliner below it. The height where
    // the column is split, on a screen of that size.
    static constexpr float kColumnTop = 20.0f;
    static constexpr float kPropertiesHeight = 512.0f;
    static float GetColumnSplit(const CVector2f& screen);

private:
    CString m_title;
};
