// The messages to users: the welcome, thanks and carrier notes from the
// calls of the logs (USERINFO.ZEB), and the birthday, subscription and
// low-credit messages from the user list, each with an optional copy to the
// sysop, posted held (msgbase/post.h) so that each base gets them a batch at
// a time. Also the posting helpers that enforcement shares.
//
// Three sent-message files in system_path remember the user-list messages
// already sent, so that each goes out once: BIRTHDAY.ZEB, SUBEXP.ZEB and
// CREDIT.ZEB, 14-byte little-endian records (no header):
//
//   0  u32  name_crc     upper-case CRC-32 of the user's name
//   4  i16  day          birthday: day of birth; subscription: its day
//   6  i16  month        likewise
//   8  i16  year         birthday: two-digit year of birth; subscription:
//                        the year since 1900 (00-79 are 2000-2079)
//  10  i16  sent_credit  credit: the user's credit when the message went out
//  12  i16  (0)
//
// A file is read whole once per message record into a hash of its name
// CRCs; a message newly sent is appended as one whole record before its
// message is written (the held posts flush the appends before each batch;
// a crash leaves at most a short last record, which the reader leaves out
// and the next append covers), and the pruned file replaces the old one in
// one rename.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/config_store.h"
#include "core/record_schemas.h"
#include "core/schema.h"
#include "msgbase/post.h"
#include "platform/files.h"
#include "users/user_entry.h"

namespace zeb {

namespace layouts {

inline constexpr field sent_fields[] = {
    {"name_crc", 0, 4, field_type::u32, nullptr, nullptr, 1, {}, "upper-case CRC-32 of the user's name"},
    {"day", 4, 2, field_type::i16, nullptr, nullptr, 1, {}, "day of the birth or subscription date"},
    {"month", 6, 2, field_type::i16, nullptr, nullptr, 1, {}, "month of that date"},
    {"year", 8, 2, field_type::i16, nullptr, nullptr, 1, {}, "two-digit year of birth, or subscription year - 1900"},
    {"sent_credit", 10, 2, field_type::i16, nullptr, nullptr, 1, {}, "credit when the message was sent"},
};
inline constexpr record_schema birthday_layout = {"birthday_sent", "BIRTHDAY.ZEB", -2, 14, -1, sent_fields};
inline constexpr record_schema subexp_layout = {"subexp_sent", "SUBEXP.ZEB", -2, 14, -1, sent_fields};
inline constexpr record_schema credit_layout = {"credit_sent", "CREDIT.ZEB", -2, 14, -1, sent_fields};

}  // namespace layouts

namespace sent_f {
inline constexpr number_field name_crc = number_handle(layouts::sent_fields, "name_crc");
inline constexpr number_field day = number_handle(layouts::sent_fields, "day");
inline constexpr number_field month = number_handle(layouts::sent_fields, "month");
inline constexpr number_field year = number_handle(layouts::sent_fields, "year");
inline constexpr number_field sent_credit = number_handle(layouts::sent_fields, "sent_credit");
}  // namespace sent_f

inline constexpr uint32_t sent_record_size = 14;

struct sent_record {
    uint32_t name_crc = 0;
    int16_t day = 0, month = 0, year = 0;
    int16_t sent_credit = 0;
};

// The layout of the sent-message file of a message kind (birthday,
// subscription, credit); nullptr for the other kinds.
const record_schema* sent_layout_for(message_kind kind);

// The whole records of a sent-message file's bytes, in file order; a short
// last record is left out.
std::vector<sent_record> parse_sent_records(std::span<const uint8_t> bytes);
// One record's bytes, the unnamed ones zero.
std::vector<uint8_t> sent_record_bytes(const sent_record& r);

// A sent-message file while one message record runs.
struct sent_file {
    std::string path;                    // DOS name in system_path
    std::vector<sent_record> records;    // as read, then the ones appended
    std::unordered_set<uint32_t> crcs;   // name_crc of every record
    host::file stream;                   // open for the appends
    // Appends wait in the stream's buffer for flush_sent (the caller flushes
    // before the posts they stand for are written); else each is flushed.
    bool appends_held = false;
    bool at_end = false;                 // the stream stands after the last record
};

// Opens the file (created when missing) and reads it whole. False, with the
// reason, when it cannot be opened or read.
bool open_sent_file(host::system& sys, std::string path, sent_file& out, std::string* error = nullptr);
// True when a record with the same name_crc is there; otherwise the record
// is appended (to the file at once, and to the hash) and the answer is false.
// A failed append is told in `error` and still counts the message as sent
// for the rest of this run.
bool already_sent(sent_file& file, const sent_record& r, std::string* error = nullptr);
// Writes the appends that wait in the stream's buffer; false, with the
// reason, when they could not be written.
bool flush_sent(sent_file& file, std::string* error = nullptr);

// What the prune of a kind compares with: today, and the users' credits.
struct prune_today {
    int day = 0, month = 0;
    int year = 0;   // since 1900
};
// The records that the kind's rule keeps, in file order: birthdays of
// today; subscription dates not before today; credit records whose user
// (by name CRC) has not risen above the credit they were sent at.
std::vector<sent_record> records_kept(message_kind kind, const std::vector<sent_record>& records,
                                      const prune_today& today, const user_list& users);
// Replaces the file with the records the kind keeps, in one rename; the
// old file stays when that fails. Closes the file's stream.
bool prune_sent(host::system& sys, message_kind kind, sent_file& file, const prune_today& today,
                const user_list& users, std::string* error = nullptr);

// A two-digit year as years since 1900: 00-79 are 2000-2079, 80-99 are
// 1980-1999; a year already past 99 stays.
inline int year_since_1900(int two_digit_year) { return two_digit_year < 80 ? two_digit_year + 100 : two_digit_year; }

// --- posting, shared with enforcement ---------------------------------------

// The USER_ macro values of an entry.
message_user message_user_of(const user_entry& u);
// Posts the template into the area of MSGAREA.ZEB record `area_number`, read
// from the open file just before; an area that cannot be read is left
// all-zero, which post_msg refuses with its own line. 1 posted, 0 failed.
int post_to_area(message_poster& poster, record_file& msgareas, int area_number, const std::string& to,
                 const std::string& from, const std::string& subject, const std::string& text_file,
                 const message_user& user);
// The same into an area record already read.
int post_in_area(message_poster& poster, const record& area, const std::string& to, const std::string& from,
                 const std::string& subject, const std::string& text_file, const message_user& user);

}  // namespace zeb
