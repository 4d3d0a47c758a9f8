// A second process that holds a lock on a file, for tests of the message
// base conventions: a one-byte range lock, or a write lock over the whole
// file (as a program that opened it exclusively). The holder keeps it until
// release(), or, when a watch file is named, until that file appears (after
// `linger_ms`), which tells whether the poster asked it to let go.
#pragma once

#include <filesystem>
#include <string>

namespace zeb::test {

class lock_holder {
public:
    // start < 0: the whole file. Returns once the lock is held.
    lock_holder(const std::filesystem::path& file, long long start, long long length,
                const std::filesystem::path& watch = {}, int linger_ms = 0);
    ~lock_holder();
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;

    // Ends the holder; true when it saw the watch file appear.
    bool release();
    bool held() const { return held_; }

private:
    int pid_ = -1;
    int release_fd_ = -1;
    bool held_ = false;
    bool released_ = false;
    bool saw_watch_ = false;
};

}  // namespace zeb::test
