/*
 * Turns a failed system call into a DOS run-time error number and a one-line report that either
 * ends the program or is handed back to be shown. An errno and its step first become a code; later
 * the code, or a cause given in words, becomes the text, the step becomes a verb, and the file's
 * DOS name is completed from the start directory. The exits build the same line as the reports and
 * throw it, so both ways read alike. Nothing is kept between calls.
 */
#include "platform/io_errors.h"

#include <cerrno>
#include <cstring>

#include "platform/dos_files.h"
#include "platform/program_exit.h"

namespace platform {

// A step outside the enumeration falls past the switch and reads "using", so a report still forms
// a sentence.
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

// The answer is never 0, not even for an errno of 0, so a result built from it always counts as
// failed.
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
        // The one errno here whose number hangs on the direction: EIO while flushing or closing
        // gives 101, while opening or reading 100.
        case EIO:
            return reading ? ioerror::DiskReadError : ioerror::DiskWriteError;
        case EBADF:
            return ioerror::FileNotOpen;
        default:
            break;
    }
    // An errno equal to a DOS number would be reported with the wrong text. On Linux EINTR is 4,
    // which would read "too many open files"; it becomes 100 or 101 instead, while EINVAL, 22,
    // passes through unchanged.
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
    // Codes without a DOS text are taken as errno values; the first letter is lowered to fit
    // mid-sentence, so 22 gives "invalid argument" on Linux.
    std::string text = std::strerror(code);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] + 32);
    return text;
}

std::string CompleteDosName(const DosFiles& files, std::string_view dosName) {
    std::string name(dosName);
    bool hasDrive = name.size() >= 2 && name[1] == ':';
    bool rooted = !name.empty() && (name[0] == '\\' || name[0] == '/');
    if (hasDrive) {
        // already complete
    } else if (rooted) {
        name = "C:" + name;
    } else {
        // Strips repeated prefixes, so ".\.\DB" becomes "DB"; a leading "..\" stays, since its
        // second character is no slash.
        while (name.size() >= 2 && name[0] == '.' && (name[1] == '\\' || name[1] == '/')) {
            name.erase(0, 2);
        }
        std::string start = files.StartDirectory();
        // An empty start directory gets no backslash, which would turn a relative name into a
        // rooted one.
        if (!start.empty() && start.back() != '\\') start += '\\';
        name = start + name;
    }
    return name;
}

namespace {
std::string Report(const DosFiles& files, int code, std::string_view text,
                   std::string_view operation, std::string_view dosFileName) {
    return "Runtime error " + std::to_string(code) + ": " + std::string(text) + " while " +
           std::string(operation) + " " + CompleteDosName(files, dosFileName);
}

// Throwing instead of calling exit unwinds the stack, so destructors run on the way to whoever
// catches the ProgramExit.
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

std::string IoErrorReport(const DosFiles& files, int code, std::string_view operation,
                          std::string_view dosFileName) {
    return Report(files, code, IoErrorText(code), operation, dosFileName);
}

// Takes the verb from the failed step: code 101 at Flush reads "Runtime error 101: disk write
// error while flushing" and then the name.
std::string IoErrorReport(const DosFiles& files, const IoResult& failure,
                          std::string_view dosFileName) {
    return Report(files, failure.code, IoErrorText(failure), OperationName(failure.step),
                  dosFileName);
}

void IoErrorExit(const DosFiles& files, int code, std::string_view operation,
                 std::string_view dosFileName) {
    ExitWith(code, IoErrorReport(files, code, operation, dosFileName));
}

void IoErrorExit(const DosFiles& files, const IoResult& failure, std::string_view dosFileName) {
    ExitWith(failure.code, IoErrorReport(files, failure, dosFileName));
}

}  // namespace platform
