// Starting programs: from an argument vector, without a shell, waiting for
// the end. The external program runner of the archive pass builds on this;
// the tests use it to run the zeb binary end to end.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zeb::host {

struct process_result {
    bool started = false;
    int exit_code = -1;        // the program's exit code, or 128 + signal
    std::string output;        // standard output, when captured
    std::string errors;        // standard error, when captured
    std::string error;         // why it did not start
};

struct process_options {
    std::string directory;                        // host directory to start in; empty = ours
    std::map<std::string, std::string> set_env;   // added to or replacing our environment
    std::vector<std::string> unset_env;
    bool capture = true;                          // capture stdout and stderr
    std::string input;                            // fed to standard input when capturing
    // The host directories (each with all below it) that the program may
    // change, for the host object's cache; empty: any directory at all.
    std::vector<std::string> changes;
    // Single files (host paths) that the program makes, replaces or
    // removes, leaving the rest of their directory as it was once it ends
    // well: only their own entries are read again after an exit code of 0;
    // after any other end their whole directories are.
    std::vector<std::string> entries;
    // The file to run, when it is known already; argv[0] stays the
    // program's name.
    std::string executable;
};

// Runs argv[0] (searched on PATH when it holds no "/") and waits for it.
process_result run_process(const std::vector<std::string>& argv, const process_options& options = {});

// What this process writes to standard error while the object lives, taken
// aside instead (tests that run the program in-process read its warnings).
class stderr_capture {
public:
    stderr_capture();
    ~stderr_capture();
    stderr_capture(const stderr_capture&) = delete;
    stderr_capture& operator=(const stderr_capture&) = delete;
    std::string text();   // what was written so far

private:
    int saved_ = -1;
    std::FILE* sink_ = nullptr;
};

struct system;
// The same for a program of the run: started in the host object's current
// directory unless the options name one; the host's directory cache is
// forgotten afterwards, since the child may have changed any directory
// (only the listings of `changes` and below when the options name them).
process_result run_process(system& sys, const std::vector<std::string>& argv, process_options options = {});

}  // namespace zeb::host
