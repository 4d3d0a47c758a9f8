// The dry run's overlay: where each changed name's bytes are, and the
// overlay forms of rename, remove and the directory calls.
#include "platform/dry_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/files_internal.h"

namespace zeb::host {

using namespace detail;

namespace {

// The keys of paths carry no trailing slash, so "/b/AREA/" and "/b/AREA" must meet in the same
// entry; "/" itself stays.
std::string strip(const std::string& path) { return without_trailing_slash(path); }

// Strictly below root: root itself does not count, and the test for the slash keeps "/tmp/x12"
// from passing as a name below "/tmp/x1".
bool under(const std::string& root, const std::string& path) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// A path of the overlay that is never there: what a removed name reads as.
std::string gone(const dry_run_state& s) { return s.root + "/.gone"; }

// The counter goes up before each use and is not wound back, so a name is not handed out twice,
// even when the call it was taken for fails.
std::string fresh_name(dry_run_state& s, char kind) { return s.root + "/" + kind + std::to_string(++s.next); }

// Copies from into to, which must not exist yet. After a failure the partial copy stays behind;
// for_writing then records no entry for it, and it goes with the overlay's directory.
bool copy_bytes(const std::string& from, const std::string& to, const struct stat& old) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Opened as 0600 so that the copy of a read-only file can still be filled; the old mode is put
    // on at the end.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char block[1 << 16];
    while (ok) {
        ssize_t got = ::read(in, block, sizeof block);
        if (got < 0) ok = false;
        if (got <= 0) break;
        // write may take fewer bytes than asked, so the loop goes on from put until the block is
        // out. A result of 0 counts as a failure, or the loop would not end.
        for (ssize_t put = 0; ok && put < got;) {
            ssize_t n = ::write(out, block + put, size_t(got - put));
            if (n <= 0) ok = false;
            else put += n;
        }
    }
    if (out >= 0) {
        // The copy keeps what the file services look at: mode and stamp.
        (void)fchmod(out, old.st_mode & 07777);
        // Set after the last write, which would otherwise move the stamp to now. dry_run_changes
        // relies on it to leave out a file that was opened for change but not altered.
        struct timespec times[2] = {old.st_atim, old.st_mtim};
        (void)futimens(out, times);
        ::close(out);
    }
    ::close(in);
    return ok;
}

// Depth first, as rmdir takes only an empty directory. lstat keeps a symbolic link from being
// followed: the link is unlinked and what it points to stays.
void remove_tree(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            std::string p = dir + "/" + n;
            struct stat st;
            if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) remove_tree(p);
            else unlink(p.c_str());
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Notes path as removed, making an entry when it has none. The entry has to stay: without it
// for_reading would fall through to the disk, where the name still is.
void mark_removed(dry_run_state& s, const std::string& path) {
    dry_run_state::entry& e = s.paths[path];
    // After move_path an entry can point at a file on the real disk. Only bytes that lie in the
    // overlay may be deleted here.
    if (under(s.root, e.now)) {
        if (e.is_dir) remove_tree(e.now);
        else unlink(e.now.c_str());
    }
    e = {};
    e.removed = true;
}

// Compares block by block; a file that cannot be opened counts as different. Two equal files of
// 65536 bytes take a second round, where both reads give 0 and the short count ends the loop.
bool same_file_bytes(const std::string& a, const std::string& b) {
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = fa ? std::fopen(b.c_str(), "rb") : nullptr;
    bool same = fa && fb;
    char x[1 << 16], y[1 << 16];
    while (same) {
        size_t ga = std::fread(x, 1, sizeof x, fa), gb = std::fread(y, 1, sizeof y, fb);
        if (ga != gb || std::char_traits<char>::compare(x, y, ga) != 0) same = false;
        if (ga < sizeof x) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

}  // namespace

namespace detail {

// Finds where host's bytes are now. It looks for an entry of the full name, then of each directory
// above it, collecting the cut-off part in rest. With "/b/SUB" at "<root>/d1", the name "/b/SUB/X"
// reads as "<root>/d1/X". The nearest entry wins; with none, the name is the disk's own.
std::string for_reading(system& sys, const std::string& host) {
    if (!sys.dry || sys.dry->paths.empty()) return host;
    const dry_run_state& s = *sys.dry;
    std::string cur = strip(host), rest;
    bool slash_end = !host.empty() && host.back() == '/' && host.size() > 1;
    for (;;) {
        auto it = s.paths.find(cur);
        if (it != s.paths.end()) {
            const dry_run_state::entry& e = it->second;
            // A removed directory hides all names below it that have no nearer entry.
            if (e.removed) return gone(s) + rest;
            if (rest.empty()) return slash_end ? e.now + "/" : e.now;
            // A name below a directory of the overlay (or below a file: not there).
            return (e.is_dir ? e.now : gone(s)) + rest;
        }
        size_t slash = cur.rfind('/');
        if (slash == std::string::npos || cur == "/") break;
        rest = cur.substr(slash) + rest;
        cur = slash == 0 ? std::string("/") : cur.substr(0, slash);
    }
    return host;
}

// Gives the path to open for a change, making a private copy at the first one; later calls get the
// same copy back. keep says whether the old bytes are wanted or just the old mode, as for a create
// that empties the file.
std::string for_writing(system& sys, const std::string& host, bool keep) {
    if (!sys.dry) return host;
    dry_run_state& s = *sys.dry;
    const std::string path = strip(host);
    auto it = s.paths.find(path);
    // A renamed name still points at the disk's file. It fails this test and is copied below, so
    // the write does not reach the real bytes.
    if (it != s.paths.end() && !it->second.removed && under(s.root, it->second.now)) return it->second.now;
    // A create needs its directory, as on the disk.
    struct stat st;
    // Nothing here makes a directory called ".gone", so an open of "x" below it fails even with
    // O_CREAT.
    if (stat(for_reading(sys, parent_of(path)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return gone(s) + "/x";
    const std::string source = for_reading(sys, path);
    const std::string copy = fresh_name(s, 'f');
    if (stat(source.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return source;   // the call fails on the directory as it would
        if (keep) {
            if (!copy_bytes(source, copy, st)) return gone(s) + "/x";
        } else {
            int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
            if (fd < 0) return gone(s) + "/x";
            ::close(fd);
        }
    }
    // A name that is not there yet: the open creates the copy (or, for an
    // update, fails on it as it would on the disk).
    dry_run_state::entry e;
    // Takes the place of an earlier entry, a removed one included, so a deleted name that is
    // created again is there again.
    e.now = copy;
    s.paths[path] = e;
    return copy;
}

// No bytes are moved: the new name gets an entry pointing at where the old one reads now. Renaming
// A to B and then B to C leaves C at A's bytes, with A and B marked removed.
bool move_path(system& sys, const std::string& from, const std::string& to) {
    if (!sys.dry) return ::rename(from.c_str(), to.c_str()) == 0;
    dry_run_state& s = *sys.dry;
    const std::string source = for_reading(sys, from);
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) return false;
    dry_run_state::entry e;
    e.now = source;
    e.is_dir = S_ISDIR(st.st_mode);
    s.paths[strip(to)] = e;
    // The bytes went with the new name: the old one is only gone.
    dry_run_state::entry left;
    left.removed = true;
    s.paths[strip(from)] = left;
    return true;
}

// errno is set by hand for a directory because no system call has refused it; callers see the same
// sign of failure with and without a dry run.
bool remove_path(system& sys, const std::string& host) {
    if (!sys.dry) return ::unlink(host.c_str()) == 0;
    struct stat st;
    if (lstat(for_reading(sys, host).c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    mark_removed(*sys.dry, strip(host));
    return true;
}

// The tests mkdir would make are made on the run's view of the names, since the real mkdir works
// on a fresh name in the overlay and would not meet a clash or a missing parent.
bool make_dir_path(system& sys, const std::string& host) {
    if (!sys.dry) return ::mkdir(host.c_str(), 0777) == 0;
    dry_run_state& s = *sys.dry;
    struct stat st;
    if (lstat(for_reading(sys, host).c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    if (stat(for_reading(sys, parent_of(strip(host))).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOENT;
        return false;
    }
    const std::string dir = fresh_name(s, 'd');
    // The entry is recorded only after this succeeds, so a failure leaves the name as it was.
    if (::mkdir(dir.c_str(), 0700) != 0) return false;
    dry_run_state::entry e;
    e.now = dir;
    e.is_dir = true;
    s.paths[strip(host)] = e;
    return true;
}

// Emptiness is judged by directory_entries and not by rmdir: files removed in the dry run are
// still on the disk, and rmdir would find them there.
bool remove_dir_path(system& sys, const std::string& host) {
    if (!sys.dry) return ::rmdir(host.c_str()) == 0;
    struct stat st;
    if (lstat(for_reading(sys, host).c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    bool readable = false;
    if (!directory_entries(sys, strip(host), &readable).empty()) {
        errno = ENOTEMPTY;
        return false;
    }
    mark_removed(*sys.dry, strip(host));
    return true;
}

// Lists the entries directly in host_dir. Removed names are returned too, with present false, so
// that the caller can tell them from names the overlay knows nothing of.
std::vector<overlay_name> overlay_names_in(system& sys, const std::string& host_dir) {
    std::vector<overlay_name> out;
    if (!sys.dry) return out;
    const dry_run_state& s = *sys.dry;
    const std::string dir = strip(host_dir);
    const std::string prefix = dir == "/" ? dir : dir + "/";
    for (auto it = s.paths.lower_bound(prefix); it != s.paths.end(); ++it) {
        const std::string& p = it->first;
        // The keys are sorted, so those sharing the prefix stand together and the first other one
        // ends the search.
        if (p.compare(0, prefix.size(), prefix) != 0) break;
        // Deeper names are skipped: for "/b/", "/b/SUB" is taken and "/b/SUB/X" is not.
        if (p.find('/', prefix.size()) != std::string::npos) continue;
        overlay_name n;
        n.name = p.substr(prefix.size());
        struct stat st;
        n.present = !it->second.removed && lstat(it->second.now.c_str(), &st) == 0;
        n.is_dir = n.present && S_ISDIR(st.st_mode);
        out.push_back(std::move(n));
    }
    return out;
}

}  // namespace detail

// An empty TMPDIR counts as unset. mkdtemp writes the chosen name over the X's in templ, which
// then becomes the root. sys.dry is set only once the directory exists, so a failure leaves the
// host working on the disk.
bool start_dry_run(system& sys, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/zeb-dry-run.XXXXXX";
    if (!mkdtemp(templ.data())) {
        fail(error, templ + ": " + error_text(errno));
        return false;
    }
    sys.dry = std::make_unique<dry_run_state>();
    sys.dry->root = templ;
    // Listings cached so far were made without the overlay.
    forget_directory_cache(sys);
    return true;
}

bool dry_run(const system& sys) { return sys.dry != nullptr; }

// Compares each entry's name on the disk, which still shows the state before the run, with the
// place its entry points to.
std::vector<dry_change> dry_run_changes(system& sys) {
    std::vector<dry_change> out;
    if (!sys.dry) return out;
    for (const auto& [path, e] : sys.dry->paths) {
        struct stat before, after;
        bool was = lstat(path.c_str(), &before) == 0;
        bool is = !e.removed && lstat(e.now.c_str(), &after) == 0;
        if (!was && !is) continue;
        if (was && is) {
            if (S_ISDIR(before.st_mode) && S_ISDIR(after.st_mode)) continue;
            // The cheap tests come first and the bytes are read last. The stamp is compared in
            // whole seconds.
            if (S_ISREG(before.st_mode) && S_ISREG(after.st_mode) && before.st_size == after.st_size &&
                before.st_mtim.tv_sec == after.st_mtim.tv_sec && same_file_bytes(path, e.now))
                continue;
        }
        dry_change c;
        c.path = path;
        if (is) {
            c.now = e.now;
            c.is_dir = S_ISDIR(after.st_mode);
            // Bytes outside the overlay are a file of the disk that was renamed and not written
            // since.
            if (!under(sys.dry->root, e.now)) c.moved_from = e.now;
        } else {
            // Nothing is there now, so the name was there before, and before is filled in.
            c.is_dir = S_ISDIR(before.st_mode);
        }
        out.push_back(std::move(c));
    }
    return out;
}

namespace {

// fread gives 0 at the end of the file and on an error alike; ferror tells them apart.
bool slurp(const std::string& path, std::string& bytes) {
    bytes.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

bool dry_change_bytes(const dry_change& change, std::string& before, std::string& after) {
    before.clear();
    after.clear();
    struct stat st;
    bool ok = true;
    if (lstat(change.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ok = slurp(change.path, before);
    // slurp stands left of the && so that after is filled even when before could not be read.
    if (!change.now.empty() && !change.is_dir) ok = slurp(change.now, after) && ok;
    return ok;
}

// The list is returned by reference, so without a dry run it needs an empty one that outlives the
// call. With one, the reference holds until end_dry_run.
const std::vector<dry_command>& dry_run_commands(const system& sys) {
    static const std::vector<dry_command> none;
    return sys.dry ? sys.dry->commands : none;
}

// The drive with the longest root that holds the path wins, and on a tie the lower letter. With C:
// at "/bbs" and D: at "/bbs/files", "/bbs/files/a.txt" becomes "D:\a.txt".
std::string dos_name_of(const system& sys, const std::string& host_path) {
    size_t best = 0;
    int drive = -1;
    for (int i = 0; i < 26; ++i) {
        const std::string& root = sys.drive_root[size_t(i)];
        if (root.empty()) continue;
        bool inside = host_path == root || root == "/" ||
                      (host_path.size() > root.size() && host_path.compare(0, root.size(), root) == 0 &&
                       host_path[root.size()] == '/');
        if (inside && root.size() + 1 > best) {
            best = root.size() + 1;
            drive = i;
        }
    }
    if (drive < 0) return host_path;
    const std::string& root = sys.drive_root[size_t(drive)];
    // The rest must begin with a slash. A root of "/" is itself that slash, so nothing is cut off
    // there.
    std::string rest = host_path.substr(root == "/" ? 0 : root.size());
    std::string out = std::string(1, char('A' + drive)) + ":";
    if (rest.empty()) rest = "/";
    for (char& c : rest)
        if (c == '/') c = '\\';
    return out + rest;
}

// The tree goes first, as its path is kept in the state that reset frees.
void end_dry_run(system& sys) {
    if (!sys.dry) return;
    remove_tree(sys.dry->root);
    sys.dry.reset();
    forget_directory_cache(sys);
}

}  // namespace zeb::host
