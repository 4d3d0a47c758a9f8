// The dry run: the whole run on the real data, with nothing written. While a
// dry run is on, the file services send every change to a private overlay
// outside the BBS (a directory under $TMPDIR that holds the new bytes of
// each file changed), and every later read of a changed name sees the
// overlay, so the run goes on as it would have. Removals and renames are
// kept as entries of the overlay; programs are not started but noted with
// their directory. At the end the overlay says, per host path, what the run
// would have done; the caller prints it and ends the dry run, which removes
// the overlay.
//
// The BBS's own files are only ever opened for reading; locks are taken on
// the overlay's copies, so a dry run does not keep the BBS from its files.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace zeb::host {

// Starts the overlay; false (with the reason) when its directory cannot be
// made.
bool start_dry_run(system& sys, std::string* error = nullptr);
bool dry_run(const system& sys);

struct dry_change {
    std::string path;       // host path of the name as the run used it
    std::string now;        // where its new bytes are; empty: removed
    // The host path it was renamed from, untouched since: a move.
    std::string moved_from;
    bool is_dir = false;
};
// The names the run changed, in byte order of their host paths; names that
// did not exist before and do not exist after (temporary files) are left
// out, and so are files whose bytes and stamp are as they were.
std::vector<dry_change> dry_run_changes(system& sys);

// The bytes of a changed name before the run (empty when it was not there)
// and after it (empty when it is gone); false when either cannot be read.
bool dry_change_bytes(const dry_change& change, std::string& before, std::string& after);

struct dry_command {
    std::string directory;              // host directory it would start in
    std::vector<std::string> argv;
};
const std::vector<dry_command>& dry_run_commands(const system& sys);

// The DOS name of a host path through the drive map ("C:\FILES\FILES.BBS"),
// or the host path when no drive holds it.
std::string dos_name_of(const system& sys, const std::string& host_path);

// Removes the overlay; the host works on the disk again.
void end_dry_run(system& sys);

}  // namespace zeb::host
