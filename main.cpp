// zeb: one unattended maintenance pass over the BBS.
#include <cstdio>
#include <cstring>

#include "driver/dry_run_report.h"
#include "driver/run.h"
#include "platform/console.h"
#include "platform/dry_run.h"
#include "platform/host.h"
#include "platform/stop_signal.h"
#include "program_steps.h"

int main(int argc, char** argv) {
    zeb::command_line line;
    bool dry = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dry-run") == 0) dry = true;
        else line.args.emplace_back(argv[i]);
    }

    if (!line.args.empty()) {
        const std::string& first = line.args[0];
        if (first == "--version") {
            std::printf("ZEB %s\n", zeb::program_version);
            return 0;
        }
        if (first == "--help" || first == "-h") {
            zeb::print_help_text();
            return 0;
        }
    }

    // The one host object of the run: the drive map and ZEB come from the
    // environment here and nowhere else.
    // Ctrl-C and SIGTERM end the run at its next safe point, with its
    // summary and cleanup, instead of wherever they find it.
    zeb::host::catch_stop_signals();
    zeb::host::keep_freed_memory();
    zeb::host::system host;
    zeb::host::read_environment(host);
    const zeb::run_steps steps = zeb::program_run_steps();
    zeb::host::console screen(true);
    if (dry) {
        // The whole run on the real data, with every change kept aside and
        // told at the end.
        std::string why;
        if (!zeb::host::start_dry_run(host, &why)) {
            std::fprintf(stderr, "zeb: cannot start a dry run: %s\n", why.c_str());
            return 2;
        }
    }
    int code = zeb::run_zeb(host, line, steps, screen);
    if (dry) {
        std::fflush(stdout);
        zeb::print_dry_run_report(host, stdout);
        zeb::host::end_dry_run(host);
    }
    return code;
}
