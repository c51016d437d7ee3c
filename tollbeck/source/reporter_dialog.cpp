#include "tollbeck/source/reporter_dialog.h"

#include "karvanelib/contextowner.h"
#include "vlm_core/vlm_log.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_reload.h"

namespace
{

constexpr const char* kReporterGuiFolder = "gui";
constexpr const char* kReporterDialogFile = "gui/tollbeck.gui";
constexpr const char* kReporterDialogWidget = "tollbeck_window";

using ReporterDialogHolder = CVlmGuiReloadableWidget<CVlmGuiWidget>;

CVlmPtr<ReporterDialogHolder>& GetReporterDialogHolder()
{
    static CVlmPtr<ReporterDialogHolder> holder;
    return holder;
}

} // namespace

CVlmGuiWidget* GetReporterDialog()
{
    const CVlmPtr<ReporterDialogHolder>& holder = GetReporterDialogHolder();
    return holder ? holder->GetWidget() : nullptr;
}

bool HasReporterDialog()
{
    return GetReporterDialog() != nullptr;
}

bool BindReporterButton(const char*, const void*, const boost::function<void()>&)
{
    return false;
}

bool GetReporterDescription(CString&)
{
    return false;
}

void CreateReporterDialog(ContextOwner& owner)
{
    CVlmPtr<ReporterDialogHolder>& holder = GetReporterDialogHolder();
    holder.Reset();
    if (!owner.guiContext)
        return;
    holder = new ReporterDialogHolder(owner.guiContext, kReporterDialogFile, kReporterDialogWidget);
    holder->CreateWidget();
}

void ReleaseReporterDialog()
{
    GetReporterDialogHolder().Reset();
}

void AddReporterDialogReloadCallback(const void* owner, const boost::function<void()>& callback)
{
    if (const CVlmPtr<ReporterDialogHolder>& holder = GetReporterDialogHolder())
        holder->GetAfterReloadCallbacks().Add(owner, [callback](CVlmGuiWidget*, CVlmAnyArray&) { callback(); });
}

void StopReporterGui(const void* owner)
{
    // The owner's callbacks must not outlive it, while the dialog stays until the process ends.
    if (const CVlmPtr<ReporterDialogHolder>& holder = GetReporterDialogHolder())
    {
        holder->GetBeforeReloadCallbacks().RemoveOwner(owner);
        holder->GetAfterReloadCallbacks().RemoveOwner(owner);
    }
    UnregisterGuiAssetReloader();
}

// clang-format off
void HideReporterButton(const char*) {}
void SetReporterGuiScreenSize(ContextOwner&, int, int) {}
void UpdateReporterGui(ContextOwner&, CVlmApplicationWindow&) {}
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
    LoadGuiFolder(gui, true, kReporterGuiFolder, {});
    RegisterGuiAssetReloader(gui);
}

void DrawReporterGui(ContextOwner& owner)
{
    if (owner.guiContext)
        owner.guiContext->Render();
}
