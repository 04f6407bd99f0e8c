// Whole-file and block reads of regular files, each within the bound its
// reader sets, whole-file writes, and what the system says about a name (its
// final file, its identity, whether it takes output). Paths are host paths:
// callers map DOS names with DosFiles::HostPath.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_errors.h"

namespace platform {

// What a file on disk is now, links followed: enough to tell whether anybody
// has replaced or rewritten it since.
struct FileIdentity {
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0;
    long long modified = 0, changed = 0;  // nanoseconds
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& hostPath);
FileIdentity IdentityOfStat(const struct stat& st);

// The names of the entries of a folder, "." and ".." among them (so a folder
// that was read lists at least two); none when it cannot be read. One open,
// the reads of its entries and one close: nothing asks what the folder is.
std::vector<std::string> FolderEntryNames(const std::string& folder);

// What a name was when it was looked at: whether any entry has it (a link
// counts, even one that leads nowhere), the file its links finally lead to,
// and what that file is: its type bits (S_IFMT) and identity, or the error of
// the look at it. A look made once serves every later step that would look
// again, as long as nothing can have changed the name in between.
struct FileLook {
    bool entry = false;
    std::string final;
    int error = 0;  // the system's error number when the file cannot be looked at
    unsigned type = 0;
    FileIdentity identity;
};
FileLook LookAt(const std::string& hostPath);
// The same from an lstat of the name just made.
FileLook LookFromLstat(const std::string& hostPath, const struct stat& st);

// Every read is bounded by what the file can hold: the reader gives the
// largest size it takes. Only a regular file is read; a directory, a FIFO, a
// device (/dev/zero) or a socket fails at the Open step with access denied
// and its iocause, and is never waited for nor read. A file of more than
// limit bytes fails at the Read step with FileTooLarge: at once when its size
// says so, else as soon as the reading passes the limit (it grew meanwhile),
// so that nothing past limit + 1 bytes is ever read.
// seen: the name as it was looked at a moment before, which spares the look
// before the open; identity: the file read, as it was when it was opened.
// held: a descriptor already open on the file seen, read instead of the name
// (FileReader::OpenHeld); -1 none.
IoResult ReadWholeFile(const std::string& hostPath, std::string& contents, std::size_t limit,
                       const FileLook* seen = nullptr, FileIdentity* identity = nullptr,
                       int held = -1);

// A regular file opened for reading, looked at before it is opened (opening
// a device can do things, and a FIFO would wait) and again once it is open
// (the name may have been given to something else meanwhile). Exactly one
// of: fd open on a regular file of size bytes; error, the system's error
// number for a name that cannot be looked at or opened; or notRegular, the
// type bits (S_IFMT) of what the name is instead. With seen, the look made
// a moment before stands for the one before the open; the one after it is
// always made, and gives identity.
struct OpenedFile {
    int fd = -1;
    int error = 0;
    unsigned notRegular = 0;
    unsigned long long size = 0;
    FileIdentity identity;
};
OpenedFile OpenRegularFile(const std::string& hostPath, const FileLook* seen = nullptr);

// A file read in blocks, for readers that take it a piece at a time instead
// of holding all of it, with the same checks and bound as ReadWholeFile.
class FileReader {
  public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    IoResult Open(const std::string& hostPath, std::size_t limit, const FileLook* seen = nullptr);
    // The same for the file seen, through a descriptor already open on it
    // (held, the lock's): nothing is opened or looked at again, the file is
    // read from its start whatever the descriptor's offset, and the
    // descriptor stays its owner's. seen gives its size and identity.
    IoResult OpenHeld(int held, const FileLook& seen, std::size_t limit);
    bool IsOpen() const { return fd_ >= 0; }
    // Its size when it was opened.
    std::size_t Size() const { return size_; }
    // The file opened, as it was then.
    const FileIdentity& Identity() const { return identity_; }
    // The next bytes, up to size of them; got is 0 at the end of the file.
    // A buffer of Size() + 1 bytes takes a file that is not growing in one
    // read, its end included.
    IoResult Read(char* buffer, std::size_t size, std::size_t& got);
    // Up to size bytes from offset, wherever the last read ended; the bytes
    // past the limit are not there for it.
    IoResult ReadAt(unsigned long long offset, char* buffer, std::size_t size, std::size_t& got);
    void Close();

  private:
    int fd_ = -1;
    bool held_ = false;  // fd_ is another's, read at offsets and not closed
    std::size_t limit_ = 0;
    std::size_t size_ = 0;
    FileIdentity identity_;
    std::size_t read_ = 0;  // bytes read so far by Read
    bool ended_ = false;    // the last Read reached the end
};

// Creates or truncates the file and writes the bytes; with flush, they are on
// the disk when this returns. Only a regular file or a character device is
// written: a FIFO, a socket or a directory fails at once (access denied),
// never waiting for a reader.
IoResult WriteWholeFile(const std::string& hostPath, std::string_view bytes, bool flush = false);

// The name a symbolic link finally leads to, link by link (that file need
// not exist yet); the name itself when it is no link or the links go round.
std::string FinalName(const std::string& hostPath);

// The current directory as the system names it; "." when it cannot.
std::string CurrentDirectory();
// The directory that a Linux path names (a relative one below the current
// directory), absolute and with its links followed; empty when it names no
// directory.
std::string DirectoryPath(const std::string& hostPath);

// Whether output may go to that name: nothing there yet, a regular file or a
// character device; never a FIFO, a socket or a directory. Does not open it.
bool IsOutputFile(const std::string& hostPath);
// Whether two names are one file (the same name, or the same file found
// through a link or a second hard link).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace platform
