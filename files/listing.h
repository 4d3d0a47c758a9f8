// The listing of one file area in memory: reading it from its storage type
// (file database, Concord file base, FILES.BBS text listing), writing it
// back, backups and restores, and the directory that holds a listed file.
// The record layouts are in files/listing_layouts.h; the FILES.BBS grammar
// is in files/files_bbs.cpp.
//
// Storage types (`storage_type` of the area record) and their files:
//   0 file database   file_base_path + "HDR\FDB%d.HDR", "IDX\FDB%d.IDX",
//                      "TXT\FDB%d.TXT" (backups .BAK); the number is the area
//                      number, or `fdb_number` under RemoteAccess 2.50
//   1 Concord base    file_base_path + listing_path + ".HDR" / ".TXT"
//                      (backups .HBA / .TBA)
//   2 FILES.BBS       listing_path (backup FILESBAK.<area> beside it), else
//                      FILES.BBS in area_path (backup FILES.BAK)
//
// The entry list. Entries form an intrusive doubly linked list (`next`,
// `prev`) headed by `file_area::head` and ended by `tail`. Each entry is a
// separate allocation, so an entry never moves while it is linked and a
// pointer to it stays good for the life of the list: the options of the
// file area pass walk the list, insert entries anywhere (insert_after,
// append_entry), mark them (`flags`) and reorder whole runs (relink_run)
// in constant time per entry touched, with no copying of descriptions.
// Ownership: every entry linked into an area's list belongs to that area
// and is deleted by free_entries (and by the area's destructor). An entry
// or chain that is not linked anywhere belongs to whoever made it
// (new_entry / copy_entry) until it is appended; free_chain deletes it.
//
// Rewrites are atomic and change-checked: a listing opened for writing is
// written to temporary files beside the old ones and renamed over them in
// close_area, only when every write succeeded. When a listing file that was
// read has since changed on disk (its size or DOS time stamp differ), the
// open for writing is refused:
//   "! [OPEN_AREA] '%s' changed since it was read, changes for area #%d not written"
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/schema.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

class run_context;
class activity_log;

// Packed date-times: the DOS date in the high 16 bits, the DOS time in the
// low 16 bits.
inline uint16_t date_half(int32_t packed) { return uint16_t(uint32_t(packed) >> 16); }
inline uint16_t time_half(int32_t packed) { return uint16_t(uint32_t(packed) & 0xFFFF); }
inline int32_t pack_date_time(uint16_t date, uint16_t time) { return int32_t(uint32_t(date) << 16 | time); }

// One listing line (with its continuation lines) or one database record.
struct file_entry {
    static constexpr int32_t removed = 1;        // not written back
    static constexpr int32_t comment_line = 2;   // free text between the entries
    static constexpr int32_t header_line = 4;    // generated header (holds a backspace)
    static constexpr int32_t locked = 8;         // neither moved nor deleted

    std::string name;          // upper case; empty for a comment or header line
    std::string uploader;
    std::string password;      // file database only
    std::array<std::string, 5> keywords;   // file database only
    // FILES.BBS: the rest of the first line with its "\n", then each
    // continuation line with its "\n". Databases: the stored text (CR LF
    // line ends). Comment and header lines: the whole line.
    std::string description;
    // FILES.BBS: how many of the continuation lines (the first ones) were
    // read by the marker rule, before any line read by the column rule. The
    // writer puts these back behind their marker even when the first
    // continuation character is a space; every later line, and every line of
    // an entry that was not read from a listing, is written by that setting
    // alone. An option that replaces a description sets this to 0.
    uint32_t marker_lines = 0;
    int32_t size = 0;                  // -1 while unknown during reading
    int32_t description_offset = 0;    // in the text file as read; -1 none
    std::array<uint32_t, 5> keyword_crcs{};
    uint16_t times_downloaded = 0;
    uint16_t attributes = 0;           // database attribute byte or Concord word
    uint16_t cost = 0;
    int32_t flags = 0;
    int32_t upload_date = 0;           // packed date-times
    int32_t file_date = 0;             // FILES.BBS: the date half only
    int32_t last_download = 0;
    uint16_t extra_word = 0;           // Concord text block word, carried as it is
    file_entry* next = nullptr;
    file_entry* prev = nullptr;

    bool has(int32_t flag) const { return (flags & flag) != 0; }
    // Neither a comment nor a header line.
    bool is_file() const { return !(flags & (comment_line | header_line)); }
};

// A new, empty entry (all fields zero, no links); owned by the caller until
// it is linked into a list.
file_entry* new_entry();
// A copy of an entry with its own description and no links.
file_entry* copy_entry(const file_entry& entry);
// Deletes an entry and everything that follows it through `next`.
void free_chain(file_entry* first);

enum class area_mode { read = 0, write = 1 };

// One file area at work: its record, its open listing files and its list.
struct file_area {
    file_area(run_context& ctx, activity_log& log);
    ~file_area();
    file_area(const file_area&) = delete;
    file_area& operator=(const file_area&) = delete;

    run_context& ctx;
    activity_log& log;

    // Files open for reading (mode read). FILES.BBS is read as text.
    host::text_reader listing_stream;
    host::file header_stream, index_stream, text_stream;
    // Files open for writing (mode write): temporary files that close_area
    // puts in place of the listing files.
    host::replacement listing_out, header_out, index_out, text_out;

    uint32_t area_number = 0;
    int32_t modified = 0;
    int32_t area_downloads = 0, area_files = 0;
    uint32_t area_bytes = 0, top_downloads = 0, top_size = 0;
    std::string top_file;
    std::string message;      // the last log line composed for the area
    std::string expansion;    // macro expansion output
    std::array<uint8_t, 30> concord_record{};
    std::array<uint8_t, 194> fdb_header{};
    std::array<uint8_t, 41> fdb_index{};
    // Copy of the area's FILEAREA.ZEB record; every area setting is read from
    // here, and the pass may override its option words.
    std::array<uint8_t, 197> area_record{};
    record_ref record();

    // The list: first entry, cursor, last entry appended while reading,
    // scratch, last entry.
    file_entry* head = nullptr;
    file_entry* current = nullptr;
    file_entry* last = nullptr;
    file_entry* spare = nullptr;
    file_entry* tail = nullptr;

    // --- kept by the storage code -----------------------------------------
    struct read_stamp {
        std::string path;   // the host file, however the DOS name was spelt
        uint64_t size = 0;
        host::dos_stamp stamp;
    };
    struct area_dir {
        std::string dos;    // ends in a backslash
        std::string host;
    };
    int open_type = -1;               // storage type the open files belong to
    area_mode open_mode = area_mode::read;
    std::array<std::string, 4> open_paths;   // listing, header, index, text
    std::vector<read_stamp> stamps;   // of the listing files when they were read
    uint32_t stamps_area = 0;         // the area they were read for
    // The directories of the area, worked out once from area_path (and
    // FA_<n>.CTL) and reused while area_path stays the same.
    struct {
        bool valid = false;
        uint32_t area = 0;
        std::string key;              // area_path the directories belong to
        bool multi = false;
        bool list_opened = false;
        std::vector<area_dir> dirs;
    } directories;
};

// Sets area_number and copies record n of FILEAREA.ZEB into area_record
// (opening FILEAREA.ZEB for the moment when it is not open).
bool load_area_record(file_area& area, uint32_t n);

// Opens the listing files of the area's storage type for reading or, in
// mode write, for the rewrite. The backup flag first copies each listing
// file to its backup name, the restore flag copies each backup over its
// listing file (copyfile; a failed copy is logged and does not stop the
// open). Logs and returns false when a file does not open:
//   "[OPEN_AREA] Note - Creating '%s' for area #%d"   (create_missing_listings)
//   "[OPEN_AREA] Note - creating '%s' for area #%d"   (FILES.BBS)
//   "? Error opening '%s' - (%s)"
//   "? Unknown storage type for area #%d"
// A FILES.BBS listing that exists but is read-only gives false without a
// line; so does the refusal of a changed listing (which logs its "!" line).
bool open_area(file_area& area, area_mode mode, bool backup = false, bool restore = false);

// Builds the list from the files opened for reading (nothing open: an empty
// list). True when read; false when memory ran out, and the list is freed.
// Damaged files are read as far as they are readable, with "?" lines.
bool read_area(file_area& area);

// Writes every entry not marked removed, in list order, to the files opened
// for writing. False when nothing is open for writing or a write failed
// (close_area then keeps the old files).
bool write_area(file_area& area);

// Closes the area's files. After a write every new file is first written out
// to the disk, and only when all of them are do they replace the old ones
// (text file first, header last); when a write or its flush failed, all the
// old files stay and "! [CLOSE_AREA] Could not write '%s' - (%s)" is logged.
// A rename that fails logs the same line and keeps that file and those after
// it. False in either case.
bool close_area(file_area& area);

// Frees every entry and clears the five list links.
void free_entries(file_area& area);

// Links an entry, with the chain that follows it through `next`, behind the
// tail (as the head of an empty list); the area takes ownership.
void append_entry(file_area& area, file_entry* entry);
// Links one entry after `position` (at the head when position is null).
void insert_after(file_area& area, file_entry* position, file_entry* entry);
// Unlinks an entry and gives it back to the caller.
file_entry* unlink_entry(file_area& area, file_entry* entry);
// Links the entries of `run` in that order between `before` and `after`
// (either may be null: the run then starts or ends the list). The entries
// must be exactly the ones that lay between them.
void relink_run(file_area& area, file_entry* before, file_entry* after, std::span<file_entry* const> run);

// The first entry of each name (upper-cased) among the entries that have a
// name: what a walk for "the first entry whose name equals" would find.
std::unordered_map<std::string, file_entry*> name_index(const file_area& area);

// The directory (ending in a backslash) that holds the named file. For an
// area whose area_path names its FA_<n>.CTL the first listed directory that
// holds the file, else the last one listed; null when the list does not
// open or names no directory (blank lines name none). area_path of the
// record copy is upper-cased in place, and the directories are worked out
// once for as long as it stays the same.
std::optional<std::string> file_directory(file_area& area, std::string_view name);

// The path of a listed file: its directory and its name. A name that is not
// a plain file name (it holds "\", "/" or ":", or is "." or "..") is never
// joined to a directory: "? [FILE_PATH] '%s' in area #%d is not a plain file
// name, skipped" is logged and null returned.
std::optional<std::string> file_path(file_area& area, std::string_view name);

// The 11-character Concord name field and a dotted name.
std::string name_from_fixed(std::string_view field);
std::string name_to_fixed(std::string_view name);   // always 11 characters

}  // namespace zeb
