// What the units of the file services share and nobody else needs: error
// texts, name resolution with a reason, whole-file lock probes and the
// fault check of the host object's plan.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/dry_run.h"
#include "platform/files.h"

namespace zeb::host {

// The overlay of a dry run (platform/dry_run.h): per host path that the run
// changed, where its bytes are now.
struct dry_run_state {
    struct entry {
        std::string now;        // overlay copy, or the disk path a rename took it from
        bool is_dir = false;
        bool removed = false;
    };
    std::string root;                      // the overlay's own directory
    std::map<std::string, entry> paths;    // ordered: a directory's names lie together
    std::vector<dry_command> commands;
    uint64_t next = 0;
};

}  // namespace zeb::host

namespace zeb::host::detail {

inline const char* const sharing_violation = "sharing violation: the file is in use by another program";

inline void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

inline void fail_errno(std::string* error, int e) { fail(error, error_text(e)); }

inline bool resolve_to(system& sys, std::string_view dos_name, std::string& host, std::string* error) {
    resolved_path r = resolve(sys, dos_name);
    if (!r.ok) {
        fail(error, r.error);
        return false;
    }
    host = std::move(r.path);
    return true;
}

// True (with the reason in `error`) when the plan fails this call.
inline bool faulted(system& sys, call_kind kind, std::string* error, std::string_view target = {}) {
    int e = 0;
    if (!fault_due(sys, kind, e, target)) return false;
    fail_errno(error, e);
    return true;
}

std::string without_trailing_slash(std::string path);
std::string parent_of(const std::string& path);

// A descriptor of a host directory whose listing is in the cache, for
// looks at its files relative to it; -1 when it has none (not cached, not
// readable, a dry run). One is held at a time, and only while the listing
// it was opened with is the cached one.
int cached_directory_fd(system& sys, const std::string& host_dir);

// The path whose bytes a look at `host` must see: the host path itself, or
// in a dry run the overlay's copy (a path that is not there for a name the
// run removed).
std::string for_reading(system& sys, const std::string& host);
// The path a write to `host` goes to: the host path itself, or in a dry run
// the overlay's copy, made on first use (with the old bytes when `keep`, as
// an update, an append or a stamp change needs them).
std::string for_writing(system& sys, const std::string& host, bool keep);
// rename(2), unlink(2), mkdir(2) and rmdir(2), or their overlay forms in a
// dry run; errno tells why on failure.
bool move_path(system& sys, const std::string& from, const std::string& to);
bool remove_path(system& sys, const std::string& host);
bool make_dir_path(system& sys, const std::string& host);
bool remove_dir_path(system& sys, const std::string& host);
// In a dry run: the names the overlay adds to, or takes from, a host
// directory's listing (read from the disk).
struct overlay_name {
    std::string name;
    bool present = false;
    bool is_dir = false;
};
std::vector<overlay_name> overlay_names_in(system& sys, const std::string& host_dir);

bool set_ofd_lock(int fd, short type, int64_t start, int64_t length);
bool lock_refused(int e);

// Whether another opener holds a lock over the whole file (deny-write or
// exclusive).
bool whole_file_lock_held(int fd, short probe);

}  // namespace zeb::host::detail
