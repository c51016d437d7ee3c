/*
 * Runs the reporter's argument checks and its saving of the player's text against temporary
 * folders. The argument tests install a command line, call the check or the read, and compare the
 * result, the captured log and the box text sent to standard error. The report tests pass a folder
 * in directly and read the file back from it. The command line is shared by the whole process, so
 * the first fixture deletes it after each test.
 */
#include "tollbeck/source/tollbeck_impl.h"

#include "tests/tollbeck_source/reporter_test_support.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class ReporterArgumentsTest : public testing::Test
{
protected:
    // Box text is compared through captured standard error, so the redirection has to be in place
    // before a check runs.
    void SetUp() override { UseStandardErrorForMessageBoxes(); }
    // Also runs after the test that has already deleted the command line, so deleting twice has to
    // be harmless.
    void TearDown() override { DeleteCommandLine(); }

    CTempFolder temp;
};

// The rows also fix the order of the checks: with both options absent, only the missing crash
// folder is reported.
TEST_F(ReporterArgumentsTest, EachCheckLogsItsErrorAndShowsItsBox)
{
    const std::string folder = temp.path;
    const std::string file = temp.Write("minidump.dmp", "MDMP");
    struct Case
    {
        std::vector<std::string> options;
        bool valid;
        std::string logged; // the one error logged, "" for none
        std::string box;    // the box text key, "" for no box
    };
    const Case cases[] = {
        {{},
         false,
         "VLM Tollbeck requires -crashdir and -uploadurl command line arguments (-crashdir missing).",
         "TOLLBECK_NO_STANDALONE"},
        {{"-uploadurl=http://host/upload"},
         false,
         "VLM Tollbeck requires -crashdir and -uploadurl command line arguments (-crashdir missing).",
         "TOLLBECK_NO_STANDALONE"},
        {{"-crashdir=", "-uploadurl=http://host/upload"},
         false,
         "VLM Tollbeck requires -crashdir and -uploadurl command line arguments (-crashdir missing).",
         "TOLLBECK_NO_STANDALONE"},
        {{"-crashdir=" + folder},
         false,
         "VLM Tollbeck requires -crashdir and -uploadurl command line arguments (-uploadurl missing).",
         "TOLLBECK_NO_STANDALONE"},
        {{"-crashdir=" + file, "-uploadurl=http://host/upload"},
         false,
         "VLM Tollbeck cannot find the provided crash directory at: " + file,
         "TOLLBECK_CANNOT_FIND_CRASH"},
        {{"-crashdir=" + folder + "/missing", "-uploadurl=http://host/upload"},
         false,
         "VLM Tollbeck cannot find the provided crash directory at: " + folder + "/missing",
         "TOLLBECK_CANNOT_FIND_CRASH"},
        {{"-crashdir=" + folder, "-uploadurl=ftp://x"},
         false,
         "VLM Tollbeck was not given a valid upload URL parameter: ftp://x",
         "TOLLBECK_INVALID_URL"},
        // Only the lower-cased copy is tested and logged.
        {{"-crashdir=" + folder, "-uploadurl=FTP://Host"},
         false,
         "VLM Tollbeck was not given a valid upload URL parameter: ftp://host",
         "TOLLBECK_INVALID_URL"},
        {{"-crashdir=" + folder, "-uploadurl=httpx://host"},
         false,
         "VLM Tollbeck was not given a valid upload URL parameter: httpx://host",
         "TOLLBECK_INVALID_URL"},
        {{"-crashdir=" + folder, "-uploadurl=HTTP://host/upload"}, true, "", ""},
        {{"-crashdir=" + folder, "-uploadurl=https://host/upload"}, true, "", ""},
    };
    for (const Case& c : cases)
    {
        // The last option names the row when a check fails. Calling back() on an empty vector is
        // undefined, so the row without options gets a fixed name.
        const std::string what = c.options.empty() ? "no options" : c.options.back();
        SetCommandLine(c.options);
        CLogCapture log;
        // GoogleTest allows one capture of standard error at a time, so this one has to be closed
        // below before the next row opens its own.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ValidateReporterArguments(), c.valid) << what;
        const std::string boxes = testing::internal::GetCapturedStderr();

        // Messages on other channels are left out, so extra debug output does not fail a row.
        std::vector<CString> errors;
        for (const CLogCapture::SMessage& message : log.GetMessages())
            if (message.channel == LOG_CHANNEL_ERROR)
                errors.push_back(message.text);
        // Comparing the whole vector demands exactly one error, not merely that the expected one
        // is among them. The logged line ends in a line feed, which the table leaves out.
        if (c.logged.empty())
            EXPECT_TRUE(errors.empty()) << what;
        else
            EXPECT_EQ(errors, std::vector<CString>{c.logged + "\n"}) << what;
        if (c.box.empty())
            EXPECT_EQ(boxes, "") << what;
        else
            EXPECT_EQ(boxes, "AN_ERROR_OCCURED: " + c.box + "\n") << what;
    }
}

TEST_F(ReporterArgumentsTest, WithoutACommandLineNothingIsShown)
{
    // A command line left installed would turn this into the case of a missing crash folder, which
    // does show a box.
    DeleteCommandLine();
    CLogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ValidateReporterArguments());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR,
                             "Attemted to access the command line parameters before they were initialized."));
}

TEST_F(ReporterArgumentsTest, ReadingKeepsTheUrlAndNormalisesTheCrashFolder)
{
    // The two slashes at the end of the folder must go, while the two inside the address must
    // stay, as must its capitals: the lower-cased copy serves the check alone.
    SetCommandLine({"-crashdir=" + temp.path + "//", "-uploadurl=HTTP://Host/Upload"});
    SReporterArguments arguments;
    ReadReporterArguments(arguments);
    EXPECT_EQ(arguments.crashFolder, temp.path);
    EXPECT_EQ(arguments.uploadUrl, "HTTP://Host/Upload");

    struct Case
    {
        const char* in;
        const char* out;
    };
    // Backslashes become slashes, runs of slashes shrink to one and a slash at the end is dropped.
    // So a server path keeps a single leading slash, and a path of nothing but slashes ends up
    // empty.
    const Case cases[] = {
        {"C:\\games\\x\\crashes\\2019_05_09\\", "C:/games/x/crashes/2019_05_09"},
        {"/tmp//a///b////", "/tmp/a/b"},
        {"\\\\server\\share", "/server/share"},
        {"relative/crash", "relative/crash"},
        {"///", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeCrashFolder(c.in), c.out) << c.in;
}

TEST_F(ReporterArgumentsTest, InvalidArgumentsEndTheProcessWithCodeOne)
{
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so locks held by other threads of the parent cannot hang it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetCommandLine({"-crashdir=" + temp.path, "-uploadurl=ftp://x"});
    SReporterArguments arguments;
    // The exit happens in the child process, and the pattern is matched against the child's
    // standard error, where the box text goes.
    EXPECT_EXIT(ReadReporterArguments(arguments), testing::ExitedWithCode(1),
                "AN_ERROR_OCCURED: TOLLBECK_INVALID_URL");
}

class UserCrashReportTest : public testing::Test
{
protected:
    CTempFolder crash;
};

TEST_F(UserCrashReportTest, WritesTheTextAndOneLineFeedAndReplacesAnEarlierFile)
{
    const SReporterArguments arguments{crash.path, "http://host/upload"};
    WriteUserCrashReport(arguments, "abc");
    EXPECT_EQ(crash.Read("user_crash_report.txt"), std::string("\x61\x62\x63\x0A"));

    // Line breaks stay as the edit box holds them; the file is replaced, not appended to.
    WriteUserCrashReport(arguments, "it froze\r\nthen closed");
    EXPECT_EQ(crash.Read("user_crash_report.txt"), "it froze\r\nthen closed\n");
}

// The flag carries over from call to call whether the file in the folder is this run's own; only
// then may an empty text remove it.
TEST_F(UserCrashReportTest, AnErasedTextRemovesOnlyTheFileThisRunWrote)
{
    const SReporterArguments arguments{crash.path, "http://host/upload"};
    const std::string path = crash.path + "/user_crash_report.txt";
    crash.Write("user_crash_report.txt", "from the game\n");
    bool wrote = false;
    // Empty text with the flag still false: the file that was there before has to survive
    // unchanged.
    UpdateUserCrashReport(arguments, "", wrote);
    EXPECT_EQ(crash.Read("user_crash_report.txt"), "from the game\n");
    EXPECT_FALSE(wrote);

    UpdateUserCrashReport(arguments, "first try", wrote);
    EXPECT_TRUE(wrote);
    EXPECT_EQ(crash.Read("user_crash_report.txt"), "first try\n");
    // After a failed send the player erases the text: the old description must not be uploaded.
    UpdateUserCrashReport(arguments, "", wrote);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(wrote);
    // Erasing again with nothing left to remove must change neither the folder nor the flag.
    UpdateUserCrashReport(arguments, "", wrote);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A folder the file cannot be written to leaves nothing of this run to remove.
    const SReporterArguments missing{crash.path + "/missing", "http://host/upload"};
    CLogCapture log;
    UpdateUserCrashReport(missing, "text", wrote);
    EXPECT_FALSE(wrote);
}

TEST_F(UserCrashReportTest, AnUnwritableFileIsOneInformationLineAndChangesNothing)
{
    const SReporterArguments arguments{crash.path + "/missing", "http://host/upload"};
    CLogCapture log;
    WriteUserCrashReport(arguments, "abc");
    EXPECT_EQ(log.Count(LOG_CHANNEL_ERROR, ""), 0) << "no error line beside the information";
    EXPECT_TRUE(log.Contains(
        LOG_CHANNEL_DEBUG,
        ("Unabled to open file for writing: " + crash.path + "/missing/user_crash_report.txt").c_str()));
    // The failed write must not create the missing folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(crash.path + "/missing"));
}
} // namespace
