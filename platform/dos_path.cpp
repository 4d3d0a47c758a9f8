// DOS names to host paths: drive mapping, the program's current drive and
// directory, case-insensitive component matching, and the per-run cache of
// directory listings that keeps the matching cheap in large areas; all of it
// state of the host object.
#include "platform/dos_path.h"
#include "platform/dry_run.h"
#include "platform/files.h"

#include "platform/files_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace zeb::host {

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string upper_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}

// "/a/b" + "c" without doubling the slash at the root.
void append_component(std::string& path, std::string_view name) {
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
}

// Drops the last component, never going above `floor_len` characters.
void pop_component(std::string& path, size_t floor_len) {
    if (path.size() <= floor_len) return;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    size_t keep = slash == 0 ? 1 : slash;
    path.resize(std::max(keep, floor_len));
}

std::string strip_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A host path made absolute and free of "." and ".." (lexically).
std::string normalize_host(std::string_view path, const std::string& cwd) {
    std::string out = (!path.empty() && path[0] == '/') ? "/" : cwd;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        std::string_view part = path.substr(i, j - i);
        i = j;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            pop_component(out, 1);
            continue;
        }
        append_component(out, part);
    }
    return out.empty() ? "/" : out;
}

// --- directory cache -------------------------------------------------------

}  // namespace

struct dir_listing {
    bool readable = false;
    int error_number = 0;   // why it is not readable (0: not there)
    // A directory that is there but could not be read is read again at the
    // next look, so that one failed read is not taken for the whole run.
    bool read_again = false;
    // Upper-cased name -> the first entry of that name in byte order of the
    // host names. Names that differ only in case are rare: the others wait
    // in `also`, in byte order, so that the common case costs no allocation
    // beyond the map's own node.
    std::unordered_map<std::string, cached_entry> by_upper;
    std::unordered_map<std::string, std::vector<cached_entry>> also;
    std::vector<cached_entry> sorted;
    bool sorted_valid = false;
    uint64_t serial = 0;   // directory_cache::serials when it was read
};

namespace {

bool by_name(const cached_entry& a, const cached_entry& b) { return a.name < b.name; }

// The first eight bytes of a name as one number in their byte order: a name
// holds no NUL, so the zeros after a shorter name put it before the longer
// names it begins.
uint64_t order_key(const std::string& name) {
    uint64_t key = 0;
    const size_t n = std::min<size_t>(name.size(), 8);
    for (size_t i = 0; i < 8; ++i) key = (key << 8) | (i < n ? uint8_t(name[i]) : 0u);
    return key;
}

// Entries into byte order of their names. The names of an area (F0000123.ZIP)
// mostly differ within their first eight bytes: compared as numbers first,
// the whole names only where those are the same.
void sort_by_name(std::vector<cached_entry>& entries) {
    std::vector<std::pair<uint64_t, uint32_t>> order(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) order[i] = {order_key(entries[i].name), uint32_t(i)};
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return entries[a.second].name < entries[b.second].name;
    });
    std::vector<cached_entry> sorted;
    sorted.reserve(entries.size());
    for (const auto& o : order) sorted.push_back(std::move(entries[o.second]));
    entries = std::move(sorted);
}

std::unique_ptr<dir_listing> read_listing(system& sys, const std::string& dir) {
    auto listing = std::make_unique<dir_listing>();
    listing->serial = ++sys.cache.serials;
    int fault = 0;
    DIR* d = fault_due(sys, call_kind::directory_read, fault, dir) ? nullptr
                                                                   : opendir(detail::for_reading(sys, dir).c_str());
    if (!d) {
        listing->sorted_valid = true;
        listing->read_again = errno != ENOENT && errno != ENOTDIR;
        if (listing->read_again) listing->error_number = errno;
        return listing;
    }
    std::vector<cached_entry> entries;
    for (;;) {
        errno = 0;
        dirent* e = readdir(d);
        if (!e) break;
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        cached_entry ce;
        ce.name = std::string(name);
        if (e->d_type == DT_DIR) {
            ce.is_dir = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            ce.is_dir = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(ce));
    }
    int read_error = errno;
    closedir(d);
    if (read_error != 0) {
        // Part of a listing would make present files look gone.
        listing->sorted_valid = true;
        listing->read_again = true;
        listing->error_number = read_error;
        return listing;
    }
    listing->readable = true;
    // A dry run's own creates, renames and removals in this directory.
    for (const detail::overlay_name& n : detail::overlay_names_in(sys, dir)) {
        std::erase_if(entries, [&](const cached_entry& e) { return e.name == n.name; });
        if (n.present) entries.push_back({n.name, n.is_dir});
    }
    sort_by_name(entries);
    listing->by_upper.reserve(entries.size());
    for (const cached_entry& e : entries) {
        auto [it, fresh] = listing->by_upper.try_emplace(upper_text(e.name), e);
        if (!fresh) listing->also[it->first].push_back(e);   // sorted input: byte order holds
    }
    listing->sorted = std::move(entries);
    listing->sorted_valid = true;
    return listing;
}

dir_listing& listing_of(system& sys, const std::string& host_dir) {
    std::string key = strip_trailing_slashes(host_dir.empty() ? std::string("/") : host_dir);
    auto& c = sys.cache.listings;
    auto it = c.find(key);
    if (it == c.end()) it = c.emplace(key, read_listing(sys, key)).first;
    else if (it->second->read_again) it->second = read_listing(sys, key);
    return *it->second;
}

// Forgets the listings of a directory and of everything below it (it was
// removed, renamed or newly made, so what was cached for that name is void).
void drop_listings_under(system& sys, const std::string& path) {
    auto& c = sys.cache.listings;
    std::string prefix = path == "/" ? path : path + "/";
    c.erase(path);
    auto it = c.lower_bound(prefix);
    while (it != c.end() && it->first.compare(0, prefix.size(), prefix) == 0) it = c.erase(it);
}

// Splits a host path into its directory and last name.
bool split_host(const std::string& host_path, std::string& dir, std::string& name) {
    std::string path = strip_trailing_slashes(host_path);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/") return false;
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
    return !name.empty();
}

}  // namespace

// --- the host object's path state ------------------------------------------

system::system() {
    char buffer[4096];
    process_dir = getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// A run that ends while directory flushes are held still gets them; a dry
// run's private copy goes with its host object, however the run ended.
system::~system() {
    holding_syncs = 0;   // whatever was held goes to the disk now
    sync_directories(*this);
    end_dry_run(*this);
    if (cache.directory_fd >= 0) close(cache.directory_fd);
}

namespace detail {

int cached_directory_fd(system& sys, const std::string& host_dir) {
    if (sys.dry) return -1;   // the overlay decides what a name is
    auto it = sys.cache.listings.find(strip_trailing_slashes(host_dir.empty() ? std::string("/") : host_dir));
    if (it == sys.cache.listings.end() || !it->second->readable) return -1;
    directory_cache& c = sys.cache;
    if (c.directory_fd >= 0 && c.fd_serial == it->second->serial) return c.directory_fd;
    if (c.directory_fd >= 0) close(c.directory_fd);
    c.directory_fd = open(it->first.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    c.fd_serial = it->second->serial;
    return c.directory_fd;
}

}  // namespace detail

namespace {

// The process may start inside a mapped drive: that drive is then current,
// with the directory in the mapping's own spelling. Canonical forms are
// compared, since a mapping may go through symlinks.
void settle_current_directory(system& s) {
    s.current_drive = '\0';
    size_t best = 0;
    const std::string& real_cwd = s.process_dir;
    for (int i = 0; i < 26; ++i) {
        s.drive_current[i] = s.drive_root[i];
        if (s.drive_root[i].empty()) continue;
        std::string root = s.drive_root[i];
        if (char* real = realpath(root.c_str(), nullptr)) {
            root = real;
            std::free(real);
        }
        bool inside = root == "/" || real_cwd == root ||
                      (real_cwd.size() > root.size() && real_cwd.compare(0, root.size(), root) == 0 &&
                       real_cwd[root.size()] == '/');
        if (inside && root.size() + 1 > best) {
            best = root.size() + 1;
            s.current_drive = char('A' + i);
            std::string tail = real_cwd.substr(root == "/" ? 0 : root.size());
            s.drive_current[i] = normalize_host(s.drive_root[i] + tail, s.process_dir);
        }
    }
    forget_directory_cache(s);
}

}  // namespace

void read_environment(system& s) {
    char buffer[4096];
    s.process_dir = getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
    for (int i = 0; i < 26; ++i) {
        s.drive_root[i].clear();
        std::string var = "ZEB_DRIVE_";
        var += char('A' + i);
        const char* value = std::getenv(var.c_str());
        if (!value || !*value) {
            var.back() = char('a' + i);
            value = std::getenv(var.c_str());
        }
        if (value && *value) s.drive_root[i] = normalize_host(value, s.process_dir);
    }
    const char* zeb = std::getenv("ZEB");
    s.zeb_variable = zeb ? zeb : "";
    settle_current_directory(s);
}

void map_drive(system& s, char letter, std::string_view host_dir) {
    char c = upper(letter);
    if (c < 'A' || c > 'Z') return;
    s.drive_root[c - 'A'] = host_dir.empty() ? std::string() : normalize_host(host_dir, s.process_dir);
    settle_current_directory(s);
}

current_dir current_directory(const system& s) {
    if (s.current_drive) return {s.current_drive, s.drive_current[s.current_drive - 'A']};
    return {'\0', s.process_dir};
}

char drive_of(std::string_view dos_name) {
    if (dos_name.size() >= 2 && dos_name[1] == ':') {
        char c = upper(dos_name[0]);
        if (c >= 'A' && c <= 'Z') return c;
    }
    return '\0';
}

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '\\' || c == '/' || c == ':' || c == '\0') return false;
    return true;
}

resolved_path resolve(system& s, std::string_view dos_name) {
    resolved_path out;
    std::string path;
    size_t floor_len = 1;   // ".." never goes above this prefix
    std::string_view rest = dos_name;

    if (char drive = drive_of(dos_name)) {
        const std::string& root = s.drive_root[drive - 'A'];
        if (root.empty()) {
            out.error = std::string("drive ") + drive + ": is not mapped; set ZEB_DRIVE_" + drive +
                        " to its host directory";
            return out;
        }
        rest = dos_name.substr(2);
        path = (!rest.empty() && is_sep(rest[0])) ? root : s.drive_current[drive - 'A'];
        floor_len = root.size();
    } else if (!dos_name.empty() && dos_name[0] == '/') {
        path = "/";   // a host path
    } else {
        bool rooted = !dos_name.empty() && dos_name[0] == '\\';
        if (s.current_drive) {
            const std::string& root = s.drive_root[s.current_drive - 'A'];
            path = rooted ? root : s.drive_current[s.current_drive - 'A'];
            floor_len = root.size();
        } else {
            path = rooted ? std::string("/") : s.process_dir;
        }
    }

    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_sep(rest[i])) ++i;
        size_t j = i;
        while (j < rest.size() && !is_sep(rest[j])) ++j;
        std::string_view part = rest.substr(i, j - i);
        i = j;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            pop_component(path, floor_len);
            continue;
        }
        std::optional<std::string> found = find_in_directory(s, path, part);
        append_component(path, found ? std::string_view(*found) : part);
    }
    if (!dos_name.empty() && is_sep(dos_name.back()) && path.back() != '/') path += '/';
    out.ok = true;
    out.path = std::move(path);
    return out;
}

bool change_to_directory(system& s, std::string_view dos_path) {
    char drive = drive_of(dos_path);
    if (!drive) return true;   // as DOS did: only a name with a drive changes anything
    resolved_path where = resolve(s, dos_path);
    if (!where.ok) return false;
    struct stat st;
    if (stat(detail::for_reading(s, where.path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    s.drive_current[drive - 'A'] = strip_trailing_slashes(where.path);
    s.current_drive = drive;
    return true;
}

bool change_to_host_directory(system& s, std::string_view host_path) {
    if (host_path.empty() || host_path[0] != '/') return false;
    std::string path = normalize_host(host_path, s.process_dir);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    path = strip_trailing_slashes(path);
    // The drive whose root holds the directory most closely, so that DOS
    // names relative to it keep resolving as the sysop means them.
    size_t best = 0;
    char drive = '\0';
    for (int i = 0; i < 26; ++i) {
        const std::string root = strip_trailing_slashes(s.drive_root[i]);
        if (root.empty()) continue;
        bool inside = root == "/" || path == root ||
                      (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
        if (inside && root.size() + 1 > best) {
            best = root.size() + 1;
            drive = char('A' + i);
        }
    }
    if (drive) s.drive_current[drive - 'A'] = path;
    else s.process_dir = path;
    s.current_drive = drive;
    return true;
}

// --- directory cache ---------------------------------------------------------

const std::vector<cached_entry>& directory_entries(system& sys, const std::string& host_dir, bool* readable,
                                                   int* error_number) {
    dir_listing& l = listing_of(sys, host_dir);
    if (readable) *readable = l.readable;
    if (error_number) *error_number = l.error_number;
    if (!l.sorted_valid) {
        l.sorted.clear();
        l.sorted.reserve(l.by_upper.size());
        for (const auto& [key, first] : l.by_upper) l.sorted.push_back(first);
        for (const auto& [key, others] : l.also) l.sorted.insert(l.sorted.end(), others.begin(), others.end());
        sort_by_name(l.sorted);
        l.sorted_valid = true;
    }
    return l.sorted;
}

std::optional<std::string> find_in_directory(system& sys, const std::string& host_dir, std::string_view name) {
    if (name.empty()) return std::nullopt;
    dir_listing& l = listing_of(sys, host_dir);
    std::string key = upper_text(name);
    auto it = l.by_upper.find(key);
    if (it == l.by_upper.end()) return std::nullopt;
    if (it->second.name != name && !l.also.empty()) {
        auto others = l.also.find(key);
        if (others != l.also.end())
            for (const cached_entry& e : others->second)
                if (e.name == name) return e.name;
    }
    return it->second.name;
}

bool directory_holds_file(system& sys, const std::string& host_dir, std::string_view name) {
    if (name.empty()) return false;
    dir_listing& l = listing_of(sys, host_dir);
    const std::string key = upper_text(name);
    auto it = l.by_upper.find(key);
    if (it == l.by_upper.end()) return false;
    if (!it->second.is_dir) return true;
    auto others = l.also.find(key);
    if (others != l.also.end())
        for (const cached_entry& e : others->second)
            if (!e.is_dir) return true;
    return false;
}

void cache_added(system& sys, const std::string& host_path, bool is_dir) {
    std::string dir, name;
    if (!split_host(host_path, dir, name)) return;
    if (is_dir) drop_listings_under(sys, strip_trailing_slashes(host_path));
    auto& c = sys.cache.listings;
    auto it = c.find(dir);
    if (it == c.end()) return;   // read fresh when first needed
    dir_listing& l = *it->second;
    if (!l.readable) {
        c.erase(it);   // the directory exists after all: read it again
        return;
    }
    std::string key = upper_text(name);
    cached_entry added{name, is_dir};
    auto [slot, fresh] = l.by_upper.try_emplace(key, added);
    l.sorted_valid = false;
    if (fresh) return;
    cached_entry& first = slot->second;
    if (first.name == name) {
        first.is_dir = is_dir;
        return;
    }
    std::vector<cached_entry>& others = l.also[key];
    for (cached_entry& e : others)
        if (e.name == name) {
            e.is_dir = is_dir;
            return;
        }
    if (by_name(added, first)) std::swap(added, first);   // the new name comes first in byte order
    others.insert(std::upper_bound(others.begin(), others.end(), added, by_name), added);
}

void cache_removed(system& sys, const std::string& host_path) {
    std::string dir, name;
    if (!split_host(host_path, dir, name)) return;
    bool was_dir = true;   // unknown counts as a directory: drop what lies below
    auto& c = sys.cache.listings;
    auto it = c.find(dir);
    if (it != c.end()) {
        dir_listing& l = *it->second;
        std::string key = upper_text(name);
        auto b = l.by_upper.find(key);
        if (b != l.by_upper.end()) {
            auto others = l.also.find(key);
            if (b->second.name == name) {
                was_dir = b->second.is_dir;
                l.sorted_valid = false;
                if (others == l.also.end()) {
                    l.by_upper.erase(b);
                } else {
                    // The next name of that case-insensitive spelling moves up.
                    b->second = others->second.front();
                    others->second.erase(others->second.begin());
                    if (others->second.empty()) l.also.erase(others);
                }
            } else if (others != l.also.end()) {
                auto& list = others->second;
                for (auto e = list.begin(); e != list.end(); ++e)
                    if (e->name == name) {
                        was_dir = e->is_dir;
                        list.erase(e);
                        l.sorted_valid = false;
                        break;
                    }
                if (list.empty()) l.also.erase(others);
            }
        }
    }
    if (was_dir) drop_listings_under(sys, strip_trailing_slashes(host_path));
}

void forget_directory_cache(system& sys) { sys.cache.listings.clear(); }

void forget_directory(system& sys, const std::string& host_dir) {
    sys.cache.listings.erase(strip_trailing_slashes(host_dir.empty() ? std::string("/") : host_dir));
}

void forget_directory_tree(system& sys, const std::string& host_dir) {
    drop_listings_under(sys, strip_trailing_slashes(host_dir.empty() ? std::string("/") : host_dir));
}

void refresh_cached_entry(system& sys, const std::string& host_path) {
    // Listed as a listing lists it: a link by what it leads to, a broken
    // one as a file.
    struct stat st;
    if (::lstat(host_path.c_str(), &st) != 0) {
        cache_removed(sys, host_path);
        return;
    }
    if (S_ISLNK(st.st_mode) && ::stat(host_path.c_str(), &st) != 0) st.st_mode = S_IFREG;
    cache_added(sys, host_path, S_ISDIR(st.st_mode));
}

void announce_directory_use(system& sys, const std::string& host_dir) {
    ++sys.cache.uses[strip_trailing_slashes(host_dir.empty() ? std::string("/") : host_dir)];
}

bool announced_directory_uses(const system& sys) { return sys.cache.uses_announced; }
void set_directory_uses_announced(system& sys) { sys.cache.uses_announced = true; }

void release_directory(system& sys, const std::string& host_dir) {
    const std::string key = strip_trailing_slashes(host_dir.empty() ? std::string("/") : host_dir);
    auto it = sys.cache.uses.find(key);
    if (it != sys.cache.uses.end() && --it->second > 0) return;
    if (it != sys.cache.uses.end()) sys.cache.uses.erase(it);
    sys.cache.listings.erase(key);
}

std::string missing_drive_directory(const system& sys, std::string_view dos_name) {
    // The current drive is the one the process started in: it is there.
    char drive = drive_of(dos_name);
    if (!drive) return {};
    const std::string& root = sys.drive_root[size_t(drive - 'A')];
    struct stat st;
    if (root.empty() || (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return {};
    return std::string("ZEB_DRIVE_") + drive + " names " + root + ", which is no directory";
}

}  // namespace zeb::host
