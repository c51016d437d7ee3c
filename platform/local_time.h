// The local time of day from the system clock.
#pragma once

#include <ctime>

// Fills out with the current local time (the run-time library's broken-down form).
void GetLocalTimeNow(std::tm& out);
