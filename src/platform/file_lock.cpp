#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/file_steps.h"

namespace platform {

using internal::Fail;

namespace {

int OpenRetried(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The lock file, made if need be, never through a link. Flock needs no
// write access, so one that may only be read still locks. st: what it is.
IoResult OpenLockFile(const std::string& path, int& fd, struct stat& st) {
    fd = OpenRetried(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    int error = errno;
    if (fd < 0 && error == EACCES) {
        fd = OpenRetried(path, O_RDONLY | O_NOFOLLOW);
        if (fd < 0 && errno != ENOENT) error = errno;  // else: it could not be made
    }
    if (fd < 0) return Fail(error, FileStep::Create);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        return IoResult{ioerror::AccessDenied, FileStep::Create, 0};
    }
    return {};
}

// A guarded file as it is, links followed; -1 when it is not there as a
// plain file that can be read (the load and the save report that). st:
// what it is.
int OpenGuardedFile(const std::string& path, struct stat& st) {
    int fd = OpenRetried(path, O_RDONLY);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// What the target names, open; -1 and no failure for a guarded file that is
// not there; st: what it opened.
IoResult OpenTarget(const LockTarget& target, int& fd, struct stat& st) {
    if (target.lockFile) return OpenLockFile(target.hostPath, fd, st);
    fd = OpenGuardedFile(target.hostPath, st);
    return {};
}

// The system's table of locks. One read gives at most a page of it in one
// piece, and the table may change between two reads, so an entry can be
// missed when it is longer than that: the caller looks more than once.
std::string ReadLockTable() {
    std::string table;
    int fd = OpenRetried("/proc/locks", O_RDONLY);
    if (fd < 0) return table;
    // A line of some 60 bytes for each lock.
    constexpr std::size_t Piece = 1 << 16, Most = 4 * 1024 * 1024;
    while (table.size() < Most) {
        const std::size_t have = table.size();
        table.resize(have + Piece);
        ssize_t n = ::read(fd, table.data() + have, Piece);
        table.resize(have + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    ::close(fd);
    return table;
}

// "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF" names the holder of the
// file " 08:02:131 "; a line with "->" is a process waiting, not the holder.
long HolderInTable(const std::string& table, const std::string& file) {
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        const std::string line = table.substr(start, end - start);
        start = end + 1;
        if (line.find("FLOCK") == std::string::npos || line.find("->") != std::string::npos) {
            continue;
        }
        std::size_t at = line.find(file);
        if (at == std::string::npos) continue;
        std::size_t pidEnd = line.find_last_not_of(' ', at);
        std::size_t pidStart = line.find_last_of(' ', pidEnd);
        long pid = std::strtol(line.c_str() + pidStart + 1, nullptr, 10);
        if (pid > 0) return pid;
    }
    return 0;
}

// The process that holds the flock on the open file, which the table of
// locks names by the file's device and inode. A lock file of an older copy
// that wrote its process id into the file is read as well.
long HolderOf(int fd, bool lockFile) {
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        char file[64];
        std::snprintf(file, sizeof file, " %02x:%02x:%llu ", ::major(st.st_dev), ::minor(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino));
        for (int look = 0; look < 3; ++look) {
            if (long pid = HolderInTable(ReadLockTable(), file)) return pid;
        }
    }
    if (!lockFile) return 0;
    char text[24] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    long holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    return holder < 0 ? 0 : holder;
}

}  // namespace

FileLock::~FileLock() {
    Release();
}

void FileLock::Release() {
    // Closing the only descriptor of each file ends its lock.
    for (const Part& part : parts_) ::close(part.fd);
    parts_.clear();
}

const FileLock::Part* FileLock::Find(const std::vector<Part>& parts, const Part& part) {
    for (const Part& p : parts) {
        if (p.device == part.device && p.inode == part.inode) return &p;
    }
    return nullptr;
}

int FileLock::Descriptor(const FileIdentity& file) const {
    if (!file.exists) return -1;
    const Part* part = Find(parts_, Part{-1, file.device, file.inode});
    return part ? part->fd : -1;
}

IoResult FileLock::Acquire(const std::string& lockFile, bool& taken, long& holder) {
    return Acquire({LockTarget{lockFile, true}}, taken, holder);
}

IoResult FileLock::Acquire(const std::vector<LockTarget>& targets, bool& taken, long& holder,
                           std::vector<FileIdentity>* opened) {
    taken = false;
    holder = 0;
    if (opened) opened->assign(targets.size(), FileIdentity{});
    std::vector<Part> next;
    // What this call opened goes again when it does not succeed; what was
    // held before stays held.
    const auto giveUp = [&] {
        for (const Part& part : next) {
            if (!Find(parts_, part)) ::close(part.fd);
        }
    };
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const LockTarget& target = targets[t];
        int fd = -1;
        struct stat st {};
        if (IoResult r = OpenTarget(target, fd, st); r.Failed()) {
            giveUp();
            return r;
        }
        if (fd < 0) continue;
        if (opened) (*opened)[t] = IdentityOfStat(st);
        Part part{fd, static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino)};
        // A second flock on a file this process has locked would meet its
        // own lock: the one already held is the lock.
        const Part* held = Find(parts_, part);
        if (held || Find(next, part)) {
            ::close(fd);
            if (held && !Find(next, part)) next.push_back(*held);
            continue;
        }
        const int e = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
        if (e == 0) {
            next.push_back(part);
            continue;
        }
        if (e == EWOULDBLOCK) holder = HolderOf(fd, target.lockFile);
        ::close(fd);
        // A file system that locks only files open for writing (NFS) leaves
        // the pair to the lock file.
        if (e != EWOULDBLOCK && !target.lockFile) continue;
        giveUp();
        return e == EWOULDBLOCK ? IoResult{} : Fail(e, FileStep::Open);
    }
    for (const Part& held : parts_) {
        if (!Find(next, held)) ::close(held.fd);
    }
    parts_ = std::move(next);
    taken = true;
    return {};
}

}  // namespace platform
