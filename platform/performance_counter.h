// The high-resolution performance counter and the system time of day in 100-nanosecond ticks.
#pragma once

#include <cstdint>

// Current reading of the monotonic high-resolution counter. False when the system has none.
bool QueryPerformanceCounterValue(std::int64_t* value);

// Counts per second of that counter. False when the system has none.
bool QueryPerformanceFrequencyValue(std::int64_t* frequency);

// The current system (wall-clock) time in 100-nanosecond ticks since 1970-01-01 UTC, the base of
// absolute wake-up times for timed waits.
std::int64_t GetSystemTimeTicks();
