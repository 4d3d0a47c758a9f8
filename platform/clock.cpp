// Local date and time from the system clock, or the fixed time of a test's host object.
#include "platform/clock.h"

#include <ctime>

#include "platform/host.h"

namespace zeb::host {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March here, so the leap day ends the year and January and February
    // belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 first; yoe then stays
    // in 0-399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0: 29 February gives (153 * 11 + 2) / 5 + 29 - 1 = 365.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, through the same March-based year; the last line moves January
// and February back into the calendar year.
void civil_from_days(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

// Rounds toward minus infinity where plain division rounds toward zero: floor_div(-1, 12) is -1,
// not 0. b must not be 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

local_time from_tm(const struct tm& tm) {
    local_time t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.weekday = tm.tm_wday;
    t.yearday = tm.tm_yday;
    return t;
}

}  // namespace

local_time make_local_time(int year, int month, int day, int hour, int minute, int second) {
    // Parts out of range carry over as mktime would (day 0 is the last day
    // of the month before, second 60 the next minute).
    int64_t months = int64_t(year) * 12 + (month - 1);
    // Month 13 of 2024 makes 24300 months, which is year 2025, month 1.
    int64_t y = floor_div(months, 12);
    int64_t m = months - y * 12 + 1;
    // The day is added to the first of the month as a plain count, so day 0 or 32 needs no case of
    // its own.
    int64_t seconds = (days_from_civil(y, m, 1) + (day - 1)) * 86400 + int64_t(hour) * 3600 +
                      int64_t(minute) * 60 + second;
    // Flooring keeps rest within 0-86399 before 1970 too.
    int64_t days = floor_div(seconds, 86400);
    int64_t rest = seconds - days * 86400;
    local_time t;
    civil_from_days(days, t.year, t.month, t.day);
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    // The second modulo lifts the negative remainder of days before 1970 into 0-6.
    t.weekday = int(((days + 4) % 7 + 7) % 7);   // 1970-01-01 was a Thursday
    t.yearday = int(days - days_from_civil(t.year, 1, 1));
    return t;
}

local_time now(const system& sys) {
    if (sys.fixed_clock) return *sys.fixed_clock;
    time_t t = time(nullptr);
    struct tm tm {};
    localtime_r(&t, &tm);
    return from_tm(tm);
}

// A fixed clock is read as local time in the process's time zone; tm_isdst of -1 leaves it to
// mktime to decide on daylight saving.
int64_t unix_now(const system& sys) {
    if (const auto& fixed = sys.fixed_clock) {
        struct tm tm {};
        tm.tm_year = fixed->year - 1900;
        tm.tm_mon = fixed->month - 1;
        tm.tm_mday = fixed->day;
        tm.tm_hour = fixed->hour;
        tm.tm_min = fixed->minute;
        tm.tm_sec = fixed->second;
        tm.tm_isdst = -1;
        return int64_t(mktime(&tm));
    }
    return int64_t(time(nullptr));
}

void set_clock(system& sys, std::optional<local_time> fixed) {
    if (fixed)
        sys.fixed_clock = make_local_time(fixed->year, fixed->month, fixed->day, fixed->hour, fixed->minute,
                                          fixed->second);
    else
        sys.fixed_clock.reset();
}

}  // namespace zeb::host
