// The wait of the login and the social connect: run the library's results every 5 ms until the
// awaited answer came or the time is up, on a clock that tests can replace.
#pragma once

#include "platform/vorn_api/vorn_api.h"

#include <boost/function.hpp>

constexpr int kVornWaitPassMilliseconds = 5;

// Seconds of the steady clock, and the pause between two passes.
struct SVornWaitClock
{
    double (*now)();
    void (*sleep)(int milliseconds);
};

// Null puts back the steady clock and a real sleep.
void SetVornWaitClock(const SVornWaitClock* clock);

// While keepWaiting() holds and fewer than limit seconds have passed: VORN_RunCallbacks (handle),
// then a pause of 5 ms. Returns the seconds passed.
double RunVornCallbacksWhile(VORN_Handle handle, double limit, const boost::function<bool()>& keepWaiting);
