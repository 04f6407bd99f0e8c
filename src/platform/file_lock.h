// The one-writer lock between processes: an exclusive advisory lock (flock)
// on a lock file and on the files it guards, so that every name that reaches
// those files (a second folder, a hard link, a symbolic link) meets the same
// lock. It is held until Release or the end of the process, so a crash never
// leaves a stale lock, and nothing is written into any file.
#pragma once

#include <string>
#include <vector>

#include "platform/file_read_write.h"
#include "platform/io_errors.h"

namespace platform {

// One file a lock is taken on. A lock file is made if need be and must be a
// plain file reached by its own name: a directory, a FIFO, a symbolic link or
// a file that cannot be opened at all is a lock that cannot be taken. A
// guarded file is locked as it is, links followed, whenever it is there and
// can be read: its lock is shared by all its names.
struct LockTarget {
    std::string hostPath;
    bool lockFile = true;
};

class FileLock {
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on every target without waiting, or on none. When
    // another process holds any of them, taken is false and holder is that
    // process's id (0 when the system does not say). A file this lock holds
    // already is kept; whatever else it held is let go once the new set is
    // taken, and kept when it is refused or fails.
    // opened: what was opened of each target, as the lock found it (nothing
    // there for a guarded file that is not there as a plain file).
    IoResult Acquire(const std::vector<LockTarget>& targets, bool& taken, long& holder,
                     std::vector<FileIdentity>* opened = nullptr);
    // The same for one lock file.
    IoResult Acquire(const std::string& lockFile, bool& taken, long& holder);
    void Release();
    bool Held() const { return !parts_.empty(); }
    // The descriptor this lock holds open on that file (its device and
    // inode), or -1: a reader may read the file through it instead of
    // opening its name again. It stays the lock's.
    int Descriptor(const FileIdentity& file) const;

  private:
    struct Part {
        int fd = -1;
        unsigned long long device = 0, inode = 0;
    };
    static const Part* Find(const std::vector<Part>& parts, const Part& part);

    std::vector<Part> parts_;
};

}  // namespace platform
