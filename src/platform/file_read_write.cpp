#include "platform/file_read_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/file_steps.h"

namespace platform {

using namespace internal;

namespace {

// What a file that is not a regular one is, for the report.
std::string_view NotRegularCause(unsigned mode) {
    if (S_ISDIR(mode)) return iocause::Directory;
    if (S_ISFIFO(mode)) return iocause::Fifo;
    if (S_ISSOCK(mode)) return iocause::Socket;
    return iocause::Device;
}

IoResult TooLarge() {
    return IoResult{ioerror::FileTooLarge, FileStep::Read, 0};
}

// Opens a file for reading the way DOS does: a directory is no file, and a
// missing directory on the way is "path not found". Only a regular file of
// at most limit bytes is kept open.
IoResult OpenForReading(const std::string& hostPath, std::size_t limit, const FileLook* seen,
                        int& fd, std::size_t& size, FileIdentity& identity) {
    fd = -1;
    size = 0;
    if (int injected = FaultFor(FileStep::Open)) return Fail(injected, FileStep::Open);
    OpenedFile opened = OpenRegularFile(hostPath, seen);
    if (opened.error == ENOENT && !Exists(DirectoryOf(hostPath))) {
        return IoResult{ioerror::PathNotFound, FileStep::Open, 0};
    }
    if (opened.error) return Fail(opened.error, FileStep::Open);
    if (opened.notRegular) {
        return IoResult{ioerror::AccessDenied, FileStep::Open, 0,
                        NotRegularCause(opened.notRegular)};
    }
    if (opened.size > limit) {
        ::close(opened.fd);
        return TooLarge();
    }
    if (int injected = FaultFor(FileStep::Read)) {
        ::close(opened.fd);
        return Fail(injected, FileStep::Read);
    }
    fd = opened.fd;
    size = static_cast<std::size_t>(opened.size);
    identity = opened.identity;
    return {};
}

// What the name is before it is opened: the look made a moment before, or
// one made now. Answers false, with out's error or notRegular set, for a
// name that is no regular file.
bool LooksRegular(const std::string& hostPath, const FileLook* seen, OpenedFile& out) {
    if (seen) {
        out.error = seen->error ? seen->error : (seen->type == 0 ? ENOENT : 0);
        if (!out.error && seen->type != S_IFREG) out.notRegular = seen->type;
        return !out.error && !out.notRegular;
    }
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) {
        out.error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) out.notRegular = st.st_mode & S_IFMT;
    return !out.notRegular;
}

}  // namespace

OpenedFile OpenRegularFile(const std::string& hostPath, const FileLook* seen) {
    OpenedFile out;
    if (!LooksRegular(hostPath, seen, out)) return out;
    struct stat st;
    int fd;
    do {
        // Without waiting, should the name have become a FIFO meanwhile.
        fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        out.error = errno;
        return out;
    }
    // The name may have been given to something else meanwhile.
    if (::fstat(fd, &st) != 0) {
        out.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        out.notRegular = st.st_mode & S_IFMT;
    }
    if (out.error || out.notRegular) {
        ::close(fd);
        return out;
    }
    // O_NONBLOCK stays: a regular file's reads never wait, and taking it
    // back would cost two calls for every file opened.
    out.fd = fd;
    out.size = static_cast<unsigned long long>(std::max<off_t>(st.st_size, 0));
    out.identity = IdentityOfStat(st);
    return out;
}

IoResult ReadWholeFile(const std::string& hostPath, std::string& contents, std::size_t limit,
                       const FileLook* seen, FileIdentity* identity, int held) {
    contents.clear();
    FileReader file;
    if (IoResult opened = held >= 0 && seen ? file.OpenHeld(held, *seen, limit)
                                            : file.Open(hostPath, limit, seen);
        opened.Failed())
        return opened;
    if (identity) *identity = file.Identity();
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

IoResult FileReader::Open(const std::string& hostPath, std::size_t limit, const FileLook* seen) {
    Close();
    limit_ = limit;
    read_ = 0;
    ended_ = false;
    identity_ = {};
    return OpenForReading(hostPath, limit, seen, fd_, size_, identity_);
}

IoResult FileReader::OpenHeld(int held, const FileLook& seen, std::size_t limit) {
    Close();
    limit_ = limit;
    read_ = 0;
    ended_ = false;
    identity_ = {};
    // The same steps as an open, for the faults a test puts on them.
    if (int injected = FaultFor(FileStep::Open)) return Fail(injected, FileStep::Open);
    if (seen.identity.size < 0 || static_cast<std::size_t>(seen.identity.size) > limit) {
        return TooLarge();
    }
    if (int injected = FaultFor(FileStep::Read)) return Fail(injected, FileStep::Read);
    fd_ = held;
    held_ = true;
    size_ = static_cast<std::size_t>(seen.identity.size);
    identity_ = seen.identity;
    return {};
}

IoResult FileReader::Read(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return IoResult{ioerror::FileNotOpen, FileStep::Read, 0};
    if (ended_) return {};
    // One byte past the limit is asked for, to see that the file goes on.
    const std::size_t asked = std::min(size, limit_ + 1 - read_);
    ssize_t n = held_ ? ReadSomeAt(fd_, buffer, asked, read_) : ReadSome(fd_, buffer, asked);
    if (n < 0) return Fail(errno, FileStep::Read);
    read_ += static_cast<std::size_t>(n);
    if (read_ > limit_) return TooLarge();
    got = static_cast<std::size_t>(n);
    // A regular file that gave less than was asked, once it has given all
    // the size it had, is at its end: no read is spent to hear it. A file
    // that names no size (those of /proc) may give less and still go on.
    ended_ = size_ > 0 && read_ >= size_ && static_cast<std::size_t>(n) < asked;
    return {};
}

IoResult FileReader::ReadAt(unsigned long long offset, char* buffer, std::size_t size,
                            std::size_t& got) {
    got = 0;
    if (fd_ < 0) return IoResult{ioerror::FileNotOpen, FileStep::Read, 0};
    if (offset >= limit_) return {};
    size = std::min<unsigned long long>(size, limit_ - offset);
    const ssize_t n = ReadSomeAt(fd_, buffer, size, offset);
    if (n < 0) return Fail(errno, FileStep::Read);
    got = static_cast<std::size_t>(n);
    return {};
}

void FileReader::Close() {
    if (fd_ >= 0 && !held_) ::close(fd_);
    fd_ = -1;
    held_ = false;
}

IoResult WriteWholeFile(const std::string& hostPath, std::string_view bytes, bool flush) {
    return WriteFile(hostPath, bytes, flush, 0);
}

std::string FinalName(const std::string& hostPath) {
    std::string final;
    return FollowLinks(hostPath, final) == 0 ? final : hostPath;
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

std::string DirectoryPath(const std::string& hostPath) {
    char* whole = ::realpath(hostPath.c_str(), nullptr);
    if (!whole) return {};
    std::string path(whole);
    std::free(whole);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return path;
}

FileIdentity IdentityOf(const std::string& hostPath) {
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0) return {};
    return IdentityOfStat(st);
}

FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.inode = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<long long>(st.st_size);
    id.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.changed = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return id;
}

FileLook LookAt(const std::string& hostPath) {
    struct stat st;
    if (::lstat(hostPath.c_str(), &st) != 0) {
        FileLook look;
        look.final = hostPath;
        if (errno != ENOENT) look.error = errno;
        return look;
    }
    return LookFromLstat(hostPath, st);
}

FileLook LookFromLstat(const std::string& hostPath, const struct stat& st) {
    FileLook look;
    look.entry = true;
    if (!S_ISLNK(st.st_mode)) {
        look.final = hostPath;
        look.type = st.st_mode & S_IFMT;
        look.identity = IdentityOfStat(st);
        return look;
    }
    if (int e = FollowLinks(hostPath, look.final)) {
        look.final = hostPath;
        look.error = e;
        return look;
    }
    struct stat target;
    if (::stat(look.final.c_str(), &target) != 0) {
        if (errno != ENOENT) look.error = errno;
        return look;
    }
    look.type = target.st_mode & S_IFMT;
    look.identity = IdentityOfStat(target);
    return look;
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

std::vector<std::string> FolderEntryNames(const std::string& folder) {
    std::vector<std::string> names;
    const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return names;
    // As large a block as the C library's own listing takes.
    constexpr std::size_t kBlock = 32768;
    const std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        const ssize_t got = ::getdents64(fd, block.get(), kBlock);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block.get() + at);
            names.emplace_back(entry->d_name);
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    return names;
}

}  // namespace platform
