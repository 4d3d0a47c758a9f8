// The lock holder as a forked child: OFD locks, as the host layer takes
// them, so that the lock belongs to another open file description.
#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zeb::test {

// The child locks through its own open of the file and sends one byte over the ready pipe, 1 for
// locked and 0 for refused. The parent blocks on that byte, so held() is settled when the
// constructor returns.
lock_holder::lock_holder(const std::filesystem::path& file, long long start, long long length,
                         const std::filesystem::path& watch, int linger_ms) {
    int ready[2], stop[2];
    if (pipe(ready) != 0) return;
    if (pipe(stop) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(stop[1]);
        int fd = open(file.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // A negative start gives offset 0 and length 0, and a zero length reaches to the end of
        // the file however far it grows.
        fl.l_start = start < 0 ? 0 : start;
        fl.l_len = start < 0 ? 0 : length;
        char ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        int saw = 0;
        for (;;) {
            struct pollfd p {stop[0], POLLIN, 0};
            // No byte is ever written to this pipe: release() closes the write end, and the
            // hang-up makes poll return above 0. Otherwise the 10 ms timeout paces the look for
            // the watch file.
            if (poll(&p, 1, 10) > 0) break;
            if (!watch.empty() && access(watch.c_str(), F_OK) == 0) {
                saw = 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
                break;
            }
        }
        _exit(saw);
    }
    close(ready[1]);
    close(stop[0]);
    pid_ = pid;
    release_fd_ = stop[1];
    char ok = 0;
    // A child that dies before reporting leaves end of file here, so held_ stays false. That
    // depends on the parent having closed its own write end first.
    held_ = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
}

bool lock_holder::release() {
    if (released_ || pid_ <= 0) return saw_watch_;
    released_ = true;
    close(release_fd_);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) saw_watch_ = WEXITSTATUS(status) == 1;
    return saw_watch_;
}

lock_holder::~lock_holder() { (void)release(); }

}  // namespace zeb::test
