#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/program_exit.h"

namespace platform {
namespace {

bool flushToDisk = true;

// The bound of the files read whole here: a file of the pair is a database
// file, far smaller than this.
constexpr std::size_t PairFileLimit = 4 * 1024 * 1024;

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
    int signalAfterRename = 0;
    int signalToRaise = 0;
    int renamesSinceSignal = 0;
    std::vector<std::string>* trace = nullptr;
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

void Trace(std::string_view what, const std::string& path, const std::string& to = {}) {
    if (!faults.trace) return;
    std::string line(what);
    line += ' ';
    line += path;
    if (!to.empty()) line += " " + to;
    faults.trace->push_back(line);
}

void AfterRename() {
    if (faults.signalAfterRename != 0 && ++faults.renamesSinceSignal == faults.signalAfterRename) {
        faults.signalAfterRename = 0;
        ::raise(faults.signalToRaise);
    }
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

// How a file is opened for writing.
enum class Creation {
    Replace,    // create or truncate whatever is there (a name the user gave)
    Exclusive,  // a new name of our own: never an existing file, never a link
};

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
                   int keepMode = -1, Creation how = Creation::Replace) {
    if (int injected = FaultFor(FileStep::Create)) {
        return Fail(injected, FileStep::Create, file);
    }
    int fd = OpenForWriting(path, how, 0666);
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

// Every signal whose default ends the process and that another process (or
// the terminal) can send; none may end the program between two renames.
constexpr int HeldSignalNumbers[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                                     SIGALRM, SIGPWR,  SIGXCPU, SIGVTALRM, SIGPROF, SIGPIPE};

// Holds those signals back for as long as it lives, so that a user's Ctrl-C,
// a closing terminal or a kill cannot end the program between the two
// renames; they are delivered once the replacement is whole.
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : HeldSignalNumbers) sigaddset(&set, sig);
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

// The marker names every temporary and the file it replaces, separated by
// NUL bytes (no path holds one), and ends with a word that shows it was
// written whole. Today's marker also names its own folder and, for each file,
// how it goes into place: R renamed onto it, C copied into it (a file with
// more than one hard link, which a rename would split from its other names).
// A marker of the older kind, without those, is still completed. Nothing in
// a marker is taken on trust: it is read as a list of the pair's own names.
constexpr std::string_view OldMarkerHead = "VELTARO PAIR";
constexpr std::string_view MarkerHead = "VELTARO PAIR 2";
constexpr std::string_view MarkerTail = "COMPLETE";

enum class Placing { Rename, CopyInto };

struct PlannedFile {
    std::string temporary;
    std::string target;  // the final file, links followed
    Placing placing = Placing::Rename;
};

std::string MarkerContents(const std::string& folder, const PlannedFile (&files)[2]) {
    std::string s(MarkerHead);
    s += '\0';
    s += folder;
    s += '\0';
    for (const PlannedFile& f : files) {
        s += f.placing == Placing::CopyInto ? 'C' : 'R';
        s += '\0';
        s += f.temporary;
        s += '\0';
        s += f.target;
        s += '\0';
    }
    s += MarkerTail;
    s += '\0';
    return s;
}

int ModeToKeep(const std::string& target) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return static_cast<int>(st.st_mode & 07777);
    }
    return -1;
}

std::string LowerCase(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

// The random part of a save's own names: six letters and digits.
constexpr std::size_t RandomPartLength = 6;

std::string RandomPart() {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[RandomPartLength];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet this early after boot: the time and the process do,
        // since O_EXCL refuses a name that is taken all the same.
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(::getpid()) << 20) ^
                            static_cast<unsigned long>(now.tv_sec);
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005ul + 1442695040888963407ul;
            b = static_cast<unsigned char>(mix >> 33);
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += alphabet[b % (sizeof alphabet - 1)];
    return s;
}

// True when name is prefix + "." + a random part (+ suffix), case aside.
bool IsOwnName(const std::string& name, const std::string& prefix, std::string_view suffix) {
    const std::size_t length = prefix.size() + 1 + RandomPartLength + suffix.size();
    if (name.size() != length) return false;
    std::string lower = LowerCase(name);
    if (lower.compare(0, prefix.size(), LowerCase(prefix)) != 0) return false;
    if (lower[prefix.size()] != '.') return false;
    for (std::size_t i = 0; i < RandomPartLength; ++i) {
        char c = name[prefix.size() + 1 + i];
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return lower.compare(prefix.size() + 1 + RandomPartLength, std::string::npos,
                         LowerCase(std::string(suffix))) == 0;
}

// The names in folders, each folder read once however often it is asked for:
// a recovery looks in the same folder for markers and for both files'
// temporaries.
class FolderNames {
  public:
    const std::vector<std::string>& In(const std::string& folder) {
        for (const auto& [name, entries] : folders_) {
            if (name == folder) return entries;
        }
        std::vector<std::string> entries;
        if (DIR* d = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                // Only names long enough to carry a random part can be ours.
                if (std::strlen(e->d_name) > RandomPartLength) entries.emplace_back(e->d_name);
            }
            ::closedir(d);
        }
        std::sort(entries.begin(), entries.end());
        folders_.emplace_back(folder, std::move(entries));
        return folders_.back().second;
    }

  private:
    std::vector<std::pair<std::string, std::vector<std::string>>> folders_;
};

// The entries of the folder that are prefix + "." + a random part + suffix.
std::vector<std::string> OwnNamesIn(FolderNames& names, const std::string& folder,
                                    const std::string& prefix, std::string_view suffix) {
    std::vector<std::string> found;
    for (const std::string& name : names.In(folder)) {
        if (IsOwnName(name, prefix, suffix)) found.push_back(folder + "/" + name);
    }
    return found;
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

// Copies the complete contents into the file in place, so that every hard
// link to it sees them: written over the old bytes, cut to length, flushed.
int CopyInto(const std::string& target, std::string_view bytes) {
    if (int injected = FaultFor(FileStep::Rename)) return injected;
    int fd;
    do {
        fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EACCES;
    }
    int e = WriteAll(fd, bytes);
    if (e == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) e = errno;
    if (e == 0 && flushToDisk) {
        while (::fsync(fd) != 0) {
            if (errno != EINTR) {
                e = errno;
                break;
            }
        }
    }
    if (::close(fd) != 0 && e == 0 && errno != EINTR) e = errno;
    if (e == 0) Trace("copy", target);
    return e;
}

// Whether an existing file may be replaced: a regular file that the user may
// write. A read-only file stays as it is, as DOS keeps it, even for a user
// whom the system would let through.
bool MayReplace(const std::string& target, const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0;
}

// Puts one complete temporary into place as its marker says.
int PlaceFile(const PlannedFile& f, std::string_view contents) {
    if (f.placing == Placing::Rename) return RenameFile(f.temporary, f.target);
    if (int e = CopyInto(f.target, contents)) return e;
    if (int e = RemoveFile(f.temporary)) return e;
    return 0;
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

namespace {
std::string Report(int code, std::string_view text, std::string_view operation,
                   std::string_view dosFileName) {
    return "Runtime error " + std::to_string(code) + ": " + std::string(text) + " while " +
           std::string(operation) + " " + CompleteDosName(dosFileName);
}

[[noreturn]] void ExitWith(int code, std::string line) {
    ProgramExit e;
    e.code = code;
    e.lines.push_back(std::move(line));
    throw e;
}
}  // namespace

std::string IoErrorText(const IoResult& failure) {
    return failure.cause.empty() ? IoErrorText(failure.code) : std::string(failure.cause);
}

std::string IoErrorReport(int code, std::string_view operation, std::string_view dosFileName) {
    return Report(code, IoErrorText(code), operation, dosFileName);
}

std::string IoErrorReport(const IoResult& failure, std::string_view dosFileName) {
    return Report(failure.code, IoErrorText(failure), OperationName(failure.step), dosFileName);
}

void IoErrorExit(int code, std::string_view operation, std::string_view dosFileName) {
    ExitWith(code, IoErrorReport(code, operation, dosFileName));
}

void IoErrorExit(const IoResult& failure, std::string_view dosFileName) {
    ExitWith(failure.code, IoErrorReport(failure, dosFileName));
}

namespace {

// What a file that is not a regular one is, for the report.
std::string_view NotRegularCause(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return iocause::Directory;
    if (S_ISFIFO(st.st_mode)) return iocause::Fifo;
    if (S_ISSOCK(st.st_mode)) return iocause::Socket;
    return iocause::Device;
}

IoResult TooLarge() {
    return IoResult{ioerror::FileTooLarge, FileStep::Read, 0};
}

// Opens a file for reading the way DOS does: a directory is no file, and a
// missing directory on the way is "path not found". Only a regular file of
// at most limit bytes is kept open.
IoResult OpenForReading(const std::string& hostPath, std::size_t limit, int& fd,
                        std::size_t& size) {
    fd = -1;
    size = 0;
    if (int injected = FaultFor(FileStep::Open)) return Fail(injected, FileStep::Open);
    int opened;
    do {
        // Without waiting: a FIFO opens at once and is refused below.
        opened = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (opened < 0 && errno == EINTR);
    struct stat st;
    if (opened < 0) {
        int e = errno;
        if (e == ENOENT && !Exists(DirectoryOf(hostPath))) {
            return IoResult{ioerror::PathNotFound, FileStep::Open, 0};
        }
        // A socket does not open at all; it is still no file.
        if (::stat(hostPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return IoResult{ioerror::AccessDenied, FileStep::Open, 0, NotRegularCause(st)};
        }
        return Fail(e, FileStep::Open);
    }
    if (::fstat(opened, &st) != 0) {
        int e = errno;
        ::close(opened);
        return Fail(e, FileStep::Open);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(opened);
        return IoResult{ioerror::AccessDenied, FileStep::Open, 0, NotRegularCause(st)};
    }
    if (st.st_size > 0 && static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(opened);
        return TooLarge();
    }
    int flags = ::fcntl(opened, F_GETFL);
    if (flags >= 0) ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
    if (int injected = FaultFor(FileStep::Read)) {
        ::close(opened);
        return Fail(injected, FileStep::Read);
    }
    fd = opened;
    size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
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

IoResult ReadWholeFile(const std::string& hostPath, std::string& contents, std::size_t limit) {
    contents.clear();
    FileReader file;
    if (IoResult opened = file.Open(hostPath, limit); opened.Failed()) return opened;
    // Read straight into the text, sized from the file; a file that grows
    // meanwhile is read on until its end or the limit.
    contents.resize(file.Size() + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == contents.size()) {
            contents.resize(std::min(contents.size() * 2 + 65536, limit + 1));
        }
        std::size_t got;
        if (IoResult r = file.Read(contents.data() + have, contents.size() - have, got);
            r.Failed()) {
            contents.clear();
            return r;
        }
        if (got == 0) break;
        have += got;
    }
    contents.resize(have);
    return {};
}

FileReader::~FileReader() {
    Close();
}

IoResult FileReader::Open(const std::string& hostPath, std::size_t limit) {
    Close();
    limit_ = limit;
    read_ = 0;
    return OpenForReading(hostPath, limit, fd_, size_);
}

IoResult FileReader::Read(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return IoResult{ioerror::FileNotOpen, FileStep::Read, 0};
    // One byte past the limit is asked for, to see that the file goes on.
    ssize_t n = ReadSome(fd_, buffer, std::min(size, limit_ + 1 - read_));
    if (n < 0) return Fail(errno, FileStep::Read);
    read_ += static_cast<std::size_t>(n);
    if (read_ > limit_) return TooLarge();
    got = static_cast<std::size_t>(n);
    return {};
}

IoResult FileReader::ReadAt(unsigned long long offset, char* buffer, std::size_t size,
                            std::size_t& got) {
    got = 0;
    if (fd_ < 0) return IoResult{ioerror::FileNotOpen, FileStep::Read, 0};
    if (offset >= limit_) return {};
    size = std::min<unsigned long long>(size, limit_ - offset);
    ssize_t n;
    do {
        n = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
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

namespace {

// Removes the temporaries of a save that never reached its marker: those of
// the fixed names that older saves used, and today's, beside each file's name
// and beside the file its link leads to.
IoResult DiscardTemporaries(const FilePair& pair, FolderNames& names) {
    for (int i = 0; i < 2; ++i) {
        if (int e = RemoveFile(pair.temporary[i])) return Fail(e, FileStep::Remove, i);
    }
    for (int i = 0; i < 2; ++i) {
        std::string final;
        if (FollowLinks(pair.target[i], final) != 0) final = pair.target[i];
        std::vector<std::string> folders = {DirectoryOf(final)};
        if (DirectoryOf(pair.target[i]) != folders[0])
            folders.push_back(DirectoryOf(pair.target[i]));
        for (const std::string& folder : folders) {
            for (const std::string& t : OwnNamesIn(names, folder, BaseName(final), ".new")) {
                if (int e = RemoveFile(t)) return Fail(e, FileStep::Remove, i);
            }
        }
    }
    return {};
}

// The names the pair itself can have, as they are found now: each file by the
// name it is given and by the file its link finally names (the same name when
// it is no link), and the temporary of the older fixed name. A marker's names
// are compared with them as plain absolute paths, but only these strings are
// ever handed to the system.
struct OwnNames {
    std::string cwd;
    std::string named[2], final[2], oldTemporary[2];
    std::string plainNamed[2], plainFinal[2], plainOldTemporary[2];
};

// The path with "." and empty names dropped and each ".." taking away the
// name before it, from the root: how two spellings of one name are matched.
std::string PlainPath(const std::string& path, const std::string& cwd) {
    const std::string whole = !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
    std::vector<std::string_view> names;
    for (std::size_t from = 0; from <= whole.size();) {
        std::size_t to = whole.find('/', from);
        if (to == std::string::npos) to = whole.size();
        std::string_view name(whole.data() + from, to - from);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        from = to + 1;
    }
    std::string plain;
    for (std::string_view name : names) {
        plain += '/';
        plain += name;
    }
    return plain.empty() ? "/" : plain;
}

OwnNames OwnNamesOf(const FilePair& pair) {
    OwnNames own;
    own.cwd = CurrentDirectory();
    for (int i = 0; i < 2; ++i) {
        own.named[i] = pair.target[i];
        if (FollowLinks(own.named[i], own.final[i]) != 0) own.final[i] = own.named[i];
        own.oldTemporary[i] = pair.temporary[i];
        own.plainNamed[i] = PlainPath(own.named[i], own.cwd);
        own.plainFinal[i] = PlainPath(own.final[i], own.cwd);
        own.plainOldTemporary[i] = PlainPath(own.oldTemporary[i], own.cwd);
    }
    return own;
}

// The pair's own name for file i that a marker's target stands for, or empty.
std::string OwnTarget(const OwnNames& own, int i, const std::string& named) {
    const std::string plain = PlainPath(named, own.cwd);
    if (plain == own.plainFinal[i]) return own.final[i];
    if (plain == own.plainNamed[i]) return own.named[i];
    return {};
}

// The pair's own name for a temporary of file i that a marker names, or
// empty: the older fixed name, or a file's name with a random part and ".new"
// in the folder where that file is.
std::string OwnTemporary(const OwnNames& own, int i, const std::string& named) {
    const std::string plain = PlainPath(named, own.cwd);
    if (plain == own.plainOldTemporary[i]) return own.oldTemporary[i];
    const std::string base = BaseName(plain);
    const std::pair<const std::string*, const std::string*> files[] = {
        {&own.final[i], &own.plainFinal[i]}, {&own.named[i], &own.plainNamed[i]}};
    for (const auto& [file, plainFile] : files) {
        if (DirectoryOf(plain) == DirectoryOf(*plainFile) &&
            IsOwnName(base, BaseName(*plainFile), ".new")) {
            return DirectoryOf(*file) + "/" + base;
        }
    }
    return {};
}

// A name the marker gives, moved into the folder the marker is in now when
// it was written in the marker's own folder (or the marker is of the older
// kind, which names nothing else): that folder may have been moved or
// mounted elsewhere since.
std::string Relocated(const std::string& named, const std::string& markerFolder,
                      const std::string& folderNow) {
    if (markerFolder.empty() || DirectoryOf(named) == markerFolder) {
        return folderNow + "/" + BaseName(named);
    }
    return named;
}

// The fields of a marker in their order, and which file each one is about.
enum class Field { Head, Folder, How, Temporary, Target, Tail };
struct FieldSlot {
    Field field;
    int file;
};
constexpr FieldSlot TodaysFields[] = {{Field::Head, 0},      {Field::Folder, 0}, {Field::How, 0},
                                      {Field::Temporary, 0}, {Field::Target, 0}, {Field::How, 1},
                                      {Field::Temporary, 1}, {Field::Target, 1}, {Field::Tail, 0}};
constexpr FieldSlot OlderFields[] = {{Field::Head, 0},   {Field::Temporary, 0},
                                     {Field::Target, 0}, {Field::Temporary, 1},
                                     {Field::Target, 1}, {Field::Tail, 0}};

// Whether text can be the start of that field, as a save stopped while it
// wrote its marker leaves it. A name or folder half written says nothing.
bool CanStart(std::string_view text, Field field) {
    switch (field) {
        case Field::Head:
            return MarkerHead.starts_with(text);
        case Field::How:
            return text.empty() || text == "R" || text == "C";
        case Field::Tail:
            return MarkerTail.starts_with(text);
        default:
            return true;
    }
}

enum class Verdict {
    Complete,  // whole, and all its own: to be finished
    CutShort,  // being written when the save stopped; nothing had moved
    Refused,   // names something else, or is no marker: left as it is
};

// What a marker's bytes are, with the files it says to put into place as the
// pair's own names. folderNow: the folder the marker is in.
Verdict JudgeMarker(std::string_view bytes, const std::string& folderNow, const OwnNames& own,
                    PlannedFile (&files)[2]) {
    // Each field ends with a NUL (no path holds one); what follows the last
    // NUL is a field whose writing was cut short.
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
        std::size_t end = bytes.find('\0', from);
        if (end == std::string_view::npos) end = bytes.size();
        fields.emplace_back(bytes.substr(from, end - from));
        if (end == bytes.size()) break;
        from = end + 1;
    }
    const std::string partial = fields.back();
    fields.pop_back();
    const bool older = !fields.empty() && fields[0] == OldMarkerHead;
    const std::span<const FieldSlot> layout(older ? std::span<const FieldSlot>(OlderFields)
                                                  : std::span<const FieldSlot>(TodaysFields));
    if (fields.size() > layout.size()) return Verdict::Refused;
    std::string folder;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::string& text = fields[k];
        PlannedFile& f = files[layout[k].file];
        switch (layout[k].field) {
            case Field::Head:
                if (text != MarkerHead && text != OldMarkerHead) return Verdict::Refused;
                break;
            case Field::Folder:
                folder = text;
                break;
            case Field::How:
                if (text != "R" && text != "C") return Verdict::Refused;
                f.placing = text == "C" ? Placing::CopyInto : Placing::Rename;
                break;
            case Field::Temporary:
                f.temporary = OwnTemporary(own, layout[k].file, Relocated(text, folder, folderNow));
                if (f.temporary.empty()) return Verdict::Refused;
                break;
            case Field::Target:
                f.target = OwnTarget(own, layout[k].file, Relocated(text, folder, folderNow));
                if (f.target.empty()) return Verdict::Refused;
                break;
            case Field::Tail:
                if (text != MarkerTail) return Verdict::Refused;
                break;
        }
    }
    if (fields.size() < layout.size()) {
        return CanStart(partial, layout[fields.size()].field) ? Verdict::CutShort
                                                              : Verdict::Refused;
    }
    if (!partial.empty()) return Verdict::Refused;
    // A save makes its temporaries as plain new files; a link or anything
    // else under such a name was put there by somebody else.
    for (const PlannedFile& planned : files) {
        struct stat st;
        if (::lstat(planned.temporary.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return Verdict::Refused;
        }
    }
    return Verdict::Complete;
}

// A marker is small: a few words and its names. A larger file, or one that
// is no regular file of its own (a link, a FIFO, a folder), is no marker of
// ours and is not read.
constexpr std::size_t LargestMarker = 8 * 4096;

// Reads a marker. Answers 0 with its bytes, -1 when it is no marker to read,
// or the errno of a failure.
int ReadMarker(const std::string& path, std::string& bytes) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ELOOP ? -1 : errno;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(LargestMarker)) {
        ::close(fd);
        return -1;
    }
    bytes.resize(LargestMarker + 1);
    std::size_t have = 0;
    while (have < bytes.size()) {
        ssize_t n = ReadSome(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return e;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (have > LargestMarker) return -1;
    bytes.resize(have);
    return 0;
}

struct FoundMarker {
    std::string path;
    Verdict verdict = Verdict::Refused;
    PlannedFile files[2];
};

// Every marker of the pair, of today's names and of the older fixed one, with
// what it is. A marker that cannot be read is a failure; one that is gone
// meanwhile is no marker.
IoResult FindMarkers(const FilePair& pair, FolderNames& names, std::vector<FoundMarker>& found) {
    std::vector<std::string> paths;
    if (Exists(pair.marker)) paths.push_back(pair.marker);
    const std::string folder = DirectoryOf(pair.marker);
    for (const std::string& m : OwnNamesIn(names, folder, BaseName(pair.marker), "")) {
        paths.push_back(m);
    }
    if (paths.empty()) return {};
    const OwnNames own = OwnNamesOf(pair);
    for (const std::string& path : paths) {
        FoundMarker m;
        m.path = path;
        std::string bytes;
        int e = ReadMarker(path, bytes);
        if (e == ENOENT) continue;
        if (e > 0) return Fail(e, FileStep::Read, 2);
        if (e == 0) m.verdict = JudgeMarker(bytes, folder, own, m.files);
        found.push_back(std::move(m));
    }
    return {};
}

// Finishes what a marker of the pair's own says, and removes it.
IoResult CompleteMarker(const FoundMarker& marker) {
    if (marker.verdict == Verdict::Complete) {
        // The marker was written only after both temporaries were complete on
        // the disk, so whatever is still waiting belongs in place.
        HeldSignals held;
        std::vector<std::string> touched;
        for (int i = 0; i < 2; ++i) {
            const PlannedFile& f = marker.files[i];
            if (!Exists(f.temporary)) continue;  // in place before the interruption
            std::string contents;
            if (f.placing == Placing::CopyInto) {
                IoResult r = ReadWholeFile(f.temporary, contents, PairFileLimit);
                if (r.Failed()) return IoResult{r.code, r.step, i};
            }
            if (int e = PlaceFile(f, contents)) return Fail(e, FileStep::Rename, i);
            touched.push_back(DirectoryOf(f.target));
        }
        for (const std::string& dir : touched) FlushDirectory(dir);
    }
    // A marker cut short was being written when the save stopped: nothing had
    // moved, so the old pair is whole and its temporaries go with the rest.
    if (int e = RemoveFile(marker.path)) return Fail(e, FileStep::Remove, 2);
    FlushDirectory(DirectoryOf(marker.path));
    return {};
}

bool HoldsControlByte(const std::string& path) {
    for (char c : path) {
        if (c == '\0') return true;
    }
    return false;
}

}  // namespace

IoResult CompleteFilePairReplacement(const FilePair& pair, std::vector<std::string>* refused) {
    FolderNames names;
    std::vector<FoundMarker> markers;
    if (IoResult r = FindMarkers(pair, names, markers); r.Failed()) return r;
    bool anyRefused = false;
    for (const FoundMarker& m : markers) {
        if (m.verdict == Verdict::Refused) {
            // Evidence of what somebody put there: never acted on, never removed.
            anyRefused = true;
            if (refused) refused->push_back(m.path);
            continue;
        }
        if (IoResult r = CompleteMarker(m); r.Failed()) return r;
    }
    // A refused marker may name temporaries that somebody wants to look at.
    if (anyRefused) return {};
    // What completing a marker moved is read again.
    if (!markers.empty()) names = FolderNames{};
    return DiscardTemporaries(pair, names);
}

IoResult FindPairLeftovers(const FilePair& pair, PairLeftovers& found) {
    found = PairLeftovers{};
    FolderNames names;
    std::vector<FoundMarker> markers;
    if (IoResult r = FindMarkers(pair, names, markers); r.Failed()) return r;
    for (const FoundMarker& m : markers) {
        if (m.verdict == Verdict::Complete) found.unfinished = true;
        if (m.verdict == Verdict::Refused) found.refused.push_back(m.path);
    }
    return {};
}

bool ReplacementLeftBehind(const FilePair& pair) {
    if (Exists(pair.marker) || Exists(pair.temporary[0]) || Exists(pair.temporary[1])) return true;
    FolderNames names;
    if (!OwnNamesIn(names, DirectoryOf(pair.marker), BaseName(pair.marker), "").empty())
        return true;
    for (const std::string& target : pair.target) {
        const std::string final = FinalName(target);
        for (const std::string& folder : {DirectoryOf(final), DirectoryOf(target)}) {
            if (!OwnNamesIn(names, folder, BaseName(final), ".new").empty()) return true;
        }
    }
    return false;
}

std::string FinalName(const std::string& hostPath) {
    std::string final;
    return FollowLinks(hostPath, final) == 0 ? final : hostPath;
}

IoResult ReplaceFilePair(const FilePair& pair, std::string_view first, std::string_view second) {
    // A NUL would cut a name short where the system reads it, and two names
    // that meet would replace one file with the other's contents.
    for (int i = 0; i < 2; ++i) {
        if (HoldsControlByte(pair.target[i]) || HoldsControlByte(pair.temporary[i])) {
            return IoResult{ioerror::PathNotFound, FileStep::Create, i};
        }
    }
    if (HoldsControlByte(pair.marker)) return IoResult{ioerror::PathNotFound, FileStep::Create, 2};

    // An unfinished replacement's marker must not outlive this one's new
    // temporaries: it would send them into place half written.
    IoResult earlier = CompleteFilePairReplacement(pair);
    if (earlier.Failed()) return earlier;

    // Each file as it finally is: a link is written through to the file it
    // names, which must be one the user may write (MayReplace), and a file
    // with other hard links is copied into, not replaced, so that every name
    // keeps seeing it.
    PlannedFile plan[2];
    struct stat seen[2] = {};
    bool exists[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (int e = FollowLinks(pair.target[i], plan[i].target)) return Fail(e, FileStep::Open, i);
        struct stat& st = seen[i];
        if (::stat(plan[i].target.c_str(), &st) == 0) {
            exists[i] = true;
            if (!MayReplace(plan[i].target, st)) {
                return IoResult{ioerror::AccessDenied, FileStep::Write, i};
            }
            if (st.st_nlink > 1) plan[i].placing = Placing::CopyInto;
        } else if (errno != ENOENT) {
            return Fail(errno, FileStep::Open, i);
        }
    }
    if (plan[0].target == plan[1].target ||
        (exists[0] && exists[1] && seen[0].st_dev == seen[1].st_dev &&
         seen[0].st_ino == seen[1].st_ino)) {
        return IoResult{ioerror::AccessDenied, FileStep::Write, 1};
    }

    // Names of this save's own, which no other process shares: a random part,
    // never an existing name (O_EXCL), never followed through a link.
    std::string random;
    std::string markerPath;
    for (int attempt = 0; attempt < 32; ++attempt) {
        random = RandomPart();
        markerPath = pair.marker + "." + random;
        bool taken = Exists(markerPath);
        for (int i = 0; i < 2; ++i) {
            plan[i].temporary = plan[i].target + "." + random + ".new";
            taken = taken || Exists(plan[i].temporary);
        }
        if (!taken) break;
    }

    std::string_view contents[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        IoResult r = WriteFile(plan[i].temporary, contents[i], true, i, ModeToKeep(plan[i].target),
                               Creation::Exclusive);
        if (r.Failed()) {
            if (i == 1) ::unlink(plan[0].temporary.c_str());
            // Ours only when it was made: an existing name was not.
            if (r.step != FileStep::Create) ::unlink(plan[i].temporary.c_str());
            return r;
        }
    }

    HeldSignals held;
    const std::string markerFolder = DirectoryOf(markerPath);
    IoResult marked =
        WriteFile(markerPath, MarkerContents(markerFolder, plan), true, 2, -1, Creation::Exclusive);
    if (marked.Failed()) {
        if (marked.step != FileStep::Create) ::unlink(markerPath.c_str());
        ::unlink(plan[0].temporary.c_str());
        ::unlink(plan[1].temporary.c_str());
        return marked;
    }
    for (int i = 0; i < 2; ++i) {
        const std::string dir = DirectoryOf(plan[i].temporary);
        if (dir != markerFolder && (i == 0 || dir != DirectoryOf(plan[0].temporary))) {
            FlushDirectory(dir);
        }
    }
    FlushDirectory(markerFolder);

    for (int i = 0; i < 2; ++i) {
        if (int e = PlaceFile(plan[i], contents[i])) {
            if (i == 0 && plan[0].placing == Placing::Rename) {
                // Nothing has moved yet: the old pair is whole.
                ::unlink(markerPath.c_str());
                ::unlink(plan[0].temporary.c_str());
                ::unlink(plan[1].temporary.c_str());
            }
            // Once anything has moved (or a copy has begun) the marker stays,
            // so that the next save or start finishes what this one could not.
            return Fail(e, FileStep::Rename, i);
        }
        AfterRename();
    }
    FlushDirectory(DirectoryOf(plan[0].target));
    if (DirectoryOf(plan[1].target) != DirectoryOf(plan[0].target)) {
        FlushDirectory(DirectoryOf(plan[1].target));
    }
    if (int e = RemoveFile(markerPath)) return Fail(e, FileStep::Remove, 2);
    FlushDirectory(markerFolder);
    return {};
}

IoResult ReplaceFile(const std::string& hostPath, std::string_view bytes) {
    if (HoldsControlByte(hostPath)) return IoResult{ioerror::PathNotFound, FileStep::Create, 0};
    std::string target;
    if (int e = FollowLinks(hostPath, target)) return Fail(e, FileStep::Create);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && !MayReplace(target, st)) {
        return IoResult{ioerror::AccessDenied, FileStep::Create, 0};
    }
    std::string temporary;
    for (int attempt = 0; attempt < 32; ++attempt) {
        temporary = target + "." + RandomPart() + ".new";
        if (!Exists(temporary)) break;
    }
    IoResult r = WriteFile(temporary, bytes, true, 0, ModeToKeep(target), Creation::Exclusive);
    if (r.Failed()) {
        if (r.step != FileStep::Create) ::unlink(temporary.c_str());
        return r;
    }
    if (int e = RenameFile(temporary, target)) {
        ::unlink(temporary.c_str());
        return Fail(e, FileStep::Rename);
    }
    FlushDirectory(DirectoryOf(target));
    return {};
}

std::string CurrentDirectory() {
    std::string path(4096, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
}

FileIdentity IdentityOf(const std::string& hostPath) {
    FileIdentity id;
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return id;
    id.exists = true;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.inode = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<long long>(st.st_size);
    id.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.changed = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return id;
}

bool IsOutputFile(const std::string& hostPath) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return errno == ENOENT;
    return TakesOutput(st);
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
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

void RaiseAfterRename(int nth, int signal) {
    faults.signalAfterRename = nth;
    faults.signalToRaise = signal;
    faults.renamesSinceSignal = 0;
}

void TraceFileSteps(std::vector<std::string>* trace) {
    faults.trace = trace;
}

void ClearFileFaults() {
    faults = FaultState{};
}

}  // namespace platform
