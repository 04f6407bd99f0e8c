/*
 * Converts between UTF-8 bytes and code points, holding no state beyond the caller's position and
 * string. DecodeUtf8 checks a whole sequence before it moves pos; AppendUtf8 and Utf8Prefix check
 * nothing and depend on valid input.
 */
#include "values/utf8.h"

namespace values {

bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& ch) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Read without a bounds test, so pos must lie inside the text.
    unsigned char c = byte(pos);
    if (c < 0x80) {
        ch = c;
        ++pos;
        return true;
    }
    int extra;
    char32_t min;
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values past
    // U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1, min = 0x80, ch = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2, min = 0x800, ch = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3, min = 0x10000, ch = c & 0x07;
    } else {
        return false;
    }
    // Refuses a sequence cut off by the end of the text before its missing bytes are read.
    if (pos + static_cast<std::size_t>(extra) >= text.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        unsigned char next = byte(pos + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) return false;
        ch = (ch << 6) | (next & 0x3F);
    }
    // ch may already hold a partial or refused value when this fails; E0 80 80 leaves 0, below its
    // min of 0x800.
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
    pos += static_cast<std::size_t>(extra) + 1;
    return true;
}

void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        // U+00E9 becomes C3 A9: the top bits give 3, the low six 0x29.
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string_view Utf8Prefix(std::string_view utf8, std::size_t count) {
    if (utf8.size() <= count) return utf8;  // no more characters than bytes
    std::size_t pos = 0, n = 0;
    while (pos < utf8.size()) {
        if ((static_cast<unsigned char>(utf8[pos]) & 0xC0) != 0x80) {
            // Stopping at the next character's lead byte, not at the count itself, keeps the last
            // character's continuation bytes.
            if (n == count) break;
            ++n;
        }
        ++pos;
    }
    return utf8.substr(0, pos);
}

}  // namespace values
