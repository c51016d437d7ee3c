// Named threads: the per-thread record with its name, the main-thread mark, the minimal worker
// thread CVlmThread and the one-shot event CVlmEvent.
#pragma once

#include "vlm_core/vlm_string.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// One record per thread, made on the thread's first use of the functions below and destroyed
// when the thread ends.
struct SThreadInfo
{
    CString name;
    bool isMainThread = false;
    // Order in which threads first used their record, counted from 0 for the whole process.
    std::uint32_t sequenceNumber = 0;
};

constexpr const char* kMainThreadName = "Main Thread";

// The calling thread's record (made on first use).
SThreadInfo& GetThreadLocalInfo();

// The calling thread's name; empty for a thread never named. Valid until the thread is renamed
// or ends.
const char* GetCurrentThreadName();

// Names the calling thread, in the engine's record (in full) and for the operating system (cut
// to what the system keeps), so debuggers and process listings show it too.
void SetCurrentThreadName(const char* name);

// Names the calling thread "Main Thread" and makes it the main thread. The entry function calls
// it before anything else.
void SetMainThreadName();

// True on the thread named by SetMainThreadName; false anywhere while no thread has been.
bool IsMainThread();

// Starts a standard thread that calls function(argument) on an alternate signal stack of its own,
// freed when the function returns; the result of the function is ignored. Joining and freeing the returned
// thread is the caller's. Throws std::system_error when the system cannot create a thread.
std::thread* StartThread(void* (*function)(void*), void* argument);

// A named worker thread that calls its function again and again while the function returns
// true and no stop has been asked for. A derived class names it in its constructor.
class CVlmThread
{
public:
    typedef bool (*ThreadFunction)(void* argument);

    CVlmThread() = default;
    CVlmThread(const CVlmThread&) = delete;
    CVlmThread& operator=(const CVlmThread&) = delete;
    // Asks the thread to stop and joins it; the call of the function in progress is not
    // interrupted.
    ~CVlmThread();

    // Starts the thread. A thread that was already started is left as it is (logged).
    void Start(ThreadFunction function, void* argument);

    const CString& GetName() const { return m_name; }

protected:
    ThreadFunction m_function = nullptr;
    void* m_argument = nullptr;
    // Written by the owner, read by the thread between calls of its function.
    std::atomic<bool> m_stop{false};
    std::thread* m_thread = nullptr;
    CString m_name;

private:
    static void* ThreadEntry(void* self);
};

// A one-shot event: Wait blocks until Signal; it stays signalled until its owner resets it.
class CVlmEvent
{
public:
    // Blocks until the event is signalled; returns at once when it already is.
    void Wait();
    // Blocks until the event is signalled or the time has passed; true when it is signalled.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Marks the event signalled and wakes every waiter.
    void Signal();
    // Makes the event unsignalled again, for an owner that is reused.
    void Reset();

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_signalled = false;
};
