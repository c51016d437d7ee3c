/*
 * Polls the library until a condition ends or time runs out, on a replaceable clock.
 */
#include "vlm_vorn_wrapper/vorn_wait.h"

#include "vlm_core/vlm_clock.h"

#include <chrono>
#include <thread>

namespace
{
double SteadySeconds()
{
    return static_cast<double>(GetPerformanceCounter()) / static_cast<double>(GetPerformanceFrequency());
}

void RealSleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

constexpr SVornWaitClock kSteadyClock = {SteadySeconds, RealSleep};
SVornWaitClock g_clock = kSteadyClock;
} // namespace

void SetVornWaitClock(const SVornWaitClock* clock)
{
    // The clock is copied, so the caller's struct may go afterwards.
    g_clock = clock ? *clock : kSteadyClock;
}

double RunVornCallbacksWhile(VORN_Handle handle, double limit, const boost::function<bool()>& keepWaiting)
{
    const double start = g_clock.now();
    double elapsed = 0.0;
    // A limit of 0 makes no pass. Time is checked between passes, so the result can exceed the
    // limit slightly.
    while (keepWaiting() && elapsed < limit)
    {
        VORN_RunCallbacks(handle);
        g_clock.sleep(kVornWaitPassMilliseconds);
        elapsed = g_clock.now() - start;
    }
    return elapsed;
}
