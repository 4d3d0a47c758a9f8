// The run driver: one invocation is one unattended pass over the BBS in a
// fixed order. The order lives here; the subsystems join it through the
// steps table that main fills in, so the driver depends on none of them. A
// step whose subsystem is not part of the program is not called.
#pragma once

#include <functional>

#include "core/run_services.h"

namespace zeb {

struct run_steps {
    // Makes the run's message poster and fills the hooks that post through
    // it (the run reports, the virus alert), once the configuration is read.
    std::function<void(run_services&)> start_posting;
    std::function<void(run_services&)> read_logs;
    std::function<void(run_services&)> process_users;
    // The area-definition check: has the BBS's definition file changed
    // since the last import?
    std::function<bool(run_services&)> file_areas_changed;
    std::function<bool(run_services&)> msg_areas_changed;
    // True when the import was done (the stamps of the definitions taken).
    std::function<bool(run_services&)> import_file_areas;
    std::function<bool(run_services&)> import_msg_areas;
    std::function<void(run_services&)> write_okfile;
    std::function<void(run_services&, int mode)> lists;            // 0 start, 2 finish
    // The pass over one area with its FILEAREA.ZEB record.
    std::function<void(run_services&, int area, const record& rec)> file_area_pass;
    std::function<void(run_services&)> bulletins;
    std::function<void(run_services&)> maintenance;
    std::function<void(run_services&)> dated_archives;
    std::function<void(run_services&)> random_switch;
};

// Runs the whole pass and returns the exit code (0, or 2 for a missing or
// wrong-version CONFIG.ZEB).
int run_zeb(host::system& host, command_line& line, const run_steps& steps, host::console& screen);

// The three help pages: on a terminal drawn on the console with a key press
// between pages; otherwise printed as plain lines.
void show_help(status_console& con);
// The whole help as plain text on standard output, for --help: the option
// words and what a Linux user needs beside them (environment, area lists,
// exit status). Waits for nothing, also on a terminal.
void print_help_text();

}  // namespace zeb
