// The listing of one file area in memory: its entries, reading it from its
// storage type (file database, Concord file base, FILES.BBS text listing),
// writing it back, backups and restores, and the directory that holds a
// listed file. Each storage type is a module of its own behind one table of
// functions (files/listing_storage.h); the record layouts are in
// files/listing_layouts.h.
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
// Descriptions are held as lines without line ends, whatever the storage
// type: the module that reads a description takes its format's line ends
// off, the one that writes it puts its own on, so an entry moves from an
// area of one type to one of another as it is.
//
// The entry list. Entries form an intrusive doubly linked list (`next`,
// `prev`) headed by `entry_list::head` and ended by `tail`, and the list owns
// every entry linked into it. Each entry is an allocation of its own, so an
// entry never moves while it is linked and a pointer to it stays good for as
// long as it is in the list: the options of the file area pass walk the
// list, insert entries anywhere (insert_after, append_entry), mark them
// (`flags`) and reorder whole runs (relink_run) in constant time per entry
// touched, with no copying of descriptions. An entry that is not linked is
// held by an entry_ptr (new_entry, copy_entry, unlink_entry).
//
// Rewrites are atomic and change-checked: a listing opened for writing is
// written to temporary files beside the old ones and renamed over them in
// close_area, only when every write succeeded. When a listing file that was
// read has since changed on disk (its size or DOS time stamp differ), the
// open for writing is refused:
//   "! [OPEN_AREA] '%s' changed since it was read, changes for area #%d not written"
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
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
struct storage_module;

// Packed date-times: the DOS date in the high 16 bits, the DOS time in the
// low 16 bits.
inline uint16_t date_half(int32_t packed) { return uint16_t(uint32_t(packed) >> 16); }
inline uint16_t time_half(int32_t packed) { return uint16_t(uint32_t(packed) & 0xFFFF); }
inline int32_t pack_date_time(uint16_t date, uint16_t time) { return int32_t(uint32_t(date) << 16 | time); }

// A description: its lines, without line ends. The lines are kept in one
// string, each followed by a separator character that none of them holds (a
// line feed, or, for a database text whose lines hold line feeds of their
// own, a NUL), so that a description costs one allocation and a FILES.BBS
// description is kept just as its lines are read.
class description_text {
public:
    // A `bare_lines` that makes every line bare.
    static constexpr uint32_t all_bare = UINT32_MAX;

    description_text() = default;
    // The lines of a text whose lines end in line feeds; a text that does
    // not end in one leaves its last line open.
    static description_text from_lines(std::string_view text);
    // The same with another line end (the CR LF of a database text).
    static description_text split(std::string_view text, std::string_view line_end);
    // The same in place of what the description held.
    void set_lines(std::string_view text, std::string_view line_end);

    size_t size() const { return count_; }   // the number of lines
    bool empty() const { return count_ == 0; }
    // Walks the lines: `pos` starts at 0; false after the last line.
    bool next_line(size_t& pos, std::string_view& line) const {
        if (pos >= chars_.size()) return false;
        const size_t end = chars_.find(sep_, pos);
        line = std::string_view(chars_).substr(pos, end - pos);
        pos = end + 1;
        return true;
    }
    // The same, also ending a piece at `also`: a line that holds that
    // character arrives in pieces.
    bool next_piece(size_t& pos, std::string_view& piece, char also) const {
        if (sep_ == also) return next_line(pos, piece);
        if (pos >= chars_.size()) return false;
        size_t end = pos;
        while (chars_[end] != sep_ && chars_[end] != also) ++end;   // the last character is a separator
        piece = std::string_view(chars_).substr(pos, end - pos);
        pos = end + 1;
        return true;
    }
    std::string_view line(size_t i) const;   // by walking to it
    size_t stored_size() const { return chars_.size(); }   // where next_line and next_piece end
    void add_line(std::string_view line) {
        if (line.find(sep_) != std::string_view::npos) change_separator(line);
        chars_ += line;
        chars_ += sep_;
        ++count_;
    }
    void clear() { *this = description_text(); }
    bool contains(char c) const { return c != sep_ && chars_.find(c) != std::string::npos; }
    // The lines, each followed by `line_end` but an open last line.
    std::string joined(std::string_view line_end) const;
    // The same appended to `out`; with end_open_line an open last line gets
    // its line end too.
    void append_to(std::string& out, std::string_view line_end, bool end_open_line = false) const;
    // The same written at `out`, which has room for joined_bound(line_end)
    // characters; returns the end of what was written.
    char* copy_to(char* out, std::string_view line_end, bool end_open_line = false) const;
    size_t joined_bound(std::string_view line_end) const { return chars_.size() + count_ * (line_end.size() - 1); }

    bool operator==(const description_text& other) const;

private:
    // Splits into the empty description with its separator; true when a
    // line holds a line feed.
    bool split_by(std::string_view text, std::string_view line_end);
    // Takes a separator that neither the lines nor `line` hold; when every
    // character occurs, `line` counts as the lines it holds.
    void change_separator(std::string_view line);
    std::string chars_;
    uint32_t count_ = 0;
    char sep_ = '\n';

public:
    // The last line has no line end: the stored text stopped without one
    // (an adopted file's description, a database text that ends short).
    bool open_end = false;
    // How many of the pieces after the first line are bare text, to be put
    // behind a FILES.BBS listing's indent and continuation character when
    // it is written; the lines after them carry their own leading blanks
    // (the FILES.BBS lines kept whole by the column rule, and lines that an
    // option gives). The listing's reader counts the lines it read by the
    // marker rule; the database and Concord readers make them all bare.
    uint32_t bare_lines = 0;
};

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
    // The first line of a FILES.BBS entry is the rest of its first listing
    // line. A comment or header line keeps the whole line as its first.
    description_text description;
    int32_t size = 0;                  // -1 while unknown during reading
    std::array<uint32_t, 5> keyword_crcs{};
    uint16_t times_downloaded = 0;
    uint16_t attributes = 0;           // database attribute byte or Concord word
    uint16_t cost = 0;
    int32_t flags = 0;
    int32_t upload_date = 0;           // packed date-times
    int32_t file_date = 0;             // FILES.BBS: the date half only
    int32_t last_download = 0;
    uint16_t extra_word = 0;           // Concord text block word, carried as it is
    uint32_t held_at = 0;              // kept by the list: the entry's place in entry_list::held
    file_entry* next = nullptr;
    file_entry* prev = nullptr;

    bool has(int32_t flag) const { return (flags & flag) != 0; }
    // Neither a comment nor a header line.
    bool is_file() const { return !(flags & (comment_line | header_line)); }
};

using entry_ptr = std::unique_ptr<file_entry>;

// A new, empty entry (all fields zero, no links).
entry_ptr new_entry();
// A copy of an entry with its own description and no links.
entry_ptr copy_entry(const file_entry& entry);

// The entries of one area in listing order. `head`, `tail` and the links are
// read by whoever walks the list and changed only by the functions below.
struct entry_list {
    file_entry* head = nullptr;
    file_entry* tail = nullptr;
    std::vector<entry_ptr> held;   // every linked entry, in no particular order

    size_t size() const { return held.size(); }
    bool empty() const { return held.empty(); }
};

// Frees every entry.
void free_entries(entry_list& list);
// Links an entry behind the tail (as the head of an empty list); the list
// takes it over. Returns the linked entry.
file_entry* append_entry(entry_list& list, entry_ptr entry);
// Links one entry after `position` (at the head when position is null).
file_entry* insert_after(entry_list& list, file_entry* position, entry_ptr entry);
// Unlinks an entry and gives it back to the caller.
entry_ptr unlink_entry(entry_list& list, file_entry* entry);
// Links the entries of `run` in that order between `before` and `after`
// (either may be null: the run then starts or ends the list). The entries
// must be exactly the ones that lay between them.
void relink_run(entry_list& list, file_entry* before, file_entry* after, std::span<file_entry* const> run);

// The first entry of each name (upper-cased) among the entries that have a
// name: what a walk for "the first entry whose name equals" would find.
std::unordered_map<std::string, file_entry*> name_index(const entry_list& list);

enum class area_mode { read = 0, write = 1 };

// The totals of an area's list (files/counters.h): files, bytes and
// downloads of its file entries, and its most downloaded file. The header
// macros and the Allfiles/Newfiles lists show them.
struct file_totals {
    int64_t files = 0;
    int64_t bytes = 0;
    int64_t downloads = 0;
    uint16_t top_downloads = 0;
    int64_t top_size = 0;
    std::string top_file;
};

// One file area at work: its record, its open listing files and its list.
struct file_area {
    file_area(run_context& ctx, activity_log& log);
    ~file_area();
    file_area(const file_area&) = delete;
    file_area& operator=(const file_area&) = delete;

    run_context& ctx;
    activity_log& log;

    uint32_t area_number = 0;
    bool modified = false;   // an option changed the list: it is written back
    // Whether some step uses the size and date of the files: when none
    // does, a FILES.BBS listing that gives neither is read without a look
    // at each listed file (its entries then hold 0 for both).
    bool file_stats = true;
    // Copy of the area's FILEAREA.ZEB record; every area setting is read from
    // here, and the pass may override its option words.
    std::array<uint8_t, 197> area_record{};
    record_ref record();

    entry_list list;
    file_totals totals;   // of the list as it will be written, once computed

    // --- kept by the storage code -----------------------------------------
    // A listing file of the area's storage type: its name, its backup's, and
    // the file open on it (FILES.BBS is read as text, the others as binary;
    // a write goes to a replacement that close_area puts in place).
    struct listing_file {
        std::string path;
        std::string backup;
        host::file in;
        host::text_reader text_in;
        host::replacement out;
    };
    struct read_stamp {
        std::string path;   // the host file, however the DOS name was spelt
        uint64_t size = 0;
        host::dos_stamp stamp;
    };
    struct area_dir {
        std::string dos;    // ends in a backslash
        std::string host;
    };
    // What is open: the storage module, the mode and the files in the
    // module's opening order (none: nothing is open).
    struct {
        const storage_module* module = nullptr;
        area_mode mode = area_mode::read;
        std::vector<listing_file> files;
    } open;
    std::vector<read_stamp> stamps;   // of the listing files when they were read
    // The bytes of each listing file as they were read, by host path (as
    // the stamps), so that a file is read once a pass and a rewrite that
    // would write the same bytes again writes nothing; let go at the end of
    // the pass (forget_read_bytes).
    std::map<std::string, std::string> read_bytes;
    // The backups taken as the listing was opened, waiting for the rewrite:
    // the backup of a file that the rewrite replaces is the old file itself
    // under the backup's name, the others are written from the bytes read
    // and go to the disk with the listing's own files; the pass puts them in
    // place (commit_backups) also when the listing is not rewritten.
    struct held_copy {
        std::string target;
        std::string source;   // the listing file, as opened
        host::replacement out;
    };
    std::vector<held_copy> held_backups;
    // The last read of the listing met damage (and logged it): before it is
    // replaced, its files are kept under other names.
    bool read_damaged = false;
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
// mode write, for the rewrite. A file opened for reading is read whole at
// once. The backup flag copies each listing file to its backup name (from
// the bytes read; the copy is put in place with the rewrite, or by
// commit_backups), the restore flag first copies each backup over its
// listing file (copyfile; a failed copy is logged and does not stop the
// open). Logs and returns false when a file does not open or cannot be read:
//   "[OPEN_AREA] Note - Creating '%s' for area #%d"   (create_missing_listings)
//   "[OPEN_AREA] Note - creating '%s' for area #%d"   (FILES.BBS)
//   "? Error opening '%s' - (%s)"
//   "! [READ_AREA] Unable to read '%s' - (%s), area #%d not changed"
//   "? Unknown storage type for area #%d"
// A FILES.BBS listing that exists but is read-only gives false without a
// line; so does the refusal of a changed listing (which logs its "!" line).
bool open_area(file_area& area, area_mode mode, bool backup = false, bool restore = false);

// Builds the list from the files opened for reading (nothing open: an empty
// list). True when read; false, with the list freed and the reason logged,
// when memory ran out ("! Not enough memory to read file area") or a
// FILES.BBS listing could not be read to its end ("! [READ_AREA] Unable to
// read '%s' - (read error), area #%d not changed"). Damaged database files
// are read as far as they are readable, with "?" lines.
bool read_area(file_area& area);

// Writes every entry not marked removed, in list order, to the files opened
// for writing. False when nothing is open for writing or a write failed
// (close_area then keeps the old files).
bool write_area(file_area& area);

// Closes the area's files. After a write every new file is first written out
// to the disk (with the held backups), and only when all of them are do they
// replace the old ones (the backups first, then the listing's files in the
// reverse of their opening order: the text file first, the header last); when a write or its flush failed, all the old files stay and
// "! [CLOSE_AREA] Could not write '%s' - (%s)" is logged. A rename that fails
// logs the same line and keeps that file and those after it. False in
// either case.
bool close_area(file_area& area);

// Frees the area's entries.
inline void free_entries(file_area& area) { free_entries(area.list); }

// Puts the backups that opening the listing made in place (each failure
// logged as copyfile logs it). close_area does this with a rewrite.
void commit_backups(file_area& area);

// Lets go of the bytes kept from the reading of the listing.
void forget_read_bytes(file_area& area);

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
