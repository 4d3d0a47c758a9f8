// Running a program of this build on a pseudo-terminal, so that its
// standard input and output are a terminal as when a sysop starts it by
// hand: what it paints, whether it waits for keys, how it ends.
#pragma once

#include <string>
#include <vector>

namespace zeb::test {

struct terminal_result {
    bool finished = false;   // ended before the deadline (else it was killed)
    int exit_code = -1;      // exit code, or 128 + signal
    std::string output;      // everything written to the terminal
    int keys_sent = 0;
};

// Runs argv (argv[0] a path) on a new terminal with ZEB and the drive
// variables unset. Whenever the output holds a further one of `prompts`,
// one key is typed; the program is killed when it has not ended
// `seconds` after its start.
terminal_result run_on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& prompts = {},
                                int seconds = 20);

}  // namespace zeb::test
