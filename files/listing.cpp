// The file area object: its entry list, the opening and closing of the
// listing files with backups, restores and the change-checked atomic
// rewrite, and the directories of an area.
#include "files/listing.h"

#include <cstdarg>
#include <new>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/text_util.h"
#include "files/copyfile.h"
#include "files/listing_internal.h"
#include "platform/dos_path.h"

namespace zeb {

using namespace listing_detail;

namespace {

constexpr int bbs_ra250 = 3;
constexpr int bbs_ra111 = 4;

enum slot { listing_slot = 0, header_slot = 1, index_slot = 2, text_slot = 3 };

// Drive and directory of a DOS path ("C:\BBS\FILES.BBS" -> "C:\BBS\").
std::string directory_part(std::string_view path) {
    size_t sep = path.find_last_of("\\/:");
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

// File name without its extension ("C:\BBS\FILES.BBS" -> "FILES").
std::string base_part(std::string_view path) {
    size_t sep = path.find_last_of("\\/:");
    std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
    size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

struct listing_file {
    slot where;
    std::string path;
    std::string backup;
};

// The binary listing files of a database or Concord area, in opening order.
std::vector<listing_file> binary_files(file_area& area, int type) {
    std::string base = area.ctx.text("file_base_path");
    std::vector<listing_file> files;
    if (type == 0) {
        int number = int(area.area_number);
        if (int(area.ctx.number("bbs_type")) == bbs_ra250) number = int(area.record().get("fdb_number"));
        files.push_back({header_slot, host::format("%sHDR\\FDB%d.HDR", base.c_str(), number),
                         host::format("%sHDR\\FDB%d.BAK", base.c_str(), number)});
        files.push_back({index_slot, host::format("%sIDX\\FDB%d.IDX", base.c_str(), number),
                         host::format("%sIDX\\FDB%d.BAK", base.c_str(), number)});
        files.push_back({text_slot, host::format("%sTXT\\FDB%d.TXT", base.c_str(), number),
                         host::format("%sTXT\\FDB%d.BAK", base.c_str(), number)});
    } else {
        std::string name = base + area.record().text("listing_path");
        files.push_back({header_slot, name + ".HDR", name + ".HBA"});
        files.push_back({text_slot, name + ".TXT", name + ".TBA"});
    }
    return files;
}

host::file& reader_of(file_area& area, slot s) {
    switch (s) {
        case header_slot: return area.header_stream;
        case index_slot: return area.index_stream;
        default: return area.text_stream;
    }
}

host::replacement& writer_of(file_area& area, slot s) {
    switch (s) {
        case listing_slot: return area.listing_out;
        case header_slot: return area.header_out;
        case index_slot: return area.index_out;
        default: return area.text_out;
    }
}

// Closes what is open without putting any rewrite in place.
void drop_open_files(file_area& area) {
    area.listing_stream.close();
    area.header_stream.close();
    area.index_stream.close();
    area.text_stream.close();
    area.listing_out.abandon();
    area.header_out.abandon();
    area.index_out.abandon();
    area.text_out.abandon();
    area.open_paths = {};
    area.open_type = -1;
}

// The saved stamps are keyed by the host file a DOS path names, so that
// "C:\files\FILES.BBS" as read and "C:\FILES\FILES.BBS" as rewritten (once
// file_directory has upper-cased area_path) are the same listing.
std::string stamp_key(const std::string& path) {
    host::resolved_path where = host::resolve(path);
    return where.ok ? where.path : path;
}

void remember_stamp(file_area& area, const std::string& path, uint64_t size, host::dos_stamp stamp) {
    if (area.stamps_area != area.area_number) {
        area.stamps.clear();   // another area's files
        area.stamps_area = area.area_number;
    }
    const std::string key = stamp_key(path);
    for (auto& s : area.stamps)
        if (s.path == key) {
            s.size = size;
            s.stamp = stamp;
            return;
        }
    area.stamps.push_back({key, size, stamp});
}

void remember_open_file(file_area& area, const std::string& path, host::file& f) {
    host::dos_stamp stamp;
    int64_t size = f.size();
    if (size >= 0 && host::get_file_stamp(f, stamp)) remember_stamp(area, path, uint64_t(size), stamp);
}

// True when the file was read in this area and is no longer as it was then.
bool changed_since_reading(file_area& area, const std::string& path) {
    if (area.stamps_area != area.area_number) return false;
    const std::string key = stamp_key(path);
    for (const auto& s : area.stamps) {
        if (s.path != key) continue;
        uint64_t size = 0;
        host::dos_stamp stamp;
        if (!host::file_info(key, size, stamp)) return true;
        return size != s.size || !(stamp == s.stamp);
    }
    return false;
}

bool refuse_changed(file_area& area, const std::string& path) {
    if (!changed_since_reading(area, path)) return false;
    area_log(area, -1, "! [OPEN_AREA] '%s' changed since it was read, changes for area #%d not written",
             path.c_str(), int(area.area_number));
    return true;
}

bool open_binary(file_area& area, area_mode mode, int type, bool backup, bool restore) {
    std::vector<listing_file> files = binary_files(area, type);
    if (mode == area_mode::write) {
        // Nothing is touched when any of the files changed under us.
        for (const listing_file& f : files)
            if (refuse_changed(area, f.path)) return false;
    }
    bool create_missing = area.ctx.number("create_missing_listings") != 0;
    for (const listing_file& f : files) {
        if (backup) copyfile(area.log, f.path, f.backup);
        if (restore) copyfile(area.log, f.backup, f.path);
        std::string why;
        bool opened = false;
        if (mode == area_mode::read) {
            host::file& in = reader_of(area, f.where);
            in = host::file::open(f.path, host::open_mode::read, host::share_mode::shared, &why);
            if (!in && create_missing) {
                host::file made = host::file::open(f.path, host::open_mode::create, host::share_mode::shared, &why);
                if (made) {
                    made.close();
                    area_log(area, -1, "[OPEN_AREA] Note - Creating '%s' for area #%d", f.path.c_str(),
                             int(area.area_number));
                    in = host::file::open(f.path, host::open_mode::read, host::share_mode::shared, &why);
                }
            }
            opened = in.is_open();
            if (opened) remember_open_file(area, f.path, in);
        } else {
            host::replacement& out = writer_of(area, f.where);
            out = host::replacement::begin(f.path, &why);
            opened = out.is_open();
        }
        if (!opened) {
            drop_open_files(area);
            area_log(area, -1, "? Error opening '%s' - (%s)", f.path.c_str(), why.c_str());
            return false;
        }
        area.open_paths[f.where] = f.path;
    }
    return true;
}

// The FILES.BBS listing: listing_path, else FILES.BBS in area_path.
bool open_files_bbs(file_area& area, area_mode mode, bool backup, bool restore) {
    const int number = int(area.area_number);
    const std::string listing_path = area.record().text("listing_path");
    std::string area_path = area.record().text("area_path");
    std::string why;
    bool refused = false;

    auto try_open = [&](const std::string& path) {
        if (path.empty()) {
            why = "no file name";
            return false;
        }
        if (mode == area_mode::read) {
            area.listing_stream = host::text_reader::open(path, host::share_mode::shared, &why);
            return area.listing_stream.is_open();
        }
        if (refuse_changed(area, path)) {
            refused = true;
            return false;
        }
        area.listing_out = host::replacement::begin(path, &why);
        return area.listing_out.is_open();
    };
    auto read_only = [](const std::string& path) {
        return !path.empty() && host::file_exists(path) && host::is_read_only(path);
    };

    std::string path = listing_path;
    std::string backup_path = host::format("%sFILESBAK.%d", directory_part(path).c_str(), number);
    bool opened = try_open(path);
    if (refused) return false;
    if (!opened) {
        if (read_only(path)) return false;   // a CD-ROM listing, say: nothing to say about it
        path = area_path + "FILES.BBS";
        backup_path = host::format("%s%s.BAK", directory_part(path).c_str(), base_part(path).c_str());
        opened = try_open(path);
        if (refused) return false;
    }
    if (!opened && area.ctx.number("create_missing_listings")) {
        std::string made_path = listing_path;
        if (int(area.ctx.number("bbs_type")) == bbs_ra111) made_path = area_path + "FILES.BBS";
        bool made = false;
        if (!made_path.empty()) {
            if (mode == area_mode::read) {
                host::file f = host::file::open(made_path, host::open_mode::create, host::share_mode::shared, &why);
                made = f.is_open();
                f.close();
                if (made) {
                    area.listing_stream = host::text_reader::open(made_path, host::share_mode::shared, &why);
                    made = area.listing_stream.is_open();
                }
            } else {
                area.listing_out = host::replacement::begin(made_path, &why);
                made = area.listing_out.is_open();
            }
        }
        if (made) {
            area_log(area, -1, "[OPEN_AREA] Note - creating '%s' for area #%d", made_path.c_str(), number);
            path = made_path;
            if (made_path == listing_path)
                backup_path = host::format("%sFILESBAK.%d", directory_part(path).c_str(), number);
            else
                backup_path = host::format("%s%s.BAK", directory_part(path).c_str(), base_part(path).c_str());
            opened = true;
        }
    }
    if (!opened && read_only(path)) return false;
    if (!opened) {
        area_log(area, -1, "? Error opening '%s' - (%s)", path.c_str(), why.c_str());
        return false;
    }

    if (backup) copyfile(area.log, path, backup_path);
    if (restore) {
        copyfile(area.log, backup_path, path);
        if (mode == area_mode::read) {
            // The restored file is a new file in the old one's place.
            area.listing_stream = host::text_reader::open(path, host::share_mode::shared, &why);
            if (!area.listing_stream) {
                area_log(area, -1, "? Error opening '%s' - (%s)", path.c_str(), why.c_str());
                return false;
            }
        }
    }
    if (mode == area_mode::read) remember_open_file(area, path, area.listing_stream.raw());
    area.open_paths[listing_slot] = path;
    return true;
}

// Adopted files carry "ZEB" as their uploader until the sysop's name
// replaces it, when the configuration asks for that.
void replace_own_uploaders(file_area& area) {
    if (!area.ctx.number("replace_own_uploader")) return;
    std::string sysop = area.ctx.number("use_alias") ? area.ctx.text("sysop_alias") : area.ctx.text("sysop_name");
    for (file_entry* e = area.head; e; e = e->next)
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

    std::string path = upper_copy(area.record().text("area_path"));
    remove_backslash(path);
    std::string control = host::format("FA_%d.CTL", int(area.area_number));
    if (path.find(control) != std::string::npos && host::file_exists(path)) {
        d.multi = true;
        host::text_reader list = host::text_reader::open(path, host::share_mode::shared);
        if (list) {
            d.list_opened = true;
            std::string line;
            while (list.read_line(line)) {
                std::string probe = line;
                trim_both(probe);
                if (probe.empty()) continue;   // a blank line names no directory
                std::string dir = line;
                if (dir.back() != '\\') dir += '\\';
                host::resolved_path where = host::resolve(dir);
                if (!where.ok || !host::directory_exists(dir))
                    area_log(area, -1, "? [FILE_DIRECTORY] Directory '%s' listed in '%s' does not exist", dir.c_str(),
                             path.c_str());
                d.dirs.push_back({dir, where.ok ? where.path : std::string()});
            }
        }
        area.record().set_text("area_path", path);
    } else {
        path += '\\';
        host::resolved_path where = host::resolve(path);
        d.dirs.push_back({path, where.ok ? where.path : std::string()});
        area.record().set_text("area_path", path);
    }
    d.key = area.record().text("area_path");
}

}  // namespace

namespace listing_detail {

void area_log(file_area& area, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    area.message = host::vformat(format, args);
    va_end(args);
    area.log.write(area.message, level);
}

void append_read(file_area& area, file_entry* entry) {
    entry->prev = area.tail;
    entry->next = nullptr;
    if (area.tail) area.tail->next = entry;
    else area.head = entry;
    area.tail = entry;
    area.last = entry;
}

const file_area::area_dir* locate(file_area& area, std::string_view name) {
    auto& d = area.directories;
    if (!d.valid || d.area != area.area_number || d.key != area.record().text("area_path")) build_directories(area);
    if (d.dirs.empty()) return nullptr;
    if (!d.multi) return &d.dirs.front();
    if (host::is_plain_file_name(name))
        for (const auto& dir : d.dirs)
            if (file_in(dir, name)) return &dir;
    return &d.dirs.back();
}

bool file_in(const file_area::area_dir& dir, std::string_view name, uint64_t* size, host::dos_stamp* stamp) {
    if (dir.host.empty() || !host::is_plain_file_name(name)) return false;
    std::optional<std::string> found = host::find_in_directory(dir.host, name);
    if (!found) return false;
    std::string path = dir.host;
    if (path.back() != '/') path += '/';
    path += *found;
    uint64_t bytes = 0;
    host::dos_stamp found_stamp;
    if (!host::file_info(path, bytes, found_stamp)) return false;   // a directory of that name
    if (size) *size = bytes;
    if (stamp) *stamp = found_stamp;
    return true;
}

}  // namespace listing_detail

// --- entries and the list --------------------------------------------------------

file_entry* new_entry() { return new file_entry(); }

file_entry* copy_entry(const file_entry& entry) {
    file_entry* copy = new file_entry(entry);
    copy->next = copy->prev = nullptr;
    return copy;
}

void free_chain(file_entry* first) {
    while (first) {
        file_entry* next = first->next;
        delete first;
        first = next;
    }
}

file_area::file_area(run_context& c, activity_log& l) : ctx(c), log(l) {}

file_area::~file_area() {
    free_entries(*this);
    drop_open_files(*this);
}

record_ref file_area::record() { return record_ref(*record_schema_for(FILEAREA_FILE), area_record.data(), area_record.size()); }

void free_entries(file_area& area) {
    free_chain(area.head);
    area.head = area.current = area.last = area.spare = area.tail = nullptr;
}

void append_entry(file_area& area, file_entry* entry) {
    if (!entry) return;
    entry->prev = area.tail;
    if (area.tail) area.tail->next = entry;
    else area.head = entry;
    file_entry* e = entry;
    while (e->next) {
        e->next->prev = e;
        e = e->next;
    }
    area.tail = e;
}

void insert_after(file_area& area, file_entry* position, file_entry* entry) {
    file_entry* following = position ? position->next : area.head;
    entry->prev = position;
    entry->next = following;
    if (position) position->next = entry;
    else area.head = entry;
    if (following) following->prev = entry;
    else area.tail = entry;
}

file_entry* unlink_entry(file_area& area, file_entry* entry) {
    if (entry->prev) entry->prev->next = entry->next;
    else area.head = entry->next;
    if (entry->next) entry->next->prev = entry->prev;
    else area.tail = entry->prev;
    for (file_entry** link : {&area.current, &area.last, &area.spare})
        if (*link == entry) *link = nullptr;
    entry->next = entry->prev = nullptr;
    return entry;
}

void relink_run(file_area& area, file_entry* before, file_entry* after, std::span<file_entry* const> run) {
    file_entry* prev = before;
    for (file_entry* e : run) {
        e->prev = prev;
        if (prev) prev->next = e;
        else area.head = e;
        prev = e;
    }
    if (prev) prev->next = after;
    else area.head = after;
    if (after) after->prev = prev;
    else area.tail = prev;
}

std::unordered_map<std::string, file_entry*> name_index(const file_area& area) {
    std::unordered_map<std::string, file_entry*> index;
    for (file_entry* e = area.head; e; e = e->next)
        if (!e->name.empty()) index.emplace(upper_copy(e->name), e);
    return index;
}

// --- the area ---------------------------------------------------------------------

bool load_area_record(file_area& area, uint32_t n) {
    area.area_number = n;
    area.stamps.clear();
    area.directories.valid = false;
    run_context& ctx = area.ctx;
    bool opened_here = false;
    if (!ctx.files[FILEAREA_FILE].stream.is_open()) {
        if (!open_record_file(ctx, FILEAREA_FILE)) return false;
        opened_here = true;
    }
    bool ok = read_record(ctx, FILEAREA_FILE, int32_t(n));
    record_ref rec = ctx.record(FILEAREA_FILE);
    std::copy(rec.data(), rec.data() + std::min(rec.size(), area.area_record.size()), area.area_record.begin());
    if (opened_here) close_record_file(ctx, FILEAREA_FILE);
    return ok;
}

bool open_area(file_area& area, area_mode mode, bool backup, bool restore) {
    drop_open_files(area);
    int type = int(area.record().get("storage_type"));
    bool ok = false;
    switch (type) {
        case 0:
        case 1:
            ok = open_binary(area, mode, type, backup, restore);
            break;
        case 2:
            ok = open_files_bbs(area, mode, backup, restore);
            break;
        default:
            area_log(area, -1, "? Unknown storage type for area #%d", int(area.area_number));
            return false;
    }
    if (ok) {
        area.open_type = type;
        area.open_mode = mode;
    }
    return ok;
}

bool read_area(file_area& area) {
    free_entries(area);
    if (area.open_type < 0 || area.open_mode != area_mode::read) return true;
    try {
        bool ok = true;
        switch (area.open_type) {
            case 0: ok = read_file_database(area); break;
            case 1: ok = read_concord(area); break;
            case 2: ok = read_files_bbs(area); break;
        }
        if (!ok) {
            free_entries(area);
            return false;
        }
        for (file_entry* e = area.head; e; e = e->next) make_upper(e->name);
        return true;
    } catch (const std::bad_alloc&) {
        free_entries(area);
        return false;
    }
}

bool write_area(file_area& area) {
    if (area.open_type < 0 || area.open_mode != area_mode::write) return false;
    replace_own_uploaders(area);
    switch (area.open_type) {
        case 0: return write_file_database(area);
        case 1: return write_concord(area);
        case 2: return write_files_bbs(area);
    }
    return false;
}

bool close_area(file_area& area) {
    if (area.open_type < 0 || area.open_mode != area_mode::write) {
        drop_open_files(area);
        return true;
    }
    // All or nothing: every new file is written out to the disk before the
    // first one is renamed, so that a late write error (a full disk taking
    // the last buffer of the index file) keeps every old file in place.
    const slot order[] = {text_slot, index_slot, header_slot, listing_slot};
    for (slot s : order) {
        host::replacement& r = writer_of(area, s);
        if (!r.is_open()) continue;
        std::string why;
        if (!r.prepare(&why)) {
            area_log(area, -1, "! [CLOSE_AREA] Could not write '%s' - (%s)", area.open_paths[s].c_str(), why.c_str());
            drop_open_files(area);
            return false;
        }
    }
    bool ok = true;
    for (slot s : order) {
        host::replacement& r = writer_of(area, s);
        if (!r.is_open()) continue;
        std::string why;
        const std::string path = area.open_paths[s];
        if (!ok) {
            r.abandon();
            continue;
        }
        if (!r.commit(&why)) {
            area_log(area, -1, "! [CLOSE_AREA] Could not write '%s' - (%s)", path.c_str(), why.c_str());
            ok = false;
            continue;
        }
        // The rewrite is this run's own change: a later rewrite of the same
        // area compares with it.
        uint64_t size = 0;
        host::dos_stamp stamp;
        if (host::file_info(path, size, stamp)) remember_stamp(area, path, size, stamp);
    }
    drop_open_files(area);
    return ok;
}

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
