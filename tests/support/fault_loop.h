// The fault loop: a whole operation run again and again on a host object
// whose Nth counted call fails, for N = 1, 2, ... until a run no longer
// reaches the fault. After every run each file of the tree must be its old
// version or its new one (the one a run without faults leaves), a run that
// did not end as the clean run did must have reported a failure, and a
// following run without faults must complete (and, for an operation that
// may be repeated without effect, leave the new tree). The
// operation is any callable on a host object, so every subsystem uses the
// same loop: an area import, a zebconf load, a whole run of zeb in-process.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/run_services.h"
#include "driver/run.h"
#include "platform/host.h"

namespace zeb::test {

namespace fs = std::filesystem;

// A tree as it is on disk: every directory and file by its path relative to
// the root, with bytes, permission bits and modification time.
struct tree_entry {
    bool is_dir = false;
    std::string bytes;
    fs::perms perms = fs::perms::none;
    fs::file_time_type mtime;
};
using tree_snapshot = std::map<std::string, tree_entry>;

tree_snapshot snapshot_tree(const fs::path& root);
// Makes the tree under root exactly the snapshot again (stamps included).
void restore_tree(const fs::path& root, const tree_snapshot& snapshot);

// What one run of the operation reported.
struct fault_run {
    bool completed = false;            // it ended as a success
    int failures = 0;                  // failures it reported ("!" and "?" lines, say)
    std::vector<std::string> reports;  // their texts, for the messages of the loop
};

struct fault_loop {
    fs::path tree;                                            // the files that are checked
    std::function<void(host::system&)> prepare;               // drives, ZEB and clock of each fresh host
    std::function<fault_run(host::system&)> run;              // the whole operation
    std::function<bool(const std::string& relative)> ignore;  // files not compared (logs of the run)
    // A whole version between the old and the new one that a failure may
    // leave, documented by the operation (records marked deleted and not yet
    // compacted, say; a temporary file it reports and the next run removes);
    // none when not given. `new_bytes` is empty for a file the new tree
    // does not have.
    std::function<bool(const std::string& relative, const std::string& bytes, const std::string& new_bytes)>
        between;
    // A run on its own result changes nothing (an import, a load), so the run
    // that follows a failure must leave the new tree; otherwise (a pass that
    // moves old files on) it must only complete.
    bool repeatable = true;
    // The operation is a sequence of steps that goes on after a failed one
    // (a whole run of zeb): after a reported failure the other steps' files
    // are changed, so only whole files are asked for there (no temporary
    // file left behind); without a reported failure the tree must still be
    // the new one.
    bool goes_on = false;
    // The N to try, for a run of thousands of calls (all of them when not
    // given): `targets[i]` is what call i + 1 of the clean run touched.
    std::function<bool(int64_t n, const std::vector<std::string>& targets)> tries;
    unsigned kinds = host::all_calls;                         // the calls that may fail
    int error_number = EIO;
    bool disk_full = false;
    int64_t most_runs = 5000;                                 // a loop that never ends is a failure
};

// Runs the loop and reports every broken rule as a test failure. Returns
// the number of faulted runs; the tree is left as the clean run left it.
int64_t run_fault_loop(const fault_loop& loop);

// A sample of the calls: every k-th one, and the first call on each target
// (the first write of each file: the one that finds a full disk or a file
// that does not take writes).
std::function<bool(int64_t n, const std::vector<std::string>& targets)> every_kth_and_first_of_each(int64_t k);

// --- operations for the loop ------------------------------------------------

// The log texts of the real log (activity_log_path in the tree), without
// date and time, and the failure count of the last run's summary line.
fault_run read_run_log(const fs::path& real_log);

// A whole run of zeb in-process on the host: the run driver with the given
// steps and command line, on a silent console; the outcome is read from the
// real log.
fault_run run_zeb_in_process(host::system& host, const run_steps& steps, const std::vector<std::string>& args,
                             const fs::path& real_log);

// The `prepare` of a loop over a BBS on drive C: (mapped to `drive`) with
// its configuration in C:\ZEB\ and the clock standing at `clock`.
std::function<void(host::system&)> drive_c_host(const fs::path& drive, host::local_time clock);

// Files of a zeb run that differ by nature from run to run.
bool is_run_log(const std::string& relative);

}  // namespace zeb::test
