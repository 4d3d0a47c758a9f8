// Whole-file replacement: a temporary file beside the target, flushed to
// disk and renamed over the old one, so that a crash or a failed write
// leaves the old file or the new one, never half of one.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files_internal.h"

namespace zeb::host {

using namespace detail;

namespace {

void fsync_directory(system& sys, const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
    sys.unsynced_dirs.erase(dir);   // last: `dir` may be the set's own
}

// The held directory flushes, then the journals that waited for them.
void flush_held(system& sys) {
    while (!sys.unsynced_dirs.empty()) fsync_directory(sys, *sys.unsynced_dirs.begin());
    for (const std::string& journal : sys.settled_journals) unlink(journal.c_str());
    sys.settled_journals.clear();
    sys.journal_temporaries.clear();
    sys.open_journals.clear();
}

std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string join(const std::string& dir, const std::string& name) {
    return (dir == "/" ? std::string() : dir) + "/" + name;
}

// Whether the open descriptor holds exactly the bytes of the file at `path`.
bool same_bytes(int fd, const std::string& path) {
    struct stat mine, theirs;
    if (fstat(fd, &mine) != 0 || stat(path.c_str(), &theirs) != 0 || !S_ISREG(theirs.st_mode)) return false;
    if (mine.st_size != theirs.st_size) return false;
    int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (other < 0) return false;
    std::vector<char> a(64 * 1024), b(64 * 1024);
    bool same = true;
    off_t at = 0;
    while (same && at < mine.st_size) {
        ssize_t got = pread(fd, a.data(), a.size(), at);
        if (got <= 0 || pread(other, b.data(), size_t(got), at) != got ||
            std::char_traits<char>::compare(a.data(), b.data(), size_t(got)) != 0)
            same = false;
        else
            at += got;
    }
    ::close(other);
    return same;
}

// Whether the file at `path` holds exactly `bytes`.
bool holds_bytes(std::string_view bytes, const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != bytes.size()) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<char> block(64 * 1024);
    bool same = true;
    size_t at = 0;
    while (same && at < bytes.size()) {
        ssize_t got = pread(fd, block.data(), std::min(block.size(), bytes.size() - at), off_t(at));
        if (got <= 0 || std::char_traits<char>::compare(block.data(), bytes.data() + at, size_t(got)) != 0)
            same = false;
        else
            at += size_t(got);
    }
    ::close(fd);
    return same;
}

// The process id in a name ending in `marker` and digits; 0 when it does not.
long pid_after(const std::string& name, std::string_view marker) {
    size_t at = name.rfind(marker);
    if (name.empty() || name[0] != '.' || at == std::string::npos) return 0;
    std::string digits = name.substr(at + marker.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// A process of that id still runs (this run's own id counts as gone: between
// two host calls this run is in no replacement of its own).
bool process_runs(long pid) {
    if (pid == long(getpid())) return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

constexpr std::string_view temporary_marker = ".zebtmp";
constexpr std::string_view journal_marker = ".zebjnl";
constexpr std::string_view journal_end = "end";

// A journal: one "<temporary>\t<target>\n" line per rename still to make
// (names alone when the file is in the journal's directory), then "end\n";
// one without its end was cut off before the first rename was made. Sets
// renamed one after another while the directory flushes are held follow
// each other in one journal, each with its end: a cut-off set at the end
// was never begun, and the sets before it stand.
std::string journal_text(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& renames) {
    // Another directory's file by its full path: the next run may start
    // somewhere else.
    auto name = [&](const std::string& path) {
        if (parent_of(path) == dir) return base_of(path);
        if (!path.empty() && path[0] == '/') return path;
        char here[PATH_MAX];
        return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
    };
    std::string text;
    for (const auto& [temp, target] : renames) text += name(temp) + "\t" + name(target) + "\n";
    text += std::string(journal_end) + "\n";
    return text;
}

bool read_journal(const std::string& path, const std::string& dir,
                  std::vector<std::pair<std::string, std::string>>& renames) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
    std::fclose(f);
    auto full = [&](const std::string& name) { return name.find('/') == std::string::npos ? join(dir, name) : name; };
    std::vector<std::pair<std::string, std::string>> set;
    bool complete = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line == journal_end) {
            renames.insert(renames.end(), set.begin(), set.end());
            set.clear();
            complete = true;
            continue;
        }
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) break;
        set.emplace_back(full(line.substr(0, tab)), full(line.substr(tab + 1)));
    }
    return complete;
}

}  // namespace

namespace {

replacement::seen look_at(system& sys, const std::string& target) {
    replacement::seen s;
    struct stat st;
    if (stat(for_reading(sys, target).c_str(), &st) != 0) return s;
    s.exists = true;
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.size = int64_t(st.st_size);
    s.mtime_sec = int64_t(st.st_mtim.tv_sec);
    s.mtime_nsec = int64_t(st.st_mtim.tv_nsec);
    return s;
}

}  // namespace

bool replacement::target_as_seen(std::string* error) const {
    seen now = look_at(*sys_, target_);
    bool same = now.exists == seen_.exists &&
                (!now.exists || (now.device == seen_.device && now.inode == seen_.inode && now.size == seen_.size &&
                                 now.mtime_sec == seen_.mtime_sec && now.mtime_nsec == seen_.mtime_nsec));
    if (!same) fail(error, "another program changed the file while it was being replaced");
    return same;
}

replacement::~replacement() { abandon(); }

replacement::replacement(replacement&& other) noexcept
    : sys_(other.sys_),
      out_(std::move(other.out_)),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      made_(other.made_),
      prepared_(other.prepared_),
      unchanged_(other.unchanged_),
      over_(other.over_),
      deferred_(other.deferred_),
      linked_(other.linked_),
      old_(other.old_),
      matched_(other.matched_),
      sync_fd_(other.sync_fd_),
      seen_(other.seen_) {
    other.target_.clear();
    other.temp_.clear();
    other.made_ = other.prepared_ = other.unchanged_ = other.over_ = other.deferred_ = other.linked_ = false;
    other.sync_fd_ = -1;
}

replacement& replacement::operator=(replacement&& other) noexcept {
    if (this != &other) {
        abandon();
        sys_ = other.sys_;
        out_ = std::move(other.out_);
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        made_ = other.made_;
        prepared_ = other.prepared_;
        unchanged_ = other.unchanged_;
        over_ = other.over_;
        deferred_ = other.deferred_;
        linked_ = other.linked_;
        old_ = other.old_;
        matched_ = other.matched_;
        sync_fd_ = other.sync_fd_;
        seen_ = other.seen_;
        other.target_.clear();
        other.temp_.clear();
        other.made_ = other.prepared_ = other.unchanged_ = other.over_ = other.deferred_ = other.linked_ = false;
        other.sync_fd_ = -1;
    }
    return *this;
}

replacement replacement::start(system& sys, std::string_view dos_name, std::string* error, file* own) {
    replacement r;
    std::string target;
    if (!resolve_to(sys, dos_name, target, error)) return r;
    if (target.empty() || target.back() == '/') {
        fail_errno(error, EISDIR);
        return r;
    }
    struct stat st;
    if (lstat(for_reading(sys, target).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The link stays a link: what it points to is what is replaced.
        char real[PATH_MAX];
        if (::realpath(target.c_str(), real)) target = real;
    }
    if (stat(for_reading(sys, target).c_str(), &st) == 0) {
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
            int probe = ::open(for_reading(sys, target).c_str(), O_RDONLY | O_CLOEXEC);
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
    sys.live_temporaries.insert(temp);
    r.seen_ = look_at(sys, target);
    r.sys_ = &sys;
    r.target_ = std::move(target);
    r.temp_ = std::move(temp);
    return r;
}

int replacement::make_temporary() {
    // A journal that still names this file would put the new one in place
    // after a crash, half written.
    if (sys_->journal_temporaries.count(temp_)) flush_held(*sys_);
    int e = 0;
    if (fault_due(*sys_, call_kind::open, e, temp_)) return e;
    const std::string path = for_writing(*sys_, temp_, false);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && !dry_run(*sys_)) {
        unlink(temp_.c_str());   // a leftover of an earlier run with the same id
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (fd < 0) return errno ? errno : EIO;
    out_ = file::adopt(*sys_, fd, temp_, open_mode::create, F_UNLCK, nullptr);
    if (!out_.is_open()) {
        e = errno ? errno : EIO;
        remove_path(*sys_, temp_);
        return e;
    }
    made_ = true;
    return 0;
}

replacement replacement::begin(system& sys, std::string_view dos_name, std::string* error, file* own) {
    replacement r = start(sys, dos_name, error, own);
    if (!r.is_open()) return r;
    if (int e = r.make_temporary()) {
        r.abandon();
        fail_errno(error, e);
    }
    return r;
}

replacement replacement::begin_over(system& sys, std::string_view dos_name, std::string_view old_bytes,
                                    std::string* error) {
    replacement r = start(sys, dos_name, error, nullptr);
    if (!r.is_open()) return r;
    r.over_ = r.deferred_ = true;
    r.old_ = old_bytes;
    return r;
}

replacement replacement::begin_later(system& sys, std::string_view dos_name, std::string* error) {
    replacement r = start(sys, dos_name, error, nullptr);
    if (r.is_open()) r.deferred_ = true;
    return r;
}

bool replacement::link_from(std::string_view source, uint64_t size, dos_stamp stamp) {
    // A dry run's overlay keeps copies, not names.
    if (!deferred_ || matched_ != 0 || !old_.empty() || dry_run(*sys_)) return false;
    std::string from;
    if (!resolve_to(*sys_, source, from, nullptr)) return false;
    if (sys_->journal_temporaries.count(temp_)) flush_held(*sys_);   // as make_temporary
    int e = 0;
    if (fault_due(*sys_, call_kind::open, e, temp_)) return false;
    bool linked = ::link(from.c_str(), temp_.c_str()) == 0;
    if (!linked && errno == EEXIST) {
        unlink(temp_.c_str());   // a leftover of an earlier run with the same id
        linked = ::link(from.c_str(), temp_.c_str()) == 0;
    }
    if (!linked) return false;
    // The name is taken for the file as it was read: one changed since (or
    // a link, which link() names itself) is copied from the bytes instead,
    // and so is one that has a name elsewhere besides, which would share
    // the backup once the source is replaced.
    struct stat st;
    if (lstat(temp_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 2 || uint64_t(st.st_size) != size ||
        !(stamp_from_time(int64_t(st.st_mtime)) == stamp)) {
        unlink(temp_.c_str());
        return false;
    }
    made_ = linked_ = true;
    deferred_ = false;
    // What of the file is not on the disk yet starts on its way now, with
    // the files prepared beside it; the flush at the commit then waits for
    // it (a descriptor is only a help here: without one, prepare makes it).
    sync_fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (sync_fd_ >= 0) sync_file_range(sync_fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool replacement::materialize() {
    deferred_ = false;
    if (int e = make_temporary()) {
        out_.failed(e);
        return false;
    }
    return out_.write(old_.data(), matched_);
}

file& replacement::out() {
    if (deferred_) materialize();
    return out_;
}

bool replacement::write(const void* bytes, size_t n) {
    if (deferred_) {
        if (n <= old_.size() - matched_ && std::char_traits<char>::compare(old_.data() + matched_, static_cast<const char*>(bytes), n) == 0) {
            matched_ += n;
            return true;
        }
        if (!materialize()) return false;
    }
    return out_.write(bytes, n);
}


bool replacement::prepare(std::string* error) {
    if (prepared_) return true;
    if (temp_.empty()) {
        fail(error, "no replacement is open");
        return false;
    }
    if (linked_) {
        // The bytes are another file's, with its permissions and owner; what
        // is left is the flush to the disk of whatever of it is not there.
        if (sync_fd_ < 0) sync_fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (sync_fd_ < 0) {
            std::string why = error_text(errno);
            abandon();
            fail(error, why);
            return false;
        }
        prepared_ = true;
        return true;
    }
    if (deferred_) {
        if (matched_ == old_.size()) {
            // Every byte was the old file's own, and no file was made.
            deferred_ = false;
            unchanged_ = prepared_ = true;
            return true;
        }
        materialize();   // a shorter file: what it holds so far is the old one's
    }
    if (!out_.is_open()) {
        if (!out_.error()) {
            fail(error, "no replacement is open");
            return false;
        }
        std::string why = out_.reason();
        abandon();
        fail(error, why);
        return false;
    }
    std::string why;
    bool ok = true;
    // The comparison comes before any flush: a file that stays as it was
    // costs no flush to the disk. One begun over the old bytes that was made
    // is already known to differ from them.
    const int fd = fileno(out_.stream());
    if (out_.error() || !out_.flush()) {
        ok = false;
        why = out_.reason();
    } else if (!over_ && same_bytes(fd, for_reading(*sys_, target_))) {
        // Nothing to put in place: the old file stays as it is, stamp and all.
        unchanged_ = true;
    }
    if (ok && !unchanged_) {
        // The data starts on its way now; the flush at the commit then only
        // waits for it, and the file system can commit the files prepared
        // together at once.
        if (!dry_run(*sys_)) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        struct stat st;
        if (stat(for_reading(*sys_, target_).c_str(), &st) == 0) {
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
        // The flush to the disk waits for the commit on a descriptor of its
        // own; without one it is made now.
        if (ok) {
            sync_fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (sync_fd_ < 0 && fsync(fd) != 0) {
                out_.failed(errno);
                ok = false;
                why = out_.reason();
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

bool replacement::settle(std::string* error) {
    if (sync_fd_ < 0) return true;
    // Another file taken as this one has only its new name to add, which
    // the flush of the directory takes to the disk: its bytes are what must
    // be there, and a file that was on the disk already costs no write.
    const bool flushed = (linked_ ? fdatasync(sync_fd_) : fsync(sync_fd_)) == 0;
    const int e = errno;
    ::close(sync_fd_);
    sync_fd_ = -1;
    if (!flushed) fail_errno(error, e);
    return flushed;
}

namespace {

// The target a copy would replace, when it could replace it and carries the
// stamp: the path whose bytes to compare.
bool copy_target(system& sys, std::string_view dos_name, dos_stamp stamp, std::string& seen) {
    std::string target;
    if (!resolve_to(sys, dos_name, target, nullptr)) return false;
    struct stat st;
    seen = for_reading(sys, target);
    // A target that a copy could not replace is left to the copy to report.
    if (stat(seen.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) return false;
    return stamp_from_time(int64_t(st.st_mtime)) == stamp;
}

}  // namespace

bool holds_copy(system& sys, std::string_view bytes, std::string_view dos_name, dos_stamp stamp) {
    std::string seen;
    return copy_target(sys, dos_name, stamp, seen) && holds_bytes(bytes, seen);
}

bool holds_copy(system& sys, file& in, std::string_view dos_name, dos_stamp stamp) {
    std::string seen;
    return in.is_open() && copy_target(sys, dos_name, stamp, seen) && same_bytes(fileno(in.stream()), seen);
}

bool replacement::commit(std::string* error) {
    if (!prepare(error)) return false;
    if (unchanged_) {
        abandon();
        return true;
    }
    if (!settle(error) || !target_as_seen(error)) {
        abandon();
        return false;
    }
    int fault = 0;
    if (fault_due(*sys_, call_kind::rename, fault, target_) || !move_path(*sys_, temp_, target_)) {
        std::string why = error_text(errno);
        abandon();
        fail(error, why);
        return false;
    }
    if (sys_->holding_syncs) sys_->unsynced_dirs.insert(parent_of(target_));
    else fsync_directory(*sys_, parent_of(target_));
    sys_->live_temporaries.erase(temp_);
    cache_removed(*sys_, temp_);
    cache_added(*sys_, target_, false);
    temp_.clear();
    abandon();
    return true;
}

void replacement::abandon() {
    out_.close();
    if (sync_fd_ >= 0) ::close(sync_fd_);
    sync_fd_ = -1;
    if (!temp_.empty()) {
        if (made_) {
            remove_path(*sys_, temp_);
            cache_removed(*sys_, temp_);
        }
        sys_->live_temporaries.erase(temp_);
    }
    temp_.clear();
    target_.clear();
    made_ = prepared_ = unchanged_ = over_ = deferred_ = linked_ = false;
    old_ = {};
    matched_ = 0;
}

bool commit_together(std::span<replacement* const> set, std::string* error, size_t* failed_at) {
    auto give_up = [&](replacement* r, const std::string& why) {
        if (failed_at)
            for (size_t i = 0; i < set.size(); ++i)
                if (set[i] == r) *failed_at = i;
        for (replacement* each : set) each->abandon();
        fail(error, why);
        return false;
    };
    for (replacement* r : set) {
        std::string why;
        if (r->is_open() && !r->prepare(&why)) return give_up(r, why);
    }
    std::vector<replacement*> changed;
    for (replacement* r : set)
        if (r->is_open() && !r->unchanged_) changed.push_back(r);
        else r->abandon();
    if (changed.empty()) return true;
    // Every file on the disk before the first rename: a failed flush leaves
    // all the old files.
    for (replacement* r : changed) {
        std::string why;
        if (!r->settle(&why)) return give_up(r, why);
    }
    if (changed.size() == 1) {
        std::string why;
        if (!changed[0]->commit(&why)) return give_up(changed[0], why);
        return true;
    }
    for (replacement* r : changed) {
        std::string why;
        if (!r->target_as_seen(&why)) return give_up(r, why);
    }
    system& sys = *changed[0]->sys_;
    const std::string dir = parent_of(changed[0]->target_);
    // While the flushes are held, the sets renamed in one directory go to
    // one journal there, each added at its end: the journal is made, and
    // its name flushed to the disk, once for all of them.
    auto kept = sys.holding_syncs && !dry_run(sys) ? sys.open_journals.find(dir) : sys.open_journals.end();
    const bool adding = kept != sys.open_journals.end();
    const std::string journal =
        adding ? kept->second
               : join(dir, "." + base_of(changed[0]->target_) + std::string(journal_marker) + std::to_string(getpid()));
    // A journal of that name that must outlast the held flushes is not
    // made again over them.
    if (!adding && std::find(sys.settled_journals.begin(), sys.settled_journals.end(), journal) != sys.settled_journals.end())
        flush_held(sys);
    std::vector<std::pair<std::string, std::string>> renames;
    for (replacement* r : changed) renames.emplace_back(r->temp_, r->target_);
    const std::string text = journal_text(dir, renames);
    // A dry run's renames are the overlay's: nothing on the disk to journal.
    if (!dry_run(sys)) {
        std::string why;
        if (faulted(sys, call_kind::open, &why, journal)) return give_up(changed[0], why);
        int fd = ::open(journal.c_str(),
                        adding ? O_WRONLY | O_NOFOLLOW | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        if (fd < 0) return give_up(changed[0], error_text(errno));
        const off_t before = adding ? lseek(fd, 0, SEEK_END) : 0;
        int e = 0;
        bool written = before >= 0 && !fault_due(sys, call_kind::write, e, journal) &&
                       ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
        if (!written && e == 0) e = errno ? errno : EIO;
        if (!written && adding) {
            // The sets before stay as they were; the next set makes a
            // journal of its own.
            if (before >= 0 && ftruncate(fd, before) != 0) {
                // a cut-off set at the end is never begun
            }
            sys.open_journals.erase(dir);
        }
        ::close(fd);
        if (!written) {
            if (!adding) unlink(journal.c_str());
            return give_up(changed[0], error_text(e));
        }
        if (!adding) fsync_directory(sys, dir);
    }
    for (size_t i = 0; i < changed.size(); ++i) {
        replacement* r = changed[i];
        int fault = 0;
        bool renamed = !fault_due(sys, call_kind::rename, fault, r->target_) && move_path(sys, r->temp_, r->target_);
        // One more try before the set is left half in place.
        if (!renamed) renamed = move_path(sys, r->temp_, r->target_);
        if (!renamed) {
            // The journal and the files not yet renamed stay: the next look at
            // this directory finishes the set.
            std::string why = error_text(errno);
            for (size_t j = i; j < changed.size(); ++j) {
                sys.live_temporaries.erase(changed[j]->temp_);
                changed[j]->temp_.clear();
                changed[j]->out_.close();
            }
            // A journal that earlier sets share stays too, and takes no more.
            if (adding) {
                std::erase(sys.settled_journals, journal);
                sys.open_journals.erase(dir);
            }
            sys.recovered_dirs.erase(dir);
            return give_up(r, why);
        }
    }
    // Each directory once, after all the renames of the set (or of all the
    // work held): the journal goes only once they are on the disk.
    std::vector<std::string> dirs;
    for (replacement* r : changed)
        if (std::find(dirs.begin(), dirs.end(), parent_of(r->target_)) == dirs.end()) dirs.push_back(parent_of(r->target_));
    if (sys.holding_syncs && !dry_run(sys)) {
        sys.unsynced_dirs.insert(dirs.begin(), dirs.end());
        if (!adding) {
            sys.settled_journals.push_back(journal);
            sys.open_journals[dir] = journal;
        }
        for (replacement* r : changed) sys.journal_temporaries.insert(r->temp_);
    } else {
        for (const std::string& d : dirs) fsync_directory(sys, d);
        if (!dry_run(sys)) unlink(journal.c_str());
    }
    for (replacement* r : changed) {
        sys.live_temporaries.erase(r->temp_);
        cache_removed(sys, r->temp_);
        cache_added(sys, r->target_, false);
        r->temp_.clear();
        r->abandon();
    }
    return true;
}

void hold_directory_syncs(system& sys) { ++sys.holding_syncs; }

void sync_directories(system& sys) {
    if (sys.holding_syncs > 0 && --sys.holding_syncs > 0) return;
    flush_held(sys);
}

void recover_directory(system& sys, std::string_view dos_name, bool remove_temporaries, recovery& out) {
    std::string target;
    if (!resolve_to(sys, dos_name, target, nullptr)) return;
    const std::string dir = parent_of(target);
    const bool journals = sys.recovered_dirs.insert(dir).second;
    const bool temporaries = remove_temporaries && sys.swept_dirs.insert(dir).second;
    if (!journals && !temporaries) return;
    std::vector<std::string> journal_names, temporary_names;
    // The directory's listing in the cache, which naming the target has just
    // read: a second read of a large area directory for the few names that
    // begin with a dot would cost as much as the first.
    for (const cached_entry& e : directory_entries(sys, dir)) {
        const std::string& name = e.name;
        if (name.empty() || name[0] != '.' || e.is_dir) continue;
        if (long pid = pid_after(name, journal_marker); pid && !process_runs(pid) &&
                                                        std::find(sys.settled_journals.begin(), sys.settled_journals.end(),
                                                                  join(dir, name)) == sys.settled_journals.end())
            journal_names.push_back(name);
        if (long pid = pid_after(name, temporary_marker); pid && !process_runs(pid) &&
                                                          !sys.live_temporaries.count(join(dir, name)))
            temporary_names.push_back(name);
    }
    if (journals) {
        for (const std::string& name : journal_names) {
            const std::string path = join(dir, name);
            std::vector<std::pair<std::string, std::string>> renames;
            if (!read_journal(path, dir, renames)) {
                // Cut off while it was written: no rename was made, the old
                // files are whole, and the new ones are temporaries.
                if (remove_path(sys, path)) {
                    out.removed.push_back(path);
                    cache_removed(sys, path);
                }
                continue;
            }
            bool all = true;
            for (const auto& [temp, tgt] : renames) {
                struct stat st;
                if (lstat(for_reading(sys, temp).c_str(), &st) != 0) continue;   // renamed before the stop
                if (move_path(sys, temp, tgt)) {
                    out.finished.push_back(tgt);
                    cache_removed(sys, temp);
                    cache_added(sys, tgt, false);
                } else {
                    out.failed.push_back(tgt + ": " + error_text(errno));
                    all = false;
                }
            }
            std::vector<std::string> dirs;
            for (const auto& [temp, tgt] : renames)
                if (std::find(dirs.begin(), dirs.end(), parent_of(tgt)) == dirs.end()) dirs.push_back(parent_of(tgt));
            for (const std::string& d : dirs) fsync_directory(sys, d);
            if (!all) sys.recovered_dirs.erase(dir);
            else if (remove_path(sys, path)) cache_removed(sys, path);
        }
    }
    if (temporaries) {
        for (const std::string& name : temporary_names) {
            const std::string path = join(dir, name);
            struct stat st;
            if (lstat(for_reading(sys, path).c_str(), &st) != 0) continue;   // a journal just put it in place
            if (S_ISREG(st.st_mode) && remove_path(sys, path)) {
                out.removed.push_back(path);
                cache_removed(sys, path);
            }
        }
    }
}

}  // namespace zeb::host
