// The BBS user files of every supported package, read into the user list
// and written back in place, and the user index TMPUSERS.ZEB that the
// bulletins read.
//
// Each package keeps its users in fixed-size little-endian records in
// user_file_path; some keep part of a user in a second file:
//
//   bbs_type              main file, record   extension file, record
//   0, 3, 9 (RA 2, PB)    USERS.BBS   1016    -
//   4 (RA 1.11)           USERS.BBS    158    USERSXI.BBS 253, read in step
//   1 (SuperBBS)          USERS.BBS    158    SUSERS.BBS  684, read in step
//   2, 5 (QuickBBS)       USERS.BBS    158    ALIAS.BBS    36, by index
//   6 (QuickBBS GoldBase) USERS.DAT    158    ALIAS.BBS    36, by index
//   8 (Concord)           USERINFO.DAT 500    -  (records after a 510-byte header)
//   10 (Lora)             USERS.BBS   1026    -
//   11 (Maximus 2)        USER.BBS     240    -
//   12 (Maximus 3)        USER.BBS     460    -
//
// The field tables below give every byte that is read or written; all other
// bytes of a record pass through unchanged, and a record is written back
// only when one of its written fields changed. Dates reach the user list
// as two-digit years: 00-79 are 2000-2079, 80-99 are 1980-1999.
//
// TMPUSERS.ZEB (system_path): one 96-byte user_index_record per user that is
// not hidden, in user file order: name text @0 (36), alias text @36 (36),
// then int32 calls @72, posts @76, uploads @80, downloads @84, upload_kb
// @88, download_kb @92.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/run_services.h"
#include "core/schema.h"
#include "platform/files.h"
#include "users/user_entry.h"

namespace zeb {

namespace layouts {

inline constexpr field user_index_fields[] = {
    {"name", 0, 36, field_type::text, nullptr, nullptr, 1, {}, "the user's name"},
    {"alias", 36, 36, field_type::text, nullptr, nullptr, 1, {}, "the user's alias, or the name"},
    {"calls", 72, 4, field_type::i32, nullptr, nullptr, 1, {}, "number of calls"},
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

// How the second file of a package is read.
enum class extension_kind : uint8_t {
    none,
    in_step,    // one record beside each main record
    by_index,   // ALIAS.BBS: the record that the main record's alias index names
};

struct user_format;   // the package's reading and writing (user_file.cpp)

// One package's user files: names, sizes and the layouts of their records.
struct user_file_layout {
    zeb::bbs_type type;
    const char* main_name;
    const record_schema* main;
    uint32_t header_size;           // bytes before the first record (Concord)
    extension_kind extension;
    const char* extension_name;     // nullptr when none
    const record_schema* ext;       // nullptr when none
    const user_format* format;
};

// The package of a bbs_type, or nullptr for one without a user file.
const user_file_layout* user_layout_for(int bbs_type);
// Every package, in bbs_type order (for the tests and the fuzz target).
std::span<const user_file_layout> user_layouts();
// The record layouts of all the user files, each once (for the tools that
// build sample user files from text).
std::span<const record_schema* const> user_record_layouts();

// One record's fields into the entry, as read_user fills it (alias still
// empty when the record gives none). `ext` is the extension record (in step
// or the ALIAS.BBS record), empty when there is none or it could not be read.
void read_user_record(const user_file_layout& layout, std::span<const uint8_t> main, std::span<const uint8_t> ext,
                      user_entry& out);
// The entry's written fields over the records as read just before (the
// subscription date moved forward by extend_days first). True when a byte
// of either record changed.
bool write_user_record(const user_file_layout& layout, const user_entry& entry, std::span<uint8_t> main,
                       std::span<uint8_t> ext);

// The index record of an entry.
record user_index_record(const user_entry& entry);

// The open user files of the run's package.
struct user_files {
    const user_file_layout* layout = nullptr;
    host::file main, ext;
    std::string main_path, ext_path;
    void close() {
        (void)main.close();
        (void)ext.close();
    }
};

// Opens the package's files for reading and writing, shared with the BBS.
bool open_user_files(run_services& run, user_files& files);
// The user list alone, from the files' first records up to the first record
// (main, or extension in step) that cannot be read whole.
bool read_user_entries(user_files& files, user_list& users);
// Builds the user list from the files and writes TMPUSERS.ZEB.
bool read_user(run_services& run, user_files& files, user_list& users);
// Capitals at the start of each word of every location, lower case inside.
void clean_user_records(user_list& users);
// Writes the entries' changes back, each run of records read again just
// before its changed records are written. False when a write failed.
bool update_user_file(run_services& run, user_files& files, const user_list& users);

// Moves a date `days` days forward (two-digit year; it may reach 100).
void advance_date(int32_t& day, int32_t& month, int32_t& year, uint16_t days);

}  // namespace zeb
