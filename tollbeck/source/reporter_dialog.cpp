#include "tollbeck/source/reporter_dialog.h"

#include "karvanelib/application_window.h"
#include "karvanelib/contextowner.h"
#include "vlm_core/virtualfilesystem_listings.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_log.h"
#include "vlm_core/vlm_reload_manager.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/text/vlm_font_atlas.h"
#include "vlm_gui/vlm_gui_assets.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"
#include "vlm_gui/vlm_gui_reload.h"
#include "vlm_gui/widgets/vlm_gui_button.h"
#include "vlm_gui/widgets/vlm_gui_editbox.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>

namespace
{

constexpr const char* kReporterGuiFolder = "gui";
constexpr const char* kReporterDialogFile = "gui/tollbeck.gui";
constexpr const char* kReporterDialogWidget = "tollbeck_window";
constexpr const char* kReporterDescriptionBox = "description_editbox";
// The size at which the dialog's GUI scale is 1.
constexpr float kReporterReferenceWidth = 480.0f;
constexpr float kReporterReferenceHeight = 320.0f;

using ReporterDialogHolder = CVlmGuiReloadableWidget<CVlmGuiWidget>;

CVlmPtr<ReporterDialogHolder>& GetReporterDialogHolder()
{
    static CVlmPtr<ReporterDialogHolder> holder;
    return holder;
}

// The .gui files of the folder with the modification times last seen, while they are watched.
struct SGuiFileWatch
{
    bool watching = false;
    double lastCheck = 0.0;
    std::map<CString, std::int64_t> times;
};

SGuiFileWatch& GetGuiFileWatch()
{
    static SGuiFileWatch watch;
    return watch;
}

// What the dialog is made of: the engine's default types, the dialog and its tooltips.
bool IsReporterDialogFile(const CString& path)
{
    static const char* const kFiles[] = {"gui/karvane_defaults.gui", kReporterDialogFile, "gui/tooltips.gui"};
    return std::any_of(std::begin(kFiles), std::end(kFiles), [&](const char* file) { return path == file; });
}

TVfsFileList ListReporterGuiFiles()
{
    TVfsFileList files;
    ListDirectoryFiles(kReporterGuiFolder, files, {}, nullptr, true, ".gui");
    return files;
}

std::map<CString, std::int64_t> ReadGuiFileTimes(const TVfsFileList& files)
{
    std::map<CString, std::int64_t> times;
    for (const CString& file : files)
        times[file] = GetVfsLastModifiedTime(file.c_str());
    return times;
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

namespace
{

CVlmGuiPushButton* FindReporterButton(const char* name)
{
    CVlmGuiWidget* dialog = GetReporterDialog();
    return dialog ? dialog->FindChild<CVlmGuiPushButton>(name) : nullptr;
}

} // namespace

bool BindReporterButton(const char* name, const void* owner, const boost::function<void()>& onClick)
{
    CVlmGuiPushButton* button = FindReporterButton(name);
    if (!button)
        return false;
    button->GetClickedCallbacks().Add(owner, [onClick](CVlmGuiButtonBase*) { onClick(); });
    return true;
}

void HideReporterButton(const char* name)
{
    if (CVlmGuiPushButton* button = FindReporterButton(name))
        button->SetVisible(false);
}

bool GetReporterDescription(CString& text)
{
    CVlmGuiWidget* dialog = GetReporterDialog();
    CVlmGuiEditbox* box = dialog ? dialog->FindChild<CVlmGuiEditbox>(kReporterDescriptionBox) : nullptr;
    if (!box)
        return false;
    text = box->GetText();
    return true;
}

void SetReporterGuiScreenSize(ContextOwner& owner, int width, int height)
{
    if (owner.guiContext)
        owner.guiContext->SetScreenSize(CVector2f(float(width), float(height)));
}

double GetReporterGuiClock()
{
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace
{
// Notes the files' modification times; from then on CheckReporterGuiFiles compares against them.
void WatchGuiFiles(double now, const TVfsFileList& files)
{
    SGuiFileWatch& watch = GetGuiFileWatch();
    watch.watching = true;
    watch.lastCheck = now;
    watch.times = ReadGuiFileTimes(files);
}
} // namespace

int CheckReporterGuiFiles(double now)
{
    SGuiFileWatch& watch = GetGuiFileWatch();
    if (!watch.watching || now - watch.lastCheck < kGuiFileCheckInterval)
        return 0;
    watch.lastCheck = now;
    std::map<CString, std::int64_t> times = ReadGuiFileTimes(ListReporterGuiFiles());
    CReloadManager* manager = GetReloadManager();
    int reloaded = 0;
    for (const auto& [file, time] : times)
    {
        const auto seen = watch.times.find(file);
        if (!manager || (seen != watch.times.end() && seen->second == time))
            continue;
        CString message;
        manager->Reload({kReporterGuiFolder, file}, message);
        ++reloaded;
    }
    // A file that went away is forgotten, so that its return counts as a change.
    watch.times = std::move(times);
    return reloaded;
}

void UpdateReporterGui(ContextOwner& owner, CVlmApplicationWindow& window)
{
    if (!owner.guiContext)
        return;
    CheckReporterGuiFiles(GetReporterGuiClock());
    owner.guiContext->Update();
    owner.guiContext->ProcessInput(window.GetInputEvents());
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
        holder->GetAfterReloadCallbacks().Add(owner,
                                              [callback](CVlmGuiWidget*, CVlmAnyArray&) { callback(); });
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
    GetGuiFileWatch() = SGuiFileWatch();
}

namespace
{
// The drawer's buffers and shaders, and its glyph atlas's first page, are made on the render thread
// while the GUI files load here: only drawing uses them, and it follows on that thread.
void PrepareReporterDrawer(CVlmGuiDrawer* drawer)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    const auto prepare = [drawer, gfx]
    {
        // What could be made still draws; the missing pieces were logged one by one.
        if (!drawer->CreateDefaultEffects())
            VLM_LOG_ERROR(
                "The GUI drawer could not make all of its resources; the dialog may not draw completely");
        if (gfx)
            drawer->GetGlyphCache()->ReserveFirstPage();
    };
    if (gfx && gfx->GetRenderThread().IsRunning())
        PostRenderThreadTask(prepare);
    else
        prepare();
}
} // namespace

void LoadReporterGui(ContextOwner& owner, CVlmApplicationWindow& window)
{
    CVlmGuiContext* gui = owner.guiContext;
    if (!gui)
        return;
    CVlmGuiDrawer* drawer = new CVlmGuiDrawer(gui->GetFontContext());
    gui->SetDrawer(drawer);
    PrepareReporterDrawer(drawer);
    SetGuiReferenceScreenSize(CVector2f(kReporterReferenceWidth, kReporterReferenceHeight));
    // The dialog needs only its own files; the rest of the folder (the engine's tools and the GUI
    // editor, which the player may never open) is read when a widget of it is first asked for.
    TVfsFileList files = ListReporterGuiFiles();
    const auto later = std::stable_partition(files.begin(), files.end(), IsReporterDialogFile);
    gui->GetFactory().DeferFiles(TVfsFileList(later, files.end()));
    LoadGuiFiles(gui, true, TVfsFileList(files.begin(), later));
    RegisterGuiAssetReloader(gui);
    // The one listing serves the watch as well.
    WatchGuiFiles(GetReporterGuiClock(), files);
    SetReporterGuiScreenSize(owner, window.GetWidth(), window.GetHeight());
}

void DrawReporterGui(ContextOwner& owner)
{
    if (owner.guiContext)
        owner.guiContext->Render();
}
