// Every way a game can crash leaves the whole crash folder and starts the reporter: the probe is
// crashed in each way, and nothing may hang.
#include "platform/exception_filter.h"
#include "platform/minidump.h"
#include "tests/vlm_crashreport2/crash_probe_run.h"
#include "tests/vlm_crashreport2/receiver_process.h"
#include "vlm_crashreport2/http_transfer.h"
#include "vlm_crashreport2/vlm_crashfilemanager.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct SCrashMode
{
    const char* mode;
    const char* exceptionLine;
};

// The exception line each way of crashing writes; aborts have no name in the table of codes.
const SCrashMode kCrashModes[] = {
    {"segv", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
    {"null_call", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
    {"wild_call", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
    {"vtable", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
    {"stack_smash", "Unhandled Exception 40000015 (UNKNOWN EXCEPTION) at address 0x"},
    {"abort", "Unhandled Exception 40000015 (UNKNOWN EXCEPTION) at address 0x"},
    {"terminate", "Unhandled Exception E06D7363 (UNKNOWN EXCEPTION) at address 0x"},
    {"heap_abort", "Unhandled Exception 40000015 (UNKNOWN EXCEPTION) at address 0x"},
    {"overflow_task", "Unhandled Exception C00000FD (EXCEPTION_STACK_OVERFLOW) at address 0x"},
    {"overflow_long_task", "Unhandled Exception C00000FD (EXCEPTION_STACK_OVERFLOW) at address 0x"},
    {"overflow_render", "Unhandled Exception C00000FD (EXCEPTION_STACK_OVERFLOW) at address 0x"},
    // Threads the game made itself, after installation, and a heap wrecked over the handler's texts.
    {"overflow_std_thread", "Unhandled Exception C00000FD (EXCEPTION_STACK_OVERFLOW) at address 0x"},
    {"overflow_sdl_thread", "Unhandled Exception C00000FD (EXCEPTION_STACK_OVERFLOW) at address 0x"},
    {"heap_overwrite", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
};

const SCrashMode kWindowModes[] = {
    {"window", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
    {"window_locked", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
};

// The frame lines of exception.txt's stack trace, in order.
std::vector<std::string> TraceLines(const std::string& trace)
{
    std::vector<std::string> lines;
    const std::string start = "Stack Trace: \r\n";
    size_t at = trace.find(start);
    if (at == std::string::npos)
        return lines;
    at += start.size();
    for (size_t end; (end = trace.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(trace.substr(at, end - at));
    return lines;
}

// The signal a crash of the exception line's code ends the game by.
int SignalOf(const SCrashMode& crash)
{
    const std::string line = crash.exceptionLine;
    return line.find(" 40000015 ") != std::string::npos || line.find(" E06D7363 ") != std::string::npos
               ? SIGABRT
               : SIGSEGV;
}

class CrashModesTest : public CrashProbeTest
{
public:
    using CrashProbeTest::user;

protected:
    // Crashes the probe in the way given and checks what every crash leaves.
    void ExpectWholeCrashFolder(const SCrashMode& crash)
    {
        SCOPED_TRACE(crash.mode);
        fs::remove_all(fs::path(user.path) / "crashes");
        fs::remove(fs::path(tool.path) / "binaries/args.txt");
        double seconds = 0;
        bool hung = false;
        EXPECT_EQ(Run(crash.mode, "http://127.0.0.1:9/upload", &seconds, &hung), -SignalOf(crash))
            << "the process should end by the crash's own signal";
        std::printf("[ crash    ] %-20s %.2f s\n", crash.mode, seconds);
        EXPECT_FALSE(hung) << "the crash's handling hung";
        const fs::path folder = CrashFolder();
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(ReadFile(folder / "meta.yml").starts_with("# Crash Information\r\n"));
        const std::string meta = ReadFile(folder / "meta.yml");
        EXPECT_TRUE(meta.ends_with("\"level name\": \"say \\\"hi\\\"\" \r\n")) << meta;
        const std::string trace = ReadFile(folder / "exception.txt");
        EXPECT_NE(trace.find(crash.exceptionLine), std::string::npos) << trace;
        EXPECT_FALSE(TraceLines(trace).empty()) << trace;
        const std::string dump = ReadFile(folder / "minidump.dmp");
        ASSERT_GE(dump.size(), 4u);
        EXPECT_EQ(dump.substr(0, 4), "MDMP");
        ExpectPrivateAndWhole(folder);
        EXPECT_EQ(ReadFile(fs::path(tool.path) / "binaries/args.txt"),
                  "-crashdir=" + folder.string() + "\n-uploadurl=http://127.0.0.1:9/upload")
            << "the reporter was started on the folder";
    }
};

TEST_F(CrashModesTest, EveryKindOfCrashLeavesTheWholeFolderAndStartsTheReporter)
{
    InstallFakeReporter();
    for (const SCrashMode& crash : kCrashModes)
        ExpectWholeCrashFolder(crash);
}

// The window's screenshot is taken over a connection of the handler's own: a thread that holds the
// game's connection cannot stop the report, and the mouse mark comes from SDL's last position.
TEST_F(CrashModesTest, GameWindowCrashesLeaveTheWholeFolderWhileTheDisplayIsHeld)
{
    // ctest runs it under xvfb-run as well.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display for the game window";
    InstallFakeReporter();
    for (const SCrashMode& crash : kWindowModes)
    {
        ExpectWholeCrashFolder(crash);
        const std::string bmp = ReadFile(CrashFolder() / "screenshot.bmp");
        if (bmp.empty())
            continue;
        EXPECT_EQ(bmp.size(), 54u + 8 * 6 * 4) << "a screenshot is whole or missing";
    }
}

// A game that ignores SIGCHLD has its children reaped by the system as they end: the screenshot's
// helper is still waited for, and its picture kept.
TEST_F(CrashModesTest, GameWindowCrashOfAGameThatIgnoresItsChildrenKeepsTheScreenshot)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display for the game window";
    InstallFakeReporter();
    ExpectWholeCrashFolder({"window_children_ignored",
                            "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"});
    EXPECT_EQ(ReadFile(CrashFolder() / "screenshot.bmp").size(), 54u + 8 * 6 * 4);
}

// The probe exports no symbols, as a game is built: every name comes from its symbol table. A fault
// names the crashing function first; an abort's trace runs through the C library first and names
// the function that called it (not the one after it, where a call that never returns leaves its
// return address), then that one's caller.
struct SNamedTrace
{
    const char* mode;
    const char* crashing;
    const char* caller;
    bool crashingFirst;
    int signal;
};

const SNamedTrace kNamedTraces[] = {
    {"segv", "CrashByWriting()", "main", true, SIGSEGV},
    {"null_call", "CallThrough(unsigned long)", "main", true, SIGSEGV},
    {"wild_call", "CallThrough(unsigned long)", "main", true, SIGSEGV},
    {"vtable", "CallThroughBrokenTable()", "main", true, SIGSEGV},
    {"abort", "AbortHere()", "main", false, SIGABRT},
    {"terminate", "ThrowUncaught()", "main", false, SIGABRT},
    {"heap_abort", "CorruptTheHeapAndAllocate()", "main", false, SIGABRT},
    {"stack_smash", "SmashTheStack(unsigned long)", nullptr, false, SIGABRT},
};

// A frame line naming the function, or its rarely run part that the compiler split off.
bool NamesFunction(const std::string& line, const std::string& name)
{
    return line.find(" " + name + " (+ ") != std::string::npos ||
           line.find(" " + name + ".cold (+ ") != std::string::npos;
}

TEST_F(CrashModesTest, TheTraceNamesTheCrashingFunctionAndItsCallerOfAGameWithoutExports)
{
    const std::string exported =
        RunAndRead("nm -D --defined-only '" + TestBuildDir() + "/tests/crash_probe'");
    ASSERT_EQ(exported.find("CrashByWriting"), std::string::npos) << "the probe is built as a game";
    for (const SNamedTrace& c : kNamedTraces)
    {
        SCOPED_TRACE(c.mode);
        fs::remove_all(fs::path(user.path) / "crashes");
        EXPECT_EQ(Run(c.mode), -c.signal) << "the process should end by the crash's own signal";
        const std::string trace = ReadFile(CrashFolder() / "exception.txt");
        const std::vector<std::string> lines = TraceLines(trace);
        ASSERT_FALSE(lines.empty()) << trace;
        const auto crashing =
            std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return NamesFunction(line, c.crashing); });
        ASSERT_NE(crashing, lines.end()) << trace;
        EXPECT_TRUE(crashing->starts_with("  " + std::to_string(crashing - lines.begin() + 1) + " "))
            << trace;
        EXPECT_NE(crashing->find(" crash_probe "), std::string::npos) << *crashing;
        if (c.crashingFirst)
        {
            EXPECT_EQ(crashing, lines.begin()) << trace;
        }
        if (c.caller)
        {
            ASSERT_NE(crashing + 1, lines.end()) << trace;
            EXPECT_TRUE(NamesFunction(crashing[1], c.caller)) << trace;
        }
        EXPECT_EQ(trace.find("Stack walk incomplete"), std::string::npos) << trace;
        for (const std::string& line : lines)
            for (const char* handler : {"StackWalker", "CrashHandler", "CrashExceptionFilter", "HandleCrash"})
                EXPECT_EQ(line.find(handler), std::string::npos) << line;
    }
}

// What the folder holds of a game's memory and stack. Each mode leaves the whole folder and starts
// the reporter on it, and then: a game with 300 MiB of touched statics writes a dump within the
// budget that keeps what the stack points at amid them, says what it left out, and its folder is
// uploaded by the reporter's upload with meta.yml and exception.txt; a token in the environment is
// nowhere in the dump while the command line beside it is; code without call-frame tables is passed
// by its frame pointers, or by a return address found on the stack and marked so, out to main; a
// recursion deeper than the trace's limit says how many frames it did not write.
struct SReportMode
{
    SCrashMode crash;
    void (*check)(CrashModesTest& test, const fs::path& folder);
};

// The frame lines of the trace, each with the name of its function found in it, from the first.
std::vector<std::string> TraceNames(const std::string& trace, const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    for (const std::string& line : TraceLines(trace))
        for (const std::string& name : names)
            if (NamesFunction(line, name))
                found.push_back(line);
    return found;
}

constexpr const char* kSecretVariable = "CRASH_PROBE_SECRET";
constexpr const char* kSecret = "tollbeck-secret-9d4e71a0c2";

const SReportMode kReportModes[] = {
    {{"big_statics", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
     [](CrashModesTest& test, const fs::path& folder)
     {
         const uint64_t dumpBytes = fs::file_size(folder / "minidump.dmp");
         EXPECT_LT(dumpBytes, kModuleDataBudgetBytes + (uint64_t(8) << 20))
             << "the modules' data is kept within the budget";
         SDump dump;
         ReadMinidump(folder / "minidump.dmp", dump);
         const uint64_t marker =
             std::stoull(ReadFile(folder.parent_path().parent_path() / "pool_marker.txt"));
         const uint32_t at = MemoryAt(dump, marker, 18);
         ASSERT_NE(at, 0u) << "what the stack points at amid the pools is kept";
         EXPECT_EQ(dump.bytes.substr(at, 18), "pool marker 6f1d2c");
         const std::string trace = ReadFile(folder / "exception.txt");
         EXPECT_NE(trace.find("\r\n\r\nModule data left out of the minidump (over its budget of 16 MiB): "),
                   std::string::npos)
             << trace;
         // Sent as the reporter sends it when the player presses Send.
         CTempFolder received;
         CReceiverProcess receiver(fs::path(received.path) / "received");
         ASSERT_FALSE(StartTestVfs(test.user).empty());
         SVlmCrashReportSettings settings;
         settings.UploadURL = receiver.Url().c_str();
         {
             CrashFileManager manager(&settings);
             ASSERT_TRUE(manager.Upload(("crashes/" + folder.filename().string()).c_str()));
             EXPECT_EQ(manager.GetUploadState(), HTTP_REQUEST_DONE);
         }
         StopTestVfs();
         const auto uploads = receiver.Uploads();
         ASSERT_EQ(uploads.size(), 1u);
         std::set<std::string> names;
         for (const auto& entry : ReadArchiveEntries(uploads[0].archive, received.path))
             names.insert(entry.first);
         const std::string name = folder.filename().string();
         EXPECT_EQ(names, (std::set<std::string>{name + "/meta.yml", name + "/exception.txt",
                                                 name + "/minidump.dmp"}));
     }},
    {{"segv_env_token", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
     [](CrashModesTest&, const fs::path& folder)
     {
         const std::string dump = ReadFile(folder / "minidump.dmp");
         EXPECT_EQ(dump.find(kSecret), std::string::npos) << "no byte of the environment's strings";
         // The command line's strings, in the process's own stream and on the main thread's stack.
         const std::string arguments =
             std::string("segv_env_token") + '\0' + "http://127.0.0.1:9/upload" + '\0';
         size_t copies = 0;
         for (size_t at = dump.find(arguments); at != std::string::npos; at = dump.find(arguments, at + 1))
             ++copies;
         EXPECT_EQ(copies, 2u) << "the stack's top is kept";
     }},
    {{"no_tables", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
     [](CrashModesTest&, const fs::path& folder)
     {
         const std::string trace = ReadFile(folder / "exception.txt");
         const std::vector<std::string> lines =
             TraceNames(trace, {"NoTablesInner(int volatile*)", "NoTablesOuter(unsigned long)", "main"});
         ASSERT_EQ(lines.size(), 3u) << trace;
         EXPECT_TRUE(lines[0].starts_with("  1    ")) << trace;
         EXPECT_TRUE(lines[1].starts_with("  2    ")) << trace;
         EXPECT_TRUE(lines[2].starts_with("  3    ")) << trace;
         EXPECT_EQ(trace.find("[found by scanning]"), std::string::npos) << "frame pointers are followed\n"
                                                                         << trace;
         EXPECT_EQ(trace.find("Stack walk incomplete"), std::string::npos) << trace;
     }},
    {{"no_tables_scan", "Unhandled Exception C0000005 (EXCEPTION_ACCESS_VIOLATION) at address 0x"},
     [](CrashModesTest&, const fs::path& folder)
     {
         const std::string trace = ReadFile(folder / "exception.txt");
         const std::vector<std::string> lines =
             TraceNames(trace, {"CrashByWriting()", "NoTablesNoFramePointer", "main"});
         ASSERT_EQ(lines.size(), 3u) << trace;
         EXPECT_TRUE(lines[0].starts_with("  1    ")) << trace;
         EXPECT_TRUE(lines[1].starts_with("  2    ")) << trace;
         EXPECT_EQ(lines[1].find("[found by scanning]"), std::string::npos) << trace;
         EXPECT_TRUE(lines[2].starts_with("  3    ")) << trace;
         EXPECT_TRUE(lines[2].ends_with(") [found by scanning]")) << trace;
         EXPECT_EQ(trace.find("Stack walk incomplete"), std::string::npos) << trace;
     }},
    {{"overflow_task", "Unhandled Exception C00000FD (EXCEPTION_STACK_OVERFLOW) at address 0x"},
     [](CrashModesTest&, const fs::path& folder)
     {
         const std::string trace = ReadFile(folder / "exception.txt");
         EXPECT_EQ(TraceLines(trace).size(), 128u + 1) << trace;
         const std::string said = "\r\nStack walk incomplete: ";
         const size_t at = trace.find(said);
         ASSERT_NE(at, std::string::npos) << trace;
         const size_t count = std::stoul(trace.substr(at + said.size()));
         EXPECT_GT(count, 100u) << trace;
         EXPECT_TRUE(trace.substr(at).starts_with(said + std::to_string(count) +
                                                  " more frames were not written (the trace keeps 128).\r\n"))
             << trace;
     }},
};

TEST_F(CrashModesTest, TheFolderKeepsWhatTheStudioNeedsAndNothingOfThePlayers)
{
    InstallFakeReporter();
    setenv(kSecretVariable, kSecret, 1);
    for (const SReportMode& mode : kReportModes)
    {
        SCOPED_TRACE(mode.crash.mode);
        ExpectWholeCrashFolder(mode.crash);
        mode.check(*this, CrashFolder());
    }
    unsetenv(kSecretVariable);
}

// The game's settings give no endpoint: the crash_upload_url setting's value holds, as the settings
// file (loaded after the handler is installed) gives it.
TEST_F(CrashModesTest, TheUploadEndpointOfTheSettingsFileIsTheOneTheReporterGets)
{
    InstallFakeReporter();
    user.Write("vlm_settings.txt",
               "\"System\"={ \"crash_upload_url\"={ value=\"http://studio.example:8080/crashes\" } }\n");
    ASSERT_EQ(Run("segv", ""), -SIGSEGV);
    const std::string args = ReadFile(fs::path(tool.path) / "binaries/args.txt");
    EXPECT_TRUE(args.ends_with("\n-uploadurl=http://studio.example:8080/crashes")) << args;
}
} // namespace
