/*
 * Exercises the task queue of the render thread: posting order, posts made from the thread itself,
 * and what stopping does to queued and late tasks. Submit returns a task that can be waited on,
 * and the tests read what tasks wrote only after a Wait or a join, which orders the accesses. Each
 * test starts and stops a thread of its own.
 */
#include "vlm_gfx2/gfx_render_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST(GfxRenderThreadTest, PostsFromFourThreadsRunInEachThreadsOrder)
{
    CGfxRenderThread renderThread;
    renderThread.Start();
    constexpr int kThreads = 4;
    constexpr int kTasks = 500;
    // Written on the render thread only, read after the last task is done.
    std::vector<int> seen[kThreads];
    std::vector<CVlmPtr<CGfxTask>> last(kThreads);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
    {
        posters.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kTasks; ++i)
                    last[t] = renderThread.Submit([&seen, t, i] { seen[t].push_back(i); });
            });
    }
    // The posters are joined first, because they are still writing the last array until then.
    for (std::thread& poster : posters)
        poster.join();
    // Tasks of one poster run in the order posted, so waiting for its last one covers the 499
    // before it.
    for (CVlmPtr<CGfxTask>& task : last)
        task->Wait();
    for (int t = 0; t < kThreads; ++t)
    {
        ASSERT_EQ(seen[t].size(), size_t(kTasks)) << t;
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(seen[t][i], i) << t;
    }
    renderThread.Stop();
}

TEST(GfxRenderThreadTest, TheThreadIsNamedAndPostsFromItRunAtOnce)
{
    CGfxRenderThread renderThread;
    renderThread.Start();
    CString name;
    bool innerDoneAtOnce = false;
    bool isRenderThread = false;
    CVlmPtr<CGfxTask> task = renderThread.Submit(
        [&]
        {
            name = GetCurrentThreadName();
            isRenderThread = CGfxRenderThread::IsRenderThread();
            bool ran = false;
            // A post from the render thread has to run in place. Were it queued, the Wait below
            // would block the very thread that should run it.
            CVlmPtr<CGfxTask> inner = renderThread.Submit([&ran] { ran = true; });
            innerDoneAtOnce = ran && inner->IsDone();
            inner->Wait();
        });
    task->Wait();
    EXPECT_TRUE(task->IsDone());
    EXPECT_EQ(name, "Render Thread");
    EXPECT_TRUE(isRenderThread);
    EXPECT_FALSE(CGfxRenderThread::IsRenderThread());
    EXPECT_TRUE(innerDoneAtOnce);
    renderThread.Stop();
}

TEST(GfxRenderThreadTest, StopRunsWhatWasQueuedAndLaterPostsDoNotHang)
{
    CGfxRenderThread renderThread;
    renderThread.Start();
    CVlmEvent release;
    std::atomic<int> ran{0};
    // Keeps the thread busy, so the five tasks below pile up behind it.
    CVlmPtr<CGfxTask> blocker = renderThread.Submit([&] { release.Wait(); });
    std::vector<CVlmPtr<CGfxTask>> queued;
    for (int i = 0; i < 5; ++i)
        queued.push_back(renderThread.Submit([&] { ++ran; }));
    // Stop waits for the queue to drain, which needs the signal sent below, so it runs on another
    // thread. Whichever of the two comes first, the five tasks must run.
    std::thread stopper([&] { renderThread.Stop(); });
    release.Signal();
    stopper.join();
    EXPECT_FALSE(renderThread.IsRunning());
    EXPECT_EQ(ran.load(), 5);
    for (CVlmPtr<CGfxTask>& task : queued)
        task->Wait();

    // After the stop a task is marked done without being run, so waiting for it returns.
    bool lateRan = false;
    CVlmPtr<CGfxTask> late = renderThread.Submit([&] { lateRan = true; });
    late->Wait();
    EXPECT_TRUE(late->IsDone());
    EXPECT_FALSE(lateRan);
}

TEST(GfxRenderThreadTest, StopWakesAnIdleThread)
{
    CGfxRenderThread renderThread;
    renderThread.Start();
    // Once this empty task is done the queue holds nothing, so Stop has to wake a thread that is
    // waiting for work.
    renderThread.Submit(GfxTaskFunction())->Wait();
    renderThread.Stop();
    EXPECT_FALSE(renderThread.IsRunning());
}

} // namespace
