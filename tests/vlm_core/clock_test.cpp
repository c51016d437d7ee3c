/*
 * Checks the stopwatch, the raw performance counter and the conversion of a wait in milliseconds
 * to an absolute system time. The stopwatch tests sleep for real and mostly assert lower bounds,
 * because a sleep may last longer than asked but not shorter. The timeout tests read the system
 * clock themselves and compare the result with it.
 */
#include "vlm_core/vlm_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
void SleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::int64_t SystemNowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

TEST(HighPerformanceClock, NewClockIsStoppedAtZero)
{
    CHighPerformanceClock clock;
    EXPECT_FALSE(clock.IsRunning());
    EXPECT_EQ(clock.GetTime(), 0.0);
}

TEST(HighPerformanceClock, StopKeepsTheReadingAndStartContinuesFromIt)
{
    CHighPerformanceClock clock;
    clock.Start();
    EXPECT_TRUE(clock.IsRunning());
    SleepSeconds(0.05);
    clock.Stop();
    EXPECT_FALSE(clock.IsRunning());
    const double first = clock.GetTime();
    EXPECT_GE(first, 0.05);

    // A stopped clock does not move.
    SleepSeconds(0.02);
    // Reading must not change the stored time either, hence the second look.
    EXPECT_EQ(clock.GetTime(), first);
    EXPECT_EQ(clock.GetTime(), first);

    clock.Resume();
    SleepSeconds(0.03);
    const double second = clock.GetTime();
    EXPECT_GE(second, first + 0.03);
    // The time stopped in between is not counted.
    EXPECT_LT(second, first + 0.03 + 0.5);
}

TEST(HighPerformanceClock, StartOnARunningClockDoesNotRestartIt)
{
    CHighPerformanceClock clock;
    clock.Start();
    SleepSeconds(0.03);
    clock.Start();
    // Had the second Start() begun anew, the reading would be close to zero.
    EXPECT_GE(clock.GetTime(), 0.03);
}

TEST(HighPerformanceClock, ResetThenStartReadsFromZero)
{
    CHighPerformanceClock clock;
    clock.Start();
    SleepSeconds(0.05);
    clock.Reset();
    EXPECT_FALSE(clock.IsRunning());
    EXPECT_EQ(clock.GetTime(), 0.0);
    clock.Start();
    // The earlier run lasted at least 0.05 s, so a smaller reading proves that it was dropped.
    EXPECT_LT(clock.GetTime(), 0.05);
}

TEST(PerformanceCounter, NeverGoesBackwards)
{
    EXPECT_GT(GetPerformanceFrequency(), 0);
    std::int64_t previous = GetPerformanceCounter();
    for (int i = 0; i < 1000; ++i)
    {
        const std::int64_t now = GetPerformanceCounter();
        // Equal readings are allowed, as two calls may fall into the same tick.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(AbsoluteTimeout, NothingForZeroOrLess)
{
    // INT64_MIN covers the extreme negative wait; the cast gives all list elements one type, which
    // the braced list needs.
    for (std::int64_t ms : {0LL, -1LL, -1500LL, static_cast<long long>(INT64_MIN)})
    {
        const SAbsoluteTime t = GetAbsoluteTimeout(ms);
        EXPECT_EQ(t.seconds, 0) << ms;
        EXPECT_EQ(t.nanoseconds, 0) << ms;
    }
}

TEST(AbsoluteTimeout, LiesThatFarAfterTheSystemTime)
{
    for (std::int64_t ms : {1LL, 1500LL, 86400000LL})
    {
        // Reading the clock on both sides of the call brackets the unknown moment at which it took
        // its own reading.
        const std::int64_t before = SystemNowNanoseconds();
        const SAbsoluteTime t = GetAbsoluteTimeout(ms);
        const std::int64_t after = SystemNowNanoseconds();
        EXPECT_GE(t.nanoseconds, 0) << ms;
        EXPECT_LT(t.nanoseconds, 1000000000) << ms;
        // Joins both parts into nanoseconds again. A wait of 1500 ms must add 1500 * 1000000 = 1.5
        // billion of them, with any full second carried into the seconds part.
        const std::int64_t wake = t.seconds * 1000000000 + t.nanoseconds;
        // The system clock is read in 100 ns ticks, so the result may lie up to one tick early.
        EXPECT_GE(wake, before + ms * 1000000 - 100) << ms;
        EXPECT_LE(wake, after + ms * 1000000) << ms;
    }
}

TEST(AbsoluteTimeout, HugeWaitsDoNotOverflow)
{
    // This many milliseconds turned into nanoseconds would not fit in 64 bits; a wrapped result
    // could land in the past or go negative.
    const SAbsoluteTime t = GetAbsoluteTimeout(INT64_MAX);
    EXPECT_GT(t.seconds, SystemNowNanoseconds() / 1000000000);
    EXPECT_GE(t.nanoseconds, 0);
}
