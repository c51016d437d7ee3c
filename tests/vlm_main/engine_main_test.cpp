// The entry function driven with a recording set-up: every hook notes its call and checks what the
// steps before it must already have made (or not yet made).
#include "vlm_main/vlm_main.h"

#include "karvanelib/game_setup.h"
#include "karvanelib/systemsettings.h"
#include "karvanelib/vlm_system.h"
#include "tests/vlm_core/temp_folder.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <physfs.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The set-up is created and destroyed inside EngineMain, so the journal lives outside it and can
// be compared after everything is gone.
std::vector<std::string> g_journal;
// Filled in by the test before EngineMain runs, because the hooks compare the write folder and the
// command line with it.
std::string g_userFolder;

void Note(const std::string& step)
{
    g_journal.push_back(step);
}

// Keeps the start-up duration line, so its place among the steps shows.
class CJournalLogger : public CLogger
{
public:
    void Write(std::uint32_t, const CString&, std::int32_t, const CString& text) override
    {
        // The prefix must stand at the very start of the text. Other log lines are ignored, so
        // they cannot disturb the journal.
        if (text.find("Total startup duration: ") == 0 && text.find(" seconds") != CString::npos)
            Note("log startup duration");
    }
    void Flush() override {}
    int GetType() const override { return LOGGER_TYPE_NULL; }
};

class CJournalRunner : public CVlmRunner
{
public:
    CJournalRunner(const char* name, RunnerList* list, bool endsLoop)
        : m_name(name), m_list(list), m_endsLoop(endsLoop)
    {
    }
    // Noting the destruction shows that EngineMain deletes the runners itself, and at which point
    // of the shutdown.
    ~CJournalRunner() override { Note(m_name + " deleted"); }

    void Start() override
    {
        EXPECT_TRUE(m_list->running) << "the flag is set before the runners start";
        EXPECT_EQ(m_list->runners.GetSize(), 2) << "the runners are in the list before they start";
        Note(m_name + " start");
    }
    void Stop() override { Note(m_name + " stop"); }
    void Tick(double) override
    {
        Note(m_name + " tick");
        // Clearing this flag is what ends the main loop. One runner has to do it, or EngineMain
        // would keep ticking and the journal would never be compared.
        if (m_endsLoop)
            m_list->running = false;
    }

private:
    std::string m_name;
    RunnerList* m_list;
    bool m_endsLoop;
};

class CRecordingSetup : public CVlmGameSetup
{
public:
    CRecordingSetup()
    {
        Note("construct");
        EXPECT_NE(g_commandLine, nullptr) << "the command line is parsed before the set-up exists";
        EXPECT_EQ(PHYSFS_isInit(), 0) << "the file system starts after the set-up exists";
    }
    // Runs after DestroyLoggers, so this is the last step noted; PhysicsFS must still be up at
    // this point.
    ~CRecordingSetup() override
    {
        Note("destroy");
        EXPECT_NE(PHYSFS_isInit(), 0) << "the file system goes after the set-up";
    }

    const char* GetName() override { return "RecordingGame"; }
    const char* GetExtraDataDirectory() override { return nullptr; }
    void OnRunnersCreated() override
    {
        Note("runners created");
        // CreateRunners has already stored the list and filled a separate array with two runners,
        // which have not been moved into the list yet.
        EXPECT_EQ(m_list->runners.GetSize(), 0) << "the runners join the list after this hook";
    }
    void CreateLoggers() override
    {
        Note("create loggers");
        EXPECT_EQ(GetShortTaskPool().GetThreadCount(), 0) << "the task pools start after the loggers";
        // A failed ASSERT leaves the hook at once, so no journal logger would be set and the
        // start-up duration step would be missing too.
        ASSERT_NE(PHYSFS_isInit(), 0);
        const char* writeDir = PHYSFS_getWriteDir();
        // PHYSFS_getWriteDir gives null when no write folder is set, and a std::string must not be
        // built from null, so an empty text takes its place. The expected path ends in a slash.
        EXPECT_EQ(std::string(writeDir ? writeDir : ""), g_userFolder + "/")
            << "the user folder is the write folder";
        SetLogger(new CJournalLogger());
    }
    void DestroyLoggers() override
    {
        Note("destroy loggers");
        // With 0, SDL_WasInit returns the mask of all running subsystems, so zero means that none
        // is left.
        EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL quits before the loggers go";
        EXPECT_EQ(g_commandLine, nullptr) << "the command line is freed before the loggers go";
        EXPECT_EQ(GetShortTaskPool().GetThreadCount(), 0) << "the task pools stop before the loggers go";
        EXPECT_EQ(GetLongTaskPool().GetThreadCount(), 0);
        EXPECT_TRUE(windows.IsEmpty()) << "the windows are destroyed before the loggers go";
        SetLogger(nullptr);
    }
    void PreEnumerateAssets() override { Note("pre-enumerate assets"); }
    void HandleHook(std::intptr_t) override { ADD_FAILURE() << "the engine never calls HandleHook"; }
    void OnShutdown() override { Note("on shutdown"); }
    void CreateWindow() override
    {
        Note("create window");
        ASSERT_NE(GetProgram(), nullptr) << "the program object exists before the window";
        EXPECT_FALSE(GetProgram()->HasVideo()) << "SDL's dummy driver counts as no video";
        EXPECT_NE(GetGlobalClock(), nullptr);
        // The checks come first, then the base class makes the window; InitContext below relies on
        // finding exactly one.
        CVlmGameSetup::CreateWindow();
    }
    void CreateRunners(RunnerList* list, CVlmArray<CVlmRunner*>& runners) override
    {
        Note("create runners");
        // Kept for OnRunnersCreated, which is not given the list, so this hook has to run before
        // it.
        m_list = list;
        EXPECT_FALSE(list->running);
        // The order of adding is the order in which the runners start, tick, stop and are deleted.
        // The first one ends the loop, which lets the journal show that the second still gets its
        // tick.
        runners.Add(new CJournalRunner("first", list, true));
        runners.Add(new CJournalRunner("second", list, false));
    }
    void InitContext() override
    {
        Note("init context");
        ASSERT_EQ(windows.GetSize(), 1);
        // The cast relies on the base class having made an SDL window object; that object exists
        // even without a native window behind it.
        EXPECT_EQ(static_cast<CVlmApplicationWindowSDL*>(windows[0])->GetSdlWindow(), nullptr)
            << "without video no native window is made";
    }
    CSystemSettings* CreateSystemSettings() override
    {
        Note("create system settings");
        EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u) << "SDL runs before the system settings";
        EXPECT_EQ(GetProgram(), nullptr) << "the program object comes after the system settings";
        return new CSystemSettings();
    }
    void GetDefaultCrashReportSettings(SVlmCrashReportSettings&) override { Note("crash report settings"); }
    bool ShouldInstallCrashHandler() override
    {
        // Noted straight after construction, before the loggers exist. Answering false keeps a
        // crash handler out of the test process.
        Note("should install crash handler");
        return false;
    }
    void OnCommandLine(int argc, char** argv) override
    {
        Note("on command line");
        EXPECT_GT(GetShortTaskPool().GetThreadCount(), 0) << "the task pools run before this hook";
        EXPECT_GT(GetLongTaskPool().GetThreadCount(), 0);
        // The arguments arrive as the test passed them: the program name and the -userdir option,
        // which is still present after parsing.
        EXPECT_EQ(argc, 2);
        EXPECT_EQ(std::string(argv[1]), "-userdir=" + g_userFolder);
    }

private:
    RunnerList* m_list = nullptr;
};
} // namespace

// Stands outside the unnamed namespace because EngineMain's code has to link to it; inside, it
// would have internal linkage and stay hidden.
CVlmGameSetup* CreateGameSetup()
{
    return new CRecordingSetup();
}

namespace
{
TEST(EngineMainTest, RunsStartUpMainLoopAndShutdownInTheirOrder)
{
    // No real display: the dummy video driver, on which the program runs without video.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    CTempFolder userFolder;
    g_userFolder = userFolder.path;
    std::string program = "engine_main_test";
    std::string userdir = "-userdir=" + g_userFolder;
    // Laid out like the arguments of main, with a closing null that the count of 2 leaves out. The
    // strings stay in scope for the whole call, since argv just points into them.
    char* argv[] = {program.data(), userdir.data(), nullptr};

    EXPECT_EQ(EngineMain(2, argv), 0);

    // The whole sequence is compared, so a step that is missing, repeated or moved fails the test.
    // A new hook that calls Note needs its place here.
    const std::vector<std::string> expected = {
        "construct",
        "should install crash handler",
        "create loggers",
        "on command line",
        "create system settings",
        "create window",
        "init context",
        "create runners",
        "runners created",
        "pre-enumerate assets",
        "first start",
        "second start",
        "log startup duration",
        // The first runner ends the loop in its tick; the second still ticks in that pass.
        "first tick",
        "second tick",
        "first stop",
        "second stop",
        "on shutdown",
        "first deleted",
        "second deleted",
        "destroy loggers",
        "destroy",
    };
    EXPECT_EQ(g_journal, expected);
    // After the return neither the set-up pointer nor the file system may be left over from the
    // run.
    EXPECT_EQ(GetGameSetup(), nullptr);
    EXPECT_EQ(PHYSFS_isInit(), 0);
}
} // namespace
