#include "vlm_crashreport2/http_transfer.h"

#include "vlm_core/vlm_file.h"
#include "vlm_core/vlm_log.h"
#include "vlm_crashreport2/curl_library.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
constexpr CURLcode kAbortedByCallback = CURLE_ABORTED_BY_CALLBACK; // 42

// libcurl, for what runs only once a request holds a handle, which it had to be loaded for.
const SCurlLibrary& Curl()
{
    return *GetCurlLibrary();
}

// The server's answer is judged by its status alone; its body must not reach standard output.
size_t DiscardAnswer(char*, size_t size, size_t count, void*)
{
    return size * count;
}
} // namespace

CHTTPFormPostFileEntry::CHTTPFormPostFileEntry(const CString& fieldName, CFile& file,
                                               const CString& contentType)
    : CHTTPFormPostEntry(fieldName), m_fileName(file.GetName()), m_contentType(contentType)
{
    file.ReadAll(m_data);
}

CHTTPFormPostFileEntry::CHTTPFormPostFileEntry(const CString& fieldName, const CString& fileName,
                                               CVlmArray<char>&& data, const CString& contentType)
    : CHTTPFormPostEntry(fieldName), m_fileName(fileName), m_contentType(contentType), m_data(std::move(data))
{
}

bool CHTTPFormPostFileEntry::AddToForm(curl_mime* form)
{
    curl_mimepart* part = form ? Curl().mime_addpart(form) : nullptr;
    if (!part)
        return false;
    m_readPosition = 0;
    // The data is handed out through callbacks so that libcurl keeps no second copy of the file.
    bool ok = Curl().mime_name(part, m_fieldName.c_str()) == CURLE_OK &&
              Curl().mime_filename(part, m_fileName.c_str()) == CURLE_OK &&
              Curl().mime_data_cb(part, curl_off_t(m_data.GetSize()), &ReadData, &SeekData, nullptr, this) ==
                  CURLE_OK;
    if (ok && !m_contentType.empty())
        ok = Curl().mime_type(part, m_contentType.c_str()) == CURLE_OK;
    return ok;
}

size_t CHTTPFormPostFileEntry::ReadData(char* buffer, size_t size, size_t count, void* entry)
{
    CHTTPFormPostFileEntry* self = static_cast<CHTTPFormPostFileEntry*>(entry);
    const size_t left = size_t(self->m_data.GetSize()) - self->m_readPosition;
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, self->m_data.GetData() + self->m_readPosition, n);
    self->m_readPosition += n;
    return n;
}

int CHTTPFormPostFileEntry::SeekData(void* entry, curl_off_t offset, int origin)
{
    CHTTPFormPostFileEntry* self = static_cast<CHTTPFormPostFileEntry*>(entry);
    const curl_off_t base = origin == SEEK_CUR   ? curl_off_t(self->m_readPosition)
                            : origin == SEEK_END ? curl_off_t(self->m_data.GetSize())
                                                 : 0;
    const curl_off_t target = base + offset;
    if (target < 0 || target > curl_off_t(self->m_data.GetSize()))
        return CURL_SEEKFUNC_FAIL;
    self->m_readPosition = size_t(target);
    return CURL_SEEKFUNC_OK;
}

void SHTTPFormPostRequest::Finish(int endState)
{
    if (easy)
        Curl().easy_cleanup(easy);
    easy = nullptr;
    if (headers)
        Curl().slist_free_all(headers);
    headers = nullptr;
    if (form)
        Curl().mime_free(form);
    form = nullptr;
    for (CHTTPFormPostEntry* entry : entries)
        delete entry;
    entries.clear();
    state = endState;
}

template <class TClient, class TRequest>
CHTTPTransfer<TClient, TRequest>::CHTTPTransfer(const CString& userAgent) : m_userAgent(userAgent)
{
    // The multi handle waits for the first request: a transfer made at start-up loads no libcurl.
    m_multi = new SHTTPMulti;
}

template <class TClient, class TRequest>
CHTTPTransfer<TClient, TRequest>::~CHTTPTransfer()
{
    AbortAll();
    if (m_multi->multi)
        Curl().multi_cleanup(m_multi->multi);
    delete m_multi;
    m_worker = nullptr;
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::SetTimeouts(long connectSeconds, long stallSeconds)
{
    m_connectTimeout = connectSeconds;
    m_stallTime = stallSeconds;
}

template <class TClient, class TRequest>
TRequest* CHTTPTransfer<TClient, TRequest>::CreateRequest(const CString& url, const CString& contentType)
{
    const SCurlLibrary* curl = GetCurlLibrary();
    if (!curl)
        return nullptr;
    if (!m_multi->multi)
        m_multi->multi = curl->multi_init();
    CURL* easy = curl->easy_init();
    if (!easy)
        return nullptr;
    TRequest* request = new TRequest;
    request->easy = easy;
    if (!m_userAgent.empty())
        curl->easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent.c_str());
    if (!contentType.empty())
        request->headers = curl->slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    request->url = url;
    curl->easy_setopt(easy, CURLOPT_URL, request->url.c_str());
    // The worker is one of several threads: name look-ups must not use signals for their time-outs.
    curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DiscardAnswer);
    curl->easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, m_connectTimeout);
    curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, m_stallTime);
    m_requests.push_back(request);
    return request;
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::StartWorker()
{
    if (m_running.exchange(1) != 0)
        return;
    m_cancel.exchange(0);
    m_worker = AddLongTask(boost::bind(&CHTTPTransfer::TransferLoop, this));
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::PerformOnce()
{
    Curl().multi_perform(m_multi->multi, &m_multi->running);
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::WaitForActivity()
{
    // Wakes as soon as a socket is ready, on an abort, or after the poll interval at the latest, so
    // libcurl's time-outs and the cancel flag are looked at as often as with a fixed sleep.
    if (Curl().multi_poll(m_multi->multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::TransferLoop()
{
    if (IsCancelled())
    {
        // Left before the start: nothing is sent.
        AbortRunningRequests();
    }
    else if (!m_requests.empty())
    {
        PerformOnce();
        ReadCompletionMessages();
        while (m_multi->running > 0)
        {
            // The wait comes first, so the loop ends as soon as the last transfer has, and a cancel
            // that woke the poll is seen before anything more is sent.
            WaitForActivity();
            if (IsCancelled())
            {
                AbortRunningRequests();
                break;
            }
            PerformOnce();
            ReadCompletionMessages();
        }
    }
    m_running.exchange(0);
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::AbortRunningRequests()
{
    for (TRequest* request : m_requests)
        if (request->easy)
            EndRequest(*request, HTTP_REQUEST_ABORTED);
    m_multi->running = 0;
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::ReadCompletionMessages()
{
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(m_multi->multi, &left))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto found = std::find_if(m_requests.begin(), m_requests.end(),
                                  [&](const TRequest* r) { return r->easy == message->easy_handle; });
        if (found == m_requests.end())
            continue;
        const CURLcode result = message->data.result;
        int state = HTTP_REQUEST_FAILED;
        if (result == CURLE_OK)
        {
            // A completed exchange is only a success when the server took the upload.
            long status = 0;
            Curl().easy_getinfo((*found)->easy, CURLINFO_RESPONSE_CODE, &status);
            state = status >= 200 && status < 300 ? HTTP_REQUEST_DONE : HTTP_REQUEST_FAILED;
        }
        else if (result == kAbortedByCallback)
        {
            state = HTTP_REQUEST_ABORTED;
        }
        EndRequest(**found, state);
    }
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::EndRequest(TRequest& request, int state)
{
    if (request.easy)
        Curl().multi_remove_handle(m_multi->multi, request.easy);
    request.Finish(state);
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::WaitForWorker()
{
    // Waiting on the task (not only the flag) makes sure the job has left the transfer loop
    // entirely before the caller reads or frees anything it touched.
    if (m_worker)
        m_worker->Wait();
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::WaitForWorker(const boost::function<void()>& whileWaiting,
                                                     std::chrono::milliseconds interval)
{
    if (m_worker)
        m_worker->WaitInSlices(whileWaiting, interval);
}

template <class TClient, class TRequest>
void CHTTPTransfer<TClient, TRequest>::AbortAll()
{
    m_cancel.exchange(1);
    // Ends the worker's poll at once; libcurl allows this one call from another thread.
    if (m_multi->multi)
        Curl().multi_wakeup(m_multi->multi);
    WaitForWorker();
    AbortRunningRequests();
    for (TRequest* request : m_requests)
        delete request;
    m_requests.clear();
}

template class CHTTPTransfer<CHTTPFormPostTransfer, SHTTPFormPostRequest>;

CHTTPFormPostTransfer::CHTTPFormPostTransfer(const CString& userAgent) : CHTTPTransfer(userAgent)
{
}

SHTTPFormPostRequest* CHTTPFormPostTransfer::PostForm(const CString& url, CHTTPFormPostEntry* entry,
                                                      const CString& contentType)
{
    if (IsRunning())
    {
        VLM_LOG_ERROR("Cannot post a form to %s while the transfer worker runs.", url.c_str());
        delete entry;
        return nullptr;
    }
    SHTTPFormPostRequest* request = CreateRequest(url, contentType);
    if (!request)
    {
        delete entry;
        return nullptr;
    }
    request->form = Curl().mime_init(request->easy);
    request->entries.push_back(entry);
    entry->AddToForm(request->form);
    Curl().easy_setopt(request->easy, CURLOPT_MIMEPOST, request->form);
    if (request->headers)
        Curl().easy_setopt(request->easy, CURLOPT_HTTPHEADER, request->headers);
    request->state = HTTP_REQUEST_RUNNING;
    Curl().multi_add_handle(m_multi->multi, request->easy);
    m_multi->running++;
    return request;
}
