// The host object: everything the program keeps about the machine it runs
// on, made once by main (or by a test) and passed down by reference. It holds
// the drive map, the current drive and directory, the per-run directory
// cache, the clock, the temporary files of replacements under way, the ZEB
// variable, and a fault plan.
//
// The fault plan is how tests make the host fail on purpose: the Nth counted
// call (open, read, write, rename, remove, lock, directory read or attribute
// change; optionally only calls of some kinds) fails with a chosen errno, or
// every write from the Nth on fails with ENOSPC as on a full disk. The real
// implementation checks the plan before each system call it counts, so there
// is one implementation and no second "fake" one to keep in step.
#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"

namespace zeb::host {

enum class call_kind : uint8_t { open, read, write, rename, remove, lock, directory_read, attribute };
constexpr int call_kind_count = 8;
constexpr unsigned kind_bit(call_kind k) { return 1u << unsigned(k); }
constexpr unsigned all_calls = (1u << call_kind_count) - 1;
// "open", "read", ... for messages of the tests.
const char* call_kind_name(call_kind k);

struct fault_plan {
    int64_t fail_at = 0;              // the Nth counted call fails; 0: none does
    unsigned kinds = all_calls;       // the calls that are counted
    int error_number = EIO;
    bool disk_full = false;           // writes from the Nth on fail with ENOSPC
    bool persistent = false;          // every counted call from the Nth on fails

    // Tests: where set, the target of every counted call is added, so that
    // a fault loop can choose its N by the file that call N touches.
    std::vector<std::string>* trace = nullptr;

    // What happened so far.
    int64_t calls = 0;                // counted calls made
    int64_t failed = 0;               // calls made to fail
    call_kind first_failed = call_kind::open;
    std::string first_failed_target;  // the host path or DOS name of that call, for messages
};

// The directory listings of the run (platform/dos_path keeps them).
struct dir_listing;
// Ordered by path, so that a directory and everything below it lie
// together and are dropped without a walk over every listing.
struct directory_cache {
    std::map<std::string, std::unique_ptr<dir_listing>> listings;
    // Directories that several pieces of work will name (one directory
    // listed by several file areas): the uses still to come, so that
    // release_directory keeps the listing until the last of them.
    std::map<std::string, int> uses;
    bool uses_announced = false;
    // Each listing read gets the next serial; the directory descriptor of
    // the last look at a file by name (cached_directory_fd) belongs to the
    // listing of its serial.
    uint64_t serials = 0;
    int directory_fd = -1;
    uint64_t fd_serial = 0;
};

// The private overlay of a dry run (platform/dry_run.h); null otherwise.
struct dry_run_state;

struct system {
    system();    // no drive mapped, the process's directory current, the system clock
    ~system();
    system(const system&) = delete;
    system& operator=(const system&) = delete;

    std::array<std::string, 26> drive_root;      // host directory of each drive; empty: not mapped
    std::array<std::string, 26> drive_current;   // each drive's current directory
    char current_drive = '\0';                   // '\0': outside every mapped drive
    std::string process_dir;                     // the process's working directory
    std::string zeb_variable;                    // the configuration directory (ZEB), may be empty
    std::optional<local_time> fixed_clock;       // tests: the clock stands still
    directory_cache cache;
    std::set<std::string> live_temporaries;      // host paths of replacement files open now
    std::set<std::string> recovered_dirs;        // host directories whose journals were looked at
    std::set<std::string> swept_dirs;            // host directories cleared of stopped runs' temporaries
    std::map<std::string, std::string> found_programs;   // program names found on PATH, and their files
    std::string found_programs_path;                     // the PATH they were found on
    // Directory flushes held back (hold_directory_syncs, nested holds
    // counted): the directories whose renames are not yet flushed to the
    // disk, and the journals of sets renamed in them, which must outlast
    // the flush, with the temporary files they name.
    int holding_syncs = 0;
    std::set<std::string> unsynced_dirs;
    std::vector<std::string> settled_journals;
    std::set<std::string> journal_temporaries;
    // Host directory -> the journal of settled_journals there that the next
    // set renamed in that directory is added to.
    std::map<std::string, std::string> open_journals;
    fault_plan faults;
    // Set for a dry run: every change goes to a private overlay instead of
    // the disk, and programs are not started.
    std::unique_ptr<dry_run_state> dry;
};

// Memory the run frees stays with the process for what comes next instead
// of going back to the system to be asked for again: the areas of a large
// BBS each take and free about as much as the one before. The program
// calls this once, in main.
void keep_freed_memory();

// Reads ZEB_DRIVE_<letter> (either case) and ZEB from the environment and
// takes the process's working directory as the current one (inside a
// mapped drive, that drive is current). The program calls this once, in main.
void read_environment(system& sys);

// Maps a drive to a host directory (relative to the process's directory)
// or, with an empty directory, unmaps it; the current drive is worked out
// again as read_environment does, and the directory cache is emptied.
void map_drive(system& sys, char letter, std::string_view host_dir);

// Counts a call of the kind against the fault plan. True when the call is to
// fail; `error_number` is then its errno (errno is also set).
bool fault_due(system& sys, call_kind kind, int& error_number, std::string_view target = {});

// Arms the plan for the Nth call (of the kinds) and clears its counters.
void plan_fault(system& sys, int64_t nth, unsigned kinds = all_calls, int error_number = EIO,
                bool disk_full = false);
void clear_faults(system& sys);

}  // namespace zeb::host
