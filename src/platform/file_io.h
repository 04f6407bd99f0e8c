// The file layer under the database and the configuration: whole-file reads
// and writes by host path (callers map DOS names with DosFiles::HostPath),
// failures reported as the DOS run-time error numbers, the safe replacement
// of a pair of files, and a seam that makes chosen steps fail for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The run-time error numbers that an I/O failure ends the program with.
namespace ioerror {
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int DiskReadError = 100;   // also a file shorter than expected
constexpr int DiskWriteError = 101;  // also a full disk
constexpr int FileNotOpen = 103;
constexpr int InvalidNumericFormat = 106;
// A file past the size its reader allows (the system's EFBIG): the readers
// set that bound, a write past a file-size limit is a disk write error.
constexpr int FileTooLarge = 27;
}  // namespace ioerror

// Causes that the error number alone does not tell, for the report's text.
namespace iocause {
constexpr std::string_view Directory = "not a regular file (a directory)";
constexpr std::string_view Fifo = "not a regular file (a FIFO)";
constexpr std::string_view Device = "not a regular file (a device)";
constexpr std::string_view Socket = "not a regular file (a socket)";
}  // namespace iocause

enum class FileStep { Open, Create, Read, Write, Flush, Close, Rename, Remove };

// What a failed step reports with IoErrorExit: "reading", "writing" and so on.
std::string_view OperationName(FileStep step);

// The run-time error number for an errno met at a step. Errors without a DOS
// counterpart keep their errno when it is 1-255 and does not collide with a
// number above; the rest become 100 (reading) or 101 (anything else).
int IoErrorFromErrno(int error, FileStep step);

// "disk write error" and so on; the system's text for an errno kept as it is.
std::string IoErrorText(int code);

// A DOS name with its drive and, when relative, joined to the start
// directory: ".\DB\" in /home/me gives "C:\home\me\DB\".
std::string CompleteDosName(std::string_view dosName);

struct IoResult {
    int code = 0;  // 0: done; otherwise the run-time error number
    FileStep step = FileStep::Open;
    int file = 0;  // for a pair: which file failed, 0 or 1, or 2 for the marker
    // The cause in words when the number's own text would not say it (one
    // of iocause, or a text of the caller's that lives for the run).
    std::string_view cause = {};
    bool Failed() const { return code != 0; }
};

// Ends the program with the report "Runtime error <code>: <text> while
// <operation> <file>" and the code as exit status. A relative DOS name is
// shown joined to the start directory (CompleteDosName).
[[noreturn]] void IoErrorExit(int code, std::string_view operation, std::string_view dosFileName);
// The same for a failed step: its operation, and its cause as the text when
// it has one.
[[noreturn]] void IoErrorExit(const IoResult& failure, std::string_view dosFileName);
// That report's one line, for a failure that is shown instead of ending.
std::string IoErrorReport(int code, std::string_view operation, std::string_view dosFileName);
std::string IoErrorReport(const IoResult& failure, std::string_view dosFileName);
// The text of a failure: its cause, else the number's text.
std::string IoErrorText(const IoResult& failure);

// Every read is bounded by what the file can hold: the reader gives the
// largest size it takes. Only a regular file is read; a directory, a FIFO, a
// device (/dev/zero) or a socket fails at the Open step with access denied
// and its iocause, and is never waited for nor read. A file of more than
// limit bytes fails at the Read step with FileTooLarge: at once when its size
// says so, else as soon as the reading passes the limit (it grew meanwhile),
// so that nothing past limit + 1 bytes is ever read.
IoResult ReadWholeFile(const std::string& hostPath, std::string& contents, std::size_t limit);

// A file read in blocks, for readers that take it a piece at a time instead
// of holding all of it, with the same checks and bound as ReadWholeFile.
class FileReader {
  public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    IoResult Open(const std::string& hostPath, std::size_t limit);
    bool IsOpen() const { return fd_ >= 0; }
    // Its size when it was opened.
    std::size_t Size() const { return size_; }
    // The next bytes, up to size of them; got is 0 at the end of the file.
    IoResult Read(char* buffer, std::size_t size, std::size_t& got);
    // Up to size bytes from offset, wherever the last read ended; the bytes
    // past the limit are not there for it.
    IoResult ReadAt(unsigned long long offset, char* buffer, std::size_t size, std::size_t& got);
    void Close();

  private:
    int fd_ = -1;
    std::size_t limit_ = 0;
    std::size_t size_ = 0;
    std::size_t read_ = 0;  // bytes read so far by Read
};

// Creates or truncates the file and writes the bytes; with flush, they are on
// the disk when this returns. Only a regular file or a character device is
// written: a FIFO, a socket or a directory fails at once (access denied),
// never waiting for a reader.
IoResult WriteWholeFile(const std::string& hostPath, std::string_view bytes, bool flush = false);

// Replaces one file safely: the bytes go to a new file of our own beside it,
// are flushed, and only then renamed onto it; a symbolic link is written
// through to the file it names. A file that may not be written fails at the
// Create step with access denied, before anything is written.
IoResult ReplaceFile(const std::string& hostPath, std::string_view bytes);

// Two files that are replaced together. target: the names the pair has (a
// symbolic link is written through to the file it names). temporary and
// marker: the fixed names that older saves used for the new contents and the
// commit marker; their leftovers are completed or discarded. Each save makes
// names of its own from them instead: "<final target>.<random>.new" beside
// each file the links lead to and "<marker>.<random>" for the marker.
struct FilePair {
    std::string target[2];
    std::string temporary[2];
    std::string marker;
};

// Writes both new contents under names of this save's own (created with
// O_EXCL | O_NOFOLLOW) and flushes them; only then writes the marker, which
// names them, puts both into place and removes the marker, with every signal
// that ends the process held back meanwhile. Any replacement that a marker
// shows was left unfinished is completed first. A file with more than one
// hard link is copied into once its complete new contents are on the disk,
// so that all its names keep it; any other file is replaced by a rename. A
// file the user may not write (no write permission at all, or refused by the
// system) fails with access denied before anything is written. On a failure
// before the first file is in place, the temporaries are removed and the old
// pair stays as it was.
IoResult ReplaceFilePair(const FilePair& pair, std::string_view first, std::string_view second);

// For the next start: a marker left behind means both temporaries were
// complete, so the replacement is finished by putting what is still waiting
// into place; without a marker, leftover temporaries are an unfinished save
// and go. Markers and temporaries of the older fixed names are handled alike.
// A marker is acted on only when every name in it is one the pair itself can
// have: a file of the pair by its name or by the file its link finally names,
// or a temporary of the form a save makes beside one of those. Any other
// marker, and one that is not a regular file, is left as it is and listed in
// refused; while one is there nothing is discarded either.
IoResult CompleteFilePairReplacement(const FilePair& pair,
                                     std::vector<std::string>* refused = nullptr);

// What earlier saves of a pair left, found without changing anything.
struct PairLeftovers {
    bool unfinished = false;           // a marker of the pair's own waits to be completed
    std::vector<std::string> refused;  // markers that would be left as they are
};
IoResult FindPairLeftovers(const FilePair& pair, PairLeftovers& found);

// Whether a replacement of the pair left anything for the next start to
// complete or discard: a marker or a temporary, of today's names or the older
// fixed ones.
bool ReplacementLeftBehind(const FilePair& pair);

// The name a symbolic link finally leads to, link by link (that file need
// not exist yet); the name itself when it is no link or the links go round.
std::string FinalName(const std::string& hostPath);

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

// The current directory as the system names it; "." when it cannot.
std::string CurrentDirectory();

// Whether output may go to that name: nothing there yet, a regular file or a
// character device; never a FIFO, a socket or a directory. Does not open it.
bool IsOutputFile(const std::string& hostPath);
// Whether two names are one file (the same name, or the same file found
// through a link or a second hard link).
bool SameFile(const std::string& a, const std::string& b);

// Flushing to the disk (fsync) is on unless a benchmark turns it off.
void SetFlushToDisk(bool on);
bool FlushToDisk();

// The fault seam: the nth step of that kind from now fails with the errno.
// Steps are counted per whole-file operation (one write of a file's contents
// is one Write however many system calls it takes).
void InjectFileFault(FileStep step, int nth, int error);
// Thrown after the nth rename from now, as if the power went at that moment.
struct SimulatedPowerCut {};
void CutPowerAfterRename(int nth);
// Raises the signal in this process right after the nth rename from now.
void RaiseAfterRename(int nth, int signal);
// Notes each completed rename ("rename FROM TO"), copy into a file ("copy
// PATH") and removal of a file that was there ("remove PATH") in the list,
// until it is null. Flushes are not noted: a test sees them at the system.
void TraceFileSteps(std::vector<std::string>* trace);
void ClearFileFaults();

}  // namespace platform
