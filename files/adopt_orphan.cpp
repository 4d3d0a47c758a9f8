// ADOPT and ORPHAN on the in-memory list of one area. Both look at the
// disk only through the directory cache, so an area of 100,000 files costs
// one directory read, not one search per entry.
#include "files/adopt_orphan.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/dates.h"
#include "core/text_util.h"
#include "files/listing_storage.h"
#include "platform/dos_path.h"

namespace zeb {

namespace {

bool fits_listing(std::string_view name) {
    if (!host::is_plain_file_name(name)) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == 127) return false;
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

// A set of upper-cased names for the hundreds of thousands of look-ups of
// one pass: an open-addressing table whose 16-byte slots hold the names
// themselves (DOS names are short), so that a look-up touches one slot and
// the table stays small enough for the caches. Longer names go to a side
// set.
class name_set {
public:
    explicit name_set(size_t expected = 0) { rebuild(expected); }

    bool contains(std::string_view name) const {
        if (name.size() > key_size) return long_names_.count(std::string(name)) != 0;
        for (size_t i = start(name);; i = next(i)) {
            const slot& s = slots_[i];
            if (s.length == 0) return false;
            if (s.length == name.size() && std::memcmp(s.key, name.data(), name.size()) == 0) return true;
        }
    }
    // False when the name was there already (or is empty).
    bool insert(std::string_view name) {
        if (name.empty() || contains(name)) return false;
        if (name.size() > key_size) return long_names_.insert(std::string(name)).second;
        if ((count_ + 1) * 4 > slots_.size() * 3) rebuild(slots_.size());
        put(name);
        return true;
    }

private:
    static constexpr size_t key_size = 15;
    struct slot {
        char key[key_size];
        uint8_t length;   // 0: empty
    };
    size_t start(std::string_view name) const {
        const uint64_t h = std::hash<std::string_view>{}(name);
        return size_t((uint64_t(uint32_t(h >> 32)) * slots_.size()) >> 32);
    }
    size_t next(size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
    void put(std::string_view name) {
        size_t i = start(name);
        while (slots_[i].length != 0) i = next(i);
        std::memcpy(slots_[i].key, name.data(), name.size());
        slots_[i].length = uint8_t(name.size());
        ++count_;
    }
    void rebuild(size_t expected) {
        std::vector<slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(16, expected + expected / 2 + 1), slot{});
        count_ = 0;
        for (const slot& s : old)
            if (s.length) put(std::string_view(s.key, s.length));
    }
    std::vector<slot> slots_;
    size_t count_ = 0;
    std::unordered_set<std::string> long_names_;
};

struct adopt_state {
    std::string exclusion;                    // FILESBAK.<n> and NOADOPT.CTL, upper case
    name_set listed;                          // upper-cased names of the list
    int32_t upload_date = 0;                  // today, time half 0
    description_text description;
    int adopted = 0;
};

// The directory's names come from the directory cache; only the files that
// are adopted are asked for their size and date.
void adopt_directory(file_area& area, const std::string& dir, adopt_state& st) {
    host::resolved_path where = host::resolve(area.ctx.host, dir);
    if (!where.ok) return;
    std::vector<std::string> candidates;
    bool readable = false;
    int read_error = 0;
    const auto& entries = host::directory_entries(area.ctx.host, where.path, &readable, &read_error);
    if (!readable) {
        if (read_error != 0 || host::directory_exists(area.ctx.host, dir))
            area.log.printf(-1, "! [ADOPT] Directory '%s' cannot be read - (%s), no files adopted from it", dir.c_str(),
                            host::error_text(read_error ? read_error : EIO).c_str());
        return;
    }
    for (const host::cached_entry& e : entries) {
        // What a "*.*" search finds: no directories, no hidden files.
        if (e.is_dir || e.name.empty() || e.name[0] == '.') continue;
        std::string name = upper_copy(e.name);
        if (st.exclusion.find(name) != std::string::npos) continue;
        if (st.listed.contains(name)) continue;
        candidates.push_back(e.name);
    }
    for (const std::string& host_name : candidates) {
        std::string name = upper_copy(host_name);
        if (st.listed.contains(name)) continue;   // two host names of one DOS name
        if (!fits_listing(name)) {
            // A host name such as "My Song.mp3" would come back from the
            // listing as another name, and be adopted again on every run.
            area.log.printf(1, "[ADOPT] Skipping '%s', not a DOS file name", host_name.c_str());
            continue;
        }
        // By its host name in the directory as read: no look-up of the
        // DOS path again for each file.
        uint64_t size = 0;
        host::dos_stamp stamp;
        if (!host::file_info_in(area.ctx.host, where.path, host_name, size, stamp)) continue;
        file_entry* e = append_entry(area.list, new_entry());
        e->name = name;
        e->uploader = "ZEB";
        e->size = int32_t(std::min<uint64_t>(size, INT32_MAX));
        e->file_date = pack_date_time(stamp.date, stamp.time);
        e->upload_date = st.upload_date;
        e->last_download = e->file_date;
        e->description = st.description;
        st.listed.insert(name);
        area.log.printf(0, "[ADOPT] Adopting '%s'", name.c_str());
        ++st.adopted;
    }
}

// Each directory asked about, resolved and read once; its files are looked
// up in the directory cache, which already holds their names by case.
class directory_files {
public:
    explicit directory_files(host::system& host) : host_(host) {}

    // Whether the directory could be read at all; an unmounted drive or a
    // missing directory says nothing about the files listed in it.
    bool readable(const std::string& dos_dir) { return of(dos_dir).readable; }
    bool holds(const std::string& dos_dir, std::string_view name) {
        const directory& d = of(dos_dir);
        return d.readable && host::directory_holds_file(host_, d.host, name);
    }
    // Whether the file is there now, on the disk itself (a readable
    // directory only).
    bool there_now(const std::string& dos_dir, std::string_view name) {
        uint64_t size = 0;
        host::dos_stamp stamp;
        const directory& d = of(dos_dir);
        return !d.host.empty() && host::file_info_in(host_, d.host, name, size, stamp);
    }

private:
    struct directory {
        bool readable = false;
        std::string host;
    };
    host::system& host_;
    const directory& of(const std::string& dos_dir) {
        auto it = dirs_.find(dos_dir);
        if (it == dirs_.end()) it = dirs_.emplace(dos_dir, read(dos_dir)).first;
        return it->second;
    }
    directory read(const std::string& dos_dir) {
        directory d;
        host::resolved_path where = host::resolve(host_, dos_dir);
        if (!where.ok || !host::directory_exists(host_, dos_dir)) return d;
        d.host = where.path;
        host::directory_entries(host_, where.path, &d.readable);
        return d;
    }
    std::unordered_map<std::string, directory> dirs_;
};

}  // namespace

// The upper-cased text of a control file of system_path: none when it is
// not there, false (with the reason) when it is there but cannot be read
// whole.
bool control_file_text(run_context& ctx, const char* name, std::optional<std::string>& text, std::string& why) {
    text.reset();
    const std::string path = ctx.text(config_f::system_path) + name;
    std::string bytes;
    if (host::read_whole_file(ctx.host, path, bytes, &why)) {
        make_upper(bytes);
        text = std::move(bytes);
        return true;
    }
    return !host::file_exists(ctx.host, path);
}

int adopt_files(file_area& area) {
    record_ref rec = area.record();
    std::string path = upper_copy(rec.text(filearea_f::area_path));
    rec.set_text(filearea_f::area_path, path);

    adopt_state st;
    st.exclusion = host::format("FILESBAK.%d", int(area.area_number));
    // A FILES.BBS in the area directory is backed up as FILES.BAK beside it:
    // that is this program's own file, never an upload to adopt.
    if (rec.get(filearea_f::storage_type) == storage_type::filesbbs) st.exclusion += "FILES.BAK";
    std::optional<std::string> noadopt;
    std::string why;
    if (!control_file_text(area.ctx, "NOADOPT.CTL", noadopt, why)) {
        // Without the list, files the sysop keeps out would be adopted.
        area.log.printf(-1, "! [ADOPT] Unable to read '%sNOADOPT.CTL' - (%s), no files adopted",
                        area.ctx.text(config_f::system_path).c_str(), why.c_str());
        return 0;
    }
    if (noadopt) st.exclusion += *noadopt;
    size_t count = 0;
    for (const file_entry* e = area.list.head; e; e = e->next) ++count;
    st.listed = name_set(count + count / 8);
    for (const file_entry* e = area.list.head; e; e = e->next)
        if (!e->name.empty()) st.listed.insert(upper_copy(e->name));
    st.upload_date = pack_date_time(today_dos_date(area.ctx.host), 0);
    st.description = description_text::from_lines(area.ctx.text(config_f::adopt_description));

    std::string control = host::format("FA_%d.CTL", int(area.area_number));
    if (path.find(control) == std::string::npos) {
        add_backslash(path);
        adopt_directory(area, path, st);
        return st.adopted;
    }
    // The directories of FA_<n>.CTL are taken exactly as ORPHAN, OLD and the
    // archive pass will look for the files, through file_directory: a line
    // read any other way (trimmed, say) could adopt a file from a directory
    // that ORPHAN never looks in, and the entry would be removed again in
    // the same pass, on every run.
    file_directory(area, {});
    const auto& listed = area.directories;
    if (!listed.multi || !listed.list_opened) return 0;   // no list to read: nothing to adopt
    for (const file_area::area_dir& dir : listed.dirs) adopt_directory(area, dir.dos, st);
    return st.adopted;
}

int remove_orphans(file_area& area) {
    directory_files disk(area.ctx.host);
    std::unordered_set<std::string> reported;
    // Logs the line of an unreadable directory the first time it keeps an entry.
    auto keep_for = [&](const std::string& dir) {
        if (reported.insert(dir).second)
            area.log.printf(-1, "? [ORPHAN] Directory '%s' cannot be read, its entries are kept", dir.c_str());
    };
    int removed = 0;
    for (file_entry* e = area.list.head; e; e = e->next) {
        if (!e->is_file()) continue;
        // The directories were read before the listing: a file that the BBS
        // put there since (an upload and its entry) is looked for once more
        // on the disk itself before its entry goes.
        auto there_now = [&](const std::string& dos_dir) { return disk.there_now(dos_dir, e->name); };
        // A name that is not a plain file name cannot be a file of the
        // directory, so it is not looked for outside it.
        if (host::is_plain_file_name(e->name)) {
            std::optional<std::string> dir = file_directory(area, e->name);
            if (!dir) continue;   // the directory list did not open: nothing is known
            if (!area.directories.multi) {
                if (!disk.readable(*dir)) {
                    keep_for(*dir);
                    continue;
                }
                if (disk.holds(*dir, e->name) || there_now(*dir)) continue;
            } else {
                // For a file that no listed directory holds, file_directory
                // gives the last one; the file may yet be in any directory
                // that cannot be read, so the entry stays while one of them
                // cannot.
                bool found = false, unknown = false;
                for (const file_area::area_dir& d : area.directories.dirs) {
                    if (!disk.readable(d.dos)) {
                        unknown = true;
                    } else if (disk.holds(d.dos, e->name) || there_now(d.dos)) {
                        found = true;
                        break;
                    }
                }
                if (found) continue;
                if (unknown) {
                    for (const file_area::area_dir& d : area.directories.dirs)
                        if (!disk.readable(d.dos)) keep_for(d.dos);
                    continue;
                }
            }
        }
        area.log.printf(0, "[ORPHAN] Removing '%s'", e->name.c_str());
        e->flags |= file_entry::removed;
        ++removed;
    }
    return removed;
}

}  // namespace zeb
