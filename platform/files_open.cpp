// Opening files with sharing intent (OFD locks over the whole file), reading
// and writing them through stdio, one-byte range locks, and whole-file
// reads. The host object's fault plan is asked before each open, read,
// write, flush and lock.
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files_internal.h"

namespace zeb::host {

namespace detail {

std::string without_trailing_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string parent_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool set_ofd_lock(int fd, short type, int64_t start, int64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool lock_refused(int e) { return e == EAGAIN || e == EACCES; }

// Whether another opener holds a lock over the whole file (deny-write or
// exclusive). Probing far beyond any record leaves out the one-byte locks of
// the message bases, which lie near the start.
bool whole_file_lock_held(int fd, short probe) {
    struct flock fl {};
    fl.l_type = probe;
    fl.l_whence = SEEK_SET;
    fl.l_start = int64_t(1) << 62;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

}  // namespace detail

using namespace detail;

namespace {

bool writes(open_mode mode) { return mode != open_mode::read; }

// Links an unnamed file (O_TMPFILE) under the path; false (errno) when the
// name is there. Without the privilege of naming a descriptor directly, the
// file goes by its /proc name.
bool name_unnamed(int fd, const std::string& path) {
    if (linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool creates(open_mode mode) {
    return mode == open_mode::create || mode == open_mode::write || mode == open_mode::append ||
           mode == open_mode::create_new;
}

const char* stdio_mode(open_mode mode) {
    switch (mode) {
    case open_mode::read: return "rb";
    case open_mode::update: return "r+b";
    case open_mode::create: return "w+b";
    case open_mode::write: return "wb";
    case open_mode::append: return "ab";
    case open_mode::create_new: return "wb";
    }
    return "rb";
}

template <class Bytes>
bool read_whole(system& sys, std::string_view dos_name, Bytes& bytes, std::string* error) {
    bytes.clear();
    file f = file::open(sys, dos_name, open_mode::read, share_mode::shared, error);
    if (!f) return false;
    int64_t size = f.size();
    if (size < 0) {
        fail(error, "cannot tell its size: " + error_text(errno));
        return false;
    }
    bytes.resize(size_t(size));
    size_t got = f.read(bytes.data(), bytes.size());
    if (got != bytes.size() || f.error()) {
        bytes.resize(got);
        fail(error, f.error() ? f.reason() : std::string("the file became shorter while it was read"));
        return false;
    }
    return true;
}

}  // namespace

std::string error_text(int error_number) {
    char buffer[256];
    return strerror_r(error_number, buffer, sizeof buffer);
}

// --- file ------------------------------------------------------------------

file::~file() {
    drop_fresh();
    close();
}

file::file(file&& other) noexcept
    : sys_(other.sys_), stream_(other.stream_), host_path_(std::move(other.host_path_)), failed_(other.failed_),
      error_number_(other.error_number_), whole_lock_(other.whole_lock_), last_op_(other.last_op_),
      fresh_at_(std::move(other.fresh_at_)), unnamed_(other.unnamed_) {
    other.stream_ = nullptr;
    other.fresh_at_.clear();
}

file& file::operator=(file&& other) noexcept {
    if (this != &other) {
        drop_fresh();
        close();
        sys_ = other.sys_;
        stream_ = other.stream_;
        host_path_ = std::move(other.host_path_);
        failed_ = other.failed_;
        error_number_ = other.error_number_;
        whole_lock_ = other.whole_lock_;
        last_op_ = other.last_op_;
        fresh_at_ = std::move(other.fresh_at_);
        unnamed_ = other.unnamed_;
        other.stream_ = nullptr;
        other.fresh_at_.clear();
    }
    return *this;
}

void file::drop_fresh() {
    if (fresh_at_.empty()) return;
    if (!unnamed_ && ::unlink(fresh_at_.c_str()) == 0 && sys_) cache_removed(*sys_, host_path_);
    fresh_at_.clear();
}

file file::adopt(system& sys, int fd, std::string host_path, open_mode mode, int whole_lock,
                 std::string* error) {
    file f;
    f.sys_ = &sys;
    f.stream_ = fdopen(fd, stdio_mode(mode));
    if (!f.stream_) {
        int e = errno;
        ::close(fd);
        fail_errno(error, e);
        return f;
    }
    f.host_path_ = std::move(host_path);
    f.whole_lock_ = whole_lock == F_RDLCK ? 1 : whole_lock == F_WRLCK ? 2 : 0;
    return f;
}

file file::open(system& sys, std::string_view dos_name, open_mode mode, share_mode share, std::string* error) {
    std::string path;
    if (!resolve_to(sys, dos_name, path, error)) return {};
    if (faulted(sys, call_kind::open, error, path)) return {};

    const bool fresh = mode == open_mode::create_new;
    int access = mode == open_mode::read                                           ? O_RDONLY
                 : (mode == open_mode::write || mode == open_mode::append || fresh) ? O_WRONLY
                                                                                    : O_RDWR;
    // F_UNLCK stands for no lock (F_RDLCK is 0).
    short lock = share == share_mode::exclusive ? F_WRLCK : share == share_mode::deny_write ? F_RDLCK : F_UNLCK;
    // A write lock needs write access and a read lock read access.
    int lock_access = access;
    if ((lock == F_WRLCK && access == O_RDONLY) || (lock == F_RDLCK && access == O_WRONLY)) lock_access = O_RDWR;

    struct stat st;
    // A new file has no attribute to keep; one that is there fails the
    // create on its own. In a dry run the disk's name counts as well as the
    // overlay's.
    const bool existed = !fresh && writes(mode) && stat(for_reading(sys, path).c_str(), &st) == 0;
    if (fresh ? sys.dry && stat(for_reading(sys, path).c_str(), &st) == 0
              : existed && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        fail_errno(error, fresh ? EEXIST : EACCES);
        return {};
    }

    int flags = O_CLOEXEC | (creates(mode) ? O_CREAT : 0) | (fresh ? O_EXCL : 0) |
                (mode == open_mode::append ? O_APPEND : 0);
    // In a dry run a writer gets the overlay's copy of the file.
    const std::string at = writes(mode) ? for_writing(sys, path, mode == open_mode::update || mode == open_mode::append)
                                        : for_reading(sys, path);
    // A new file without a name in the directory of its name, where the
    // file system has them; else the name is created now.
    int fd = fresh ? ::open(parent_of(at).c_str(), O_TMPFILE | O_CLOEXEC | lock_access, 0666) : -1;
    const bool unnamed = fd >= 0;
    if (!unnamed) fd = ::open(at.c_str(), flags | lock_access, 0666);
    if (fd < 0 && lock_access != access && (errno == EACCES || errno == EROFS)) {
        // The file may not be opened the other way: hold the lock that the
        // access allows (a read-only file denies writers all the same).
        fd = ::open(at.c_str(), flags | access, 0666);
        lock = access == O_RDONLY ? F_RDLCK : F_UNLCK;
    }
    if (fd < 0) {
        fail_errno(error, errno);
        return {};
    }
    // A name this open created goes again when the open fails after all.
    struct created_name {
        const std::string* path = nullptr;
        ~created_name() {
            if (path) ::unlink(path->c_str());
        }
    } created{fresh && !unnamed ? &at : nullptr};
    // What this open made new is a file of its own: no directory, no lock
    // of another opener.
    const bool stated = !fresh && fstat(fd, &st) == 0;
    if (stated && S_ISDIR(st.st_mode)) {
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
    if (!fresh && access != O_RDONLY && lock != F_WRLCK && whole_file_lock_held(fd, F_WRLCK)) {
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
    // A file this open made is empty already; truncating it anyway would
    // make the file system write it out at its close, as it does for a
    // file rewritten in place.
    const bool made_empty = !existed && stated && st.st_size == 0;
    if ((mode == open_mode::create || mode == open_mode::write) && !made_empty && ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        fail_errno(error, e);
        return {};
    }
    if (creates(mode) && !fresh) cache_added(sys, path, false);
    file f = adopt(sys, fd, path, mode, lock, error);
    if (!f || !fresh) return f;
    created.path = nullptr;
    if (!unnamed) cache_added(sys, path, false);
    f.fresh_at_ = at;
    f.unnamed_ = unnamed;
    return f;
}

void file::before(int direction) {
    if (last_op_ != 0 && last_op_ != direction) fseeko(stream_, 0, SEEK_CUR);
    last_op_ = direction;
}

size_t file::read(void* buffer, size_t bytes) {
    if (!stream_ || bytes == 0) return 0;
    int e = 0;
    if (sys_ && fault_due(*sys_, call_kind::read, e, host_path_)) {
        failed(e);
        return 0;
    }
    before(1);
    size_t got = fread(buffer, 1, bytes, stream_);
    if (got < bytes && ferror(stream_)) failed(errno);
    return got;
}

bool file::write_fault() {
    int e = 0;
    if (!sys_ || !fault_due(*sys_, call_kind::write, e, host_path_)) return false;
    failed(e);
    return true;
}

bool file::write(const void* buffer, size_t bytes) {
    if (!stream_) return false;
    if (bytes == 0) return true;
    if (write_fault()) return false;
    before(2);
    if (fwrite(buffer, 1, bytes, stream_) != bytes) {
        failed(errno);
        return false;
    }
    return true;
}

bool file::seek(int64_t offset) {
    if (!stream_ || offset < 0) return false;
    last_op_ = 0;
    return fseeko(stream_, offset, SEEK_SET) == 0;
}

bool file::seek_end() {
    if (!stream_) return false;
    last_op_ = 0;
    return fseeko(stream_, 0, SEEK_END) == 0;
}

int64_t file::tell() { return stream_ ? int64_t(ftello(stream_)) : -1; }

int64_t file::size() {
    if (!stream_) return -1;
    if (last_op_ == 2 && fflush(stream_) != 0) failed(errno);
    struct stat st;
    if (fstat(fileno(stream_), &st) != 0) return -1;
    return st.st_size;
}

bool file::flush() {
    if (!stream_) return false;
    // What is buffered reaches the disk here: a full disk shows now.
    if (last_op_ == 2 && write_fault()) return false;
    if (fflush(stream_) != 0) {
        failed(errno);
        return false;
    }
    return true;
}

void file::discard_buffered() {
    if (!stream_) return;
    __fpurge(stream_);
    last_op_ = 0;
}

void file::failed(int error_number) {
    failed_ = true;
    // The first failure is the cause; what fails after it only follows.
    if (error_number_ == 0) error_number_ = error_number ? error_number : EIO;
}

std::string file::reason() const { return error_text(error_number_ ? error_number_ : EIO); }

bool file::truncate(int64_t length) {
    if (!flush()) return false;
    if (ftruncate(fileno(stream_), length) == 0) return true;
    failed(errno);
    return false;
}

bool file::sync() {
    if (!flush()) return false;
    if (fsync(fileno(stream_)) == 0) return true;
    failed(errno);
    return false;
}

bool file::error() const { return failed_ || (stream_ && ferror(stream_)); }

bool file::close() {
    if (!stream_) return true;
    bool ok = !error();
    if (!fresh_at_.empty()) {
        // A new file gets its name once every byte is written.
        int e = 0;
        if (ok && fflush(stream_) != 0) {
            failed(errno);
            ok = false;
        }
        if (ok && unnamed_ && sys_ && fault_due(*sys_, call_kind::rename, e, host_path_)) {
            failed(e);
            ok = false;
        }
        if (ok && unnamed_ && !name_unnamed(fileno(stream_), fresh_at_)) {
            failed(errno);
            ok = false;
        }
        if (ok && unnamed_ && sys_) cache_added(*sys_, host_path_, false);
        // Linked with every byte: it stays whatever the close says.
        if (ok && unnamed_) fresh_at_.clear();
    }
    if (fclose(stream_) != 0) {
        if (ok) failed(errno);
        ok = false;
    }
    if (!ok) drop_fresh();
    fresh_at_.clear();
    stream_ = nullptr;
    host_path_.clear();
    failed_ = false;
    whole_lock_ = 0;
    last_op_ = 0;
    return ok;
}

bool file::lock_byte(int64_t offset, std::string* error) {
    if (!stream_ || offset < 0) {
        fail_errno(error, EBADF);
        return false;
    }
    if (sys_ && faulted(*sys_, call_kind::lock, error, host_path_)) return false;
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
    short back = whole_lock_ == 1 ? F_RDLCK : whole_lock_ == 2 ? F_WRLCK : F_UNLCK;
    return set_ofd_lock(fileno(stream_), back, offset, 1);
}

bool read_whole_file(system& sys, std::string_view dos_name, std::string& bytes, std::string* error) {
    return read_whole(sys, dos_name, bytes, error);
}

bool read_whole_file(system& sys, std::string_view dos_name, std::vector<uint8_t>& bytes, std::string* error) {
    return read_whole(sys, dos_name, bytes, error);
}

bool fail_writes_for_tests(file& f) {
    if (!f.is_open()) return false;
    int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) return false;
    bool ok = dup2(null_fd, fileno(f.stream())) >= 0;
    ::close(null_fd);
    return ok;
}

}  // namespace zeb::host
