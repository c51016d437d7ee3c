/*
 * Gives local time along two paths: the library's conversion for ordinary use, and plain
 * arithmetic with a stored offset for a process that has crashed. PrepareBareLocalTime has to run
 * beforehand, because until then the stored offset is 0 and the bare path yields universal time.
 */
#include "platform/local_time.h"

#include <cstdint>
#include <time.h>

void GetLocalTimeNow(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &out);
}

namespace
{
long g_utcOffsetSeconds = 0;
} // namespace

void PrepareBareLocalTime()
{
    std::tm local;
    GetLocalTimeNow(local);
    g_utcOffsetSeconds = local.tm_gmtoff;
}

void GetLocalTimeBare(std::tm& out)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    LocalTimeOfInstant(int64_t(now.tv_sec), g_utcOffsetSeconds, out);
}

void LocalTimeOfInstant(int64_t secondsSinceEpoch, long utcOffsetSeconds, std::tm& out)
{
    const int64_t seconds = secondsSinceEpoch + utcOffsetSeconds;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds toward zero, so one second before 1970 gives day 0 and rest -1; this turns
    // it into day -1, 23:59:59.
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian, eras of 400 years).
    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // The computed year starts in March, so January and February belong to the next civil year.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    out = std::tm();
    out.tm_year = int(year - 1900);
    out.tm_mon = int(month - 1);
    out.tm_mday = int(day);
    out.tm_hour = int(rest / 3600);
    out.tm_min = int(rest % 3600 / 60);
    out.tm_sec = int(rest % 60);
    // Day 0 gives 11 % 7 = 4, a Thursday; the 11 keeps the sum positive for days before 1970.
    out.tm_wday = int(((days % 7) + 11) % 7);
    out.tm_gmtoff = utcOffsetSeconds;
}
