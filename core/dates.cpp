// Date and time texts and the 365-day day counts. Each routine reads the
// host clock when it is called, so a long run dates every line correctly.
#include "core/dates.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/host.h"

namespace zeb {

namespace {

const char* const month_names[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const month_abbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const weekday_names[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days before each month in a year without 29 February.
const int days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The year the way every two-digit date text here writes it: years since
// 1900, less 100 once more from 2000 on.
int short_year(int year) {
    int y = year - 1900;
    return y > 99 ? y - 100 : y;
}

// Sum of the lengths of the months from..to-1 (1-based), the bounds held to
// the twelve months so that a damaged date cannot index past the table.
int32_t month_span(const std::array<uint16_t, 12>& lengths, int from, int to) {
    if (from < 1) from = 1;
    if (to > 13) to = 13;
    int32_t sum = 0;
    for (int m = from; m < to; ++m) sum += lengths[size_t(m - 1)];
    return sum;
}

// Writes month, day and year in the order of a date code; false for a code
// that has no order.
bool ordered_date(char* out, size_t size, int code, int month, int day, int year) {
    int a, b, c;
    switch (code) {
        case -1:
        case 0: a = month; b = day; c = year; break;
        case 1: a = month; b = year; c = day; break;
        case 2: a = day; b = month; c = year; break;
        case 3: a = day; b = year; c = month; break;
        case 4: a = year; b = month; c = day; break;
        case 5: a = year; b = day; c = month; break;
        default: return false;
    }
    // The file lines of a list date every entry: two digits each without a
    // format call (the same text as "%02d-%02d-%02d" gives them).
    auto two = [](int v) { return v >= 0 && v <= 99; };
    if (size >= 9 && two(a) && two(b) && two(c)) {
        const int v[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            out[i * 3] = char('0' + v[i] / 10);
            out[i * 3 + 1] = char('0' + v[i] % 10);
            out[i * 3 + 2] = i < 2 ? '-' : '\0';
        }
        return true;
    }
    std::snprintf(out, size, "%02d-%02d-%02d", a, b, c);
    return true;
}

std::array<uint16_t, 12> month_lengths_for(int year) {
    std::array<uint16_t, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year % 4 == 0) lengths[1] = 29;
    return lengths;
}

}  // namespace

date_state make_date_state(const host::system& sys) {
    host::local_time t = host::now(sys);
    date_state state;
    state.month_lengths = month_lengths_for(t.year);
    state.today_number = (t.year - 1980) * 365 + month_span(state.month_lengths, 1, t.month) + t.day;
    return state;
}

std::string date_text(const host::system& sys, int code) {
    // An unknown code repeats the previous text; the run's callers rely on
    // that rather than on an error.
    thread_local std::string last;
    host::local_time t = host::now(sys);
    char buf[48];
    if (ordered_date(buf, sizeof buf, code, t.month, t.day, short_year(t.year))) last = buf;
    return last;
}

std::string file_date_text(int code, uint16_t dos_date_value) {
    thread_local std::string last;
    char buf[48];
    if (ordered_date(buf, sizeof buf, code, dos_date_month(dos_date_value), dos_date_day(dos_date_value),
                     dos_date_year(dos_date_value) % 100))
        last = buf;
    return last;
}

std::string time_text(const host::system& sys) {
    host::local_time t = host::now(sys);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    return buf;
}

std::string fts_date_time(const host::system& sys) { return fts_date_time(host::now(sys)); }

std::string fts_date_time(const host::local_time& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d %s %02d %02d:%02d:%02d", t.day, month_abbreviation(t.month),
                  short_year(t.year), t.hour, t.minute, t.second);
    return buf;
}

std::string date_digits(const host::system& sys, int code) {
    std::string text = date_text(sys, code);
    std::string digits;
    for (char c : text)
        if (c != '-') digits.push_back(c);
    return digits;
}

std::string day_month_year_text(int day, int month, int year) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d %s %02d", day, month_abbreviation(month), year);
    return buf;
}

const char* month_name(int month) { return month >= 1 && month <= 12 ? month_names[month - 1] : "Invalid"; }

const char* weekday_name(int weekday) { return weekday >= 0 && weekday <= 6 ? weekday_names[weekday] : "Invalid"; }

const char* month_abbreviation(int month) {
    return month >= 1 && month <= 12 ? month_abbreviations[month - 1] : "Err";
}

int current_day(const host::system& sys) { return host::now(sys).day; }
int current_month(const host::system& sys) { return host::now(sys).month; }
int current_year(const host::system& sys) { return host::now(sys).year; }

int day_of_year(const host::system& sys, const std::array<uint16_t, 12>& month_lengths) {
    host::local_time t = host::now(sys);
    return t.day + month_span(month_lengths, 1, t.month);
}

namespace {
int32_t dos_day_number(const date_state& state, uint16_t d) {
    return (d >> 9) * 365 + month_span(state.month_lengths, 1, dos_date_month(d)) + dos_date_day(d);
}
}  // namespace

int32_t file_age_days(const date_state& state, uint16_t dos_date_value) {
    return std::abs(state.today_number - dos_day_number(state, dos_date_value));
}

int32_t file_age_days_signed(const date_state& state, uint16_t dos_date_value) {
    return state.today_number - dos_day_number(state, dos_date_value);
}

int32_t days_until(const host::system& sys, const date_state& state, int month, int day, int two_digit_year) {
    if (month == 0 && day == 0 && two_digit_year == 100) return -1;
    host::local_time t = host::now(sys);
    int this_year = t.year - 1900;
    // Compared as the yymmdd numbers the formats have always used.
    char today_ymd[48], date_ymd[48];
    std::snprintf(today_ymd, sizeof today_ymd, "%d%02d%02d", this_year, t.month, t.day);
    std::snprintf(date_ymd, sizeof date_ymd, "%d%02d%02d", two_digit_year, month, day);
    if (std::strtoll(date_ymd, nullptr, 10) < std::strtoll(today_ymd, nullptr, 10)) return -1;
    int32_t days = (two_digit_year - this_year) * 365;
    if (month >= t.month) days += month_span(state.month_lengths, t.month, month);
    else days -= month_span(state.month_lengths, month, t.month);
    return days + day - t.day;
}

std::string day_count_to_date(int base_year, uint32_t count) {
    if (count == 0xFFFF) return {};
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int64_t years = int64_t(count / 365);
    int64_t year = years + base_year;
    int64_t rest = int64_t(count % 365) - years / 4 + (1900 - base_year) / 100;
    int month = 1;
    for (int i = 0; i < 12 && rest - lengths[i] >= 0; ++i) {
        rest -= lengths[i];
        ++month;
    }
    int64_t day = rest < 0 ? -rest : rest;
    // Two digits from 2000 on as well, like every other date text here; a
    // year before 1900 has no two-digit form.
    int64_t y = year - 1900;
    if (y < 0) return {};
    if (y > 99) y -= 100;
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02d-%02lld-%02lld", month, static_cast<long long>(day),
                  static_cast<long long>(y));
    std::string text = buf;
    if (text.size() != 8) return {};
    return text;
}

std::string date_text_to_mmddyy(std::string_view text) {
    if (text.find('-') != std::string_view::npos) return std::string(text);
    size_t i = 0;
    auto read_number = [&](long& value) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (value < 1000000) value = value * 10 + (text[i] - '0');
            ++i;
        }
    };
    long day = 0, year = 0;
    read_number(day);
    if (i < text.size()) ++i;   // separator
    std::string word;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) {
        char c = text[i++];
        word.push_back(c >= 'a' ? char(c - 'a' + 'A') : c);
    }
    if (i < text.size()) ++i;   // separator
    read_number(year);
    // A word that names no month leaves the month 00.
    int month = 0;
    static const char* const upper_abbreviations[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int m = 0; m < 12; ++m)
        if (word.find(upper_abbreviations[m]) != std::string::npos) month = m + 1;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%02ld-%02ld", month, day, year);
    return buf;
}

int32_t days_since_1970(const host::system& sys) { return days_since_1970(host::now(sys)); }

int32_t days_since_1970(const host::local_time& t) {
    int a = t.year - 1970;
    int month = t.month >= 1 && t.month <= 12 ? t.month : 1;
    int32_t days = a * 365 + (a + 1) / 4 + days_before_month[month - 1] + t.day - 1;
    if (t.year % 4 == 0 && month >= 3) ++days;
    return days;
}

int64_t seconds_since_1970(const host::system& sys) { return seconds_since_1970(host::now(sys)); }

int64_t seconds_since_1970(const host::local_time& t) {
    return int64_t(days_since_1970(t)) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

uint16_t dos_date(int year, int month, int day) {
    int y = year - 1980;
    if (y < 0) y = 0;
    if (y > 127) y = 127;
    return uint16_t((y << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}

uint16_t dos_time(int hour, int minute, int second) {
    return uint16_t(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) | ((second / 2) & 0x1F));
}

uint16_t today_dos_date(const host::system& sys) {
    host::local_time t = host::now(sys);
    return dos_date(t.year, t.month, t.day);
}

}  // namespace zeb
