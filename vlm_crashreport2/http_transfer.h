// HTTP form posts over libcurl's multi interface, driven by one worker job on the "Long Task" pool.
#pragma once

#include "vlm_core/thread/vlm_task.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_string.h"

#include <boost/function.hpp>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <vector>

class CFile;

// Request states.
enum EHTTPRequestState
{
    HTTP_REQUEST_RUNNING = 0,
    HTTP_REQUEST_DONE = 1,
    HTTP_REQUEST_ABORTED = 2,
    HTTP_REQUEST_FAILED = 3,
};

// One part of a multipart form.
class CHTTPFormPostEntry
{
public:
    explicit CHTTPFormPostEntry(const CString& fieldName) : m_fieldName(fieldName) {}
    virtual ~CHTTPFormPostEntry() = default;
    // Adds the part to the form; the entry must outlive the transfer, which reads from it.
    virtual bool AddToForm(curl_mime* form) = 0;

    const CString& GetFieldName() const { return m_fieldName; }

protected:
    CString m_fieldName;
};

// A part that carries a whole file: copied when the entry is made from a file, or the bytes taken
// over, which leaves data empty.
class CHTTPFormPostFileEntry : public CHTTPFormPostEntry
{
public:
    CHTTPFormPostFileEntry(const CString& fieldName, CFile& file, const CString& contentType);
    CHTTPFormPostFileEntry(const CString& fieldName, const CString& fileName, CVlmArray<char>&& data,
                           const CString& contentType);
    bool AddToForm(curl_mime* form) override;

    const CString& GetFileName() const { return m_fileName; }
    const CString& GetContentType() const { return m_contentType; }
    const CVlmArray<char>& GetData() const { return m_data; }

private:
    static size_t ReadData(char* buffer, size_t size, size_t count, void* entry);
    static int SeekData(void* entry, curl_off_t offset, int origin);

    CString m_fileName;
    CString m_contentType;
    CVlmArray<char> m_data;
    size_t m_readPosition = 0;
};

struct SHTTPFormPostRequest
{
    CString url;
    int state = HTTP_REQUEST_RUNNING;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<CHTTPFormPostEntry*> entries;
    curl_mime* form = nullptr;

    // Frees what the transfer needed (handle, headers, form, entries) and records the end state.
    void Finish(int endState);
    ~SHTTPFormPostRequest() { Finish(state); }
};

struct SHTTPMulti
{
    CURLM* multi = nullptr;
    int running = 0;
};

// The multi handle, the request list and the worker, shared by every kind of client.
template <class TClient, class TRequest>
class CHTTPTransfer
{
public:
    // A transfer that has not connected after this long, or moves less than one byte per second
    // for the stall time, fails instead of holding the waiting caller forever.
    static constexpr long kConnectTimeoutSeconds = 30;
    static constexpr long kStallSeconds = 60;
    static constexpr int kPollMilliseconds = 33;
    // libcurl sends about one upload buffer per perform: 2 MiB pieces keep the turns of the loop
    // few while a 40 MiB crash archive goes out.
    static constexpr long kUploadBufferBytes = 2 * 1024 * 1024;

    explicit CHTTPTransfer(const CString& userAgent);
    ~CHTTPTransfer();

    CHTTPTransfer(const CHTTPTransfer&) = delete;
    CHTTPTransfer& operator=(const CHTTPTransfer&) = delete;

    // A new request in the list, or null when libcurl cannot be loaded or gives no handle.
    TRequest* CreateRequest(const CString& url, const CString& contentType);
    void StartWorker();
    void TransferLoop();
    // Returns once the worker has left the transfer loop.
    void WaitForWorker();
    // The same wait, asleep on the worker in slices of the interval, calling whileWaiting after each
    // slice that ended with the worker still running: a caller that owns a window keeps it
    // answering meanwhile, without this layer knowing of windows.
    void WaitForWorker(const boost::function<void()>& whileWaiting, std::chrono::milliseconds interval);
    // Aborts every running transfer, waits for the worker and frees every request.
    void AbortAll();
    // From any thread, while another may still post, start or run the worker: every request ends
    // aborted, at the running worker's next poll or as soon as a later worker starts, and nothing
    // is freed. For a waiter that leaves the transfer; the client sends nothing any more.
    void Abandon() { m_abandoned.store(1); }
    bool IsAbandoned() const { return m_abandoned.load() != 0; }

    bool IsRunning() const { return m_running.load() != 0; }
    const std::vector<TRequest*>& GetRequests() const { return m_requests; }
    // For tests, which cannot wait a minute for a stall to be noticed.
    void SetTimeouts(long connectSeconds, long stallSeconds);

protected:
    void PerformOnce();
    // Waits in libcurl's poll for socket activity or a wake-up, at most kPollMilliseconds.
    void WaitForActivity();
    void ReadCompletionMessages();
    bool IsCancelled() const { return m_cancel.load() != 0 || m_abandoned.load() != 0; }
    void AbortRunningRequests();
    void EndRequest(TRequest& request, int state);

    CString m_userAgent;
    std::atomic<int> m_running{0};
    std::atomic<int> m_cancel{0};
    // Unlike the cancel flag, never cleared by a new start.
    std::atomic<int> m_abandoned{0};
    CVlmPtr<CTask> m_worker;
    SHTTPMulti* m_multi = nullptr;
    std::vector<TRequest*> m_requests;
    long m_connectTimeout = kConnectTimeoutSeconds;
    long m_stallTime = kStallSeconds;
};

class CHTTPFormPostTransfer : public CHTTPTransfer<CHTTPFormPostTransfer, SHTTPFormPostRequest>
{
public:
    explicit CHTTPFormPostTransfer(const CString& userAgent);

    // Posts one form part (owned from here on) to the URL. Null when no request could be made or
    // the worker is running, which alone may touch the requests then.
    SHTTPFormPostRequest* PostForm(const CString& url, CHTTPFormPostEntry* entry, const CString& contentType);
};

extern template class CHTTPTransfer<CHTTPFormPostTransfer, SHTTPFormPostRequest>;
