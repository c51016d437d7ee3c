/*
 * Drives the logging code through its public calls and compares what the installed or routed
 * loggers received, and what was echoed to standard error, with exact texts. The usual path is a
 * place and a format turned into one text, handed to the current logger, and passed on by a filter
 * logger to the logger routed for that channel. Recording loggers append to lists that the tests
 * own, so results can be read after a logger is gone. The current logger and the route table are
 * process-wide, which is why the fixture resets both around its tests. Channel names and editor
 * commands need neither, so they are tested without the fixture.
 */
#include "vlm_core/vlm_log.h"

#include "platform/debug_output.h"
#include "tests/platform/scoped_env.h"
#include "vlm_core/thread/vlm_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One received message. The strings are copies, so a record stays valid after the logger's
// arguments are gone.
struct SRecord
{
    std::uint32_t channel;
    std::string file;
    std::int32_t line;
    std::string text;
};

// Keeps what it is given in a list owned by the test, so the list outlives the logger.
class CRecordingLogger : public CLogger
{
public:
    // The lists and counters are borrowed and must outlive the logger. Without a flush counter,
    // Flush does nothing.
    explicit CRecordingLogger(std::vector<SRecord>* records, int* flushes = nullptr)
        : m_records(records), m_flushes(flushes)
    {
    }
    // Detaches while the mutex and the list pointer are still alive. A route left behind would
    // send the next message to a destroyed object.
    ~CRecordingLogger() override { DetachLogger(this); }

    void Write(std::uint32_t channel, const CString& file, std::int32_t line, const CString& text) override
    {
        // EchoNamesTheCallingThread writes from two threads at once, and an unguarded push_back
        // could lose records or corrupt the list.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records->push_back({channel, file, line, text});
    }
    void Flush() override
    {
        if (m_flushes != nullptr)
        {
            ++*m_flushes;
        }
    }
    // Differs from the null and the filter type, so a test that asks the current logger for its
    // type can tell which one is installed.
    int GetType() const override { return LOGGER_TYPE_FILE; }

private:
    std::mutex m_mutex;
    std::vector<SRecord>* m_records;
    int* m_flushes;
};

const SLogLocation kErrorPlace = {"C:\\build\\vlm_core\\place.cpp", 12, LOG_CHANNEL_ERROR};

// Every test starts and ends without a current logger and without routes (destroying a filter
// logger frees the route table). The echo is asked for, as a developer does, so that the tests see
// it on standard error.
class LogTest : public ::testing::Test
{
protected:
    // A member rather than a line in SetUp, so it is constructed before SetUp runs and destroyed
    // only after TearDown.
    ScopedEnv m_debugOutput{kDebugOutputVariable, "1"};

    void SetUp() override { SetLogger(nullptr); }
    void TearDown() override
    {
        // Installs a filter even if the test had none, because the next call then destroys one and
        // the route table goes with it. The start-up loggers are deleted last, when no route can
        // point at them any more.
        SetLogger(new CFilterLogger);
        SetLogger(nullptr);
        DeleteStartupLoggers();
    }

    // Installs a filter logger routing 4096 (echoed), 3 and 5, as start-up does.
    void InstallStartupRoutes()
    {
        // The routes are added before the filter becomes current. That works because SetUp has
        // already removed any older filter, whose destruction would otherwise free the table with
        // the new routes in it.
        CFilterLogger* filter = new CFilterLogger;
        m_error = new CRecordingLogger(&m_errorRecords);
        m_system = new CRecordingLogger(&m_systemRecords);
        m_random = new CRecordingLogger(&m_randomRecords);
        AddLogRoute(LOG_CHANNEL_ERROR, m_error, true);
        AddLogRoute(LOG_CHANNEL_SYSTEM, m_system, false);
        AddLogRoute(LOG_CHANNEL_RANDOM, m_random, false);
        SetLogger(filter);
    }

    // Deleting null does nothing, so this also suits tests that never installed the routes. A test
    // that deletes one of these loggers itself must set the member to null, or TearDown would
    // delete it twice.
    void DeleteStartupLoggers()
    {
        delete m_error;
        delete m_system;
        delete m_random;
        m_error = m_system = m_random = nullptr;
    }

    // Filled through the three loggers below, which hold pointers to these lists. As fixture
    // members the lists remain until after TearDown has deleted the loggers.
    std::vector<SRecord> m_errorRecords, m_systemRecords, m_randomRecords;
    CRecordingLogger* m_error = nullptr;
    CRecordingLogger* m_system = nullptr;
    CRecordingLogger* m_random = nullptr;
};
} // namespace

TEST_F(LogTest, MessageGetsOneLineFeedAndItsPlace)
{
    std::vector<SRecord> records;
    SetLogger(new CRecordingLogger(&records));
    struct Case
    {
        const char* format;
        const char* text;
    };
    // The line feed is added without looking at the end of the text, so a message that already
    // ends in one gets a second. "100%% sure" shows that a format without arguments still goes
    // through the formatter.
    const Case cases[] = {
        {"plain", "plain\n"},
        {"", "\n"},
        {"already ends\n", "already ends\n\n"},
        {"100%% sure", "100% sure\n"},
    };
    for (const Case& c : cases)
    {
        WriteLogMessage(&kErrorPlace, c.format);
    }
    WriteLogMessage(&kErrorPlace, "%s has %d items", "list", -3);
    // One record for each call: the four cases plus the message with arguments. Stops here on a
    // mismatch, because the loop below indexes the records.
    ASSERT_EQ(records.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(records[i].text, cases[i].text) << cases[i].format;
        EXPECT_EQ(records[i].channel, LOG_CHANNEL_ERROR);
        EXPECT_EQ(records[i].file, kErrorPlace.file);
        EXPECT_EQ(records[i].line, 12);
    }
    EXPECT_EQ(records.back().text, "list has -3 items\n");
}

TEST_F(LogTest, OverLongMessageIsCutToTheBuffer)
{
    std::vector<SRecord> records;
    SetLogger(new CRecordingLogger(&records));
    struct Case
    {
        std::size_t length;
        std::size_t kept;
    };
    // At most 8190 characters are kept. With the line feed and a terminating zero that makes 8192,
    // so 8190 is the last length that passes whole and 8191 the first to lose a character.
    const Case cases[] = {{8189, 8189}, {8190, 8190}, {8191, 8190}, {8192, 8190}, {10000, 8190}};
    for (const Case& c : cases)
    {
        std::string body;
        for (std::size_t i = 0; i < c.length; ++i)
        {
            // A running alphabet instead of one repeated letter, so that a shifted or doubled
            // piece would show in the comparison as well as a wrong length.
            body.push_back(static_cast<char>('a' + i % 26));
        }
        WriteLogMessage(&kErrorPlace, "%s", body.c_str());
        // Calling back() on an empty list is undefined, so the test stops first. The list grows
        // with each case and the newest record is the one compared.
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().text, body.substr(0, c.kept) + "\n") << c.length;
    }
}

TEST_F(LogTest, RejectedFormatIsLoggedAsItself)
{
    std::vector<SRecord> records;
    SetLogger(new CRecordingLogger(&records));
    // A wide character the "C" locale cannot convert makes the formatter fail.
    WriteLogMessage(&kErrorPlace, "cannot print %ls", L"\u4e2d");
    ASSERT_EQ(records.size(), 1u);
    // The format arrives unchanged, with its %ls still in it and without the line feed that a
    // formatted message gets.
    EXPECT_EQ(records[0].text, "cannot print %ls");
}

TEST_F(LogTest, NullLoggerEchoesEveryChannelWithItsPlace)
{
    // SetLogger(nullptr) in SetUp does not leave GetLogger() null: a null logger stands in, so
    // callers can use the result without a check.
    EXPECT_EQ(GetLogger()->GetType(), LOGGER_TYPE_NULL);
    static constexpr SLogLocation debugPlace = {"/src/a/b.cpp", 7, LOG_CHANNEL_DEBUG};
    static constexpr SLogLocation otherPlace = {"/src/c.cpp", 99, 77};
    // Capturing has to begin before the first message, and fetching the text ends it. The expected
    // string covers both messages, so anything else on standard error would fail the test.
    testing::internal::CaptureStderr();
    WriteLogMessage(&debugPlace, "first %d", 1);
    WriteLogMessage(&otherPlace, "second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[/src/a/b.cpp:7] first 1\n[/src/c.cpp:99] second\n");
}

TEST_F(LogTest, NullLoggerCutsALongPlaceAtItsBuffer)
{
    const std::string path(300, 'p');
    const SLogLocation place = {path.c_str(), 5, 0};
    testing::internal::CaptureStderr();
    WriteLogMessage(&place, "text");
    // Only the place is cut. The bracket and 254 of the 300 letters make 255 characters, so the
    // line number and the closing bracket are lost, while the message follows whole.
    const std::string expected = ("[" + path + ":5] ").substr(0, 255) + "text\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

TEST_F(LogTest, FilterRoutesEachChannelToItsLoggerAndEchoesOnlyErrors)
{
    InstallStartupRoutes();
    static constexpr SLogLocation systemPlace = {"sys.cpp", 3, LOG_CHANNEL_SYSTEM};
    static constexpr SLogLocation randomPlace = {"rnd.cpp", 5, LOG_CHANNEL_RANDOM};
    static constexpr SLogLocation debugPlace = {"dbg.cpp", 8, LOG_CHANNEL_DEBUG};
    static constexpr SLogLocation unroutedPlace = {"other.cpp", 9, 77};

    std::string echo;
    // The name is set on a thread of its own, which leaves the test's thread unnamed for later
    // tests. The join must come before the checks, since the thread fills both the echo and the
    // records.
    std::thread(
        [&]()
        {
            SetCurrentThreadName("Worker");
            testing::internal::CaptureStderr();
            WriteLogMessage(&kErrorPlace, "broken %s", "thing");
            WriteLogMessage(&systemPlace, "hardware");
            WriteLogMessage(&randomPlace, "dice");
            // The debug channel and channel 77 have no route here. Their messages must reach none
            // of the three loggers and must not be echoed.
            WriteLogMessage(&debugPlace, "progress");
            WriteLogMessage(&unroutedPlace, "lost");
            echo = testing::internal::GetCapturedStderr();
        })
        .join();

    ASSERT_EQ(m_errorRecords.size(), 1u);
    EXPECT_EQ(m_errorRecords[0].text, "broken thing\n");
    ASSERT_EQ(m_systemRecords.size(), 1u);
    EXPECT_EQ(m_systemRecords[0].text, "hardware\n");
    EXPECT_EQ(m_systemRecords[0].file, "sys.cpp");
    ASSERT_EQ(m_randomRecords.size(), 1u);
    EXPECT_EQ(m_randomRecords[0].text, "dice\n");
    // Only the route for errors was added with the echo flag, so one line is expected out of five
    // messages. Its form is file(line), channel name, thread name and text, with the path's
    // backslashes kept.
    EXPECT_EQ(echo, "C:\\build\\vlm_core\\place.cpp(12): [Karvane Error][Worker] broken thing\n");

    CLogger* filter = GetLogger();
    EXPECT_EQ(filter->GetType(), LOGGER_TYPE_FILTER);
    EXPECT_EQ(filter->GetMessageCount(LOG_CHANNEL_ERROR), 1u);
    EXPECT_EQ(filter->GetMessageCount(LOG_CHANNEL_SYSTEM), 1u);
    // One debug message was sent, yet the count stays at 0: the filter does not count a message
    // that found no route.
    EXPECT_EQ(filter->GetMessageCount(LOG_CHANNEL_DEBUG), 0u);
}

TEST_F(LogTest, EchoNamesTheCallingThread)
{
    InstallStartupRoutes();
    static constexpr SLogLocation place = {"t.cpp", 1, LOG_CHANNEL_ERROR};
    // No name is registered for channel 4000, so its echo must show an empty pair of brackets and
    // no thread part.
    static constexpr SLogLocation unnamedChannel = {"u.cpp", 2, 4000};
    std::vector<SRecord> unnamedRecords;
    CRecordingLogger unnamedLogger(&unnamedRecords);
    // The routed logger is a local object. Its destructor detaches it when the test body ends,
    // before TearDown destroys the filter.
    AddLogRoute(4000, &unnamedLogger, true);

    testing::internal::CaptureStderr();
    // The lambdas capture locals by reference, so both threads have to be joined before the test
    // body ends.
    std::thread mainThread(
        [&]()
        {
            SetMainThreadName();
            for (int i = 0; i < 50; ++i)
            {
                WriteLogMessage(&place, "from main %d", i);
            }
        });
    std::thread worker(
        [&]()
        {
            SetCurrentThreadName("Short Task 3");
            for (int i = 0; i < 50; ++i)
            {
                WriteLogMessage(&place, "from worker %d", i);
            }
        });
    mainThread.join();
    worker.join();
    // A third thread that never sets a name. The echo must show empty brackets for it and must not
    // borrow a name from the threads that have finished.
    std::thread(
        [&]()
        {
            WriteLogMessage(&place, "from nobody");
            WriteLogMessage(&unnamedChannel, "no channel name");
        })
        .join();
    const std::string echo = testing::internal::GetCapturedStderr();

    // 50 messages from each named thread and one from the nameless one. The message on channel
    // 4000 goes to its own list, which is why the echo below has 102 lines.
    EXPECT_EQ(m_errorRecords.size(), 101u);
    for (int i = 0; i < 50; ++i)
    {
        const std::string n = std::to_string(i);
        // The two threads interleave in an unknown order, so each line is searched for on its own.
        // The line feed is part of the search text, or "from main 1" would also be found in "from
        // main 10".
        EXPECT_NE(echo.find("t.cpp(1): [Karvane Error][Main Thread] from main " + n + "\n"),
                  std::string::npos);
        EXPECT_NE(echo.find("t.cpp(1): [Karvane Error][Short Task 3] from worker " + n + "\n"),
                  std::string::npos);
    }
    EXPECT_NE(echo.find("t.cpp(1): [Karvane Error][] from nobody\n"), std::string::npos);
    EXPECT_NE(echo.find("u.cpp(2): [] no channel name\n"), std::string::npos);
    // Whole lines only: every echo is one write.
    EXPECT_EQ(std::count(echo.begin(), echo.end(), '\n'), 102);
}

TEST_F(LogTest, SecondRouteReplacesTheLoggerButKeepsTheEchoFlag)
{
    std::vector<SRecord> first, second;
    CRecordingLogger a(&first);
    CRecordingLogger b(&second);
    SetLogger(new CFilterLogger);
    SLogRoute* route = AddLogRoute(9, &a, false);
    // Adding a route for a channel that has one returns the same route object. The logger changes
    // from a to b, but the echo argument is ignored: the route was created with false and stays so
    // although true is passed.
    EXPECT_EQ(AddLogRoute(9, &b, true), route);
    EXPECT_EQ(route->logger, &b);
    EXPECT_FALSE(route->echoToDebugger);

    static constexpr SLogLocation place = {"x.cpp", 1, 9};
    testing::internal::CaptureStderr();
    WriteLogMessage(&place, "to b");
    // The behaviour has to agree with the flag: no echo, and the message reaches b alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(second.size(), 1u);
}

TEST_F(LogTest, DeletedLoggerTakesItsRoutesWithIt)
{
    InstallStartupRoutes();
    std::vector<SRecord> extra;
    // One logger on two channels, so deleting it has to remove more than the first route found.
    CRecordingLogger* shared = new CRecordingLogger(&extra);
    AddLogRoute(20, shared, false);
    AddLogRoute(21, shared, false);
    delete m_error;
    // TearDown deletes m_error as well, so the pointer must be cleared after deleting it here.
    m_error = nullptr;
    delete shared;

    static constexpr SLogLocation sharedPlace = {"s.cpp", 1, 20};
    static constexpr SLogLocation systemPlace = {"sys.cpp", 3, LOG_CHANNEL_SYSTEM};
    testing::internal::CaptureStderr();
    WriteLogMessage(&kErrorPlace, "during shutdown");
    WriteLogMessage(&sharedPlace, "also dropped");
    WriteLogMessage(&systemPlace, "still routed");
    // The error route was added with the echo flag, but the whole route goes with its logger, so
    // even an error is not echoed now.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(extra.empty());
    EXPECT_EQ(GetLogger()->GetMessageCount(LOG_CHANNEL_ERROR), 0u);
    ASSERT_EQ(m_systemRecords.size(), 1u);
}

TEST_F(LogTest, LoggerThatLogsWhileItIsDeletedDoesNotReceiveIt)
{
    // Stands for a file logger whose closing file reports a failure on the error channel.
    class CClosingLogger : public CRecordingLogger
    {
    public:
        using CRecordingLogger::CRecordingLogger;
        // Detaches first and logs second. In the other order the message would still be routed to
        // this object and land in records. The base destructor detaches once more, so detaching a
        // logger that has no routes left must be harmless.
        ~CClosingLogger() override
        {
            DetachLogger(this);
            VLM_LOG_ERROR("closing failed");
        }
    };
    std::vector<SRecord> records;
    std::vector<SRecord> others;
    SetLogger(new CFilterLogger);
    CRecordingLogger other(&others);
    CClosingLogger* closing = new CClosingLogger(&records);
    AddLogRoute(LOG_CHANNEL_ERROR, closing, false);
    delete closing;
    EXPECT_TRUE(records.empty());

    // A channel whose route was removed can be given a new one, and the new logger sees only what
    // is logged from then on.
    AddLogRoute(LOG_CHANNEL_ERROR, &other, false);
    VLM_LOG_ERROR("after");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].text, "after\n");
}

TEST_F(LogTest, DeletedCurrentLoggerIsReplacedByANullLogger)
{
    std::vector<SRecord> records;
    CRecordingLogger* logger = new CRecordingLogger(&records);
    SetLogger(logger);
    // Deletes the logger while it is current, without calling SetLogger first. The current logger
    // must not keep pointing at it, or the SetLogger in TearDown would work on freed memory.
    delete logger;
    EXPECT_EQ(GetLogger()->GetType(), LOGGER_TYPE_NULL);
}

TEST_F(LogTest, LoggerMayLogFromInsideWrite)
{
    // Logs a note on channel 1 for every message of channel 2; the outer text must stay whole.
    class CEchoingLogger : public CRecordingLogger
    {
    public:
        using CRecordingLogger::CRecordingLogger;
        void Write(std::uint32_t channel, const CString& file, std::int32_t line,
                   const CString& text) override
        {
            if (channel == 2)
            {
                static constexpr SLogLocation place = {"inner.cpp", 1, 1};
                // Comes before the base Write, which takes a mutex that is not recursive. Logging
                // while that mutex is held would lock it again on the same thread. Channel 1 does
                // not enter this branch, so the nesting ends after one level.
                WriteLogMessage(&place, "inner note that is longer than the outer");
            }
            CRecordingLogger::Write(channel, file, line, text);
        }
    };
    std::vector<SRecord> records;
    SetLogger(new CFilterLogger);
    CEchoingLogger logger(&records);
    AddLogRoute(1, &logger, false);
    AddLogRoute(2, &logger, false);
    static constexpr SLogLocation place = {"outer.cpp", 2, 2};
    WriteLogMessage(&place, "outer");
    ASSERT_EQ(records.size(), 2u);
    // The inner message is recorded first, because the outer one is stored only after the nested
    // call returns. Being longer, the inner text would leave traces in the outer one if both
    // shared a buffer.
    EXPECT_EQ(records[0].text, "inner note that is longer than the outer\n");
    EXPECT_EQ(records[1].text, "outer\n");
}

TEST_F(LogTest, FilterFlushesEveryRouteInTurn)
{
    std::vector<SRecord> records;
    int twiceFlushes = 0;
    int onceFlushes = 0;
    CRecordingLogger twice(&records, &twiceFlushes);
    CRecordingLogger once(&records, &onceFlushes);
    CFilterLogger* filter = new CFilterLogger;
    SetLogger(filter);
    AddLogRoute(1, &twice, false);
    AddLogRoute(512, &twice, false);
    AddLogRoute(2, &once, false);
    filter->Flush();
    // Flushing goes route by route, not logger by logger, so a logger on channels 1 and 512 is
    // flushed twice.
    EXPECT_EQ(twiceFlushes, 2);
    EXPECT_EQ(onceFlushes, 1);
}

TEST_F(LogTest, StreamStatementEmitsOneMessageWhenItEnds)
{
    std::vector<SRecord> records;
    CRecordingLogger* logger = new CRecordingLogger(&records);
    SetLogger(logger);
    // The explicit length of 5 keeps the zero inside the string. The stream must write it only up
    // to there, hence "[ab]" in the result.
    const CString withNul("ab\0cd", 5);
    // The stream is a temporary, so the message goes out when the full statement ends. std::hex
    // affects only what follows it: 42 and -7 stay decimal and 255 becomes ff.
    BeginLogStream("/src/s.cpp", 40, LOG_CHANNEL_SYSTEM)
        << "count " << 42 << ' ' << -7 << " hex " << std::hex << 255 << " [" << withNul << "] "
        << CString("tail") << std::endl;
    {
        // The braces end the stream's life and so send its message. A null file must arrive as an
        // empty string, and no line feed is added, since streams have only what std::endl writes.
        CLogStream unnamed(logger, nullptr, 41, 8);
        unnamed << "no file";
    }
    BeginLogStream("/src/s.cpp", 42, 8) << "cut\0here";

    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "count 42 -7 hex ff [ab] tail\n");
    EXPECT_EQ(records[0].file, "/src/s.cpp");
    EXPECT_EQ(records[0].line, 40);
    EXPECT_EQ(records[0].channel, LOG_CHANNEL_SYSTEM);
    EXPECT_EQ(records[1].text, "no file");
    EXPECT_EQ(records[1].file, "");
    EXPECT_EQ(records[2].text, "cut");
    // Messages from streams count as received, like those from WriteLogMessage.
    EXPECT_EQ(logger->GetReceivedCount(), 3u);
}

TEST_F(LogTest, StreamOnAFilterIsRoutedByItsChannel)
{
    InstallStartupRoutes();
    // The stream is given to the current filter, which picks the logger by channel just as for
    // formatted messages. The debug stream has no route and must vanish without falling back to
    // another logger.
    VLM_LOG_STREAM(LOG_CHANNEL_RANDOM) << "streamed " << 5 << std::endl;
    VLM_LOG_STREAM(LOG_CHANNEL_DEBUG) << "dropped" << std::endl;
    ASSERT_EQ(m_randomRecords.size(), 1u);
    EXPECT_EQ(m_randomRecords[0].text, "streamed 5\n");
    EXPECT_TRUE(m_errorRecords.empty());
}

TEST(LogChannels, RegisteredNamesAreFoundIncludingBucketNeighbours)
{
    struct Case
    {
        std::uint32_t channel;
        const char* name;
    };
    // 4096 and 8 share a bucket (4096 % 511 == 8).
    const Case cases[] = {
        {0, "Kernel Debug"},
        {3, "Kernel Release"},
        {8, "Text Warnings"},
        {263, "System Interface"},
        {4096, "Karvane Error"},
        {8192, "Karvane Debug"},
        {774, "Application debug"},
        {7, nullptr},
        {519, nullptr},
    };
    for (const Case& c : cases)
    {
        const char* name = GetLogChannelName(c.channel);
        if (c.name == nullptr)
        {
            EXPECT_EQ(name, nullptr) << c.channel;
        }
        else
        {
            ASSERT_NE(name, nullptr) << c.channel;
            EXPECT_STREQ(name, c.name) << c.channel;
        }
    }
    {
        // Registration lasts as long as the object. Adding and removing 519 changes the bucket it
        // shares with 8 and 4096, so both neighbours are looked up again.
        CLogChannel local(519, "Local");
        EXPECT_STREQ(GetLogChannelName(519), "Local");
        EXPECT_STREQ(GetLogChannelName(8), "Text Warnings");
    }
    EXPECT_EQ(GetLogChannelName(519), nullptr);
    EXPECT_STREQ(GetLogChannelName(4096), "Karvane Error");
}

TEST(LoggerEditor, BuildsTheCommandFromFormatOrEditorAndPostfix)
{
    struct Case
    {
        const char* editor;
        const char* postfix;
        const char* format;
        std::int32_t line;
        const char* command;
    };
    // The file name is already quoted by the caller. BuildEditorCommand puts quotes around the
    // editor only.
    const char* file = "\"C:/game/gui/a.gui\"";
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 7, "\"notepad\" \"C:/game/gui/a.gui\""},
        {nullptr, "-n$", nullptr, 7, "\"notepad\" \"C:/game/gui/a.gui\"-n7"},
        {"code", " -g x:$:end", nullptr, 12, "\"code\" \"C:/game/gui/a.gui\" -g x:12:end"},
        {nullptr, "-n", nullptr, 7, "\"notepad\" \"C:/game/gui/a.gui\""},
        {nullptr, "-n$", nullptr, -1, "\"notepad\" \"C:/game/gui/a.gui\""},
        {nullptr, "-n$", nullptr, 0, "\"notepad\" \"C:/game/gui/a.gui\"-n0"},
        {nullptr, "-n$", "ed {FILE} +{LINE}:{COLUMN}", -1, "ed \"C:/game/gui/a.gui\" +1:1"},
        {nullptr, nullptr, "ed {FILE}:{LINE} {LINE}", 30, "ed \"C:/game/gui/a.gui\":30 30"},
        {nullptr, nullptr, "ed {LINE}", -5, "ed -5"},
        {nullptr, nullptr, "", 3, ""},
    };
    for (const Case& c : cases)
    {
        // A new logger for each case, so settings from one row cannot leak into the next. A null
        // column means the setter is not called and the default applies, such as "notepad" for the
        // editor.
        CNullLogger logger;
        if (c.editor != nullptr)
        {
            logger.SetEditor(c.editor);
        }
        if (c.postfix != nullptr)
        {
            logger.SetEditorPostfix(c.postfix);
        }
        if (c.format != nullptr)
        {
            logger.SetOpenFileFormat(c.format);
        }
        EXPECT_EQ(logger.BuildEditorCommand(file, c.line), c.command)
            << (c.postfix ? c.postfix : "") << " " << (c.format ? c.format : "") << " " << c.line;
    }
}
