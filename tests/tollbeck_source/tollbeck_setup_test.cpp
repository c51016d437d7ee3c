/*
 * Checks the reporter's start and end without a loaded dialog: what the setup reports about the
 * program, the window and runners it makes, how a runner reads the command line, and which log
 * files receive which channels. The setup makes its window first and then the runners, which
 * attach themselves to that window as listeners. A runner ends the program by clearing the running
 * flag of the list it was given, so the tests watch that flag instead of running a main loop.
 * Tests that start a runner or write logs use the file system fixture.
 */
#include "tollbeck/source/tollbeck_impl.h"

#include "tests/tollbeck_source/reporter_test_support.h"
#include "tests/vlm_core/temp_folder.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "vlm_core/vlm_log.h"
#include "vlm_crashreport2/vlm_crashreport_settings.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(TollbeckSetupTest, DescribesTheReporter)
{
    CTollbeckSetup setup;
    // Constructing the setup is enough to make it the current game setup; no separate registration
    // call is made.
    EXPECT_EQ(GetGameSetup(), &setup);
    EXPECT_STREQ(setup.GetName(), "Tollbeck");
    EXPECT_STREQ(setup.GetPlatformName(), "Tollbeck");
    EXPECT_STREQ(setup.GetVersion(), "Version 0.1337");
    EXPECT_EQ(setup.GetExtraDataDirectory(), nullptr);
    EXPECT_FALSE(setup.UseProgramFolderAsUserFolder());
    EXPECT_FALSE(setup.AllowsDisplayModeChanges());
    EXPECT_FALSE(setup.ShouldInstallCrashHandler());

    SVlmCrashReportSettings settings;
    // Both fields start with values other than the expected ones, so the checks prove that the
    // call overwrites them.
    settings.AppName = "SomeGame";
    settings.CleanUpOldCrashes = false;
    setup.GetDefaultCrashReportSettings(settings);
    EXPECT_EQ(settings.AppName, "UnknownApp");
    EXPECT_TRUE(settings.CleanUpOldCrashes);
}

TEST(TollbeckSetupTest, MakesOneFixedWindowAndTheReporterRunnerBeforeTheWindowRunner)
{
    CTollbeckSetup setup;
    setup.CreateWindow();
    ASSERT_EQ(setup.windows.GetSize(), 1);
    const SVlmApplicationWindowDesc& desc = setup.windows[0]->GetDesc();
    EXPECT_EQ(desc.title, "TOLLBECK_TITLE");
    EXPECT_EQ(desc.width, 480);
    EXPECT_EQ(desc.height, 320);
    EXPECT_FALSE(desc.fullscreen || desc.borderless || desc.resizable || desc.opengl);

    RunnerList list;
    CVlmArray<CVlmRunner*> runners;
    setup.CreateRunners(&list, runners);
    // The order matters: the reporter's runner comes first, the window runner second.
    ASSERT_EQ(runners.GetSize(), 2);
    auto* reporter = dynamic_cast<CVlmTollbeckRunner*>(runners[0]);
    ASSERT_NE(reporter, nullptr);
    EXPECT_NE(dynamic_cast<CVlmWindowRunner*>(runners[1]), nullptr);
    ASSERT_EQ(setup.windows[0]->listeners.GetSize(), 1);
    EXPECT_EQ(setup.windows[0]->listeners[0], static_cast<IVlmApplicationWindowListener*>(reporter));

    // The list takes over the runners and deletes them. This happens while the window still
    // exists, since a runner's removal changes the window's listeners.
    list.Add(runners);
    list.DeleteAll();
    EXPECT_TRUE(setup.windows[0]->listeners.IsEmpty()) << "a deleted runner leaves the window's listeners";
    DestroyApplicationWindows(setup);
}

TEST(TollbeckRunnerTest, ClosingTheWindowOrCancellingEndsTheMainLoop)
{
    CVlmApplicationWindowSDL window(SVlmApplicationWindowDesc{});
    ContextOwner owner;
    using Event = void (*)(CVlmApplicationWindow&, CVlmTollbeckRunner&);
    // Lambdas without captures convert to plain function pointers, so the ways of closing fit in
    // one array.
    const Event events[] = {
        [](CVlmApplicationWindow& w, CVlmTollbeckRunner&) { w.OnClose(); },
        [](CVlmApplicationWindow& w, CVlmTollbeckRunner&) { w.RequestClose(); },
        [](CVlmApplicationWindow&, CVlmTollbeckRunner& r) { r.OnCancelClicked(); },
    };
    // One window serves all passes while each pass has its own list and runner. The runner is
    // declared last and so destroyed first, and it must leave the window's listeners or the next
    // pass would notify a dead object.
    for (Event event : events)
    {
        RunnerList list;
        list.running = true;
        CVlmTollbeckRunner runner(&list, &window, &owner);
        window.OnResize(640, 400);
        EXPECT_TRUE(list.running) << "a resize does not end the program";
        event(window, runner);
        EXPECT_FALSE(list.running);
    }
    EXPECT_TRUE(window.listeners.IsEmpty());
}

class TollbeckRunnerStartTest : public VfsTest
{
protected:
    void SetUp() override
    {
        // Set before a runner exists, so that a message box shown during a test answers at once
        // instead of waiting for a click.
        UseStandardErrorForMessageBoxes();
        VfsTest::SetUp();
    }
    CTempFolder crash;
};

TEST_F(TollbeckRunnerStartTest, StartReadsTheArgumentsAndNocancelForbidsCancelling)
{
    for (bool nocancel : {false, true})
    {
        // The folder is passed with a trailing slash, while the parsed crashFolder is expected to
        // equal the path without it.
        std::vector<std::string> options = {"-crashdir=" + crash.path + "/", "-uploadurl=http://host/upload"};
        if (nocancel)
            options.push_back("-nocancel");
        SetCommandLine(options);
        RunnerList list;
        CVlmApplicationWindowSDL window(SVlmApplicationWindowDesc{});
        ContextOwner owner;
        CVlmTollbeckRunner runner(&list, &window, &owner);
        runner.Start();
        EXPECT_EQ(runner.IsCancelAllowed(), !nocancel);
        EXPECT_EQ(runner.GetArguments().crashFolder, crash.path);
        EXPECT_EQ(runner.GetArguments().uploadUrl, "http://host/upload");
        runner.Stop();
    }
}

TEST_F(TollbeckRunnerStartTest, ErrorsReachTheErrorLogAndInformationNoFile)
{
    CTollbeckSetup setup;
    setup.CreateLoggers();
    VLM_LOG_ERROR("an error for the error log");
    VLM_LOG_DEBUG("Total startup duration: %f seconds", 0.5);
    VLM_LOG(LOG_CHANNEL_SYSTEM, "a line of the hardware report");
    VLM_LOG(LOG_CHANNEL_RANDOM, "a random line");
    // The files are read only after the loggers are gone, so that nothing they wrote is still
    // pending.
    setup.DestroyLoggers();

    const std::string errors = user.Read("logs/error.log");
    // The pattern covers the end of the line's prefix and the CR LF ending, so a change to either
    // breaks this check.
    EXPECT_NE(errors.find("]: an error for the error log\r\n"), std::string::npos) << errors;
    // The debug line must be missing from each of these files, while the system and random lines
    // must appear in their own. The last check makes sure that an error is not copied into the
    // system log.
    for (const char* log : {"logs/error.log", "logs/system.log", "logs/random.log"})
        EXPECT_EQ(user.Read(log).find("Total startup duration"), std::string::npos) << log;
    EXPECT_NE(user.Read("logs/system.log").find("a line of the hardware report"), std::string::npos);
    EXPECT_NE(user.Read("logs/random.log").find("a random line"), std::string::npos);
    EXPECT_EQ(user.Read("logs/system.log").find("an error"), std::string::npos);
}
} // namespace
