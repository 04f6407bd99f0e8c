// VELT.HLP: fixed 710-byte pages without a header, page k at byte (k - 1) * 710.
// A page is ten lines of 71 bytes: a length byte (0 to 70) and 70 characters
// in code page 437, of which only the first length are text. This is the one
// reader and the one writer of that layout; the help window reads pages
// through it and velt_helpc builds the file with it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read_write.h"

namespace velt {

constexpr int HelpLineCount = 10;
constexpr std::size_t HelpLineWidth = 70;
constexpr std::size_t HelpLineBytes = HelpLineWidth + 1;
constexpr std::size_t HelpPageBytes = HelpLineCount * HelpLineBytes;
// One page for each help context.
constexpr int HelpPageCount = 37;
// The largest help file read: room for pages beyond those the program shows
// (64 pages, 45,440 bytes). A larger file is refused as too large.
constexpr std::size_t HelpFileLimit = 64 * HelpPageBytes;

// The text of each line, code page 437, at most HelpLineWidth characters.
using HelpPage = std::array<std::string, HelpLineCount>;

// The page held by one 710-byte record. A length byte above 70 can only come
// from a damaged file; it is read as 70 so that a line never takes bytes of
// the next one.
HelpPage DecodeHelpPage(std::string_view record);

// The 710 bytes of a page. Bytes past a line's length are blanks. A line over
// HelpLineWidth throws std::invalid_argument: the caller checks its source.
std::string EncodeHelpPage(const HelpPage& page);

// A whole help file: the pages one after another, page 1 first.
std::string BuildHelpFile(const std::vector<HelpPage>& pages);

// The help file held open for the run, read a page at a time.
class HelpFileReader {
  public:
    HelpFileReader() = default;
    ~HelpFileReader();
    HelpFileReader(const HelpFileReader&) = delete;
    HelpFileReader& operator=(const HelpFileReader&) = delete;

    // Opens the host file for reading: a regular file of at most
    // HelpFileLimit bytes (platform::FileReader's checks); seen: the look
    // that found it.
    platform::IoResult Open(const std::string& hostPath, const platform::FileLook* seen = nullptr);
    bool IsOpen() const { return file_.IsOpen(); }
    void Close();

    // Page number (from 1). A file too short to hold the whole page, and a
    // page number below 1, fail with DiskReadError (100).
    platform::IoResult ReadPage(int number, HelpPage& page);

  private:
    platform::FileReader file_;
};

}  // namespace velt
