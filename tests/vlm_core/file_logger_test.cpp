/*
 * Checks the file logger's line format, time stamp, flushing and use from two threads, then
 * channel routing at startup and opening a file in the external editor. The logger tests write
 * into the logs folder of the fixture's user directory and read the files back. A logger without
 * the flush option holds text back, so it has to be flushed or destroyed before its file is read;
 * several tests do this by ending an inner scope.
 */
#include "vlm_core/vlm_file_logger.h"

#include "editor_spy.h"
#include "log_capture.h"
#include "text_pattern.h"
#include "vfs_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

using FileLoggerTest = VfsTest;

TEST_F(FileLoggerTest, LineFormatFollowsTheOptions)
{
    const std::string longName(300, 'n');
    struct Case
    {
        std::uint32_t options;
        std::string file;
        std::string text;
        std::string expected; // the whole file, '#' standing for a digit
    };
    // Each \n is written as \r\n whatever stands before it, so a\r\nb\n becomes a\r\r\nb\r\n. An
    // empty file name drops the whole prefix, the time too. The long file prefix is cut to 255
    // characters: the bracket and 254 letters remain, the line number and closing bracket are
    // lost, and the text still follows.
    const Case cases[] = {
        {0, "C:\\src\\foo.cpp", "hello\n", "hello\r\n"},
        {4, "C:\\src\\foo.cpp", "hello\n", "[foo.cpp:12]: hello\r\n"},
        {2, "C:\\src\\foo.cpp", "hello\n", "[##:##:##]: hello\r\n"},
        {7, "C:\\src\\foo.cpp", "hello\n", "[##:##:##][foo.cpp:12]: hello\r\n"},
        {4, "/src/a/foo.cpp", "x\n", "[foo.cpp:12]: x\r\n"},
        {4, "C:\\src/mixed\\dir/foo.cpp", "x\n", "[foo.cpp:12]: x\r\n"},
        {4, "foo.cpp", "x\n", "[foo.cpp:12]: x\r\n"},
        {7, "", "plain\n", "plain\r\n"},
        {7, "C:\\foo.cpp", "CALL_STACK", ""},
        {0, "C:\\foo.cpp", "CALL_STACK\n", "CALL_STACK\r\n"},
        {0, "C:\\foo.cpp", "a\r\nb\n", "a\r\r\nb\r\n"},
        {4, "C:\\" + longName, "x\n", "[" + longName.substr(0, 254) + ": x\r\n"},
    };
    for (const Case& c : cases)
    {
        {
            CFileLogger logger("logs/format.log", c.options);
            ASSERT_TRUE(logger.IsOpen());
            EXPECT_EQ(logger.GetType(), 1);
            logger.Write(4096, c.file, 12, c.text);
        }
        const std::string written = user.Read("logs/format.log");
        EXPECT_TRUE(MatchesDigitPattern(written, c.expected))
            << c.options << " " << c.file << ": " << written;
    }
}

TEST_F(FileLoggerTest, TimeIsTheLocalTimeOfDay)
{
    const auto secondsOfDay = []
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    };
    const int before = secondsOfDay();
    {
        CFileLogger logger("logs/time.log", FILE_LOGGER_WRITE_TIME);
        logger.Write(3, "x.cpp", 1, "t\n");
    }
    const int after = secondsOfDay();
    const std::string written = user.Read("logs/time.log");
    ASSERT_TRUE(MatchesDigitPattern(written, "[##:##:##]: t\r\n")) << written;
    // The stamp has fixed places behind the bracket: hours at 1, minutes at 4, seconds at 7. So
    // [12:34:56] gives 43200 + 2040 + 56 = 45296.
    const int stamped = std::stoi(written.substr(1, 2)) * 3600 + std::stoi(written.substr(4, 2)) * 60 +
                        std::stoi(written.substr(7, 2));
    if (after >= before) // not across midnight
    {
        EXPECT_GE(stamped, before);
        EXPECT_LE(stamped, after);
    }
}

TEST_F(FileLoggerTest, FlushOptionPutsEachLineOnDiskAtOnce)
{
    // Both loggers stay open during the reads, so the difference comes from the flush option and
    // not from closing the file.
    CFileLogger flushing("logs/flushing.log", FILE_LOGGER_FLUSH_EVERY_LINE);
    CFileLogger buffered("logs/buffered.log", 0);
    flushing.Write(5, "", 0, "one\n");
    buffered.Write(5, "", 0, "one\n");
    EXPECT_EQ(user.Read("logs/flushing.log"), "one\r\n");
    EXPECT_EQ(user.Read("logs/buffered.log"), "");
    buffered.Flush();
    EXPECT_EQ(user.Read("logs/buffered.log"), "one\r\n");
}

TEST_F(FileLoggerTest, LinesFromTwoThreadsNeverInterleave)
{
    // Being constexpr, the value can be used in the lambda without a capture.
    constexpr int kLines = 2000;
    {
        CFileLogger logger("logs/threads.log", 0);
        const auto writer = [&logger](const char* text)
        {
            for (int i = 0; i < kLines; ++i)
                logger.Write(0, "", 0, text);
        };
        std::thread first(writer, "first thread writes this line\n");
        std::thread second(writer, "SECOND THREAD WRITES THIS ONE\n");
        // Both threads must be joined inside this scope: they use the logger by reference, and
        // destroying a joinable std::thread terminates the program.
        first.join();
        second.join();
    }
    std::istringstream lines(user.Read("logs/threads.log"));
    int count = 0;
    // getline takes off the \n and leaves the \r, so the expected lines end in \r.
    for (std::string line; std::getline(lines, line); ++count)
        ASSERT_TRUE(line == "first thread writes this line\r" || line == "SECOND THREAD WRITES THIS ONE\r")
            << line;
    EXPECT_EQ(count, 2 * kLines);
}

TEST_F(FileLoggerTest, StartupLoggersRouteChannelsAndLeaveNoRouteBehind)
{
    SStartupLoggers loggers;
    CreateStartupLoggers(loggers);
    ASSERT_NE(loggers.errorLogger, nullptr);
    EXPECT_EQ(GetLogger()->GetType(), 2);
    // The logging macro has to stay on the very next line, as its line number is part of the
    // expected text.
    const int errorLine = __LINE__ + 1;
    VLM_LOG_ERROR("an error");
    VLM_LOG(3, "system text");
    VLM_LOG(5, "random text");
    VLM_LOG_DEBUG("dropped");
    VLM_LOG(8, "dropped too");
    DestroyStartupLoggers(loggers);
    EXPECT_EQ(loggers.errorLogger, nullptr);
    // Nothing may reach a deleted logger now.
    VLM_LOG_ERROR("late");
    VLM_LOG(3, "late");
    SetLogger(nullptr);

    const std::string errors = user.Read("logs/error.log");
    const std::string expected =
        "[##:##:##][file_logger_test.cpp:" + std::to_string(errorLine) + "]: an error\r\n";
    // error.log is matched whole, so a dropped or late text that reached it would fail here.
    EXPECT_TRUE(MatchesDigitPattern(errors, expected)) << errors;
    EXPECT_NE(user.Read("logs/system.log").find("]: system text\r\n"), std::string::npos);
    EXPECT_NE(user.Read("logs/random.log").find("]: random text\r\n"), std::string::npos);
    EXPECT_EQ(user.Read("logs/system.log").find("late"), std::string::npos);
}

TEST_F(FileLoggerTest, EditorOpensTheFileFromItsRealFolderWithoutAShell)
{
    const CEditorSpy editor;
    // A shell would run the part in $( ) and create a file named pwned in the working directory;
    // the recorded argument must show the name unchanged. The line number 7 is not among the
    // arguments, because the spy was set up without a postfix.
    user.Write("gui/a $(touch pwned) b.gui", "x");
    OpenFileInEditor("gui/a $(touch pwned) b.gui", 7);
    EXPECT_EQ(editor.WaitForArguments(), userDir + "/gui/a $(touch pwned) b.gui\n");
    EXPECT_FALSE(fs::exists("pwned"));

    CLogCapture log;
    OpenFileInEditor("", 1);
    // A double quote in the file name has to be reported on channel 4096.
    OpenFileInEditor("gui/\"quoted\".gui", 1);
    EXPECT_TRUE(log.Contains(4096, "double quote"));
}
