/*
 * Exercises the short and long task pools: who runs a task, that it runs once, and what happens
 * when workers are missing, busy or stopped. CGate keeps workers inside a task and CArrivals tells
 * when they have got there, so the tests can bring about a full pool without guessing at timing.
 * The worker count and g_EnableTaskThreads are shared by the whole process, and the fixture resets
 * both after each test. Later tests cover worker names, the console command, the startup option
 * and the tweakables.
 */
#include "vlm_core/thread/vlm_task.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"

#include "vlm_core/console_command.h"
#include "vlm_core/thread/vlm_thread.h"
#include "vlm_core/tweakable.h"
#include "vlm_core/vlm_command_line.h"

namespace
{

// Holds workers inside a task until opened.
class CGate
{
public:
    // Notifies under the lock: the waiter may destroy the gate as soon as it gets through.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Condition.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Once open, the gate stays open, so a task arriving later passes at once. The condition
        // also guards against waking without a notification.
        m_Condition.wait(lock, [this] { return m_Open; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    bool m_Open = false;
};

// Counts arrivals and lets a waiter block until a number has arrived.
class CArrivals
{
public:
    void Arrive()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Count;
        // Waiters may be after different counts, so all are woken and each checks its own.
        m_Condition.notify_all();
    }
    void WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Compares with >= because more than the wanted number may have arrived before the waiter
        // looks.
        m_Condition.wait(lock, [&] { return m_Count >= count; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Condition;
    int m_Count = 0;
};

// Returns the process to no workers and the switch on, whatever a test has set. TearDown runs
// after the locals of the test body are gone, so a test has to wait itself for tasks that use its
// locals by reference.
class TaskTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetTaskThreadCount(0);
        g_EnableTaskThreads = true;
    }
};

TEST_F(TaskTest, WaitedTaskWithEveryWorkerBusyRunsOnceOnTheWaiter)
{
    SetTaskThreadCount(2);
    CGate gate;
    CArrivals busy;
    std::vector<CVlmPtr<CTask>> blockers;
    for (int i = 0; i < 2; ++i)
        blockers.push_back(AddLongTask(
            [&]
            {
                busy.Arrive();
                gate.Pass();
            }));
    // Without this a worker might still be free and pick up the task below, and the check on the
    // thread would fail by chance.
    busy.WaitFor(2);

    std::atomic<int> runs{0};
    std::thread::id ranOn;
    CVlmPtr<CTask> task = AddLongTask(
        [&]
        {
            ranOn = std::this_thread::get_id();
            ++runs;
        });
    // Both workers are stuck at the gate, which opens further down, so Wait can return only by
    // running the queued task on this thread.
    task->Wait();
    EXPECT_TRUE(task->IsDone());
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    gate.Open();
    for (CVlmPtr<CTask>& blocker : blockers)
        blocker->Wait();
    // If the task run by the waiter were still in the queue, a worker would run it a second time
    // before stopping, and the count below would be 2.
    SetTaskThreadCount(0); // drains whatever is left
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(TaskTest, TimedWaitLeavesAQueuedTaskToTheWorkersAndTellsWhenItHasRun)
{
    SetTaskThreadCount(1);
    CGate gate;
    CArrivals busy;
    CVlmPtr<CTask> blocker = AddLongTask(
        [&]
        {
            busy.Arrive();
            gate.Pass();
        });
    // The single worker is now held, so the next task cannot start before the gate opens.
    busy.WaitFor(1);

    std::thread::id ranOn;
    CVlmPtr<CTask> task = AddLongTask([&] { ranOn = std::this_thread::get_id(); });
    // Queued behind the busy worker: the waiter gives up after its slice and leaves the task queued.
    EXPECT_FALSE(task->WaitFor(std::chrono::milliseconds(20)));
    EXPECT_FALSE(task->IsDone());
    gate.Open();
    // The minute is an upper limit for slow machines; the call returns as soon as the task has
    // run.
    EXPECT_TRUE(task->WaitFor(std::chrono::minutes(1)));
    EXPECT_TRUE(task->IsDone());
    // Unlike Wait, the timed wait did not take the task over: a worker ran it.
    EXPECT_NE(ranOn, std::this_thread::get_id());
    // For a finished task even a zero timeout gives true, so this can serve as a poll.
    EXPECT_TRUE(task->WaitFor(std::chrono::milliseconds(0)));
    blocker->Wait();
}

TEST_F(TaskTest, ManyWaitersRaceTheWorkersAndEveryTaskRunsOnce)
{
    SetTaskThreadCount(3);
    constexpr int kTasks = 400;
    // Sized once here, since atomics cannot be moved and the vector could not grow later.
    std::vector<std::atomic<int>> runs(kTasks);
    std::vector<CVlmPtr<CTask>> tasks;
    for (int i = 0; i < kTasks; ++i)
        tasks.push_back(AddShortTask([&runs, i] { ++runs[i]; }));
    // Starts with the task added last, so the caller may still find tasks queued and run them
    // while the three workers take others. Whoever gets a task first, its counter has to end at 1.
    for (int i = kTasks - 1; i >= 0; --i)
        tasks[i]->Wait();
    for (int i = 0; i < kTasks; ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;
}

TEST_F(TaskTest, WithoutWorkersOrWithTheSwitchOffTasksRunInline)
{
    SetTaskThreadCount(0);
    EXPECT_EQ(GetTaskThreadCount(), 0);
    std::thread::id ranOn;
    CVlmPtr<CTask> task = AddLongTask([&] { ranOn = std::this_thread::get_id(); });
    // Without workers the task has already run when AddLongTask returns, so the Wait below has
    // nothing left to do.
    EXPECT_TRUE(task->IsDone());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    task->Wait();

    SetTaskThreadCount(2);
    g_EnableTaskThreads = false;
    // Cleared so that the check below cannot pass on the id stored by the first task.
    ranOn = {};
    task = AddShortTask([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_TRUE(task->IsDone());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(TaskTest, AJobOffTheCallerNeverRunsOnItAndIsWaitedForInSlices)
{
    // Wherever the job runs, the caller keeps being called back between slices of its wait, which
    // is what lets it answer its windows; the callback is what lets the job end here.
    struct Case
    {
        const char* what;
        int workers;
        bool threadsOn;
    };
    // The last two rows are the conditions under which AddLongTask runs a task inline. Here some
    // other thread still has to run the job.
    const Case cases[] = {
        {"on a worker of the pool", 2, true},
        {"without workers", 0, true},
        {"with the threading switch off", 2, false},
    };
    for (const Case& c : cases)
    {
        SetTaskThreadCount(c.workers);
        g_EnableTaskThreads = c.threadsOn;
        CGate gate;
        std::thread::id ranOn;
        std::string ranOnName;
        // If the job ran inside this call it would hang at the gate, because the gate is opened by
        // the callback further down.
        CVlmPtr<CTask> task = AddLongTaskOffCaller(
            [&]
            {
                gate.Pass();
                ranOn = std::this_thread::get_id();
                ranOnName = GetCurrentThreadName();
            });
        int slices = 0;
        task->WaitInSlices(
            [&]
            {
                EXPECT_FALSE(task->IsDone()) << c.what;
                // The gate opens at the third callback, so the wait has to come back to the caller
                // at least three times. More calls may follow before the job ends, hence the >=
                // check below.
                if (++slices == 3)
                    gate.Open();
            },
            std::chrono::milliseconds(5));
        EXPECT_TRUE(task->IsDone()) << c.what;
        EXPECT_GE(slices, 3) << c.what;
        EXPECT_NE(ranOn, std::this_thread::get_id()) << c.what;
        // The thread bears the long task name even in the rows where no pool worker can take the
        // job.
        EXPECT_EQ(ranOnName.rfind("Long Task", 0), 0u) << c.what << ": " << ranOnName;
        // Each row sets up its own worker count and switch, so both go back to the fixture's state
        // first.
        g_EnableTaskThreads = true;
        SetTaskThreadCount(0);
    }
}

TEST_F(TaskTest, DroppingTheHandleDoesNotCancelAndTheHandleIsReused)
{
    SetTaskThreadCount(1);
    CGate gate;
    CArrivals done;
    // Occupies the one worker, so the task whose handle is dropped is still waiting when the next
    // one is added.
    CVlmPtr<CTask> blocker = AddShortTask([&] { gate.Pass(); });
    CTask* dropped = nullptr;
    {
        CVlmPtr<CTask> handle = AddShortTask([&] { done.Arrive(); });
        // Kept for comparing addresses; it is not dereferenced once the handle is gone.
        dropped = handle.Get();
    }
    CVlmPtr<CTask> next = AddShortTask([] {});
    // The handle object is reused while the work of the dropped task is still pending, so that
    // work cannot depend on the object.
    EXPECT_EQ(next.Get(), dropped);
    gate.Open();
    done.WaitFor(1); // the dropped task still runs on the worker
    next->Wait();
}

TEST_F(TaskTest, StoppingWorkersRunsTheQueuedTasksFirst)
{
    SetTaskThreadCount(1);
    CGate gate;
    std::atomic<int> runs{0};
    // Holds the only worker so that the ten tasks pile up in the queue behind it.
    AddLongTask([&] { gate.Pass(); });
    for (int i = 0; i < 10; ++i)
        AddLongTask([&] { ++runs; }); // handles dropped at once
    // StopTaskThreads waits for the worker, which waits at the gate, so the gate has to be opened
    // from another thread. The delay gives the stop time to begin while the queue is still full.
    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gate.Open();
        });
    StopTaskThreads(GetLongTaskPool(), 1);
    opener.join();
    // The handles are gone, so the counter is the one sign that the tasks ran. Work dropped at the
    // stop would leave it below 10.
    EXPECT_EQ(runs.load(), 10);
    EXPECT_EQ(GetLongTaskPool().GetThreadCount(), 0);
}

TEST_F(TaskTest, WorkersAreNamedAfterTheirPoolAndKeepNumberingAfterARestart)
{
    // Numbers continue from earlier workers of the process, so they are read relative to the first.
    const auto number = [](const CString& name, const char* pool)
    {
        const CString prefix = CString(pool) + " ";
        EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0) << name;
        return std::atoi(name.c_str() + prefix.size());
    };
    SetTaskThreadCount(7);
    std::vector<CString> names = GetShortTaskPool().GetThreadNames();
    ASSERT_EQ(names.size(), 7u);
    const int first = number(names[0], "Short Task");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(number(names[i], "Short Task"), first + i);
    const std::vector<CString> longNames = GetLongTaskPool().GetThreadNames();
    // Both numbers come from the long pool, so the difference holds whatever number that pool
    // started with.
    EXPECT_EQ(number(longNames[3], "Long Task"), number(longNames[0], "Long Task") + 3);

    // Stops the seven workers before starting two new ones. Their numbers go on at first + 7 and
    // first + 8 rather than beginning again.
    SetTaskThreadCount(0);
    SetTaskThreadCount(2);
    names = GetShortTaskPool().GetThreadNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(number(names[0], "Short Task"), first + 7);
    EXPECT_EQ(number(names[1], "Short Task"), first + 8);

    CGate gate;
    CArrivals busy;
    std::mutex namesMutex;
    std::vector<CString> seen;
    std::vector<CVlmPtr<CTask>> tasks;
    for (int i = 0; i < 2; ++i)
        tasks.push_back(AddShortTask(
            [&]
            {
                {
                    // Both workers add to the same vector, so each has to hold the lock. The inner
                    // block releases it before the worker stops at the gate.
                    std::lock_guard<std::mutex> lock(namesMutex);
                    seen.emplace_back(GetCurrentThreadName());
                }
                busy.Arrive();
                gate.Pass();
            }));
    busy.WaitFor(2); // both workers are inside a task, so neither ran on this thread
    gate.Open();
    for (CVlmPtr<CTask>& task : tasks)
        task->Wait();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, names);
}

TEST_F(TaskTest, TaskWithoutAFunctionIsReportedAndDone)
{
    CLogCapture log;
    SetTaskThreadCount(1);
    CVlmPtr<CTask> task = AddShortTask(STaskItem::Function());
    // A task with nothing to run still has to be marked done, or this wait would never return.
    task->Wait();
    EXPECT_TRUE(task->IsDone());
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_ERROR, "without a function"));
}

TEST_F(TaskTest, ThreadCountCommand)
{
    const SConsoleCommand* command = CConsoleCommandRegistry::GetInstance().Find("Threading.TaskThreadCount");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetUsage(), "Threading.TaskThreadCount [The number of task threads]");
    EXPECT_EQ(command->help, "Set or get the number of task threads");
    EXPECT_EQ(command->argumentCount, 1u);

    // The default depends on the machine, so it is worked out here for the row whose expected
    // output is null.
    const CString defaultCount =
        CString(std::to_string(GetDefaultTaskThreadCount(std::thread::hardware_concurrency())));
    struct Case
    {
        ConsoleArguments arguments;
        bool success;
        const char* output; // null: the default count
    };
    // The rows build on each other: the call without arguments reports the 3 set by the row
    // before. Text starting with digits is read up to the first other character, so "5x" sets 5,
    // while "abc" is refused. An empty argument counts as 0, and -1 asks for the default.
    const Case cases[] = {
        {{"3"}, true, "3"},
        {{}, true, "3"},
        {{"abc"}, false, "Use Threading.TaskThreadCount [count]."},
        {{"2", "3"}, false, "Use Threading.TaskThreadCount [count]."},
        {{"5x"}, true, "5"},
        {{"00"}, true, "0"},
        {{""}, true, "0"},
        {{"-1"}, true, nullptr},
    };
    for (const Case& c : cases)
    {
        const SConsoleCommandResult result = command->callback(c.arguments);
        const CString expected = c.output ? CString(c.output) : defaultCount;
        EXPECT_EQ(result.success, c.success) << expected;
        EXPECT_EQ(result.output, expected);
    }
    // The command sets both pools, so their counts have to agree after the last row.
    EXPECT_EQ(GetShortTaskPool().GetThreadCount(), GetLongTaskPool().GetThreadCount());
}

TEST_F(TaskTest, StartupCountComesFromHardwareOrOptionWithinFourToThirtyTwo)
{
    struct Case
    {
        int requested;
        unsigned hardware;
        int threads;
    };
    // A request of -1 takes one less than the hardware threads: 8 gives 7, 2 gives 1 and is raised
    // to 4, 64 gives 63 and is cut to 32. Explicit requests are held to the same range, so 0
    // becomes 4 and 100 becomes 32.
    const Case cases[] = {{-1, 8, 7}, {-1, 2, 4}, {-1, 0, 4}, {-1, 64, 32},
                          {0, 8, 4},  {2, 8, 4},  {5, 8, 5},  {100, 8, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(GetStartupTaskThreadCount(c.requested, c.hardware), c.threads)
            << c.requested << " " << c.hardware;
    // The default itself is not held to that range. Zero, which hardware_concurrency returns when
    // it cannot tell, gives 3.
    EXPECT_EQ(GetDefaultTaskThreadCount(2), 1);
    EXPECT_EQ(GetDefaultTaskThreadCount(0), 3);
}

TEST_F(TaskTest, InitReadsTheTaskThreadsOption)
{
    // argv takes pointers to writable characters, so these are arrays and not string literals.
    char program[] = "tollbeck";
    char option[] = "-taskthreads=6";
    char* argv[] = {program, option};
    CLogCapture log;
    // InitTaskThreads reads the option from the command line, which therefore has to exist first.
    // It is deleted again below so that it does not carry over into other tests.
    ASSERT_TRUE(CreateCommandLine(2, argv));
    InitTaskThreads();
    EXPECT_TRUE(log.Contains(LOG_CHANNEL_DEBUG, " Creating 6 (6) task threads"));
    DeleteCommandLine();
    EXPECT_EQ(GetTaskThreadCount(), 6);
    EXPECT_EQ(GetShortTaskPool().GetThreadCount(), 6);
    EXPECT_EQ(GetLongTaskPool().GetThreadCount(), 6);
}

TEST_F(TaskTest, SwitchIsATweakable)
{
    const int index = FindTweakableIndex(GetTweakables(), "Threading.EnableTaskThreads");
    // Stops the test here if the name is missing, because the index is used as a subscript next.
    ASSERT_GE(index, 0);
    // Setting the tweakable by text changes the global switch itself; TearDown turns it back on.
    GetTweakables()[index]->SetFromText("0");
    EXPECT_FALSE(g_EnableTaskThreads);
    for (const char* name : {"ParallelFor.SmallEqualSized", "ParallelFor.BigEqualSized",
                             "ParallelFor.SmallDifferentSized", "ParallelFor.BigDifferentSized"})
        EXPECT_GE(FindTweakableIndex(GetTweakables(), name), 0) << name;
}

} // namespace
