// A crash leaves the whole folder and starts the reporter whatever state the game left around it:
// no descriptors left, a full disk, a crash root it may not write, a handler of its own, the main
// thread leaving, the pointer taken in relative mouse mode.
#include "tests/platform/scoped_env.h"
#include "tests/vlm_crashreport2/crash_probe_run.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>

namespace
{
namespace fs = std::filesystem;

class CrashSurroundingsTest : public CrashProbeTest
{
protected:
    // The reporter was started on the folder.
    void ExpectReporterStartedOn(const fs::path& folder)
    {
        EXPECT_EQ(ReadFile(fs::path(tool.path) / "binaries/args.txt"),
                  "-crashdir=" + folder.string() + "\n-uploadurl=http://127.0.0.1:9/upload");
    }

    void ExpectWholeFolder(const fs::path& folder)
    {
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(ReadFile(folder / "meta.yml").starts_with("# Crash Information\r\n"));
        EXPECT_NE(ReadFile(folder / "exception.txt").find("Stack Trace: \r\n  1    "), std::string::npos);
        EXPECT_EQ(ReadFile(folder / "minidump.dmp").substr(0, 4), "MDMP");
        ExpectPrivateAndWhole(folder);
        ExpectReporterStartedOn(folder);
    }
};

// Each mode crashes with an access violation in a process that stands in the handler's way.
TEST_F(CrashSurroundingsTest, AGameInTheHandlersWayStillLeavesTheWholeFolder)
{
    InstallFakeReporter();
    struct Case
    {
        const char* mode;
        const char* why;
    };
    const Case cases[] = {
        {"segv_no_descriptors", "the game used up its descriptors"},
        {"exit_during_crash", "the main thread calls exit(0) while another thread's crash is handled"},
        {"segv_after_earlier_handler", "the game had a handler of its own before"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        fs::remove_all(fs::path(user.path) / "crashes");
        fs::remove(fs::path(tool.path) / "binaries/args.txt");
        EXPECT_EQ(Run(c.mode), -SIGSEGV) << c.why << ": the game ends by the crash's signal";
        ExpectWholeFolder(CrashFolder());
    }
    EXPECT_EQ(ReadFile(fs::path(user.path) / "earlier_handler.txt"), "ran")
        << "the handler installed before the crash handler runs after it";
}

// A disk that takes no more: a file cut short is removed, never uploaded as whole, and the
// reporter starts on what was written whole.
TEST_F(CrashSurroundingsTest, OnAFullDiskOnlyWholeFilesAreLeft)
{
    InstallFakeReporter();
    user.Write("logs/error.log", std::string(10000, 'e'));
    EXPECT_EQ(Run("segv_full_disk"), -SIGSEGV);
    const fs::path folder = CrashFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(ReadFile(folder / "meta.yml").starts_with("# Crash Information\r\n"));
    EXPECT_TRUE(ReadFile(folder / "meta.yml").ends_with("\"level name\": \"say \\\"hi\\\"\" \r\n"));
    EXPECT_FALSE(fs::exists(folder / "minidump.dmp")) << "the dump does not fit";
    EXPECT_FALSE(fs::exists(folder / "logs/error.log")) << "nor does the extra file";
    ExpectPrivateAndWhole(folder);
    ExpectReporterStartedOn(folder);
}

// A crashes folder that cannot take a crash folder (read-only, as without root's powers it is)
// sends the folder to the one made at installation below the user's runtime folder.
TEST_F(CrashSurroundingsTest, AReadOnlyCrashRootSendsTheFolderToTheRuntimeFolder)
{
    InstallFakeReporter();
    CTempFolder runtime;
    chmod(runtime.path.c_str(), 0700);
    ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.path.c_str());
    fs::create_directories(fs::path(user.path) / "crashes");
    chmod((user.path + "/crashes").c_str(), 0555);
    EXPECT_EQ(Run("segv_unprivileged"), -SIGSEGV);
    chmod((user.path + "/crashes").c_str(), 0755);
    EXPECT_TRUE(fs::is_empty(fs::path(user.path) / "crashes"));

    std::vector<fs::path> folders;
    const fs::path fallback = fs::path(runtime.path) / "tollbeck/crashes";
    if (fs::is_directory(fallback))
        for (const auto& entry : fs::directory_iterator(fallback))
            folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u) << "one crash folder below " << fallback;
    EXPECT_TRUE(folders[0].filename().string().starts_with("probe_")) << folders[0];
    ExpectWholeFolder(folders[0]);
    EXPECT_NE(ReadFile(fs::path(user.path) / "stderr.txt").find("[Tollbeck] The crash root cannot take"),
              std::string::npos);
}

// A reporter that is there but cannot be started (its execute bit lost when the game was unpacked,
// its interpreter or a library it needs missing): the reason is in exception.txt and on standard
// error, and the folder stays whole for a later upload.
TEST_F(CrashSurroundingsTest, AReporterThatCannotStartIsReportedWithTheReason)
{
    const std::string reporter = tool.path + "/binaries/tollbeck";
    struct Case
    {
        const char* why;
        std::function<void()> install;
        const char* reason;
    };
    const Case cases[] = {
        {"its execute bit was lost",
         [&]
         {
             InstallFakeReporter();
             chmod(reporter.c_str(), 0644);
         },
         "Permission denied"},
        {"its interpreter is missing",
         [&]
         {
             tool.Write("binaries/tollbeck", "#!/nonexistent/python3\n");
             chmod(reporter.c_str(), 0755);
         },
         "No such file or directory"},
        {"a library it needs is missing",
         [&]
         {
             fs::copy_file(TestBuildDir() + "/tests/reporter_without_library", reporter,
                           fs::copy_options::overwrite_existing);
         },
         "exit code 127"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        fs::remove_all(fs::path(user.path) / "crashes");
        fs::remove(reporter);
        c.install();
        EXPECT_EQ(Run("segv"), -SIGSEGV);
        const fs::path folder = CrashFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(ReadFile(folder / "meta.yml").starts_with("# Crash Information\r\n"));
        EXPECT_EQ(ReadFile(folder / "minidump.dmp").substr(0, 4), "MDMP");
        ExpectPrivateAndWhole(folder);
        const std::string line = "Tollbeck could not start TollbeckApp (" + reporter + "): " + c.reason;
        const std::string trace = ReadFile(folder / "exception.txt");
        EXPECT_NE(trace.find("Stack Trace: \r\n  1    "), std::string::npos) << trace;
        EXPECT_NE(trace.find("\r\n" + line), std::string::npos) << trace;
        EXPECT_NE(ReadFile(fs::path(user.path) / "stderr.txt").find(line), std::string::npos);
    }
}

// A game in relative mouse mode holds the pointer; the reporter's dialog must be able to take it
// and not sit below the dead game's window. The reporter here is a small X client that tries; a
// thread of the game that reads the display meanwhile must not end the process.
TEST_F(CrashProbeTest, GameWindowInRelativeMouseModeGivesThePointerToTheReporter)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display for the game window";
    InstallFakeReporter("import ctypes, subprocess, time\n"
                        "x = ctypes.CDLL('libX11.so.6')\n"
                        "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                        "x.XOpenDisplay.argtypes = [ctypes.c_char_p]\n"
                        "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
                        "x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]\n"
                        "x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,\n"
                        "    ctypes.c_uint, ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong,\n"
                        "    ctypes.c_ulong]\n"
                        "display = x.XOpenDisplay(None)\n"
                        "result = -1\n"
                        "deadline = time.time() + 5\n"
                        "while display and time.time() < deadline:\n"
                        "    # ButtonPressMask, asynchronous pointer and keyboard, now\n"
                        "    result = x.XGrabPointer(display, x.XDefaultRootWindow(display), 0, 4, 1, 1,\n"
                        "                            0, 0, 0)\n"
                        "    if result == 0:\n"
                        "        break\n"
                        "    time.sleep(0.05)\n"
                        "windows = subprocess.run(['xdotool', 'search', '--name', 'Crash Probe'],\n"
                        "                         capture_output=True, text=True).stdout.split()\n"
                        "with open(os.path.join(here, 'display.txt'), 'w') as f:\n"
                        "    f.write('grab %d windows %d' % (result, len(windows)))\n"
                        "# While the dialog is open the game's threads meet the display's end.\n"
                        "time.sleep(0.5)\n");
    // 8: the game did not get the pointer; 1: the thread that met the display's end ended the game.
    ASSERT_EQ(Run("window_relative"), -SIGSEGV);
    EXPECT_EQ(ReadFile(fs::path(tool.path) / "binaries/display.txt"), "grab 0 windows 0")
        << "the reporter takes the pointer (grab 0) and the game's window is gone";
    const fs::path folder = CrashFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(ReadFile(folder / "screenshot.bmp").size(), 54u + 8 * 6 * 4)
        << "the screenshot is taken before the display is given up";
}
} // namespace
