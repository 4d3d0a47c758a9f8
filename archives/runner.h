// The one way the run starts an external program: archivers, virus
// scanners, the command interpreter and the programs of the maintenance
// lists. The runner shows the command on the status console, starts the
// program with an argument vector (no shell sees the arguments), waits for
// it, logs a failure to start and, when asked, a non-zero exit code, and
// hands the exit code back; what a code means is the caller's business.
//
// The child starts in the host directory of the run's current DOS
// directory. Its standard output and error are taken aside so that the
// archivers' chatter does not scribble over the status screen.
#pragma once

#include <string>
#include <vector>

#include "core/run_services.h"

namespace zeb {

// The command interpreter: COMSPEC, or "\COMMAND.COM" when it is unset or
// empty, upper-cased as the DOS program kept it. On a Linux host the
// interpreter that actually runs is COMSPEC as written, or /bin/sh when
// there is none (see run_interpreter).
std::string interpreter_path();

struct program_run {
    std::string program;                 // host path, or a name looked up on PATH
    std::vector<std::string> arguments;  // one element per argument, passed as they are
    std::string input_file;              // host path fed to standard input; empty: none
    // The host directories (and what lies below them) the program may
    // change; empty: any. The run's directory cache forgets only these.
    std::vector<std::string> changes;
    // Single files it makes or replaces (as process_options::entries).
    std::vector<std::string> entries;
};

// The text "program arg arg ..." as the log and the console show it.
std::string command_text(const program_run& call);

// Starts the program and waits. Result: its exit code; -1 when it cannot be
// started ("! Error executing '%s' - (%s)"); 1 for an empty program name
// (nothing started, nothing logged). With report_errorlevel a code above 0
// is logged as " - %s returned errorlevel %d on [%s %s]", except code 1 of
// the command interpreter.
int run_program(run_services& run, const program_run& call, bool report_errorlevel);

// A program of a maintenance list and its arguments, run as one command
// line of the command interpreter (COMSPEC with /c, or /bin/sh -c). When
// the name is a file of its directory (any case; without an extension also
// NAME.SH, NAME.EXE or NAME.COM), the line starts with that file's host
// path, so that the DOS habit of running a program of the current directory
// keeps working; any other name is the interpreter's to find. Errorlevels
// are reported.
int run_maintenance_program(run_services& run, const std::string& program, const std::string& arguments);

// Makes the drive and directory of a DOS path current, or a host directory
// (a path that begins with "/"); nothing for an empty path or a DOS path
// without a drive letter. Failures are ignored.
void change_to_directory(run_services& run, const std::string& path);

}  // namespace zeb
