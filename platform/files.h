// File services on DOS names: opening with sharing intent, one-byte range
// locks, DOS date and time stamps, the read-only attribute, directory search
// by DOS mask, free space, and the atomic replacement of a whole file.
//
// Sharing intent is mapped to advisory open-file-description locks taken over
// the whole file: shared takes none, deny_write a read lock, exclusive a
// write lock; an open whose lock is held by another opener fails at once, as
// a DOS sharing violation would. Range locks are one-byte write locks that
// fail at once when held. Every failure leaves a reason in the caller's
// error text, fit for "(%s)" in a log line.
//
// Every service works on a host object (platform/host.h): its drive map and
// directory cache, and its fault plan, which each counted call consults
// first. An open file remembers its host object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace zeb::host {

enum class open_mode {
    read,      // "rb": must exist
    update,    // "r+b": must exist
    create,    // "w+b": created or emptied
    write,     // "wb": created or emptied
    append,    // "ab": created when missing, writes go to the end
    // "wb" of a name that is not there yet. The file has its name after a
    // close() that succeeds, with every byte written; a close that fails
    // (EEXIST: something of that name is there, never replaced) or a file
    // dropped unclosed leaves nothing. Where the file system allows, the
    // file has no name at all until then, so a crash leaves nothing either;
    // elsewhere it is created at the open (which then fails on a name that
    // is there) and removed again.
    create_new,
};

enum class share_mode { shared, deny_write, exclusive };

// A DOS packed date and time (date: bits 9-15 year-1980, 5-8 month, 0-4
// day; time: bits 11-15 hour, 5-10 minute, 0-4 seconds/2), local time.
struct dos_stamp {
    uint16_t date = 0;
    uint16_t time = 0;
    bool operator==(const dos_stamp&) const = default;
};

// An open binary file with buffered reads and writes. Move-only; closes on
// destruction.
class file {
public:
    file() = default;
    ~file();
    file(file&& other) noexcept;
    file& operator=(file&& other) noexcept;
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    // A mode that writes refuses a file whose read-only attribute is set, as
    // DOS did (also when running as root). create and write empty the file
    // only once its lock is held.
    static file open(system& sys, std::string_view dos_name, open_mode mode, share_mode share,
                     std::string* error = nullptr);

    bool is_open() const { return stream_ != nullptr; }
    explicit operator bool() const { return is_open(); }

    size_t read(void* buffer, size_t bytes);        // returns bytes read
    bool write(const void* buffer, size_t bytes);   // all or false
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool seek(int64_t offset);                      // from the start
    bool seek_end();
    int64_t tell();
    int64_t size();                                 // current length
    bool flush();
    // Drops what is buffered and not yet handed to the system (the writes of
    // an operation that is being undone after its flush failed).
    void discard_buffered();
    bool truncate(int64_t length);
    bool sync();                                    // flush and fsync
    bool error() const;                             // a read or write failed
    bool close();                                   // false when a flush failed
    // The errno of the first read, write, flush, sync, truncate or close that
    // failed since the file was opened (0: none), and its text for "(%s)";
    // both outlive close(), so a caller may close first and then report.
    int error_number() const { return error_number_; }
    std::string reason() const;

    // One-byte write lock at the offset; fails at once when another opener
    // holds it (the file must be open for writing). Unlocking gives the byte
    // back to the whole-file lock of the sharing intent.
    bool lock_byte(int64_t offset, std::string* error = nullptr);
    bool unlock_byte(int64_t offset);

    const std::string& host_path() const { return host_path_; }
    std::FILE* stream() { return stream_; }
    system* host() const { return sys_; }

private:
    friend class replacement;
    // Wraps an open descriptor that holds `whole_lock` over the whole file.
    static file adopt(system& sys, int fd, std::string host_path, open_mode mode, int whole_lock,
                      std::string* error);
    void before(int direction);   // stdio needs a seek between reads and writes
    bool write_fault();           // the fault plan fails this write
    void failed(int error_number);

    system* sys_ = nullptr;
    std::FILE* stream_ = nullptr;
    std::string host_path_;
    bool failed_ = false;
    int error_number_ = 0;
    int whole_lock_ = 0;   // held over the whole file: 0 none, 1 read lock, 2 write lock
    int last_op_ = 0;      // 1 read, 2 write, 0 positioned
    // create_new: the path that close() names (an unnamed file) or that a
    // failed close removes again (one created at the open); see open_mode.
    std::string fresh_at_;
    bool unnamed_ = false;
    void drop_fresh();     // an unclosed create_new file leaves nothing
};

// Writes a file whole and puts it in place of the old one in one rename:
// the content goes to a temporary file beside the target, is flushed to
// disk, takes the old file's permissions, and replaces it on commit(). A
// replacement that is not committed is removed, and the old file stays.
//
// Several files that belong together (the three files of a file database)
// are replaced by preparing each first and committing only when all are
// prepared: every write, flush and fsync error shows in prepare(), so a full
// disk is found while all the old files are still in place.
class replacement {
public:
    replacement() = default;
    ~replacement();
    replacement(replacement&&) noexcept;
    replacement& operator=(replacement&&) noexcept;

    // Fails when the target is read-only. The temporary file is
    // ".<name>.zebtmp<pid>" beside the target; find_files never lists it.
    // A target that another opener holds deny-write or exclusive is not
    // replaced (sharing violation); `own` names the caller's own open file of
    // the target, whose lock does not count.
    static replacement begin(system& sys, std::string_view dos_name, std::string* error = nullptr,
                             file* own = nullptr);
    // The same for a target whose bytes the caller has read and still holds
    // (`old_bytes`, alive until the commit or the abandon): what write()
    // takes is compared with them, and the temporary file is made only at
    // the first byte that differs, so that a rewrite which changes nothing
    // makes no file and writes nothing. A temporary file that cannot be made
    // then fails that write.
    static replacement begin_over(system& sys, std::string_view dos_name, std::string_view old_bytes,
                                  std::string* error = nullptr);
    // The same as begin(), with the temporary file made only at the first
    // write (or out()), so that link_from can still take its place.
    static replacement begin_later(system& sys, std::string_view dos_name, std::string* error = nullptr);
    // Before the first write to one begun later: the new file is
    // the existing file `source` itself, taken as a second name (a hard
    // link) instead of a copy of its bytes, when that file still has the
    // size and stamp given. The caller must put `source` out of the way
    // (replace it) before it commits this one, or the two names would share
    // one file. False, and nothing made, where the file system takes no
    // second name, the file changed, or in a dry run: the caller then
    // writes the bytes.
    bool link_from(std::string_view source, uint64_t size, dos_stamp stamp);
    // A replacement is open from begin() until it is committed or abandoned
    // (also once prepared, when out() no longer takes writes).
    bool is_open() const { return !temp_.empty(); }
    bool prepared() const { return prepared_; }
    // The new file (made now when begin_over put it off).
    file& out();
    // Writes to the new file; false, with the reason in out(), when a write
    // failed.
    bool write(const void* bytes, size_t n);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    // Hands what is written to the system and starts its way to the disk,
    // gives the temporary file the old file's permission bits (and owner,
    // where allowed): after it only the flush to the disk and the rename
    // remain, which commit() makes. Fails, abandoning the replacement and
    // leaving the old file as it was, when any write failed. Several files
    // prepared before the first of them is committed reach the disk
    // together: the file system can write them out with one commit of its
    // own instead of one each.
    bool prepare(std::string* error = nullptr);
    // After prepare(): the new bytes are the old file's own, so commit() only
    // removes the temporary file (no flush, no rename, the stamp stays).
    bool unchanged() const { return unchanged_; }
    // Prepares when not yet done, flushes the new file to the disk, then
    // renames it over the old one. Fails, leaving the old file, when the
    // flush failed or another program changed the target after begin() (a
    // BBS that appended to its listing in the meantime).
    bool commit(std::string* error = nullptr);
    void abandon();
    const std::string& target() const { return target_; }

private:
    // Names the temporary file and takes the target as it is; makes nothing.
    static replacement start(system& sys, std::string_view dos_name, std::string* error, file* own);
    // Makes the temporary file; 0 or the errno of the failure.
    int make_temporary();
    // Makes the put-off temporary file with the old bytes that matched so far.
    bool materialize();
    // The flush to the disk that must come before the rename; closes the file.
    bool settle(std::string* error);

    system* sys_ = nullptr;
    file out_;
    std::string target_;   // host path
    std::string temp_;     // host path
    bool made_ = false;        // the temporary file exists
    bool prepared_ = false;
    bool unchanged_ = false;
    bool over_ = false;        // begun over the old bytes: a made file differs from them
    bool deferred_ = false;    // not made while the writes repeat old_
    bool linked_ = false;      // the temporary file is a second name of another file
    std::string_view old_;
    size_t matched_ = 0;
    int sync_fd_ = -1;         // prepared, closed, to be flushed by settle()
public:
    // The target as begin() found it: another program that writes it before
    // the rename must not lose what it wrote.
    struct seen {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, mtime_sec = 0, mtime_nsec = 0;
    };

private:
    seen seen_;
    bool target_as_seen(std::string* error) const;
    friend bool commit_together(std::span<replacement* const>, std::string*, size_t*);
};

// Whether the normal file `dos_name`, which a replacement could replace
// (not read-only), already holds exactly the bytes of the open file `in`
// and carries `stamp`: a copy of `in` over it would change nothing.
bool holds_copy(system& sys, file& in, std::string_view dos_name, dos_stamp stamp);
// The same for bytes the caller holds.
bool holds_copy(system& sys, std::string_view bytes, std::string_view dos_name, dos_stamp stamp);

// Puts several prepared (or preparable) replacements in place as one step: a
// crash between two of the renames must not leave new files beside old ones.
// Every new file is prepared first and then flushed to the disk; the renames
// still to be made are written to a journal beside the first target
// (".<name>.zebjnl<pid>", flushed to disk) before the first rename, and the journal is removed after the last. A run
// that finds a journal of a process that is gone finishes its renames
// (recover_directory). The directory is flushed once, after all the renames.
// The replacements whose bytes are unchanged are left out. On failure
// every replacement is abandoned; the
// renames made before a failed one stay, and the journal finishes the rest.
// On failure `failed_at` is the index in `set` of the file that failed.
bool commit_together(std::span<replacement* const> set, std::string* error = nullptr,
                     size_t* failed_at = nullptr);

// From here on the commits leave the flush of their directories to
// sync_directories, so that the renames of a whole piece of work (the file
// areas of a night: their backups and listings) go to the disk with one
// flush of each directory. Each new file is still flushed before its
// rename, so a crash leaves the old file or the new one; until the
// directory is flushed it may be the old one. A set's journal stays until
// its directories are flushed, so that a crash before then still finishes
// the set; a temporary file that such a journal names is not made again
// before that flush. Holds nest: the outermost one decides.
void hold_directory_syncs(system& sys);
// Ends a hold; the end of the outermost flushes every held directory and
// then removes the journals that waited for it.
void sync_directories(system& sys);

// What recover_directory did, for the caller's log: host paths.
struct recovery {
    std::vector<std::string> finished;   // targets a stopped run's journal put in place
    std::vector<std::string> removed;    // temporary files and journals of stopped runs
    std::vector<std::string> failed;     // "<path>: <reason>"
};

// Once per run and directory (that of the DOS name given): finishes the
// renames of every journal there whose process is gone and, with
// `remove_temporaries`, removes the temporary files of replacements whose
// process is gone. Does nothing for a directory already done.
void recover_directory(system& sys, std::string_view dos_name, bool remove_temporaries, recovery& out);

struct found_file {
    std::string name;      // host name as stored
    uint64_t size = 0;
    dos_stamp stamp;
};

// Normal files (no directories) of a DOS directory matching a DOS mask:
// "*" and "?" as DOS gives them, case-insensitive, "*.*" also matching
// names without a dot. A mask with a dot matches the name and the extension
// (after the name's last dot) separately; one without is matched against the
// whole name; a "?" at the end of either part also matches nothing. Host
// names that begin with "." are hidden files and are not listed. The DOS name may be "C:\FILES\*.ZIP" or a directory
// plus a separate mask. Results in byte order of the names.
std::vector<found_file> find_files(system& sys, std::string_view dos_dir_and_mask);
std::vector<found_file> find_files(system& sys, std::string_view dos_dir, std::string_view mask);
// The same, telling in `readable` whether the directory could be read (an
// empty result is then an empty directory, not a failed read).
std::vector<found_file> find_files(system& sys, std::string_view dos_dir, std::string_view mask, bool& readable);
// The names alone, as the directory cache holds them: no look at each file,
// so a name may stand for something other than a normal file (a link that
// leads nowhere, a device); file_exists tells where that matters.
std::vector<std::string> find_names(system& sys, std::string_view dos_dir, std::string_view mask, bool& readable);
bool dos_mask_matches(std::string_view mask, std::string_view name);

// The whole content of a file, opened shared and read in one go. Fails with
// the open's reason, "cannot tell its size: ..." or the read's; after a read
// error `bytes` holds what could be read.
bool read_whole_file(system& sys, std::string_view dos_name, std::string& bytes, std::string* error = nullptr);
bool read_whole_file(system& sys, std::string_view dos_name, std::vector<uint8_t>& bytes,
                     std::string* error = nullptr);

bool file_exists(system& sys, std::string_view dos_name);          // a normal file
bool directory_exists(system& sys, std::string_view dos_name);
bool file_size(system& sys, std::string_view dos_name, uint64_t& size);
// Size and DOS stamp of a normal file with one look at the file system.
bool file_info(system& sys, std::string_view dos_name, uint64_t& size, dos_stamp& stamp);
// The same for a name found in a host directory (directory_entries,
// find_in_directory): the directory is already a host path, so the look
// goes straight to the file without working out a DOS name again.
bool file_info_in(system& sys, const std::string& host_dir, std::string_view name, uint64_t& size, dos_stamp& stamp);
// As on DOS: a read-only file is not removed, and a rename never replaces an
// existing file (a rename that changes only the case of the name works).
bool remove_file(system& sys, std::string_view dos_name, std::string* error = nullptr);
bool rename_file(system& sys, std::string_view from, std::string_view to, std::string* error = nullptr);
bool make_directory(system& sys, std::string_view dos_name, std::string* error = nullptr);
bool remove_directory(system& sys, std::string_view dos_name, std::string* error = nullptr);

bool get_file_stamp(system& sys, std::string_view dos_name, dos_stamp& stamp);
bool set_file_stamp(system& sys, std::string_view dos_name, dos_stamp stamp);
bool get_file_stamp(file& f, dos_stamp& stamp);
// Flushes what is buffered first, so that the stamp is not overwritten by a
// later write of the buffer.
bool set_file_stamp(file& f, dos_stamp stamp);

bool is_read_only(system& sys, std::string_view dos_name);
bool set_read_only(system& sys, std::string_view dos_name, bool read_only);

// Free bytes for an unprivileged writer on the file system of the name.
bool free_space(system& sys, std::string_view dos_name, uint64_t& bytes);

// The DOS stamp of a host time and back (local time, 2-second steps).
dos_stamp stamp_from_time(int64_t unix_seconds);
int64_t time_from_stamp(dos_stamp stamp);

// For tests of the failure paths: every later write of the open file fails
// on its way to the disk, as on a full disk (the descriptor is swapped for a
// read-only one).
bool fail_writes_for_tests(file& f);

// The text of errno for "(%s)".
std::string error_text(int error_number);


}  // namespace zeb::host
