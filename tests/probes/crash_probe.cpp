// A small game for the crash handler's tests: installs the handler over a user folder, loads the
// settings file there as start-up does, and then crashes, or uses the handler's platform operations
// while running, as its arguments say.
//   crash_probe <user folder> <tool folder> <stderr file> <mode> [upload url, empty for none]
// Modes: segv (write to an unmapped address while two task workers wait for work), null_call and
// wild_call (a call through a null and through a garbage function pointer), vtable (a virtual call
// through an overwritten table), stack_smash (a buffer on the stack overrun, which the stack
// protector turns into an abort), two_threads (a second thread crashes while the first crash is
// handled), traced_thread (segv while another process traces one of the threads), stuck_thread (segv
// while a thread waits for its vfork child, its id in stuck_thread.txt), abort, terminate
// (a C++ exception nothing catches), heap_abort (the allocator finds its top chunk corrupted and
// aborts with its lock held), simulate (the console command), window (segv with the game's
// application window open, an 8 by 6 grey client area with the mouse at 1, 4; needs a display),
// window_locked (the same while another thread holds the window's display connection), dumpnow (a
// dump and a stack trace of the running process, then exit 0), overflow_task, overflow_long_task and
// overflow_render (a stack overflow on a short task thread, on the long-task pool's only worker or on
// the render thread, which first writes its thread id to overflow_thread.txt in the user folder),
// window_relative (window, with the pointer taken in relative mouse mode and the display read on
// another thread; exits 8 when the game did not get the pointer), segv_no_descriptors (segv with
// every descriptor the process may have in use), segv_full_disk (segv when no file may grow past
// 4 KiB), segv_unprivileged (segv without root's power over file modes, so a read-only folder is
// one), segv_after_earlier_handler (segv with a handler installed before the crash handler, which
// writes earlier_handler.txt in the user folder and ends the process by the signal) and
// exit_during_crash (a thread crashes while the main thread calls exit(0) once the crash folder is
// there).
// window_children_ignored (window, in a game that ignores SIGCHLD), overflow_std_thread and
// overflow_sdl_thread (a stack overflow on a std::thread and on an SDL_CreateThread thread the game
// made after installation, which first writes overflow_thread.txt) and heap_overwrite (segv after a
// stray write over the heap blocks of the crash report object and its texts).
// Every mode that dumps first writes the ids of the process's threads to threads.txt in the user
// folder, one a line.
// What the dump and the trace keep: big_statics (segv with 300 MiB of touched statics, a stack
// variable pointing at a marker amid them, whose address goes to pool_marker.txt), segv_env_token
// (segv; the test puts a token in the environment), no_tables (a fault two frames deep in code
// without call-frame tables, whose frames keep frame pointers) and no_tables_scan (segv called from
// assembly without tables or frame pointer).
#include "karvanelib/application_window.h"
#include "karvanelib/vlm_system.h"
#include "platform/exception_filter.h"
#include "vlm_core/console_command.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/thread/vlm_thread.h"
#include "vlm_core/virtualfilesystem_physfs.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_settings.h"
#include "vlm_crashreport2/vlm_crashreport.h"
#include "vlm_gfx2/gfx_render_thread.h"
#include "vlm_input/sdl_events.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

// The C library's own allocator, also where a sanitizer replaces malloc: the probe corrupts its
// heap as a faulty game would.
extern "C" void* __libc_malloc(size_t size);

namespace
{
// Far longer than the crash handling of the overflowing thread, which ends the process.
constexpr std::chrono::seconds kOverflowWait(60);

// Opens the window as a game does, through the application window, and paints it grey.
bool OpenGameWindow(CVlmApplicationWindowSDL& window)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    static CVlmProgram program(nullptr);
    program.InitInputDevices(true);
    SetProgram(&program);
    window.Create();
    SDL_Window* native = window.GetSdlWindow();
    SDL_Surface* surface = native ? SDL_GetWindowSurface(native) : nullptr;
    if (!surface)
        return false;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x80, 0x80, 0x80));
    SDL_UpdateWindowSurface(native);
    SDL_WarpMouseInWindow(native, 1, 4);
    // Lets the window system map the window and move the pointer before the crash; the events go
    // through the engine's event source, as a game's main loop takes them.
    CreateSdlEventSource();
    for (int i = 0; i < 10; ++i)
    {
        GetSdlEventSource()->Pump(&window, nullptr, nullptr, nullptr, nullptr);
        SDL_Delay(10);
    }
    return true;
}

// Takes the pointer as a shooter does, in relative mouse mode; true when another client of the
// display then cannot have it.
bool TakeThePointer(CVlmApplicationWindowSDL& window)
{
    SDL_Window* native = window.GetSdlWindow();
    SDL_RaiseWindow(native);
    SDL_SetWindowInputFocus(native);
    for (int i = 0; i < 10; ++i)
    {
        GetSdlEventSource()->Pump(&window, nullptr, nullptr, nullptr, nullptr);
        SDL_Delay(10);
    }
    SDL_SetRelativeMouseMode(SDL_TRUE);
    SDL_SetWindowGrab(native, SDL_TRUE);
    GetSdlEventSource()->Pump(&window, nullptr, nullptr, nullptr, nullptr);
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return false;
    const int grabbed = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
    XCloseDisplay(other);
    return grabbed == AlreadyGrabbed;
}

// Reads the game's display connection on a thread of its own from now on, as a game's input thread
// does; it meets the connection's end when the crash gives the display up.
void WatchTheDisplay(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        std::_Exit(7);
    Display* display = info.info.x11.display;
    std::thread(
        [display]
        {
            for (;;)
            {
                XSync(display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
        .detach();
}

// Uses up every descriptor the process may open, as a game that leaks them does.
void UseUpDescriptors()
{
    const rlimit limit = {64, 64};
    setrlimit(RLIMIT_NOFILE, &limit);
    while (open("/dev/null", O_RDONLY) >= 0)
    {
    }
}

// No file may grow past 4 KiB, as on a disk that is full: a write beyond fails.
void FillTheDisk()
{
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Root writes into a read-only folder; without these powers it cannot, as any user.
void DropFileModePowers()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    for (__user_cap_data_struct& set : data)
        set.effective = 0;
    syscall(SYS_capset, &header, data);
}

std::string g_earlierHandlerMarker;

// A handler the game had before the crash handler: it marks that it ran and ends the process by the
// signal, as the default action would.
void EarlierHandler(int signal)
{
    const int file = open(g_earlierHandlerMarker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0)
    {
        (void)!write(file, "ran", 3);
        close(file);
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Waits until the crash on another thread has made its folder, then ends the process as a game's
// main loop that is told to quit does.
[[noreturn]] void ExitOnceTheCrashFolderIsThere(const std::string& userFolder)
{
    const std::string crashes = userFolder + "/crashes";
    for (;;)
    {
        if (DIR* folder = opendir(crashes.c_str()))
        {
            bool found = false;
            while (const dirent* entry = readdir(folder))
                found = found || entry->d_name[0] != '.';
            closedir(folder);
            if (found)
                std::exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
} // namespace

// The threads a debugger must find in the dump.
void WriteThreadIds(const std::string& userFolder)
{
    FILE* file = std::fopen((userFolder + "/threads.txt").c_str(), "w");
    DIR* tasks = opendir("/proc/self/task");
    while (file && tasks)
    {
        const dirent* entry = readdir(tasks);
        if (!entry)
            break;
        if (entry->d_name[0] != '.')
            std::fprintf(file, "%s\n", entry->d_name);
    }
    if (tasks)
        closedir(tasks);
    if (file)
        std::fclose(file);
}

// Outside the anonymous namespace, so the stack trace can name it.
__attribute__((noinline)) void CrashByWriting()
{
    // Not null, so the undefined-behaviour checks let the store reach the hardware.
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// Each frame holds a page the next one reads, so no call can be folded into a loop. Endless on
// purpose. Unchecked by AddressSanitizer: where the stack's end meets memory it has poisoned (which
// depends on where the loader put the libraries), it would report the store itself, on a stack with
// no room left, instead of the guard page's fault reaching the crash handler.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline, no_sanitize("address"))) int OverflowStack(volatile char* previous)
{
    volatile char frame[4096];
    frame[0] = previous ? char(previous[0] + 1) : 0;
    return OverflowStack(frame) + frame[1];
}
#pragma GCC diagnostic pop

// A call through a function pointer the game never set, and through one that holds garbage: the
// fault is where no code runs, and the caller's frame is all the stack tells of it.
__attribute__((noinline)) void CallThrough(uintptr_t address)
{
    void (*volatile function)() = reinterpret_cast<void (*)()>(address);
    function();
    // Not a tail call: this frame stays on the stack, as the caller of the wild address.
    asm volatile("" ::: "memory");
}

struct SShape
{
    virtual ~SShape() = default;
    virtual int Corners() const { return 0; }
};

// An object whose table pointer a stray write replaced, called through it. Unchecked by the
// sanitizer's type check, which would read the broken table first.
__attribute__((noinline, no_sanitize("vptr"))) int CallThroughBrokenTable()
{
    static const uintptr_t garbage[4] = {0x414141414140u, 0x414141414140u, 0x414141414140u, 0x414141414140u};
    SShape* volatile shape = new SShape();
    const uintptr_t* table = garbage;
    memcpy(static_cast<void*>(shape), &table, sizeof(table));
    const int corners = shape->Corners();
    asm volatile("" ::: "memory");
    return corners;
}

// Writes past a buffer on the stack over the saved return address; the stack protector (the probe
// is built with it on every function) finds its guard overwritten and aborts. Unchecked by
// the sanitizers, which would report the write itself.
__attribute__((noinline, no_sanitize("address", "undefined"))) void SmashTheStack(size_t length)
{
    char buffer[16];
    volatile char* at = buffer;
    for (size_t i = 0; i < length; ++i)
        at[i] = 'A';
    asm volatile("" : : "r"(buffer) : "memory");
}

__attribute__((noinline)) void AbortHere()
{
    abort();
}

__attribute__((noinline)) void ThrowUncaught()
{
    throw std::runtime_error("nobody catches this");
}

// Makes the top chunk of the main heap claim more memory than the heap has, then asks for a block
// only the top chunk can give: the allocator aborts ("malloc(): corrupted top size") with the heap's
// lock held, as a game that overran a block does.
__attribute__((noinline)) void CorruptTheHeapAndAllocate()
{
    // Another thread makes the allocator lock its heap for every call.
    std::thread([] {}).join();
    constexpr size_t kBlock = 40000;
    char* block = static_cast<char*>(__libc_malloc(kBlock));
    // The chunk's size word sits before the block; the next chunk, the top one, follows it.
    const size_t chunkSize = reinterpret_cast<size_t*>(block)[-1] & ~size_t(7);
    size_t* topSize = reinterpret_cast<size_t*>(block - 2 * sizeof(size_t) + chunkSize + sizeof(size_t));
    *topSize = (size_t(1) << 40) | 1;
    // Stored, so that the call is no tail call and this frame stays on the stack for a debugger.
    void* volatile never = __libc_malloc(kBlock * 2);
    (void)never;
}

// The second of two threads that crash at once: it faults while the first crash is handled.
__attribute__((noinline)) void CrashOnSecondThread()
{
    volatile uintptr_t address = 24;
    *reinterpret_cast<volatile int*>(address) = 2;
}

// The handler asks the game's window for the mouse first thing: this one lets a second thread
// crash then and waits until that thread waits in the handler, so both crashes meet every time.
class CSecondCrashWindow : public ICrashWindowCapture
{
public:
    std::atomic<bool> crashNow{false};

    bool GetClientMousePosition(int&, int&) override
    {
        crashNow = true;
        for (int i = 0; i < 2000 && GetParkedCrashes()[0].threadId == 0; ++i)
        {
            const timespec pause = {0, 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }
    bool CaptureClientArea(SWindowImage&) override { return false; }
};

// Has a process of its own trace the thread, as a profiler or debugger would: the dump cannot stop
// it. The tracer ends with the probe.
void TraceFromOutside(pid_t thread)
{
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    int ready[2];
    if (pipe(ready) != 0)
        std::_Exit(8);
    if (fork() == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const char done = ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) == 0 ? 1 : 0;
        if (write(ready[1], &done, 1) != 1)
            std::_Exit(1);
        for (;;)
            pause();
    }
    char done = 0;
    if (read(ready[0], &done, 1) != 1 || !done)
        std::_Exit(9);
}

// Takes the window's display connection and keeps it, as a thread inside an X call does.
void HoldTheDisplay(SDL_Window* window, std::atomic<bool>& holding)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        std::_Exit(7);
    Display* display = info.info.x11.display;
    std::thread(
        [display, &holding]
        {
            XLockDisplay(display);
            holding = true;
            std::this_thread::sleep_for(kOverflowWait);
            XUnlockDisplay(display);
        })
        .detach();
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Writes the calling thread's id where the test finds it, then runs off the stack.
void OverflowThisThread(const std::string& userFolder)
{
    if (FILE* file = std::fopen((userFolder + "/overflow_thread.txt").c_str(), "w"))
    {
        std::fprintf(file, "%u", GetCurrentThreadId());
        std::fclose(file);
    }
    WriteThreadIds(userFolder);
    OverflowStack(nullptr);
}

// The frames without call-frame tables, and the pools, each in a file of its own.
void NoTablesOuter(uintptr_t address);
extern "C" void NoTablesNoFramePointer(void (*call)());

// What the crash's own state points at amid the pools; the dump keeps it whatever else it leaves.
const char kPoolMarker[] = "pool marker 6f1d2c";

// Touches every page of the pools, as a game that filled them does, and crashes while a variable on
// the stack points at the marker in their middle.
__attribute__((noinline)) void CrashWithLargeStatics(const char* probePath, const std::string& userFolder)
{
    const std::string folder = std::string(probePath).substr(0, std::string(probePath).rfind('/'));
    void* library = dlopen((folder + "/libcrash_probe_pools.so").c_str(), RTLD_NOW);
    if (!library)
        std::_Exit(10);
    char* pools = static_cast<char*>(dlsym(library, "g_crashProbePools"));
    const size_t size = *static_cast<const size_t*>(dlsym(library, "g_crashProbePoolBytes"));
    for (size_t at = 0; at < size; at += 4096)
        pools[at] = char(at >> 12 | 1);
    char* volatile marker = pools + size / 2 + 123;
    memcpy(marker, kPoolMarker, sizeof(kPoolMarker));
    WriteThreadIds(userFolder);
    if (FILE* file = std::fopen((userFolder + "/pool_marker.txt").c_str(), "w"))
    {
        std::fprintf(file, "%llu", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(marker)));
        std::fclose(file);
    }
    CrashByWriting();
    asm volatile("" : : "r"(marker) : "memory");
}

// A write run wild over the heap: the crash report object and every text it holds are made 'A's, as a
// game's overrun block would leave them.
void OverwriteTheCrashReportHeap(CVlmCrashReport& report)
{
    SVlmCrashReportSettings& settings = const_cast<SVlmCrashReportSettings&>(report.GetSettings());
    auto overwrite = [](const CString& text) { memset(const_cast<char*>(text.data()), 'A', text.size()); };
    for (const CString* text : std::initializer_list<const CString*>{
             &settings.AppName, &settings.AppVersion, &settings.SCMCommit, &settings.SCMBranch,
             &settings.SCMTimeStamp, &settings.UploadURL, &settings.FilePrefix, &settings.CrashFolder,
             &report.GetWriteFolder(), &report.GetCrashRoot(), &report.GetToolFolder()})
        overwrite(*text);
    for (const CString& name : settings.ExtraFiles)
        overwrite(name);
    for (const auto& pair : settings.KeyValues)
    {
        overwrite(pair.first);
        overwrite(pair.second);
    }
    memset(static_cast<void*>(&report), 'A', sizeof(report));
}

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    freopen(argv[3], "w", stderr);
    const std::string mode = argv[4];
    std::string userOption = std::string("-userdir=") + argv[1];
    std::string toolOption = std::string("-tollbeck_dir=") + argv[2];
    char* options[] = {argv[0], userOption.data(), toolOption.data()};
    CreateCommandLine(3, options);
    if (!InitVirtualFileSystem() || SetupVfsUserDirectory("CrashProbe").empty())
        return 3;

    SVlmCrashReportSettings settings;
    settings.AppName = "Crash:Probe";
    settings.AppVersion = "1.2.3";
    settings.SCMCommit = "abc123";
    settings.SCMBranch = "main";
    settings.SCMTimeStamp = "2019-05-09";
    settings.FilePrefix = "probe_";
    settings.CleanUpOldCrashes = false;
    if (argc > 5 && argv[5][0] != 0)
        settings.UploadURL = argv[5];
    settings.ExtraFiles.Add("logs/error.log");
    settings.KeyValues.Add({"level name", "say \"hi\""});
    SVlmApplicationWindowDesc desc;
    desc.title = "Crash Probe";
    desc.width = 8;
    desc.height = 6;
    CVlmApplicationWindowSDL window(desc);
    const bool windowed = mode == "window" || mode == "window_locked" || mode == "window_relative" ||
                          mode == "window_children_ignored";
    // Locking a display needs Xlib's threads; a game's libraries turn them on as well.
    if (mode == "window_locked")
        XInitThreads();
    // As the engine's entry does: the event source takes events on the main thread alone.
    SetMainThreadName();
    if (windowed && !OpenGameWindow(window))
        return 6;

    if (mode == "segv_after_earlier_handler")
    {
        g_earlierHandlerMarker = std::string(argv[1]) + "/earlier_handler.txt";
        signal(SIGSEGV, &EarlierHandler);
    }
    CVlmCrashReport* report = InstallCrashReport(settings);
    // As start-up does: the settings file is loaded after the handler is installed.
    CreateSettingsManager();
    g_settingsManager->Load();

    std::atomic<bool> holding{false};
    if (mode == "window_locked")
        HoldTheDisplay(window.GetSdlWindow(), holding);
    if (mode == "segv")
        StartTaskThreads(GetShortTaskPool(), 2);
    if (mode == "segv" || windowed || mode == "abort" || mode == "terminate" || mode == "heap_abort" ||
        mode == "null_call" || mode == "wild_call" || mode == "vtable" || mode == "stack_smash")
        WriteThreadIds(argv[1]);
    if (mode == "window_relative")
    {
        if (!TakeThePointer(window))
            return 8;
        WatchTheDisplay(window.GetSdlWindow());
    }
    if (mode == "segv_no_descriptors")
        UseUpDescriptors();
    else if (mode == "segv_full_disk")
        FillTheDisk();
    else if (mode == "segv_unprivileged")
        DropFileModePowers();
    // As a game that never waits for its children does: the system reaps them. It crashes below.
    if (mode == "window_children_ignored")
        signal(SIGCHLD, SIG_IGN);
    else if (mode == "overflow_std_thread")
    {
        const std::string folder = argv[1];
        std::thread([folder]() { OverflowThisThread(folder); }).detach();
        std::this_thread::sleep_for(kOverflowWait);
    }
    else if (mode == "overflow_sdl_thread")
    {
        static std::string folder = argv[1];
        SDL_Thread* thread = SDL_CreateThread(
            [](void*) -> int
            {
                OverflowThisThread(folder);
                return 0;
            },
            "game worker", nullptr);
        if (!thread)
            return 6;
        SDL_DetachThread(thread);
        std::this_thread::sleep_for(kOverflowWait);
    }
    else if (mode == "heap_overwrite")
    {
        WriteThreadIds(argv[1]);
        OverwriteTheCrashReportHeap(*report);
        CrashByWriting();
    }
    if (mode == "segv" || windowed || mode.starts_with("segv_"))
        CrashByWriting();
    else if (mode == "exit_during_crash")
    {
        std::thread(CrashByWriting).detach();
        ExitOnceTheCrashFolderIsThere(argv[1]);
    }
    else if (mode == "null_call")
        CallThrough(0);
    else if (mode == "wild_call")
        CallThrough(0xDEAD0000BEE0u);
    else if (mode == "vtable")
        CallThroughBrokenTable();
    else if (mode == "stack_smash")
        SmashTheStack(std::strtoul("64", nullptr, 10));
    else if (mode == "abort")
        AbortHere();
    else if (mode == "terminate")
        ThrowUncaught();
    else if (mode == "heap_abort")
        CorruptTheHeapAndAllocate();
    else if (mode == "simulate")
        CConsoleCommandRegistry::GetInstance().Find("Tollbeck.SimulateCrash")->callback(ConsoleArguments());
    else if (mode == "overflow_task")
    {
        const std::string folder = argv[1];
        StartTaskThreads(GetShortTaskPool(), 1);
        // No Wait: it would run a job no worker has taken yet on this thread.
        AddShortTask([folder]() { OverflowThisThread(folder); });
        std::this_thread::sleep_for(kOverflowWait);
    }
    else if (mode == "overflow_long_task")
    {
        const std::string folder = argv[1];
        StartTaskThreads(GetLongTaskPool(), 1);
        AddLongTask([folder]() { OverflowThisThread(folder); });
        std::this_thread::sleep_for(kOverflowWait);
    }
    else if (mode == "overflow_render")
    {
        const std::string folder = argv[1];
        CGfxRenderThread renderThread;
        renderThread.Start();
        renderThread.Submit([folder]() { OverflowThisThread(folder); });
        std::this_thread::sleep_for(kOverflowWait);
    }
    else if (mode == "two_threads")
    {
        static CSecondCrashWindow window;
        SetCrashWindowCapture(&window);
        std::thread second(
            []
            {
                while (!window.crashNow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                CrashOnSecondThread();
            });
        WriteThreadIds(argv[1]);
        CrashByWriting();
        second.join();
    }
    else if (mode == "traced_thread")
    {
        std::atomic<pid_t> id{0};
        std::thread traced(
            [&id]
            {
                id = pid_t(syscall(SYS_gettid));
                std::this_thread::sleep_for(kOverflowWait);
            });
        while (id == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TraceFromOutside(id);
        WriteThreadIds(argv[1]);
        CrashByWriting();
        traced.join();
    }
    else if (mode == "stuck_thread")
    {
        // A thread waiting for a child it made with vfork cannot be stopped until the child lets
        // it go; the threads started after it can.
        std::atomic<pid_t> id{0};
        std::thread stuck(
            [&id]
            {
                id = pid_t(syscall(SYS_gettid));
                if (vfork() == 0)
                {
                    const timespec wait = {5, 0};
                    syscall(SYS_nanosleep, &wait, nullptr);
                    _exit(0);
                }
            });
        while (id == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (FILE* file = std::fopen((std::string(argv[1]) + "/stuck_thread.txt").c_str(), "w"))
        {
            std::fprintf(file, "%d", int(id));
            std::fclose(file);
        }
        StartTaskThreads(GetShortTaskPool(), 2);
        WriteThreadIds(argv[1]);
        CrashByWriting();
        stuck.join();
    }
    else if (mode == "big_statics")
        CrashWithLargeStatics(argv[0], argv[1]);
    else if (mode == "no_tables")
        NoTablesOuter(16);
    else if (mode == "no_tables_scan")
        NoTablesNoFramePointer(&CrashByWriting);
    else if (mode == "dumpnow")
    {
        const CString dump = CString(argv[1]) + "/now.dmp";
        const CString trace = CString(argv[1]) + "/now.txt";
        WriteThreadIds(argv[1]);
        const bool ok =
            report->GetPlatform()->WriteMiniDumpNow(dump) && report->GetPlatform()->WriteStackTrace(trace);
        return ok ? 0 : 4;
    }
    return 5;
}
