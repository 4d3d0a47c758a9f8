/*
 * Checks how raw user-file records become user_entry values and go back again, and with them the
 * date arithmetic, the index record and the capitals of locations. The records live in memory
 * buffers, so no user file is opened. The fill functions write through a package's layout table,
 * read_user_record turns the bytes into an entry, and shown flattens that entry into one line to
 * compare. The write-back tests start from the same helpers or from seeded noise, and compare the
 * buffers with a copy taken before write_user_record ran.
 */
#include "users/user_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "core/bytes.h"
#include "tests/support/cut_flip.h"

namespace zeb {
namespace {

// An entry as one line, so that a table of packages compares whole users.
std::string shown(const user_entry& e) {
    // Three texts of at most 35 characters and fifteen numbers of at most 11 fit with room to
    // spare. A longer line would be cut by snprintf, not run past the buffer.
    char buf[400];
    // The six counters come in the order calls, posts, uploads, downloads, upload and download
    // kilobytes, then security before credit. Dates are shown day first and without leading zeros,
    // so a stored "01-15-05" appears as 15-1-5.
    std::snprintf(buf, sizeof buf, "%s|%s|%s|%d|%d %d %d %d %d %d|%d %d|%d-%d-%d|%d-%d-%d", e.name.c_str(),
                  e.alias.c_str(), e.location.c_str(), int(e.hidden), e.calls, e.posts, e.uploads, e.downloads,
                  e.upload_kb, e.download_kb, e.security, e.credit, e.birth_day, e.birth_month, e.birth_year,
                  e.subscription_day, e.subscription_month, e.subscription_year);
    return buf;
}

// The two buffers of one user. m and x give views into the vectors, so a view is good only until
// its vector is resized or assigned again.
struct records {
    std::vector<uint8_t> main, ext;
    record_ref m(const user_file_layout& l) { return record_ref(*l.main, main.data(), main.size()); }
    // Dereferences l.ext, so it may be called only for a package whose layout has an extension
    // record.
    record_ref x(const user_file_layout& l) { return record_ref(*l.ext, ext.data(), ext.size()); }
};

// Zeroed buffers of exactly the sizes in the layout tables. ext stays empty for a package without
// an extension layout, and Concord's file header is not part of main.
records blank(const user_file_layout& l) {
    records r;
    r.main.assign(l.main->size, 0);
    if (l.ext) r.ext.assign(l.ext->size, 0);
    return r;
}

// Packs a DOS date: year from bit 9, month from bit 5, day in the low five bits. dos(16, 3, 9) is
// 8192 + 96 + 9 = 8297. The base of the year is the caller's affair: Concord's cases count from
// 1900, those of Maximus from 1980.
uint16_t dos(int bits_year, int month, int day) { return uint16_t(bits_year << 9 | month << 5 | day); }

// Each package's fields at their places and in their encodings, filled
// through the package's own layout table.
struct package_case {
    int type;
    // Gets a blank pair of buffers, so a field it leaves alone reads as zero or as an empty text.
    std::function<void(const user_file_layout&, records&)> fill;
    std::string expected;
};

// The values sit at the edges of their types: a negative credit, the highest 16-bit post count,
// and a call count that needs more than 16 bits.
void ra2_fill(const user_file_layout& l, records& r) {
    record_ref m = r.m(l);
    m.set_text("name", "Ann Smith");
    m.set_text("location", "PARIS");
    // Two bits are set in the byte, and the expected line has the user hidden.
    m.set("attribute2", 8 | 1);
    m.set("credit", -5);
    // Must come back as 65535 and not as -1; Lora's case below expects the opposite for the same
    // value.
    m.set("posts", 65535);
    m.set("security", 100);
    m.set("calls", 70000);
    m.set("uploads", 3);
    m.set("downloads", 4);
    m.set("upload_kb", 5);
    m.set("download_kb", 6);
    // Stored month first: this text has to read as day 25, month 12.
    m.set_text("birth_date", "12-25-70");
    m.set_text("subscription_date", "01-15-05");
}

// The fields that the packages with 158-byte records have in common. Each case adds the alias,
// dates and attribute where its own package keeps them. The security of -3 must keep its sign,
// while 40000 posts and 65535 calls must not turn negative.
void small_fill(const user_file_layout& l, records& r) {
    record_ref m = r.m(l);
    m.set_text("name", "Bob Jones");
    m.set_text("location", "oslo");
    m.set("credit", 20);
    m.set("posts", 40000);
    m.set("security", -3);
    m.set("calls", 65535);
    m.set("uploads", 1);
    m.set("downloads", 2);
    m.set("upload_kb", 3);
    m.set("download_kb", 4);
}

// One row gives the package, its fill function and the line that shown must return. The same
// filled records feed the cut and flip test, so a row added here is exercised there as well.
const package_case package_cases[] = {
    {0, ra2_fill, "Ann Smith||PARIS|1|70000 65535 3 4 5 6|100 -5|25-12-70|15-1-5"},
    {9, ra2_fill, "Ann Smith||PARIS|1|70000 65535 3 4 5 6|100 -5|25-12-70|15-1-5"},
    {4,
     [](const user_file_layout& l, records& r) {
         small_fill(l, r);
         r.m(l).set("attribute", 8);
         // Alias and both dates are in the extension record here, so they reach the entry only
         // when that record is handed to read_user_record.
         r.x(l).set_text("alias", "Bobby");
         r.x(l).set_text("birth_date", "03-04-96");
         r.x(l).set_text("subscription_date", "10-26-96");
     },
     "Bob Jones|Bobby|oslo|1|65535 40000 1 2 3 4|-3 20|4-3-96|26-10-96"},
    {1,
     [](const user_file_layout& l, records& r) {
         small_fill(l, r);
         r.m(l).set("attribute", 8);   // SuperBBS hides nobody
         r.x(l).set_text("alias", "Bobby");
         r.x(l).set_text("birth_date", "03-04-96");
         r.x(l).set_text("subscription_date", "10-26-96");
     },
     "Bob Jones|Bobby|oslo|0|65535 40000 1 2 3 4|-3 20|4-3-96|26-10-96"},
    // 135213 days from 1600 are 15 March 1970; 35363 from 1900 are 26
    // October 1996, which 2.76 does not read.
    {2,
     [](const user_file_layout& l, records& r) {
         small_fill(l, r);
         // The number does not fit in 16 bits, so this birthday count has to be read from a wider
         // field than a 16-bit day count.
         r.m(l).set("birth_days", 135213);
         r.m(l).set("subscription_days", 35363);
         r.x(l).set_text("alias", "Bobby");
     },
     "Bob Jones|Bobby|oslo|0|65535 40000 1 2 3 4|-3 20|15-3-70|0-0-0"},
    {5,
     [](const user_file_layout& l, records& r) {
         small_fill(l, r);
         // 65535 has to give no date at all, while 35363 gives one: 96 years with 23 leap days are
         // 35063 days, and the 300 left over lead to 26 October in the leap year 1996, with 1
         // January as day 1.
         r.m(l).set("birth_days", 65535);
         r.m(l).set("subscription_days", 35363);
     },
     "Bob Jones||oslo|0|65535 40000 1 2 3 4|-3 20|0-0-0|26-10-96"},
    {8,
     [](const user_file_layout& l, records& r) {
         record_ref m = r.m(l);
         m.set_text("name", "Cy Young");
         m.set_text("alias", "Cy");
         m.set_text("location", "Rome");
         m.set("birth_date", dos(70, 12, 25));
         m.set("security", 10);
         m.set("calls", 11);
         // The reader adds posts and replies: 3 and 4 give the 7 in the expected line.
         m.set("posts", 3);
         m.set("replies", 4);
         m.set("upload_kb", 5);
         m.set("uploads", 6);
         m.set("download_kb", 7);
         m.set("downloads", 8);
         m.set("subscription_date", dos(100, 1, 15));   // 2000
     },
     "Cy Young|Cy|Rome|0|11 7 6 8 5 7|10 0|25-12-70|15-1-0"},
    {10,
     [](const user_file_layout& l, records& r) {
         record_ref m = r.m(l);
         m.set_text("name", "Di Lora");
         m.set_text("alias", "Di");
         m.set_text("location", "Bern");
         m.set("calls", 12);
         // The value 16 is what makes this user hidden in the expected line.
         m.set("flags", 16);
         m.set("security", 200);
         m.set("upload_kb", 1);
         m.set("download_kb", 2);
         m.set("uploads", 3);
         m.set("downloads", 4);
         m.set("credit", 5);
         m.set_text("birth_date", "25 Dec 70");
         m.set_text("subscription_date", "15 Jan 05");
         m.set("posts", 65535);   // signed: -1
     },
     "Di Lora|Di|Bern|1|12 -1 3 4 1 2|200 5|25-12-70|15-1-5"},
    {11,
     [](const user_file_layout& l, records& r) {
         record_ref m = r.m(l);
         m.set_text("name", "Ed Max");
         m.set_text("location", "Kiel");
         m.set("calls", 13);
         m.set("security", 30);
         m.set("credit", 2);
         m.set("subscription_date", dos(25, 1, 15));   // 2005
         // This record gives one figure each way, and the reader puts it into both the file count
         // and the kilobytes: 700 and 900 each appear twice in the expected line.
         m.set("uploads", 700);
         m.set("downloads", 900);
     },
     "Ed Max||Kiel|0|13 0 700 900 700 900|30 2|0-0-0|15-1-5"},
    {12,
     [](const user_file_layout& l, records& r) {
         record_ref m = r.m(l);
         m.set_text("name", "Flo Max");
         m.set_text("alias", "Flo");
         m.set_text("location", "Graz");
         m.set("calls", 14);
         // The birthday is held as three separate numbers with a full year, which must be reduced
         // to 70 in the entry.
         m.set("birth_year", 1970);
         m.set("birth_day", 25);
         m.set("birth_month", 12);
         m.set("posts", 15);
         m.set("credit", 3);
         m.set("subscription_date", dos(20, 2, 29));   // 2000
         m.set("upload_kb", 16);
         m.set("download_kb", 17);
         m.set("uploads", 18);
         m.set("downloads", 19);
         m.set("security", 40);
     },
     "Flo Max|Flo|Graz|0|14 15 18 19 16 17|40 3|25-12-70|29-2-0"},
};

// Runs each row through blank, fill and read_user_record. The extension buffer is passed for
// by-index packages as well, as if the alias record had been found.
TEST(UserRecords, EachPackageReadsItsFieldsAtTheirPlaces) {
    for (const package_case& c : package_cases) {
        SCOPED_TRACE(c.type);
        const user_file_layout* l = user_layout_for(c.type);
        ASSERT_NE(l, nullptr);
        records r = blank(*l);
        c.fill(*l, r);
        user_entry e;
        read_user_record(*l, r.main, r.ext, e);
        EXPECT_EQ(shown(e), c.expected);
    }
    // Type 7 has no user file, and a null layout is how callers learn that.
    EXPECT_EQ(user_layout_for(7), nullptr);
}

// Texts are bounded by their fields: a length byte of 255, a C string
// without a NUL and a NUL inside a P-string give at most 35 characters.
TEST(UserRecords, TextsKeepThirtyFiveCharactersAtMost) {
    const user_file_layout& ra = *user_layout_for(0);
    records r = blank(ra);
    // The length byte claims far more than the field holds; only the 35 bytes after it may be
    // taken.
    r.main[0] = 255;
    for (int i = 1; i < 36; ++i) r.main[i] = 'a';
    // The location has its length byte at 36. It counts five characters, but the NUL in third
    // place ends the text after "AB".
    r.main[36] = 5;
    std::memcpy(&r.main[37], "AB\0CD", 5);
    user_entry e;
    read_user_record(ra, r.main, {}, e);
    EXPECT_EQ(e.name, std::string(35, 'a'));
    EXPECT_EQ(e.location, "AB");

    // QuickBBS: the location stops before the day count at 70, which a
    // long location written back must not reach.
    const user_file_layout& qbbs = *user_layout_for(5);
    records b = blank(qbbs);
    b.main[36] = 35;
    // Fills bytes 37 to 71, so the day count at 70 becomes 0x5151. The 33 characters expected next
    // are bytes 37 to 69.
    std::fill(b.main.begin() + 37, b.main.begin() + 72, 'Q');
    read_user_record(qbbs, b.main, {}, e);
    EXPECT_EQ(e.location, std::string(33, 'Q'));
    // Two characters more than fit before the day count. The write must cut the text at 33, which
    // the unchanged 0x5151 below proves.
    e.location = std::string(35, 'q');
    EXPECT_TRUE(write_user_record(qbbs, e, b.main, b.ext));
    EXPECT_EQ(get_u16(b.main.data(), b.main.size(), 70), 0x5151);

    const user_file_layout& lora = *user_layout_for(10);
    records q = blank(lora);
    // Covers the name and the location at 72 without a single NUL, so only the field widths can
    // end the texts.
    std::fill(q.main.begin(), q.main.begin() + 120, 'x');
    read_user_record(lora, q.main, {}, e);
    EXPECT_EQ(e.name, std::string(35, 'x'));
    EXPECT_EQ(e.location, std::string(35, 'x'));
}

// Lora dates are texts: one without a month name, or an empty one, is no
// date; a text with a hyphen is taken as MM-DD-YY.
TEST(UserRecords, LoraDateTexts) {
    const user_file_layout& lora = *user_layout_for(10);
    // The cases also fix that month names match in lower case, that a one-digit day is accepted,
    // and that year 01 reads as 1.
    struct {
        const char* text;
        const char* date;
    } cases[] = {{"", "0-0-0"}, {"25 Xyz 70", "0-0-0"}, {"garbage", "0-0-0"}, {"03 feb 99", "3-2-99"},
                 {"12-25-96", "25-12-96"}, {"7 Oct 01", "7-10-1"}};
    for (auto c : cases) {
        records r = blank(lora);
        r.m(lora).set_text("birth_date", c.text);
        user_entry e;
        read_user_record(lora, r.main, {}, e);
        EXPECT_EQ(std::to_string(e.birth_day) + "-" + std::to_string(e.birth_month) + "-" +
                      std::to_string(e.birth_year),
                  c.date)
            << c.text;
    }
}

// Every record reader on records of every length (each in a buffer of its
// own size) and with each byte of a filled record flipped: nothing is read
// outside the record, and a record read and written back stays the same.
TEST(UserRecords, EveryCutAndFlipOfEveryPackage) {
    for (const package_case& c : package_cases) {
        SCOPED_TRACE(c.type);
        const user_file_layout& l = *user_layout_for(c.type);
        records r = blank(l);
        c.fill(l, r);
        // Works on copies because write_user_record changes its spans in place, and the originals
        // are needed for the comparison. A failed ASSERT leaves only this lambda, so the remaining
        // cuts and flips still run.
        auto round_trip = [&](const std::vector<uint8_t>& main, const std::vector<uint8_t>& ext) {
            std::vector<uint8_t> m = main, x = ext;
            user_entry e;
            read_user_record(l, m, x, e);
            ASSERT_LE(e.name.size(), 35u);
            ASSERT_LE(e.location.size(), 35u);
            ASSERT_LE(e.alias.size(), 35u);
            // An entry that nobody edited must report no change, even when it came from a damaged
            // or shortened record.
            EXPECT_FALSE(write_user_record(l, e, m, x));
            ASSERT_EQ(m, main);
            ASSERT_EQ(x, ext);
        };
        test::for_each_cut(r.main, [&](const std::vector<uint8_t>& cut) { round_trip(cut, r.ext); });
        test::for_each_flip(r.main, [&](const std::vector<uint8_t>& v, size_t) { round_trip(v, r.ext); });
        // Only one of the two records is damaged at a time; the other stays whole, so a failure
        // points to the record at fault.
        if (l.ext) {
            test::for_each_cut(r.ext, [&](const std::vector<uint8_t>& cut) { round_trip(r.main, cut); });
            test::for_each_flip(r.ext, [&](const std::vector<uint8_t>& v, size_t) { round_trip(r.main, v); });
        }
    }
}

// Year 99 goes on to 100 and not to 0. Year 0 is 2000, a leap year, so 28 February is followed by
// the 29th, while in year 1 it is followed by 1 March. 15 January plus 30 days uses 16 to reach
// the end of the month and ends on 14 February.
TEST(AdvanceDate, MovesAcrossMonthsYearsAndTheCentury) {
    struct {
        int d, m, y;
        uint16_t days;
        int rd, rm, ry;
    } cases[] = {
        {31, 12, 96, 1, 1, 1, 97},    {31, 12, 99, 1, 1, 1, 100},  {28, 2, 0, 1, 29, 2, 0},
        {28, 2, 1, 1, 1, 3, 1},       {28, 2, 96, 1, 29, 2, 96},   {15, 1, 96, 30, 14, 2, 96},
        {1, 1, 96, 365, 31, 12, 96},  {10, 3, 96, 0, 10, 3, 96},   {30, 4, 96, 1, 1, 5, 96},
        {0, 0, 0, 2, 2, 0, 0},   // no date is bounded, not a crash
    };
    for (auto c : cases) {
        // advance_date changes its arguments, so it works on copies and the failure message can
        // still show the starting date.
        int32_t d = c.d, m = c.m, y = c.y;
        advance_date(d, m, y, c.days);
        EXPECT_EQ((std::vector<int>{d, m, y}), (std::vector<int>{c.rd, c.rm, c.ry}))
            << c.d << "-" << c.m << "-" << c.y << " + " << c.days;
    }
}

// ---- writing back --------------------------------------------------------------

std::vector<uint8_t> noise(size_t n, unsigned seed) {
    // The sequence of mt19937 is fixed by the C++ standard, so a seed that fails gives the same
    // bytes again on another machine.
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(gen());
    return v;
}

// A record of any bytes read and written back without a change is the same
// bytes, in every package; Concord, which writes its date in every case,
// included.
TEST(UserRecords, ReadAndWrittenBackUnchangedIsTheSameBytes) {
    // Goes over the whole layout table and not over package_cases, so a package without a row
    // there is covered too.
    for (const user_file_layout& l : user_layouts()) {
        SCOPED_TRACE(int(l.type));
        for (unsigned seed = 1; seed <= 20; ++seed) {
            records r;
            r.main = noise(l.main->size, seed);
            if (l.ext) r.ext = noise(l.ext->size, seed + 100);
            records before = r;
            user_entry e;
            // A by-index extension is read as missing here, yet it is still passed to the write
            // below, which must leave it alone.
            read_user_record(l, r.main, l.extension == extension_kind::in_step ? std::span<const uint8_t>(r.ext)
                                                                              : std::span<const uint8_t>(),
                             e);
            EXPECT_FALSE(write_user_record(l, e, r.main, r.ext));
            ASSERT_EQ(r.main, before.main);
            ASSERT_EQ(r.ext, before.ext);
        }
    }
}

// The bytes a write-back may change: the location's characters, the level
// and the subscription date; all others stay, and the new values read back.
TEST(UserRecords, WriteBackChangesOnlyTheWrittenFields) {
    struct written {
        int type;
        // For type 0, 37 to 72 are the location's characters, 450 to 452 the level and 906 to 914
        // the date's eight characters. Length bytes are left out of the ranges because the new
        // texts are as long as the old ones.
        std::vector<std::pair<uint32_t, uint32_t>> main, ext;   // [begin, end) ranges
    } cases[] = {
        {0, {{37, 72}, {450, 452}, {906, 914}}, {}},
        {4, {{37, 72}, {132, 134}}, {{161, 169}}},
        {1, {{37, 72}, {132, 134}}, {{260, 268}}},
        {2, {{37, 70}, {132, 134}}, {}},
        {5, {{37, 70}, {70, 72}, {132, 134}}, {}},
        {8, {{77, 112}, {165, 167}, {310, 312}}, {}},
        {10, {{72, 108}, {405, 406}, {560, 570}}, {}},
        {11, {{36, 72}, {140, 142}, {182, 184}}, {}},
        {12, {{36, 72}, {182, 184}, {404, 406}}, {}},
    };
    // The end of a range is outside it: for 37 to 72, byte 71 may change and byte 72 may not.
    auto inside = [](uint32_t at, const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
        for (auto [b, e] : ranges)
            if (at >= b && at < e) return true;
        return false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const user_file_layout& l = *user_layout_for(c.type);
        for (unsigned seed = 1; seed <= 10; ++seed) {
            records r;
            r.main = noise(l.main->size, seed);
            if (l.ext) r.ext = noise(l.ext->size, seed + 50);
            // A location of a known length and a date to move.
            const char* sub = c.type == 10 ? "15 Jan 96" : "01-15-96";
            if (c.type == 0) r.m(l).set_text("subscription_date", sub);
            if (c.type == 4 || c.type == 1) r.x(l).set_text("subscription_date", sub);
            if (c.type == 10) r.m(l).set_text("subscription_date", sub);
            // Both numbers mean 1996: Concord counts years from 1900, Maximus from 1980.
            if (c.type == 8 || c.type == 11 || c.type == 12) r.m(l).set("subscription_date", dos(c.type == 8 ? 96 : 16, 1, 15));
            if (c.type == 5) r.m(l).set("subscription_days", 35363);
            // As long as the "New York" written later, so the length byte keeps its value.
            r.m(l).set_text("location", "NEW YORK");
            std::span<const uint8_t> ext_read;
            if (l.extension == extension_kind::in_step) ext_read = r.ext;
            // Copied after the setup above, so that only the changes made by the write-back are
            // counted.
            records before = r;
            user_entry e;
            read_user_record(l, r.main, ext_read, e);
            e.location = "New York";
            e.security = 77;
            // From 15 January, 16 days reach the end of the month and the other 15 lead to 15
            // February, the date expected below.
            e.extend_days = 31;
            EXPECT_TRUE(write_user_record(l, e, r.main, r.ext));
            for (uint32_t i = 0; i < r.main.size(); ++i)
                if (r.main[i] != before.main[i]) {
                    EXPECT_TRUE(inside(i, c.main)) << "main byte " << i;
                }
            for (uint32_t i = 0; i < r.ext.size(); ++i)
                if (r.ext[i] != before.ext[i]) {
                    EXPECT_TRUE(inside(i, c.ext)) << "ext byte " << i;
                }
            user_entry back;
            // ext_read still views r.ext, which was changed in place, so this reads the new bytes.
            read_user_record(l, r.main, ext_read, back);
            EXPECT_EQ(back.location, "New York");
            EXPECT_EQ(back.security, 77);
            if (c.type == 2) continue;   // no subscription date
            if (c.type == 5) {
                EXPECT_EQ(get_u16(r.main.data(), r.main.size(), 70), 35363 + 31);
                continue;
            }
            EXPECT_EQ(back.subscription_day, 15);
            EXPECT_EQ(back.subscription_month, 2);
            EXPECT_EQ(back.subscription_year, 96);
        }
    }
}

// Dates moved past 1999 are stored as the readers take them: 00 in texts
// and Lora's "%02d %s %02d", Y - 1980 in a Maximus DOS date (96 has 16 and
// 2000 has 20 in bits 9-15), years since 1900 in Concord's.
TEST(UserRecords, SubscriptionDatesAcross2000) {
    // Stores one date, moves it forward a day through a full read and write, and reads it again.
    // The caller gets the entry in back and the raw bytes in r, since both the encoding and its
    // reading are checked.
    auto moved = [](int type, const std::function<void(record_ref)>& set, user_entry& back, records& r) {
        const user_file_layout& l = *user_layout_for(type);
        r = blank(l);
        r.m(l).set_text("name", "A");
        set(r.m(l));
        user_entry e;
        read_user_record(l, r.main, {}, e);
        e.extend_days = 1;
        write_user_record(l, e, r.main, r.ext);
        read_user_record(l, r.main, {}, back);
    };
    user_entry back;
    records r;
    moved(0, [](record_ref m) { m.set_text("subscription_date", "12-31-99"); }, back, r);
    // Byte 905 is the length byte. The literal is split after \x08 because a hexadecimal escape
    // would otherwise take the digits of the date as its own.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&r.main[905]), 9), std::string("\x08" "01-01-00", 9));
    EXPECT_EQ(back.subscription_year, 0);
    moved(10, [](record_ref m) { m.set_text("subscription_date", "31 Dec 99"); }, back, r);
    // Nine characters in a ten-byte field: the comparison relies on the NUL that must follow them.
    EXPECT_STREQ(reinterpret_cast<char*>(&r.main[560]), "01 Jan 00");
    EXPECT_EQ(back.subscription_year, 0);
    moved(11, [](record_ref m) { m.set("subscription_date", dos(19, 12, 31)); }, back, r);
    EXPECT_EQ(get_u16(r.main.data(), r.main.size(), 182), dos(20, 1, 1));
    EXPECT_EQ(back.subscription_year, 0);
    moved(11, [](record_ref m) { m.set("subscription_date", dos(16, 3, 9)); }, back, r);
    EXPECT_EQ(get_u16(r.main.data(), r.main.size(), 182), dos(16, 3, 10));
    EXPECT_EQ(back.subscription_year, 96);
    moved(8, [](record_ref m) { m.set("subscription_date", dos(99, 12, 31)); }, back, r);
    EXPECT_EQ(get_u16(r.main.data(), r.main.size(), 310), dos(100, 1, 1));
    EXPECT_EQ(back.subscription_year, 0);
    // A year beyond 2000 has to keep its full count of 105 when written back, and not fall back to
    // two digits.
    moved(8, [](record_ref m) { m.set("subscription_date", dos(105, 6, 1)); }, back, r);
    EXPECT_EQ(get_u16(r.main.data(), r.main.size(), 310), dos(105, 6, 2));
}

TEST(UserRecords, IndexRecordIsByteExact) {
    user_entry e;
    e.name = "Ann Smith";
    e.alias = "Annie";
    e.calls = 1;
    e.posts = 2;
    e.uploads = 3;
    // Four different bytes, so a wrong byte order would show.
    e.downloads = 0x01020304;
    e.upload_kb = -1;
    e.download_kb = 6;
    record r = user_index_record(e);
    // Starting from zeros also demands that the bytes after each text are zero.
    std::vector<uint8_t> want(96, 0);
    std::memcpy(&want[0], "Ann Smith", 9);
    std::memcpy(&want[36], "Annie", 5);
    for (auto [at, v] : {std::pair{72, 1u}, {76, 2u}, {80, 3u}, {84, 0x01020304u}, {88, 0xFFFFFFFFu}, {92, 6u}})
        put_u32(want.data(), want.size(), at, v);
    EXPECT_EQ(std::vector<uint8_t>(r.bytes().begin(), r.bytes().end()), want);
}

// A word starts after a space, hyphen, apostrophe or tab, and at the beginning of the text. Digits
// and an empty location pass through unchanged.
TEST(CleanUserRecords, CapitalsStartWords) {
    user_list users(5);
    users[0].location = "NEW YORK CITY";
    users[1].location = "st. louis-park";
    users[2].location = "o'HARE\tfield";
    users[3].location = "";
    users[4].location = "123 MAIN st";
    clean_user_records(users);
    EXPECT_EQ(users[0].location, "New York City");
    EXPECT_EQ(users[1].location, "St. Louis-Park");
    EXPECT_EQ(users[2].location, "O'Hare\tField");
    EXPECT_EQ(users[3].location, "");
    EXPECT_EQ(users[4].location, "123 Main St");
}

}  // namespace
}  // namespace zeb
