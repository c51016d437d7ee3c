#include "tollbeck/source/reporter_dialog.h"

#include "karvanelib/contextowner.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"

// No dialog yet: no buttons and no edit box.
bool HasReporterDialog()
{
    return false;
}

bool BindReporterButton(const char*, const void*, const boost::function<void()>&)
{
    return false;
}

bool GetReporterDescription(CString&)
{
    return false;
}

// clang-format off
void CreateReporterDialog(ContextOwner&) {}
void HideReporterButton(const char*) {}
void AddReporterDialogReloadCallback(const void*, const boost::function<void()>&) {}
void SetReporterGuiScreenSize(ContextOwner&, int, int) {}
void UpdateReporterGui(ContextOwner&, CVlmApplicationWindow&) {}
void StopReporterGui(const void*) {}
// clang-format on

void LoadReporterGui(ContextOwner& owner, CVlmApplicationWindow&)
{
    CVlmGuiContext* gui = owner.guiContext;
    if (!gui)
        return;
    CVlmGuiDrawer* drawer = new CVlmGuiDrawer(gui->GetFontContext());
    gui->SetDrawer(drawer);
    // What could be made still draws; the missing pieces were logged one by one.
    if (!drawer->CreateDefaultEffects())
        VLM_LOG_ERROR(
            "The GUI drawer could not make all of its resources; the dialog may not draw completely");
}

void DrawReporterGui(ContextOwner& owner)
{
    if (owner.guiContext)
        owner.guiContext->Render();
}
