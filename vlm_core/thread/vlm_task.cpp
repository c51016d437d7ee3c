/*
 * Runs jobs on two pools of worker threads and lets callers wait for them through handles. A job's
 * item moves from queued to running to done; the queue, the worker and the handle each hold a
 * reference, so it outlives whichever lets go first. Workers take items from the front of the
 * queue, but a waiter may pull a still queued item out and run it itself, and the pool's mutex
 * decides who gets it. With no workers, or with the switch off, jobs run inside the call that adds
 * them. Worker counts are changed by starting or joining threads at the end of a pool's list.
 */
#include "vlm_core/thread/vlm_task.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "vlm_core/console_command.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_command_line.h"
#include "vlm_core/vlm_log.h"

bool g_EnableTaskThreads = true;

namespace
{

constexpr int kMinStartupTaskThreads = 4;
constexpr int kMaxStartupTaskThreads = 32;
constexpr unsigned kAssumedHardwareThreads = 4;
constexpr size_t kThreadNameBytes = 128;
const char* const kTaskThreadCountUsage = "Use Threading.TaskThreadCount [count].";

int g_TaskThreadCount = 0;

// Read by nothing in this program, but part of the tweakables developers see.
float g_ParallelForSmallEqualSized = 2.0f;
float g_ParallelForBigEqualSized = 2.0f;
float g_ParallelForSmallDifferentSized = 20.0f;
float g_ParallelForBigDifferentSized = 20.0f;

// A queued job and its handle, not yet handed to anyone to run.
CVlmPtr<CTask> MakeTask(CTaskPool& pool, const STaskItem::Function& function, CVlmPtr<STaskItem>& itemRef)
{
    // Acquire gives a recycled item or null. A recycled one still carries its last job's function,
    // done state and signalled event, so all three are set again before the item is shared; a
    // stale signal would let a waiter return before the new job ran.
    STaskItem* item = STaskItem::Acquire();
    if (!item)
        item = new STaskItem;
    item->function = function;
    item->state.store(TASK_STATE_QUEUED, std::memory_order_release);
    item->doneEvent.Reset();
    itemRef = item;

    CTask* task = CTask::Acquire();
    if (!task)
        task = new CTask;
    CVlmPtr<CTask> taskRef(task);
    task->Init(itemRef, &pool);
    return taskRef;
}

CVlmPtr<CTask> AddTask(CTaskPool& pool, const STaskItem::Function& function)
{
    CVlmPtr<STaskItem> item;
    CVlmPtr<CTask> task = MakeTask(pool, function, item);
    // Submit may run the job before it returns, so the handle can already be done when the caller
    // gets it.
    pool.Submit(item);
    return task;
}

// The body of a job's own thread; the argument is a reference to the job, let go at the end.
void* RunOwnThreadTask(void* argument)
{
    // The argument is a heap-allocated reference that now belongs to this thread. It keeps the
    // item alive through Run even when the caller has dropped its handle.
    CVlmPtr<STaskItem>* item = static_cast<CVlmPtr<STaskItem>*>(argument);
    SetCurrentThreadName("Long Task (own thread)");
    (*item)->Run();
    delete item;
    return nullptr;
}

// A leading decimal integer, 0 when the text has none; limited to the range of int.
int LeadingInt(const CString& text)
{
    // strtoll stops at its own limits on overflow, so an overlong number ends at INT_MAX or
    // INT_MIN instead of wrapping. "12abc" gives 12.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

SConsoleCommandResult TaskThreadCountCommand(const ConsoleArguments& arguments)
{
    SConsoleCommandResult result;
    if (arguments.size() > 1)
    {
        result.output = kTaskThreadCountUsage;
        return result;
    }
    if (arguments.size() == 1)
    {
        const int count = LeadingInt(arguments[0]);
        // Zero is also what text without a number gives, so only a real "0" passes: "abc" prints
        // the usage. "-1" is not zero and goes through, selecting the default count.
        if (count == 0 && !arguments[0].IsAllDigits())
        {
            result.output = kTaskThreadCountUsage;
            return result;
        }
        SetTaskThreadCount(count);
    }
    result.success = true;
    result.output = std::to_string(GetTaskThreadCount());
    return result;
}

// The initializer runs the lambda during static initialization, which registers the tweakables and
// the command without a call from elsewhere; the bool itself carries no information.
const bool g_TaskRegistrations = []
{
    RegisterTweakableBool("Threading.EnableTaskThreads", &g_EnableTaskThreads);
    RegisterTweakableFloat("ParallelFor.SmallEqualSized", &g_ParallelForSmallEqualSized);
    RegisterTweakableFloat("ParallelFor.BigEqualSized", &g_ParallelForBigEqualSized);
    RegisterTweakableFloat("ParallelFor.SmallDifferentSized", &g_ParallelForSmallDifferentSized);
    RegisterTweakableFloat("ParallelFor.BigDifferentSized", &g_ParallelForBigDifferentSized);

    SConsoleCommandDesc desc;
    desc.name = "Threading.TaskThreadCount";
    desc.help = "Set or get the number of task threads";
    desc.callback = &TaskThreadCountCommand;
    desc.argumentCount = 1;
    desc.argumentDescriptions[0] = "The number of task threads";
    RegisterConsoleCommand(desc);

    // The pools exist from start-up on, before any worker does.
    GetShortTaskPool();
    GetLongTaskPool();
    return true;
}();

} // namespace

void STaskItem::Run()
{
    state.store(TASK_STATE_RUNNING, std::memory_order_release);
    // A job without a function would end the program; it is reported and counts as done.
    if (function.empty())
        VLM_LOG_ERROR("A task without a function was added; nothing to run");
    else
        function();
    // The state is set before the signal, so whoever is woken already sees the job as done. The
    // release store pairs with the acquire loads in Wait and IsDone, which makes the job's writes
    // visible to the waiter. The caller of Run must hold a reference, since the event is still
    // touched after the state says done.
    state.store(TASK_STATE_DONE, std::memory_order_release);
    doneEvent.Signal();
}

void CTask::Init(const CVlmPtr<STaskItem>& item, CTaskPool* pool)
{
    m_Item = item;
    m_Pool = pool;
}

void CTask::Wait()
{
    if (!m_Item)
        return;
    // Running the queued job here lets a worker wait for another job of its own pool without
    // needing a free worker to take it. If the job was already taken, the event is what ends the
    // wait.
    RunIfQueued();
    if (m_Item->state.load(std::memory_order_acquire) != TASK_STATE_DONE)
        m_Item->doneEvent.Wait();
}

bool CTask::WaitFor(std::chrono::milliseconds timeout)
{
    // IsDone is true for a handle without an item, so the event is reached only through a valid
    // pointer.
    return IsDone() || m_Item->doneEvent.WaitFor(timeout);
}

void CTask::WaitInSlices(const boost::function<void()>& whileWaiting, std::chrono::milliseconds interval)
{
    if (whileWaiting)
        while (!WaitFor(interval))
            whileWaiting();
    // After the loop the job is done and this returns at once. Without a callback the loop is
    // skipped and this is the whole wait, which may then run a queued job on the calling thread.
    Wait();
}

bool CTask::RunIfQueued()
{
    return m_Item && m_Pool->RunIfQueued(m_Item.Get());
}

bool CTask::IsDone() const
{
    return !m_Item || m_Item->state.load(std::memory_order_acquire) == TASK_STATE_DONE;
}

CTaskPool::~CTaskPool()
{
    // The workers use the pool's mutex, condition and queue, so they must be joined before those
    // members are destroyed.
    StopTaskThreads(*this, m_Threads.GetSize());
    m_Queue.clear();
}

void CTaskPool::Submit(const CVlmPtr<STaskItem>& item)
{
    if (g_EnableTaskThreads && GetThreadCount() > 0)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Queue.push_back(item);
        }
        m_Condition.notify_one();
        return;
    }
    item->Run();
}

bool CTaskPool::RunIfQueued(STaskItem* item)
{
    // This first look needs no lock and spares the common case of a job already taken. The state
    // is checked again under the mutex, because a worker may take the item in between.
    if (item->state.load(std::memory_order_acquire) != TASK_STATE_QUEUED)
        return false;
    CVlmPtr<STaskItem> taken;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (item->state.load(std::memory_order_acquire) != TASK_STATE_QUEUED)
            return false;
        auto queued = std::find_if(m_Queue.begin(), m_Queue.end(),
                                   [item](const CVlmPtr<STaskItem>& entry) { return entry.Get() == item; });
        // An item that runs on a thread of its own is marked queued but was never in this queue.
        // Returning false makes its waiter block on the event instead of running the job.
        if (queued == m_Queue.end())
            return false;
        // The queue's reference moves to this function, keeping the item alive while it runs. The
        // state changes under the same lock as the removal, so no other thread can take the job as
        // well.
        taken = std::move(*queued);
        m_Queue.erase(queued);
        item->state.store(TASK_STATE_RUNNING, std::memory_order_release);
    }
    taken->Run();
    return true;
}

std::vector<CString> CTaskPool::GetThreadNames() const
{
    std::vector<CString> names;
    for (const CTaskThread* worker : m_Threads)
        names.push_back(worker->name);
    return names;
}

void* CTaskPool::WorkerMain(void* argument)
{
    CTaskThread* worker = static_cast<CTaskThread*>(argument);
    CTaskPool& pool = *worker->pool;
    SetCurrentThreadName(worker->name.c_str());
    for (;;)
    {
        CVlmPtr<STaskItem> item;
        {
            std::unique_lock<std::mutex> lock(pool.m_Mutex);
            // A worker asked to stop still empties the queue first.
            while (pool.m_Queue.empty())
            {
                if (worker->state.load(std::memory_order_acquire) != CTaskThread::STATE_RUNNING)
                    return nullptr;
                pool.m_Condition.wait(lock);
            }
            // Jobs leave in the order they were added. The lock is released before the job runs,
            // so other workers can take jobs and the job itself may add more.
            item = std::move(pool.m_Queue.front());
            pool.m_Queue.erase(pool.m_Queue.begin());
            item->state.store(TASK_STATE_RUNNING, std::memory_order_release);
        }
        item->Run();
    }
}

CTaskPool& GetShortTaskPool()
{
    static CTaskPool pool("Short Task");
    return pool;
}

CTaskPool& GetLongTaskPool()
{
    static CTaskPool pool("Long Task");
    return pool;
}

CVlmPtr<CTask> AddShortTask(const STaskItem::Function& function)
{
    return AddTask(GetShortTaskPool(), function);
}

CVlmPtr<CTask> AddLongTask(const STaskItem::Function& function)
{
    return AddTask(GetLongTaskPool(), function);
}

CVlmPtr<CTask> AddLongTaskOffCaller(const STaskItem::Function& function)
{
    CTaskPool& pool = GetLongTaskPool();
    if (g_EnableTaskThreads && pool.GetThreadCount() > 0)
        return AddTask(pool, function);
    // Never in the pool's queue, so no waiter takes it to run on its own thread.
    CVlmPtr<STaskItem> item;
    CVlmPtr<CTask> task = MakeTask(pool, function, item);
    // The new thread gets a reference of its own, separate from the handle's, because this
    // function may return before the job starts.
    CVlmPtr<STaskItem>* held = new CVlmPtr<STaskItem>(item);
    try
    {
        std::thread* thread = StartThread(&RunOwnThreadTask, held);
        // The job's end is told by its handle; the thread ends right after it.
        thread->detach();
        delete thread;
    }
    catch (const std::system_error& error)
    {
        // The thread never started, so nobody else will free its reference.
        delete held;
        VLM_LOG_ERROR("No thread could be made for a long task (%s); it runs on the calling thread",
                      error.what());
        item->Run();
    }
    return task;
}

int GetDefaultTaskThreadCount(unsigned hardwareThreads)
{
    // On 8 hardware threads this gives 7, with an unknown count 3, and on a single one 0.
    return static_cast<int>(hardwareThreads == 0 ? kAssumedHardwareThreads : hardwareThreads) - 1;
}

int GetStartupTaskThreadCount(int requested, unsigned hardwareThreads)
{
    const int count = requested < 0 ? GetDefaultTaskThreadCount(hardwareThreads) : requested;
    // The limits also apply to an explicit request: 2 becomes 4 and 100 becomes 32.
    return std::clamp(count, kMinStartupTaskThreads, kMaxStartupTaskThreads);
}

void InitTaskThreads()
{
    // A negative count stands for the default, so a missing command-line value and a negative one
    // act alike.
    int requested = -1;
    CString value;
    if (g_commandLine && g_commandLine->GetCommandLineValue("taskthreads", value))
        requested = LeadingInt(value);
    CreateTaskThreads(requested);
}

bool CreateTaskThreads(int count)
{
    const unsigned hardwareThreads = std::thread::hardware_concurrency();
    // The default is resolved here as well so that the log can show the wanted count beside the
    // limited one.
    const int requested = count < 0 ? GetDefaultTaskThreadCount(hardwareThreads) : count;
    const int threads = GetStartupTaskThreadCount(requested, hardwareThreads);
    VLM_LOG_DEBUG(" Creating %d (%d) task threads", threads, requested);
    g_TaskThreadCount = threads;
    if (StartTaskThreads(GetShortTaskPool(), threads) < threads)
        VLM_LOG_DEBUG(" Failed creating short tasks");
    if (StartTaskThreads(GetLongTaskPool(), threads) < threads)
        VLM_LOG_DEBUG(" Failed creating long tasks");
    return true;
}

void SetTaskThreadCount(int count)
{
    // Unlike at start-up no limits apply here: 0 stops every worker, after which new jobs run
    // inline.
    if (count < 0)
        count = GetDefaultTaskThreadCount(std::thread::hardware_concurrency());
    for (CTaskPool* pool : {&GetShortTaskPool(), &GetLongTaskPool()})
    {
        // Each pool is compared with its own count, since a failed thread start can leave the two
        // different.
        const int current = pool->GetThreadCount();
        if (count > current)
            StartTaskThreads(*pool, count - current);
        else if (count < current)
            StopTaskThreads(*pool, current - count);
    }
    g_TaskThreadCount = std::min(GetShortTaskPool().GetThreadCount(), GetLongTaskPool().GetThreadCount());
}

int StartTaskThreads(CTaskPool& pool, int count)
{
    for (int i = 0; i < count; ++i)
    {
        char name[kThreadNameBytes];
        // The number only grows, so names are not reused: after "Short Task 6" is stopped, the
        // next worker is "Short Task 7".
        std::snprintf(name, sizeof(name), "%s %d", pool.m_Name.c_str(), pool.m_NextThreadNumber++);
        auto* worker = new CTaskThread;
        worker->pool = &pool;
        worker->name = name;
        // The system running out of threads ends the request, not the program.
        try
        {
            // The pool and the name must be set before this, as the new thread reads them right
            // away.
            worker->thread = StartThread(&CTaskPool::WorkerMain, worker);
        }
        catch (const std::system_error&)
        {
            worker->thread = nullptr;
        }
        if (!worker->thread)
        {
            VLM_LOG_ERROR("Failed to start task thread '%s'", name);
            delete worker;
            return i;
        }
        // A worker is listed only once its thread exists, so stopping can join every entry without
        // a null check.
        pool.m_Threads.Add(worker);
        pool.m_ThreadCount.store(pool.m_Threads.GetSize(), std::memory_order_release);
    }
    // A worker may still hold the item of its last job when the next job is added: with one item
    // cached per worker and one more, a steady stream of jobs takes none from the heap.
    STaskItem::FillCache(pool.GetThreadCount() + 1);
    return count;
}

void StopTaskThreads(CTaskPool& pool, int count)
{
    // With 8 workers and a count of 3, first is 5 and the workers at 5, 6 and 7 go. A count above
    // the size stops them all.
    count = std::clamp(count, 0, pool.m_Threads.GetSize());
    const int first = pool.m_Threads.GetSize() - count;
    // New tasks run inline from here on, so none is queued that no worker would take.
    pool.m_ThreadCount.store(first, std::memory_order_release);
    for (int i = first; i < pool.m_Threads.GetSize(); ++i)
        pool.m_Threads[i]->state.store(CTaskThread::STATE_STOPPING, std::memory_order_release);
    {
        // A worker checks its state and starts to wait under this mutex. Taking it means the
        // worker has either seen the stop or is already waiting and gets the wake-up. All are
        // woken because a single notification could reach a worker that is meant to stay.
        std::lock_guard<std::mutex> lock(pool.m_Mutex);
        pool.m_Condition.notify_all();
    }
    for (int i = pool.m_Threads.GetSize() - 1; i >= first; --i)
    {
        CTaskThread* worker = pool.m_Threads[i];
        // The join lasts until the worker has finished its job and found the queue empty, so a job
        // running on one of these workers must not make this call.
        if (worker->thread->joinable())
            worker->thread->join();
        delete worker->thread;
        delete worker;
    }
    pool.m_Threads.Resize(first);
}

int GetTaskThreadCount()
{
    return g_TaskThreadCount;
}
