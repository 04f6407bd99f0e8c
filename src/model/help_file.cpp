/*
 * Turns help pages into fixed 710-byte records and back, and reads single pages from a file that
 * stays open between reads. ReadPage finds a page by its number alone and hands the full record to
 * DecodeHelpPage; BuildHelpFile strings together what EncodeHelpPage makes. ReadPage works only
 * between a successful Open and Close; otherwise it answers FileNotOpen.
 */
#include "model/help_file.h"

#include <stdexcept>

namespace velt {

HelpPage DecodeHelpPage(std::string_view record) {
    if (record.size() < HelpPageBytes) {
        throw std::invalid_argument("a help page record holds 710 bytes");
    }
    HelpPage page;
    for (int i = 0; i < HelpLineCount; ++i) {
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
        // A line of 5 characters takes 1 + 5 + 65 bytes. The blanks keep each line at 71, on which
        // the decoder's line offsets and the file's page offsets rest.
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

platform::IoResult HelpFileReader::Open(const std::string& hostPath,
                                        const platform::FileLook* seen) {
    return file_.Open(hostPath, HelpFileLimit, seen);
}

void HelpFileReader::Close() {
    file_.Close();
}

platform::IoResult HelpFileReader::ReadPage(int number, HelpPage& page) {
    using platform::FileStep;
    if (!file_.IsOpen()) return {platform::ioerror::FileNotOpen, FileStep::Read, 0};
    if (number < 1) return {platform::ioerror::DiskReadError, FileStep::Read, 0};
    // Page 1 lies at 0 and page 3 at 2 * 710 = 1420. The number is widened before it is
    // multiplied.
    const unsigned long long offset = static_cast<unsigned long long>(number - 1) * HelpPageBytes;
    char record[HelpPageBytes];
    std::size_t got = 0;
    // Running into the end of the file is the short file of DOS: error 100.
    while (got < sizeof record) {
        std::size_t n;
        // Each pass asks only for what is still missing, so a read that delivers less than the
        // record is carried on where it stopped.
        platform::IoResult r = file_.ReadAt(offset + got, record + got, sizeof record - got, n);
        if (r.Failed()) return r;
        if (n == 0) return {platform::ioerror::DiskReadError, FileStep::Read, 0};
        got += n;
    }
    // Reached only with all 710 bytes in hand; a failed read leaves the caller's page as it was.
    page = DecodeHelpPage(std::string_view(record, sizeof record));
    return {};
}

}  // namespace velt
