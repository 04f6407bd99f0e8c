/*
 * Pads, trims, searches and parses single-byte strings. The functions keep no state between calls:
 * each works from its arguments alone, and those that return text build a new string. FirstCapital
 * and LastCharPos count from 1 so that 0 can mean "none", while PastPrintableAscii deals in
 * offsets from 0. TextToInt rests on ParseInteger, both file-name functions cut the directory off
 * through BaseName, and PastPrintableAscii tests eight bytes at once through NotPrintableAscii.
 */
#include "values/text.h"

#include <bit>
#include <climits>
#include <cstring>

namespace values {

std::string LeftJustify(std::string_view text, int width, char fill) {
    if (width <= 0) return {};
    std::string out(text.substr(0, static_cast<std::size_t>(width)));
    out.resize(static_cast<std::size_t>(width), fill);
    return out;
}

std::string RightJustify(std::string_view text, int width, char fill) {
    if (width <= 0) return {};
    auto w = static_cast<std::size_t>(width);
    // A text too long loses its right end here too, as in LeftJustify: "12345" in width 3 gives
    // "123".
    if (text.size() >= w) return std::string(text.substr(0, w));
    return std::string(w - text.size(), fill) + std::string(text);
}

std::string CentreJustify(std::string_view text, int width, char fill) {
    if (width <= 0) return {};
    auto w = static_cast<std::size_t>(width);
    // A text too long keeps its middle: "ABCDEF" in width 3 starts at (6 - 3) / 2 = 1 and gives
    // "BCD".
    if (text.size() > w) return std::string(text.substr((text.size() - w) / 2, w));
    // An odd blank goes to the right: "AB" in width 5 gets one fill before it and two after.
    std::size_t before = (w - text.size()) / 2;
    std::string out(before, fill);
    out += text;
    out.resize(w, fill);
    return out;
}

std::string RepeatChar(int n, char ch) {
    if (n > 80) n = 1;
    if (n <= 0) return {};
    return std::string(static_cast<std::size_t>(n), ch);
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

std::string AsciiUpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// A mode other than the four returns the text unchanged.
std::string Strip(char mode, char ch, std::string_view text) {
    if (mode >= 'a' && mode <= 'z') mode = static_cast<char>(mode - 'a' + 'A');
    std::string out(text);
    if (mode == 'A') {
        std::erase(out, ch);
        return out;
    }
    if (mode == 'L' || mode == 'B') {
        std::size_t first = out.find_first_not_of(ch);
        // A text made up of ch alone has no first other character and is emptied; the right-end
        // pass of mode 'B' then copes with an empty string.
        out.erase(0, first == std::string::npos ? out.size() : first);
    }
    if (mode == 'R' || mode == 'B') {
        std::size_t last = out.find_last_not_of(ch);
        out.erase(last == std::string::npos ? 0 : last + 1);
    }
    return out;
}

int FirstCapital(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z') return static_cast<int>(i) + 1;
    }
    return 0;
}

int LastCharPos(char ch, std::string_view text) {
    std::size_t pos = text.rfind(ch);
    return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

std::string IntToText(long value) {
    return std::to_string(value);
}

// Leaves value untouched on failure, which TextToInt relies on only through the result. Blanks or
// other characters after the digits make the text no number.
bool ParseInteger(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    }
    // Nothing left after the blanks, the sign or the "$" means there is no digit to read.
    if (i == text.size()) return false;
    long long n = 0;
    // Testing the limit after each digit also keeps n far from overflowing, however long the text.
    // The negative decimal limit is one higher so that "-2147483648" is accepted.
    const long long limit =
        negative ? (hex ? 0xFFFFFFFFLL : 2147483648LL) : (hex ? 0xFFFFFFFFLL : 2147483647LL);
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        n = n * (hex ? 16 : 10) + digit;
        if (n > limit) return false;
    }
    // A hexadecimal number names the 32 bits themselves: $FFFFFFFF is -1.
    long long signedValue = hex ? static_cast<std::int32_t>(static_cast<std::uint32_t>(n)) : n;
    // The sign applies after the 32-bit reading: "-$FFFFFFFF" gives 1, while "-$80000000" gives
    // 2147483648 and fails the range test below.
    if (negative) signedValue = -signedValue;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

long TextToInt(std::string_view text) {
    std::int32_t value = 0;
    return ParseInteger(text, value) ? value : 0;
}

std::string DigitsOnly(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c >= '0' && c <= '9') out += c;
    }
    return out;
}

namespace {
std::string_view BaseName(std::string_view path) {
    // The colon also ends a directory, so "C:NAME.EXT" yields "NAME.EXT".
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}
}  // namespace

std::string FileNamePart(std::string_view path) {
    std::string_view base = BaseName(path);
    // The last point divides name from extension: "A.B.C" gives "A.B" here and "C" in FileExtPart.
    std::size_t point = base.rfind('.');
    return std::string(point == std::string_view::npos ? base : base.substr(0, point));
}

std::string FileExtPart(std::string_view path) {
    std::string_view base = BaseName(path);
    std::size_t point = base.rfind('.');
    if (point == std::string_view::npos) return {};
    std::string_view ext = base.substr(point + 1);
    if (ext.empty()) return ".";
    return std::string(ext.substr(0, 3));
}

namespace {

constexpr std::uint64_t Ones = 0x0101010101010101ull;
constexpr std::uint64_t Highs = 0x8080808080808080ull;

// The bytes of eight that are not printable ASCII, each marked by its high
// bit. The lowest mark is exact; those above it may not be, as a borrow runs
// upwards.
std::uint64_t NotPrintableAscii(std::uint64_t w) {
    // Taking 0x20 from a smaller byte sets its high bit (0x1F becomes 0xFF); ~w leaves out bytes
    // that had it already. The borrow can falsely mark a 0x20 just above such a byte.
    const std::uint64_t belowBlank = (w - 0x20 * Ones) & ~w & Highs;
    // The exclusive or turns 0x7F into zero, and taking 1 from a zero byte sets its high bit.
    const std::uint64_t del = ((w ^ 0x7F * Ones) - Ones) & ~(w ^ 0x7F * Ones) & Highs;
    return (w & Highs) | belowBlank | del;
}

}  // namespace

std::size_t PastPrintableAscii(std::string_view bytes, std::size_t i) {
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        // Copied because the bytes at i need not be aligned for a 64-bit read.
        std::memcpy(&w, bytes.data() + i, 8);
        if (const std::uint64_t marks = NotPrintableAscii(w); marks != 0) {
            // The first byte of the eight is the lowest on a little-endian
            // machine; elsewhere the bytes from i are looked at one by one.
            if constexpr (std::endian::native == std::endian::little) {
                // A mark is bit 7 of its byte, so the third byte's is bit 23, and 23 / 8 gives
                // offset 2.
                return i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
            }
            break;
        }
    }
    while (i < bytes.size() && PrintableAscii(static_cast<unsigned char>(bytes[i]))) ++i;
    return i;
}

}  // namespace values
