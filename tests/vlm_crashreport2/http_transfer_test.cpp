/*
 * Posts files through CHTTPFormPostTransfer to an HTTP receiver running as a child process, and
 * checks both what arrived and the state a request ended in. A test queues an entry with PostForm,
 * starts the worker and waits for it before it reads the request or the stored uploads. Receivers
 * started to refuse, stall or delay lead into the failure, abort and late-answer paths. Several
 * checks bound the elapsed time, because an abort that waited for the server would reach the same
 * state, only much later.
 */
#include "vlm_crashreport2/http_transfer.h"

#include "receiver_process.h"
#include "tests/vlm_core/temp_folder.h"
#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

class HTTPTransferTest : public ::testing::Test
{
protected:
    // A file entry named like a crash archive over the given bytes.
    static CHTTPFormPostFileEntry* MakeEntry(const std::string& content, const char* name = "crash.zip")
    {
        // The memory file works over this local array and both are gone when the function returns,
        // so the entry has to carry the content without them.
        CVlmArray<char> bytes;
        bytes.Assign(content.data(), int(content.size()));
        CMemoryFile file(&bytes, 0, 0, false);
        file.SetName(name);
        return new CHTTPFormPostFileEntry("file", file, "application/zip");
    }

    // Posts one entry, runs the worker to its end and returns the request's final state.
    static int PostAndWait(CHTTPFormPostTransfer& client, const std::string& url,
                           const std::string& content = "x")
    {
        SHTTPFormPostRequest* request =
            client.PostForm(url.c_str(), MakeEntry(content), "multipart/form-data");
        if (!request)
            return -1;
        // The request is queued before the start, because a worker that finds no requests ends at
        // once, as the last test shows.
        client.StartWorker();
        client.WaitForWorker();
        EXPECT_FALSE(client.IsRunning());
        EXPECT_EQ(request->easy, nullptr) << "a finished request keeps no handle";
        // The state is final only after WaitForWorker; read earlier, it could still be changing on
        // the worker's thread.
        return request->state;
    }

    // Must stay declared before m_dir: members are initialised in declaration order, and m_dir is
    // built from m_temp.path.
    CTempFolder m_temp;
    const fs::path m_dir = m_temp.path;
};

TEST_F(HTTPTransferTest, FormArrivesAsOneFilePartWithOneContentType)
{
    // Bytes that look like form framing must pass through untouched.
    std::string content = "PK\x03\x04";
    // The length is passed because the literal begins with a zero byte, where a plain C string
    // would end and append nothing.
    content += std::string("\0\r\n--\r\n\r\n--boundary\xff", 19);
    // 7 has no factor in common with 256, so the low byte runs through all 256 values before it
    // repeats: i = 36 gives 252, and i = 37 gives 259, which wraps to 3.
    for (int i = 0; i < 100000; ++i)
        content += char(i * 7);

    struct Case
    {
        const char* userAgent;
        const char* requestType;
        const char* expectedAgent;
    };
    // The second row asks for no agent and no type. The record then has no agent text, which
    // JsonText turns into "<null>", while the form's content type must arrive all the same.
    const Case cases[] = {
        {"Tollbeck/0.0.0", "multipart/form-data", "Tollbeck/0.0.0"},
        {"", "", "<null>"},
    };
    CReceiverProcess receiver(m_dir);
    ASSERT_GT(receiver.Port(), 0);
    for (const Case& c : cases)
    {
        CHTTPFormPostTransfer client(c.userAgent);
        SHTTPFormPostRequest* request =
            client.PostForm(receiver.Url().c_str(), MakeEntry(content, "game_1.zip"), c.requestType);
        ASSERT_NE(request, nullptr);
        // Both sides are compared as booleans: headers exist exactly when a request type was
        // given.
        EXPECT_EQ(request->headers == nullptr, std::string(c.requestType).empty());
        client.StartWorker();
        client.WaitForWorker();
        EXPECT_EQ(request->state, HTTP_REQUEST_DONE) << c.userAgent;
    }

    // Each worker has ended before the next case posts, so upload i belongs to case i.
    const auto uploads = receiver.Uploads();
    ASSERT_EQ(uploads.size(), std::size(cases));
    for (size_t i = 0; i < uploads.size(); ++i)
    {
        const cJSON* record = uploads[i].record;
        EXPECT_EQ(JsonText(record, "user_agent"), cases[i].expectedAgent);
        const cJSON* types = cJSON_GetObjectItemCaseSensitive(record, "content_types");
        ASSERT_EQ(cJSON_GetArraySize(types), 1);
        // rfind with position 0 can match only at the very start, so 0 means the text has this
        // prefix; the boundary that follows is free to vary.
        EXPECT_EQ(
            std::string(cJSON_GetArrayItem(types, 0)->valuestring).rfind("multipart/form-data; boundary=", 0),
            0u);
        const cJSON* parts = cJSON_GetObjectItemCaseSensitive(record, "parts");
        ASSERT_EQ(cJSON_GetArraySize(parts), 1);
        const cJSON* part = cJSON_GetArrayItem(parts, 0);
        EXPECT_EQ(JsonText(part, "name"), "file");
        EXPECT_EQ(JsonText(part, "filename"), "game_1.zip");
        EXPECT_EQ(JsonText(part, "content_type"), "application/zip");
        EXPECT_TRUE(uploads[i].archive == content) << "the bytes arrive unchanged";
    }
}

TEST_F(HTTPTransferTest, TransfersThatDoNotDeliverEndFailed)
{
    // A receiver is started just to learn a free port. Its destructor ends the process and waits
    // for it, so by the time the cases run nothing listens on that port and the connection is
    // refused.
    int closedPort = 0;
    {
        CReceiverProcess gone(m_dir / "gone");
        closedPort = gone.Port();
    }
    CReceiverProcess refusing500(m_dir / "500", {"--status", "500"});
    CReceiverProcess refusing404(m_dir / "404", {"--status", "404"});

    struct Case
    {
        const char* what;
        std::string url;
    };
    const Case cases[] = {
        {"refused connection", "http://127.0.0.1:" + std::to_string(closedPort) + "/upload"},
        {"unsupported scheme", "unknownscheme://127.0.0.1/upload"},
        {"server error", refusing500.Url()},
        {"not found", refusing404.Url()},
    };
    for (const Case& c : cases)
    {
        CHTTPFormPostTransfer client("Tollbeck/0.0.0");
        EXPECT_EQ(PostAndWait(client, c.url), HTTP_REQUEST_FAILED) << c.what;
    }
}

TEST_F(HTTPTransferTest, StalledServerEndsTheTransferAsFailed)
{
    CReceiverProcess receiver(m_dir, {"--stall"});
    CHTTPFormPostTransfer client("Tollbeck/0.0.0");
    // PostAndWait has no time limit of its own and the receiver does not answer, so the test
    // relies on these short timeouts to end the transfer.
    client.SetTimeouts(5, 1);
    EXPECT_EQ(PostAndWait(client, receiver.Url()), HTTP_REQUEST_FAILED);
}

TEST_F(HTTPTransferTest, AbortDuringASlowUploadStopsTheWorkerPromptly)
{
    CReceiverProcess receiver(m_dir, {"--stall"});
    // Held by pointer so that the destruction itself can be triggered and timed below.
    auto client = std::make_unique<CHTTPFormPostTransfer>("Tollbeck/0.0.0");
    ASSERT_NE(
        client->PostForm(receiver.Url().c_str(), MakeEntry(std::string(1 << 20, 'z')), "multipart/form-data"),
        nullptr);
    client->StartWorker();
    client->StartWorker(); // a second start while the worker runs changes nothing
    // Gives the worker time to get into the transfer. The check that follows matters: with an idle
    // client the test would time a destruction that has nothing to abort.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(client->IsRunning());

    // The stalled server would hold the transfer for a minute; the abort takes one poll or so.
    const auto start = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(HTTPTransferTest, AnAbandonedClientAbortsPromptlyWhereverItsWorkerRunsAndWhenItStartsLater)
{
    // Whoever waits for the transfer leaves it from its own thread, while the thread that posted may
    // still be starting the worker or run it itself (the task threads turned off).
    CReceiverProcess receiver(m_dir, {"--stall"});
    // threadsOn goes into g_EnableTaskThreads; when it is false, StartWorker runs the transfer on
    // the calling thread and returns only at its end. abandonFirst calls Abandon before there is a
    // worker to stop.
    struct Case
    {
        const char* what;
        bool threadsOn;
        bool abandonFirst;
    };
    const Case cases[] = {
        {"worker on a task thread", true, false},
        {"worker inside the start, threads off", false, false},
        {"abandoned before the start", true, true},
    };
    for (const Case& c : cases)
    {
        CHTTPFormPostTransfer client("Tollbeck/0.0.0");
        SHTTPFormPostRequest* request = client.PostForm(
            receiver.Url().c_str(), MakeEntry(std::string(1 << 20, 'z')), "multipart/form-data");
        ASSERT_NE(request, nullptr) << c.what;
        if (c.abandonFirst)
            client.Abandon();
        // The stalled server would hold the transfer for a minute.
        std::thread leaver(
            [&]
            {
                // The abandoning thread is created before StartWorker, since with the task threads
                // off the test thread is held inside that call and could not abandon the client
                // itself.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                client.Abandon();
            });
        // The flag is global, so it is changed only around the start and put back at once for the
        // rest of the loop and the later tests.
        g_EnableTaskThreads = c.threadsOn;
        // Measured from before StartWorker, because with the threads off the whole transfer
        // happens in there and WaitForWorker has nothing left to wait for.
        const auto start = std::chrono::steady_clock::now();
        client.StartWorker();
        g_EnableTaskThreads = true;
        client.WaitForWorker();
        const auto waited = std::chrono::steady_clock::now() - start;
        // The thread uses client by reference, so it must be joined before client leaves the
        // scope. The time is taken first, or the thread's own 300 ms would count even where the
        // transfer had long ended.
        leaver.join();
        EXPECT_EQ(request->state, HTTP_REQUEST_ABORTED) << c.what;
        // 800 ms allows for the 300 ms before Abandon plus up to 500 ms for the abort. 200 ms lies
        // below that sleep, so the last case passes only if the early Abandon ended the transfer
        // and not the one from the thread.
        EXPECT_LT(waited, std::chrono::milliseconds(c.abandonFirst ? 200 : 800)) << c.what;
        // An abandoned client stays so: a later start aborts at once as well.
        client.StartWorker();
        client.WaitForWorker();
        EXPECT_FALSE(client.IsRunning()) << c.what;
    }
}

TEST_F(HTTPTransferTest, SlicedWaitCallsBackOnTheWaiterAtItsPaceUntilALateAnswer)
{
    constexpr int kDelayMilliseconds = 1000;
    constexpr std::chrono::milliseconds kInterval(10);
    // The option takes seconds: 1000 / 1000.0 is passed as "1.000000".
    CReceiverProcess receiver(m_dir, {"--delay", std::to_string(kDelayMilliseconds / 1000.0)});
    CHTTPFormPostTransfer client("Tollbeck/0.0.0");
    SHTTPFormPostRequest* request =
        client.PostForm(receiver.Url().c_str(), MakeEntry("x"), "multipart/form-data");
    ASSERT_NE(request, nullptr);
    // Plain counters are enough, since the callback has to run on the waiting thread, which the
    // check inside it confirms.
    int calls = 0;
    int callsWithTheWorkerDone = 0;
    const std::thread::id waiter = std::this_thread::get_id();
    const auto start = std::chrono::steady_clock::now();
    client.StartWorker();
    client.WaitForWorker(
        [&]
        {
            ++calls;
            EXPECT_EQ(std::this_thread::get_id(), waiter);
            // The worker may end between the end of a slice and the callback, so one such call is
            // allowed; a second would mean the wait went on after the worker had finished.
            callsWithTheWorkerDone += client.IsRunning() ? 0 : 1;
        },
        kInterval);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(client.IsRunning());
    EXPECT_EQ(request->state, HTTP_REQUEST_DONE);
    // Called again and again through the late answer, but never before a whole slice has passed: a
    // loop that did not sleep on the worker would call many thousand times.
    EXPECT_GE(waited, std::chrono::milliseconds(kDelayMilliseconds));
    EXPECT_GE(calls, 5);
    // Dividing the two durations gives a whole number of slices: a wait of 1005 ms holds 100
    // slices of 10 ms, so at most 101 calls. The lower bound of 5 is loose so that a busy machine
    // still passes.
    EXPECT_LE(calls, waited / kInterval + 1);
    EXPECT_LE(callsWithTheWorkerDone, 1) << "the wait ends with the worker, not a slice later";
    EXPECT_EQ(receiver.Uploads().size(), 1u);
}

TEST_F(HTTPTransferTest, WorkerWithoutRequestsEndsAtOnce)
{
    CHTTPFormPostTransfer client("");
    // With an empty list the wait below would hang if the worker stayed alive for requests to
    // come.
    client.StartWorker();
    client.WaitForWorker();
    EXPECT_FALSE(client.IsRunning());
    EXPECT_TRUE(client.GetRequests().empty());
}
} // namespace
