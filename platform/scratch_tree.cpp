// Scratch directory clean-up on the host.
#include "platform/scratch_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/files_internal.h"

namespace zeb::host {

namespace {

// Reads all names and closes the directory before the caller acts on them, so that removals do not
// disturb the listing and a deep tree does not hold a directory open for each level.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    return names;
}

// Keeps the first reason only: once `error` holds text, later failures leave it alone. A null
// `error` is allowed.
void note(std::string* error, const std::string& path, int err) {
    if (error && error->empty()) *error = path + ": " + error_text(err);
}

// Works depth first, since rmdir takes only an empty directory, and goes on after a failure so
// that as much as possible is removed. lstat does not follow links, so a link to a directory goes
// to unlink and is not entered.
bool empty_in(system& sys, const std::string& dir, std::string* error) {
    bool ok = true;
    for (const std::string& n : names_in(dir)) {
        std::string p = dir + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        int err = 0;
        if (S_ISDIR(st.st_mode)) {
            // The call stands left of the && so that it still runs when ok is already false.
            ok = empty_in(sys, p, error) && ok;
            // When fault_due holds, the real removal is skipped and the reason comes from err;
            // otherwise err is 0 and errno has it.
            if (fault_due(sys, call_kind::remove, err, p) || rmdir(p.c_str()) != 0) {
                note(error, p, err ? err : errno);
                ok = false;
            }
            continue;
        }
        // Limited to regular files because chmod follows links: on a link it would change the mode
        // of the target, perhaps outside the tree.
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) (void)chmod(p.c_str(), st.st_mode | S_IWUSR);
        if (fault_due(sys, call_kind::remove, err, p) || unlink(p.c_str()) != 0) {
            note(error, p, err ? err : errno);
            ok = false;
        }
    }
    return ok;
}

// Compares whole path components: "/tmp/x" contains "/tmp/x/a" but not "/tmp/xy". The root "/"
// already ends in its slash, so it needs no other after it.
bool inside(const std::string& root, const std::string& path) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root == "/" || path[root.size()] == '/'));
}

// Expects `root` already resolved, since link targets are compared with it in resolved form; `dir`
// is the path as walked and is what `which` shows. The search stops at the first find.
bool escaping_in(const std::string& root, const std::string& dir, std::string* which) {
    for (const std::string& n : names_in(dir)) {
        std::string p = dir + "/" + n;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (escaping_in(root, p, which)) return true;
            continue;
        }
        if (S_ISREG(st.st_mode)) continue;
        // Devices, pipes and sockets keep this value; only a link can still clear it.
        bool bad = true;
        if (S_ISLNK(st.st_mode)) {
            // A link that leads nowhere yet could be made to lead out by the
            // next member; only a target that resolves inside is harmless.
            char buf[PATH_MAX];
            if (realpath(p.c_str(), buf)) bad = !inside(root, buf);
        }
        if (bad) {
            if (which) *which = p;
            return true;
        }
    }
    return false;
}

// A dry run takes the names away in its overlay, through the listings that
// already show its own changes.
bool empty_in_overlay(system& sys, const std::string& dir, std::string* error) {
    bool ok = true;
    // A copy of the listing, so the loop does not depend on it while entries are being taken away.
    const std::vector<cached_entry> entries = directory_entries(sys, dir);
    for (const cached_entry& e : entries) {
        std::string p = dir + "/" + e.name;
        if (e.is_dir) ok = empty_in_overlay(sys, p, error) && ok;
        if (!(e.is_dir ? detail::remove_dir_path(sys, p) : detail::remove_path(sys, p))) {
            note(error, p, errno);
            ok = false;
        }
        cache_removed(sys, p);
    }
    return ok;
}

}  // namespace

bool empty_tree(system& sys, const std::string& host_dir, std::string* error) {
    bool ok = sys.dry ? empty_in_overlay(sys, host_dir, error) : empty_in(sys, host_dir, error);
    // Only what lay in the directory is gone.
    forget_directory_tree(sys, host_dir);
    return ok;
}

bool tree_has_escaping_link(system& sys, const std::string& host_dir, std::string* which) {
    const std::string dir = detail::for_reading(sys, host_dir);
    char buf[PATH_MAX];
    // The root is resolved in the same way as the link targets. If the scratch directory were
    // itself reached through a link, links within it would otherwise seem to lead out.
    if (!realpath(dir.c_str(), buf)) return false;
    return escaping_in(buf, dir, which);
}

}  // namespace zeb::host
