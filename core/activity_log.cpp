// Writing the activity log and ending the run's logs.
#include "core/activity_log.h"

#include <cstdarg>
#include <cstdio>

#include "core/config_store.h"
#include "platform/dos_path.h"
#include "platform/text_file.h"

namespace zeb {

activity_log::activity_log(const run_context& ctx) : dates(make_date_state(ctx.host)), ctx_(&ctx) {}

activity_log::~activity_log() { close_files(); }

void activity_log::close_files() {
    working_.close();
    working_open_path_.clear();
    errors_.close();
    errors_open_path_.clear();
}

std::string activity_log::working_log_path() const {
    // The file name of activity_log_path without its directory and extension.
    std::string log_path = ctx_->text(config_f::activity_log_path);
    size_t slash = log_path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? log_path : log_path.substr(slash + 1);
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return ctx_->text(config_f::system_path) + name + ".L$G";
}

std::string activity_log::errors_path() const { return ctx_->text(config_f::system_path) + "ERRORS.ZEB"; }

bool activity_log::append(host::file& f, std::string& open_path, const std::string& path, std::string_view line,
                          bool warn) {
    if (!f || open_path != path) {
        f.close();
        open_path.clear();
        std::string why;
        f = host::file::open(ctx_->host, path, host::open_mode::append, host::share_mode::shared, &why);
        if (!f) {
            if (warn && !warned_working_) {
                warned_working_ = true;
                this->warn(host::format("zeb: cannot open the working log '%s' (%s); log lines are lost",
                                        path.c_str(), why.c_str()));
            }
            return false;
        }
        open_path = path;
    }
    // One write per line, so another program reading the log sees whole
    // lines as soon as they are written.
    if (f.write(line) && f.flush()) return true;
    if (warn && !warned_working_) {
        warned_working_ = true;
        this->warn(host::format("zeb: writing the working log '%s' failed (%s); log lines are lost", path.c_str(),
                                f.reason().c_str()));
    }
    // The next line tries a fresh open: a failure may have been passing.
    f.close();
    open_path.clear();
    return false;
}

void activity_log::warn(const std::string& text) {
    if (hold_warnings) held_warnings_.push_back(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
}

void activity_log::flush_warnings() {
    for (const std::string& w : held_warnings_) std::fprintf(stderr, "%s\n", w.c_str());
    held_warnings_.clear();
}

void activity_log::write(std::string_view text, int level) {
    if (text.empty()) return;
    // Without a configuration there is no log to write to (the working log
    // would be a nameless ".L$G" in whatever directory zeb was started in).
    if (ctx_->text(config_f::activity_log_path).empty() && ctx_->text(config_f::system_path).empty()) return;
    int log_level = int16_t(ctx_->number(config_f::log_level));
    if (level > log_level) return;

    std::string line = date_text(ctx_->host, int16_t(ctx_->number(config_f::date_format)));
    line += ' ';
    line += time_text(ctx_->host);
    line += "  ";
    for (char c : text)
        if (c != '\r' && c != '\n') line += c;
    line += "\r\n";

    bool failure = text[0] == '?' || text[0] == '!';
    // A failure counts even when its line cannot be written: the summary's
    // count must not say that all went well.
    if (failure) ++failed_operations;
    if (!append(working_, working_open_path_, working_log_path(), line, true)) return;
    if (failure) append(errors_, errors_open_path_, errors_path(), line, false);
}

void activity_log::printf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = host::vformat(format, args);
    va_end(args);
    write(text, level);
}

bool remove_run_file(activity_log& log, const std::string& path, const char* tag) {
    host::system& host = log.context().host;
    std::string why;
    if (host::remove_file(host, path, &why) || !host::file_exists(host, path)) return true;
    log.printf(-1, "! %sUnable to delete '%s' - (%s)", tag, path.c_str(), why.c_str());
    return false;
}

namespace {

// Takes a file back to the length it had (a shorter file fits on any disk).
bool cut_back(host::system& host, const std::string& path, int64_t length) {
    host::file f = host::file::open(host, path, host::open_mode::update, host::share_mode::deny_write);
    return f && f.truncate(length) && f.close();
}

// The run's end removes its own files with the log already closed: one
// that stays is told on standard error. A file that may stay empty (the
// working log: the next run appends to it) is emptied instead.
void remove_at_end(activity_log& log, const std::string& path, const char* what, bool may_empty) {
    host::system& host = log.context().host;
    std::string why;
    if (host::remove_file(host, path, &why) || !host::file_exists(host, path)) return;
    if (may_empty && cut_back(host, path, 0)) return;
    log.warn(host::format("zeb: cannot delete %s '%s' (%s)", what, path.c_str(), why.c_str()));
}

}  // namespace

void finish_run(activity_log& log) {
    const run_context& ctx = log.context();
    std::string working = log.working_log_path();
    log.close_files();

    if (ctx.number(config_f::post_run_completed) && log.post_to_sysop) {
        log.post_to_sysop("Run completed", working);
        log.close_files();
    }

    host::text_reader in = host::text_reader::open(ctx.host, working, host::share_mode::shared);
    if (in) {
        std::string real_path = ctx.text(config_f::activity_log_path);
        std::string why;
        host::file real = host::file::open(ctx.host, real_path, host::open_mode::append, host::share_mode::deny_write, &why);
        if (real) {
            int64_t before = real.size();
            host::text_writer out(&real);
            std::string piece;
            bool ok = before >= 0;
            while (ok && in.gets(piece, 200)) ok = out.write(piece);
            ok = ok && out.write("\n") && out.close();
            if (!ok) why = real.reason();
            ok = real.close() && ok;
            if (!ok && why.empty()) why = real.reason();
            bool read_whole = !in.failed();
            in.close();
            if (ok && read_whole) {
                // One that stayed whole would be appended again by the next run.
                remove_at_end(log, working, "the working log", true);
            } else {
                // The working log stays and the next run appends it again; a
                // part of it in the real log would then be there twice, so
                // the real log goes back to what it was.
                if (ok) why = "reading '" + working + "' failed: " + in.reason();
                if (before >= 0) cut_back(ctx.host, real_path, before);
                std::fprintf(stderr, "zeb: writing the activity log '%s' failed (%s); the run's log stays in '%s'\n",
                             real_path.c_str(), why.c_str(), working.c_str());
            }
        } else {
            // Never lose the run's log: it stays and the next run appends to it.
            in.close();
            std::fprintf(stderr, "zeb: cannot open the activity log '%s' (%s); the run's log stays in '%s'\n",
                         real_path.c_str(), why.c_str(), working.c_str());
        }
    }

    std::string errors = log.errors_path();
    if (host::file_exists(ctx.host, errors)) {
        if (ctx.number(config_f::post_error_report) && log.post_to_sysop) {
            log.post_to_sysop("Errors from last run", errors);
            log.close_files();
        }
        // Left behind, the next run's report would repeat these errors.
        remove_at_end(log, errors, "the error report", false);
    }
    // The user index is rebuilt by every run that needs it, and a run whose
    // user step wrote none removes a stale one first.
    remove_at_end(log, ctx.text(config_f::system_path) + "TMPUSERS.ZEB", "the user index", false);
}

}  // namespace zeb
