/*
 * Scales the performance counter to nanoseconds for a stopwatch, and turns relative timeouts into
 * absolute system times. The stopwatch keeps finished stretches as seconds and adds the running
 * stretch only when it is read.
 */
#include "vlm_core/vlm_clock.h"

#include "platform/performance_counter.h"

#include <algorithm>

namespace
{
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;
constexpr std::int64_t kNanosecondsPerTick = 100;
constexpr std::int64_t kLongestTimeoutMilliseconds = 100LL * 366 * 24 * 3600 * 1000;

std::int64_t ReadFrequency()
{
    std::int64_t frequency = 0;
    if (!QueryPerformanceFrequencyValue(&frequency) || frequency <= 0)
    {
        // Without a counter frequency nothing can be scaled; treat the counter as nanoseconds.
        frequency = kNanosecondsPerSecond;
    }
    return frequency;
}

// The performance counter scaled to nanoseconds.
std::int64_t GetMonotonicNanoseconds()
{
    const std::int64_t counter = GetPerformanceCounter();
    const std::int64_t frequency = GetPerformanceFrequency();
    // Whole seconds and the remainder are scaled apart so that the product cannot overflow.
    const std::int64_t seconds = counter / frequency;
    const std::int64_t remainder = counter % frequency;
    // At 10,000,000 counts per second, a counter of 25,000,000 gives 2 whole seconds and a
    // remainder of 5,000,000, together 2,500,000,000 ns.
    return seconds * kNanosecondsPerSecond + remainder * kNanosecondsPerSecond / frequency;
}
} // namespace

std::int64_t GetPerformanceFrequency()
{
    // The static is initialised once, so later calls reuse the same frequency.
    static const std::int64_t frequency = ReadFrequency();
    return frequency;
}

std::int64_t GetPerformanceCounter()
{
    GetPerformanceFrequency();
    std::int64_t value = 0;
    QueryPerformanceCounterValue(&value);
    return value;
}

void CHighPerformanceClock::Start()
{
    // A second Start while running must not move m_startTime, or the time since the first would be
    // lost.
    if (m_stopped)
    {
        m_stopped = false;
        m_startTime = GetMonotonicNanoseconds();
    }
}

void CHighPerformanceClock::Reset()
{
    m_stopped = true;
    m_accumulatedTime = 0.0;
}

void CHighPerformanceClock::Stop()
{
    // GetTime has to run before m_stopped is set, since a stopped clock returns only the old
    // accumulated time. Stopping twice changes nothing.
    m_accumulatedTime = GetTime();
    m_stopped = true;
}

void CHighPerformanceClock::Resume()
{
    Start();
}

double CHighPerformanceClock::GetTime()
{
    if (m_stopped)
    {
        return m_accumulatedTime;
    }
    const std::int64_t elapsed = GetMonotonicNanoseconds() - m_startTime;
    return m_accumulatedTime + static_cast<double>(elapsed) / static_cast<double>(kNanosecondsPerSecond);
}

bool CHighPerformanceClock::IsRunning()
{
    return !m_stopped;
}

SAbsoluteTime GetAbsoluteTimeout(std::int64_t milliseconds)
{
    SAbsoluteTime result;
    if (milliseconds <= 0)
    {
        return result;
    }
    milliseconds = std::min(milliseconds, kLongestTimeoutMilliseconds);
    const std::int64_t total =
        GetSystemTimeTicks() * kNanosecondsPerTick + milliseconds * kNanosecondsPerMillisecond;
    // A total of 5,250,000,000 ns splits into 5 seconds and 250,000,000 nanoseconds.
    result.seconds = total / kNanosecondsPerSecond;
    result.nanoseconds = static_cast<std::int32_t>(total % kNanosecondsPerSecond);
    return result;
}
