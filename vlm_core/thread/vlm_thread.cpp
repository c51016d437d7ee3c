/*
 * Gives each thread a lazily made record with its name and main-thread mark, and builds a
 * repeating worker thread and a resettable event on the standard library. The worker runs its
 * function in a loop that its owner ends through an atomic flag and a join; the event pairs a flag
 * with a condition variable.
 */
#include "vlm_core/thread/vlm_thread.h"

#include "platform/os_thread.h"
#include "vlm_core/vlm_log.h"

namespace
{
std::atomic<std::uint32_t> g_threadSequence{0};
// Written once by the main thread before other threads start.
std::atomic<bool> g_mainThreadNamed{false};

struct SThreadRecord
{
    // The atomic increment gives threads that make their records at the same moment different
    // numbers.
    SThreadRecord() { info.sequenceNumber = g_threadSequence.fetch_add(1); }
    SThreadInfo info;
};
} // namespace

SThreadInfo& GetThreadLocalInfo()
{
    thread_local SThreadRecord record;
    return record.info;
}

const char* GetCurrentThreadName()
{
    return GetThreadLocalInfo().name.c_str();
}

void SetCurrentThreadName(const char* name)
{
    GetThreadLocalInfo().name = name != nullptr ? name : "";
    SetOsThreadName(GetThreadLocalInfo().name.c_str());
}

void SetMainThreadName()
{
    g_mainThreadNamed = true;
    SetCurrentThreadName(kMainThreadName);
    GetThreadLocalInfo().isMainThread = true;
}

bool IsMainThread()
{
    // The flag is tested first, so asking before any thread is named makes no record and uses up
    // no sequence number.
    return g_mainThreadNamed && GetThreadLocalInfo().isMainThread;
}

std::thread* StartThread(void* (*function)(void*), void* argument)
{
    return new std::thread([function, argument]() { function(argument); });
}

CVlmThread::~CVlmThread()
{
    if (m_thread == nullptr)
    {
        return;
    }
    m_stop = true;
    if (m_thread->joinable())
    {
        m_thread->join();
    }
    if (m_thread->joinable())
    {
        std::terminate();
    }
    delete m_thread;
}

void CVlmThread::Start(ThreadFunction function, void* argument)
{
    if (m_thread != nullptr)
    {
        VLM_LOG_ERROR("Thread '%s' is already started", m_name.c_str());
        return;
    }
    // These are set before the thread starts because it reads them without a lock. m_thread stays
    // set after the function has ended the loop, so an object can be started only once.
    m_function = function;
    m_argument = argument;
    m_stop = false;
    m_thread = StartThread(&CVlmThread::ThreadEntry, this);
}

void* CVlmThread::ThreadEntry(void* self)
{
    CVlmThread* thread = static_cast<CVlmThread*>(self);
    SetCurrentThreadName(thread->m_name.c_str());
    if (thread->m_function == nullptr)
    {
        return nullptr;
    }
    // The stop is checked before each call, so a stop asked for early enough means the function is
    // never called.
    while (!thread->m_stop && thread->m_function(thread->m_argument))
    {
    }
    return nullptr;
}

void CVlmEvent::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The flag covers a signal given before the wait began, as well as wake-ups without a signal.
    m_condition.wait(lock, [this]() { return m_signalled; });
}

bool CVlmEvent::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_condition.wait_for(lock, timeout, [this]() { return m_signalled; });
}

void CVlmEvent::Signal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = true;
    m_condition.notify_all();
}

void CVlmEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = false;
}
