// The file layer under the database and the configuration: whole-file reads
// and writes by host path (callers map DOS names with DosFiles::HostPath),
// failures reported as the DOS run-time error numbers, the safe replacement
// of a pair of files, and a seam that makes chosen steps fail for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
}  // namespace ioerror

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

// Ends the program with the report "Runtime error <code>: <text> while
// <operation> <file>" and the code as exit status. A relative DOS name is
// shown joined to the start directory (CompleteDosName).
[[noreturn]] void IoErrorExit(int code, std::string_view operation, std::string_view dosFileName);

struct IoResult {
    int code = 0;  // 0: done; otherwise the run-time error number
    FileStep step = FileStep::Open;
    int file = 0;  // for a pair: which file failed, 0 or 1, or 2 for the marker
    bool Failed() const { return code != 0; }
};

// Reads the whole file. A directory counts as a file that cannot be opened.
IoResult ReadWholeFile(const std::string& hostPath, std::string& contents);

// A file read from the start in blocks, for readers that take it a piece at
// a time instead of holding all of it.
class FileReader {
  public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    IoResult Open(const std::string& hostPath);
    // Up to size bytes; got is 0 at the end of the file.
    IoResult Read(char* buffer, std::size_t size, std::size_t& got);
    void Close();

  private:
    int fd_ = -1;
};

// Creates or truncates the file and writes the bytes; with flush, they are on
// the disk when this returns.
IoResult WriteWholeFile(const std::string& hostPath, std::string_view bytes, bool flush = false);

// Two files that are replaced together, the temporary names their new
// contents are written under (in the same directory, so a rename moves them
// into place), and the commit marker that says both are complete.
struct FilePair {
    std::string target[2];
    std::string temporary[2];
    std::string marker;
};

// Writes both new contents under their temporary names and flushes them; only
// then writes the marker, renames both into place and removes the marker,
// with SIGINT, SIGTERM and SIGHUP held back meanwhile. Any replacement that a
// marker shows was left unfinished is completed first. On a failure before the
// renames, the temporaries are removed and the old pair stays as it was.
IoResult ReplaceFilePair(const FilePair& pair, std::string_view first, std::string_view second);

// For the next start: a marker left behind means both temporaries were
// complete, so the replacement is finished by renaming what is still waiting;
// without a marker, leftover temporaries are an unfinished save and go.
IoResult CompleteFilePairReplacement(const FilePair& pair);

// An exclusive advisory lock (flock) on a lock file, held until Release or
// the end of the process, so a crash never leaves a stale lock. The file holds
// the holder's process id, for the message of the process that is refused.
class FileLock {
  public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Creates the file if need be and takes the lock without waiting. When
    // another process holds it, taken is false and holder is that process's
    // id (0 when the file does not say). A lock already held on the same path
    // is kept; one on another path is released first.
    IoResult Acquire(const std::string& hostPath, bool& taken, long& holder);
    void Release();
    bool Held() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }

  private:
    int fd_ = -1;
    std::string path_;
};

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
void ClearFileFaults();

}  // namespace platform
