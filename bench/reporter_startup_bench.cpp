// The reporter as a player meets it, under a real X display (run it under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1): the time from starting the program to its first drawn dialog frame
// against a bare SDL2 window with an OpenGL 4.1 core context that clears one frame (this program
// started again in its bare mode), both seen by polling the windows' pixels, with the reporter's own
// start-up steps from the trace it writes when asked; both programs' peak memory; and the reporter's
// processor time over 5 idle seconds with the caret blinking in its focused description box. Each
// figure is printed beside its goal.
//
//     reporter_startup_bench [PROGRAM]      PROGRAM defaults to the build's bin/tollbeck
#include "tests/test_paths.h"

#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr int kWidth = 480;
constexpr int kHeight = 320;
constexpr double kStartTimeoutSeconds = 120.0;
constexpr double kIdleSeconds = 5.0;
constexpr std::chrono::milliseconds kPollPause{2};
// The bare window's clear colour, and where each program's first frame is looked for: the bare
// window's middle, and the reporter's white description box.
constexpr unsigned char kBareColour[3] = {255, 0, 255};
constexpr int kBarePoint[2] = {kWidth / 2, kHeight / 2};
constexpr unsigned char kDialogColour[3] = {255, 255, 255};
constexpr int kDialogPoint[2] = {240, 170};
// The goals the figures are held against.
constexpr double kStartRatioGoal = 2.0;
constexpr double kPeakRatioGoal = 1.5;
constexpr double kIdleCorePercentGoal = 5.0;
// The GUI editor is made at every start but opened by few: its share of the start-up.
constexpr double kEditorSharePercentGoal = 5.0;
constexpr const char* kEditorLogLine = "Initializing Gui Editor: ";

// The bare mode: one window, one cleared frame, then nothing but events until it is closed.
int RunBareWindow()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                                          kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
        return 1;
    using ClearColor = void (*)(float, float, float, float);
    using Clear = void (*)(unsigned);
    auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
    constexpr unsigned kColorBufferBit = 0x00004000;
    clearColor(kBareColour[0] / 255.0f, kBareColour[1] / 255.0f, kBareColour[2] / 255.0f, 1.0f);
    clear(kColorBufferBit);
    SDL_GL_SwapWindow(window);
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT)
    {
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// Reads and asks to close the windows of other processes, ignoring the errors of one that is not
// mapped yet or already gone.
class CDisplay
{
public:
    CDisplay() : m_display(XOpenDisplay(nullptr))
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~CDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool IsOpen() const { return m_display != nullptr; }

    // The top-level window of the process, 0 while it has none.
    Window FindWindowOf(pid_t pid)
    {
        const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &items, &after, &data) == Success &&
                data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found = children[i];
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }

    bool PixelIs(Window window, const int point[2], const unsigned char colour[3])
    {
        XImage* image = XGetImage(m_display, window, point[0], point[1], 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long value = XGetPixel(image, 0, 0);
        const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
        bool same = true;
        for (int i = 0; i < 3; ++i)
        {
            const int shift = __builtin_ctzl(masks[i]);
            same = same && ((value & masks[i]) >> shift) * 255 / (masks[i] >> shift) == colour[i];
        }
        XDestroyImage(image);
        return same;
    }

    void RequestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

pid_t Spawn(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The monotonic clock in seconds, as the program's start-up trace writes it.
double MonotonicSeconds(Clock::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// One started program, timed until the colour shows at the point of its window.
struct SRun
{
    pid_t pid = -1;
    Window window = 0;
    double secondsToFrame = -1.0;
    double spawned = 0.0;
};

SRun StartAndWaitForFrame(CDisplay& display, const std::vector<std::string>& arguments, const int point[2],
                          const unsigned char colour[3])
{
    SRun run;
    const Clock::time_point start = Clock::now();
    run.spawned = MonotonicSeconds(start);
    run.pid = Spawn(arguments);
    if (run.pid < 0)
        return run;
    while (Seconds(start) < kStartTimeoutSeconds && waitpid(run.pid, nullptr, WNOHANG) == 0)
    {
        if (!run.window)
            run.window = display.FindWindowOf(run.pid);
        if (run.window && display.PixelIs(run.window, point, colour))
        {
            run.secondsToFrame = Seconds(start);
            break;
        }
        std::this_thread::sleep_for(kPollPause);
    }
    return run;
}

// Closes the window as the window manager would, and kills what is still there after a while.
void Finish(CDisplay& display, const SRun& run)
{
    if (run.pid < 0)
        return;
    if (run.window)
        display.RequestClose(run.window);
    const Clock::time_point start = Clock::now();
    while (waitpid(run.pid, nullptr, WNOHANG) == 0)
    {
        if (Seconds(start) > 30.0)
        {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The steps of one start-up trace in their order, each as seconds since the program was spawned.
std::vector<std::pair<std::string, double>> ReadStartupTrace(const fs::path& file, double spawned)
{
    std::vector<std::pair<std::string, double>> steps;
    std::ifstream in(file);
    double seconds = 0.0;
    std::string name;
    while (in >> seconds && std::getline(in >> std::ws, name))
        steps.emplace_back(name, seconds - spawned);
    return steps;
}

// Clicks into the window at the point, as the player does, and waits for the click to be sent.
void ClickAt(Window window, const int point[2])
{
    const pid_t pid = Spawn({"xdotool", "mousemove", "--window", std::to_string(window),
                             std::to_string(point[0]), std::to_string(point[1]), "click", "1"});
    if (pid > 0)
        waitpid(pid, nullptr, 0);
}

// User plus system processor seconds so far of one /proc stat file, and the thread's name in it.
double StatCpuSeconds(const fs::path& statFile, std::string* name = nullptr)
{
    std::ifstream in(statFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks; the fields after it are counted from its end.
    const size_t begin = text.find('(');
    const size_t end = text.rfind(')');
    if (begin == std::string::npos || end == std::string::npos)
        return 0.0;
    if (name)
        *name = text.substr(begin + 1, end - begin - 1);
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index == 14 || index == 15)
            ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The process's processor seconds so far, all of them and those of its own threads, without the
// software renderer's worker threads, which stand in for a GPU.
struct SCpuSeconds
{
    double all = 0.0;
    double own = 0.0;
};

SCpuSeconds ProcessCpuSeconds(pid_t pid)
{
    SCpuSeconds seconds;
    const fs::path process = fs::path("/proc") / std::to_string(pid);
    seconds.all = StatCpuSeconds(process / "stat");
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator(process / "task", error))
    {
        std::string name;
        const double taskSeconds = StatCpuSeconds(task.path() / "stat", &name);
        if (name.rfind("llvmpipe", 0) != 0)
            seconds.own += taskSeconds;
    }
    return seconds;
}

// The process's high-water mark of resident memory, in MiB.
double PeakMiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1.0;
}

// The seconds the program logged for making its GUI editor; -1 when the line is not there.
double EditorSeconds(const fs::path& systemLog)
{
    std::ifstream in(systemLog);
    std::string line;
    while (std::getline(in, line))
        if (const size_t at = line.find(kEditorLogLine); at != std::string::npos)
            return std::stod(line.substr(at + std::strlen(kEditorLogLine)));
    return -1.0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
}

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0)
        return RunBareWindow();
    const std::string program = argc > 1 ? std::string(argv[1]) : std::string(BuildPath("/bin/tollbeck"));
    CDisplay display;
    if (!display.IsOpen())
    {
        std::printf("no X display: run it under xvfb-run -a -s \"-screen 0 1024x768x24\"\n");
        return 0;
    }
    const fs::path work = fs::temp_directory_path() / ("tollbeck_startup_bench_" + std::to_string(getpid()));
    const fs::path crash = work / "crashes" / "2019_05_09";
    fs::create_directories(crash);
    std::ofstream(crash / "meta.yml") << "app: game\n";
    // Nothing listens there: the bench never sends.
    const std::vector<std::string> reporter = {program, "-crashdir=" + crash.string(),
                                               "-uploadurl=http://127.0.0.1:9/upload",
                                               "-userdir=" + (work / "user").string()};
    const std::vector<std::string> bare = {fs::canonical("/proc/self/exe").string(), "--bare-window"};
    // The reporter writes its start-up steps there; the bare window ignores it.
    const fs::path trace = work / "startup_trace.txt";
    setenv("TOLLBECK_STARTUP_TRACE", trace.c_str(), 1);

    std::vector<double> bareSeconds, reporterSeconds, editorShares;
    std::vector<std::string> stepOrder;
    std::map<std::string, std::vector<double>> stepSeconds;
    double peak = -1.0, barePeak = -1.0, idlePercent = -1.0, ownIdlePercent = -1.0;
    // A start that logged errors (a data folder missing, a font not found) draws less and is no measure.
    int roundsWithErrors = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const SRun bareRun = StartAndWaitForFrame(display, bare, kBarePoint, kBareColour);
        if (round == kRounds - 1)
            barePeak = PeakMiB(bareRun.pid);
        Finish(display, bareRun);
        fs::remove(trace);
        const SRun reporterRun = StartAndWaitForFrame(display, reporter, kDialogPoint, kDialogColour);
        if (bareRun.secondsToFrame < 0 || reporterRun.secondsToFrame < 0)
        {
            std::printf("round %d: no first frame seen (bare %.3f s, reporter %.3f s)\n", round + 1,
                        bareRun.secondsToFrame, reporterRun.secondsToFrame);
            Finish(display, reporterRun);
            continue;
        }
        bareSeconds.push_back(bareRun.secondsToFrame);
        reporterSeconds.push_back(reporterRun.secondsToFrame);
        const double editor = EditorSeconds(work / "user" / "logs" / "system.log");
        if (editor >= 0)
            editorShares.push_back(editor / reporterRun.secondsToFrame * 100.0);
        // The last round also sits idle in its dialog, the caret blinking in the description box.
        if (round == kRounds - 1)
        {
            ClickAt(reporterRun.window, kDialogPoint);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const SCpuSeconds before = ProcessCpuSeconds(reporterRun.pid);
            std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
            const SCpuSeconds after = ProcessCpuSeconds(reporterRun.pid);
            idlePercent = (after.all - before.all) / kIdleSeconds * 100.0;
            ownIdlePercent = (after.own - before.own) / kIdleSeconds * 100.0;
            peak = PeakMiB(reporterRun.pid);
        }
        Finish(display, reporterRun);
        std::error_code sizeError;
        if (fs::file_size(work / "user" / "logs" / "error.log", sizeError) > 0 && !sizeError)
            ++roundsWithErrors;
        // Read once the program has ended: it notes its first frame after presenting it, which
        // can be after the frame was seen here.
        for (const auto& [step, seconds] : ReadStartupTrace(trace, reporterRun.spawned))
        {
            if (!stepSeconds.count(step))
                stepOrder.push_back(step);
            stepSeconds[step].push_back(seconds);
        }
    }
    fs::remove_all(work);

    const double bareMedian = Median(bareSeconds);
    const double reporterMedian = Median(reporterSeconds);
    const double ratio = bareMedian > 0 ? reporterMedian / bareMedian : -1.0;
    std::printf("reporter start-up, median of %zu rounds (%s)\n", reporterSeconds.size(), program.c_str());
    std::printf("  bare SDL2 window, GL 4.1 core, one cleared frame  %8.3f s\n", bareMedian);
    std::printf("  reporter to its first dialog frame                %8.3f s\n", reporterMedian);
    std::printf("  ratio                                             %8.2fx   goal <= %.1fx   %s\n", ratio,
                kStartRatioGoal, Verdict(ratio > 0 && ratio <= kStartRatioGoal));
    std::printf("  rounds whose logs/error.log is not empty             %5d     goal 0         %s\n",
                roundsWithErrors, Verdict(roundsWithErrors == 0));
    std::printf("  start-up steps of the reporter, median seconds since it was started:\n");
    double previous = 0.0;
    for (const std::string& step : stepOrder)
    {
        const double at = Median(stepSeconds[step]);
        std::printf("    %-24s %8.3f s  (+%.3f s)\n", step.c_str(), at, at - previous);
        previous = at;
    }
    const double peakRatio = barePeak > 0 && peak > 0 ? peak / barePeak : -1.0;
    std::printf("  peak memory of the bare window                    %8.1f MiB\n", barePeak);
    std::printf("  peak memory of the reporter                       %8.1f MiB\n", peak);
    std::printf("  peak memory ratio                                 %8.2fx   goal <= %.1fx   %s\n",
                peakRatio, kPeakRatioGoal, Verdict(peakRatio > 0 && peakRatio <= kPeakRatioGoal));
    std::printf(
        "  processor over %.0f s idle in the dialog            %8.2f %%   goal <= %.0f %% of a core %s\n",
        kIdleSeconds, idlePercent, kIdleCorePercentGoal,
        Verdict(idlePercent >= 0 && idlePercent <= kIdleCorePercentGoal));
    std::printf("    of it the program's own threads, without llvmpipe's %6.2f %%\n", ownIdlePercent);
    const double editorShare = Median(editorShares);
    std::printf("  GUI editor construction, share of the start-up    %8.2f %%   goal < %.0f %%       %s\n",
                editorShare, kEditorSharePercentGoal,
                Verdict(editorShare >= 0 && editorShare < kEditorSharePercentGoal));
    return 0;
}
