/*
 * Reads two system clocks as 64-bit integers: the monotonic one in nanoseconds, for measuring
 * intervals, and the real-time one, which can jump when the clock is set, for points in time.
 */
#include "platform/performance_counter.h"

#include <ctime>

namespace
{
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
}

bool QueryPerformanceCounterValue(std::int64_t* value)
{
    timespec now{};
    if (value == nullptr || clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    {
        return false;
    }
    *value = static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return true;
}

bool QueryPerformanceFrequencyValue(std::int64_t* frequency)
{
    if (frequency == nullptr)
    {
        return false;
    }
    // The counter above counts nanoseconds.
    *frequency = kNanosecondsPerSecond;
    return true;
}

std::int64_t GetSystemTimeTicks()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // 2 seconds and 350 nanoseconds give 20000003.
    return static_cast<std::int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}
