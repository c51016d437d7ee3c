// The local time of day from the system clock.
#pragma once

#include <cstdint>
#include <ctime>

// Fills out with the current local time (the run-time library's broken-down form).
void GetLocalTimeNow(std::tm& out);

// Takes the local time zone's present offset from universal time, for GetLocalTimeBare.
void PrepareBareLocalTime();
// The current local time from the system clock and the offset PrepareBareLocalTime took, with no
// time-zone lookup (that takes a lock): for a crashing process.
void GetLocalTimeBare(std::tm& out);
// The civil date and time (year, month, day, hour, minute, second, weekday) of the instant in
// seconds since 1970 at the offset from universal time, by arithmetic alone; what
// GetLocalTimeBare gives for now.
void LocalTimeOfInstant(int64_t secondsSinceEpoch, long utcOffsetSeconds, std::tm& out);
