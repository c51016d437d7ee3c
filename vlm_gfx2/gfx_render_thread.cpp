/*
 * Runs posted functions one after another on a dedicated thread. Submit wraps a function in an
 * item, Enqueue puts it on the mutex-guarded queue, and RunOne takes it off and marks it done,
 * which wakes whoever waits on the task handle. Calls made on the render thread itself bypass the
 * queue, because waiting there would block the thread that has to do the work. Presentation uses
 * the same queue to park the render thread between Begin and End while the caller presents.
 */
#include "vlm_gfx2/gfx_render_thread.h"

#include "vlm_core/vlm_log.h"
#include "vlm_gfx2/gfx_interfaces.h"
#include "vlm_gfx2/gfx_master_context.h"
#include "vlm_gfx2/gfx_render_context.h"

#include <boost/bind/bind.hpp>

namespace
{

thread_local bool t_isRenderThread = false;

CGfxTask* AcquireTask()
{
    CGfxTask* task = CGfxTask::Acquire();
    return task ? task : new CGfxTask;
}

CGfxTaskItem* AcquireItem()
{
    CGfxTaskItem* item = CGfxTaskItem::Acquire();
    return item ? item : new CGfxTaskItem;
}

// The flag is stored before the signal, so a woken waiter finds it set. Release pairs with the
// acquire in IsDone, which makes the task's writes visible to a thread that reads true.
void MarkDone(CGfxTaskItem* item)
{
    item->m_done.store(true, std::memory_order_release);
    item->m_event.Signal();
}

} // namespace

bool CGfxTask::IsDone() const
{
    return !m_item || m_item->m_done.load(std::memory_order_acquire);
}

void CGfxTask::Wait()
{
    if (!IsDone())
        m_item->m_event.Wait();
}

CGfxRenderThread::CGfxRenderThread()
{
    m_name = kRenderThreadName;
}

CGfxRenderThread::~CGfxRenderThread()
{
    Stop();
    // Stop has drained a started thread's queue, so what is left here was posted without a Start.
    // Marking it done frees its waiters.
    for (CGfxTaskItem* item : m_queue)
    {
        MarkDone(item);
        item->Release();
    }
    m_queue.clear();
}

void CGfxRenderThread::Start()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_quit = false;
        m_accepting = true;
        m_started = true;
        // Set before the thread exists, so a RunInOrder that follows an early Stop still waits for
        // the thread to drain.
        m_threadAlive = true;
    }
    CVlmThread::Start(&CGfxRenderThread::ThreadProcedure, this);
    m_running = true;
    // The flag is thread_local, so a task has to set it on the new thread; an assignment here
    // would mark the caller.
    Submit([]() { t_isRenderThread = true; });
}

void CGfxRenderThread::Stop()
{
    {
        // Under the mutex, so a thread about to wait sees the flag.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_quit = true;
        m_accepting = false;
        m_started = false;
        m_queueCondition.notify_all();
    }
    if (m_thread)
    {
        // Joined without the mutex, which RunOne needs to drain the queue.
        m_thread->join();
        delete m_thread;
        m_thread = nullptr;
    }
    m_running = false;
}

CVlmPtr<CGfxTask> CGfxRenderThread::Submit(const GfxTaskFunction& function)
{
    CVlmPtr<CGfxTask> task(AcquireTask());
    if (t_isRenderThread)
    {
        if (function)
            function();
        // The handle has no item, so it already counts as done.
        return task;
    }
    std::unique_lock<std::mutex> lock(m_queueMutex);
    if (!Enqueue(task.Get(), function))
    {
        lock.unlock();
        VLM_LOG_ERROR("The render thread has stopped; a task posted to it is dropped.");
    }
    return task;
}

bool CGfxRenderThread::Enqueue(CGfxTask* task, const GfxTaskFunction& function)
{
    CGfxTaskItem* item = AcquireItem();
    item->m_function = function;
    // A pooled item may still carry the done flag and signal of its previous use.
    item->m_done.store(false, std::memory_order_relaxed);
    item->m_event.Reset();
    task->m_item = item;
    if (!m_accepting)
    {
        MarkDone(item);
        return false;
    }
    // This reference belongs to the queue; RunItem or the destructor drops it. The task's own
    // reference keeps the event alive for waiters.
    item->AddRef();
    m_queue.push_back(item);
    m_queueCondition.notify_one();
    return true;
}

bool CGfxRenderThread::RunOne()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queueCondition.wait(lock, [this]() { return !m_queue.empty() || m_quit; });
    // A stop ends the thread only once the queue is empty, so nothing posted before it waits forever.
    if (m_queue.empty())
    {
        m_threadAlive = false;
        m_idleCondition.notify_all();
        return false;
    }
    CGfxTaskItem* item = m_queue.front();
    m_queue.pop_front();
    // Set in the same locked section as the pop, otherwise RunInOrder could see an empty queue
    // while this item has yet to run.
    m_runningTask = true;
    lock.unlock();
    RunItem(item);
    lock.lock();
    m_runningTask = false;
    // RunInOrder waits for idleness only after a Stop, so no notification is needed while tasks
    // are accepted.
    if (!m_accepting)
        m_idleCondition.notify_all();
    return true;
}

void CGfxRenderThread::RunInOrder(const GfxTaskFunction& function)
{
    if (t_isRenderThread)
    {
        function();
        return;
    }
    std::unique_lock<std::mutex> lock(m_queueMutex);
    if (m_started)
    {
        const CVlmPtr<CGfxTask> task(AcquireTask());
        Enqueue(task.Get(), function);
        lock.unlock();
        task->Wait();
        return;
    }
    // What the thread still runs may read what the function changes.
    m_idleCondition.wait(lock, [this] { return !m_threadAlive || (m_queue.empty() && !m_runningTask); });
    // Unlocked first, so the function may itself post tasks without deadlocking on the mutex.
    lock.unlock();
    function();
}

bool CGfxRenderThread::IsAccepting()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_accepting;
}

void CGfxRenderThread::RunItem(CGfxTaskItem* item)
{
    if (item->m_function)
        item->m_function();
    MarkDone(item);
    item->Release();
}

bool CGfxRenderThread::IsRenderThread()
{
    return t_isRenderThread;
}

bool CGfxRenderThread::ThreadProcedure(void* self)
{
    return static_cast<CGfxRenderThread*>(self)->RunOne();
}

CVlmPtr<CGfxTask> PostRenderThreadTask(const GfxTaskFunction& function)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
    {
        VLM_LOG_ERROR("No gfx system; a render-thread task is dropped.");
        return CVlmPtr<CGfxTask>(AcquireTask());
    }
    return gfx->GetRenderThread().Submit(function);
}

static void CallWithThreadRenderContext(const GfxRenderContextTaskFunction& function)
{
    function(CGfxRenderContext::GetThreadRenderContext());
}

void RunInRenderThreadOrder(const GfxTaskFunction& function)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    if (!gfx)
    {
        function();
        return;
    }
    gfx->GetRenderThread().RunInOrder(function);
}

CVlmPtr<CGfxTask> PostRenderContextTask(const GfxRenderContextTaskFunction& function)
{
    return PostRenderThreadTask(boost::bind(&CallWithThreadRenderContext, function));
}

namespace
{

// One pair of events serves all presentations, so two at once would take each other's signals.
CVlmEvent s_begunEvent;
CVlmEvent s_presentedEvent;

void HoldSwapChainWhilePresenting(CGfxSwapChain* swapChain)
{
    swapChain->Begin();
    s_begunEvent.Signal();
    s_presentedEvent.Wait();
    swapChain->End();
    if (CGfxRenderContext* context = CGfxRenderContext::GetThreadRenderContext())
        context->ResetState();
    // Resources released during the frame are destroyed here, so memory does not grow per frame.
    if (CGfxMasterContext* gfx = CGfxMasterContext::Get())
        gfx->EndFrame();
}

} // namespace

bool PresentSwapChain(CGfxSwapChain* swapChain)
{
    CGfxMasterContext* gfx = CGfxMasterContext::Get();
    // On the render thread the hand-shake would wait for itself.
    if (!swapChain || !gfx || !gfx->GetRenderThread().IsRunning() || CGfxRenderThread::IsRenderThread())
    {
        VLM_LOG_ERROR(
            "Cannot present: no swap chain, no running render thread, or called on the render thread.");
        return false;
    }
    // Reset before posting; a later reset could erase the task's signal and leave the wait below
    // hanging.
    s_begunEvent.Reset();
    s_presentedEvent.Reset();
    CVlmPtr<CGfxTask> task = PostRenderThreadTask(boost::bind(&HoldSwapChainWhilePresenting, swapChain));
    s_begunEvent.Wait();
    const bool presented = swapChain->Present();
    s_presentedEvent.Signal();
    // Waits until End and the frame clean-up have run, so the next presentation cannot reset the
    // events under this task.
    task->Wait();
    return presented;
}
