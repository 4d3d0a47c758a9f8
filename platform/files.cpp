// File services on DOS names: sharing intent as OFD locks, byte locks, DOS
// stamps and attributes, mask search and whole-file replacement. Every
// create, rename and delete made here is told to the directory cache.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/dos_path.h"

namespace zeb::host {

namespace {

const char* const sharing_violation = "sharing violation: the file is in use by another program";

// A null error means that the caller does not want the reason.
void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

void fail_errno(std::string* error, int e) { fail(error, error_text(e)); }

// host is written only on success; after a failure it keeps its old value.
bool resolve_to(std::string_view dos_name, std::string& host, std::string* error) {
    resolved_path r = resolve(dos_name);
    if (!r.ok) {
        fail(error, r.error);
        return false;
    }
    host = std::move(r.path);
    return true;
}

// "/bbs//" becomes "/bbs", while "/" stays as it is.
std::string without_trailing_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".". A trailing slash must be off
// already: "/a/" would give "/a".
std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Sets, changes or drops a lock without waiting. An OFD lock belongs to the open file description
// and not to the process, so two opens in this process conflict as two programs would, and closing
// one leaves the other's lock alone. A length of 0 reaches to the end of the file however far it
// grows. The empty braces also zero l_pid, which these locks require.
bool set_ofd_lock(int fd, short type, int64_t start, int64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The system may report a conflicting lock with either number.
bool lock_refused(int e) { return e == EAGAIN || e == EACCES; }

// Whether another opener holds a lock over the whole file (deny-write or
// exclusive). Probing far beyond any record leaves out the one-byte locks of
// the message bases, which lie near the start.
bool whole_file_lock_held(int fd, short probe = F_WRLCK) {
    // F_OFD_GETLK puts a conflicting lock into fl, or F_UNLCK when there is none; locks held
    // through fd itself do not count. A write probe conflicts with read and write locks, a read
    // probe with write locks only, which is how open tells an exclusive opener from a deny-write
    // one.
    struct flock fl {};
    fl.l_type = probe;
    fl.l_whence = SEEK_SET;
    fl.l_start = int64_t(1) << 62;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Temporary files of the replacements open in this process: a second
// replacement of the same file must not take the first one's temporary.
std::set<std::string>& live_temporaries() {
    static std::set<std::string> live;
    return live;
}

bool writes(open_mode mode) { return mode != open_mode::read; }

bool creates(open_mode mode) {
    return mode == open_mode::create || mode == open_mode::write || mode == open_mode::append;
}

// Must fit the access the descriptor was opened with. fdopen does not empty the file for a "w"
// mode; open does that itself with ftruncate, once the locks are settled.
const char* stdio_mode(open_mode mode) {
    switch (mode) {
    case open_mode::read: return "rb";
    case open_mode::update: return "r+b";
    case open_mode::create: return "w+b";
    case open_mode::write: return "wb";
    case open_mode::append: return "ab";
    }
    return "rb";
}

// A rename lasts through a crash only when its directory has reached the disk as well. A failure
// is not reported, as by then the rename is done.
void fsync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// Folds ASCII letters only, whatever the locale; other bytes compare as they are.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// One part of a DOS mask against one part of a name: "*" any run, "?" one
// character, or nothing once the name part is used up.
bool match_part(std::string_view mask, std::string_view name) {
    size_t m = 0, n = 0;
    // star is the place of the last "*" in the mask, and star_n the place in the name where the
    // run it covers ends.
    size_t star = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        // The star first: a host name may hold a "*" itself, which must not
        // use up the mask's star as a plain character.
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            star_n = n;
        } else if (m < mask.size() && (mask[m] == '?' || upper(mask[m]) == upper(name[n]))) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star takes one more character and the mask goes on after it.
            // For "A*C" and "ABCC" the star first covers "B", leaves the last "C" over, comes back
            // here and covers "BC". Going back to an earlier star is not needed.
            m = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    for (; m < mask.size(); ++m)
        if (mask[m] != '*' && mask[m] != '?') return false;
    return true;
}

// One body for both read_whole_file forms. The size is taken once, so bytes added to the file
// after that are not read. When fewer arrive, the call fails and bytes holds just those that were
// read.
template <class Bytes>
bool read_whole(std::string_view dos_name, Bytes& bytes, std::string* error) {
    bytes.clear();
    file f = file::open(dos_name, open_mode::read, share_mode::shared, error);
    if (!f) return false;
    int64_t size = f.size();
    if (size < 0) {
        fail(error, "cannot tell its size");
        return false;
    }
    bytes.resize(size_t(size));
    size_t got = f.read(bytes.data(), bytes.size());
    if (got != bytes.size() || f.error()) {
        bytes.resize(got);
        fail(error, "read error");
        return false;
    }
    return true;
}

}  // namespace

// This form of strerror_r returns a pointer that need not be to buffer, so the result is used and
// not the buffer. The string is built before buffer goes out of scope.
std::string error_text(int error_number) {
    char buffer[256];
    return strerror_r(error_number, buffer, sizeof buffer);
}

// --- file ------------------------------------------------------------------

file::~file() { close(); }

// The other file gives up its stream, or both destructors would close it.
file::file(file&& other) noexcept
    : stream_(other.stream_), host_path_(std::move(other.host_path_)), failed_(other.failed_),
      whole_lock_(other.whole_lock_), last_op_(other.last_op_) {
    other.stream_ = nullptr;
}

// A file already open here is closed first. Without the test for self-assignment that would close
// the very stream to be kept.
file& file::operator=(file&& other) noexcept {
    if (this != &other) {
        close();
        stream_ = other.stream_;
        host_path_ = std::move(other.host_path_);
        failed_ = other.failed_;
        whole_lock_ = other.whole_lock_;
        last_op_ = other.last_op_;
        other.stream_ = nullptr;
    }
    return *this;
}

// Owns fd from the call on: it is closed here when no stream can be made for it. whole_lock_
// becomes 1 for a read lock, 2 for a write lock and 0 for none, which unlock_byte needs later.
file file::adopt(int fd, std::string host_path, open_mode mode, int whole_lock, std::string* error) {
    file f;
    f.stream_ = fdopen(fd, stdio_mode(mode));
    if (!f.stream_) {
        // Saved first, as close may change errno.
        int e = errno;
        ::close(fd);
        fail_errno(error, e);
        return f;
    }
    f.host_path_ = std::move(host_path);
    f.whole_lock_ = whole_lock == F_RDLCK ? 1 : whole_lock == F_WRLCK ? 2 : 0;
    return f;
}

// Resolves the name, opens it, takes or tests the locks and only then empties the file. The order
// is what keeps the bytes of a file in use when a create is refused.
file file::open(std::string_view dos_name, open_mode mode, share_mode share, std::string* error) {
    std::string path;
    if (!resolve_to(dos_name, path, error)) return {};

    int access = mode == open_mode::read                                  ? O_RDONLY
                 : (mode == open_mode::write || mode == open_mode::append) ? O_WRONLY
                                                                           : O_RDWR;
    // F_UNLCK stands for no lock (F_RDLCK is 0).
    short lock = share == share_mode::exclusive ? F_WRLCK : share == share_mode::deny_write ? F_RDLCK : F_UNLCK;
    // A write lock needs write access and a read lock read access.
    int lock_access = access;
    if ((lock == F_WRLCK && access == O_RDONLY) || (lock == F_RDLCK && access == O_WRONLY)) lock_access = O_RDWR;

    struct stat st;
    // root may open a file whatever its mode, so the owner's write bit is tested here to make the
    // DOS read-only attribute hold for it too.
    if (writes(mode) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        fail_errno(error, EACCES);
        return {};
    }

    // O_TRUNC is left out on purpose, since it would empty the file before its locks have been
    // looked at.
    int flags = O_CLOEXEC | (creates(mode) ? O_CREAT : 0) | (mode == open_mode::append ? O_APPEND : 0);
    int fd = ::open(path.c_str(), flags | lock_access, 0666);
    if (fd < 0 && lock_access != access && (errno == EACCES || errno == EROFS)) {
        // The file may not be opened the other way: hold the lock that the
        // access allows (a read-only file denies writers all the same).
        fd = ::open(path.c_str(), flags | access, 0666);
        // An exclusive reader so gets a read lock in place of a write lock, and a deny-write
        // writer that may not read gets none and has to pass the probes below.
        lock = access == O_RDONLY ? F_RDLCK : F_UNLCK;
    }
    if (fd < 0) {
        fail_errno(error, errno);
        return {};
    }
    // A directory opens without complaint for reading, so it has to be turned away here.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fail_errno(error, EISDIR);
        return {};
    }
    if (lock != F_UNLCK && !set_ofd_lock(fd, lock, 0, 0)) {
        int e = errno;
        ::close(fd);
        if (lock_refused(e))
            fail(error, sharing_violation);
        else
            fail_errno(error, e);
        return {};
    }
    // Deny-write and exclusive openers keep writers out: a writer that takes
    // no write lock of its own looks for theirs.
    if (access != O_RDONLY && lock != F_WRLCK && whole_file_lock_held(fd)) {
        ::close(fd);
        fail(error, sharing_violation);
        return {};
    }
    // An exclusive opener keeps readers out too.
    if (access == O_RDONLY && lock == F_UNLCK && whole_file_lock_held(fd, F_RDLCK)) {
        ::close(fd);
        fail(error, sharing_violation);
        return {};
    }
    if ((mode == open_mode::create || mode == open_mode::write) && ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        fail_errno(error, e);
        return {};
    }
    // Told for a file that was there before as well, since the flags do not show whether the open
    // made it. It comes before the next line, which moves path away.
    if (creates(mode)) cache_added(path, false);
    return adopt(fd, std::move(path), mode, lock, error);
}

// C streams need a seek or flush between reading and writing. A seek by 0 meets that without
// moving the position. direction is 1 for a read and 2 for a write; last_op_ is 0 when no switch
// is pending.
void file::before(int direction) {
    if (last_op_ != 0 && last_op_ != direction) fseeko(stream_, 0, SEEK_CUR);
    last_op_ = direction;
}

size_t file::read(void* buffer, size_t bytes) {
    if (!stream_ || bytes == 0) return 0;
    before(1);
    size_t got = fread(buffer, 1, bytes, stream_);
    // A short count at the end of the file is no failure; only an error of the stream is
    // remembered.
    if (got < bytes && ferror(stream_)) failed_ = true;
    return got;
}

bool file::write(const void* buffer, size_t bytes) {
    if (!stream_) return false;
    // Returns before last_op_ is touched, so an empty write does not count as a change of
    // direction.
    if (bytes == 0) return true;
    before(2);
    if (fwrite(buffer, 1, bytes, stream_) != bytes) {
        failed_ = true;
        return false;
    }
    return true;
}

bool file::seek(int64_t offset) {
    if (!stream_ || offset < 0) return false;
    // The seek itself allows either direction next, so before has no need of another.
    last_op_ = 0;
    return fseeko(stream_, offset, SEEK_SET) == 0;
}

bool file::seek_end() {
    if (!stream_) return false;
    last_op_ = 0;
    return fseeko(stream_, 0, SEEK_END) == 0;
}

int64_t file::tell() { return stream_ ? int64_t(ftello(stream_)) : -1; }

// Bytes still in the stream's buffer are unknown to fstat: after 5 bytes written to a new file it
// could still say 0. They are flushed first, and the position stays.
int64_t file::size() {
    if (!stream_) return -1;
    if (last_op_ == 2 && fflush(stream_) != 0) failed_ = true;
    struct stat st;
    if (fstat(fileno(stream_), &st) != 0) return -1;
    return st.st_size;
}

bool file::flush() {
    if (!stream_) return false;
    if (fflush(stream_) != 0) {
        failed_ = true;
        return false;
    }
    return true;
}

// Flushed first, or buffered bytes written later could make the file longer again.
bool file::truncate(int64_t length) {
    if (!flush()) return false;
    return ftruncate(fileno(stream_), length) == 0;
}

// flush hands the bytes to the system, fsync waits until they are on the disk.
bool file::sync() { return flush() && fsync(fileno(stream_)) == 0; }

bool file::error() const { return failed_ || (stream_ && ferror(stream_)); }

// The error state is read before fclose, which frees the stream. fclose writes out what is
// buffered, so a full disk may show only here and its result counts. The lock goes with the
// descriptor. Closing a closed file succeeds.
bool file::close() {
    if (!stream_) return true;
    bool ok = !error();
    if (fclose(stream_) != 0) ok = false;
    stream_ = nullptr;
    host_path_.clear();
    failed_ = false;
    whole_lock_ = 0;
    last_op_ = 0;
    return ok;
}

// Does not wait: a byte held elsewhere is a refusal. The byte may lie past the end of the file. A
// write lock needs a descriptor with write access, else fcntl fails.
bool file::lock_byte(int64_t offset, std::string* error) {
    if (!stream_ || offset < 0) {
        fail_errno(error, EBADF);
        return false;
    }
    if (set_ofd_lock(fileno(stream_), F_WRLCK, offset, 1)) return true;
    int e = errno;
    if (lock_refused(e))
        fail(error, "the byte is locked by another program");
    else
        fail_errno(error, e);
    return false;
}

bool file::unlock_byte(int64_t offset) {
    if (!stream_ || offset < 0) return false;
    // Plain unlocking would cut a hole in a lock over the whole file. The byte goes back to that
    // lock's type: in a deny-write file, whole_lock_ 1, it becomes a read lock again.
    short back = whole_lock_ == 1 ? F_RDLCK : whole_lock_ == 2 ? F_WRLCK : F_UNLCK;
    return set_ofd_lock(fileno(stream_), back, offset, 1);
}

bool read_whole_file(std::string_view dos_name, std::string& bytes, std::string* error) {
    return read_whole(dos_name, bytes, error);
}

bool read_whole_file(std::string_view dos_name, std::vector<uint8_t>& bytes, std::string* error) {
    return read_whole(dos_name, bytes, error);
}

// --- replacement -------------------------------------------------------------

replacement::~replacement() { abandon(); }

// The other's names are cleared by hand because a moved-from string may hold anything, and its
// destructor would unlink a temporary that now belongs here.
replacement::replacement(replacement&& other) noexcept
    : out_(std::move(other.out_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      prepared_(other.prepared_) {
    other.target_.clear();
    other.temp_.clear();
    other.prepared_ = false;
}

replacement& replacement::operator=(replacement&& other) noexcept {
    if (this != &other) {
        // A replacement still pending here is dropped with its temporary before the other's is
        // taken over.
        abandon();
        out_ = std::move(other.out_);
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        prepared_ = other.prepared_;
        other.target_.clear();
        other.temp_.clear();
        other.prepared_ = false;
    }
    return *this;
}

// Opens a temporary beside the target, in the same directory so that the later rename stays within
// one file system. The target itself is not changed before commit; a destructor without commit
// drops the temporary.
replacement replacement::begin(std::string_view dos_name, std::string* error, file* own) {
    replacement r;
    std::string target;
    if (!resolve_to(dos_name, target, error)) return r;
    if (target.empty() || target.back() == '/') {
        fail_errno(error, EISDIR);
        return r;
    }
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            fail_errno(error, EISDIR);
            return r;
        }
        // rename asks for rights on the directory and not on the file, so a read-only target would
        // be replaced without this test.
        if (!(st.st_mode & S_IWUSR)) {
            fail_errno(error, EACCES);
            return r;
        }
        // The lock test runs through the caller's own descriptor when it has
        // one (its own lock is no conflict), else through a fresh one.
        bool held;
        if (own && own->is_open()) {
            held = whole_file_lock_held(fileno(own->stream()));
        } else {
            int probe = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
            held = probe >= 0 && whole_file_lock_held(probe);
            if (probe >= 0) ::close(probe);
        }
        if (held) {
            fail(error, sharing_violation);
            return r;
        }
    }
    std::string dir = parent_of(target);
    // "/bbs/A.DAT" in process 42 gives "/bbs/.A.DAT.zebtmp42". The process number keeps programs
    // apart, and find_files skips names that begin with a dot.
    std::string temp = (dir == "/" ? std::string() : dir) + "/." + target.substr(target.rfind('/') + 1) +
                       ".zebtmp" + std::to_string(getpid());
    // Has to come before the unlink, which would delete the temporary of a replacement still open.
    if (live_temporaries().count(temp)) {
        fail(error, "the file is already being replaced");
        return r;
    }
    unlink(temp.c_str());   // a leftover of an earlier run with the same id
    // O_EXCL and O_NOFOLLOW make the open fail when a file or link has taken the name since the
    // unlink.
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail_errno(error, errno);
        return r;
    }
    r.out_ = file::adopt(fd, temp, open_mode::create, F_UNLCK, error);
    if (!r.out_.is_open()) {
        // r does not know the temporary's name yet, so its destructor would not remove it.
        unlink(temp.c_str());
        return r;
    }
    live_temporaries().insert(temp);
    r.target_ = std::move(target);
    r.temp_ = std::move(temp);
    return r;
}

// Does all that can go wrong before the rename: checks earlier writes, syncs, copies owner and
// mode, closes. A caller with several files can prepare them all before it commits the first. A
// second call does nothing, and a failure abandons the replacement.
bool replacement::prepare(std::string* error) {
    if (prepared_) return true;
    if (temp_.empty() || !out_.is_open()) {
        fail(error, "no replacement is open");
        return false;
    }
    std::string why;
    bool ok = true;
    if (out_.error()) {
        ok = false;
        why = "a write to the temporary file failed";
    } else if (!out_.sync()) {
        ok = false;
        why = error_text(errno);
    }
    if (ok) {
        struct stat st;
        int fd = fileno(out_.stream());
        if (stat(target_.c_str(), &st) == 0) {
            // Keep the owner where we may (a run as root must not take the
            // BBS's files away from it); the mode always.
            if (fchown(fd, st.st_uid, st.st_gid) != 0 && fchown(fd, uid_t(-1), st.st_gid) != 0) {
                // not ours to give away: the new file stays ours
            }
            // Comes after fchown, since a change of owner can clear the set-user and set-group
            // bits.
            if (fchmod(fd, st.st_mode & 07777) != 0) {
                ok = false;
                why = error_text(errno);
            }
        }
    }
    // Closed even after a failure; the test of ok keeps the first reason from being written over.
    if (!out_.close() && ok) {
        ok = false;
        why = "closing the temporary file failed";
    }
    if (!ok) {
        abandon();
        fail(error, why);
        return false;
    }
    prepared_ = true;
    return true;
}

// The rename puts the new file in place in one step, so another program opens either the old bytes
// or the new ones, not a part.
bool replacement::commit(std::string* error) {
    if (!prepare(error)) return false;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
        // The text is made before abandon, whose own calls can change errno.
        std::string why = error_text(errno);
        abandon();
        fail(error, why);
        return false;
    }
    fsync_directory(parent_of(target_));
    live_temporaries().erase(temp_);
    cache_removed(temp_);
    cache_added(target_, false);
    // The names are still needed by the calls above. Once they are empty, the destructor's abandon
    // has nothing left to undo.
    temp_.clear();
    target_.clear();
    prepared_ = false;
    return true;
}

// The file is closed before its name goes. After a commit or a move temp_ is empty, and this only
// resets the fields.
void replacement::abandon() {
    out_.close();
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        live_temporaries().erase(temp_);
        cache_removed(temp_);
    }
    temp_.clear();
    target_.clear();
    prepared_ = false;
}

// --- search ------------------------------------------------------------------

bool dos_mask_matches(std::string_view mask, std::string_view name) {
    size_t mask_dot = mask.rfind('.');
    if (mask_dot == std::string_view::npos) return match_part(mask, name);
    size_t name_dot = name.rfind('.');
    std::string_view base = name_dot == std::string_view::npos ? name : name.substr(0, name_dot);
    std::string_view ext = name_dot == std::string_view::npos ? std::string_view() : name.substr(name_dot + 1);
    return match_part(mask.substr(0, mask_dot), base) && match_part(mask.substr(mask_dot + 1), ext);
}

std::vector<found_file> find_files(std::string_view dos_dir_and_mask) {
    size_t sep = dos_dir_and_mask.find_last_of("\\/");
    std::string_view dir, mask;
    if (sep != std::string_view::npos) {
        // The separator stays with the directory, so "\*.TXT" means the root and not the current
        // directory. "C:*.TXT" is cut after the colon instead, and an empty mask stands for "*.*".
        dir = dos_dir_and_mask.substr(0, sep + 1);
        mask = dos_dir_and_mask.substr(sep + 1);
    } else if (drive_of(dos_dir_and_mask)) {
        dir = dos_dir_and_mask.substr(0, 2);
        mask = dos_dir_and_mask.substr(2);
    } else {
        mask = dos_dir_and_mask;
    }
    return find_files(dir, mask.empty() ? std::string_view("*.*") : mask);
}

std::vector<found_file> find_files(std::string_view dos_dir, std::string_view mask) {
    std::vector<found_file> out;
    resolved_path where = resolve(dos_dir);
    if (!where.ok) return out;
    std::string dir = without_trailing_slash(where.path);
    std::string prefix = dir == "/" ? dir : dir + "/";
    for (const cached_entry& e : directory_entries(dir)) {
        if (e.is_dir || e.name.empty() || e.name[0] == '.' || !dos_mask_matches(mask, e.name)) continue;
        struct stat st;
        // The cache supplies the names; size and stamp are asked for now. A name that has gone
        // since it was listed is left out.
        if (stat((prefix + e.name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        found_file f;
        f.name = e.name;
        f.size = uint64_t(st.st_size);
        f.stamp = stamp_from_time(st.st_mtime);
        out.push_back(std::move(f));
    }
    return out;
}

// --- names -------------------------------------------------------------------

namespace {

// Follows symbolic links. host is filled only when the file was found.
bool stat_name(std::string_view dos_name, struct stat& st, std::string* host = nullptr) {
    std::string path;
    if (!resolve_to(dos_name, path, nullptr)) return false;
    if (stat(path.c_str(), &st) != 0) return false;
    if (host) *host = std::move(path);
    return true;
}

}  // namespace

bool file_exists(std::string_view dos_name) {
    struct stat st;
    return stat_name(dos_name, st) && S_ISREG(st.st_mode);
}

bool directory_exists(std::string_view dos_name) {
    struct stat st;
    return stat_name(dos_name, st) && S_ISDIR(st.st_mode);
}

bool file_size(std::string_view dos_name, uint64_t& size) {
    struct stat st;
    if (!stat_name(dos_name, st) || !S_ISREG(st.st_mode)) return false;
    size = uint64_t(st.st_size);
    return true;
}

// Puts a read-only /dev/null under the open stream. The stream looks as before, but its next flush
// of written bytes fails.
bool fail_writes_for_tests(file& f) {
    if (!f.is_open()) return false;
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) return false;
    bool ok = dup2(null_fd, fileno(f.stream())) >= 0;
    ::close(null_fd);
    return ok;
}

bool file_info(std::string_view dos_name, uint64_t& size, dos_stamp& stamp) {
    struct stat st;
    if (!stat_name(dos_name, st) || !S_ISREG(st.st_mode)) return false;
    size = uint64_t(st.st_size);
    stamp = stamp_from_time(st.st_mtime);
    return true;
}

bool remove_file(std::string_view dos_name, std::string* error) {
    std::string path;
    if (!resolve_to(dos_name, path, error)) return false;
    struct stat st;
    // lstat looks at a symbolic link itself, as unlink removes the link and not its target.
    if (lstat(path.c_str(), &st) != 0) {
        fail_errno(error, errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        fail_errno(error, EISDIR);
        return false;
    }
    // unlink asks for rights on the directory alone, so the read-only attribute needs this test of
    // its own.
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        fail_errno(error, EACCES);
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        fail_errno(error, errno);
        return false;
    }
    cache_removed(path);
    return true;
}

// Refuses a target that is there already, unlike plain rename. The type found by lstat is kept for
// the cache, which is told of the new name at the end.
bool rename_file(std::string_view from, std::string_view to, std::string* error) {
    std::string source, target;
    if (!resolve_to(from, source, error) || !resolve_to(to, target, error)) return false;
    source = without_trailing_slash(source);
    target = without_trailing_slash(target);
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) {
        fail_errno(error, errno);
        return false;
    }
    if (target == source) {
        // The new name matched the old one without regard to case: the
        // rename changes the case of the name, as written.
        size_t sep = to.find_last_of("\\/:");
        // With "readme.txt" on the disk, a rename to "C:\README.TXT" resolves to the same path, so
        // the new spelling is taken from the argument and put behind the parent directory.
        std::string_view last = sep == std::string_view::npos ? to : to.substr(sep + 1);
        if (last.empty() || last == "." || last == "..") return true;
        target = parent_of(source) + (parent_of(source) == "/" ? "" : "/") + std::string(last);
        if (target == source) return true;
    }
    // Tests for the target and renames in one step, so no other program can create the name in
    // between.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        int e = errno;
        if (e != EINVAL && e != ENOSYS) {
            fail_errno(error, e);
            return false;
        }
        // A file system without the no-replace rename.
        struct stat existing;
        // lstat makes a symbolic link that leads nowhere count as a name that is taken.
        if (lstat(target.c_str(), &existing) == 0) {
            fail_errno(error, EEXIST);
            return false;
        }
        if (rename(source.c_str(), target.c_str()) != 0) {
            fail_errno(error, errno);
            return false;
        }
    }
    cache_removed(source);
    cache_added(target, S_ISDIR(st.st_mode));
    return true;
}

bool make_directory(std::string_view dos_name, std::string* error) {
    std::string path;
    if (!resolve_to(dos_name, path, error)) return false;
    // Stripped so that the cache gets the name in the same form as from the other calls.
    path = without_trailing_slash(path);
    if (mkdir(path.c_str(), 0777) != 0) {
        fail_errno(error, errno);
        return false;
    }
    cache_added(path, true);
    return true;
}

bool remove_directory(std::string_view dos_name, std::string* error) {
    std::string path;
    if (!resolve_to(dos_name, path, error)) return false;
    path = without_trailing_slash(path);
    if (rmdir(path.c_str()) != 0) {
        fail_errno(error, errno);
        return false;
    }
    cache_removed(path);
    return true;
}

// --- stamps and attributes -----------------------------------------------------

dos_stamp stamp_from_time(int64_t unix_seconds) {
    time_t t = time_t(unix_seconds);
    struct tm tm {};
    // The DOS date begins in 1980 and a month or day of 0 is no date, so earlier times become 1
    // January 1980.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) return {uint16_t((1 << 5) | 1), 0};
    // Seven bits of year end at 2107; later times become the last stamp there is, 31 December 2107
    // at 23:59:58.
    if (tm.tm_year > 80 + 127) return {uint16_t((127 << 9) | (12 << 5) | 31), uint16_t((23 << 11) | (59 << 5) | 29)};
    dos_stamp s;
    s.date = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // Seconds are kept in steps of two: 14:30:07 packs as 14, 30 and 3, or 29635, and reads back
    // as 14:30:06.
    s.time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return s;
}

// The way back from stamp_from_time, in local time. Fields are not checked, as mktime carries
// values out of range over: a date of 0 becomes 30 November 1979.
int64_t time_from_stamp(dos_stamp stamp) {
    struct tm tm {};
    tm.tm_year = 80 + (stamp.date >> 9);
    tm.tm_mon = ((stamp.date >> 5) & 15) - 1;
    tm.tm_mday = stamp.date & 31;
    tm.tm_hour = stamp.time >> 11;
    tm.tm_min = (stamp.time >> 5) & 63;
    tm.tm_sec = (stamp.time & 31) * 2;
    // Lets mktime work out whether summer time applied on that date.
    tm.tm_isdst = -1;
    return int64_t(mktime(&tm));
}

bool get_file_stamp(std::string_view dos_name, dos_stamp& stamp) {
    struct stat st;
    if (!stat_name(dos_name, st)) return false;
    stamp = stamp_from_time(st.st_mtime);
    return true;
}

bool get_file_stamp(file& f, dos_stamp& stamp) {
    // Flushed first, or the stamp would be that of the time before the buffered writes.
    if (!f.is_open() || !f.flush()) return false;
    struct stat st;
    if (fstat(fileno(f.stream()), &st) != 0) return false;
    stamp = stamp_from_time(st.st_mtime);
    return true;
}

bool set_file_stamp(std::string_view dos_name, dos_stamp stamp) {
    std::string path;
    if (!resolve_to(dos_name, path, nullptr)) return false;
    // UTIME_OMIT leaves the time of last access alone.
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(time_from_stamp(stamp)), 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool set_file_stamp(file& f, dos_stamp stamp) {
    // Bytes flushed after the stamp was set would move it to now again.
    if (!f.is_open() || !f.flush()) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(time_from_stamp(stamp)), 0}};
    return futimens(fileno(f.stream()), times) == 0;
}

// A name that is not there is not read-only: the answer is false in both cases.
bool is_read_only(std::string_view dos_name) {
    struct stat st;
    return stat_name(dos_name, st) && !(st.st_mode & S_IWUSR);
}

bool set_read_only(std::string_view dos_name, bool read_only) {
    struct stat st;
    std::string path;
    if (!stat_name(dos_name, st, &path)) return false;
    mode_t mode = st.st_mode & 07777;
    if (read_only) {
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        // Writable again for the owner, and for group and others where they
        // may read and the umask would have let them write.
        mode_t mask = umask(0);
        umask(mask);
        // A write bit lies one place below its read bit, so the shift turns "may read" into "may
        // write". Mode 0444 becomes 0644 under a umask of 022 and 0664 under 002.
        mode |= S_IWUSR | (((mode & (S_IRGRP | S_IROTH)) >> 1) & ~mask);
    }
    // An unchanged mode needs no chmod, which would fail for a file of another owner.
    return mode == (st.st_mode & 07777) || chmod(path.c_str(), mode) == 0;
}

bool free_space(std::string_view dos_name, uint64_t& bytes) {
    std::string path;
    if (!resolve_to(dos_name, path, nullptr)) return false;
    path = without_trailing_slash(path);
    // The name may not exist yet: ask the nearest directory that does.
    for (;;) {
        struct statvfs vfs;
        if (statvfs(path.c_str(), &vfs) == 0) {
            // f_bavail counts the blocks open to ordinary users, without the reserve for root, in
            // units of f_frsize.
            bytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
            return true;
        }
        if (errno != ENOENT && errno != ENOTDIR) return false;
        if (path == "/") return false;
        // Goes up one level for each name that is missing; an absolute path ends at "/" at the
        // latest, a relative one at ".".
        path = parent_of(path);
    }
}

}  // namespace zeb::host
