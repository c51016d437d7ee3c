// Stopwatch clocks over the performance counter, and absolute wake-up times for timed waits.
#pragma once

#include <cstdint>

class CClock
{
public:
    virtual ~CClock() = default;
    // Starts the clock if it is not running.
    virtual void Start() = 0;
    // Stops the clock and sets its accumulated time to 0.
    virtual void Reset() = 0;
    // Keeps the current reading as the accumulated time and stops the clock.
    virtual void Stop() = 0;
    // The same as Start.
    virtual void Resume() = 0;
    // Current reading in seconds.
    virtual double GetTime() = 0;
    virtual bool IsRunning() = 0;
};

class CHighPerformanceClock : public CClock
{
public:
    void Start() override;
    void Reset() override;
    void Stop() override;
    void Resume() override;
    double GetTime() override;
    bool IsRunning() override;

private:
    // Nanoseconds of the monotonic clock at the last start.
    std::int64_t m_startTime = 0;
    // Seconds collected before the last stop.
    double m_accumulatedTime = 0.0;
    bool m_stopped = true;
};

// Raw reading of the platform's high-resolution counter; the first call also reads and keeps the
// counter's frequency.
std::int64_t GetPerformanceCounter();

// Counts per second of GetPerformanceCounter.
std::int64_t GetPerformanceFrequency();

struct SAbsoluteTime
{
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;
};

// The system time that lies the given number of milliseconds after now, as a wake-up time for
// sleeps and timed waits; {0, 0} for 0 or fewer milliseconds. Waits longer than a century are
// cut to one, so that the sum cannot overflow.
SAbsoluteTime GetAbsoluteTimeout(std::int64_t milliseconds);
