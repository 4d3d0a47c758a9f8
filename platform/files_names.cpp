// Names, stamps and attributes: existence and size, removal and rename as
// DOS did them, directories, DOS dates and times, the read-only attribute
// and free space. Every create, rename and delete is told to the directory
// cache of the host object.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/files_internal.h"

namespace zeb::host {

using namespace detail;

// --- names -------------------------------------------------------------------

namespace {

// Looks up a DOS name and fills `st` for the existence, size, stamp and attribute queries below.
// The stat goes through for_reading, so a dry run sees the overlay's state, but `host` receives
// the plain host path, which is what for_writing expects. `host` is left alone on failure.
bool stat_name(system& sys, std::string_view dos_name, struct stat& st, std::string* host = nullptr) {
    std::string path;
    if (!resolve_to(sys, dos_name, path, nullptr)) return false;
    if (stat(for_reading(sys, path).c_str(), &st) != 0) return false;
    if (host) *host = std::move(path);
    return true;
}

}  // namespace

bool file_exists(system& sys, std::string_view dos_name) {
    struct stat st;
    return stat_name(sys, dos_name, st) && S_ISREG(st.st_mode);
}

bool directory_exists(system& sys, std::string_view dos_name) {
    struct stat st;
    return stat_name(sys, dos_name, st) && S_ISDIR(st.st_mode);
}

bool file_size(system& sys, std::string_view dos_name, uint64_t& size) {
    struct stat st;
    if (!stat_name(sys, dos_name, st) || !S_ISREG(st.st_mode)) return false;
    size = uint64_t(st.st_size);
    return true;
}

bool file_info(system& sys, std::string_view dos_name, uint64_t& size, dos_stamp& stamp) {
    struct stat st;
    if (!stat_name(sys, dos_name, st) || !S_ISREG(st.st_mode)) return false;
    size = uint64_t(st.st_size);
    stamp = stamp_from_time(st.st_mtime);
    return true;
}

// As file_info, but for a name inside a host directory already known, so no DOS name is resolved.
// A name containing a slash takes the full path. So does a dry run: it gets no directory
// descriptor, and the overlay is consulted through for_reading.
bool file_info_in(system& sys, const std::string& host_dir, std::string_view name, uint64_t& size, dos_stamp& stamp) {
    struct stat st;
    // Relative to the directory, the look walks one name instead of the
    // whole path: a file area's listing looks at each of its files.
    const int dir = name.find('/') == std::string_view::npos ? cached_directory_fd(sys, host_dir) : -1;
    if (dir >= 0) {
        if (fstatat(dir, std::string(name).c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    } else {
        std::string path = host_dir;
        // A root directory already ends in a slash and must not get a second one.
        if (path.empty() || path.back() != '/') path += '/';
        path += name;
        if (stat(for_reading(sys, path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    }
    size = uint64_t(st.st_size);
    stamp = stamp_from_time(st.st_mtime);
    return true;
}

bool remove_file(system& sys, std::string_view dos_name, std::string* error) {
    std::string path;
    if (!resolve_to(sys, dos_name, path, error)) return false;
    struct stat st;
    // lstat looks at a link itself, so a link whose target is gone can still be deleted.
    if (lstat(for_reading(sys, path).c_str(), &st) != 0) {
        fail_errno(error, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        fail_errno(error, EISDIR);
        return false;
    }
    // unlink(2) asks for write permission on the directory, not on the file, so the read-only
    // attribute has to be enforced here.
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        fail_errno(error, EACCES);
        return false;
    }
    if (faulted(sys, call_kind::remove, error, path)) return false;
    if (!remove_path(sys, path)) {
        fail_errno(error, errno);
        return false;
    }
    cache_removed(sys, path);
    return true;
}

bool rename_file(system& sys, std::string_view from, std::string_view to, std::string* error) {
    std::string source, target;
    if (!resolve_to(sys, from, source, error) || !resolve_to(sys, to, target, error)) return false;
    // The comparison below and parent_of both need paths without a trailing slash.
    source = without_trailing_slash(source);
    target = without_trailing_slash(target);
    struct stat st;
    if (lstat(for_reading(sys, source).c_str(), &st) != 0) {
        fail_errno(error, errno);
        return false;
    }
    if (target == source) {
        // The new name matched the old one without regard to case: the
        // rename changes the case of the name, as written.
        size_t sep = to.find_last_of("\\/:");
        std::string_view last = sep == std::string_view::npos ? to : to.substr(sep + 1);
        // Nothing after the last separator names a new spelling, so the rename succeeds without
        // touching the disk.
        if (last.empty() || last == "." || last == "..") return true;
        // With source /bbs/readme.txt and `to` given as C:\BBS\README.TXT, the target becomes
        // /bbs/README.TXT. A parent of "/" already supplies the separator.
        target = parent_of(source) + (parent_of(source) == "/" ? "" : "/") + std::string(last);
        if (target == source) return true;
    }
    if (faulted(sys, call_kind::rename, error, source)) return false;
    if (dry_run(sys)) {
        struct stat existing;
        // The no-replace rule of the renameat2 branch, asked of the overlay's view: a taken target
        // gives EEXIST.
        if (lstat(for_reading(sys, target).c_str(), &existing) == 0) {
            fail_errno(error, EEXIST);
            return false;
        }
        if (!move_path(sys, source, target)) {
            fail_errno(error, errno);
            return false;
        }
    } else if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        int e = errno;
        // EINVAL and ENOSYS mean that the no-replace form is not supported here, and lead to the
        // plain rename. Another error, such as EEXIST for a taken name, is the answer itself.
        if (e != EINVAL && e != ENOSYS) {
            fail_errno(error, e);
            return false;
        }
        // A file system without the no-replace rename.
        struct stat existing;
        if (lstat(target.c_str(), &existing) == 0) {
            fail_errno(error, EEXIST);
            return false;
        }
        if (rename(source.c_str(), target.c_str()) != 0) {
            fail_errno(error, errno);
            return false;
        }
    }
    cache_removed(sys, source);
    // `st` was taken before the move and still tells whether the moved entry is a directory.
    cache_added(sys, target, S_ISDIR(st.st_mode));
    return true;
}

bool make_directory(system& sys, std::string_view dos_name, std::string* error) {
    std::string path;
    if (!resolve_to(sys, dos_name, path, error)) return false;
    path = without_trailing_slash(path);
    // The fault plan counts making a directory among the attribute calls, while removing one
    // counts as a remove.
    if (faulted(sys, call_kind::attribute, error, path)) return false;
    if (!make_dir_path(sys, path)) {
        fail_errno(error, errno);
        return false;
    }
    cache_added(sys, path, true);
    return true;
}

bool remove_directory(system& sys, std::string_view dos_name, std::string* error) {
    std::string path;
    if (!resolve_to(sys, dos_name, path, error)) return false;
    path = without_trailing_slash(path);
    if (faulted(sys, call_kind::remove, error, path)) return false;
    if (!remove_dir_path(sys, path)) {
        fail_errno(error, errno);
        return false;
    }
    cache_removed(sys, path);
    return true;
}

// --- stamps and attributes -----------------------------------------------------

dos_stamp stamp_from_time(int64_t unix_seconds) {
    time_t t = time_t(unix_seconds);
    struct tm tm {};
    // tm_year counts from 1900, so 80 is 1980, the first year a stamp can hold. Earlier or
    // unconvertible times become 1 January 1980, midnight.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) return {uint16_t((1 << 5) | 1), 0};
    // The year has seven bits, so 2107 is the last. Later times are held at 31 December 2107,
    // 23:59:58.
    if (tm.tm_year > 80 + 127) return {uint16_t((127 << 9) | (12 << 5) | 31), uint16_t((23 << 11) | (59 << 5) | 29)};
    dos_stamp s;
    // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 22639.
    s.date = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // Seconds are kept in steps of two: 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 28079, which
    // reads back as 13:45:30.
    s.time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return s;
}

// Reads the stamp as local time, the reverse of stamp_from_time. Fields out of range are carried
// over by mktime: a date of 0 has month -1 and day 0, and comes out as 30 November 1979.
int64_t time_from_stamp(dos_stamp stamp) {
    struct tm tm {};
    tm.tm_year = 80 + (stamp.date >> 9);
    tm.tm_mon = ((stamp.date >> 5) & 15) - 1;
    tm.tm_mday = stamp.date & 31;
    tm.tm_hour = stamp.time >> 11;
    tm.tm_min = (stamp.time >> 5) & 63;
    tm.tm_sec = (stamp.time & 31) * 2;
    // A stamp does not say whether summer time applied; -1 makes mktime work it out for that date.
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

// Unlike file_info, this accepts directories too.
bool get_file_stamp(system& sys, std::string_view dos_name, dos_stamp& stamp) {
    struct stat st;
    if (!stat_name(sys, dos_name, st)) return false;
    stamp = stamp_from_time(st.st_mtime);
    return true;
}

bool get_file_stamp(file& f, dos_stamp& stamp) {
    // Buffered writes must reach the file first, or fstat would report the time before them.
    if (!f.is_open() || !f.flush()) return false;
    struct stat st;
    if (fstat(fileno(f.stream()), &st) != 0) return false;
    stamp = stamp_from_time(st.st_mtime);
    return true;
}

bool set_file_stamp(system& sys, std::string_view dos_name, dos_stamp stamp) {
    std::string path;
    if (!resolve_to(sys, dos_name, path, nullptr)) return false;
    if (faulted(sys, call_kind::attribute, nullptr, path)) return false;
    // UTIME_OMIT leaves the access time as it is; only the modification time is set.
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(time_from_stamp(stamp)), 0}};
    return utimensat(AT_FDCWD, for_writing(sys, path, true).c_str(), times, 0) == 0;
}

bool set_file_stamp(file& f, dos_stamp stamp) {
    // Flushing comes before stamping: bytes written out later, at close for instance, would
    // replace the stamp with the current time.
    if (!f.is_open() || !f.flush()) return false;
    if (f.host() && faulted(*f.host(), call_kind::attribute, nullptr, f.host_path())) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(time_from_stamp(stamp)), 0}};
    // A file opened for reading in a dry run is the BBS's own: the stamp
    // goes to the overlay's copy.
    if (f.host() && dry_run(*f.host()) && for_reading(*f.host(), f.host_path()) == f.host_path())
        return utimensat(AT_FDCWD, for_writing(*f.host(), f.host_path(), true).c_str(), times, 0) == 0;
    // Working on the descriptor also reaches a new file that has no name until its close.
    return futimens(fileno(f.stream()), times) == 0;
}

// Only the owner's write bit counts, the same bit that remove_file and file::open test. A name
// that cannot be found gives false as well.
bool is_read_only(system& sys, std::string_view dos_name) {
    struct stat st;
    return stat_name(sys, dos_name, st) && !(st.st_mode & S_IWUSR);
}

bool set_read_only(system& sys, std::string_view dos_name, bool read_only) {
    struct stat st;
    std::string path;
    if (!stat_name(sys, dos_name, st, &path)) return false;
    mode_t mode = st.st_mode & 07777;
    if (read_only) {
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        // Writable again for the owner, and for group and others where they
        // may read and the umask would have let them write.
        mode_t mask = umask(0);
        umask(mask);
        // Shifting the read bits right by one turns them into the matching write bits. Mode 0444
        // becomes 0644 under umask 022, and 0664 under umask 002.
        mode |= S_IWUSR | (((mode & (S_IRGRP | S_IROTH)) >> 1) & ~mask);
    }
    // With nothing to change, neither the fault plan is asked nor an overlay copy made.
    if (mode == (st.st_mode & 07777)) return true;
    return !faulted(sys, call_kind::attribute, nullptr) && chmod(for_writing(sys, path, true).c_str(), mode) == 0;
}

bool free_space(system& sys, std::string_view dos_name, uint64_t& bytes) {
    std::string path;
    if (!resolve_to(sys, dos_name, path, nullptr)) return false;
    path = without_trailing_slash(path);
    // The name may not exist yet: ask the nearest directory that does.
    for (;;) {
        struct statvfs vfs;
        if (statvfs(path.c_str(), &vfs) == 0) {
            // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
            // Widening both first keeps the product in 64 bits.
            bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
            return true;
        }
        // Only a missing name, or a plain file in the middle of the path, is worth climbing from;
        // other errors would not be cured by a shorter path.
        if (errno != ENOENT && errno != ENOTDIR) return false;
        if (path == "/") return false;
        // /bbs/files/new is tried first, then /bbs/files, then /bbs, and at last the root, where
        // the check above ends the loop.
        path = parent_of(path);
    }
}

}  // namespace zeb::host
