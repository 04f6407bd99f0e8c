// How the file layer reports a failure: the DOS run-time error numbers, the
// step that failed, and the report that ends the program or is shown instead.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class DosFiles;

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
// directory of the files: ".\DB\" in /home/me gives "C:\home\me\DB\".
std::string CompleteDosName(const DosFiles& files, std::string_view dosName);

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
// shown joined to the start directory of the files (CompleteDosName).
[[noreturn]] void IoErrorExit(const DosFiles& files, int code, std::string_view operation,
                              std::string_view dosFileName);
// The same for a failed step: its operation, and its cause as the text when
// it has one.
[[noreturn]] void IoErrorExit(const DosFiles& files, const IoResult& failure,
                              std::string_view dosFileName);
// That report's one line, for a failure that is shown instead of ending.
std::string IoErrorReport(const DosFiles& files, int code, std::string_view operation,
                          std::string_view dosFileName);
std::string IoErrorReport(const DosFiles& files, const IoResult& failure,
                          std::string_view dosFileName);
// The text of a failure: its cause, else the number's text.
std::string IoErrorText(const IoResult& failure);

}  // namespace platform
