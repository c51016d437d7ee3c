#include "platform/process.h"

#include <gtest/gtest.h>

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
