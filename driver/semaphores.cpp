// Creating and removing the semaphore files of SEMAPHOR.CTL.
#include "driver/semaphores.h"

#include "core/activity_log.h"
#include "core/config_store.h"
#include "core/text_util.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace zeb {

namespace {

// Each line: cut at the line break, blanks and tabs trimmed, one trailing
// backslash removed.
std::string prepare(std::string line) {
    cut_line_break(line);
    trim_leading(line);
    trim_trailing(line);
    remove_backslash(line);
    return line;
}

template <typename Action>
void for_each_semaphore(const run_context& ctx, activity_log& log, const char* tag, const char* verb, Action act) {
    std::string list = ctx.text(config_f::system_path) + "SEMAPHOR.CTL";
    host::text_reader in = host::text_reader::open(ctx.host, list, host::share_mode::deny_write);
    if (!in) return;
    log.printf(0, "[%s] Processing '%s'", tag, list.c_str());
    std::string piece;
    // Lines of up to 253 characters, as the list was always read.
    while (in.gets(piece, 254)) {
        std::string path = prepare(piece);
        log.printf(1, "[%s] %s semaphore '%s'", tag, verb, path.c_str());
        if (!path.empty()) act(path);
    }
}

}  // namespace

// A flag that cannot be made or removed is passed over: the flags are a
// courtesy to the BBS and the mailer, and the run's work does not depend on
// them.
void create_semaphores(const run_context& ctx, activity_log& log) {
    for_each_semaphore(ctx, log, "STARTUP", "Creating", [&ctx](const std::string& path) {
        (void)host::file::open(ctx.host, path, host::open_mode::write, host::share_mode::shared).close();
    });
}

void remove_semaphores(const run_context& ctx, activity_log& log) {
    for_each_semaphore(ctx, log, "SHUTDOWN", "Removing",
                       [&ctx](const std::string& path) { (void)host::remove_file(ctx.host, path); });
}

}  // namespace zeb
