/*
 * Checks a file's bytes and gives the small text tools that the readers share. CheckedText looks
 * at the whole text once, so later code can rely on UTF-8 without NUL bytes, and Lines then hands
 * it out line by line. The views returned here point into the caller's text, which must outlive
 * them.
 */
#include "exchange/input_text.h"

#include <cstdio>
#include <string>

#include "exchange/code_page.h"

namespace exchange {
namespace {

// Counts the line ends before pos. A CR with an LF behind it is left to the LF, so CR LF counts
// once, as in Lines.
int LineOf(std::string_view text, std::size_t pos) {
    int line = 1;
    for (std::size_t i = 0; i < pos; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

}  // namespace

std::string_view CheckedText(std::string_view bytes) {
    using namespace std::string_view_literals;
    // UTF-32 must be tested before UTF-16, because FF FE 00 00 also begins with FF FE. The sv
    // suffix keeps the NUL bytes in the marks, where a plain literal would end.
    if (StartsWith(bytes, "\x00\x00\xFE\xFF"sv) || StartsWith(bytes, "\xFF\xFE\x00\x00"sv)) {
        throw InputError{1, "the file is UTF-32; convert it to UTF-8 (iconv -t UTF-8)"};
    }
    if (StartsWith(bytes, "\xFE\xFF"sv) || StartsWith(bytes, "\xFF\xFE"sv)) {
        throw InputError{1, "the file is UTF-16; convert it to UTF-8 (iconv -t UTF-8)"};
    }
    if (StartsWith(bytes, "\xEF\xBB\xBF"sv)) bytes.remove_prefix(3);
    for (std::size_t pos = 0; pos < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[pos]);
        if (c >= 0x01 && c < 0x80) {
            ++pos;
            continue;
        }
        if (c == 0) {
            throw InputError{LineOf(bytes, pos),
                             "a NUL byte: this is binary data, not a text file"};
        }
        char32_t ch;
        // The loop has no step of its own here: DecodeUtf8 has to move pos past the character.
        if (!DecodeUtf8(bytes, pos, ch)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            throw InputError{LineOf(bytes, pos),
                             std::string("the byte ") + hex +
                                 " is not UTF-8 (a Latin-1 file? convert it with "
                                 "iconv -f LATIN1 -t UTF-8)"};
        }
    }
    return bytes;
}

bool Lines::Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    // A plain loop: find_first_of looks for each of the two bytes in turn.
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
    // An empty line is returned too: "a\n\nb" gives three lines.
    line = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < text_.size()) {
        if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
    }
    ++number_;
    return true;
}

// Bytes other than ASCII letters must be equal.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace exchange
