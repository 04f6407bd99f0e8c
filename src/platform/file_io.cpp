#include "platform/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/program_exit.h"

namespace platform {
namespace {

bool flushToDisk = true;

struct PendingFault {
    FileStep step;
    int nth;
    int error;
};

struct FaultState {
    std::vector<PendingFault> pending;
    int counts[8] = {};
    int powerCutAfterRename = 0;
    int renamesSinceCut = 0;
};

FaultState faults;

// Counts the step and answers the errno it is to fail with, or 0.
int FaultFor(FileStep step) {
    if (faults.pending.empty()) return 0;
    int n = ++faults.counts[static_cast<int>(step)];
    for (const PendingFault& f : faults.pending) {
        if (f.step == step && f.nth == n) return f.error;
    }
    return 0;
}

void AfterRename() {
    if (faults.powerCutAfterRename == 0) return;
    if (++faults.renamesSinceCut == faults.powerCutAfterRename) {
        faults.powerCutAfterRename = 0;
        throw SimulatedPowerCut{};
    }
}

IoResult Fail(int error, FileStep step, int file = 0) {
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
    if (int injected = FaultFor(FileStep::Write)) return injected;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

int Flush(int fd) {
    if (!flushToDisk) return 0;
    if (int injected = FaultFor(FileStep::Flush)) return injected;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// A rename or a new name is durable only once its directory is flushed. Some
// file systems cannot flush a directory; that is no reason to fail a save.
void FlushDirectory(const std::string& dir) {
    if (!flushToDisk) return;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

// Writes one file under its final name: create or truncate, write, flush,
// close. keepMode, when it is not -1, is the permission of the file this one
// replaces, given exactly; a new file gets the usual 0666 less the umask.
IoResult WriteFile(const std::string& path, std::string_view bytes, bool flush, int file,
                   int keepMode = -1) {
    int fd;
    if (int injected = FaultFor(FileStep::Create)) {
        return Fail(injected, FileStep::Create, file);
    }
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(errno, FileStep::Create, file);
    if (keepMode >= 0) (void)::fchmod(fd, static_cast<mode_t>(keepMode));
    if (int e = WriteAll(fd, bytes)) {
        ::close(fd);
        return Fail(e, FileStep::Write, file);
    }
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
    return 0;
}

int RemoveFile(const std::string& path) {
    if (int injected = FaultFor(FileStep::Remove)) return injected;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

// Holds SIGINT, SIGTERM and SIGHUP back for as long as it lives, so that a
// user's Ctrl-C or a closing terminal cannot end the program between the two
// renames; they are delivered once the replacement is whole.
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        held_ = ::sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
    }
    ~HeldSignals() {
        if (held_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t previous_;
    bool held_ = false;
};

// The marker names every temporary and the target it replaces, separated by
// NUL bytes (no path holds one), and ends with a word that shows it was
// written whole.
constexpr std::string_view MarkerHead = "VELTARO PAIR";
constexpr std::string_view MarkerTail = "COMPLETE";

std::string MarkerContents(const FilePair& pair) {
    std::string s(MarkerHead);
    s += '\0';
    for (int i = 0; i < 2; ++i) {
        s += pair.temporary[i];
        s += '\0';
        s += pair.target[i];
        s += '\0';
    }
    s += MarkerTail;
    s += '\0';
    return s;
}

bool ParseMarker(const std::string& bytes, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) return false;  // cut short
        fields.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return fields.size() == 6 && fields[0] == MarkerHead && fields[5] == MarkerTail &&
           !fields[1].empty() && !fields[2].empty() && !fields[3].empty() && !fields[4].empty();
}

IoResult DiscardTemporaries(const FilePair& pair) {
    for (int i = 0; i < 2; ++i) {
        if (int e = RemoveFile(pair.temporary[i])) return Fail(e, FileStep::Remove, i);
    }
    return {};
}

int ModeToKeep(const std::string& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return static_cast<int>(st.st_mode & 07777);
    }
    return -1;
}

}  // namespace

std::string_view OperationName(FileStep step) {
    switch (step) {
        case FileStep::Open:
            return "opening";
        case FileStep::Create:
            return "creating";
        case FileStep::Read:
            return "reading";
        case FileStep::Write:
            return "writing";
        case FileStep::Flush:
            return "flushing";
        case FileStep::Close:
            return "closing";
        case FileStep::Rename:
            return "renaming";
        case FileStep::Remove:
            return "removing";
    }
    return "using";
}

int IoErrorFromErrno(int error, FileStep step) {
    const bool reading = step == FileStep::Open || step == FileStep::Read;
    switch (error) {
        case ENOENT:
            // Creating a file fails this way only when its directory is missing.
            return step == FileStep::Open ? ioerror::FileNotFound : ioerror::PathNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ioerror::PathNotFound;
        case EMFILE:
        case ENFILE:
            return ioerror::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EEXIST:
        case EBUSY:
            return ioerror::AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ioerror::DiskWriteError;
        case EIO:
            return reading ? ioerror::DiskReadError : ioerror::DiskWriteError;
        case EBADF:
            return ioerror::FileNotOpen;
        default:
            break;
    }
    bool collides = error == 2 || error == 3 || error == 4 || error == 5 || error == 100 ||
                    error == 101 || error == 103 || error == 106;
    if (error >= 1 && error <= 255 && !collides) return error;
    return reading ? ioerror::DiskReadError : ioerror::DiskWriteError;
}

std::string IoErrorText(int code) {
    switch (code) {
        case ioerror::FileNotFound:
            return "file not found";
        case ioerror::PathNotFound:
            return "path not found";
        case ioerror::TooManyOpenFiles:
            return "too many open files";
        case ioerror::AccessDenied:
            return "file access denied";
        case ioerror::DiskReadError:
            return "disk read error";
        case ioerror::DiskWriteError:
            return "disk write error";
        case ioerror::FileNotOpen:
            return "file not open";
        case ioerror::InvalidNumericFormat:
            return "invalid numeric format";
        default:
            break;
    }
    std::string text = std::strerror(code);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] + 32);
    return text;
}

std::string CompleteDosName(std::string_view dosName) {
    std::string name(dosName);
    bool hasDrive = name.size() >= 2 && name[1] == ':';
    bool rooted = !name.empty() && (name[0] == '\\' || name[0] == '/');
    if (hasDrive) {
        // already complete
    } else if (rooted) {
        name = "C:" + name;
    } else {
        while (name.size() >= 2 && name[0] == '.' && (name[1] == '\\' || name[1] == '/')) {
            name.erase(0, 2);
        }
        std::string start = TheMachine().files->StartDirectory();
        if (!start.empty() && start.back() != '\\') start += '\\';
        name = start + name;
    }
    return name;
}

void IoErrorExit(int code, std::string_view operation, std::string_view dosFileName) {
    std::string name = CompleteDosName(dosFileName);
    ProgramExit e;
    e.code = code;
    e.lines.push_back("Runtime error " + std::to_string(code) + ": " + IoErrorText(code) +
                      " while " + std::string(operation) + " " + name);
    throw e;
}

namespace {

// Opens a file for reading the way DOS does: a directory is no file, and a
// missing directory on the way is "path not found".
IoResult OpenForReading(const std::string& hostPath, int& fd, struct stat& st) {
    fd = -1;
    if (int injected = FaultFor(FileStep::Open)) return Fail(injected, FileStep::Open);
    int opened;
    do {
        opened = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        int e = errno;
        if (e == ENOENT && !Exists(DirectoryOf(hostPath))) {
            return IoResult{ioerror::PathNotFound, FileStep::Open, 0};
        }
        return Fail(e, FileStep::Open);
    }
    if (::fstat(opened, &st) != 0) {
        int e = errno;
        ::close(opened);
        return Fail(e, FileStep::Open);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(opened);
        return IoResult{ioerror::AccessDenied, FileStep::Open, 0};
    }
    if (int injected = FaultFor(FileStep::Read)) {
        ::close(opened);
        return Fail(injected, FileStep::Read);
    }
    fd = opened;
    return {};
}

// One read(2), retried when a signal interrupts it.
ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

}  // namespace

IoResult ReadWholeFile(const std::string& hostPath, std::string& contents) {
    contents.clear();
    int fd;
    struct stat st;
    if (IoResult opened = OpenForReading(hostPath, fd, st); opened.Failed()) return opened;
    // Read straight into the text, sized from the file; a file that grows
    // meanwhile is read to its end all the same.
    std::size_t expected =
        S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    contents.resize(expected + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == contents.size()) contents.resize(contents.size() * 2 + 65536);
        ssize_t n = ReadSome(fd, contents.data() + have, contents.size() - have);
        if (n < 0) {
            int e = errno;
            ::close(fd);
            contents.clear();
            return Fail(e, FileStep::Read);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    contents.resize(have);
    ::close(fd);
    return {};
}

FileReader::~FileReader() {
    Close();
}

IoResult FileReader::Open(const std::string& hostPath) {
    Close();
    struct stat st;
    return OpenForReading(hostPath, fd_, st);
}

IoResult FileReader::Read(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return IoResult{ioerror::FileNotOpen, FileStep::Read, 0};
    ssize_t n = ReadSome(fd_, buffer, size);
    if (n < 0) return Fail(errno, FileStep::Read);
    got = static_cast<std::size_t>(n);
    return {};
}

void FileReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

IoResult WriteWholeFile(const std::string& hostPath, std::string_view bytes, bool flush) {
    return WriteFile(hostPath, bytes, flush, 0);
}

IoResult CompleteFilePairReplacement(const FilePair& pair) {
    if (!Exists(pair.marker)) return DiscardTemporaries(pair);

    std::string bytes;
    IoResult read = ReadWholeFile(pair.marker, bytes);
    if (read.Failed()) {
        read.file = 2;
        return read;
    }
    std::vector<std::string> fields;
    if (ParseMarker(bytes, fields)) {
        // The marker was written only after both temporaries were complete on
        // the disk, so whatever is still waiting belongs in place. The names
        // come from the marker: they are those of the save that wrote it. The
        // folder is the one the marker is in now, which may have been moved
        // or mounted elsewhere since.
        HeldSignals held;
        const std::string folder = DirectoryOf(pair.marker);
        for (int i = 0; i < 2; ++i) {
            const std::string temporary = folder + "/" + BaseName(fields[1 + 2 * i]);
            const std::string target = folder + "/" + BaseName(fields[2 + 2 * i]);
            if (!Exists(temporary)) continue;  // renamed before the interruption
            if (int e = RenameFile(temporary, target)) return Fail(e, FileStep::Rename, i);
        }
        FlushDirectory(DirectoryOf(pair.marker));
    } else {
        // A marker cut short was being written when the save stopped: the
        // renames had not begun, so the old pair is whole and the new one goes.
        IoResult discarded = DiscardTemporaries(pair);
        if (discarded.Failed()) return discarded;
    }
    if (int e = RemoveFile(pair.marker)) return Fail(e, FileStep::Remove, 2);
    FlushDirectory(DirectoryOf(pair.marker));
    return {};
}

IoResult ReplaceFilePair(const FilePair& pair, std::string_view first, std::string_view second) {
    // An unfinished replacement's marker must not outlive this one's new
    // temporaries: it would send them into place half written.
    IoResult earlier = CompleteFilePairReplacement(pair);
    if (earlier.Failed()) return earlier;

    std::string_view contents[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        IoResult r = WriteFile(pair.temporary[i], contents[i], true, i, ModeToKeep(pair.target[i]));
        if (r.Failed()) {
            ::unlink(pair.temporary[0].c_str());
            ::unlink(pair.temporary[1].c_str());
            return r;
        }
    }

    HeldSignals held;
    IoResult marked = WriteFile(pair.marker, MarkerContents(pair), true, 2);
    if (marked.Failed()) {
        ::unlink(pair.marker.c_str());
        ::unlink(pair.temporary[0].c_str());
        ::unlink(pair.temporary[1].c_str());
        return marked;
    }
    FlushDirectory(DirectoryOf(pair.marker));

    for (int i = 0; i < 2; ++i) {
        if (int e = RenameFile(pair.temporary[i], pair.target[i])) {
            if (i == 0) {
                // Nothing has moved yet: the old pair is whole.
                ::unlink(pair.marker.c_str());
                ::unlink(pair.temporary[0].c_str());
                ::unlink(pair.temporary[1].c_str());
            }
            // After the first rename the marker stays, so that the next start
            // finishes what this one could not.
            return Fail(e, FileStep::Rename, i);
        }
        AfterRename();
    }
    FlushDirectory(DirectoryOf(pair.target[0]));
    if (DirectoryOf(pair.target[1]) != DirectoryOf(pair.target[0])) {
        FlushDirectory(DirectoryOf(pair.target[1]));
    }
    if (int e = RemoveFile(pair.marker)) return Fail(e, FileStep::Remove, 2);
    FlushDirectory(DirectoryOf(pair.marker));
    return {};
}

FileLock::~FileLock() {
    Release();
}

void FileLock::Release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor ends the lock
    fd_ = -1;
    path_.clear();
}

IoResult FileLock::Acquire(const std::string& hostPath, bool& taken, long& holder) {
    taken = false;
    holder = 0;
    if (fd_ >= 0 && path_ == hostPath) {
        taken = true;
        return {};
    }
    Release();
    int fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(errno, FileStep::Create);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        if (e == EWOULDBLOCK) {
            char text[24] = {};
            ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            if (n > 0) holder = std::strtol(text, nullptr, 10);
            if (holder < 0) holder = 0;
            ::close(fd);
            return {};
        }
        ::close(fd);
        return Fail(e, FileStep::Open);
    }
    // The holder's id, for whoever is refused next; the lock itself is the
    // flock, so a failure to write it only loses the name in that message.
    std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    fd_ = fd;
    path_ = hostPath;
    taken = true;
    return {};
}

void SetFlushToDisk(bool on) {
    flushToDisk = on;
}
bool FlushToDisk() {
    return flushToDisk;
}

void InjectFileFault(FileStep step, int nth, int error) {
    if (faults.pending.empty()) {
        for (int& c : faults.counts) c = 0;
    }
    faults.pending.push_back({step, nth + faults.counts[static_cast<int>(step)], error});
}

void CutPowerAfterRename(int nth) {
    faults.powerCutAfterRename = nth;
    faults.renamesSinceCut = 0;
}

void ClearFileFaults() {
    faults = FaultState{};
}

}  // namespace platform
