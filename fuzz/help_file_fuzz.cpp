// VELT.HLP of any content, read a page at a time as the help window reads it:
// every page that the file holds whole must come out of its 710 bytes line by
// line, every other page number must fail with the short-file error, and a
// page must survive being written back. The file is then cut short while it
// is open, as an export over VELT.HLP does, and read again.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "model/help_file.h"
#include "platform/io_errors.h"

namespace {

namespace fs = std::filesystem;

std::string FilePath;

void Check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "help file: %s\n", what.c_str());
        std::abort();
    }
}

// The page the layout describes, read straight from the bytes.
velt::HelpPage ExpectedPage(std::string_view record) {
    velt::HelpPage page;
    for (std::size_t i = 0; i < page.size(); ++i) {
        std::string_view line = record.substr(i * velt::HelpLineBytes, velt::HelpLineBytes);
        std::size_t length =
            std::min<std::size_t>(static_cast<unsigned char>(line[0]), velt::HelpLineWidth);
        page[i] = std::string(line.substr(1, length));
    }
    return page;
}

void ReadEveryPage(velt::HelpFileReader& reader, std::string_view file,
                   const std::vector<int>& numbers) {
    for (int number : numbers) {
        velt::HelpPage page;
        const platform::IoResult read = reader.ReadPage(number, page);
        const std::string which = "page " + std::to_string(number) + " of a file of " +
                                  std::to_string(file.size()) + " bytes";
        const bool whole =
            number >= 1 && static_cast<std::size_t>(number) * velt::HelpPageBytes <= file.size();
        if (!whole) {
            Check(read.code == platform::ioerror::DiskReadError,
                  which + " gave code " + std::to_string(read.code) + ", not 100");
            continue;
        }
        Check(!read.Failed(), which + " failed with code " + std::to_string(read.code));
        const std::string_view record = file.substr(
            static_cast<std::size_t>(number - 1) * velt::HelpPageBytes, velt::HelpPageBytes);
        const velt::HelpPage expected = ExpectedPage(record);
        for (std::size_t i = 0; i < page.size(); ++i) {
            Check(page[i] == expected[i], which + ": line " + std::to_string(i + 1) + " reads \"" +
                                              page[i] + "\" instead of \"" + expected[i] + "\"");
        }
        // Written back, the page is the record with its lengths kept within
        // the width and blanks past each line's text.
        const std::string encoded = velt::EncodeHelpPage(page);
        Check(encoded.size() == velt::HelpPageBytes, which + ": written back at another size");
        Check(velt::DecodeHelpPage(encoded) == page, which + ": does not survive a write-back");
        for (std::size_t i = 0; i < page.size(); ++i) {
            const std::string_view line =
                std::string_view(encoded).substr(i * velt::HelpLineBytes, velt::HelpLineBytes);
            Check(static_cast<unsigned char>(line[0]) == page[i].size() &&
                      line.substr(1, page[i].size()) == page[i] &&
                      line.find_first_not_of(' ', 1 + page[i].size()) == std::string_view::npos,
                  which + ": line " + std::to_string(i + 1) + " written back wrongly");
        }
    }
}

void WriteFile(std::string_view bytes) {
    std::ofstream out(FilePath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(out), "cannot write the scratch file");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "velt-help-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("help_file_fuzz: cannot make its scratch file");
        std::exit(1);
    }
    ::close(fd);
    FilePath = pattern;
    std::atexit([] { ::unlink(FilePath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    WriteFile(file);

    // Every page there is and one beyond, the numbers below 1, then pages in
    // an order the first bytes choose, so that the reader seeks back and forth.
    const int pages = static_cast<int>(size / velt::HelpPageBytes);
    std::vector<int> numbers = {0, -1, -2147483647 - 1, 2147483647};
    for (int n = 1; n <= pages + 1; ++n) numbers.push_back(n);
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 8); ++i) {
        numbers.push_back(data[i] % (pages + 2));
    }

    velt::HelpFileReader reader;
    const platform::IoResult opened = reader.Open(FilePath);
    Check(!opened.Failed() && reader.IsOpen(),
          "a readable file did not open: code " + std::to_string(opened.code));
    ReadEveryPage(reader, file, numbers);

    // The whole pages built into a file again come back page for page.
    std::vector<velt::HelpPage> whole(static_cast<std::size_t>(pages));
    for (int n = 1; n <= pages; ++n) {
        Check(!reader.ReadPage(n, whole[static_cast<std::size_t>(n - 1)]).Failed(),
              "page " + std::to_string(n) + " failed on a second reading");
    }
    const std::string built = velt::BuildHelpFile(whole);
    Check(built.size() == whole.size() * velt::HelpPageBytes, "a rebuilt file of another size");
    for (std::size_t k = 0; k < whole.size(); ++k) {
        Check(velt::DecodeHelpPage(std::string_view(built).substr(k * velt::HelpPageBytes,
                                                                  velt::HelpPageBytes)) == whole[k],
              "page " + std::to_string(k + 1) + " changed in a rebuilt file");
    }

    // Cut to a length the last byte chooses, behind the open reader's back.
    const std::size_t cut = size == 0 ? 0 : size * data[size - 1] / 256;
    fs::resize_file(FilePath, cut);
    ReadEveryPage(reader, file.substr(0, cut), numbers);

    reader.Close();
    Check(!reader.IsOpen(), "still open after Close");
    velt::HelpPage page;
    Check(reader.ReadPage(1, page).code == platform::ioerror::FileNotOpen,
          "a closed reader read a page");
    return 0;
}
