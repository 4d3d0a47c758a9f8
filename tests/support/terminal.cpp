/*
 * Runs a program as the child of a new pseudo-terminal and plays the user at its keyboard. One
 * loop gathers the output and types a space as each expected prompt turns up, in order. One
 * deadline, fixed after the fork, covers both the reading and the wait for the exit; a program
 * still running then is killed and reaped.
 */
#include "tests/support/terminal.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace zeb::test {

terminal_result run_on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& prompts,
                                int seconds) {
    terminal_result r;
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return r;
    if (pid == 0) {
        for (char d = 'A'; d <= 'Z'; ++d) unsetenv((std::string("ZEB_DRIVE_") + d).c_str());
        unsetenv("ZEB");
        setenv("TERM", "xterm", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails; 127 is what a shell reports for a command it cannot run.
        _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    size_t searched = 0;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        struct pollfd p = {master, POLLIN, 0};
        int ready = poll(&p, 1, int(left.count()));
        // An interrupted poll is tried again, with the time left worked out afresh.
        if (ready < 0) continue;
        if (ready == 0) break;
        char buf[4096];
        ssize_t got = read(master, buf, sizeof buf);
        if (got <= 0) break;   // EIO: the program and its terminal are gone
        r.output.append(buf, size_t(got));
        // The search starts after the output seen at the last match, so the same text can be
        // listed twice and must appear twice. A prompt split over two reads is still found,
        // because the start moves only on a match.
        if (size_t(r.keys_sent) < prompts.size() && r.output.find(prompts[size_t(r.keys_sent)], searched) !=
                                                        std::string::npos) {
            searched = r.output.size();
            if (write(master, " ", 1) == 1) ++r.keys_sent;
        }
    }
    // The terminal closes as the program ends; its exit follows soon after.
    int status = 0;
    // waitpid comes before the clock check, so a program that has already ended is reaped even
    // when the deadline has passed.
    while (!(r.finished = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    if (!r.finished) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    // A program killed at the deadline by SIGKILL, signal 9, gives 137.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace zeb::test
