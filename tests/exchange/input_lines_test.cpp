// The lines of an input as the readers take them: checked while they are
// read, bounded, and read no further than the first fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "exchange/csv.h"
#include "exchange/formats.h"
#include "exchange/input_text.h"
#include "exchange/vcard.h"

namespace {

using exchange::InputError;
using exchange::InputLimits;
using exchange::InputLines;

// An endless input: its pattern over and over, a block at a time, and how
// much of it was asked for.
class Endless : public exchange::ByteSource {
  public:
    explicit Endless(std::string pattern) : pattern_(std::move(pattern)) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        for (std::size_t i = 0; i < size; ++i) buffer[i] = pattern_[(given_ + i) % pattern_.size()];
        given_ += size;
        return size;
    }
    std::size_t given_ = 0;

  private:
    std::string pattern_;
};

InputError ErrorOf(InputLines& lines) {
    std::string_view line;
    try {
        while (lines.Next(line)) {
        }
    } catch (const InputError& e) {
        return e;
    }
    return InputError{-1, "no error"};
}

TEST(InputLines, EndlessJunkEndsAtItsFirstFaultWithoutReadingOn) {
    using namespace std::string_literals;
    const InputLimits small{1 << 20, 4096};
    struct Case {
        std::string pattern;
        int line;
        const char* says;
    } cases[] = {
        {"\0"s, 1, "a NUL byte"},
        {"Name:ab\0cdefghijklm\n"s, 1, "a NUL byte"},  // amid a line's plain text
        {"Name\n\xFF"s, 2, "the byte 0xFF is not UTF-8"},
        {"ok\r\nok\r\nok \xE2\x82"s, 3, "is not UTF-8"},
        {"no line end ", 1, "the line is longer than 4 KiB"},
        // Short lines forever: the input's own limit.
        {"X-A:b\r\n", 149797, "the input goes on past 1 MiB"},
    };
    for (const Case& c : cases) {
        Endless source(c.pattern);
        InputLines lines(source, small);
        const InputError e = ErrorOf(lines);
        EXPECT_EQ(e.line, c.line) << c.says;
        EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
        // A block or two past the fault, never the rest.
        EXPECT_LE(source.given_, small.inputBytes + 2 * 65536) << c.says;
        if (c.line < 10) {
            EXPECT_LE(source.given_, 2 * 65536u) << c.says;
        }
    }
}

// Whether a line is ASCII throughout, whether its bytes above ASCII are
// checked as UTF-8 as they are read or left to the reader.
TEST(InputLines, SaysWhichLinesAreAscii) {
    for (const bool leftToReader : {false, true}) {
        InputLines lines("plain\nZo\xC3\xAB\nabcdefghijklmn\xC3\xA9xyz\n\nlast one, longer");
        if (leftToReader) lines.LeaveCharsetToReader();
        std::vector<bool> ascii;
        std::string_view line;
        while (lines.Next(line)) ascii.push_back(lines.Ascii());
        EXPECT_EQ(ascii, (std::vector<bool>{true, false, false, true, true})) << leftToReader;
    }
}

TEST(InputLines, LineEndsFaultsAndLimitsAcrossBlockEdges) {
    // Every line end, a character of several bytes and the CR of a CR LF
    // across the edge of a 64 KiB block land the same as in one piece.
    std::string text(65535, 'a');
    text += "\r\n" + std::string(65534, 'b') + "\xC3\xAB\r\rc\nd";
    InputLines lines(text);
    std::vector<std::string> got;
    for (std::string_view line; lines.Next(line);) got.emplace_back(line);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], std::string(65535, 'a'));
    EXPECT_EQ(got[1], std::string(65534, 'b') + "\xC3\xAB");
    EXPECT_EQ(got[2], "");
    EXPECT_EQ(got[3], "c");
    EXPECT_EQ(got[4], "d");
    // A byte order mark goes; UTF-16 is named.
    InputLines bom("\xEF\xBB\xBFName\n");
    std::string_view first;
    ASSERT_TRUE(bom.Next(first));
    EXPECT_EQ(first, "Name");
    InputLines utf16(std::string_view("\xFF\xFEN\0", 4));
    EXPECT_NE(ErrorOf(utf16).message.find("UTF-16"), std::string::npos);
}

// The lines that are not empty, each with its number, read one by one or
// with the empty lines passed over.
std::vector<std::pair<int, std::string>> FilledLines(std::string_view text, bool skipping) {
    InputLines lines(text);
    std::vector<std::pair<int, std::string>> got;
    for (std::string_view line;;) {
        if (skipping) lines.SkipEmptyLines();
        if (!lines.Next(line)) break;
        if (!line.empty()) got.emplace_back(lines.Number(), line);
    }
    return got;
}

TEST(InputLines, EmptyLinesPassedOverCountAsTheyWouldOneByOne) {
    // A run of empty lines up to the last byte of the first block read.
    const std::string run = "x\n" + std::string(65533, '\n');
    const std::string cases[] = {
        // The CR of a CR LF as that last byte, then a lone CR and LFs.
        run + "\r\n\r\r\n\ny\n",
        // A lone CR as that last byte, and at the very end.
        run + "\rz\n\n\r",
        std::string(200000, '\n') + "z\r\n\r\n",
        "\xEF\xBB\xBF\n\r\nName\n",
        "\n\r\n\r",
        "",
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(FilledLines(text, true), FilledLines(text, false)) << text.size();
    }
    EXPECT_EQ(FilledLines(cases[0], true).back(), (std::pair<int, std::string>{65539, "y"}));
}

TEST(InputLines, ReadersHoldNoMoreThanTheLineLimit) {
    const InputLimits limits{1 << 20, 1000};
    const std::string photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(70, 'Q');
    std::string folded = photo;
    for (int i = 0; i < 100; ++i) folded += "\r\n " + std::string(70, 'Q');
    struct Case {
        exchange::Format format;
        std::string text;
        int line;  // 0: read without an error
        const char* says;
    } cases[] = {
        // A long photo is passed over; a long note is a fault.
        {exchange::Format::VCard, "BEGIN:VCARD\r\nFN:Ann\r\n" + folded + "\r\nEND:VCARD\r\n", 0,
         ""},
        {exchange::Format::VCard,
         "BEGIN:VCARD\r\nFN:Ann\r\nNOTE:" + std::string(900, 'n') + "\r\n " +
             std::string(200, 'n') + "\r\nEND:VCARD\r\n",
         3, "the property NOTE goes on past 1000 bytes"},
        // A quoted field over many lines.
        {exchange::Format::Csv,
         "Name,Notes\r\nAnn,\"" + std::string(600, 'x') + "\r\n" + std::string(600, 'x') + "\"\r\n",
         2, "goes on past 1000 bytes"},
        {exchange::Format::Abook, "[0]\nname=" + std::string(1200, 'a') + "\n", 2,
         "longer than 1000 bytes"},
    };
    for (const Case& c : cases) {
        InputLines lines(c.text, limits);
        std::vector<exchange::Contact> got;
        try {
            exchange::ReadContacts(c.format, lines, {},
                                   [&](exchange::Contact&& k) { got.push_back(std::move(k)); });
            EXPECT_EQ(c.line, 0) << c.says;
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].name, "Ann");
        } catch (const InputError& e) {
            EXPECT_EQ(e.line, c.line) << e.message;
            EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
        }
    }
}

TEST(InputLines, AReaderStopsWhenTheTakerDoes) {
    // The taker throws at the third card; the endless input is read no
    // further than a block.
    struct Enough {};
    Endless source("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n");
    InputLines lines(source);
    int taken = 0;
    EXPECT_THROW(exchange::ReadContacts(exchange::Format::VCard, lines, {},
                                        [&](exchange::Contact&&) {
                                            if (++taken == 3) throw Enough{};
                                        }),
                 Enough);
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(source.given_, 65536u);
}

}  // namespace
