// The activity log: every progress and failure line of a run, stamped with
// date and time, appended to the working log in system_path; failure lines
// ("!" or "?" first) are counted and copied to ERRORS.ZEB. At the run end
// the working log goes to the real log (activity_log_path), optionally as a
// message to the sysop first.
//
// Line format: "%s %s  %s\n" (date in date_format, time "%02d:%02d", text
// with its CR and LF removed). Levels: -1 always, 0 normal, 1 detail; a line
// is written when its level is not above log_level.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "platform/files.h"

namespace zeb {

class run_context;

class activity_log {
public:
    explicit activity_log(const run_context& ctx);
    ~activity_log();
    activity_log(const activity_log&) = delete;
    activity_log& operator=(const activity_log&) = delete;

    date_state dates;
    int32_t failed_operations = 0;

    // Posts a text file to the sysop with the subject ("Run completed",
    // "Errors from last run"); set once message posting is available.
    std::function<bool(const std::string& subject, const std::string& text_file)> post_to_sysop;

    void write(std::string_view text, int level);
    void printf(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    std::string working_log_path() const;   // "%s%s.L$G"
    std::string errors_path() const;        // "%sERRORS.ZEB"

    // Closes the kept-open log files (before they are copied or removed).
    void close_files();

    // While set, warnings for standard error are kept (the status screen
    // would hide them) until flush_warnings prints them.
    bool hold_warnings = false;
    void warn(const std::string& text);
    void flush_warnings();

    const run_context& context() const { return *ctx_; }

private:
    bool append(host::file& f, std::string& open_path, const std::string& path, std::string_view line,
                bool warn);
    const run_context* ctx_;
    host::file working_;
    std::string working_open_path_;
    host::file errors_;
    std::string errors_open_path_;
    bool warned_working_ = false;
    std::vector<std::string> held_warnings_;
};

inline void write_log(activity_log& log, std::string_view text, int level) { log.write(text, level); }

// Removes a file of the run's own (a temporary file, a statistics file
// that has been read). One that stays although it was there is a failure
// with its line, "! %sUnable to delete '%s' - (%s)" (the tag, "[ALLNEW] "
// say, may be empty), since a later run or step would take it for new.
// True when the file is gone.
bool remove_run_file(activity_log& log, const std::string& path, const char* tag = "");

// The run end: the optional "Run completed" post, the working log appended
// to the real log and removed (kept for the next run when the real log does
// not open), the optional "Errors from last run" post and the removal of
// ERRORS.ZEB and TMPUSERS.ZEB. The log is closed by then: a file that does
// not go is told on standard error (a working log that stays is emptied).
void finish_run(activity_log& log);

}  // namespace zeb
