// The task pools "Short Task" and "Long Task": jobs run on worker threads and waited for through CTask
// handles.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/function.hpp>

#include "vlm_core/thread/vlm_thread.h"
#include "vlm_core/vlm_array.h"
#include "vlm_core/vlm_ref_counted.h"
#include "vlm_core/vlm_string.h"

class CTaskPool;

constexpr int kTaskFreeListSize = 64;
// Workers a pool keeps without a heap allocation.
constexpr int kInlineTaskThreads = 7;

enum ETaskState : int32_t
{
    TASK_STATE_QUEUED = 0,
    TASK_STATE_RUNNING = 1,
    TASK_STATE_DONE = 2,
};

// One queued job. A recycled item keeps its last function until it is reused for a new job.
struct STaskItem : CVlmRefCountedCached<STaskItem, kTaskFreeListSize>
{
    using Function = boost::function<void()>;

    // Runs the function on the calling thread and marks the item done.
    void Run();

    Function function;
    std::atomic<int32_t> state{TASK_STATE_QUEUED};
    CVlmEvent doneEvent;
};

// Handle of a job. Dropping the last handle neither waits nor cancels: the queue and the worker keep
// their own references to the item.
class CTask : public CVlmRefCountedCached<CTask, kTaskFreeListSize>
{
public:
    // Returns when the job has run. A job no worker has taken yet runs on the waiting thread.
    void Wait();
    // Waits at most the time for the job to have run; true when it has. Unlike Wait it never runs a
    // queued job itself, which would hold the caller for the whole job: a caller that must do
    // something else now and then waits in slices.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Waits for the job in slices of the interval, as WaitFor does, calling whileWaiting on this
    // thread after each slice that ended with the job still running: a caller that owns windows
    // keeps them answering so.
    void WaitInSlices(const boost::function<void()>& whileWaiting, std::chrono::milliseconds interval);
    // Runs the job on the calling thread when no worker has taken it yet; false when one has.
    bool RunIfQueued();
    bool IsDone() const;

    // Points a new or recycled handle at its job.
    void Init(const CVlmPtr<STaskItem>& item, CTaskPool* pool);
    void OnReleaseToCache() { m_Item.Reset(); }

private:
    CVlmPtr<STaskItem> m_Item;
    CTaskPool* m_Pool = nullptr;
};

struct CTaskThread
{
    enum : int32_t
    {
        STATE_RUNNING = 1,
        STATE_STOPPING = 2,
    };

    CTaskPool* pool = nullptr;
    std::thread* thread = nullptr;
    std::atomic<int32_t> state{STATE_RUNNING};
    CString name;
};

class CTaskPool
{
public:
    explicit CTaskPool(const char* name) : m_Name(name) {}
    // Stops and joins the remaining workers (they drain the queue first).
    ~CTaskPool();
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;

    // Queues the item when the threading switch is on and the pool has a worker; otherwise runs it
    // at once on the calling thread.
    void Submit(const CVlmPtr<STaskItem>& item);

    // Runs an item that no worker has taken yet on the calling thread; false when it was taken.
    bool RunIfQueued(STaskItem* item);

    int GetThreadCount() const { return m_ThreadCount.load(std::memory_order_acquire); }
    const CString& GetName() const { return m_Name; }
    std::vector<CString> GetThreadNames() const;

private:
    friend int StartTaskThreads(CTaskPool& pool, int count);
    friend void StopTaskThreads(CTaskPool& pool, int count);
    static void* WorkerMain(void* worker);

    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    // A vector rather than a deque: it keeps its storage, so a steady stream of jobs allocates
    // nothing, and queues stay short.
    std::vector<CVlmPtr<STaskItem>> m_Queue;
    CVlmHybridArray<CTaskThread*, kInlineTaskThreads> m_Threads;
    CString m_Name;
    int32_t m_NextThreadNumber = 0;
    // Mirrors the size of m_Threads for threads that add tasks while the main thread resizes.
    std::atomic<int> m_ThreadCount{0};
};

CTaskPool& GetShortTaskPool();
CTaskPool& GetLongTaskPool();

CVlmPtr<CTask> AddShortTask(const STaskItem::Function& function);
CVlmPtr<CTask> AddLongTask(const STaskItem::Function& function);
// A long job that never runs on the calling thread, which can go on (pump its windows) meanwhile:
// queued on the "Long Task" pool when the threading switch is on and the pool has a worker,
// otherwise run on a thread of its own. Only when no thread can be made at all does it run on the
// calling thread, logged.
CVlmPtr<CTask> AddLongTaskOffCaller(const STaskItem::Function& function);

// Worker counts are changed on the main thread only (start-up, console, shutdown).
void InitTaskThreads();
bool CreateTaskThreads(int count);
void SetTaskThreadCount(int count);
// Adds count workers to the pool and returns how many started; workers continue the pool's numbering.
int StartTaskThreads(CTaskPool& pool, int count);
// Stops and joins the pool's last count workers, after they have emptied the queue.
void StopTaskThreads(CTaskPool& pool, int count);

// The count chosen at start-up, later the smaller of the two pools' counts.
int GetTaskThreadCount();

// Hardware threads less one, 4 hardware threads assumed when the system reports none.
int GetDefaultTaskThreadCount(unsigned hardwareThreads);
// The start-up worker count for a requested count (negative: the default); limited to 4 to 32.
int GetStartupTaskThreadCount(int requested, unsigned hardwareThreads);

// The threading switch, bound to the tweakable "Threading.EnableTaskThreads".
extern bool g_EnableTaskThreads;
