// The crash handler a game installs: the crash-report object, the crash folder and its files, the
// stack writer, the exception filter, the reporter's launch and the crash console commands.
#pragma once

#include "platform/exception_filter.h"
#include "platform/signal_safe_text.h"
#include "platform/stack_walker.h"
#include "vlm_core/vlm_string.h"
#include "vlm_core/vlmsysinfo.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

class CrashFileManager;
class CVlmCrashReport;
// What a crash reads of the report, in memory of its own (below).
struct SCrashState;

// Formatted paths of the crash folder and its files are at most this long; a longer one is refused.
constexpr size_t kCrashPathBufferSize = 512;
constexpr size_t kExtraFileCopyBlock = 1024;
// Crash folders older than this are deleted at installation when the settings ask for it.
constexpr int kOldCrashDays = 14;
// The value the default upload endpoint setting starts with.
constexpr const char* kDefaultCrashUploadURL = "http://crashes.karvane.invalid/upload";
// The reporter's program below the tool folder.
constexpr const char* kTollbeckExecutable = "/binaries/tollbeck";
// The dump flags asked of the minidump writer (data segments, handle data, unloaded modules,
// indirectly referenced memory, full memory information, thread information).
constexpr uint32_t kCrashDumpType = 0x1865;
// Colour value of the mouse mark in the screenshot: red 255, green 0, blue 0.
constexpr uint32_t kMouseMarkColour = 255;
// How long a crash waits for the screenshot before the report goes on without it.
constexpr int kCrashScreenshotDeadlineMs = 3000;
// The crash folder and its files are the user's alone: the dump holds the game's memory.
constexpr unsigned kCrashFolderMode = 0700;
constexpr unsigned kCrashFileMode = 0600;
// The folder below the user's runtime or temporary folder that takes the crash folders when the
// crash root cannot.
constexpr const char* kFallbackCrashRootName = "tollbeck";

// The pixels of a window's client area: 32 bits per pixel, rows from the top, each pixel blue,
// green, red and an unused byte, as a 32-bit desktop gives them.
struct SWindowImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The game's window as the crash handler sees it; registered by the layer that owns the window.
class ICrashWindowCapture
{
public:
    virtual ~ICrashWindowCapture() = default;
    // The mouse position in the window's client coordinates, from what the program already knows
    // (no request to the window system, whose connection the crashed code may hold); false when
    // it is not known. Runs in the crashing process: it allocates nothing and takes no lock.
    virtual bool GetClientMousePosition(int& x, int& y) = 0;
    // False when the window has no client area or its pixels cannot be read. A crash runs it in a
    // throwaway copy of the process, which is ended when it takes too long.
    virtual bool CaptureClientArea(SWindowImage& image) = 0;
    // Lets the window system have the display back before the reporter starts: the game's windows
    // and its hold on the pointer go. Runs in the crashing process, as GetClientMousePosition does.
    virtual void GiveUpDisplay() {}
};

// The window the next crash captures; null when the process has none.
void SetCrashWindowCapture(ICrashWindowCapture* window);
ICrashWindowCapture* GetCrashWindowCapture();

// Writes one line per frame into its output file; without one it only does the kit's own work.
class CCustomStackWalker : public StackWalker
{
public:
    CCustomStackWalker() : StackWalker(OptionsAll) {}
    ~CCustomStackWalker() override = default;

    // The output is an open file; -1 for none.
    void SetOutputFile(int file) { m_outputFile = file; }
    void SetSkipCount(int count) { m_skipCount = count; }
    void ResetFrameCounter() { m_frameCounter = 0; }
    int GetFrameCounter() const { return m_frameCounter; }
    // The frame line, without writing it.
    static void FormatFrameLine(int number, const CallstackEntry& entry, CFixedText& line);
    static std::string FormatFrameLine(int number, const CallstackEntry& entry);

    // Writes "Stack Trace: " and a line per frame of the stack into the file, from the signal's
    // processor state when there is one, then what the walk could not do: a frame line cut short
    // by the walk's end is marked so, the frames past the limit are counted and the reason the walk
    // stopped before the stack's end is given. False when the file did not take it all.
    bool WriteTrace(int file, const void* context);

protected:
    void OnCallstackEntry(CallstackEntryType type, CallstackEntry& entry) override;

private:
    int m_outputFile = -1;
    int m_skipCount = 0;
    int m_frameCounter = 0;
};

// The one stack writer of the process, made on first use.
CCustomStackWalker& GetCrashStackWalker();

// The platform part of the crash report.
class CVlmCrashReportImpl
{
public:
    virtual ~CVlmCrashReportImpl() = default;
    virtual bool IsDebuggerAttached() = 0;
    virtual void InstallExceptionFilter() = 0;
    virtual bool WriteMiniDumpNow(const CString& path) = 0;
    virtual bool WriteStackTrace(const CString& path) = 0;
    virtual void HandleCrashNow() = 0;
};

// The one platform part (its name is the engine's, whatever the system).
class CVlmCrashReportWindows : public CVlmCrashReportImpl
{
public:
    explicit CVlmCrashReportWindows(CVlmCrashReport* owner) : m_owner(owner) {}

    bool IsDebuggerAttached() override;
    void InstallExceptionFilter() override;
    // Writes a dump of the running process, as if it had just faulted, and goes on running.
    bool WriteMiniDumpNow(const CString& path) override;
    bool WriteStackTrace(const CString& path) override;
    // Writes a crash folder for the current thread, then aborts the process.
    [[noreturn]] void HandleCrashNow() override;

private:
    CVlmCrashReport* m_owner;
};

class CVlmCrashReport
{
public:
    explicit CVlmCrashReport(const SVlmCrashReportSettings& settings);
    ~CVlmCrashReport();
    CVlmCrashReport(const CVlmCrashReport&) = delete;
    CVlmCrashReport& operator=(const CVlmCrashReport&) = delete;

    // Sets the exception filter once, unless a debugger is attached; prepares the crash's texts.
    void Install();
    // Formats what a crash writes that does not change (meta.yml but for its time, the reporter's
    // path, the crash folders' root), so that a crash formats nothing with the heap, and copies it
    // with every setting a crash reads into a read-only mapping of its own: a crash reads only that,
    // never the game's heap, which the crashed code may have written over. Made at construction and
    // again whenever what it holds changes (installation, the upload endpoint's setting).
    void PrepareCrashTexts();

    // The new crash folder's path, ending in "/", named after the time (and this process's id when
    // another took the name); the folder is created with every level above it, below the crash
    // root or, when that cannot take it, below the fallback root. Empty when neither can.
    CString MakeCrashFolderPath();
    CString MakeCrashFolderPath(const std::tm& time);
    bool WriteMetaFile(const CString& crashFolder);
    bool WriteMetaFile(const CString& crashFolder, const std::tm& time);
    int CopyExtraFiles(const CString& crashFolder);
    // The reporter's program and its two arguments, one element each (no shell ever sees them), as
    // texts one after another in the storage, the vector's pointers to them, null-terminated. Made
    // without the heap, as a crash needs; the storage takes LaunchArgumentsSize bytes.
    bool FormatLaunchArguments(const char* crashFolder, const char* url, size_t urlSize, CFixedText& storage,
                               char* (&argv)[4]) const;
    size_t LaunchArgumentsSize(const char* crashFolder, size_t urlSize) const;
    // Starts the reporter on the crash folder and waits until it ends.
    void LaunchTollbeck(const CString& crashFolder);
    // The endpoint a crash is uploaded to: the game's, else the crash_upload_url setting's value
    // now (the settings file is loaded after installation).
    const CString& GetUploadURL() const;
    // Takes the setting's present value into the settings and the crash's copy; run whenever the
    // setting changes, and for an upload from the console.
    void RefreshUploadURL();

    const SVlmCrashReportSettings& GetSettings() const { return m_settings; }
    CrashFileManager* GetFileManager() const { return m_fileManager; }
    CVlmCrashReportImpl* GetPlatform() const { return m_platform; }
    const CString& GetWriteFolder() const { return m_writeFolder; }
    const CString& GetCrashRoot() const { return m_crashRoot; }
    const CString& GetToolFolder() const { return m_toolFolder; }
    SSysInfo& GetSystemInformation() { return m_systemInformation; }

private:
    // The crash's copy as made last; one that is always there, empty, before the first.
    const SCrashState& CrashState() const;
    void PublishCrashState(const SCrashState* state);

    CrashFileManager* m_fileManager = nullptr;
    SSysInfo m_systemInformation;
    CString m_writeFolder;
    CString m_crashRoot;
    CString m_toolFolder;
    SVlmCrashReportSettings m_settings;
    CVlmCrashReportImpl* m_platform = nullptr;
    // The settings gave no endpoint: the setting's value holds at the crash.
    bool m_uploadURLFromSetting = false;
    // Made by PrepareCrashTexts; the one before is kept mapped until the next is made, for a crash
    // on another thread that took it just before.
    const SCrashState* m_crashState = nullptr;
    const SCrashState* m_retiredCrashState = nullptr;
    std::mutex m_publishing;
};

// The installed crash report; null when nothing is installed.
extern CVlmCrashReport* g_crashReport;

// What start-up does for a game that wants the handler: make the object, keep it, install it.
CVlmCrashReport* InstallCrashReport(const SVlmCrashReportSettings& settings);
// True once the exception filter is set.
bool IsCrashFilterInstalled();

// Writes the crash folder for the exception (null when called directly) on the given thread.
// Allocates nothing and takes no lock the crashed code can hold; the screenshot is taken in a copy of
// the process with a deadline.
void CrashHandler(SExceptionPointers* exception, uint32_t threadId);
long CrashExceptionFilter(SExceptionPointers* exception);

// The threads that could not be stopped for the dump are left out of it and counted in threadsLeftOut,
// the modules' data beyond the dump's budget in dataBytesLeftOut.
bool WriteCrashMiniDump(const char* path, SExceptionPointers* exception, uint32_t threadId,
                        uint32_t* threadsLeftOut = nullptr, uint64_t* dataBytesLeftOut = nullptr);
// An open file (appending) with its header written, or standard error's; safe inside a crash.
int OpenExceptionFile(const char* path);
const char* GetExceptionName(uint32_t code);
bool SaveWindowScreenshot(ICrashWindowCapture& window, const CString& path, int mouseX, int mouseY);
// The text as a YAML value: quoted when it holds ':', '#' or '"' (or, when asked, a blank).
CString QuoteYamlValue(const CString& text, bool quoteBlanks);

// Registers "Tollbeck.SimulateCrash", "Tollbeck.UploadCrash" and "Tollbeck.DeleteCrashData".
void RegisterCrashReportConsoleCommands();

class CVlmStringSetting;
// The upload endpoint used when the game's settings give no UploadURL, named crash_upload_url and
// registered in the System category, so that a settings file moves it without a rebuild.
CVlmStringSetting& GetDefaultCrashUploadURLSetting();
