/*
 * Sends crash folders through the real upload path and judges it by what arrives: a folder written
 * to a temporary place goes to UploadCrashFolder, or to the runner's send handler, and from there
 * to a separate receiver process. The archive the receiver kept is read back with python and
 * compared file by file. The transfer needs a running task pool, which the fixture starts and
 * stops around each test. Separate temporary folders hold what is sent, what is received and what
 * the checks write, so that none of them can end up in an archive.
 */
#include "tollbeck/source/tollbeck_impl.h"

#include "karvanelib/contextowner.h"
#include "tests/tollbeck_source/reporter_test_support.h"
#include "tests/vlm_core/log_capture.h"
#include "tests/vlm_core/temp_folder.h"
#include "tests/vlm_core/vfs_fixture.h"
#include "tests/vlm_crashreport2/receiver_process.h"
#include "tests/vlm_input/sdl_test_support.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/virtualfilesystem_physfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The reporter's runner started on a crash folder and an upload URL, as the program starts it.
struct SStartedRunner
{
    // The runner takes the addresses of the other members, so nothing may copy or move this
    // struct. The command line and the running flag are set before Start; a flag found false later
    // was therefore cleared by the runner.
    SStartedRunner(const std::string& crashFolder, const std::string& url) : runner(&list, &window, &owner)
    {
        SetCommandLine({"-crashdir=" + crashFolder, "-uploadurl=" + url});
        list.running = true;
        runner.Start();
    }
    // Stop runs in the destructor's body, while the list, the window and the owner still exist;
    // members are destroyed only after it.
    ~SStartedRunner() { runner.Stop(); }

    RunnerList list;
    CVlmApplicationWindowSDL window{SVlmApplicationWindowDesc{}};
    ContextOwner owner;
    // Declared last so that it is built after the three objects it points to and destroyed before
    // them.
    CVlmTollbeckRunner runner;
};

class UploadCrashFolderTest : public VfsTest
{
protected:
    void SetUp() override
    {
        // Message boxes become text on standard error, which lets a test compare a box's words and
        // needs nobody to close it.
        UseStandardErrorForMessageBoxes();
        VfsTest::SetUp();
        // The transfer runs as a job on the "Long Task" pool, as after start-up.
        StartTaskThreads(GetLongTaskPool(), 2);
    }
    void TearDown() override
    {
        // The pool is asked for its thread count because a test may restart it with another
        // number; the last test leaves it with 0 threads, not the 2 started in SetUp.
        StopTaskThreads(GetLongTaskPool(), GetLongTaskPool().GetThreadCount());
        VfsTest::TearDown();
    }

    // The archive's entries as python's zipfile reads them back: name to content.
    std::map<std::string, std::string> ReadZip(const std::string& bytes)
    {
        const std::string zip = scratch.Write("upload.zip", bytes);
        const std::string listing = scratch.path + "/listing.txt";
        // Python prints each entry as name, zero byte, content, zero byte. The zero is written
        // chr(0) so that no backslash has to survive both the C++ string and the shell. Contents
        // are decoded as text, so the test files must hold plain text without zero bytes.
        const std::string command = "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                    "sys.stdout.write(''.join(n+chr(0)+z.read(n).decode()+chr(0) for n in "
                                    "z.namelist()))\" '" +
                                    zip + "' > '" + listing + "'";
        // The shell creates the listing even when python fails, so the map then comes back empty
        // and the caller's comparison fails too.
        EXPECT_EQ(std::system(command.c_str()), 0);
        const std::string text = scratch.Read("listing.txt");
        std::map<std::string, std::string> entries;
        // For an entry "a.txt" with content "hi", nameEnd is 5, dataEnd is 8 and the next entry
        // starts at 9. An empty listing skips the loop and gives an empty map.
        for (size_t at = 0; at < text.size();)
        {
            const size_t nameEnd = text.find('\0', at);
            const size_t dataEnd = text.find('\0', nameEnd + 1);
            entries[text.substr(at, nameEnd - at)] = text.substr(nameEnd + 1, dataEnd - nameEnd - 1);
            at = dataEnd + 1;
        }
        return entries;
    }

    CTempFolder crashes;
    CTempFolder received;
    CTempFolder scratch;
};

TEST_F(UploadCrashFolderTest, NestedCrashFolderWithDescriptionArrivesWhole)
{
    CReceiverProcess receiver(received.path);
    // Without a port there is no address to upload to, so the test ends here instead of failing in
    // every later check.
    ASSERT_GT(receiver.Port(), 0);
    crashes.Write("2019_05_09/meta.yml", "app: game\n");
    crashes.Write("2019_05_09/dumps/deep/minidump.dmp", "MDMP");
    const SReporterArguments arguments{crashes.path + "/2019_05_09", receiver.Url()};
    // The description becomes a file inside the crash folder, with a line end added: "it froze"
    // arrives as "it froze\n". It has to be written before the upload to be part of the archive.
    WriteUserCrashReport(arguments, "it froze");
    // Taken just before the upload, so that the comparison at the end sees only what the upload
    // changed.
    const std::vector<CString> searchPath = GetVfsSearchPath();

    EXPECT_TRUE(UploadCrashFolder(arguments));

    std::vector<CReceiverProcess::SUpload> uploads = receiver.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    const cJSON* part = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(uploads[0].record, "parts"), 0);
    EXPECT_EQ(JsonText(part, "name"), "file");
    EXPECT_EQ(JsonText(part, "filename"), "2019_05_09.zip");
    EXPECT_EQ(JsonText(part, "content_type"), "application/zip");
    const std::map<std::string, std::string> expected = {
        {"2019_05_09/meta.yml", "app: game\n"},
        {"2019_05_09/dumps/deep/minidump.dmp", "MDMP"},
        {"2019_05_09/user_crash_report.txt", "it froze\n"},
    };
    // Whole maps are compared, so an extra entry fails as surely as a missing one. The entry names
    // start with the crash folder's own name and keep the nested folders.
    EXPECT_EQ(ReadZip(uploads[0].archive), expected);
    EXPECT_EQ(GetVfsSearchPath(), searchPath) << "the crash folder's parent is unmounted after the upload";
}

TEST_F(UploadCrashFolderTest, AFolderNamedLikeADataFolderUploadsOnlyItsOwnFiles)
{
    CReceiverProcess receiver(received.path);
    ASSERT_GT(receiver.Port(), 0);
    // The user folder, first in the search path, has folders of the same names.
    user.Write("gui/players_own.gui", "user file");
    // A lookup by the bare names "gui" or "logs" could reach these files first; the archives below
    // must not contain them.
    user.Write("logs/error.log", "user log");
    crashes.Write("gui/meta.yml", "crash meta");
    crashes.Write("logs/exception.txt", "crash exception");

    // Both uploads go to one receiver, in this order, which is why index 0 below is "gui" and
    // index 1 is "logs".
    for (const char* name : {"gui", "logs"})
    {
        EXPECT_TRUE(UploadCrashFolder({crashes.path + "/" + name, receiver.Url()})) << name;
        // The name is turned into a std::string because comparing two const char pointers would
        // compare addresses, not text.
        EXPECT_TRUE(VfsFileExists(CString(name) + "/" +
                                  (name == std::string("gui") ? "players_own.gui" : "error.log")))
            << "the user folder's " << name << " is still found after the upload";
    }
    std::vector<CReceiverProcess::SUpload> uploads = receiver.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(ReadZip(uploads[0].archive),
              (std::map<std::string, std::string>{{"gui/meta.yml", "crash meta"}}));
    EXPECT_EQ(ReadZip(uploads[1].archive),
              (std::map<std::string, std::string>{{"logs/exception.txt", "crash exception"}}));
}

TEST_F(UploadCrashFolderTest, FailuresGiveFalse)
{
    crashes.Write("crash/meta.yml", "app: game\n");
    // Made directly, since writing a file is the fixture's usual way to get a folder and this one
    // must stay empty.
    std::filesystem::create_directories(crashes.path + "/empty");
    // This receiver answers 500 but still records what it was sent, so its upload count shows
    // which cases got as far as the network.
    CReceiverProcess failing(received.path, {"--status", "500"});
    ASSERT_GT(failing.Port(), 0);
    std::string stoppedUrl;
    {
        // The receiver lives only for this block. Its URL stays well formed afterwards, but
        // nothing answers there any more.
        CTempFolder elsewhere;
        CReceiverProcess stopped(elsewhere.path);
        stoppedUrl = stopped.Url();
    }
    struct Case
    {
        const char* what;
        std::string folder;
        std::string url;
        const char* logged; // an error that must be logged, or null
    };
    const Case cases[] = {
        {"500 answer", crashes.path + "/crash", failing.Url(), nullptr},
        {"stopped receiver", crashes.path + "/crash", stoppedUrl, nullptr},
        {"empty crash folder", crashes.path + "/empty", failing.Url(), nullptr},
        {"single path part", "crash", failing.Url(), "Invalid path given for tollbeck."},
    };
    for (const Case& c : cases)
    {
        const std::vector<CString> searchPath = GetVfsSearchPath();
        // A fresh capture for each case, so that an error logged by an earlier one cannot satisfy
        // the check.
        CLogCapture log;
        EXPECT_FALSE(UploadCrashFolder({c.folder, c.url})) << c.what;
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, c.logged)) << c.what;
        }
        EXPECT_EQ(GetVfsSearchPath(), searchPath) << c.what;
    }
    // Three cases use this receiver's URL. The empty folder and the single path part must fail
    // before anything is sent, which leaves one upload.
    EXPECT_EQ(failing.Uploads().size(), 1u) << "only the 500 case reached the receiver";
}

TEST_F(UploadCrashFolderTest, SendShowsTheResultAndOnlySuccessEndsTheProgram)
{
    crashes.Write("crash/meta.yml", "app: game\n");
    CReceiverProcess receiver(received.path);
    ASSERT_GT(receiver.Port(), 0);
    std::string stoppedUrl;
    {
        CTempFolder elsewhere;
        CReceiverProcess stopped(elsewhere.path);
        stoppedUrl = stopped.Url();
    }
    struct Case
    {
        std::string url;
        std::string box;
        bool running;
    };
    const Case cases[] = {
        {stoppedUrl, "AN_ERROR_OCCURED: TOLLBECK_UPLOAD_FAILED_GENERIC\n", true},
        {receiver.Url(), "UPLOAD_SUCCESSFUL: TOLLBECK_UPLOAD_SUCCESSFUL\n", false},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own runner with the running flag set to true again, so the result of
        // one case cannot carry over to the next.
        SStartedRunner started(crashes.path + "/crash", c.url);
        // Capturing starts after the runner has started, so only output from the click is
        // compared.
        testing::internal::CaptureStderr();
        started.runner.OnSendClicked();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.box) << c.url;
        EXPECT_EQ(started.list.running, c.running) << c.url;
    }
    // No edit box, no description: the folder is uploaded without the file.
    EXPECT_FALSE(std::filesystem::exists(crashes.path + "/crash/user_crash_report.txt"));
    EXPECT_EQ(receiver.Uploads().size(), 1u);
}

TEST_F(UploadCrashFolderTest, SendReadsTheWindowSystemThroughALateAnswerDropsThePressesAndLeavesOnAClose)
{
    ASSERT_TRUE(StartDummySdlVideo()) << SDL_GetError();
    crashes.Write("crash/meta.yml", "app: game\n");
    // Long enough to tell a wait that lasted until the answer from one that was broken off.
    constexpr int kDelaySeconds = 3;
    CReceiverProcess receiver(received.path, {"--status", "500", "--delay", std::to_string(kDelaySeconds)});
    ASSERT_GT(receiver.Port(), 0);
    // "made" lists the event types pushed during the upload, "left" those that must still be
    // queued afterwards, in order.
    struct Case
    {
        const char* what;
        std::vector<Uint32> made;
        const char* box;
        std::vector<Uint32> left;
        bool leaves;
    };
    // While the answer is on its way the player clicks send again, and closes the window or not.
    const Case cases[] = {
        {"a click",
         {SDL_MOUSEBUTTONDOWN, SDL_MOUSEMOTION, SDL_MOUSEBUTTONUP},
         "AN_ERROR_OCCURED: TOLLBECK_UPLOAD_FAILED_GENERIC\n",
         {SDL_MOUSEBUTTONUP},
         false},
        // The transfer is left at once and no box asks the player who left; the next frame acts on
        // the close.
        {"a click and a close",
         {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_WINDOWEVENT},
         "",
         {SDL_MOUSEBUTTONUP, SDL_WINDOWEVENT},
         true},
    };
    for (const Case& c : cases)
    {
        // Pumping first brings waiting system events into the queue, so the flush removes them as
        // well and they cannot turn up among the events left.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SStartedRunner started(crashes.path + "/crash", receiver.Url());
        // OnSendClicked blocks this thread until the upload ends, so the events have to come from
        // another one. The 300 ms pause puts them inside the three-second wait.
        std::thread player(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                for (Uint32 type : c.made)
                {
                    SDL_Event event{};
                    event.type = type;
                    // SDL_Event is a union: the value matters for the window event only, and for
                    // the mouse events it lands in a field that is not compared.
                    event.window.event = SDL_WINDOWEVENT_CLOSE;
                    SDL_PushEvent(&event);
                }
            });
        const auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        started.runner.OnSendClicked();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.box) << c.what;
        const auto waited = std::chrono::steady_clock::now() - start;
        // The thread uses the case by reference and must have pushed everything before the queue
        // is read, so it is joined first. The time was taken before the join and does not include
        // it.
        player.join();

        std::vector<Uint32> left;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            left.push_back(event.type);
        EXPECT_EQ(left, c.left) << c.what;
        // Even after a close the program still counts as running here, because the close event is
        // left in the queue for the next frame.
        EXPECT_TRUE(started.list.running) << c.what;
        // With a three-second delay, leaving on a close must take under two seconds, while the
        // plain click must take at least three.
        if (c.leaves)
            EXPECT_LT(waited, std::chrono::seconds(kDelaySeconds - 1))
                << c.what << ": the answer was waited for";
        else
            EXPECT_GE(waited, std::chrono::seconds(kDelaySeconds)) << c.what;
    }
    EXPECT_EQ(receiver.Uploads().size(), std::size(cases)) << "no click started a second upload";
}

TEST_F(UploadCrashFolderTest, TheWaitCallsBackOnTheCallerWhereverTheTaskThreadsAre)
{
    // With the task threads off the transfer once ran inside the call that starts it, and the
    // window answered nothing for the whole upload.
    crashes.Write("crash/meta.yml", "app: game\n");
    CReceiverProcess receiver(received.path, {"--delay", "1"});
    ASSERT_GT(receiver.Port(), 0);
    struct Case
    {
        const char* what;
        int workers;
        bool threadsOn;
    };
    const Case cases[] = {
        {"task threads", 2, true},
        {"threading switch off", 2, false},
        {"no task thread", 0, true},
    };
    for (const Case& c : cases)
    {
        // The fixture has already started two threads. Stopping them all first makes c.workers the
        // exact number in the pool.
        StopTaskThreads(GetLongTaskPool(), GetLongTaskPool().GetThreadCount());
        StartTaskThreads(GetLongTaskPool(), c.workers);
        g_EnableTaskThreads = c.threadsOn;
        int calls = 0;
        const std::thread::id caller = std::this_thread::get_id();
        const bool uploaded = UploadCrashFolder({crashes.path + "/crash", receiver.Url()},
                                                [&]
                                                {
                                                    ++calls;
                                                    EXPECT_EQ(std::this_thread::get_id(), caller) << c.what;
                                                    return true;
                                                });
        // The switch is global, so it is turned on again before any check, ready for the next case
        // and the next test.
        g_EnableTaskThreads = true;
        EXPECT_TRUE(uploaded) << c.what;
        // Through a second's late answer at the dialog's pace.
        EXPECT_GE(calls, 20) << c.what;
    }
    EXPECT_EQ(receiver.Uploads().size(), std::size(cases));
}
} // namespace
