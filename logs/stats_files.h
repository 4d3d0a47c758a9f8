// The statistics files that log reading leaves for the rest of the run and
// for later runs, in system_path: USERINFO.ZEB (one caller_record per call),
// XUPDINFO.ZEB and its copy XBULINFO.ZEB (one transfer_record per upload or
// download), MSGBINFO.ZEB (one area_activity_record per message area read or
// post) and DOORINFO.ZEB (the log line of every door start, as text).
//
// The binary layouts are tables like the configuration's, so the writers
// here, the readers of the counters, bulletins and user messages, and the
// tests all go through the same handles. Records are appended whole with one
// write each; a crash leaves at most a short last record, which
// read_stat_records leaves out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/config_store.h"
#include "core/schema.h"

namespace zeb {

namespace layouts {

inline constexpr field caller_fields[] = {
    {"user_name", 0, 36, field_type::text, nullptr, nullptr, 1, {}, "the caller as the log names him"},
    {"new_user", 36, 2, field_type::i16, nullptr, nullptr, 1, {}, "1: the call had a new-user event"},
    {"uploaded", 38, 2, field_type::i16, nullptr, nullptr, 1, {}, "1: the call had an upload"},
    {"carrier_lost", 40, 2, field_type::i16, nullptr, nullptr, 1, {}, "1: carrier lost and not excused"},
};
inline constexpr record_schema caller_layout = {"caller", "USERINFO.ZEB", -2, 42, -1, caller_fields};

inline constexpr field transfer_fields[] = {
    {"user_name", 0, 36, field_type::text, nullptr, nullptr, 1, {}, "user of the call; empty for mailer logs"},
    {"file_name", 36, 256, field_type::text, nullptr, nullptr, 1, {}, "name and extension, upper case"},
    {"kind", 292, 2, field_type::i16, nullptr, nullptr, 1, {}, "2 upload, 3 download"},
    {"source", 294, 2, field_type::i16, nullptr, nullptr, 1, {}, "0 BBS log, 1 mailer log"},
    {"speed", 296, 2, field_type::u16, nullptr, nullptr, 1, {}, "bps of the call; 0 local or unknown"},
};
inline constexpr record_schema transfer_layout = {"transfer", "XUPDINFO.ZEB", -2, 298, -1, transfer_fields};

inline constexpr field area_activity_fields[] = {
    {"code", 0, 2, field_type::i16, nullptr, nullptr, 1, {}, "4 area read, 5 message posted"},
    {"area", 2, 2, field_type::i16, nullptr, nullptr, 1, {}, "message area number"},
};
inline constexpr record_schema area_activity_layout = {"area_activity", "MSGBINFO.ZEB", -2, 4, -1,
                                                       area_activity_fields};

}  // namespace layouts

namespace caller_f {
inline constexpr text_field user_name = text_handle(layouts::caller_fields, "user_name");
inline constexpr number_field new_user = number_handle(layouts::caller_fields, "new_user");
inline constexpr number_field uploaded = number_handle(layouts::caller_fields, "uploaded");
inline constexpr number_field carrier_lost = number_handle(layouts::caller_fields, "carrier_lost");
}  // namespace caller_f

namespace transfer_f {
inline constexpr text_field user_name = text_handle(layouts::transfer_fields, "user_name");
inline constexpr text_field file_name = text_handle(layouts::transfer_fields, "file_name");
inline constexpr number_field kind = number_handle(layouts::transfer_fields, "kind");
inline constexpr number_field source = number_handle(layouts::transfer_fields, "source");
inline constexpr number_field speed = number_handle(layouts::transfer_fields, "speed");
}  // namespace transfer_f

namespace area_activity_f {
inline constexpr number_field code = number_handle(layouts::area_activity_fields, "code");
inline constexpr number_field area = number_handle(layouts::area_activity_fields, "area");
}  // namespace area_activity_f

// The file names in system_path.
inline constexpr const char* doorinfo_name = "DOORINFO.ZEB";
inline constexpr const char* msgbinfo_name = "MSGBINFO.ZEB";
inline constexpr const char* userinfo_name = "USERINFO.ZEB";
inline constexpr const char* xupdinfo_name = "XUPDINFO.ZEB";
inline constexpr const char* xbulinfo_name = "XBULINFO.ZEB";

// The whole records of a statistics file of the layout, in file order; a
// short last record is left out. False when the file does not open or a
// read fails (`out` then holds the records read before).
bool read_stat_records(host::system& sys, std::string_view dos_name, const record_schema& layout,
                       std::vector<record>& out, std::string* error = nullptr);

}  // namespace zeb
