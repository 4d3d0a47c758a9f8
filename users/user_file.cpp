// The user file layouts as field tables, each package's reading and writing
// of one record, and the reading, index and write-back of whole files.
#include "users/user_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>

#include "core/bytes.h"
#include "core/dates.h"

namespace zeb {

namespace {

using ft = field_type;
using layouts::num;

// The width counts the length byte too: a field of 36 at offset 0 has its length at 0 and its 35
// characters at 1 to 35.
constexpr field pstr(const char* name, uint32_t off, uint32_t width, const char* note) {
    return {name, off, width, ft::pstring, nullptr, nullptr, 1, {}, note};
}
// Here the characters start at the offset itself and the width includes the closing NUL, so 36
// bytes again hold 35 characters. put_text_chars tells the two sorts of text apart by the field's
// type.
constexpr field cstr(const char* name, uint32_t off, uint32_t width, const char* note) {
    return layouts::text(name, off, width, note);
}
// The size is the step from one record to the next in the file, so it must be the whole record's
// length even though the tables list only the fields used here.
constexpr record_schema layout(const char* name, const char* file, uint32_t size, std::span<const field> fields) {
    return {name, file, -2, size, -1, fields};
}

// Names, aliases and locations keep 35 characters: a field of 36 bytes,
// whatever the package's own width.
constexpr uint32_t name_width = 36;
// An MM-DD-YY text: a length byte and eight characters.
constexpr uint32_t mmddyy_width = 9;

// ---- layouts ------------------------------------------------------------------

constexpr field ra2_fields[] = {
    pstr("name", 0, name_width, "the user's name"),
    pstr("location", 36, name_width, "where the user lives"),
    pstr("alias", 266, name_width, "the user's handle; empty = none"),
    num("attribute2", 435, ft::u8, "bit 3 (8): hidden from the lists"),
    num("credit", 440, ft::i16, "credit"),
    num("posts", 448, ft::u16, "messages posted"),
    num("security", 450, ft::i16, "security level"),
    num("calls", 456, ft::i32, "number of calls"),
    num("uploads", 460, ft::i32, "files uploaded"),
    num("downloads", 464, ft::i32, "files downloaded"),
    num("upload_kb", 468, ft::i32, "kilobytes uploaded"),
    num("download_kb", 472, ft::i32, "kilobytes downloaded"),
    pstr("birth_date", 896, mmddyy_width, "MM-DD-YY"),
    pstr("subscription_date", 905, mmddyy_width, "MM-DD-YY; the subscription ends"),
};
// Bytes that no field names still survive a write-back, since the record is read whole, changed in
// its buffer and written whole.
constexpr record_schema ra2_users = layout("ra2_users_bbs", "USERS.BBS", 1016, ra2_fields);

// The 158-byte record of RemoteAccess 1.11, SuperBBS and QuickBBS; the
// bytes from 144 on differ between them.
constexpr field ra1_fields[] = {
    pstr("name", 0, name_width, "the user's name"),
    pstr("location", 36, name_width, "where the user lives"),
    num("credit", 124, ft::i16, "credit"),
    num("posts", 128, ft::u16, "messages posted"),
    num("security", 132, ft::i16, "security level"),
    num("calls", 134, ft::u16, "number of calls"),
    num("uploads", 136, ft::u16, "files uploaded"),
    num("downloads", 138, ft::u16, "files downloaded"),
    num("upload_kb", 140, ft::u16, "kilobytes uploaded"),
    num("download_kb", 142, ft::u16, "kilobytes downloaded"),
    num("attribute", 151, ft::u8, "bit 3 (8): hidden from the lists"),
};
constexpr record_schema ra1_users = layout("ra1_users_bbs", "USERS.BBS", 158, ra1_fields);

// These offsets count from the start of the USERSXI.BBS record, so a format using them must mark
// the alias and both dates as lying in the extension.
constexpr field ra1_ext_fields[] = {
    pstr("alias", 0, name_width, "the user's handle; empty = none"),
    pstr("birth_date", 151, mmddyy_width, "MM-DD-YY"),
    pstr("subscription_date", 160, mmddyy_width, "MM-DD-YY; the subscription ends"),
};
// Goes in step with USERS.BBS: record n of both files is the same user, at n * 253 here and n *
// 158 there.
constexpr record_schema ra1_ext = layout("ra1_usersxi_bbs", "USERSXI.BBS", 253, ra1_ext_fields);

constexpr field sbbs_ext_fields[] = {
    pstr("birth_date", 36, mmddyy_width, "MM-DD-YY"),
    pstr("alias", 185, name_width, "the user's handle; empty = none"),
    pstr("subscription_date", 259, mmddyy_width, "MM-DD-YY; the subscription ends"),
};
// Shares the RemoteAccess 1.11 table, but sbbs_format leaves out its attribute byte at 151, which
// lies in the part where the packages differ.
constexpr record_schema sbbs_users = layout("sbbs_users_bbs", "USERS.BBS", 158, ra1_fields);
constexpr record_schema sbbs_ext = layout("sbbs_susers_bbs", "SUSERS.BBS", 684, sbbs_ext_fields);

// The location ends before the day count at 70: 33 characters at most,
// so that a long one cannot run into the subscription date.
constexpr field qbbs_fields[] = {
    pstr("name", 0, name_width, "the user's name"),
    pstr("location", 36, 34, "where the user lives"),
    num("subscription_days", 70, ft::u16, "2.81: subscription end, days since 1900; 65535 = none"),
    num("credit", 124, ft::i16, "credit"),
    num("posts", 128, ft::u16, "messages posted"),
    num("security", 132, ft::i16, "security level"),
    num("calls", 134, ft::u16, "number of calls"),
    num("uploads", 136, ft::u16, "files uploaded"),
    num("downloads", 138, ft::u16, "files downloaded"),
    num("upload_kb", 140, ft::u16, "kilobytes uploaded"),
    num("download_kb", 142, ft::u16, "kilobytes downloaded"),
    num("alias_index", 152, ft::u16, "record of ALIAS.BBS, from 0"),
    num("birth_days", 154, ft::i32, "birth date, days since 1600; 65535 = none"),
};
constexpr record_schema qbbs_users = layout("qbbs_users_bbs", "USERS.BBS", 158, qbbs_fields);
// The same record as USERS.BBS under another file name; only the row in all_layouts decides which
// of the two is opened.
constexpr record_schema qbbs_users_dat = layout("qbbs_users_dat", "USERS.DAT", 158, qbbs_fields);

constexpr field qbbs_alias_fields[] = {
    pstr("alias", 0, name_width, "the user's handle"),
};
// The alias text is the whole record, so alias n begins at n * 36. The user record's alias_index
// supplies n.
constexpr record_schema qbbs_alias = layout("qbbs_alias_bbs", "ALIAS.BBS", 36, qbbs_alias_fields);

constexpr field concord_fields[] = {
    pstr("name", 4, name_width, "the user's name"),
    pstr("alias", 40, name_width, "the user's handle"),
    pstr("location", 76, name_width, "where the user lives"),
    num("birth_date", 144, ft::dos_date, "year in bits 9-15: years since 1900"),
    num("security", 165, ft::i16, "security level"),
    num("calls", 204, ft::i32, "number of calls"),
    num("posts", 216, ft::i32, "messages posted"),
    num("replies", 220, ft::i32, "replies posted"),
    num("upload_kb", 224, ft::i32, "kilobytes uploaded"),
    num("uploads", 228, ft::i32, "files uploaded"),
    num("download_kb", 232, ft::i32, "kilobytes downloaded"),
    num("downloads", 236, ft::i32, "files downloaded"),
    num("subscription_date", 310, ft::dos_date, "year in bits 9-15: years since 1900"),
};
// The offsets count from the start of a record. The 510 bytes ahead of the first record are in the
// header column of all_layouts, not here.
constexpr record_schema concord_users = layout("concord_userinfo_dat", "USERINFO.DAT", 500, concord_fields);

constexpr field lora_fields[] = {
    cstr("name", 0, name_width, "the user's name"),
    cstr("alias", 36, name_width, "the user's handle"),
    cstr("location", 72, name_width, "where the user lives"),
    num("calls", 394, ft::i32, "number of calls"),
    num("flags", 403, ft::u8, "bit 4 (16): hidden from the lists"),
    num("security", 405, ft::u8, "security level"),
    num("upload_kb", 432, ft::i32, "kilobytes uploaded"),
    num("download_kb", 436, ft::i32, "kilobytes downloaded"),
    num("uploads", 442, ft::u16, "files uploaded"),
    num("downloads", 444, ft::u16, "files downloaded"),
    num("credit", 448, ft::i16, "credit"),
    cstr("birth_date", 550, 10, "DD Mon YY"),
    cstr("subscription_date", 560, 10, "DD Mon YY; the subscription ends"),
    num("posts", 610, ft::i16, "messages posted"),
};
// The security level is a single byte here, where the other layouts have 16 bits, so it reads as 0
// to 255.
constexpr record_schema lora_users = layout("lora_users_bbs", "USERS.BBS", 1026, lora_fields);

constexpr field max2_fields[] = {
    cstr("name", 0, name_width, "the user's name"),
    cstr("location", 36, name_width, "where the user lives"),
    cstr("alias", 72, name_width, "the user's handle"),
    num("calls", 128, ft::u16, "number of calls"),
    num("security", 140, ft::i16, "security level"),
    num("credit", 176, ft::i16, "credit"),
    num("subscription_date", 182, ft::dos_date, "year in bits 9-15: years since 1980"),
    num("uploads", 202, ft::i32, "kilobytes uploaded, also counted as files"),
    num("downloads", 206, ft::i32, "kilobytes downloaded, also counted as files"),
};
// The table has no message count and no birth date, and no fields named upload_kb or download_kb;
// max2_format is therefore put together without with_kb.
constexpr record_schema max2_users = layout("max2_user_bbs", "USER.BBS", 240, max2_fields);

constexpr field max3_fields[] = {
    cstr("name", 0, name_width, "the user's name"),
    cstr("location", 36, name_width, "where the user lives"),
    cstr("alias", 72, name_width, "the user's handle"),
    num("calls", 128, ft::u16, "number of calls"),
    num("birth_year", 136, ft::u16, "year of birth"),
    num("posts", 166, ft::i32, "messages posted"),
    num("credit", 176, ft::i16, "credit"),
    num("subscription_date", 182, ft::dos_date, "year in bits 9-15: years since 1980"),
    num("upload_kb", 202, ft::i32, "kilobytes uploaded"),
    num("download_kb", 206, ft::i32, "kilobytes downloaded"),
    num("uploads", 248, ft::i32, "files uploaded"),
    num("downloads", 252, ft::i32, "files downloaded"),
    num("birth_day", 390, ft::u8, "day of birth"),
    num("birth_month", 391, ft::u8, "month of birth"),
    num("security", 404, ft::i16, "security level"),
};
// The birth date is spread over three fields, the year at 136 and day and month at 390 and 391,
// which is why it needs a date kind of its own.
constexpr record_schema max3_users = layout("max3_user_bbs", "USER.BBS", 460, max3_fields);

}  // namespace

// ---- what each package reads and writes ----------------------------------------

enum class date_kind : uint8_t {
    // Reads as an empty text, so day, month and year become 0; the write-back leaves such a
    // record's dates alone.
    none,
    mmddyy,          // P-string of eight characters
    // Moved forward by adding to the count itself, with no way through day, month and year.
    days_1900,       // uint16 day count from 1900 (QuickBBS 2.81 subscription)
    // Read only: write_user_record has no case for it, so a subscription must not be given this
    // kind without adding one.
    days_1600,       // int32 day count from 1600 (QuickBBS birth date)
    // For both DOS kinds a stored 0 means no date, in reading and in dos_value alike.
    dos_maximus,     // DOS date, years since 1980
    dos_concord,     // DOS date, years since 1900
    lora_text,       // "DD Mon YY"
    // The date's own number handle is the year; day and month come from user_format's birth_day
    // and birth_month, so this kind fits the birth date only.
    max3_parts,      // day and month bytes, year word
};

// Where a date lives: its field and whether in the extension record.
struct date_place {
    // Decides which handle below counts: text for mmddyy and lora_text, number for the other kinds
    // that hold a date.
    date_kind kind = date_kind::none;
    bool in_ext = false;
    text_field text{};
    number_field number{};
};

// Where one package keeps what user_entry holds. read_user_record and write_user_record work from
// these handles alone, so a new package needs a table and a format, and new code only for a new
// date kind. A handle left at its default marks a field the package does not have.
struct user_format {
    text_field name{}, location{}, alias{};
    // Says only which record the alias is read from. Finding that record, by equal number or by
    // alias_index, is the work of read_user_entries.
    bool alias_in_ext = false;          // the extension record's alias (in step or ALIAS.BBS)
    number_field hidden{};
    // 0 means the package has no such flag, and its users then count as not hidden.
    uint32_t hidden_mask = 0;
    number_field credit{}, posts{}, replies{}, security{}, calls{}, uploads{}, downloads{}, upload_kb{},
        download_kb{};
    // Used only by layouts whose extension is by_index.
    number_field alias_index{};
    date_place birth, subscription;
    number_field birth_day{}, birth_month{};   // Maximus 3 (year: birth.number)
};

namespace {

// Looks up handles by field name in one table. The functions are consteval, so the search by name
// is done by the compiler and a record is read without it.
template <const auto& fields>
struct in {
    static consteval text_field text(const char* n) { return text_handle(fields, n); }
    static consteval number_field number(const char* n) { return number_handle(fields, n); }
};

// The counters and levels at the same names in every layout that has them.
template <const auto& fields>
consteval user_format common_fields() {
    using f = in<fields>;
    // The table must have all six names below. What only some packages have is added by the
    // caller.
    user_format u;
    u.name = f::text("name");
    u.location = f::text("location");
    u.security = f::number("security");
    u.calls = f::number("calls");
    u.uploads = f::number("uploads");
    u.downloads = f::number("downloads");
    return u;
}

// Apart from common_fields because the Maximus 2 table has no fields of these two names.
template <const auto& fields>
consteval user_format with_kb(user_format u) {
    u.upload_kb = in<fields>::number("upload_kb");
    u.download_kb = in<fields>::number("download_kb");
    return u;
}

// Serves RemoteAccess 2.02 and 2.50 and ProBoard, which all use the 1016-byte record. Everything
// lies in the main record, so the dates carry false for the extension.
constexpr user_format ra2_format = [] {
    using f = in<ra2_fields>;
    user_format u = with_kb<ra2_fields>(common_fields<ra2_fields>());
    u.alias = f::text("alias");
    u.hidden = f::number("attribute2");
    u.hidden_mask = 8;
    u.credit = f::number("credit");
    u.posts = f::number("posts");
    u.birth = {date_kind::mmddyy, false, f::text("birth_date"), {}};
    u.subscription = {date_kind::mmddyy, false, f::text("subscription_date"), {}};
    return u;
}();

// RemoteAccess 1.11, SuperBBS and QuickBBS share the main record up to 143.
template <const auto& fields>
consteval user_format small_record() {
    // Takes only what lies at the same place in both tables; hidden flag, alias and dates differ
    // and are set by the formats themselves.
    user_format u = with_kb<fields>(common_fields<fields>());
    u.credit = in<fields>::number("credit");
    u.posts = in<fields>::number("posts");
    return u;
}

// Alias and both dates come from USERSXI.BBS, so extending a subscription changes the extension
// record while the security level changes the main one.
constexpr user_format ra1_format = [] {
    using x = in<ra1_ext_fields>;
    user_format u = small_record<ra1_fields>();
    u.hidden = in<ra1_fields>::number("attribute");
    u.hidden_mask = 8;
    u.alias = x::text("alias");
    u.alias_in_ext = true;
    u.birth = {date_kind::mmddyy, true, x::text("birth_date"), {}};
    u.subscription = {date_kind::mmddyy, true, x::text("subscription_date"), {}};
    return u;
}();

// Sets no hidden mask, so users of this package are all listed in the index.
constexpr user_format sbbs_format = [] {
    using x = in<sbbs_ext_fields>;
    user_format u = small_record<ra1_fields>();
    u.alias = x::text("alias");
    u.alias_in_ext = true;
    u.birth = {date_kind::mmddyy, true, x::text("birth_date"), {}};
    u.subscription = {date_kind::mmddyy, true, x::text("subscription_date"), {}};
    return u;
}();

// Has no subscription: its kind stays none, and days granted by enforcement change nothing in the
// file.
constexpr user_format qbbs276_format = [] {
    user_format u = small_record<qbbs_fields>();
    u.alias = in<qbbs_alias_fields>::text("alias");
    u.alias_in_ext = true;
    u.alias_index = in<qbbs_fields>::number("alias_index");
    u.birth = {date_kind::days_1600, false, {}, in<qbbs_fields>::number("birth_days")};
    return u;
}();

// The 2.76 format with the subscription count at 70 added. The Hudson and GoldBase rows both use
// it, as their records are alike.
constexpr user_format qbbs281_format = [] {
    user_format u = qbbs276_format;
    u.subscription = {date_kind::days_1900, false, {}, in<qbbs_fields>::number("subscription_days")};
    return u;
}();

// Has neither a hidden flag nor credit. It is the one format with replies, which read_user_record
// adds to the posts.
constexpr user_format concord_format = [] {
    using f = in<concord_fields>;
    user_format u = with_kb<concord_fields>(common_fields<concord_fields>());
    u.alias = f::text("alias");
    u.posts = f::number("posts");
    u.replies = f::number("replies");
    u.birth = {date_kind::dos_concord, false, {}, f::number("birth_date")};
    u.subscription = {date_kind::dos_concord, false, {}, f::number("subscription_date")};
    return u;
}();

// Both dates are texts such as \"15 Mar 25\": nine characters and a NUL, which fill the ten bytes.
constexpr user_format lora_format = [] {
    using f = in<lora_fields>;
    user_format u = with_kb<lora_fields>(common_fields<lora_fields>());
    u.alias = f::text("alias");
    u.hidden = f::number("flags");
    u.hidden_mask = 16;
    u.credit = f::number("credit");
    u.posts = f::number("posts");
    u.birth = {date_kind::lora_text, false, f::text("birth_date"), {}};
    u.subscription = {date_kind::lora_text, false, f::text("subscription_date"), {}};
    return u;
}();

// common_fields takes uploads and downloads as the file counts; the same two handles are set again
// below as the kilobytes.
constexpr user_format max2_format = [] {
    using f = in<max2_fields>;
    user_format u = common_fields<max2_fields>();
    u.alias = f::text("alias");
    u.credit = f::number("credit");
    // Maximus 2 counts kilobytes only; they serve as the file counts too.
    u.upload_kb = f::number("uploads");
    u.download_kb = f::number("downloads");
    u.subscription = {date_kind::dos_maximus, false, {}, f::number("subscription_date")};
    return u;
}();

constexpr user_format max3_format = [] {
    using f = in<max3_fields>;
    user_format u = with_kb<max3_fields>(common_fields<max3_fields>());
    u.alias = f::text("alias");
    u.credit = f::number("credit");
    u.posts = f::number("posts");
    // Only the year; date_text_of gets the rest from the two handles set next.
    u.birth = {date_kind::max3_parts, false, {}, f::number("birth_year")};
    u.birth_day = f::number("birth_day");
    u.birth_month = f::number("birth_month");
    u.subscription = {date_kind::dos_maximus, false, {}, f::number("subscription_date")};
    return u;
}();

// Columns: package, main file, its record, bytes before the first record, how the extension is
// found, its file and record, and the format. The extension kind must agree with the format:
// in_step and by_index rows need alias_in_ext, and by_index needs alias_index as well.
constexpr user_file_layout all_layouts[] = {
    {bbs_type::ra_202, "USERS.BBS", &ra2_users, 0, extension_kind::none, nullptr, nullptr, &ra2_format},
    {bbs_type::sbbs_117, "USERS.BBS", &sbbs_users, 0, extension_kind::in_step, "SUSERS.BBS", &sbbs_ext,
     &sbbs_format},
    {bbs_type::qbbs_276, "USERS.BBS", &qbbs_users, 0, extension_kind::by_index, "ALIAS.BBS", &qbbs_alias,
     &qbbs276_format},
    {bbs_type::ra_250, "USERS.BBS", &ra2_users, 0, extension_kind::none, nullptr, nullptr, &ra2_format},
    {bbs_type::ra_111, "USERS.BBS", &ra1_users, 0, extension_kind::in_step, "USERSXI.BBS", &ra1_ext, &ra1_format},
    {bbs_type::qbbs_281_hudson, "USERS.BBS", &qbbs_users, 0, extension_kind::by_index, "ALIAS.BBS", &qbbs_alias,
     &qbbs281_format},
    {bbs_type::qbbs_281_goldbase, "USERS.DAT", &qbbs_users_dat, 0, extension_kind::by_index, "ALIAS.BBS",
     &qbbs_alias, &qbbs281_format},
    {bbs_type::concord, "USERINFO.DAT", &concord_users, 510, extension_kind::none, nullptr, nullptr,
     &concord_format},
    {bbs_type::proboard, "USERS.BBS", &ra2_users, 0, extension_kind::none, nullptr, nullptr, &ra2_format},
    {bbs_type::lora, "USERS.BBS", &lora_users, 0, extension_kind::none, nullptr, nullptr, &lora_format},
    {bbs_type::max_202, "USER.BBS", &max2_users, 0, extension_kind::none, nullptr, nullptr, &max2_format},
    {bbs_type::max_301, "USER.BBS", &max3_users, 0, extension_kind::none, nullptr, nullptr, &max3_format},
};

// ---- fields and dates -------------------------------------------------------------

// Field access by handle on a record of any of the layouts.
constexpr record_schema any_user_record = {"user_record", nullptr, -2, 0, -1, {}};
// The real length goes in with the bytes, since the schema above gives a size of 0 and no fields.
record_ref writable(std::span<uint8_t> bytes) { return record_ref(any_user_record, bytes.data(), bytes.size()); }
// record_ref takes a pointer to changeable bytes, hence the const_cast. Use the result for reading
// only; the bytes may belong to a const buffer.
record_ref view(std::span<const uint8_t> bytes) {
    return record_ref(any_user_record, const_cast<uint8_t*>(bytes.data()), bytes.size());
}

// Both the reading of the list and the name check before a write go through here, so the two sides
// of that comparison are cut in the same way.
std::string text_of(std::span<const uint8_t> rec, text_field f) {
    std::string t = view(rec).text(f);
    // A NUL inside a P-string ends the text, as it ends the C string it was
    // copied into.
    size_t nul = t.find('\0');
    if (nul != std::string::npos) t.resize(nul);
    // The limit user_entry promises for its texts.
    if (t.size() > 35) t.resize(35);
    return t;
}

int32_t number_of(std::span<const uint8_t> rec, number_field f) { return int32_t(view(rec).get(f)); }

// Two-digit years: 00-79 are the 2000s.
int full_year(int two_digit) { return two_digit < 80 ? 2000 + two_digit : 1900 + two_digit; }

// %02d is a least width, not a limit. Three ints of up to 11 characters, two dashes and the NUL
// make 36 bytes, so 48 suffice for whatever numbers a damaged record gives.
std::string mmddyy(int month, int day, int year) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", month, day, year);
    return buf;
}

// "%02d%c%02d%c%02d": month, separator, day, separator, year, each number at
// most two digits; what is not there stays 0.
void scan_mmddyy(const std::string& text, int32_t& day, int32_t& month, int32_t& year) {
    // Cleared first, so a text that is empty or breaks off leaves zeros and not the caller's old
    // values.
    day = month = year = 0;
    if (text.empty()) return;
    int m = 0, d = 0, y = 0;
    char s1 = 0, s2 = 0;
    // The result counts the items read, separators included: \"12-25-99\" gives 5 and sets all
    // three, \"12-25\" gives 3 and leaves the year 0. Any character serves as separator.
    int got = std::sscanf(text.c_str(), "%2d%c%2d%c%2d", &m, &s1, &d, &s2, &y);
    if (got >= 1) month = m;
    if (got >= 3) day = d;
    if (got >= 5) year = y;
}

// The year of a DOS date as two digits: Maximus counts from 1980, Concord
// from 1900.
int dos_two_digit_year(uint16_t value, date_kind kind) {
    // The top seven bits, 0 to 127. For the year 2000 Maximus stores 20, and (20 + 80) % 100 is 0;
    // Concord stores 100, which gives 0 too.
    int bits = value >> 9;
    return (kind == date_kind::dos_maximus ? bits + 80 : bits) % 100;
}

// The DOS date of a two-digit year (100 after a move past 99 is 2000).
uint16_t dos_value(int day, int month, int year, date_kind kind) {
    // The counterpart of the check for 0 in date_text_of: no date is stored as 0.
    if (day == 0 && month == 0 && year == 0) return 0;
    // A year of 100 or more comes from advance_date passing 99: 100 gives 2000. Below that
    // full_year chooses the century, so 25 is 2025 and 85 is 1985.
    int y = year >= 100 ? 1900 + year : full_year(year);
    // 2025 becomes 45 for Maximus and 125 for Concord. Concord's 2028 would be 128, so the next
    // step stores 28, which still reads back as the two digits 28.
    int bits = kind == date_kind::dos_maximus ? y - 1980 : y - 1900;
    // Concord's seven bits end with 2027; a later year is kept as it stands.
    if (bits < 0 || bits > 127) bits = year & 127;
    // Seven bits of year, four of month, five of day. 15 March 2025 for Maximus is 45 * 512 + 3 *
    // 32 + 15 = 23151.
    return uint16_t((bits << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}

// Brings each date kind to one MM-DD-YY text, or an empty one for no date, so that scan_mmddyy is
// the only place that takes dates apart. It needs both records because the date may lie in either.
std::string date_text_of(std::span<const uint8_t> main, std::span<const uint8_t> ext, const user_format& u,
                         const date_place& p) {
    std::span<const uint8_t> rec = p.in_ext ? ext : main;
    switch (p.kind) {
        case date_kind::none:
            return {};
        case date_kind::mmddyy:
            // Passed on as it stands; scan_mmddyy takes what numbers it finds.
            return view(rec).text(p.text);
        case date_kind::days_1900:
            return day_count_to_date(1900, uint32_t(number_of(rec, p.number)) & 0xFFFF);
        case date_kind::days_1600:
            return day_count_to_date(1600, uint32_t(number_of(rec, p.number)));
        case date_kind::dos_maximus:
        case date_kind::dos_concord: {
            uint16_t v = uint16_t(number_of(rec, p.number));
            // Without this a Maximus field of 0 would become \"00-00-80\" and the user would seem
            // to have a subscription year.
            if (v == 0) return {};
            return mmddyy(dos_date_month(v), dos_date_day(v), dos_two_digit_year(v, p.kind));
        }
        case date_kind::lora_text: {
            std::string t = view(rec).text(p.text);
            if (t.empty()) return {};
            std::string text = date_text_to_mmddyy(t);
            int32_t d, m, y;
            // Scanned here only for the check below; the caller scans the returned text again.
            scan_mmddyy(text, d, m, y);
            // A text that names no month or day is no date.
            if (m < 1 || m > 12 || d < 1 || d > 31) return {};
            return text;
        }
        // 1975 gives 75. Three zero fields give \"00-00-00\", which scans to the same zeros as no
        // date.
        case date_kind::max3_parts:
            // The year word holds four digits; its last two are the year.
            return mmddyy(number_of(rec, u.birth_month), number_of(rec, u.birth_day),
                          number_of(rec, p.number) % 100);
    }
    // Reached only by a value outside the enum, as the cases above all return.
    return {};
}

// The characters of a text over a field from its first character on: the
// length byte of a P-string, and for a C string what follows its NUL, stay.
void put_text_chars(std::span<uint8_t> rec, text_field f, const std::string& text) {
    // A handle at its default: the package has no such field, so nothing is written.
    if (f.offset == UINT32_MAX) return;
    // For a P-string the characters begin after the length byte, which is not updated. The caller
    // must therefore pass a text of the length already stored, as a MM-DD-YY date or a location
    // changed only in letter case has.
    uint32_t first = f.type == ft::pstring ? f.offset + 1 : f.offset;
    // Either way the characters have width - 1 bytes.
    std::string t = text.substr(0, f.width - 1);
    // The text was cut to width - 1, so with the NUL it fills the field at most and does not reach
    // the next one.
    if (f.type == ft::text) t.push_back('\0');
    put_chars(rec.data(), rec.size(), first, t);
}

}  // namespace

// Takes a plain int because the number comes from the configuration and may match no package;
// nullptr then tells open_user_files that there is nothing to do.
const user_file_layout* user_layout_for(int type) {
    for (const user_file_layout& l : all_layouts)
        if (int(l.type) == type) return &l;
    return nullptr;
}

std::span<const user_file_layout> user_layouts() { return all_layouts; }

std::span<const record_schema* const> user_record_layouts() {
    // Static, so that the returned span stays valid after the call. A new record schema, extension
    // records included, has to be added here by hand.
    static constexpr const record_schema* all[] = {
        &ra2_users, &ra1_users,      &ra1_ext,       &sbbs_users, &sbbs_ext,   &qbbs_users,  &qbbs_users_dat,
        &qbbs_alias, &concord_users, &lora_users,    &max2_users, &max3_users,
    };
    return all;
}

// Counts in place, one day at a time, at most 65535 steps. The year is not folded back: 31-12-99
// and one day give 1-1-100, and the caller must deal with the 100.
void advance_date(int32_t& day, int32_t& month, int32_t& year, uint16_t days) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (uint32_t i = 0; i < days; ++i) {
        ++day;
        // A month outside 1 to 12, as in an entry without a date, counts as 31 days and keeps the
        // index inside the table.
        int length = month >= 1 && month <= 12 ? lengths[month - 1] : 31;
        // February of the date's own year (00 is 2000, a leap year).
        if (month == 2 && year % 4 == 0) length = 29;
        // 28 February of year 24 goes to 29, as the length is 29; one day more is 30, past the
        // length, and becomes 1 March.
        if (day > length) {
            day = 1;
            ++month;
            if (month > 12) {
                day = 1;
                month = 1;
                ++year;
            }
        }
    }
}

// Turns one record, with its extension record if there is one, into an entry. ext may be empty:
// the layout has no extension, or the alias record could not be read.
void read_user_record(const user_file_layout& layout, std::span<const uint8_t> main, std::span<const uint8_t> ext,
                      user_entry& out) {
    const user_format& u = *layout.format;
    // Starts from defaults, so nothing of an entry used before remains, extend_days included.
    out = user_entry{};
    out.name = text_of(main, u.name);
    out.location = text_of(main, u.location);
    out.alias = text_of(u.alias_in_ext ? ext : main, u.alias);
    // A mask of 0 skips the read, as the handle is then not set.
    if (u.hidden_mask) out.hidden = (uint32_t(number_of(main, u.hidden)) & u.hidden_mask) != 0;
    // Cut to 16 bits, the width of the credit fields in the tables.
    out.credit = int16_t(number_of(main, u.credit));
    // Concord's two counters may add up to more than 31 bits: the sum is
    // then negative, which the counts' texts show as beyond the range.
    out.posts = int32_t(uint32_t(number_of(main, u.posts)) + uint32_t(number_of(main, u.replies)));
    out.security = int16_t(number_of(main, u.security));
    out.calls = number_of(main, u.calls);
    out.uploads = number_of(main, u.uploads);
    out.downloads = number_of(main, u.downloads);
    out.upload_kb = number_of(main, u.upload_kb);
    out.download_kb = number_of(main, u.download_kb);
    // Whatever the package's date kind, only the two-digit year reaches the entry; the century is
    // lost here and full_year chooses it again when one is needed.
    scan_mmddyy(date_text_of(main, ext, u, u.birth), out.birth_day, out.birth_month, out.birth_year);
    scan_mmddyy(date_text_of(main, ext, u, u.subscription), out.subscription_day, out.subscription_month,
                out.subscription_year);
}

// Puts the entry's location, security and subscription over the record in the buffers and tells
// whether a byte changed. Nothing goes to disk here; update_user_file writes the records for which
// this returns true. Counters, name and alias are left as the record has them.
bool write_user_record(const user_file_layout& layout, const user_entry& entry, std::span<uint8_t> main,
                       std::span<uint8_t> ext) {
    const user_format& u = *layout.format;
    // Copies to compare with at the end, so the steps below may set a field to the value it has
    // already without causing a write.
    std::vector<uint8_t> old_main(main.begin(), main.end()), old_ext(ext.begin(), ext.end());
    // A location that reads as the entry's is left alone: a C string that
    // fills its field gets no terminator it did not have.
    if (text_of(main, u.location) != entry.location) put_text_chars(main, u.location, entry.location);
    writable(main).set(u.security, entry.security);

    const date_place& p = u.subscription;
    std::span<uint8_t> rec = p.in_ext ? ext : main;
    // Copies, because the entry is const and advance_date works in place.
    int32_t day = entry.subscription_day, month = entry.subscription_month, year = entry.subscription_year;
    if (entry.extend_days) advance_date(day, month, year, entry.extend_days);
    record_ref r = writable(rec);
    switch (p.kind) {
        case date_kind::mmddyy:
        case date_kind::lora_text:
        case date_kind::dos_maximus:
            // Without an extension the stored date is left alone, byte for byte, even if it is
            // written in an odd way.
            if (!entry.extend_days) break;
            // Back to two digits after the turn of the century: 31-12-99 and one day is year 100
            // here and is written as 00.
            if (year >= 100) year -= 100;
            if (p.kind == date_kind::mmddyy)
                put_text_chars(rec, p.text, mmddyy(month, day, year));
            else if (p.kind == date_kind::lora_text)
                put_text_chars(rec, p.text, day_month_year_text(day, month, year));
            else
                r.set(p.number, dos_value(day, month, year, p.kind));
            break;
        case date_kind::days_1900:
            // A count of 45000 extended by 30 becomes 45030. It starts from the record as just
            // read again, not from the date in the list.
            if (entry.extend_days) r.set(p.number, (number_of(rec, p.number) + entry.extend_days) & 0xFFFF);
            break;
        case date_kind::dos_concord: {
            // Written in every case; a date that reads as the entry's keeps
            // its bits (a year of the 1900s before 1928, say).
            int32_t d, m, y;
            // Compared as two-digit numbers. If the dates differ, the entry's replaces the
            // record's, even when no days were added.
            scan_mmddyy(date_text_of(main, ext, u, p), d, m, y);
            if (d != day || m != month || y != year) r.set(p.number, dos_value(day, month, year, p.kind));
            break;
        }
        // No subscription field, as with QuickBBS 2.76.
        default:
            break;
    }
    // Either record may be the one that changed: in the in-step packages the security level is in
    // the main record and the date in the extension.
    return !std::equal(main.begin(), main.end(), old_main.begin()) ||
           !std::equal(ext.begin(), ext.end(), old_ext.begin());
}

// Holds only names and counters; level, credit, location and dates do not go into the index.
record user_index_record(const user_entry& entry) {
    record r(layouts::user_index_layout);
    r.set_text(user_index_f::name, entry.name);
    r.set_text(user_index_f::alias, entry.alias);
    r.set(user_index_f::calls, entry.calls);
    r.set(user_index_f::posts, entry.posts);
    r.set(user_index_f::uploads, entry.uploads);
    r.set(user_index_f::downloads, entry.downloads);
    r.set(user_index_f::upload_kb, entry.upload_kb);
    r.set(user_index_f::download_kb, entry.download_kb);
    return r;
}

// ---- the files ---------------------------------------------------------------------

bool open_user_files(run_services& run, user_files& files) {
    // An unknown package returns false without a log line, unlike the failures below, which are
    // logged.
    files.layout = user_layout_for(int(run.ctx.number(config_f::bbs_type)));
    // A package without a user file: nothing to do.
    if (!files.layout) return false;
    std::string dir = run.ctx.text(config_f::user_file_path);
    files.main_path = dir + files.layout->main_name;
    std::string why;
    // Opened for update because update_user_file writes through this same handle later, and shared
    // because the BBS may have the file open meanwhile.
    files.main = host::file::open(run.host(), files.main_path, host::open_mode::update, host::share_mode::shared, &why);
    if (!files.main) {
        run.log.printf(-1, "? [USERS] Could not open '%s' - (%s)", files.main_path.c_str(), why.c_str());
        return false;
    }
    // Covers both extension kinds, though an alias file found by index is only read.
    if (files.layout->extension != extension_kind::none) {
        files.ext_path = dir + files.layout->extension_name;
        files.ext = host::file::open(run.host(), files.ext_path, host::open_mode::update, host::share_mode::shared,
                                     &why);
        if (!files.ext) {
            run.log.printf(-1, "? [USERS] Could not open '%s' - (%s)", files.ext_path.c_str(), why.c_str());
            // The main file is open by now; closing here keeps a failed call from leaving half a
            // pair behind.
            files.close();
            return false;
        }
    }
    return true;
}

namespace {

// The buffer's size is the record size, so the caller must size it first. A part of a record
// counts as a failure.
bool read_record(host::file& f, std::vector<uint8_t>& buf) {
    return f.read(buf.data(), buf.size()) == buf.size();
}

// The records go through in runs of about this many bytes: one read for a
// run, and on the way back one write for each stretch of changed records
// in it, where a record at a time cost a seek, a read and a write each.
constexpr size_t run_bytes = size_t(1) << 20;

size_t records_per_run(const user_file_layout& l) {
    // The wider of the two records sets the count, so neither buffer goes over run_bytes: SuperBBS
    // has 158 and 684, and 1048576 / 684 gives 1533 records.
    size_t widest = std::max<size_t>(l.main->size, l.ext ? l.ext->size : 0);
    // The inner max keeps the division from a size of 0, the outer one gives at least one record
    // for a record wider than a run. RemoteAccess 2 gets 1048576 / 1016 = 1032.
    return std::max<size_t>(1, run_bytes / std::max<size_t>(1, widest));
}

// Up to `want` whole records of `size` bytes at `at` into `buf`; the count
// that came whole.
size_t read_records(host::file& f, int64_t at, size_t size, size_t want, std::vector<uint8_t>& buf) {
    // The buffer keeps this full size after a short read, so callers must go by the returned count
    // and not by the size of buf.
    buf.resize(want * size);
    if (want == 0 || !f.seek(at)) return 0;
    // The division drops a last record that came only in part.
    return f.read(buf.data(), buf.size()) / size;
}

}  // namespace

// Returns true even after a failed read, which looks like the end of the file here; read_user asks
// the files for their error state afterwards.
bool read_user_entries(user_files& files, user_list& users) {
    const user_file_layout& l = *files.layout;
    const size_t main_size = l.main->size, ext_size = l.ext ? l.ext->size : 0;
    // main and ext hold whole runs; alias holds the one record fetched for the current user in a
    // by_index layout.
    std::vector<uint8_t> main, ext, alias(ext_size);
    bool in_step = l.extension == extension_kind::in_step;
    const size_t per_run = records_per_run(l);
    users.clear();
    // Room for the records the file holds now, made once: a list grown an
    // entry at a time moves every entry again at each doubling.
    if (int64_t bytes = files.main.size(); bytes > int64_t(l.header_size))
        users.reserve(size_t(bytes - int64_t(l.header_size)) / main_size);
    for (size_t first = 0;; first += per_run) {
        // The place is worked out from the record number on each pass: for Concord, record 0 is at
        // byte 510 and record 1 at 1010.
        size_t got = read_records(files.main, int64_t(l.header_size + first * main_size), main_size, per_run, main);
        // Asks for no more than the main file gave, and the smaller count holds from here on: a
        // user without both records ends the list.
        if (in_step) got = read_records(files.ext, int64_t(first * ext_size), ext_size, got, ext);
        for (size_t i = 0; i < got; ++i) {
            std::span<const uint8_t> main_rec(main.data() + i * main_size, main_size), ext_rec;
            if (in_step) {
                ext_rec = std::span<const uint8_t>(ext.data() + i * ext_size, ext_size);
            } else if (l.extension == extension_kind::by_index) {
                uint32_t n = uint32_t(number_of(main_rec, l.format->alias_index));
                // On a failed seek or read ext_rec stays empty and the user gets the name as alias
                // below. The buffer is used again for the next user, which is fine as the entry
                // keeps its own strings.
                if (files.ext.seek(int64_t(n) * l.ext->size) && read_record(files.ext, alias)) ext_rec = alias;
            }
            user_entry e;
            read_user_record(l, main_rec, ext_rec, e);
            if (e.alias.empty()) e.alias = e.name;
            // Each whole record adds an entry, blank or hidden ones too; leaving one out would
            // shift the later indexes away from their record numbers.
            users.push_back(std::move(e));
        }
        // A short run is the end of the file. If the records fill the last run exactly, one more
        // pass reads 0 and stops.
        if (got < per_run) break;
    }
    return true;
}

// Fills the list and writes the user index from it. The index is begun before the long read, so
// that a place that cannot be written is found out first, and committed only once the list is
// complete.
bool read_user(run_services& run, user_files& files, user_list& users) {
    std::string index_path = run.ctx.text(config_f::system_path) + user_index_name;
    std::string why;
    host::replacement index = host::replacement::begin(run.host(), index_path, &why);
    if (!index.is_open()) {
        run.log.printf(-1, "! [USERS] Unable to create user index file '%s' - (%s)", index_path.c_str(), why.c_str());
        return false;
    }
    try {
        read_user_entries(files, users);
    } catch (const std::bad_alloc&) {
        users.clear();
        // clear alone would keep the memory reserved, at the very moment when it has run out.
        users.shrink_to_fit();
        run.log.write("! [READ_USER] Not enough memory to read user file", -1);
        return false;
    }
    // A read that failed is the end of what can be had, as a short record is;
    // it is told, so that a list cut short is not taken for the whole file.
    for (host::file* f : {&files.main, &files.ext})
        if (f->is_open() && f->error())
            run.log.printf(-1, "? [USERS] Unable to read '%s' - (%s)",
                           f == &files.main ? files.main_path.c_str() : files.ext_path.c_str(), f->reason().c_str());
    for (const user_entry& e : users) {
        // Left out of the index only; the entry stays in the list and is still enforced and
        // written back. A place in the index is therefore not a record number.
        if (e.hidden) continue;
        record r = user_index_record(e);
        // A failed write ends the loop without a message of its own; the result of commit below is
        // what gets logged.
        if (!index.out().write(r.data(), r.size())) break;
    }
    if (!index.commit(&why)) {
        run.log.printf(-1, "! [USERS] Unable to create user index file '%s' - (%s)", index_path.c_str(), why.c_str());
        return false;
    }
    return true;
}

// Gives locations a capital at the start of each word and small letters after it: \"NEW YORK,ny\"
// becomes \"New York,Ny\". Only letter case changes, not the length, which put_text_chars relies
// on when it leaves a P-string's length byte alone.
void clean_user_records(user_list& users) {
    // Plain ASCII, so bytes above 127, such as accented letters of a DOS code page, pass through
    // unchanged.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    auto starts_word = [](char c) {
        // isspace and ispunct must not be given a negative number, which a char above 127 can be.
        unsigned char u = static_cast<unsigned char>(c);
        return u < 128 && (std::isspace(u) || std::ispunct(u));
    };
    for (user_entry& e : users) {
        std::string& t = e.location;
        // Digits do not start a word, so \"2ND\" becomes \"2nd\", while the apostrophe in
        // \"o'hare\" does and gives \"O'Hare\".
        for (size_t i = 0; i < t.size(); ++i) t[i] = i == 0 || starts_word(t[i - 1]) ? upper(t[i]) : lower(t[i]);
    }
}

// Writes the list back run by run: read the records again, put the entries over those that still
// hold the same user, write the changed ones, flush. Relies on users[n] belonging to record n, so
// the list must not be sorted or shortened after reading.
bool update_user_file(run_services& run, user_files& files, const user_list& users) {
    const user_file_layout& l = *files.layout;
    bool in_step = l.extension == extension_kind::in_step;
    // 0 for a by_index layout: its alias file has no part in the write-back.
    const size_t main_size = l.main->size, ext_size = in_step ? l.ext->size : 0;
    const size_t per_run = records_per_run(l);
    std::vector<uint8_t> main, ext;
    std::vector<bool> changed;
    int moved = 0;
    // Counts the records gone through, and so is also the number of the next run's first record.
    size_t done = 0;
    bool ok = true;
    // Each run of records is read again right before it is written, so
    // that what the BBS changed since the list was read stays; a file that
    // became shorter has no record left to write.
    while (ok && done < users.size()) {
        const size_t want = std::min(per_run, users.size() - done);
        const int64_t main_at = int64_t(l.header_size + done * main_size), ext_at = int64_t(done * ext_size);
        size_t got = read_records(files.main, main_at, main_size, want, main);
        // If the extension is the shorter file, its count limits both, so the two files are
        // written for the same users.
        if (in_step) got = read_records(files.ext, ext_at, ext_size, got, ext);
        // All false at first, so a record skipped below for its name is not written.
        changed.assign(got, false);
        for (size_t i = 0; i < got; ++i) {
            const user_entry& e = users[done + i];
            std::span<uint8_t> main_rec(main.data() + i * main_size, main_size), ext_rec;
            if (in_step) ext_rec = std::span<uint8_t>(ext.data() + i * ext_size, ext_size);
            // A record that holds another user now (the BBS packed its file)
            // must not get this user's level.
            if (text_of(main_rec, l.format->name) != e.name) {
                // Counted for the one message at the end instead of a log line for each user.
                ++moved;
                continue;
            }
            // ext_rec is empty unless the extension goes in step; the formats without such a file
            // keep their subscription in the main record.
            changed[i] = write_user_record(l, e, main_rec, ext_rec);
        }
        // Only the changed records are written, a stretch of them at a time.
        host::file* failed = nullptr;
        // Goes over stretches rather than records: with flags 0 1 1 0 1 it writes records 1 and 2
        // together, then record 4.
        for (size_t i = 0; i < got && !failed;) {
            if (!changed[i]) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < got && changed[end]) ++end;
            // Main record first, then the same stretch of the extension. One flag stands for both,
            // so both are written even if only one of them changed.
            if (!files.main.seek(main_at + int64_t(i * main_size)) ||
                !files.main.write(main.data() + i * main_size, (end - i) * main_size))
                failed = &files.main;
            else if (in_step && (!files.ext.seek(ext_at + int64_t(i * ext_size)) ||
                                 !files.ext.write(ext.data() + i * ext_size, (end - i) * ext_size)))
                failed = &files.ext;
            i = end;
        }
        // Done for each run, so that a write failing only when the buffer goes out is found before
        // the next run is read.
        if (!failed && !files.main.flush()) failed = &files.main;
        if (!failed && in_step && !files.ext.flush()) failed = &files.ext;
        if (failed) {
            failed->discard_buffered();
            run.log.printf(-1, "! [USERS] Unable to write '%s' - (%s)",
                           failed == &files.main ? files.main_path.c_str() : files.ext_path.c_str(),
                           failed->reason().c_str());
            // The runs before this one stay written; nothing is taken back.
            ok = false;
            break;
        }
        // Includes the records skipped for their names, since it counts places in the file and not
        // writes.
        done += got;
        // Fewer records than asked for: the file has become shorter since the list was read, and
        // there is nothing beyond.
        if (got < want) break;
    }
    // Only for a file that became shorter; after a failed write the log has its reason already.
    if (ok && done < users.size())
        run.log.printf(-1, "? [USERS] '%s' holds %zu users now, %zu were read; the others were not written",
                       files.main_path.c_str(), done, users.size());
    if (moved)
        run.log.printf(-1, "? [USERS] %d users of '%s' are in other records than when read; they were not written",
                       moved, files.main_path.c_str());
    // False only for a failed write. Users that moved or are gone from the file are logged, but
    // the call still counts as done.
    return ok;
}

}  // namespace zeb
