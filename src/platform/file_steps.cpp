#include "platform/file_steps.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/file_faults.h"

namespace platform::internal {

namespace {
// The pieces one writev hands the system at most (its own bound is 1024).
constexpr int MostPiecesPerWrite = 256;
}  // namespace

IoResult Fail(int error, FileStep step, int file) {
    return IoResult{IoErrorFromErrno(error, step), step, file};
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string BaseName(const std::string& path) {
    std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string DirectoryOf(const std::string& path) {
    std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

int CloseFile(int fd) {
    int injected = FaultFor(FileStep::Close);
    // close() must not be retried on EINTR: the descriptor is gone either way.
    int rc = ::close(fd);
    if (injected) return injected;
    return rc == 0 || errno == EINTR ? 0 : errno;
}

int WriteAll(int fd, std::string_view bytes) {
    return WriteAll(fd, std::span<const std::string_view>(&bytes, 1));
}

int WriteAll(int fd, std::span<const std::string_view> pieces) {
    if (int injected = FaultFor(FileStep::Write)) return injected;
    std::size_t next = 0;     // the first piece not written whole
    std::size_t written = 0;  // how much of it is
    while (next < pieces.size()) {
        struct iovec parts[MostPiecesPerWrite];
        int count = 0;
        for (std::size_t k = next; k < pieces.size() && count < MostPiecesPerWrite; ++k) {
            const std::string_view piece = pieces[k].substr(k == next ? written : 0);
            if (!piece.empty()) parts[count++] = {const_cast<char*>(piece.data()), piece.size()};
        }
        if (count == 0) return 0;
        const ssize_t n = ::writev(fd, parts, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        for (std::size_t left = static_cast<std::size_t>(n); next < pieces.size();) {
            const std::size_t rest = pieces[next].size() - written;
            if (left < rest) {
                written += left;
                break;
            }
            left -= rest;
            ++next;
            written = 0;
        }
    }
    return 0;
}

std::size_t SizeOf(std::span<const std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    return size;
}

namespace {

int FlushNow(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

int Flush(int fd) {
    if (!FlushToDisk()) return 0;
    if (int injected = FaultFor(FileStep::Flush)) return injected;
    return FlushNow(fd);
}

void FlushTogether(const int* fd, int count, int* errors) {
    bool flush[3] = {};
    for (int i = 0; i < count; ++i) {
        errors[i] = FlushToDisk() ? FaultFor(FileStep::Flush) : 0;
        flush[i] = FlushToDisk() && errors[i] == 0;
    }
    // The helpers start with every signal held: a signal is the main thread's.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    std::thread helpers[3];
    for (int i = 1; i < count; ++i) {
        if (!flush[i]) continue;
        try {
            helpers[i] = std::thread([&errors, fd, i] { errors[i] = FlushNow(fd[i]); });
        } catch (const std::system_error&) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    for (int i = 0; i < count; ++i) {
        if (flush[i] && !helpers[i].joinable()) errors[i] = FlushNow(fd[i]);
    }
    for (std::thread& helper : helpers) {
        if (helper.joinable()) helper.join();
    }
}

// A rename or a new name is durable only once its directory is flushed. Some
// file systems cannot flush a directory; that is no reason to fail a save.
void FlushDirectory(const std::string& dir) {
    if (!FlushToDisk()) return;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

// Only a regular file or a character device (a printer, /dev/null) takes
// output; a FIFO, a socket or a directory is refused before anything waits.
bool TakesOutput(const struct stat& st) {
    return S_ISREG(st.st_mode) || S_ISCHR(st.st_mode);
}

// Opens for writing without waiting: a FIFO with no reader fails at once
// instead of blocking, and what is opened must take output. Answers the
// descriptor or -1 with errno set.
int OpenForWriting(const std::string& path, Creation how, int mode) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    flags |= how == Creation::Exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC;
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENXIO) errno = EACCES;  // a FIFO that nobody reads
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !TakesOutput(st)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    // The rest of the writing waits as usual, a device included.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

// Writes one file: create (or truncate), write, flush, close. keepMode, when
// it is not -1, is the permission of the file this one replaces, given
// exactly; a new file gets the usual 0666 less the umask.
IoResult WriteFile(const std::string& path, std::string_view bytes, bool flush, int file,
                   int keepMode, Creation how) {
    int fd = -1;
    IoResult r =
        WriteOpenFile(path, std::span<const std::string_view>(&bytes, 1), file, keepMode, how, fd);
    if (r.Failed()) return r;
    return FlushAndClose(fd, flush, file);
}

IoResult WriteOpenFile(const std::string& path, std::span<const std::string_view> pieces, int file,
                       int keepMode, Creation how, int& fd) {
    fd = -1;
    if (int injected = FaultFor(FileStep::Create)) {
        return Fail(injected, FileStep::Create, file);
    }
    const int opened = OpenForWriting(path, how, 0666);
    if (opened < 0) return Fail(errno, FileStep::Create, file);
    if (keepMode >= 0) (void)::fchmod(opened, static_cast<mode_t>(keepMode));
    if (int e = WriteAll(opened, pieces)) {
        ::close(opened);
        return Fail(e, FileStep::Write, file);
    }
    fd = opened;
    return {};
}

void StartFlush(int fd) {
    if (FlushToDisk()) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

IoResult FlushAndClose(int fd, bool flush, int file) {
    if (flush) {
        if (int e = Flush(fd)) {
            ::close(fd);
            return Fail(e, FileStep::Flush, file);
        }
    }
    if (int e = CloseFile(fd)) return Fail(e, FileStep::Close, file);
    return {};
}

int RenameFile(const std::string& from, const std::string& to) {
    if (int injected = FaultFor(FileStep::Rename)) return injected;
    if (::rename(from.c_str(), to.c_str()) != 0) return errno;
    Trace("rename", from, to);
    return 0;
}

int RemoveFile(const std::string& path) {
    if (int injected = FaultFor(FileStep::Remove)) return injected;
    if (::unlink(path.c_str()) != 0) {
        if (errno != ENOENT) return errno;
        return 0;
    }
    Trace("remove", path);
    return 0;
}

int ModeToKeep(const std::string& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return static_cast<int>(st.st_mode & 07777);
    }
    return -1;
}

// The file a name finally stands for: a symbolic link is followed, link by
// link, to the file it names, which need not exist yet (a link may point at
// the pair before its first save). A chain that goes round answers ELOOP.
int FollowLinks(const std::string& path, std::string& final) {
    final = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(final.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(final.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        link.resize(static_cast<std::size_t>(n));
        if (link.empty()) return ENOENT;
        final = link[0] == '/' ? link : DirectoryOf(final) + "/" + link;
    }
    return ELOOP;
}

// Whether an existing file may be replaced: a regular file that the user may
// write. A read-only file stays as it is, as DOS keeps it, even for a user
// whom the system would let through.
bool MayReplace(const std::string& target, const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0;
}

// One read(2), retried when a signal interrupts it.
ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t ReadSomeAt(int fd, char* buffer, std::size_t size, unsigned long long offset) {
    ssize_t n;
    do {
        n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

bool HoldsControlByte(const std::string& path) {
    for (char c : path) {
        if (c == '\0') return true;
    }
    return false;
}

}  // namespace platform::internal
