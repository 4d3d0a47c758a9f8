// The run-wide objects every step of a run works with: the configuration
// (and through it the host object), the activity log, the status console and
// the command line. The driver makes them once per run; subsystems receive
// them by reference.
#pragma once

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/options.h"
#include "core/status_console.h"

#include <functional>
#include <string>

namespace zeb {

struct run_services {
    run_context& ctx;
    activity_log& log;
    status_console& console;
    command_line& line;
    // The signal (SIGINT, SIGTERM) that ends the run at its next safe point;
    // 0 while the run goes on.
    int stopped_by = 0;
    // The sysop's alert for a virus that scanner 0 to 4 found in the
    // archive; set when message posting is part of the program.
    std::function<void(int scanner, const std::string& archive_path)> virus_alert = nullptr;

    host::system& host() { return ctx.host; }
};

}  // namespace zeb
