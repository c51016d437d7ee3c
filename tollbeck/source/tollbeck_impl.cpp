#include "tollbeck/source/tollbeck_impl.h"

#include "karvanelib/contextowner.h"
#include "karvanelib/engine_seams.h"
#include "karvanelib/graphics/graphicssettings.h"
#include "karvanelib/graphics/gui_updatable_registry.h"
#include "karvanelib/systemsettings.h"
#include "platform/desktop_integration.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/process_memory.h"
#include "platform/window_pump.h"
#include "tollbeck/source/reporter_dialog.h"
#include "vlm_core/startup_trace.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_file_logger.h"
#include "vlm_core/vlm_log.h"
#include "vlm_font/assetfactory_font.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_gui/vlm_gui_context.h"
#include "vlm_gui/vlm_gui_drawer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
// The reporter's file loggers, one process-wide slot each.
SStartupLoggers g_reporterLoggers;

constexpr int kReporterWindowWidth = 480;
constexpr int kReporterWindowHeight = 320;
constexpr float kReporterClearColor[4] = {0.75f, 0.75f, 0.75f, 1.0f};

void ShowReporterBox(const char* textKey, const char* captionKey, unsigned flags)
{
    const CString text = LocalizeUiKey(textKey);
    const CString caption = LocalizeUiKey(captionKey);
    ShowMessageBox(nullptr, text.c_str(), caption.c_str(), flags);
}

void ShowArgumentErrorBox(const char* textKey)
{
    ShowReporterBox(textKey, "AN_ERROR_OCCURED", MESSAGEBOX_ICON_ERROR);
}
} // namespace

void CTollbeckSetup::CreateLoggers()
{
    CreateStartupLoggers(g_reporterLoggers);
}

void CTollbeckSetup::DestroyLoggers()
{
    DestroyStartupLoggers(g_reporterLoggers);
}

void CTollbeckSetup::CreateWindow()
{
    SVlmApplicationWindowDesc desc;
    desc.title = LocalizeUiKey("TOLLBECK_TITLE");
    desc.width = kReporterWindowWidth;
    desc.height = kReporterWindowHeight;
    desc.display = GetDisplaySetting();
    // The back end draws into the window through OpenGL, which needs a GL-capable window here.
    desc.opengl = GetBackEndRenderType() == GFX_RENDER_TYPE_OPENGL;
    windows.Add(new CVlmApplicationWindowSDL(desc));
}

void CTollbeckSetup::CreateRunners(RunnerList* list, CVlmArray<CVlmRunner*>& runners)
{
    // CreateWindow always made exactly one window before this.
    CVlmApplicationWindow* window = windows[0];
    runners.Add(new CVlmTollbeckRunner(list, window, &GetContextOwner()));
    runners.Add(new CVlmWindowRunner(window));
}

void CTollbeckSetup::InitContext()
{
    ContextOwner& owner = GetContextOwner();
    StartPlatformServices(owner, "Tollbeck", "Version 0.1337");
    InitializeComForThread();
    CreateAudioContext(owner);
    CreateFontContext(owner);
    CreateDataFactory();
    CreateRenderBackEnd(owner);
    // The window's swap chain right away: the render thread then starts its first frame's driver work
    // (the copy to the window) beside the GUI's set-up instead of after it.
    CreateWindowSwapChains(*this);
    MarkStartupStep("render back end");
    if (!owner.guiContext)
        CreateGuiContext(owner);
    MarkStartupStep("GUI context");
    CreateGuiEditor(owner);
    CreateEntityViewRegistry(owner);
}

CSystemSettings* CTollbeckSetup::CreateSystemSettings()
{
    return new CSystemSettings();
}

CVlmGameSetup* CreateGameSetup()
{
    return new CTollbeckSetup();
}

bool ValidateReporterArguments()
{
    if (!g_commandLine)
    {
        VLM_LOG_ERROR("Attemted to access the command line parameters before they were initialized.");
        return false;
    }
    CString crashFolder;
    CString uploadUrl;
    g_commandLine->GetCommandLineValue("crashdir", crashFolder);
    g_commandLine->GetCommandLineValue("uploadurl", uploadUrl);
    if (crashFolder.empty())
    {
        VLM_LOG_ERROR(
            "VLM Tollbeck requires -crashdir and -uploadurl command line arguments (-crashdir missing).");
        ShowArgumentErrorBox("TOLLBECK_NO_STANDALONE");
        return false;
    }
    if (uploadUrl.empty())
    {
        VLM_LOG_ERROR(
            "VLM Tollbeck requires -crashdir and -uploadurl command line arguments (-uploadurl missing).");
        ShowArgumentErrorBox("TOLLBECK_NO_STANDALONE");
        return false;
    }
    if (GetFileAttributes(crashFolder) != FILE_ATTRIBUTES_DIRECTORY)
    {
        VLM_LOG_ERROR("VLM Tollbeck cannot find the provided crash directory at: %s", crashFolder.c_str());
        ShowArgumentErrorBox("TOLLBECK_CANNOT_FIND_CRASH");
        return false;
    }
    CString scheme = uploadUrl;
    scheme.ToLower();
    if (!scheme.StartsWith("http://") && !scheme.StartsWith("https://"))
    {
        VLM_LOG_ERROR("VLM Tollbeck was not given a valid upload URL parameter: %s", scheme.c_str());
        ShowArgumentErrorBox("TOLLBECK_INVALID_URL");
        return false;
    }
    return true;
}

CString NormalizeCrashFolder(const CString& folder)
{
    CString normalized = folder;
    normalized.ReplaceBackslashes();
    // One pass leaves "//" of every "///"; collapse until none is left.
    while (normalized.Find("//") >= 0)
        normalized.ReplaceAll("//", "/");
    while (!normalized.empty() && normalized.back() == '/')
        normalized.pop_back();
    return normalized;
}

void ReadReporterArguments(SReporterArguments& arguments)
{
    if (!ValidateReporterArguments())
    {
        // The process ends without running destructors: the error line must be on disk first.
        GetLogger()->Flush();
        ExitProcessWithCode(kInvalidArgumentsExitCode);
    }
    CString crashFolder;
    g_commandLine->GetCommandLineValue("crashdir", crashFolder);
    g_commandLine->GetCommandLineValue("uploadurl", arguments.uploadUrl);
    arguments.crashFolder = NormalizeCrashFolder(crashFolder);
}

bool WriteUserCrashReport(const SReporterArguments& arguments, const char* text)
{
    const CString path = arguments.crashFolder + "/" + kUserCrashReportFileName;
    // Binary, so that the text keeps its own line breaks and ends in a single line feed.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        // Information, not an error: the upload still runs without the description.
        VLM_LOG_DEBUG("Unabled to open file for writing: %s", path.c_str());
        return false;
    }
    const std::size_t length = text ? std::strlen(text) : 0;
    bool written = std::fwrite(text, 1, length, file) == length;
    written = std::fputc('\n', file) != EOF && written;
    written = std::fflush(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written)
        VLM_LOG_ERROR("Unabled to write file: %s", path.c_str());
    return written;
}

void UpdateUserCrashReport(const SReporterArguments& arguments, const CString& text, bool& wroteFile)
{
    if (!text.empty())
    {
        // A file that could not be written may still be the one that was there before.
        if (WriteUserCrashReport(arguments, text.c_str()))
            wroteFile = true;
        return;
    }
    if (!wroteFile)
        return;
    const CString path = arguments.crashFolder + "/" + kUserCrashReportFileName;
    if (std::remove(path.c_str()) != 0)
        VLM_LOG_ERROR("Unable to remove file: %s", path.c_str());
    else
        wroteFile = false;
}

CVlmTollbeckRunner::CVlmTollbeckRunner(RunnerList* list, CVlmApplicationWindow* window, ContextOwner* owner)
    : m_contextOwner(owner), m_window(window), m_runnerList(list)
{
    m_window->listeners.Add(this);
}

CVlmTollbeckRunner::~CVlmTollbeckRunner()
{
    m_window->listeners.Remove(this);
}

void CVlmTollbeckRunner::Start()
{
    if (g_commandLine && g_commandLine->HasCommandLineOption("nocancel"))
        m_cancelAllowed = false;
    ReadReporterArguments(m_arguments);
    if (m_contextOwner->fontContext)
        LoadFonts(m_contextOwner->fontContext, false);
    LoadReporterGui(*m_contextOwner, *m_window);
    CreateReporterDialog(*m_contextOwner);
    BindReporterButtons();
    AddReporterDialogReloadCallback(this, [this] { BindReporterButtons(); });
    ReleaseProgramReadOnlyPages();
    MarkStartupStep("GUI and font files");
}

void CVlmTollbeckRunner::Stop()
{
    StopReporterGui(this);
    // The holder points at the GUI context and answers reloads of its file: it must go while the
    // context still lives, not with the process.
    ReleaseReporterDialog();
}

void CVlmTollbeckRunner::Tick(double)
{
    UpdateReporterGui(*m_contextOwner, *m_window);
    // Without a graphics system the window has no swap chain and there is nothing to draw; the
    // requests wait for one.
    CGfxSwapChain* swapChain = m_window->GetSwapChain();
    // Both requests are taken, so that neither carries over to a later frame.
    const bool windowAsks = swapChain && m_window->TakeRedrawRequest();
    SVlmGuiRect area;
    const bool guiAsks =
        swapChain && m_contextOwner->guiContext && m_contextOwner->guiContext->TakeRedrawRequest(&area);
    if (windowAsks || guiAsks)
    {
        // The OpenGL swap chain keeps its image between frames (a texture copied to the window), so a
        // change the GUI can place (the caret's blink) draws only its area; the window's own
        // requests and the editor's overlay need all of it.
        SGfxScissorRect clip;
        const CGfxMasterContext* gfx = CGfxMasterContext::Get();
        const bool clipped = !windowAsks && gfx && gfx->GetRenderType() == GFX_RENDER_TYPE_OPENGL &&
                             !IsGuiEditorShown(*m_contextOwner) &&
                             GetReporterRedrawClip(area, m_window->GetWidth(), m_window->GetHeight(), clip);
        PostCurrentSwapChain(swapChain);
        ContextOwner* owner = m_contextOwner;
        SReporterFrameDigest frame;
        PostRenderContextTask([owner, &frame, clipped, &clip](CGfxRenderContext* context)
                              { RenderReporterFrame(context, *owner, &frame, clipped ? &clip : nullptr); })
            ->Wait();
        // A window that lost its pixels needs them again even when the frame is the same.
        if (windowAsks || !(frame == m_presented))
        {
            PresentSwapChain(swapChain);
            m_presented = frame;
            if (!m_presentedOnce)
                MarkStartupStep("first frame");
            m_presentedOnce = true;
        }
    }
    std::this_thread::sleep_for(kReporterFramePause);
}

bool GetReporterRedrawClip(const SVlmGuiRect& area, int width, int height, SGfxScissorRect& clip)
{
    const float left = std::max(std::floor(area.x), 0.0f);
    const float top = std::max(std::floor(area.y), 0.0f);
    const float right = std::min(std::ceil(area.x + area.width), float(width));
    const float bottom = std::min(std::ceil(area.y + area.height), float(height));
    if (right <= left || bottom <= top)
        return false;
    clip = {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    // An area as large as the screen is the whole frame.
    return int64_t(clip.width) * clip.height < int64_t(width) * height;
}

void RenderReporterFrame(CGfxRenderContext* context, ContextOwner& owner, SReporterFrameDigest* digest,
                         const SGfxScissorRect* clip)
{
    if (!context)
        return;
    // The entity views render into their own targets first, which rebinds the render targets.
    if (owner.entityViewRegistry)
        owner.entityViewRegistry->UpdateAll(context);
    CGfxSwapChain* swapChain = context->GetBackEnd()->GetCurrentSwapChain();
    CGfxRenderTarget* backBuffer = swapChain ? swapChain->GetBackBuffer() : nullptr;
    context->SetRenderTargets(&backBuffer, backBuffer ? 1 : 0, nullptr);
    SGfxViewport viewport;
    if (swapChain)
    {
        viewport.width = static_cast<float>(swapChain->GetProperties().width);
        viewport.height = static_cast<float>(swapChain->GetProperties().height);
    }
    viewport.maxDepth = 1.0f;
    context->SetViewport(viewport);
    CVlmGuiDrawer* drawer = owner.guiContext ? owner.guiContext->GetDrawer() : nullptr;
    if (!drawer)
        clip = nullptr;
    // A clipped frame is cleared by the drawer inside its clip: the target's clear takes no scissor.
    if (backBuffer && !clip)
        context->ClearRenderTarget(backBuffer, kReporterClearColor);
    if (drawer)
        drawer->SetFrameClip(clip, kReporterClearColor);
    DrawReporterGui(owner);
    if (drawer)
        drawer->SetFrameClip(nullptr, kReporterClearColor);
    DrawGuiEditorOverlay(owner);
    if (digest && drawer)
        digest->known = drawer->GetFrameDigest(digest->digest);
}

void CVlmTollbeckRunner::OnWindowClosed()
{
    m_runnerList->running = false;
}

void CVlmTollbeckRunner::OnCloseRequested()
{
    m_runnerList->running = false;
}

void CVlmTollbeckRunner::OnWindowResized(int width, int height)
{
    SetReporterGuiScreenSize(*m_contextOwner, width, height);
}

void CVlmTollbeckRunner::BindReporterButtons()
{
    if (!HasReporterDialog())
        return;
    BindReporterButton("send_button", this, [this] { OnSendClicked(); });
    if (m_cancelAllowed)
        BindReporterButton("cancel_button", this, [this] { OnCancelClicked(); });
    else
        HideReporterButton("cancel_button");
}

void CVlmTollbeckRunner::OnSendClicked()
{
    CString description;
    if (GetReporterDescription(description))
        UpdateUserCrashReport(m_arguments, description, m_wroteUserCrashReport);
    // A transfer on a slow line takes long, and desktops offer to kill a window that stops answering
    // their pings: while it runs the dialog draws nothing and acts on no input, but goes on reading
    // the window system's events. The presses made meanwhile, up to the end, are dropped, so that no
    // click on send is replayed as a second upload. A close of the window leaves the transfer.
    bool closing = false;
    const bool uploaded = UploadCrashFolder(m_arguments,
                                            [&closing]
                                            {
                                                PumpWindowsWithoutInput();
                                                closing = HasQueuedWindowClose();
                                                return !closing;
                                            });
    PumpWindowsWithoutInput();
    // What this frame's input still holds behind the click came before the upload ended too.
    if (m_contextOwner->guiContext)
        m_contextOwner->guiContext->DropQueuedPresses();
    if (uploaded)
    {
        ShowReporterBox("TOLLBECK_UPLOAD_SUCCESSFUL", "UPLOAD_SUCCESSFUL", MESSAGEBOX_ICON_WARNING);
        m_runnerList->running = false;
    }
    else if (!closing && !HasQueuedWindowClose())
        ShowReporterBox("TOLLBECK_UPLOAD_FAILED_GENERIC", "AN_ERROR_OCCURED", MESSAGEBOX_ICON_ERROR);
    // Otherwise the player left: the next frame acts on the close, as it would without a send.
}

void CVlmTollbeckRunner::OnCancelClicked()
{
    m_runnerList->running = false;
}
