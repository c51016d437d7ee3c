/*
 * Starts real child processes, many of them small shell scripts, and judges the process functions
 * by what those children leave behind: an exit code, text on a captured stream, or files in a
 * temporary folder. A child has to be waited for before its output is read, otherwise the text may
 * be incomplete. The tests of StartProgramBare first put this process into an awkward state or
 * offer a program that cannot run. WaitForChild is then tried on exits, signals and deadlines, and
 * last on a child that a second process holds by tracing it.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

TEST(SplitCommandText, QuotesKeepBlanksTogether)
{
    struct Case
    {
        const char* in;
        std::vector<std::string> out;
    };
    // Empty quotes still make an argument, so the third text gives an empty string and x, while
    // blanks alone separate without adding one. A semicolon is an ordinary character.
    const Case cases[] = {
        {"\"notepad\" \"/a b/c.txt\"", {"notepad", "/a b/c.txt"}},
        {"  code  -g \t x:7 ", {"code", "-g", "x:7"}},
        {"\"\" x", {"", "x"}},
        {"a;rm -rf b", {"a;rm", "-rf", "b"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandText(c.in), c.out) << c.in;
}

TEST(StartProcess, PassesArgumentsWithoutShellAndReportsExitCode)
{
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // letters.
    char pattern[] = "/tmp/tollbeck_spawn_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string out = dir + "/out.txt";
    // A shell would expand $HOME and split at ';'; the program must see the texts unchanged.
    SProcess process;
    // After -c and the script, sh takes the next argument as $0, here the output file, and the
    // rest as "$@". The printf repeats its format for each of them, which gives one bar after each
    // text.
    ASSERT_TRUE(
        StartProcess({"sh", "-c", "printf '%s|' \"$@\" > \"$0\"; exit 3", out, "$HOME;x", "a b"}, &process));
    EXPECT_EQ(WaitForProcess(process), 3);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "$HOME;x|a b|");

    EXPECT_FALSE(StartProcess({"/no/such/program"}, &process));
    EXPECT_FALSE(StartProcess({}, &process));
    EXPECT_FALSE(StartCommandText("   ", &process));
    std::filesystem::remove_all(dir);
}

TEST(ExitProcessWithCode, EndsWithTheGivenCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitProcessWithCode(1), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(ExitProcessWithCode(0), testing::ExitedWithCode(0), "");
}

TEST(StartProcess, DiscardedOutputReachesNeitherStream)
{
    // The child writes to both streams; only what the caller's streams receive is checked.
    for (const EProcessOutput output : {PROCESS_OUTPUT_INHERITED, PROCESS_OUTPUT_DISCARDED})
    {
        // The capture redirects the descriptors themselves, so it also receives what a child
        // writes to streams it inherited.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        SProcess process;
        ASSERT_TRUE(StartProcess({"sh", "-c", "echo out; echo err >&2; exit 4"}, &process, output));
        EXPECT_EQ(WaitForProcess(process), 4);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (output == PROCESS_OUTPUT_DISCARDED)
        {
            EXPECT_EQ(out, "");
            EXPECT_EQ(err, "");
        }
        else
        {
            EXPECT_EQ(out, "out\n");
            EXPECT_EQ(err, "err\n");
        }
    }
}

namespace
{
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of a "Name:\tvalue" line of a /proc status text.
std::string StatusField(const std::string& status, const std::string& name)
{
    // The newline in front ties the name to the start of a line, so that Pid does not match inside
    // PPid or TracerPid. From "\nPid:\t42\n" the result is 42.
    const size_t at = status.find("\n" + name + ":");
    if (at == std::string::npos)
        return std::string();
    const size_t start = status.find_first_not_of(" \t", at + name.size() + 2);
    return status.substr(start, status.find('\n', start) - start);
}
} // namespace

// A crash starts the reporter from whatever state its thread was in: every signal blocked, a signal
// ignored, descriptors open without close-on-exec. The reporter gets none of it and a session of
// its own.
TEST(StartProgramBare, TheProgramStartsCleanInASessionOfItsOwn)
{
    char pattern[] = "/tmp/tollbeck_bare_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // A blocked mask and an ignored signal both survive fork and exec, so the child is free of
    // them only if they are reset on the way.
    pthread_sigmask(SIG_SETMASK, &all, &before);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction pipeBefore;
    sigaction(SIGPIPE, &ignore, &pipeBefore);
    int inherited[2];
    ASSERT_EQ(pipe(inherited), 0);
    constexpr int kHeld = 100;
    // A descriptor made by dup2 has no close-on-exec flag and would stay open in the new program
    // unless it is closed explicitly.
    ASSERT_EQ(dup2(inherited[0], kHeld), kHeld);

    // Read with the shell's builtins: while it forks a command the shell blocks every signal itself.
    const std::string script = "while read -r line; do echo \"$line\"; done < /proc/$$/status > '" + dir +
                               "/status'; test -e /proc/$$/fd/" + std::to_string(kHeld) +
                               " && echo open > '" + dir + "/held' || echo closed > '" + dir +
                               "/held'; echo $$ > '" + dir + "/pid'";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                    nullptr};
    const int child = StartProgramBare("/bin/sh", argv);
    // This process gets its own state back before any check on the child can end the test early.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGPIPE, &pipeBefore, nullptr);
    close(kHeld);
    close(inherited[0]);
    close(inherited[1]);
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitForChild(child, 10000), 0);

    const std::string status = ReadWholeFile(dir + "/status");
    EXPECT_EQ(StatusField(status, "SigBlk"), "0000000000000000") << status;
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13, so the bit is 0x1000.
    EXPECT_EQ(std::stoull(StatusField(status, "SigIgn"), nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u)
        << status;
    EXPECT_EQ(StatusField(status, "NSsid"), StatusField(status, "Pid")) << "it leads a session of its own";
    EXPECT_EQ(ReadWholeFile(dir + "/held"), "closed\n");
    std::filesystem::remove_all(dir);
}

TEST(WaitForChild, TellsAnExitASignalADeadlineAndNoChildApart)
{
    struct Case
    {
        const char* script;
        int timeoutMilliseconds;
        int answer;
    };
    // Exit codes come back as they are and signals negated, which keeps exit 3 apart from signal
    // 3. The timeout of -1 must not be taken for a deadline already past.
    const Case cases[] = {
        {"exit 0", 10000, 0},
        {"exit 3", 10000, 3},
        {"kill -SEGV $$", 10000, -SIGSEGV},
        {"kill -ABRT $$", -1, -SIGABRT},
        {"sleep 10", 100, kChildTimedOut},
    };
    for (const Case& c : cases)
    {
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(c.script),
                        nullptr};
        EXPECT_EQ(WaitForChild(StartProgramBare("/bin/sh", argv), c.timeoutMilliseconds), c.answer)
            << c.script;
    }
    EXPECT_EQ(WaitForChild(int(getpid()), 100), kChildWaitFailed) << "no child of this process";
    // This is also what StartProgramBare returns on failure, so its result can be passed on
    // unchecked. To waitpid the same number would mean any child.
    EXPECT_EQ(WaitForChild(-1, 100), kChildWaitFailed);
}

// A program that is there but that the system will not run: the reason comes back, and nothing is
// left to wait for.
TEST(StartProgramBare, AProgramTheSystemRefusesIsToldWithTheReason)
{
    char pattern[] = "/tmp/tollbeck_refused_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    struct Case
    {
        const char* why;
        const char* text;
        unsigned mode;
        int error;
    };
    // A missing interpreter gives the same ENOENT as a missing program, although the script itself
    // exists.
    const Case cases[] = {
        {"its execute bit was lost", "#!/bin/sh\nexit 0\n", 0644, EACCES},
        {"its interpreter is missing", "#!/nonexistent/interpreter\n", 0755, ENOENT},
        {"it is no program", "just text", 0755, ENOEXEC},
        {"it is not there", nullptr, 0, ENOENT},
    };
    for (const Case& c : cases)
    {
        const std::string path = dir + "/program";
        // Removes the previous row's file, so that each file is created anew and the last row
        // finds none.
        std::filesystem::remove(path);
        if (c.text)
        {
            // The temporary stream closes at the end of this statement. A file still open for
            // writing could not be executed and would give ETXTBSY instead.
            std::ofstream(path) << c.text;
            chmod(path.c_str(), c.mode);
        }
        char* argv[] = {const_cast<char*>("program"), nullptr};
        // Neither 0 nor an errno value, so a call that leaves it untouched fails the comparison.
        int error = -1;
        EXPECT_EQ(StartProgramBare(path.c_str(), argv, &error), -1) << c.why;
        EXPECT_EQ(error, c.error) << c.why << ": " << strerror(error);
    }
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exit 4"), nullptr};
    int error = -1;
    const int child = StartProgramBare("/bin/sh", argv, &error);
    EXPECT_EQ(error, 0) << "a program that starts";
    EXPECT_EQ(WaitForChild(child, 10000), 4);
    std::filesystem::remove_all(dir);
}

// A child another process traces ends where only its tracer sees it: killed at the deadline, it
// cannot be reaped until the tracer lets go, and the wait gives up on it within a bound.
TEST(WaitForChild, AKilledChildThatCannotBeReapedIsGivenUpOnWithinABound)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        // Where the system limits tracing to ancestors, a sibling may attach only with this
        // permission. It is given before the byte is written, and the tracer is forked only after
        // that byte has been read.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        (void)!write(ready[1], "c", 1);
        for (;;)
            pause();
    }
    char got = 0;
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    const pid_t tracer = fork();
    if (tracer == 0)
    {
        // Seizing attaches without stopping the child. The letter tells the test whether it
        // worked.
        const char done = ptrace(PTRACE_SEIZE, child, nullptr, nullptr) == 0 ? 't' : 'f';
        (void)!write(ready[1], &done, 1);
        for (;;)
            pause();
    }
    ASSERT_EQ(read(ready[0], &got, 1), 1);
    ASSERT_EQ(got, 't') << "the tracer could not attach";
    // Lets the child go after six seconds, or once the wait is over.
    std::atomic<bool> waited{false};
    std::thread release(
        [tracer, &waited]
        {
            // 600 steps of 10 ms are the six seconds. The limit lets a wait that does not give up
            // end in a failed check instead of a hang.
            for (int i = 0; i < 600 && !waited; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            kill(tracer, SIGKILL);
        });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForChild(child, 100), kChildTimedOut);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    waited = true;
    // Three seconds lie well between the deadline of 100 ms and the six seconds after which the
    // tracer is killed anyway.
    EXPECT_LT(seconds, 3.0) << "the wait ended only when the tracer let the child go";
    // Joined first, because the tracer ends only when this thread kills it. With the tracer gone,
    // the child can be reaped too.
    release.join();
    waitpid(tracer, nullptr, 0);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}
