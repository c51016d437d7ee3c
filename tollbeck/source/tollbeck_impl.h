// The reporter: its set-up object, its runner with the send and cancel logic, and the reporter's
// arguments, description file and upload call.
#pragma once

#include "karvanelib/application_window.h"
#include "karvanelib/game_setup.h"
#include "karvanelib/runner.h"
#include "vlm_core/vlm_string.h"

#include <boost/function.hpp>

#include <chrono>

struct SGfxScissorRect;
struct SVlmGuiRect;

struct ContextOwner;
class CGfxRenderContext;

class CTollbeckSetup : public CVlmGameSetup
{
public:
    const char* GetName() override { return "Tollbeck"; }
    const char* GetExtraDataDirectory() override { return nullptr; }
    const char* GetVersion() override { return "Version 0.1337"; }
    bool UseProgramFolderAsUserFolder() override { return false; }
    void OnRunnersCreated() override {}
    void CreateLoggers() override;
    void DestroyLoggers() override;
    void HandleHook(std::intptr_t) override {}
    void OnShutdown() override {}
    // A fixed 480 by 320 window titled from localisation, whatever the resolution settings say.
    void CreateWindow() override;
    // The reporter's runner first, then the window runner, both on the one window.
    void CreateRunners(RunnerList* list, CVlmArray<CVlmRunner*>& runners) override;
    // The reduced context: no login, cloud storage, social functions or game registries.
    void InitContext() override;
    CSystemSettings* CreateSystemSettings() override;
    bool AllowsDisplayModeChanges() override { return false; }
    // The reporter never installs a crash handler in itself.
    bool ShouldInstallCrashHandler() override { return false; }
    void GetDefaultCrashReportSettings(SVlmCrashReportSettings& settings) override;
    void OnCommandLine(int, char**) override {}
};

struct SReporterArguments
{
    // Slashes only, no doubled or trailing ones.
    CString crashFolder;
    // As given; the scheme test ignores case.
    CString uploadUrl;
};

// Name of the description file inside the crash folder.
constexpr const char* kUserCrashReportFileName = "user_crash_report.txt";
// Exit code of the process when the reporter's arguments are invalid.
constexpr int kInvalidArgumentsExitCode = 1;
// Each frame of the dialog ends with this pause, so the dialog leaves the processor mostly idle; a
// wait of the main thread wakes at the same pace.
constexpr std::chrono::milliseconds kReporterFramePause{10};

// Checks -crashdir and -uploadurl; logs and shows the error box of the first failing check.
bool ValidateReporterArguments();
// Validates and fills the arguments; invalid ones end the process with kInvalidArgumentsExitCode.
void ReadReporterArguments(SReporterArguments& arguments);
// -crashdir's value with slashes only, no doubled slashes and no trailing slash.
CString NormalizeCrashFolder(const CString& folder);
// Writes the text and one line feed into the crash folder's description file, replacing it; false
// after logging when the file could not be written.
bool WriteUserCrashReport(const SReporterArguments& arguments, const char* text);
// What a send does with the description: a text is written; an empty one writes nothing and removes
// the file an earlier send of this run wrote, so that the erased text is not uploaded. A file that
// was there before the run is never removed. wroteFile tells whether this run's file is there.
void UpdateUserCrashReport(const SReporterArguments& arguments, const CString& text, bool& wroteFile);
// Zips the crash folder and posts it; true only when the request ended done. The archive, the post
// and the transfer run off this thread, which blocks until they have ended; whileWaiting, when
// given, is called on it at the dialog's pace meanwhile. Once it answers false the transfer is
// aborted (after the archive, when that is still being made) and the call returns false.
bool UploadCrashFolder(const SReporterArguments& arguments, const boost::function<bool()>& whileWaiting = {});

// What a drawn frame showed, as far as the GUI's drawer saw it.
struct SReporterFrameDigest
{
    uint64_t digest = 0;
    // False when the frame held work the drawer could not see: it then counts as new.
    bool known = false;
    bool operator==(const SReporterFrameDigest& other) const
    {
        return known && other.known && digest == other.digest;
    }
};

// Render thread: the frame of the render context's current swap chain, cleared to light grey with
// the GUI drawn over it; the frame's digest goes to digest when given. With a clip only that part of
// the swap chain's image is drawn again; the rest keeps the last frame's pixels.
void RenderReporterFrame(CGfxRenderContext* context, ContextOwner& owner,
                         SReporterFrameDigest* digest = nullptr, const SGfxScissorRect* clip = nullptr);
// The part of the frame to draw again when the GUI asked only for an area: the area's pixels, cut to
// the screen; false when the whole frame must be drawn.
bool GetReporterRedrawClip(const SVlmGuiRect& area, int width, int height, SGfxScissorRect& clip);

class CVlmTollbeckRunner : public CVlmRunner, public IVlmApplicationWindowListener
{
public:
    CVlmTollbeckRunner(RunnerList* list, CVlmApplicationWindow* window, ContextOwner* owner);
    ~CVlmTollbeckRunner() override;

    // Reads the arguments (invalid ones end the process), then loads the fonts and GUI files and
    // makes the dialog.
    void Start() override;
    // Stops the GUI's reloads and file checks, drops the runner's reload callback and releases the
    // dialog.
    void Stop() override;
    // Hands the window's input to the GUI; when the GUI or the window asks for it, draws the frame
    // on the render thread behind the task that makes the window's swap chain current and presents
    // it unless it equals the frame last presented; then pauses.
    void Tick(double seconds) override;

    void OnWindowClosed() override;
    void OnCloseRequested() override;
    void OnWindowResized(int width, int height) override;

    void BindReporterButtons();
    // Writes the description, uploads and shows the result; success ends the main loop.
    void OnSendClicked();
    void OnCancelClicked();

    bool IsCancelAllowed() const { return m_cancelAllowed; }
    const SReporterArguments& GetArguments() const { return m_arguments; }

private:
    ContextOwner* m_contextOwner;
    CVlmApplicationWindow* m_window;
    RunnerList* m_runnerList;
    bool m_cancelAllowed = true;
    // Whether the description file in the crash folder is the one a send of this run wrote.
    bool m_wroteUserCrashReport = false;
    SReporterArguments m_arguments;
    SReporterFrameDigest m_presented;
    bool m_presentedOnce = false;
};
