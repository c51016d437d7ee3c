/*
 * Compares the fields LocalTimeOfInstant fills with those gmtime_r gives for the instant already
 * moved by the offset. Each instant is tried at each offset, so one row also covers the days and
 * years its neighbours fall in. The trace names the pair that failed, since the checks themselves
 * print bare numbers.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace
{
// The crash's own date arithmetic over fixed instants where a calendar is easily got wrong, at
// offsets on both sides of universal time; the C library's gmtime of the shifted instant is the
// reference.
TEST(LocalTimeOfInstant, AgreesWithTheCalendarAtLeapDaysAndYearEnds)
{
    struct Case
    {
        int64_t instant;
        const char* what;
    };
    const Case cases[] = {
        {0, "1970-01-01 00:00:00"},
        {-1, "1969-12-31 23:59:59, before the epoch"},
        {951782400, "2000-02-29 00:00:00, a leap day of a century divisible by 400"},
        {951868799, "2000-02-29 23:59:59"},
        {946684799, "1999-12-31 23:59:59, a year's last second"},
        {946684800, "2000-01-01 00:00:00"},
        {1582934400, "2020-02-29 00:00:00"},
        {1583020800, "2020-03-01 00:00:00"},
        {4107542399, "2100-02-28 23:59:59, no leap day in 2100"},
        {4107542400, "2100-03-01 00:00:00"},
        {1557396900, "2019-05-09 10:15:00"},
        {1609459199, "2020-12-31 23:59:59, the last day of a leap year"},
        {-2208988800, "1900-01-01 00:00:00, a century without a leap day"},
    };
    // Seconds east of universal time. The 45 and 30 minute parts reach the minutes field, and
    // either sign can carry the date over a boundary: 951868799 plus 3600 is 2000-03-01 00:59:59.
    const long offsets[] = {0,         3600,      -5 * 3600, 5 * 3600 + 45 * 60, -(3 * 3600 + 30 * 60),
                            14 * 3600, -12 * 3600};
    for (const Case& c : cases)
        for (const long offset : offsets)
        {
            SCOPED_TRACE(std::string(c.what) + " at offset " + std::to_string(offset));
            std::tm ours;
            LocalTimeOfInstant(c.instant, offset, ours);
            // Instant 0 at offset -18000 becomes -18000, which is 1969-12-31 19:00:00.
            const std::time_t shifted = std::time_t(c.instant + offset);
            std::tm reference;
            ASSERT_NE(gmtime_r(&shifted, &reference), nullptr);
            EXPECT_EQ(ours.tm_year, reference.tm_year);
            EXPECT_EQ(ours.tm_mon, reference.tm_mon);
            EXPECT_EQ(ours.tm_mday, reference.tm_mday);
            EXPECT_EQ(ours.tm_hour, reference.tm_hour);
            EXPECT_EQ(ours.tm_min, reference.tm_min);
            EXPECT_EQ(ours.tm_sec, reference.tm_sec);
            EXPECT_EQ(ours.tm_wday, reference.tm_wday);
            // Checked against the offset, because the reference is in universal time and has 0
            // here.
            EXPECT_EQ(ours.tm_gmtoff, offset);
        }
}
} // namespace
