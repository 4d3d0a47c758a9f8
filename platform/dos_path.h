// DOS names inside, host paths outside: the one place where a name stored in
// the BBS's files or the configuration becomes a path on this machine.
//
// Drive letters map to host directories through the host object's drive map
// (read from ZEB_DRIVE_<letter>, for example ZEB_DRIVE_C=/srv/bbs/c). "\" and
// "/" both separate components. A name that starts with "/" and has no drive
// is a host path as it stands; a name that starts with "\" is rooted on the
// current drive; any other name is relative to the current directory that
// the host object keeps. Each existing component is matched exactly first
// and then case-insensitively against the directory's entries (the first
// match in byte order of the host names); a component that does not exist is
// taken as written. Directory listings are cached in the host object for the
// run and kept current by this program's own creates, renames and deletes
// (platform/files does that).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zeb::host {

// The outcome of a translation: a host path, or a reason fit for a log line
// ("drive D: is not mapped; set ZEB_DRIVE_D to its host directory").
struct resolved_path {
    bool ok = false;
    std::string path;
    std::string error;
};

// A name ending in a separator keeps a trailing "/" ("C:\FILES\" gives
// "<root>/FILES/"). ".." and "." are resolved as DOS did, by the text; a name
// on a drive never leaves the drive's host directory. An empty name is the
// current directory.
resolved_path resolve(system& sys, std::string_view dos_name);

// The current directory as the program keeps it: a drive letter ('\0' when
// the process started outside every mapped drive) and the host directory.
struct current_dir {
    char drive = '\0';
    std::string host;   // always absolute, no trailing slash (except "/")
};
current_dir current_directory(const system& sys);

// Makes the DOS directory the current drive and directory. As DOS programs
// did it, nothing happens for a path without a drive letter (true); returns
// false when the drive is not mapped or the directory does not exist. Each
// drive keeps its own current directory ("D:NAME" is relative to it). The
// process's working directory is not changed: a child program is started in
// current_directory(sys).host.
bool change_to_directory(system& sys, std::string_view dos_path);
// The same for a host directory (a path that begins with "/"), which a
// sysop may name where a DOS name is expected: inside a mapped drive that
// drive becomes current with it, elsewhere the current directory lies
// outside every drive. False when it is no directory.
bool change_to_host_directory(system& sys, std::string_view host_path);

// When the name is on a drive whose ZEB_DRIVE_<letter> names a host
// directory that is not there, says so ("ZEB_DRIVE_C names /srv/bbs/c,
// which is no directory"); empty otherwise. For the messages of a failed
// start, where "no such file" alone would send the sysop looking for the
// wrong file.
std::string missing_drive_directory(const system& sys, std::string_view dos_name);

// The drive letter of a DOS name ("C:\X" -> 'C'), or '\0'.
char drive_of(std::string_view dos_name);

// True for a plain file name: non-empty, no "\", "/" or ":", not "." or "..".
// Names taken from listings, logs, archives and control files must pass this
// before they are joined to a directory.
bool is_plain_file_name(std::string_view name);

// --- the directory cache -------------------------------------------------

// One entry of a host directory as the cache holds it.
struct cached_entry {
    std::string name;       // host name, as stored on disk
    bool is_dir = false;
};

// The entries of a host directory (cached for the run), in byte order of
// their names; empty when the directory cannot be read, which `readable`
// tells apart from an empty directory (code that drops entries whose files
// are gone must ask). A directory that is there but failed to read is read
// again at the next look; `error_number` is then the errno of the failed
// read (0 for one that is not there). The reference stays valid until the
// cache next changes.
const std::vector<cached_entry>& directory_entries(system& sys, const std::string& host_dir,
                                                   bool* readable = nullptr, int* error_number = nullptr);

// Case-insensitive lookup of one name in a host directory through the cache:
// the host name of the first match (exact match first), or nullopt.
std::optional<std::string> find_in_directory(system& sys, const std::string& host_dir, std::string_view name);

// Whether a host directory holds a file (not a directory) of that name
// without regard to case, through the cache.
bool directory_holds_file(system& sys, const std::string& host_dir, std::string_view name);

// Cache maintenance for this program's own changes (platform/files calls
// these; other code has no need to).
void cache_added(system& sys, const std::string& host_path, bool is_dir);
void cache_removed(system& sys, const std::string& host_path);
void forget_directory_cache(system& sys);   // after a child program ran, or a change made outside
// Lets go of one directory's listing (not of those below it), to keep the
// cache to what is still to be used; a later look reads it again.
void forget_directory(system& sys, const std::string& host_dir);
// Lets go of the listings of a directory and of every directory below it
// (a child program changed what lies there).
void forget_directory_tree(system& sys, const std::string& host_dir);
// Reads one entry of a directory again (a child program made, replaced or
// removed that file and left the rest of its directory as it was).
void refresh_cached_entry(system& sys, const std::string& host_path);
// Announces one more use of a directory to come (each file area that names
// it); announced_directory_uses tells whether the run has announced them.
void announce_directory_use(system& sys, const std::string& host_dir);
bool announced_directory_uses(const system& sys);
void set_directory_uses_announced(system& sys);
// One use of the directory is done: its listing is let go as
// forget_directory does, unless more uses of it were announced and are
// still to come.
void release_directory(system& sys, const std::string& host_dir);


}  // namespace zeb::host
