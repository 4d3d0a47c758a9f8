// The file area object: its descriptions and entry list, the opening and
// closing of the listing files through the storage module of the area's
// type, with backups, restores and the change-checked atomic rewrite, and
// the directories of an area.
#include "files/listing.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <optional>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/text_util.h"
#include "files/copyfile.h"
#include "files/listing_storage.h"
#include "platform/dos_path.h"

namespace zeb {

using namespace listing_detail;

// --- descriptions ------------------------------------------------------------------

namespace {

// A character that none of the lines hold, the first of line feed, NUL and
// then any other; null when every character occurs (the lines then cannot
// all be kept whole).
std::optional<char> unused_character(std::string_view a, std::string_view b) {
    for (char c : {'\n', '\0'})
        if (a.find(c) == std::string_view::npos && b.find(c) == std::string_view::npos) return c;
    bool used[256] = {};
    for (std::string_view s : {a, b})
        for (unsigned char c : s) used[c] = true;
    for (int c = 1; c < 256; ++c)
        if (!used[c]) return char(c);
    return std::nullopt;
}

}  // namespace

description_text description_text::from_lines(std::string_view text) { return split(text, "\n"); }

description_text description_text::split(std::string_view text, std::string_view line_end) {
    description_text d;
    d.set_lines(text, line_end);
    return d;
}

void description_text::set_lines(std::string_view text, std::string_view line_end) {
    if (line_end.empty()) line_end = "\n";
    if (count_ || sep_ != '\n' || open_end || bare_lines) *this = description_text();
    // A line that holds a line feed of its own (a database line may) has
    // the text split again with a separator that no line holds.
    if (split_by(text, line_end) && line_end != "\n") {
        const std::optional<char> sep = unused_character(text, {});
        *this = description_text();
        sep_ = sep ? *sep : '\n';
        split_by(text, line_end);
    }
}

bool description_text::split_by(std::string_view text, std::string_view line_end) {
    // The characters go over in one pass, each line end made the separator;
    // a line end is found by its last character, which is searched for
    // fast, and the characters before it are then compared.
    const char last = line_end.back();
    const size_t before = line_end.size() - 1;
    chars_.resize(text.size() + 1);
    char* out = chars_.data();
    const char* in = text.data();
    size_t start = 0, from = 0, kept = 0;
    bool line_feed = false;
    while (from < text.size()) {
        const void* hit = std::memchr(in + from, last, text.size() - from);
        if (!hit) break;
        const size_t at = size_t(static_cast<const char*>(hit) - in);
        from = at + 1;
        if (at < start + before || std::memcmp(in + at - before, line_end.data(), before) != 0) {
            line_feed = line_feed || last == '\n';
            continue;
        }
        const size_t length = at - before - start;
        std::memcpy(out + kept, in + start, length);
        kept += length;
        out[kept++] = sep_;
        ++count_;
        start = from;
    }
    if (start < text.size()) {
        std::memcpy(out + kept, in + start, text.size() - start);
        kept += text.size() - start;
        out[kept++] = sep_;
        ++count_;
        open_end = true;
    }
    chars_.resize(kept);
    return line_feed || (last != '\n' && !text.empty() && std::memchr(in, '\n', text.size()));
}

std::string_view description_text::line(size_t i) const {
    size_t pos = 0;
    std::string_view l;
    for (size_t n = 0; next_line(pos, l); ++n)
        if (n == i) return l;
    return {};
}

void description_text::change_separator(std::string_view line) {
    const std::optional<char> sep = unused_character(chars_, line);
    if (!sep) {
        count_ += uint32_t(std::count(line.begin(), line.end(), sep_));
        return;
    }
    for (char& c : chars_)
        if (c == sep_) c = *sep;
    sep_ = *sep;
}

std::string description_text::joined(std::string_view line_end) const {
    std::string out;
    append_to(out, line_end);
    return out;
}

void description_text::append_to(std::string& out, std::string_view line_end, bool end_open_line) const {
    const size_t at = out.size();
    out.resize(at + joined_bound(line_end));
    out.resize(size_t(copy_to(out.data() + at, line_end, end_open_line) - out.data()));
}

char* description_text::copy_to(char* out, std::string_view line_end, bool end_open_line) const {
    const char* c = chars_.data();
    const char* const end = c + chars_.size();
    while (c < end) {
        const void* hit = std::memchr(c, sep_, size_t(end - c));
        const size_t length = size_t(static_cast<const char*>(hit) - c);
        std::memcpy(out, c, length);
        out += length;
        for (char e : line_end) *out++ = e;   // a character or two: no call for them
        c += length + 1;
    }
    if (open_end && !end_open_line && count_ > 0) out -= line_end.size();
    return out;
}

bool description_text::operator==(const description_text& other) const {
    if (count_ != other.count_ || open_end != other.open_end || bare_lines != other.bare_lines) return false;
    if (sep_ == other.sep_) return chars_ == other.chars_;
    size_t a = 0, b = 0;
    std::string_view x, y;
    while (next_line(a, x) && other.next_line(b, y))
        if (x != y) return false;
    return true;
}

// --- entries and the list --------------------------------------------------------

entry_ptr new_entry() { return std::make_unique<file_entry>(); }

entry_ptr copy_entry(const file_entry& entry) {
    entry_ptr copy = std::make_unique<file_entry>(entry);
    copy->next = copy->prev = nullptr;
    copy->held_at = 0;
    return copy;
}

namespace {

file_entry* hold(entry_list& list, entry_ptr entry) {
    entry->held_at = uint32_t(list.held.size());
    list.held.push_back(std::move(entry));
    return list.held.back().get();
}

}  // namespace

void free_entries(entry_list& list) {
    list.held.clear();
    list.head = list.tail = nullptr;
}

file_entry* append_entry(entry_list& list, entry_ptr entry) {
    if (!entry) return nullptr;
    file_entry* e = hold(list, std::move(entry));
    e->prev = list.tail;
    e->next = nullptr;
    if (list.tail) list.tail->next = e;
    else list.head = e;
    list.tail = e;
    return e;
}

file_entry* insert_after(entry_list& list, file_entry* position, entry_ptr entry) {
    if (!entry) return nullptr;
    file_entry* e = hold(list, std::move(entry));
    file_entry* following = position ? position->next : list.head;
    e->prev = position;
    e->next = following;
    if (position) position->next = e;
    else list.head = e;
    if (following) following->prev = e;
    else list.tail = e;
    return e;
}

entry_ptr unlink_entry(entry_list& list, file_entry* entry) {
    if (entry->prev) entry->prev->next = entry->next;
    else list.head = entry->next;
    if (entry->next) entry->next->prev = entry->prev;
    else list.tail = entry->prev;
    entry->next = entry->prev = nullptr;
    // The last held entry takes the place of the one let go.
    const uint32_t at = entry->held_at;
    entry_ptr out = std::move(list.held[at]);
    if (at + 1 != list.held.size()) {
        list.held[at] = std::move(list.held.back());
        list.held[at]->held_at = at;
    }
    list.held.pop_back();
    return out;
}

void relink_run(entry_list& list, file_entry* before, file_entry* after, std::span<file_entry* const> run) {
    file_entry* prev = before;
    for (file_entry* e : run) {
        e->prev = prev;
        if (prev) prev->next = e;
        else list.head = e;
        prev = e;
    }
    if (prev) prev->next = after;
    else list.head = after;
    if (after) after->prev = prev;
    else list.tail = prev;
}

std::unordered_map<std::string, file_entry*> name_index(const entry_list& list) {
    std::unordered_map<std::string, file_entry*> index;
    for (file_entry* e = list.head; e; e = e->next)
        if (!e->name.empty()) index.emplace(upper_copy(e->name), e);
    return index;
}

// --- storage modules ----------------------------------------------------------------

const storage_module* storage_module_for(storage_type type) {
    static const storage_module* const modules[] = {&file_database_module, &concord_module, &files_bbs_module};
    for (const storage_module* m : modules)
        if (m->storage_type == type) return m;
    return nullptr;
}

namespace {

// Closes what is open without putting any rewrite in place.
void drop_open_files(file_area& area) {
    for (file_area::listing_file& f : area.open.files) {
        f.in.close();
        f.text_in.close();
        f.out.abandon();
    }
    area.open.files.clear();
    area.open.module = nullptr;
}

// The saved stamps are keyed by the host file a DOS path names, so that
// "C:\files\FILES.BBS" as read and "C:\FILES\FILES.BBS" as rewritten (once
// file_directory has upper-cased area_path) are the same listing.
std::string stamp_key(host::system& host, const std::string& path) {
    host::resolved_path where = host::resolve(host, path);
    return where.ok ? where.path : path;
}

void remember_stamp(file_area& area, const std::string& path, uint64_t size, host::dos_stamp stamp) {
    if (area.stamps_area != area.area_number) {
        area.stamps.clear();   // another area's files
        area.read_bytes.clear();
        area.stamps_area = area.area_number;
    }
    const std::string key = stamp_key(area.ctx.host, path);
    for (auto& s : area.stamps)
        if (s.path == key) {
            s.size = size;
            s.stamp = stamp;
            return;
        }
    area.stamps.push_back({key, size, stamp});
}

// The stamp the file by that key was read with in this area, if it was.
const file_area::read_stamp* stamp_read(file_area& area, const std::string& key) {
    if (area.stamps_area != area.area_number) return nullptr;
    for (const auto& s : area.stamps)
        if (s.path == key) return &s;
    return nullptr;
}

// True when the file was read in this area and is no longer as it was then.
bool changed_since_reading(file_area& area, const std::string& path) {
    if (area.stamps_area != area.area_number) return false;
    const std::string key = stamp_key(area.ctx.host, path);
    for (const auto& s : area.stamps) {
        if (s.path != key) continue;
        uint64_t size = 0;
        host::dos_stamp stamp;
        if (!host::file_info(area.ctx.host, key, size, stamp)) return true;
        return size != s.size || !(stamp == s.stamp);
    }
    return false;
}

// The held backups of the listing files that the rewrite replaces with
// new bytes, taken out of the area: each is the old file itself under the
// backup's name, no copy to write and flush, and goes in place after the
// listing, whose rename takes the old name off that file (a crash between
// the two leaves the old backup and a stray temporary file). The others
// stay held, to be copied from the bytes read.
std::vector<file_area::held_copy> link_backups(file_area& area) {
    std::vector<file_area::held_copy> linked;
    auto& held = area.held_backups;
    for (size_t i = 0; i < held.size();) {
        const std::string key = stamp_key(area.ctx.host, held[i].source);
        bool replaced = false;
        for (const file_area::listing_file& f : area.open.files)
            replaced = replaced || (f.out.is_open() && f.out.prepared() && !f.out.unchanged() &&
                                    stamp_key(area.ctx.host, f.path) == key);
        const file_area::read_stamp* read = stamp_read(area, key);
        if (replaced && read && held[i].out.is_open() && !held[i].out.prepared() &&
            link_copy(held[i].source, read->size, read->stamp, held[i].out)) {
            linked.push_back(std::move(held[i]));
            held.erase(held.begin() + ptrdiff_t(i));
        } else {
            ++i;
        }
    }
    return linked;
}

// A held backup written out from the bytes read and put in place.
void write_backup(file_area& area, file_area::held_copy& held) {
    if (held.out.is_open() && !held.out.prepared()) {
        const file_area::read_stamp* read = stamp_read(area, stamp_key(area.ctx.host, held.source));
        write_copy(area.log, bytes_read(area, held.source), read ? &read->stamp : nullptr, held.target, held.out);
    }
    commit_copy(area.log, held.target, held.out);
}

// Adopted files carry "ZEB" as their uploader until the sysop's name
// replaces it, when the configuration asks for that.
void replace_own_uploaders(file_area& area) {
    if (!area.ctx.number(config_f::replace_own_uploader)) return;
    std::string sysop = area.ctx.number(config_f::use_alias) ? area.ctx.text(config_f::sysop_alias) : area.ctx.text(config_f::sysop_name);
    for (file_entry* e = area.list.head; e; e = e->next)
        if (e->uploader.empty() || e->uploader.find("ZEB") != std::string::npos) e->uploader = sysop;
}

// --- directories ---------------------------------------------------------------

void build_directories(file_area& area) {
    auto& d = area.directories;
    d.valid = true;
    d.area = area.area_number;
    d.multi = false;
    d.list_opened = false;
    d.dirs.clear();

    std::string path = upper_copy(area.record().text(filearea_f::area_path));
    remove_backslash(path);
    std::string control = host::format("FA_%d.CTL", int(area.area_number));
    if (path.find(control) != std::string::npos && host::file_exists(area.ctx.host, path)) {
        d.multi = true;
        host::text_reader list = host::text_reader::open(area.ctx.host, path, host::share_mode::shared);
        if (list) {
            d.list_opened = true;
            std::string line;
            while (list.read_line(line)) {
                std::string probe = line;
                trim_both(probe);
                if (probe.empty()) continue;   // a blank line names no directory
                std::string dir = line;
                if (dir.back() != '\\') dir += '\\';
                host::resolved_path where = host::resolve(area.ctx.host, dir);
                if (!where.ok || !host::directory_exists(area.ctx.host, dir))
                    area_log(area, -1, "? [FILE_DIRECTORY] Directory '%s' listed in '%s' does not exist", dir.c_str(),
                             path.c_str());
                d.dirs.push_back({dir, where.ok ? where.path : std::string()});
            }
        }
        area.record().set_text(filearea_f::area_path, path);
    } else {
        path += '\\';
        host::resolved_path where = host::resolve(area.ctx.host, path);
        d.dirs.push_back({path, where.ok ? where.path : std::string()});
        area.record().set_text(filearea_f::area_path, path);
    }
    d.key = area.record().text(filearea_f::area_path);
}

}  // namespace

namespace listing_detail {

void area_log(file_area& area, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = host::vformat(format, args);
    va_end(args);
    area.log.write(line, level);
}

void remember_open_file(file_area& area, const std::string& path, host::file& f) {
    host::dos_stamp stamp;
    int64_t size = f.size();
    if (size >= 0 && host::get_file_stamp(f, stamp)) remember_stamp(area, path, uint64_t(size), stamp);
}

bool read_listing_file(file_area& area, const std::string& path, host::file& f) {
    remember_open_file(area, path, f);
    const std::string key = stamp_key(area.ctx.host, path);
    std::string& bytes = area.read_bytes[key];
    bytes.clear();
    const int64_t size = f.size();
    if (size > 0) {
        bytes.resize(size_t(size));
        bytes.resize(f.read(bytes.data(), bytes.size()));
    }
    // A file cut short by a failed read would be rewritten without what was
    // not read.
    if (size < 0 || f.error()) {
        area.read_bytes.erase(key);
        area_log(area, -1, "! [READ_AREA] Unable to read '%s' - (%s), area #%d not changed", path.c_str(),
                 f.reason().c_str(), int(area.area_number));
        return false;
    }
    return true;
}

std::string_view bytes_read(file_area& area, const std::string& path) {
    auto found = area.read_bytes.find(stamp_key(area.ctx.host, path));
    return found == area.read_bytes.end() ? std::string_view() : std::string_view(found->second);
}

void hold_backup(file_area& area, const std::string& path, const std::string& backup) {
    const std::string key = stamp_key(area.ctx.host, path);
    auto bytes = area.read_bytes.find(key);
    if (bytes == area.read_bytes.end()) return;
    const file_area::read_stamp* read = stamp_read(area, key);
    file_area::held_copy held{backup, path, {}};
    if (begin_copy(area.log, bytes->second, read ? &read->stamp : nullptr, backup, held.out) && held.out.is_open())
        area.held_backups.push_back(std::move(held));
}

host::replacement begin_rewrite(file_area& area, const std::string& path, std::string* why) {
    auto bytes = area.read_bytes.find(stamp_key(area.ctx.host, path));
    if (bytes == area.read_bytes.end()) return host::replacement::begin(area.ctx.host, path, why);
    return host::replacement::begin_over(area.ctx.host, path, bytes->second, why);
}

bool refuse_changed(file_area& area, const std::string& path) {
    if (!changed_since_reading(area, path)) return false;
    area_log(area, -1, "! [OPEN_AREA] '%s' changed since it was read, changes for area #%d not written",
             path.c_str(), int(area.area_number));
    return true;
}

void recover_listing_directory(file_area& area, const std::string& path, area_mode mode) {
    host::recovery done;
    host::recover_directory(area.ctx.host, path, mode == area_mode::write, done);
    for (const std::string& target : done.finished)
        area_log(area, -1, "? [OPEN_AREA] Finished replacing '%s', which a stopped run left half done",
                 target.c_str());
    for (const std::string& failed : done.failed)
        area_log(area, -1, "! [OPEN_AREA] Could not finish the replacement of %s", failed.c_str());
    for (const std::string& removed : done.removed)
        area_log(area, -1, "[OPEN_AREA] Note - Removed '%s', left by a stopped run", removed.c_str());
}

// The originals of a listing read with damage, before the rewrite that holds
// only what could be read: each file copied to "<name>.<first letter of its
// extension><00..99>", the first such name that is free, so that an earlier
// copy is never overwritten and DOS can still read the names.
bool keep_damaged(file_area& area, const std::vector<file_area::listing_file>& files) {
    std::string kept;
    for (const file_area::listing_file& f : files) {
        if (!host::file_exists(area.ctx.host, f.path)) continue;
        const size_t slash = f.path.find_last_of("\\:");
        const size_t dot = f.path.rfind('.');
        const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        const std::string stem = has_ext ? f.path.substr(0, dot) : f.path;
        const char letter = has_ext && dot + 1 < f.path.size() ? f.path[dot + 1] : 'D';
        std::string name;
        for (int n = 0; n < 100 && name.empty(); ++n) {
            std::string candidate = host::format("%s.%c%02d", stem.c_str(), letter, n);
            if (!host::file_exists(area.ctx.host, candidate)) name = candidate;
        }
        if (name.empty() || !copyfile(area.log, f.path, name)) {
            area_log(area, -1, "! [OPEN_AREA] '%s' was read with damage and could not be kept, area #%d not rewritten",
                     f.path.c_str(), int(area.area_number));
            return false;
        }
        kept += (kept.empty() ? "'" : ", '") + name + "'";
    }
    area_log(area, -1, "? [OPEN_AREA] Area #%d was read with damage; its files as they were are kept as %s",
             int(area.area_number), kept.c_str());
    area.read_damaged = false;
    return true;
}

bool open_binary(file_area& area, area_mode mode, std::vector<file_area::listing_file> files, bool backup,
                 bool restore) {
    if (mode == area_mode::write) {
        // Nothing is touched when any of the files changed under us.
        for (const file_area::listing_file& f : files)
            if (refuse_changed(area, f.path)) return false;
    }
    if (mode == area_mode::write && area.read_damaged && !keep_damaged(area, files)) return false;
    area.open.files = std::move(files);
    const bool create_missing = area.ctx.number(config_f::create_missing_listings) != 0;
    // A set half replaced by a stopped run is finished before any of its
    // files is opened (its journal lies beside one of them).
    for (const file_area::listing_file& f : area.open.files) recover_listing_directory(area, f.path, mode);
    for (file_area::listing_file& f : area.open.files) {
        // The backup is made from the bytes read below; with a restore the
        // listing is copied first and backed up as it was before.
        const bool copy_first = backup && restore;
        if (copy_first) copyfile(area.log, f.path, f.backup);
        if (restore) copyfile(area.log, f.backup, f.path);
        std::string why;
        bool opened = false;
        if (mode == area_mode::read) {
            f.in = host::file::open(area.ctx.host, f.path, host::open_mode::read, host::share_mode::shared, &why);
            const bool found = f.in.is_open();
            if (!found && backup && !copy_first)
                area_log(area, -1, "! [COPYFILE] Could not open source file '%s' - (%s)", f.path.c_str(), why.c_str());
            if (!f.in && create_missing) {
                host::file made = host::file::open(area.ctx.host, f.path, host::open_mode::create, host::share_mode::shared, &why);
                if (made) {
                    made.close();
                    area_log(area, -1, "[OPEN_AREA] Note - Creating '%s' for area #%d", f.path.c_str(),
                             int(area.area_number));
                    f.in = host::file::open(area.ctx.host, f.path, host::open_mode::read, host::share_mode::shared, &why);
                }
            }
            opened = f.in.is_open();
            if (opened && !read_listing_file(area, f.path, f.in)) {
                drop_open_files(area);
                return false;
            }
            // A listing just made empty had nothing to back up.
            if (opened && found && backup && !copy_first) hold_backup(area, f.path, f.backup);
        } else {
            f.out = begin_rewrite(area, f.path, &why);
            opened = f.out.is_open();
        }
        if (!opened) {
            const std::string path = f.path;
            drop_open_files(area);
            area_log(area, -1, "? Error opening '%s' - (%s)", path.c_str(), why.c_str());
            return false;
        }
    }
    // Once more, now that every replacement has taken its file as it is for
    // its own check at the rename: a change made between the first look
    // and here (the backups took a while) would be taken for what was read.
    // A restore put the backup there itself.
    if (mode == area_mode::write && !restore)
        for (const file_area::listing_file& f : area.open.files)
            if (refuse_changed(area, f.path)) {
                drop_open_files(area);
                return false;
            }
    return true;
}

whole_file read_whole(file_area& area, const file_area::listing_file& f) { return {bytes_read(area, f.path)}; }

void report_damage(file_area& area, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = host::vformat(format, args);
    va_end(args);
    area.log.write(line, -1);
    area.read_damaged = true;
}

void report_partial(file_area& area, const std::string& path, size_t bytes, size_t record_size) {
    if (bytes % record_size)
        report_damage(area, "? [READ_AREA] '%s' ends in a partial record of %d bytes, not read", path.c_str(),
                 int(bytes % record_size));
}

const file_area::area_dir* locate(file_area& area, std::string_view name) {
    auto& d = area.directories;
    if (!d.valid || d.area != area.area_number || d.key != area.record().text(filearea_f::area_path)) build_directories(area);
    if (d.dirs.empty()) return nullptr;
    if (!d.multi) return &d.dirs.front();
    if (host::is_plain_file_name(name))
        for (const auto& dir : d.dirs)
            if (file_in(area.ctx.host, dir, name)) return &dir;
    return &d.dirs.back();
}

bool file_in(host::system& host, const file_area::area_dir& dir, std::string_view name, uint64_t* size,
             host::dos_stamp* stamp) {
    if (dir.host.empty() || !host::is_plain_file_name(name)) return false;
    std::optional<std::string> found = host::find_in_directory(host, dir.host, name);
    if (!found) return false;
    uint64_t bytes = 0;
    host::dos_stamp found_stamp;
    if (!host::file_info_in(host, dir.host, *found, bytes, found_stamp)) return false;   // a directory of that name
    if (size) *size = bytes;
    if (stamp) *stamp = found_stamp;
    return true;
}

}  // namespace listing_detail

// --- the area ---------------------------------------------------------------------

file_area::file_area(run_context& c, activity_log& l) : ctx(c), log(l) {}

file_area::~file_area() {
    drop_open_files(*this);
    commit_backups(*this);   // a backup that was made is not lost
}

record_ref file_area::record() { return record_ref(*record_schema_for(FILEAREA_FILE), area_record.data(), area_record.size()); }

bool load_area_record(file_area& area, uint32_t n) {
    area.area_number = n;
    area.stamps.clear();
    area.read_damaged = false;
    area.directories.valid = false;
    record_file_lease areas(area.ctx, FILEAREA_FILE);
    record rec;
    if (!areas || !areas->read(int32_t(n), rec)) return false;
    std::copy_n(rec.bytes().begin(), std::min(rec.size(), area.area_record.size()), area.area_record.begin());
    return true;
}

bool open_area(file_area& area, area_mode mode, bool backup, bool restore) {
    drop_open_files(area);
    const storage_module* module = storage_module_for(area.record().get(filearea_f::storage_type));
    if (!module) {
        area_log(area, -1, "? Unknown storage type for area #%d", int(area.area_number));
        return false;
    }
    if (!module->open(area, mode, backup, restore)) {
        drop_open_files(area);
        return false;
    }
    area.open.module = module;
    area.open.mode = mode;
    return true;
}

bool read_area(file_area& area) {
    free_entries(area.list);
    area.read_damaged = false;
    if (!area.open.module || area.open.mode != area_mode::read) return true;
    try {
        if (!area.open.module->read(area)) {
            free_entries(area.list);   // the module said why
            return false;
        }
        for (file_entry* e = area.list.head; e; e = e->next) make_upper(e->name);
        return true;
    } catch (const std::bad_alloc&) {
        free_entries(area.list);
        area.log.write("! Not enough memory to read file area", -1);
        return false;
    }
}

bool write_area(file_area& area) {
    if (!area.open.module || area.open.mode != area_mode::write) return false;
    replace_own_uploaders(area);
    return area.open.module->write(area);
}

bool close_area(file_area& area) {
    if (!area.open.module || area.open.mode != area_mode::write) {
        drop_open_files(area);
        return true;
    }
    // All or nothing: every new file is written out to the disk before the
    // first one is renamed, so that a late write error (a full disk taking
    // the last buffer of the index file) keeps every old file in place, and
    // the renames go in as one step, so that a run stopped between two of
    // them is finished by the next. The files go in in the reverse of their
    // opening order, the header last.
    std::vector<file_area::listing_file>& files = area.open.files;
    std::vector<host::replacement*> set;
    for (auto f = files.rbegin(); f != files.rend(); ++f)
        if (f->out.is_open()) set.push_back(&f->out);
    std::string why;
    size_t failed = 0;
    bool ok = true;
    // Prepared before the held backups are flushed, so that all of them go
    // to the disk together.
    for (size_t i = 0; ok && i < set.size(); ++i)
        if (!set[i]->prepare(&why)) {
            ok = false;
            failed = i;
        }
    std::vector<file_area::held_copy> linked;
    if (ok) linked = link_backups(area);
    commit_backups(area);
    if (ok) ok = host::commit_together(set, &why, &failed);
    else
        for (host::replacement* r : set) r->abandon();
    for (file_area::held_copy& held : linked) {
        // A listing file that stayed keeps its name on the old file: the
        // backup is a copy of the bytes after all.
        if (!ok) {
            held.out.abandon();
            const std::string key = stamp_key(area.ctx.host, held.source);
            auto bytes = area.read_bytes.find(key);
            const file_area::read_stamp* read = stamp_read(area, key);
            if (bytes == area.read_bytes.end() ||
                !begin_copy(area.log, bytes->second, read ? &read->stamp : nullptr, held.target, held.out))
                continue;
            write_backup(area, held);
        } else {
            commit_copy(area.log, held.target, held.out);
        }
    }
    if (!ok) {
        const file_area::listing_file* named = nullptr;
        for (const auto& f : files)
            if (failed < set.size() && &f.out == set[failed]) named = &f;
        area_log(area, -1, "! [CLOSE_AREA] Could not write '%s' - (%s)", named ? named->path.c_str() : "",
                 why.c_str());
    }
    // The rewrite is this run's own change: a later rewrite of the same area
    // compares with it (a file that stayed old has the stamp it was read with).
    for (const auto& f : files) {
        uint64_t size = 0;
        host::dos_stamp stamp;
        if (host::file_info(area.ctx.host, f.path, size, stamp)) remember_stamp(area, f.path, size, stamp);
        area.read_bytes.erase(stamp_key(area.ctx.host, f.path));   // no longer what the file holds
    }
    drop_open_files(area);
    return ok;
}

void commit_backups(file_area& area) {
    for (file_area::held_copy& held : area.held_backups) write_backup(area, held);
    area.held_backups.clear();
}

void forget_read_bytes(file_area& area) { area.read_bytes.clear(); }

// --- directories and names ---------------------------------------------------------

std::optional<std::string> file_directory(file_area& area, std::string_view name) {
    const file_area::area_dir* dir = locate(area, name);
    if (!dir) return std::nullopt;
    return dir->dos;
}

std::optional<std::string> file_path(file_area& area, std::string_view name) {
    if (!host::is_plain_file_name(name)) {
        area_log(area, -1, "? [FILE_PATH] '%s' in area #%d is not a plain file name, skipped",
                 std::string(name).c_str(), int(area.area_number));
        return std::nullopt;
    }
    std::optional<std::string> dir = file_directory(area, name);
    if (!dir) return std::nullopt;
    return *dir + std::string(name);
}

std::string name_from_fixed(std::string_view field) {
    auto at = [&](size_t i) { return i < field.size() ? field[i] : '\0'; };
    if (at(0) == ' ' || at(0) == '\0') return {};
    std::string name;
    size_t i = 0;
    while (i < 8 && at(i) != ' ' && at(i) != '\0') name += field[i++];
    name += '.';
    while (i < 11 && at(i) == ' ') ++i;
    while (i < 11 && i < field.size() && at(i) != '\0') name += field[i++];
    return name;
}

std::string name_to_fixed(std::string_view name) {
    std::string field(11, ' ');
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, std::min(dot, name.size()));
    for (size_t i = 0; i < base.size() && i < 8; ++i) field[i] = base[i];
    if (dot != std::string_view::npos) {
        std::string_view ext = name.substr(dot + 1, 3);
        field.replace(11 - ext.size(), ext.size(), ext);
    }
    return field;
}

}  // namespace zeb
