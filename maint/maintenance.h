// Scheduled maintenance: the records of MAINT.ZEB say when a list of the
// sysop's programs is due (every day, on a weekday, on a day of the month,
// or every so many days), and the step runs each program of a due list in
// its own directory, one after the other.
//
// MAINT.ZEB: 107-byte records (core/record_schemas.h): kind, interval_days,
// weekday, month_day, last_run (day number of the last interval run, the
// one thing written back), list_file, active, deleted.
//
// A list file is plain text, one program a line: a directory (a DOS name,
// or a host directory beginning with "/"), the program's name and the rest
// of the line as its arguments, separated by blanks or tabs. Empty lines and
// lines beginning with ";" are left out; a line holds at most 298
// characters (a longer one arrives in pieces).
#pragma once

#include <string>
#include <string_view>

#include "core/run_services.h"

namespace zeb {

struct maintenance_line {
    std::string directory;
    std::string program;
    std::string arguments;
};

// One line (or piece) of a list file; false for a line that names no
// program (empty, a comment).
bool parse_maintenance_line(std::string_view text, maintenance_line& out);

// The directory and the program joined as the log shows them and the
// runner is given them: "%s\%s", or with "/" for a host directory.
std::string maintenance_program_path(const maintenance_line& line);

// Goes through MAINT.ZEB and runs every due list. With option words on the
// command line a record runs when the word of its kind is given (its
// schedule is not looked at and last_run stays); without any the schedule
// decides, and a due interval record has last_run set to today and written
// back before its programs run.
void maintenance_step(run_services& run);

}  // namespace zeb
