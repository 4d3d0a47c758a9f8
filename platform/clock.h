// The one source of local date and time, read through the host object. Tests
// fix the host object's clock; the program reads the system clock
// (end-to-end tests may run it under faketime).
#pragma once

#include <cstdint>
#include <optional>

namespace zeb::host {

struct local_time {
    int year = 1980;     // four digits
    int month = 1;       // 1-12
    int day = 1;         // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 2;     // 0 Sunday .. 6 Saturday
    int yearday = 0;     // 0-365
};

struct system;

local_time now(const system& sys);
int64_t unix_now(const system& sys);

// Fixes the host object's clock at the given local time (weekday and yearday
// are worked out); nullopt returns to the system clock.
void set_clock(system& sys, std::optional<local_time> fixed);


// Builds a local_time from its date and time parts, with weekday and
// yearday filled in. Parts out of range carry over as mktime would (day 0
// is the last day of the month before).
local_time make_local_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace zeb::host
