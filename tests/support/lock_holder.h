// Another process that holds a database's lock: a child that takes the lock
// on the file and keeps it until Release or the end of the object.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_lock.h"

namespace testing_support {

class OtherLockHolder {
  public:
    explicit OtherLockHolder(const std::filesystem::path& lockFile) {
        if (pipe(ready_) != 0 || pipe(done_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            platform::FileLock lock;
            bool taken = false;
            long other = 0;
            lock.Acquire(lockFile.string(), taken, other);
            char c = taken ? 'y' : 'n';
            (void)!write(ready_[1], &c, 1);
            (void)!read(done_[0], &c, 1);
            _exit(0);
        }
        char c = 0;
        holding_ = pid_ > 0 && read(ready_[0], &c, 1) == 1 && c == 'y';
    }
    ~OtherLockHolder() {
        Release();
        for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    OtherLockHolder(const OtherLockHolder&) = delete;
    OtherLockHolder& operator=(const OtherLockHolder&) = delete;

    // Whether the child has taken the lock.
    bool Holding() const { return holding_; }
    pid_t Pid() const { return pid_; }

    // Lets the child end, and waits until it has: the lock is free again.
    void Release() {
        if (pid_ <= 0) return;
        (void)!write(done_[1], "x", 1);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        holding_ = false;
    }

  private:
    int ready_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holding_ = false;
};

}  // namespace testing_support
