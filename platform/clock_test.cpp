/*
 * Checks the calendar arithmetic and the fixed clock. make_local_time is compared with the C
 * library over many dates and then given parts out of range, while the last test follows one fixed
 * time through set_clock, now and unix_now and then releases it.
 */
#include "platform/clock.h"
#include "platform/host.h"

#include <gtest/gtest.h>

#include <ctime>

namespace zeb::host {
namespace {

TEST(Clock, MakeLocalTimeAgreesWithTheCLibrary) {
    // Every 37th day from 1970 to 2110, against timegm's own weekday and
    // yearday.
    for (time_t t = 0; t < time_t(4418064000); t += 37 * 86400 + 3661) {
        // UTC is used on the library's side because make_local_time applies no time zone. The
        // extra 3661 seconds a step vary the time of day as well.
        struct tm tm {};
        gmtime_r(&t, &tm);
        local_time lt = make_local_time(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        ASSERT_EQ(lt.weekday, tm.tm_wday) << t;
        ASSERT_EQ(lt.yearday, tm.tm_yday) << t;
        ASSERT_EQ(lt.day, tm.tm_mday) << t;
        ASSERT_EQ(lt.hour, tm.tm_hour) << t;
    }
    local_time leap = make_local_time(2024, 2, 29, 23, 59, 58);
    EXPECT_EQ(leap.weekday, 4);   // a Thursday
    EXPECT_EQ(leap.yearday, 59);
    EXPECT_EQ(make_local_time(1980, 1, 1).weekday, 2);
}

TEST(Clock, OutOfRangePartsCarryOver) {
    local_time t = make_local_time(2023, 12, 32);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    t = make_local_time(2024, 3, 0);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    // Both carries add up: month 13 becomes January 2025, and hour 24 moves the 1st to the 2nd.
    t = make_local_time(2024, 13, 1, 24, 0, 0);
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 2);
    EXPECT_EQ(t.hour, 0);
}

TEST(Clock, TestClockIsFixedUntilReleased) {
    system sys;
    // The yearday is passed as 0, so the 353 expected below shows that set_clock works it out.
    set_clock(sys, local_time{2026, 12, 20, 10, 0, 0, 0, 0});
    local_time t = now(sys);
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.day, 20);
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.weekday, 0);   // a Sunday, worked out
    EXPECT_EQ(t.yearday, 353);
    struct tm tm {};
    time_t u = time_t(unix_now(sys));
    localtime_r(&u, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2026);
    EXPECT_EQ(tm.tm_mday, 20);
    EXPECT_EQ(tm.tm_hour, 10);

    set_clock(sys, std::nullopt);
    EXPECT_GE(now(sys).year, 2024);
    EXPECT_NEAR(double(unix_now(sys)), double(time(nullptr)), 2.0);
}

}  // namespace
}  // namespace zeb::host
