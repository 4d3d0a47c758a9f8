// Date and time texts and day counts for logs, listings, bulletins, message
// headers and user records. Every routine that takes the host object reads
// the current local time from its clock at the moment of the call.
//
// The day counts give every year 365 days and use the current year's
// February for any year: they are only ever compared with numbers made by
// the same rule.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeb::host {
struct system;
struct local_time;
}

namespace zeb {

struct date_state {
    std::array<uint16_t, 12> month_lengths{};   // February 29 when year % 4 == 0
    int32_t today_number = 0;                    // (year-1980)*365 + months before + day
};

// Filled from the clock at the moment of the call.
date_state make_date_state(const host::system& sys);

// Date order codes: -1/0 month-day-year, 1 month-year-day, 2 day-month-year,
// 3 day-year-month, 4 year-month-day, 5 year-day-month.

// Today as "%02d-%02d-%02d" in the order of the code. Another code gives
// the text of the previous call unchanged.
std::string date_text(const host::system& sys, int code);

// A DOS packed date in the order of the code, year as its last two digits;
// another code gives the previous result unchanged.
std::string file_date_text(int code, uint16_t dos_date);

std::string time_text(const host::system& sys);              // "%02d:%02d"
std::string fts_date_time(const host::system& sys);          // "%02d %s %02d %02d:%02d:%02d"
std::string fts_date_time(const host::local_time& t);         // the same of a time read before
std::string date_digits(const host::system& sys, int code);    // date_text without hyphens
std::string day_month_year_text(int day, int month, int year);   // "%02d %s %02d", "Err" month
const char* month_name(int month);    // "January".."December", "Invalid"
const char* weekday_name(int weekday);// "Sunday".."Saturday" (0-6), "Invalid"
const char* month_abbreviation(int month);  // "Jan".."Dec", "Err"

int current_day(const host::system& sys);
int current_month(const host::system& sys);
int current_year(const host::system& sys);                   // four digits

int day_of_year(const host::system& sys, const std::array<uint16_t, 12>& month_lengths);
int32_t file_age_days(const date_state& state, uint16_t dos_date);   // absolute difference
// today_number minus the date's number: negative for a date after today, so
// that a file dated in the future never counts as old.
int32_t file_age_days_signed(const date_state& state, uint16_t dos_date);
int32_t days_until(const host::system& sys, const date_state& state, int month, int day, int two_digit_year);
std::string day_count_to_date(int base_year, uint32_t count);
std::string date_text_to_mmddyy(std::string_view text);
int32_t days_since_1970(const host::system& sys);
int64_t seconds_since_1970(const host::system& sys);
// The same of a time read before (a message's, taken when it was posted).
int32_t days_since_1970(const host::local_time& t);
int64_t seconds_since_1970(const host::local_time& t);

// DOS packed dates and times from and to their parts.
uint16_t dos_date(int year, int month, int day);
uint16_t dos_time(int hour, int minute, int second);
inline int dos_date_year(uint16_t d) { return (d >> 9) + 1980; }
inline int dos_date_month(uint16_t d) { return (d >> 5) & 0x0F; }
inline int dos_date_day(uint16_t d) { return d & 0x1F; }
inline int dos_time_hour(uint16_t t) { return t >> 11; }
inline int dos_time_minute(uint16_t t) { return (t >> 5) & 0x3F; }
inline int dos_time_second(uint16_t t) { return (t & 0x1F) * 2; }
uint16_t today_dos_date(const host::system& sys);


}  // namespace zeb
