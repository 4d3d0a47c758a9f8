// TMPUSERS.ZEB, the user index that the user step writes in system_path for
// the bulletins of the same run: one 96-byte record per user that is not
// hidden, in user file order, little-endian:
//   0  36  name (NUL-terminated)       72  4  calls     84  4  downloads
//   36 36  alias (NUL-terminated)      76  4  posts     88  4  upload_kb
//                                      80  4  uploads   92  4  download_kb
#pragma once

#include <cstdint>
#include <string>

#include "core/schema.h"

namespace zeb {

namespace layouts {

inline constexpr field user_index_fields[] = {
    {"name", 0, 36, field_type::text, nullptr, nullptr, 1, {}, "the user's name"},
    {"alias", 36, 36, field_type::text, nullptr, nullptr, 1, {}, "alias; the name when there is none"},
    {"calls", 72, 4, field_type::i32, nullptr, nullptr, 1, {}, "calls"},
    {"posts", 76, 4, field_type::i32, nullptr, nullptr, 1, {}, "messages posted"},
    {"uploads", 80, 4, field_type::i32, nullptr, nullptr, 1, {}, "files uploaded"},
    {"downloads", 84, 4, field_type::i32, nullptr, nullptr, 1, {}, "files downloaded"},
    {"upload_kb", 88, 4, field_type::i32, nullptr, nullptr, 1, {}, "kilobytes uploaded"},
    {"download_kb", 92, 4, field_type::i32, nullptr, nullptr, 1, {}, "kilobytes downloaded"},
};
inline constexpr record_schema user_index_layout = {"user_index", "TMPUSERS.ZEB", -2, 96, -1, user_index_fields};

}  // namespace layouts

namespace user_index_f {
inline constexpr text_field name = text_handle(layouts::user_index_fields, "name");
inline constexpr text_field alias = text_handle(layouts::user_index_fields, "alias");
inline constexpr number_field calls = number_handle(layouts::user_index_fields, "calls");
inline constexpr number_field posts = number_handle(layouts::user_index_fields, "posts");
inline constexpr number_field uploads = number_handle(layouts::user_index_fields, "uploads");
inline constexpr number_field downloads = number_handle(layouts::user_index_fields, "downloads");
inline constexpr number_field upload_kb = number_handle(layouts::user_index_fields, "upload_kb");
inline constexpr number_field download_kb = number_handle(layouts::user_index_fields, "download_kb");
}  // namespace user_index_f

inline constexpr const char* user_index_name = "TMPUSERS.ZEB";

// One user of the index as the bulletins use it.
struct user_index_record {
    std::string name;
    std::string alias;
    int32_t calls = 0, posts = 0, uploads = 0, downloads = 0, upload_kb = 0, download_kb = 0;
};

}  // namespace zeb
