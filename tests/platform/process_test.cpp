#include "platform/process.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

TEST(SplitCommandText, QuotesKeepBlanksTogether)
{
    struct Case
    {
        const char* in;
        std::vector<std::string> out;
    };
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
    char pattern[] = "/tmp/tollbeck_spawn_XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string out = dir + "/out.txt";
    // A shell would expand $HOME and split at ';'; the program must see the texts unchanged.
    SProcess process;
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
    pthread_sigmask(SIG_SETMASK, &all, &before);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction pipeBefore;
    sigaction(SIGPIPE, &ignore, &pipeBefore);
    int inherited[2];
    ASSERT_EQ(pipe(inherited), 0);
    constexpr int kHeld = 100;
    ASSERT_EQ(dup2(inherited[0], kHeld), kHeld);

    const std::string script = "cat /proc/$$/status > '" + dir + "/status'; test -e /proc/$$/fd/" +
                               std::to_string(kHeld) + " && echo open > '" + dir +
                               "/held' || echo closed > '" + dir + "/held'; echo $$ > '" + dir + "/pid'";
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                    nullptr};
    const int child = StartProgramBare("/bin/sh", argv);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGPIPE, &pipeBefore, nullptr);
    close(kHeld);
    close(inherited[0]);
    close(inherited[1]);
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitForChild(child, 10000), 0);

    const std::string status = ReadWholeFile(dir + "/status");
    EXPECT_EQ(StatusField(status, "SigBlk"), "0000000000000000") << status;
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
    EXPECT_EQ(WaitForChild(-1, 100), kChildWaitFailed);
}
