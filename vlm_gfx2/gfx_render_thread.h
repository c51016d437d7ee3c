// The render thread "Render Thread" with its first-in-first-out task queue, the task handles
// CGfxTask with their pooled items, the posting entry points and the presentation hand-shake.
#pragma once

#include "vlm_core/thread/vlm_thread.h"
#include "vlm_core/vlm_ref_counted.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <boost/function.hpp>

class CGfxRenderContext;
class CGfxSwapChain;

constexpr const char* kRenderThreadName = "Render Thread";
// Task handles and task items each keep at most this many released objects for reuse.
constexpr int kGfxTaskPoolSize = 64;

using GfxTaskFunction = boost::function<void()>;
using GfxRenderContextTaskFunction = boost::function<void(CGfxRenderContext*)>;

// One queued piece of work and the event that tells it is done.
class CGfxTaskItem : public CVlmRefCountedCached<CGfxTaskItem, kGfxTaskPoolSize>
{
public:
    void OnReleaseToCache() { m_function.clear(); }

    GfxTaskFunction m_function;
    CVlmEvent m_event;
    std::atomic<bool> m_done{false};
};

// The handle of a posted task.
class CGfxTask : public CVlmRefCountedCached<CGfxTask, kGfxTaskPoolSize>
{
public:
    void OnReleaseToCache() { m_item.Reset(); }

    // True when the task ran (a task run at once has no item).
    bool IsDone() const;
    // Returns once the task ran. Never call it on the render thread for a queued task.
    void Wait();

    CVlmPtr<CGfxTaskItem> m_item;
};

class CGfxRenderThread : public CVlmThread
{
public:
    CGfxRenderThread();
    // Stops the thread; items still queued are released without running.
    ~CGfxRenderThread();

    void Start();
    // Runs what is still queued, then ends and joins the thread. Tasks posted afterwards are
    // marked done without running, so nobody waits for them forever.
    void Stop();

    // Runs the function at once on the render thread itself, otherwise queues it.
    CVlmPtr<CGfxTask> Submit(const GfxTaskFunction& function);

    // One pass of the thread loop: runs the next task, waiting for one; false once stopped and
    // drained, which ends the thread.
    bool RunOne();

    // Runs the function in the thread's order and returns once it ran: queued and waited for while
    // the thread takes tasks; once it takes no more (stopping, stopped, never started), on the
    // calling thread as soon as no task of the thread is left to run.
    void RunInOrder(const GfxTaskFunction& function);

    bool IsRunning() const { return m_running; }
    // False from Stop on, until the next Start.
    bool IsAccepting();
    static bool IsRenderThread();

private:
    static bool ThreadProcedure(void* self);
    // Under the queue mutex: gives the task an item with the function and queues it; false, with
    // the item marked done, once the thread takes no more.
    bool Enqueue(CGfxTask* task, const GfxTaskFunction& function);
    void RunItem(CGfxTaskItem* item);

    std::mutex m_queueMutex;
    std::condition_variable m_queueCondition;
    // Signalled whenever the thread finished a task after Stop.
    std::condition_variable m_idleCondition;
    std::deque<CGfxTaskItem*> m_queue;
    std::atomic<bool> m_running{false};
    // Both under the queue mutex. Stop sets m_quit and clears m_accepting: later posts are not
    // queued.
    bool m_quit = false;
    bool m_accepting = true;
    // Under the queue mutex: Start ran and Stop did not; the thread has not ended; a task taken
    // from the queue still runs.
    bool m_started = false;
    bool m_threadAlive = false;
    bool m_runningTask = false;
};

// Submit on the gfx system's render thread; marked done without running when there is none.
CVlmPtr<CGfxTask> PostRenderThreadTask(const GfxTaskFunction& function);
// Runs the function in the render thread's order and returns once it ran: posted to the running
// render thread and waited for, or at once on the render thread itself or while none runs, when no
// frame can read what it changes.
void RunInRenderThreadOrder(const GfxTaskFunction& function);
// The function is called with the render thread's render context, read when the task runs.
CVlmPtr<CGfxTask> PostRenderContextTask(const GfxRenderContextTaskFunction& function);

// Presents the swap chain on the calling thread while the render thread holds it between Begin and
// End; returns the swap chain's Present result. One presenting thread at a time.
bool PresentSwapChain(CGfxSwapChain* swapChain);
