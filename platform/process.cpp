// Running a program and collecting its output.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/files_internal.h"

extern char** environ;

namespace zeb::host {

namespace {

// Starts from our own environment and leaves out each variable that the options set or unset, then
// appends the set ones. Dropping the old entry first keeps a name from appearing twice: with
// PATH=/a set over an inherited PATH=/b, just the former is handed on. A name in both lists ends
// up set, since set_env is added last.
std::vector<std::string> build_environment(const process_options& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool drop = options.set_env.count(key) > 0;
        for (const std::string& u : options.unset_env)
            if (u == key) drop = true;
        if (!drop) env.push_back(entry);
    }
    for (const auto& [k, v] : options.set_env) env.push_back(k + "=" + v);
    return env;
}

// The file that a search of PATH finds for a program name, as the start
// of a program by name searches it: the first executable file of the
// directories in their order. Empty when it is not found, or when a
// directory before it is relative (it would be taken from the child's own
// directory): the start then searches for itself.
std::string program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view dirs = path;
    while (true) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        // An empty element, as in "/bin::/opt", means the current directory to a PATH search, so
        // it ends the search here just as a relative one does.
        if (dir.empty() || dir[0] != '/') return {};
        std::string file = std::string(dir) + (dir.back() == '/' ? "" : "/") + name;
        struct stat st;
        // A directory can pass the X_OK test too, so the file must also be a regular one; stat
        // follows links, so a link to a program counts.
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return file;
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

}  // namespace

// Spawns the child, feeds its input and drains both its outputs from one poll loop, then reaps it.
// When the start fails, `started` stays false, `error` holds the reason and exit_code keeps its
// -1.
process_result run_process(const std::vector<std::string>& argv, const process_options& options) {
    process_result result;
    if (argv.empty()) {
        result.error = "no program";
        return result;
    }
    std::vector<std::string> env_strings = build_environment(options);
    std::vector<char*> env;
    // The array holds pointers into env_strings, which must therefore stay alive and unchanged
    // until the spawn call has returned. The same goes for args and cargs below.
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> cargs;
    for (std::string& s : args) cargs.push_back(s.data());
    cargs.push_back(nullptr);

    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.capture) {
        // Close-on-exec keeps the pipe ends themselves out of the child, which gets just the
        // copies made by dup2 on 0, 1 and 2. If it inherited the write end of its own input, it
        // would never see the end of that input.
        if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(in_pipe, O_CLOEXEC) != 0) {
            result.error = std::strerror(errno);
            return result;
        }
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    }
    if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());

    pid_t pid = 0;
    // A known executable is run as it is, while argv[0] still goes along as the program's name.
    // Otherwise a bare name such as "unzip" is searched on PATH, and a name with a slash is taken
    // as a path.
    int rc = !options.executable.empty()
                 ? posix_spawn(&pid, options.executable.c_str(), &actions, nullptr, cargs.data(), env.data())
             : argv[0].find('/') == std::string::npos
                 ? posix_spawnp(&pid, cargs[0], &actions, nullptr, cargs.data(), env.data())
                 : posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here as well: while this process still held a write end of
    // an output pipe, read would never report its end and the loop below would not finish.
    if (options.capture) {
        close(out_pipe[1]);
        close(err_pipe[1]);
        close(in_pipe[0]);
    }
    // posix_spawn returns the error number instead of setting errno, so the text is made from rc.
    if (rc != 0) {
        result.error = std::strerror(rc);
        if (options.capture) {
            close(out_pipe[0]);
            close(err_pipe[0]);
            close(in_pipe[1]);
        }
        return result;
    }
    result.started = true;

    if (options.capture) {
        size_t written = 0;
        // With nothing to feed, the pipe is closed at once, so that a child reading its input gets
        // the end of file instead of waiting.
        if (options.input.empty()) {
            close(in_pipe[1]);
            in_pipe[1] = -1;
        }
        pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
        // Counts the two output pipes only. Input not yet written does not keep the loop going
        // once both outputs are closed.
        int open_count = 2;
        char buf[65536];
        while (open_count > 0) {
            // Once the input pipe is closed its entry is left out of the poll, because fds[2]
            // still holds the old descriptor number.
            if (poll(fds, in_pipe[1] >= 0 ? 3 : 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                // A hang-up is answered with a read too: bytes may still be in the pipe, and only
                // a read that returns 0 shows that they are used up.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) (i == 0 ? result.output : result.errors).append(buf, size_t(n));
                else {
                    close(fds[i].fd);
                    // poll passes over a negative descriptor, so the other output can go on alone
                    // in its own slot.
                    fds[i].fd = -1;
                    --open_count;
                }
            }
            if (in_pipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
                ssize_t n = write(in_pipe[1], options.input.data() + written, options.input.size() - written);
                if (n > 0) written += size_t(n);
                // Closing after the last byte is what tells the child that its input is complete.
                if (n <= 0 || written == options.input.size()) {
                    close(in_pipe[1]);
                    in_pipe[1] = -1;
                }
            }
        }
        if (in_pipe[1] >= 0) close(in_pipe[1]);
    }

    int status = 0;
    // A signal can break off the wait; without another try, status would stay 0 and read as an
    // exit code of 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal is reported as a shell does it: SIGTERM, 15, gives 143.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
    return result;
}

// Wraps the plain start above with what the run knows: its current directory, the programs already
// found, and the directory cache to be corrected afterwards. The options are taken by value
// because directory and executable are filled in here.
process_result run_process(system& sys, const std::vector<std::string>& argv, process_options options) {
    if (options.directory.empty()) options.directory = current_directory(sys).host;
    if (sys.dry) {
        // Not started: the run goes on as if the program had done its work
        // and ended well, and the report names it.
        sys.dry->commands.push_back({options.directory, argv});
        process_result noted;
        noted.started = true;
        noted.exit_code = 0;
        return noted;
    }
    // A program started by name is looked up on PATH once for the run,
    // where each start tried every directory before its own.
    const bool by_name = !argv.empty() && !argv[0].empty() && argv[0].find('/') == std::string::npos;
    if (by_name && options.executable.empty()) {
        const char* path = std::getenv("PATH");
        // The remembered places hold for one value of PATH only; a changed PATH empties them
        // before the lookup.
        if (!path || sys.found_programs_path != path) {
            sys.found_programs.clear();   // found on another PATH
            sys.found_programs_path = path ? path : "";
        }
        auto found = sys.found_programs.find(argv[0]);
        if (found == sys.found_programs.end()) {
            std::string file = program_on_path(argv[0]);
            // A search without a result is not remembered. The executable then stays empty and the
            // start looks for the name itself.
            if (!file.empty()) found = sys.found_programs.emplace(argv[0], std::move(file)).first;
        }
        if (found != sys.found_programs.end()) options.executable = found->second;
    }
    process_result result = run_process(argv, options);
    // Only a start that failed is tried again, so a program that ran and ended with an error does
    // not run twice.
    if (!result.started && by_name && !options.executable.empty()) {
        // Gone since it was found: searched for again, as the start would.
        sys.found_programs.erase(argv[0]);
        options.executable.clear();
        result = run_process(argv, options);
    }
    if (options.changes.empty()) forget_directory_cache(sys);
    for (const std::string& dir : options.changes) forget_directory_tree(sys, dir);
    // For "/out/a.zip" a good end refreshes that one entry, and any other end forgets "/out" and
    // all below it. For "/a.zip" the last slash is at 0, and the parent is given as "/" instead of
    // an empty string.
    for (const std::string& path : options.entries) {
        if (path.empty() || path[0] != '/') forget_directory_cache(sys);   // no host path: where it went is unknown
        else if (result.started && result.exit_code == 0) refresh_cached_entry(sys, path);
        else forget_directory_tree(sys, path.rfind('/') == 0 ? "/" : path.substr(0, path.rfind('/')));
    }
    return result;
}

stderr_capture::stderr_capture() {
    // Text still buffered from before belongs to the old standard error and must leave before the
    // descriptor is switched.
    std::fflush(stderr);
    sink_ = std::tmpfile();
    if (!sink_) return;
    saved_ = dup(2);
    if (saved_ < 0 || dup2(fileno(sink_), 2) < 0) {
        // When the switch fails, saved_ goes back to -1, which tells the destructor that there is
        // nothing to restore.
        if (saved_ >= 0) close(saved_);
        saved_ = -1;
    }
}

stderr_capture::~stderr_capture() {
    // Flushed while descriptor 2 still leads to the sink, so that captured text does not come out
    // on the real standard error.
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, 2);
        close(saved_);
    }
    if (sink_) std::fclose(sink_);
}

std::string stderr_capture::text() {
    std::string out;
    if (!sink_) return out;
    std::fflush(stderr);
    std::rewind(sink_);
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, sink_)) > 0) out.append(buf, got);
    // Descriptor 2 is a duplicate of the sink's and shares its file position. Without going back
    // to the end, the next warning would overwrite captured text.
    std::fseek(sink_, 0, SEEK_END);
    return out;
}

}  // namespace zeb::host
