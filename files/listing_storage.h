// The storage modules of the listings, inside files/: one table of
// functions per storage type (file database, Concord base, FILES.BBS),
// found by `storage_type`, and what the modules share (the area's log
// lines, the look-up of a listed file in the area's directories, the
// opening of binary listing files, buffered output).
//
// A module knows its own files and nothing else: which files make up a
// listing and what their backups are called (paths), how they are opened
// with their backups and restores (open), how its records or lines become
// entries (read) and entries become records or lines again (write). The
// generic half in listing.cpp picks the module, keeps the change check and
// the all-or-nothing rewrite, and frees the list of a failed read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/schema.h"
#include "files/listing.h"

namespace zeb {

struct storage_module {
    zeb::storage_type storage_type;
    // The listing files of the area with their backups, in opening order
    // (FILES.BBS: the listing_path listing, then FILES.BBS in area_path; the
    // first that opens is the listing).
    std::vector<file_area::listing_file> (*paths)(file_area& area);
    // Opens the listing files for reading or writing into area.open.files,
    // making the backup copies or restoring from them as asked; logs and
    // returns false when they do not open (everything it opened is closed).
    bool (*open)(file_area& area, area_mode mode, bool backup, bool restore);
    // Appends the entries read from the opened files to area.list; false
    // only when memory ran out.
    bool (*read)(file_area& area);
    // Writes the entries not marked removed to the files opened for writing.
    bool (*write)(file_area& area);
    // The attribute bits that mark an entry the BBS has deleted (PACK), or 0.
    uint16_t deleted_attribute;
};

extern const storage_module file_database_module;
extern const storage_module concord_module;
extern const storage_module files_bbs_module;

// The module of a storage type; null for a value that names none.
const storage_module* storage_module_for(zeb::storage_type type);

namespace listing_detail {

void area_log(file_area& area, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The area directory that holds the named file (see file_directory), or
// null; the name must be a plain file name.
const file_area::area_dir* locate(file_area& area, std::string_view name);

// Whether a normal file of the name is in the directory, through the
// directory cache; its size and DOS stamp when asked for.
bool file_in(host::system& host, const file_area::area_dir& dir, std::string_view name, uint64_t* size = nullptr,
             host::dos_stamp* stamp = nullptr);

// The open of the binary listings: each file in turn is backed up,
// restored and opened (created empty first under create_missing_listings);
// a write is refused as a whole when any of the files changed since it was
// read.
bool open_binary(file_area& area, area_mode mode, std::vector<file_area::listing_file> files, bool backup,
                 bool restore);
// Remembers the size and stamp of a listing file opened for reading.
void remember_open_file(file_area& area, const std::string& path, host::file& f);
// True, with its "!" line, when the file was read in this area and is no
// longer as it was then.
bool refuse_changed(file_area& area, const std::string& path);
// Before a listing file is opened: finishes what a stopped run left half
// done in its directory (the renames of its journal) and, before a rewrite,
// removes the temporary files of stopped runs there; once per directory and
// run, each with a line in the log.
void recover_listing_directory(file_area& area, const std::string& path, area_mode mode);
// A reader met damage: logs the line (as area_log) and marks the read.
void report_damage(file_area& area, const char* format, ...);

// Reads a listing file just opened whole into area.read_bytes and remembers
// its stamp; false, with the "! [READ_AREA] Unable to read" line, when the
// read failed.
bool read_listing_file(file_area& area, const std::string& path, host::file& f);
// The bytes of a listing file as they were read (empty when not read).
std::string_view bytes_read(file_area& area, const std::string& path);
// Makes the backup of a listing file just read from its bytes, held for
// the rewrite (area.held_backups).
void hold_backup(file_area& area, const std::string& path, const std::string& backup);
// The replacement of a listing file: one that writes nothing while its
// bytes are those read.
host::replacement begin_rewrite(file_area& area, const std::string& path, std::string* why);

// A binary listing file as it was read.
struct whole_file {
    std::string_view bytes;
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
    size_t size() const { return bytes.size(); }
};
whole_file read_whole(file_area& area, const file_area::listing_file& f);

// Reports the bytes after the last whole record, which are not a record.
void report_partial(file_area& area, const std::string& path, size_t bytes, size_t record_size);

// A record of a binary listing read or filled through the fields of its
// layout (listing_layouts.h).
struct record_in {
    const uint8_t* p;
    size_t n;
    uint32_t u32(const field& f) const { return get_u32(p, n, f.offset); }
    uint16_t u16(const field& f) const { return get_u16(p, n, f.offset); }
    uint8_t u8(const field& f) const { return get_u8(p, n, f.offset); }
    std::string text(const field& f) const { return get_pstring(p, n, f.offset, f.width); }
    std::string_view bytes(const field& f) const {
        return f.offset + f.width <= n ? std::string_view(reinterpret_cast<const char*>(p + f.offset), f.width)
                                       : std::string_view();
    }
};

struct record_out {
    uint8_t* p;
    size_t n;
    void u32(const field& f, uint32_t v) { put_u32(p, n, f.offset, v); }
    void u16(const field& f, uint16_t v) { put_u16(p, n, f.offset, v); }
    void u8(const field& f, uint8_t v) { put_u8(p, n, f.offset, v); }
    void text(const field& f, std::string_view v) { put_pstring(p, n, f.offset, f.width, v); }
    void bytes(const field& f, std::string_view v) {
        if (f.offset + f.width <= n) std::memcpy(p + f.offset, v.data(), std::min<size_t>(v.size(), f.width));
    }
};

// Buffered output of one listing file: a buffer of a megabyte that the
// writers fill in place and that goes to the file whenever the next piece
// would not fit.
struct output {
    static constexpr size_t capacity = size_t(1) << 20;
    host::replacement& out;
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(capacity);
    size_t room_size = capacity;
    size_t used = 0;
    bool ok = true;
    explicit output(host::replacement& f) : out(f) {}
    // Room for n more bytes at the end of the buffer; advance() then counts
    // what was written there.
    char* room(size_t n) {
        if (used + n > room_size) {
            flush();
            if (n > room_size) {
                buffer = std::make_unique_for_overwrite<char[]>(n);
                room_size = n;
            }
        }
        return buffer.get() + used;
    }
    void advance(size_t n) { used += n; }
    void put(const void* data, size_t n) {
        if (n == 0) return;
        std::memcpy(room(n), data, n);
        used += n;
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    void put(char c) {
        *room(1) = c;
        ++used;
    }
    bool flush() {
        if (used && !out.write(buffer.get(), used)) ok = false;
        used = 0;
        return ok;
    }
};

}  // namespace listing_detail

}  // namespace zeb
