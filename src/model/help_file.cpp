/*
 * Converts help pages to and from fixed-size records, and fetches single pages from an open file
 * by seeking to them. Open has to succeed before ReadPage can deliver anything; ReadPage passes
 * the bytes it gets to DecodeHelpPage. File failures come back as an IoResult, whereas wrong sizes
 * given to the converters throw.
 */
#include "model/help_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace velt {

HelpPage DecodeHelpPage(std::string_view record) {
    if (record.size() < HelpPageBytes) {
        throw std::invalid_argument("a help page record holds 710 bytes");
    }
    HelpPage page;
    for (int i = 0; i < HelpLineCount; ++i) {
        // Line i starts at i * 71: the third line (i = 2) has its length byte at 142 and its text
        // from 143.
        std::string_view line =
            record.substr(static_cast<std::size_t>(i) * HelpLineBytes, HelpLineBytes);
        std::size_t length = static_cast<unsigned char>(line[0]);
        if (length > HelpLineWidth) length = HelpLineWidth;
        page[static_cast<std::size_t>(i)] = std::string(line.substr(1, length));
    }
    return page;
}

std::string EncodeHelpPage(const HelpPage& page) {
    std::string record;
    record.reserve(HelpPageBytes);
    for (const std::string& line : page) {
        if (line.size() > HelpLineWidth) {
            throw std::invalid_argument("a help line holds at most 70 characters");
        }
        record += static_cast<char>(line.size());
        record += line;
        // A text of 5 characters gets 65 blanks, so every line fills 71 bytes and the offsets used
        // for decoding hold.
        record.append(HelpLineWidth - line.size(), ' ');
    }
    return record;
}

std::string BuildHelpFile(const std::vector<HelpPage>& pages) {
    std::string file;
    file.reserve(pages.size() * HelpPageBytes);
    for (const HelpPage& page : pages) file += EncodeHelpPage(page);
    return file;
}

HelpFileReader::~HelpFileReader() {
    Close();
}

platform::IoResult HelpFileReader::Open(const std::string& hostPath) {
    using platform::FileStep;
    // Closing first means that a failed Open leaves the reader closed, not still on the earlier
    // file.
    Close();
    // Opened without waiting, so that a FIFO of that name cannot hold the
    // program up; only a regular file is a help file (fopen() would take a
    // directory on Linux, which DOS never does).
    int fd;
    do {
        fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {platform::IoErrorFromErrno(errno, FileStep::Open), FileStep::Open, 0};
    struct stat st;
    // A failed fstat is reported as access denied too, whatever its errno.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {platform::ioerror::AccessDenied, FileStep::Open, 0};
    }
    int flags = ::fcntl(fd, F_GETFL);
    // Waiting was to be avoided only while opening; the reads that follow use the ordinary
    // blocking mode.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // From here the stream owns the descriptor, and Close ends both through fclose.
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        // Saved before close, which may overwrite errno.
        int e = errno;
        ::close(fd);
        return {platform::IoErrorFromErrno(e, FileStep::Open), FileStep::Open, 0};
    }
    return {};
}

void HelpFileReader::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

platform::IoResult HelpFileReader::ReadPage(int number, HelpPage& page) {
    using platform::FileStep;
    if (!file_) return {platform::ioerror::FileNotOpen, FileStep::Read, 0};
    if (number < 1) return {platform::ioerror::DiskReadError, FileStep::Read, 0};
    // Page 1 is at 0 and page 37 at 36 * 710 = 25560.
    long offset = static_cast<long>(number - 1) * static_cast<long>(HelpPageBytes);
    errno = 0;
    if (std::fseek(file_, offset, SEEK_SET) != 0) {
        return {platform::IoErrorFromErrno(errno, FileStep::Read), FileStep::Read, 0};
    }
    std::string record(HelpPageBytes, '\0');
    std::size_t got = std::fread(record.data(), 1, record.size(), file_);
    if (got != record.size()) {
        // Running into the end of the file is the short file of DOS: error 100.
        int code = std::ferror(file_) ? platform::IoErrorFromErrno(errno, FileStep::Read)
                                      : platform::ioerror::DiskReadError;
        // The stream stays open after a failure, so its end and error marks are cleared for the
        // next page asked for.
        std::clearerr(file_);
        return {code, FileStep::Read, 0};
    }
    // Reached only with a full record, so on any failure the caller's page keeps its old text.
    page = DecodeHelpPage(record);
    return {};
}

}  // namespace velt
