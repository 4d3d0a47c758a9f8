// The bulletin step of the run and the bulletin kinds. `bulletin_pass`
// goes through BULLETIN.ZEB once per run, writes every enabled record whose
// option word is selected through the bulletin writer
// (bulletins/bulletin_writer.h), and at its end removes the statistics
// files that only the bulletins read (XBULINFO.ZEB, MSGBINFO.ZEB,
// DOORINFO.ZEB in system_path), whether or not a bulletin was written.
//
// Kinds (`bulletin_kind`) and what they read:
//   0-8  top users (TOPUSERS)        TMPUSERS.ZEB, the user index
//   20   most popular files (TOPFILE) the listings of the selected areas
//   21   file area overview (FILEOVR) the listings of the selected areas
//   30   message area overview (MSGOVR) MSGBINFO.ZEB, the message bases and
//        its data file "<system_path><data_file>.ZEB": one 8-byte record
//        per message area n at (n - 1) * 8, int32 reads and int32 posts
//   40   door usage (DOORS)          DOORINFO.ZEB, the door list
//        "<system_path><data_file>.CTL" and its data file
//        "<system_path><data_file>.ZEB": 8-byte records, uint32 upper-case
//        CRC-32 of the door's key and uint32 uses, most used first
//   50   daily downloads (DAILYDL), 60 daily uploads (DAILYUL)
//                                    XBULINFO.ZEB and the user index
// An enabled record of another kind gets its two files, empty.
//
// The data files are rewritten whole through a replacement of the old file,
// so a crash leaves the counts of the last run or of this one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bulletins/bulletin_writer.h"
#include "bulletins/user_index.h"
#include "core/run_services.h"
#include "core/schema.h"
#include "files/counters.h"

namespace zeb {

// The step of the run.
void bulletin_pass(run_services& run);

// TMPUSERS.ZEB of system_path, whole; false when it does not open (the
// caller logs). A short last record is left out.
bool read_user_index(run_services& run, std::vector<user_index_entry>& index);

// Whether a name counts as the sysop's: it holds `sysop` (case counting).
// An empty sysop name is nobody's.
bool is_sysop_name(std::string_view name, std::string_view sysop);

// What the file area bulletins of one pass (the most popular files, the
// file area overview) read of the areas: an area that several of them take
// is read once, by the first, with the sizes of its files when a later one
// shows them, and what the later ones need of it is kept until the last of
// them has taken it. A read that logged a failure is not kept: the next
// bulletin reads the area again, as it would have on its own.
struct file_area_reads {
    // The enabled and selected file area bulletins of the pass by record
    // number, and the number of the one being written.
    std::vector<std::pair<int32_t, const record*>> takers;
    int32_t current = 0;
    struct kept {
        bool sizes = false;          // read with the sizes of the files
        bool files = false;          // names and counters kept
        area_figures sums;
        std::string names;           // the file names one after the other
        struct file {
            uint32_t name_end = 0;   // where its name ends in `names`
            uint16_t downloads = 0;
        };
        std::vector<file> listed;    // in listing order
    };
    std::unordered_map<int32_t, kept> areas;
};

// The file area bulletins among the records of a pass (null: not read).
file_area_reads plan_file_area_reads(run_services& run, const std::vector<std::optional<record>>& records);

// The bodies, run between open_bull and close_bull.
void top_users_bulletin(run_services& run, bulletin_writer& w, std::vector<user_index_entry>& index);
void daily_bulletin(run_services& run, bulletin_writer& w, const std::vector<user_index_entry>& index);
void doors_bulletin(run_services& run, bulletin_writer& w);
void msgovr_bulletin(run_services& run, bulletin_writer& w);
void fileovr_bulletin(run_services& run, bulletin_writer& w, file_area_reads& reads);
void topfile_bulletin(run_services& run, bulletin_writer& w, file_area_reads& reads);

// ---- The data files ----------------------------------------------------------

namespace layouts {
inline constexpr field door_count_fields[] = {
    {"crc", 0, 4, field_type::u32, nullptr, nullptr, 1, {}, "upper-case CRC-32 of the door's key"},
    {"uses", 4, 4, field_type::u32, nullptr, nullptr, 1, {}, "door starts counted"},
};
inline constexpr record_schema door_count_layout = {"door_count", nullptr, -2, 8, -1, door_count_fields};
inline constexpr field area_count_fields[] = {
    {"reads", 0, 4, field_type::i32, nullptr, nullptr, 1, {}, "area reads counted"},
    {"posts", 4, 4, field_type::i32, nullptr, nullptr, 1, {}, "messages posted counted"},
};
inline constexpr record_schema area_count_layout = {"area_count", nullptr, -2, 8, -1, area_count_fields};
}  // namespace layouts

namespace door_count_f {
inline constexpr number_field crc = number_handle(layouts::door_count_fields, "crc");
inline constexpr number_field uses = number_handle(layouts::door_count_fields, "uses");
}  // namespace door_count_f

namespace area_count_f {
inline constexpr number_field reads = number_handle(layouts::area_count_fields, "reads");
inline constexpr number_field posts = number_handle(layouts::area_count_fields, "posts");
}  // namespace area_count_f

// ---- The door counts ------------------------------------------------------

struct door_count {
    uint32_t crc = 0;
    uint32_t uses = 0;
};

struct door_line {
    std::string key;     // upper case, underscores as blanks
    std::string title;
    uint32_t crc = 0;
};

// The records of a DOORS data file; bytes after the last whole record are
// left out.
std::vector<door_count> parse_door_counts(std::string_view bytes);
std::string door_counts_bytes(const std::vector<door_count>& counts);
// The doors of lines of a door list: comments and empty lines are left out.
std::vector<door_line> parse_door_list(std::string_view text);
// The door list file, read in pieces of at most 98 characters; a last line
// without its line end is left out. False, logged, when it does not open or
// read ("! [DOORS] Unable to open '%s'").
bool read_door_list(run_services& run, const std::string& path, std::vector<door_line>& doors);
// One run's update of the counts: a record for every door of the list (0
// uses for a new one), none for a door no longer listed, one more use for
// the first door (in list order) whose key a DOORINFO.ZEB line holds, most
// used first.
void count_door_uses(std::vector<door_count>& counts, const std::vector<door_line>& doors,
                     const std::vector<std::string>& door_info_lines);

// ---- The message area counts ----------------------------------------------

struct area_count {
    int32_t reads = 0;
    int32_t posts = 0;
};
std::vector<area_count> parse_area_counts(std::string_view bytes);
std::string area_counts_bytes(const std::vector<area_count>& counts);
// Adds one area_activity_record (code 4 a read, 5 a post, other codes
// nothing) to the counts; area numbers below 1 change nothing, one beyond
// the counts extends them with zeros.
void count_area_activity(std::vector<area_count>& counts, int code, int area);

// ---- The most popular files -----------------------------------------------

struct top_file_slot {
    std::string name;
    int32_t downloads = -1;   // -1: empty
    int32_t area = 0;
};

// 500 slots that keep the most downloaded of the files offered: while
// there is an empty slot a file takes it; afterwards it replaces the slot
// with the fewest downloads (the first of several) when it has more.
struct top_files {
    static constexpr size_t slot_count = 500;
    std::vector<top_file_slot> slots = std::vector<top_file_slot>(slot_count);
    size_t offered = 0;
    size_t fewest = 0;   // the slot with the fewest downloads, once full

    void offer(std::string_view name, uint16_t downloads, int32_t area);
    // Most downloads first, by exchanging slots i < j whenever j has more.
    void sort();
};

}  // namespace zeb
