/*
 * Pins the date routines to literal texts and numbers, so that a change of order, padding or range
 * handling fails a comparison. Tests of the `Dates` fixture set the clock of their host object
 * first and then call the routines that read it. A `date_state` is a snapshot of that clock, so it
 * has to be made after the clock is set and made again when the date moves. The plain tests at the
 * end cover conversions that get their whole input as arguments and need no clock.
 */
#include "core/dates.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/host.h"

namespace zeb {
namespace {

// Every test fixes the clock of its own host object.
class Dates : public ::testing::Test {
protected:
    // Calling this again within a test moves the same host object to another moment; the time
    // defaults to midnight for tests that only look at the day.
    void at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
        host::set_clock(sys, host::make_local_time(year, month, day, hour, minute, second));
    }
    host::system sys;
};

TEST_F(Dates, DateTextInEveryOrder) {
    at(1996, 10, 26);
    // Month, day and year all differ here, so two parts in the wrong order cannot produce the
    // expected text by chance.
    const std::pair<int, const char*> cases[] = {
        {-1, "10-26-96"}, {0, "10-26-96"}, {1, "10-96-26"}, {2, "26-10-96"},
        {3, "26-96-10"},  {4, "96-10-26"}, {5, "96-26-10"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(date_text(sys, code), text) << code;
    at(2000, 1, 3);
    EXPECT_EQ(date_text(sys, 0), "01-03-00");
    EXPECT_EQ(date_digits(sys, 0), "010300");
    EXPECT_EQ(date_digits(sys, 4), "000103");
    at(2013, 7, 4);
    EXPECT_EQ(date_text(sys, 2), "04-07-13");
    at(2100, 1, 3);   // years since 1900 less 100: three digits
    EXPECT_EQ(date_text(sys, 0), "01-03-100");
}

TEST_F(Dates, UnknownCodeRepeatsThePreviousText) {
    at(1996, 10, 26);
    EXPECT_EQ(date_text(sys, 2), "26-10-96");
    // The clock has to move before the unknown codes are tried: on the same day a freshly
    // formatted text could not be told from the remembered one.
    at(1997, 1, 2);
    EXPECT_EQ(date_text(sys, 6), "26-10-96");
    EXPECT_EQ(date_text(sys, -2), "26-10-96");
    // `file_date_text` takes no host object, so the text it remembers does not depend on one. This
    // call sets that text, and the next passes another date to show that it is ignored.
    EXPECT_EQ(file_date_text(4, dos_date(2003, 2, 1)), "03-02-01");
    EXPECT_EQ(file_date_text(99, dos_date(1996, 10, 26)), "03-02-01");
}

TEST_F(Dates, FileDateText) {
    uint16_t d96 = dos_date(1996, 10, 26);
    // The year goes in as years since 1980 above bit 9, the month above bit 5 and the day in the
    // low five bits: 8192 + 320 + 26 = 8538.
    EXPECT_EQ(d96, ((1996 - 1980) << 9) | (10 << 5) | 26);
    EXPECT_EQ(file_date_text(0, d96), "10-26-96");
    EXPECT_EQ(file_date_text(2, d96), "26-10-96");
    EXPECT_EQ(file_date_text(5, d96), "96-26-10");
    uint16_t d03 = dos_date(2003, 1, 5);
    EXPECT_EQ(file_date_text(0, d03), "01-05-03");
    EXPECT_EQ(file_date_text(4, d03), "03-01-05");
    EXPECT_EQ(file_date_text(3, d03), "05-03-01");
    // A damaged date shows its fields as they are.
    EXPECT_EQ(file_date_text(0, uint16_t((16 << 9) | (15 << 5))), "15-00-96");
}

TEST_F(Dates, TimeAndFtsTexts) {
    // Day, minute and second below ten show that each is padded to two digits.
    at(2000, 1, 3, 14, 5, 9);
    EXPECT_EQ(time_text(sys), "14:05");
    EXPECT_EQ(fts_date_time(sys), "03 Jan 00 14:05:09");
    at(1996, 12, 31, 23, 59, 58);
    EXPECT_EQ(fts_date_time(sys), "31 Dec 96 23:59:58");
}

TEST_F(Dates, NamesAndParts) {
    at(1996, 10, 26);
    EXPECT_EQ(current_day(sys), 26);
    EXPECT_EQ(current_month(sys), 10);
    EXPECT_EQ(current_year(sys), 1996);
    EXPECT_EQ(day_month_year_text(5, 3, 96), "05 Mar 96");
    // Months 13 and 0 lie just outside both ends of the valid range; the bad month replaces only
    // the name, and day and year are still written.
    EXPECT_EQ(day_month_year_text(5, 13, 96), "05 Err 96");
    EXPECT_EQ(day_month_year_text(5, 0, 96), "05 Err 96");
    // The name functions return C strings, so the characters are compared here, not the pointers.
    EXPECT_STREQ(month_name(1), "January");
    EXPECT_STREQ(month_name(12), "December");
    EXPECT_STREQ(month_name(0), "Invalid");
    EXPECT_STREQ(month_name(13), "Invalid");
    // Weekdays count from 0 while months count from 1, so 0 is a valid weekday but an invalid
    // month.
    EXPECT_STREQ(weekday_name(0), "Sunday");
    EXPECT_STREQ(weekday_name(6), "Saturday");
    EXPECT_STREQ(weekday_name(7), "Invalid");
    EXPECT_STREQ(weekday_name(-1), "Invalid");
    EXPECT_STREQ(month_abbreviation(9), "Sep");
}

TEST_F(Dates, DateStateAndDayOfYear) {
    at(1996, 10, 26);
    date_state s = make_date_state(sys);
    EXPECT_EQ(s.month_lengths[1], 29);
    EXPECT_EQ(s.month_lengths[0], 31);
    EXPECT_EQ(s.month_lengths[10], 30);
    // 16 years of 365 days, January to September of a leap year, the 26th.
    EXPECT_EQ(s.today_number, 16 * 365 + 274 + 26);
    EXPECT_EQ(day_of_year(sys, s.month_lengths), 300);
    // March 1 comes right after February, so the result depends on its length: 31 + 28 + 1 = 60.
    // The table must come from a state made in the same year.
    at(2001, 3, 1);
    s = make_date_state(sys);
    EXPECT_EQ(s.month_lengths[1], 28);
    EXPECT_EQ(day_of_year(sys, s.month_lengths), 60);
    at(2000, 1, 1);
    s = make_date_state(sys);
    EXPECT_EQ(s.month_lengths[1], 29);
    EXPECT_EQ(day_of_year(sys, s.month_lengths), 1);
}

TEST_F(Dates, FileAge) {
    at(1996, 10, 26);
    date_state s = make_date_state(sys);
    EXPECT_EQ(today_dos_date(sys), dos_date(1996, 10, 26));
    EXPECT_EQ(file_age_days(s, today_dos_date(sys)), 0);
    EXPECT_EQ(file_age_days(s, dos_date(1996, 10, 16)), 10);
    // The real distance is 366 days, as February 29, 1996 lies between. Both numbers use the same
    // month table, so only the 365 of the year remains.
    EXPECT_EQ(file_age_days(s, dos_date(1995, 10, 26)), 365);
    // September 30 is day 244 + 30 = 274 of the table and today is day 300, which leaves 26.
    EXPECT_EQ(file_age_days(s, dos_date(1996, 9, 30)), 26);
    // The absolute age counts a future date as old; the signed one does not.
    EXPECT_EQ(file_age_days(s, dos_date(1996, 11, 5)), 10);
    EXPECT_EQ(file_age_days_signed(s, dos_date(1996, 11, 5)), -10);
    EXPECT_EQ(file_age_days_signed(s, dos_date(1996, 10, 16)), 10);
    EXPECT_EQ(file_age_days_signed(s, today_dos_date(sys)), 0);
    EXPECT_LT(file_age_days_signed(s, dos_date(2005, 1, 1)), 0);
}

TEST_F(Dates, FileAgeOfDamagedDateStaysInTheTable) {
    at(1996, 10, 26);
    date_state s = make_date_state(sys);
    // Month 15 counts all twelve months before it, month 0 none.
    uint16_t month15 = uint16_t((16 << 9) | (15 << 5) | 1);
    uint16_t month0 = uint16_t((16 << 9) | 1);
    // Today's number is 6140. Month 15 gives 6140 - 6207 = -67 and month 0 gives 6140 - 5841 =
    // 299.
    EXPECT_EQ(file_age_days_signed(s, month15), s.today_number - (16 * 365 + 366 + 1));
    EXPECT_EQ(file_age_days_signed(s, month0), s.today_number - (16 * 365 + 1));
}

TEST_F(Dates, DaysUntil) {
    at(1996, 10, 26);
    date_state s = make_date_state(sys);
    // A date in the past gives -1 however far back it lies, so the result tells "over" from
    // "today" (0) but not how long ago.
    struct {
        int month, day, year;
        int32_t expected;
    } const cases[] = {
        {0, 0, 100, -1},     // no date
        {10, 25, 96, -1},    // yesterday
        {3, 1, 95, -1},      // last year
        {10, 26, 96, 0},     // today
        {10, 30, 96, 4},
        {11, 1, 96, 6},      // next month: 31 October days - 26 + 1
        {11, 15, 96, 20},
        // Next year, earlier month: 365 less February..September (243 with
        // this year's 29-day February), plus 15 - 26.
        {2, 15, 97, 111},
        // Years of the 2000s arrive with 100 added: 9 years on, earlier month.
        {1, 5, 105, 9 * 365 - 274 + 5 - 26},
    };
    for (const auto& c : cases)
        EXPECT_EQ(days_until(sys, s, c.month, c.day, c.year), c.expected) << c.month << "/" << c.day << "/" << c.year;
}

TEST_F(Dates, DaysUntilInTheTwoThousands) {
    at(2004, 2, 20);
    date_state s = make_date_state(sys);
    // Today's year is 104 in the comparison, so a plain 05 lies in the past.
    EXPECT_EQ(days_until(sys, s, 3, 1, 5), -1);
    // The year is passed as years since 1900, so 104 is 2004. Nine days remain in the 29-day
    // February, and March 1 adds one.
    EXPECT_EQ(days_until(sys, s, 3, 1, 104), 29 - 20 + 1);
    EXPECT_EQ(days_until(sys, s, 2, 20, 104), 0);
}

TEST_F(Dates, DaysSince1970) {
    at(1996, 3, 1);
    // These counts use real leap days, unlike the file ages: 26 * 365 + 6 leap days + 60 days of
    // January and February = 9556.
    EXPECT_EQ(days_since_1970(sys), 9556);
    at(1996, 3, 1, 0, 0, 10);
    EXPECT_EQ(seconds_since_1970(sys), 825638410);
    at(1996, 2, 29);
    EXPECT_EQ(days_since_1970(sys), 9555);
    at(1970, 1, 1);
    EXPECT_EQ(days_since_1970(sys), 0);
    at(2024, 1, 1, 12, 30, 15);
    EXPECT_EQ(days_since_1970(sys), 19723);
    EXPECT_EQ(seconds_since_1970(sys), 19723LL * 86400 + 12 * 3600 + 30 * 60 + 15);
}

TEST(DayCount, ToDateText) {
    // Leap days come off the rest before the month is found. For 1996, 24 of them leave 74, and 74
    // - 31 - 28 is March 15. For 1965, 289 - 88 leaves 201, and 201 - 181 is July 20.
    const struct {
        int base;
        uint32_t count;
        const char* text;
    } cases[] = {
        {1900, 65535, ""},                       // no date
        {1900, 365, "01-00-01"},                 // a rest of 0 gives day 00
        {1900, 96 * 365 + 24 + 31 + 28 + 15, "03-15-96"},
        {1900, 8 * 365 + 1, "01-01-08"},         // rest below 0: its absolute value
        {1600, 365 * 365 + 289, "07-20-65"},     // birth dates count from 1600
        {1900, 105 * 365 + 26 + 31 + 10, "02-10-05"},   // 2005 keeps two digits
        {1600, 100, ""},                         // before 1900: no two-digit year
    };
    for (const auto& c : cases) EXPECT_EQ(day_count_to_date(c.base, c.count), c.text) << c.base << " " << c.count;
}

TEST(DateTextConversion, ToMmDdYy) {
    // Texts with a month name have the day first, so the two change places. Names match in either
    // case, "/" separates as well as a blank, and a one-digit day is padded.
    const std::pair<const char*, const char*> cases[] = {
        {"12-01-96", "12-01-96"},   // already month-day-year
        {"05 Mar 96", "03-05-96"},
        {"5 dec 99", "12-05-99"},
        {"17/Jul/03", "07-17-03"},
        {"01 MAYJUN 96", "06-01-96"},   // a later name wins
        {"05 Xyz 96", "00-05-96"},      // no name: month 00
        {"", "00-00-00"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(date_text_to_mmddyy(in), out) << in;
}

TEST(DosDateTime, PackAndUnpack) {
    uint16_t d = dos_date(2003, 12, 31);
    EXPECT_EQ(dos_date_year(d), 2003);
    EXPECT_EQ(dos_date_month(d), 12);
    EXPECT_EQ(dos_date_day(d), 31);
    uint16_t t = dos_time(23, 59, 58);
    // Seconds are stored in units of two, so 58 becomes 29. An even second is needed for the value
    // to come back unchanged.
    EXPECT_EQ(t, (23 << 11) | (59 << 5) | 29);
    EXPECT_EQ(dos_time_hour(t), 23);
    EXPECT_EQ(dos_time_minute(t), 59);
    EXPECT_EQ(dos_time_second(t), 58);
    // The packed year counts up from 1980 and has no room for a negative number.
    EXPECT_EQ(dos_date(1970, 1, 1), dos_date(1980, 1, 1));   // before DOS dates: the first one
}

}  // namespace
}  // namespace zeb
