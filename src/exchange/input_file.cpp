/*
 * Opens a named regular file or borrows standard input, and hands its bytes on through the
 * ByteSource interface. Open has to succeed before Read, since the descriptor starts at -1. What
 * the system reports becomes a short phrase, which Open returns in error and Read throws.
 */
#include "exchange/input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exchange/contact.h"
#include "platform/file_read_write.h"

namespace exchange {
namespace {

std::string SystemText(int error) {
    switch (error) {
        case ENOENT:
            return "no such file";
        case EACCES:
        case EPERM:
            return "access denied";
        case ENOTDIR:
            return "a name on its path is no folder";
        default:
            break;
    }
    std::string text = std::strerror(error);
    // The phrase may follow a colon in a longer message, so its first letter is made small:
    // "Input/output error" becomes "input/output error".
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] + 32);
    return text;
}

// What a file that is not a regular file is, in words.
std::string KindOf(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

std::string NotRegular(unsigned mode) {
    return "is " + KindOf(mode) +
           ", not a regular file; nothing was read (give a stream on standard input, as -)";
}

}  // namespace

InputFile::~InputFile() {
    // Standard input is used without being owned, so it stays open for the rest of the process.
    if (own_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::Open(const std::string& name, std::string& error) {
    if (name == "-") {
        fd_ = STDIN_FILENO;
        return true;
    }
    platform::OpenedFile opened = platform::OpenRegularFile(name);
    if (opened.error) {
        error = SystemText(opened.error);
        return false;
    }
    if (opened.notRegular) {
        error = NotRegular(opened.notRegular);
        return false;
    }
    fd_ = opened.fd;
    own_ = true;
    return true;
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
    ssize_t n;
    // A signal can interrupt the call before a byte arrives; that is no failure, so it is tried
    // again. Fewer bytes than size is no failure either, and 0 is the end.
    do {
        n = ::read(fd_, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw InputError{0, "reading failed: " + SystemText(errno)};
    return static_cast<std::size_t>(n);
}

}  // namespace exchange
