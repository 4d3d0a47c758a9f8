// Whole-file replacement: a temporary file beside the target, flushed to
// disk and renamed over the old one, so that a crash or a failed write
// leaves the old file or the new one, never half of one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/files_internal.h"

namespace zeb::host {

using namespace detail;

namespace {

void fsync_directory(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

}  // namespace

replacement::~replacement() { abandon(); }

replacement::replacement(replacement&& other) noexcept
    : sys_(other.sys_),
      out_(std::move(other.out_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      prepared_(other.prepared_) {
    other.target_.clear();
    other.temp_.clear();
    other.prepared_ = false;
}

replacement& replacement::operator=(replacement&& other) noexcept {
    if (this != &other) {
        abandon();
        sys_ = other.sys_;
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

replacement replacement::begin(system& sys, std::string_view dos_name, std::string* error, file* own) {
    replacement r;
    std::string target;
    if (!resolve_to(sys, dos_name, target, error)) return r;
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
        if (!(st.st_mode & S_IWUSR)) {
            fail_errno(error, EACCES);
            return r;
        }
        // The lock test runs through the caller's own descriptor when it has
        // one (its own lock is no conflict), else through a fresh one.
        bool held;
        if (own && own->is_open()) {
            held = whole_file_lock_held(fileno(own->stream()), F_WRLCK);
        } else {
            int probe = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
            held = probe >= 0 && whole_file_lock_held(probe, F_WRLCK);
            if (probe >= 0) ::close(probe);
        }
        if (held) {
            fail(error, sharing_violation);
            return r;
        }
    }
    std::string dir = parent_of(target);
    std::string temp = (dir == "/" ? std::string() : dir) + "/." + target.substr(target.rfind('/') + 1) +
                       ".zebtmp" + std::to_string(getpid());
    if (sys.live_temporaries.count(temp)) {
        fail(error, "the file is already being replaced");
        return r;
    }
    if (faulted(sys, call_kind::open, error, temp)) return r;
    unlink(temp.c_str());   // a leftover of an earlier run with the same id
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail_errno(error, errno);
        return r;
    }
    r.out_ = file::adopt(sys, fd, temp, open_mode::create, F_UNLCK, error);
    if (!r.out_.is_open()) {
        unlink(temp.c_str());
        return r;
    }
    sys.live_temporaries.insert(temp);
    r.sys_ = &sys;
    r.target_ = std::move(target);
    r.temp_ = std::move(temp);
    return r;
}

bool replacement::prepare(std::string* error) {
    if (prepared_) return true;
    if (temp_.empty() || !out_.is_open()) {
        fail(error, "no replacement is open");
        return false;
    }
    std::string why;
    bool ok = true;
    if (out_.error() || !out_.sync()) {
        ok = false;
        why = out_.reason();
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
            if (fchmod(fd, st.st_mode & 07777) != 0) {
                ok = false;
                why = error_text(errno);
            }
        }
    }
    if (!out_.close() && ok) {
        ok = false;
        why = out_.reason();
    }
    if (!ok) {
        abandon();
        fail(error, why);
        return false;
    }
    prepared_ = true;
    return true;
}

bool replacement::commit(std::string* error) {
    if (!prepare(error)) return false;
    int fault = 0;
    if (fault_due(*sys_, call_kind::rename, fault, target_) || rename(temp_.c_str(), target_.c_str()) != 0) {
        std::string why = error_text(errno);
        abandon();
        fail(error, why);
        return false;
    }
    fsync_directory(parent_of(target_));
    sys_->live_temporaries.erase(temp_);
    cache_removed(*sys_, temp_);
    cache_added(*sys_, target_, false);
    temp_.clear();
    target_.clear();
    prepared_ = false;
    return true;
}

void replacement::abandon() {
    out_.close();
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        sys_->live_temporaries.erase(temp_);
        cache_removed(*sys_, temp_);
    }
    temp_.clear();
    target_.clear();
    prepared_ = false;
}

}  // namespace zeb::host
