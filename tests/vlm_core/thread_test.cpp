/*
 * Checks thread names and sequence numbers, a thread class that calls its function again until it
 * returns false or the object is destroyed, an event that stays signalled until it is reset, and a
 * plain thread starter. The naming tests work on short-lived threads and read the captured results
 * after the join. The thread-class tests poll an atomic counter before the object leaves its
 * scope, because destruction asks for a stop and then joins. Where something must not happen, a
 * test sleeps briefly and then looks at a counter.
 */
#include "vlm_core/thread/vlm_thread.h"

#include "platform/os_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
// Runs f on a fresh thread and waits for it, so each test sees an unused thread record.
template <typename F>
void OnNewThread(F f)
{
    // The join ends before this returns, so results written through captured references can be
    // read without a lock.
    std::thread(f).join();
}

// Gives a test a thread with a chosen name. The constructor fills the inherited m_name, so the
// name is in place before Start is called.
class CNamedThread : public CVlmThread
{
public:
    explicit CNamedThread(const char* name) { m_name = name; }
};
} // namespace

TEST(ThreadNames, UnnamedThreadHasEmptyName)
{
    // The non-empty start value makes sure that the empty name came from the thread.
    std::string name = "unset";
    OnNewThread([&]() { name = GetCurrentThreadName(); });
    EXPECT_EQ(name, "");
}

TEST(ThreadNames, EngineKeepsTheFullNameWhileTheSystemGetsItCut)
{
    std::string engineName;
    std::string systemName;
    OnNewThread(
        [&]()
        {
            // The name has 19 characters. Linux keeps 15 and a terminator for each thread, which
            // leaves "Long Task Worke".
            SetCurrentThreadName("Long Task Worker 31");
            engineName = GetCurrentThreadName();
            systemName = GetOsThreadName();
        });
    EXPECT_EQ(engineName, "Long Task Worker 31");
    EXPECT_EQ(systemName, "Long Task Worke");
}

TEST(ThreadNames, MainThreadIsTheOneThatNamedItselfSo)
{
    std::string name;
    std::string systemName;
    // Each flag starts as the opposite of what is expected, so a thread that did not report would
    // fail the test.
    bool mainOnMain = false;
    bool mainOnOther = true;
    bool mainOnLaterThread = true;
    OnNewThread(
        [&]()
        {
            SetMainThreadName();
            name = GetCurrentThreadName();
            systemName = GetOsThreadName();
            mainOnMain = IsMainThread();
            // The inner thread runs while the outer one waits in the join, so both are alive and
            // have different thread ids.
            OnNewThread([&]() { mainOnOther = IsMainThread(); });
        });
    // The thread that named itself main has ended by now. A later thread must not take over its
    // role, even if the system reuses the thread id.
    OnNewThread([&]() { mainOnLaterThread = IsMainThread(); });
    EXPECT_EQ(name, "Main Thread");
    EXPECT_EQ(systemName, "Main Thread");
    EXPECT_TRUE(mainOnMain);
    EXPECT_FALSE(mainOnOther);
    EXPECT_FALSE(mainOnLaterThread);
}

TEST(ThreadNames, EveryThreadGetsItsOwnSequenceNumber)
{
    std::vector<std::uint32_t> numbers;
    for (int i = 0; i < 4; ++i)
    {
        OnNewThread([&]() { numbers.push_back(GetThreadLocalInfo().sequenceNumber); });
    }
    for (std::size_t i = 1; i < numbers.size(); ++i)
    {
        // Asks for growth and not for steps of one, so numbers taken by other threads in between
        // do no harm.
        EXPECT_GT(numbers[i], numbers[i - 1]);
    }
}

TEST(VlmThread, FunctionReturningFalseRunsOnceUnderTheThreadsName)
{
    struct SState
    {
        std::atomic<int> calls{0};
        std::string name;
    } state;
    {
        CNamedThread thread("Render Thread");
        thread.Start(
            [](void* argument)
            {
                SState* s = static_cast<SState*>(argument);
                // The name is written before the counter goes up, and the test goes on only after
                // it has seen the counter change, so the plain string needs no lock.
                s->name = GetCurrentThreadName();
                ++s->calls;
                return false;
            },
            &state);
        // Destroying the object asks for a stop, which would keep a call from starting at all.
        while (state.calls == 0)
        {
            std::this_thread::yield();
        }
        // Gives a wrong second call time to happen. Without the pause, the stop from the
        // destructor could hide it.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state.calls, 1);
    EXPECT_EQ(state.name, "Render Thread");
}

TEST(VlmThread, DestructorStopsAFunctionThatKeepsGoing)
{
    std::atomic<int> calls{0};
    {
        CNamedThread thread("Spinner");
        thread.Start(
            [](void* argument)
            {
                ++*static_cast<std::atomic<int>*>(argument);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            },
            &calls);
        while (calls < 3)
        {
            std::this_thread::yield();
        }
    }
    // The destructor has run at the end of the block above. A thread still alive would add up to
    // about twenty calls during the next sleep, at one millisecond each.
    const int afterJoin = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(afterJoin, 3);
    EXPECT_EQ(calls, afterJoin);
}

TEST(VlmThread, SecondStartKeepsTheRunningThread)
{
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    auto count = [](void* argument)
    {
        ++*static_cast<std::atomic<int>*>(argument);
        return false;
    };
    {
        CNamedThread thread("Twice");
        thread.Start(count, &first);
        // The first function may already have returned false at this point. The second start is
        // expected to be ignored in that case too.
        thread.Start(count, &second);
        while (first == 0)
        {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(VlmThread, NeverStartedThreadIsDestroyedQuietly)
{
    CNamedThread thread("Idle");
    // The end of the scope is part of the test: destruction must not hang or fail when there is no
    // thread to join.
    EXPECT_EQ(thread.GetName(), "Idle");
}

TEST(VlmEvent, WaitOnSignalledEventReturnsAtOnce)
{
    CVlmEvent event;
    event.Signal();
    event.Wait();
    // The second wait returns only if the first one left the signal set. An event that reset
    // itself would block here for good.
    event.Wait();
}

TEST(VlmEvent, OneSignalWakesEveryWaiterAndResetArmsItAgain)
{
    CVlmEvent event;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
    {
        waiters.emplace_back(
            [&]()
            {
                event.Wait();
                ++woken;
            });
    }
    // Gives both waiters time to reach Wait. A late one does not upset the next check, since
    // nothing has been signalled yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken, 0);
    event.Signal();
    for (std::thread& t : waiters)
    {
        t.join();
    }
    EXPECT_EQ(woken, 2);

    // Both waiters are joined before the reset, so neither can miss the signal and stay blocked.
    event.Reset();
    std::thread late(
        [&]()
        {
            event.Wait();
            ++woken;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken, 2);
    event.Signal();
    late.join();
    EXPECT_EQ(woken, 3);
}

TEST(VlmEvent, TimedWaitEndsAtTheTimeUnsignalledAndAtTheSignalSignalled)
{
    CVlmEvent event;
    EXPECT_FALSE(event.WaitFor(std::chrono::milliseconds(20)));
    // The signal may come before or during the wait below. Both orders pass, because the event
    // keeps its state.
    std::thread signaller([&] { event.Signal(); });
    // Long enough never to run out first: the signal ends the wait.
    EXPECT_TRUE(event.WaitFor(std::chrono::minutes(1)));
    signaller.join();
    EXPECT_TRUE(event.WaitFor(std::chrono::milliseconds(0)));
}

TEST(StartThread, RunsTheFunctionWithItsArgument)
{
    int value = 0;
    std::thread* thread = StartThread(
        [](void* argument) -> void*
        {
            *static_cast<int*>(argument) = 42;
            return nullptr;
        },
        &value);
    // The caller owns the returned thread and has to join it before the delete, since destroying a
    // joinable std::thread ends the program.
    thread->join();
    delete thread;
    EXPECT_EQ(value, 42);
}
