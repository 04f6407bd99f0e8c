#include "exchange/input_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/code_page.h"
#include "values/utf8.h"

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

constexpr std::size_t Block = 64 * 1024;

// The bytes of a UTF-8 byte order mark at the start (0 without one); throws
// for a text that is UTF-16 or UTF-32.
std::size_t EncodingStart(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (StartsWith(bytes, "\x00\x00\xFE\xFF"sv) || StartsWith(bytes, "\xFF\xFE\x00\x00"sv)) {
        throw InputError{1, "the file is UTF-32; convert it to UTF-8 (iconv -t UTF-8)"};
    }
    if (StartsWith(bytes, "\xFE\xFF"sv) || StartsWith(bytes, "\xFF\xFE"sv)) {
        throw InputError{1, "the file is UTF-16; convert it to UTF-8 (iconv -t UTF-8)"};
    }
    return StartsWith(bytes, "\xEF\xBB\xBF"sv) ? 3 : 0;
}

InputError NulByte(int line) {
    return InputError{line, "a NUL byte: this is binary data, not a text file"};
}

InputError NotUtf8(int line, unsigned char byte) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    return InputError{line, std::string("the byte ") + hex +
                                " is not UTF-8 (a Latin-1 file? convert it with "
                                "iconv -f LATIN1 -t UTF-8)"};
}

// 256 MiB, 64 KiB or 100 bytes.
std::string Size(std::size_t bytes) {
    if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string_view CheckedText(std::string_view bytes) {
    bytes.remove_prefix(EncodingStart(bytes));
    for (std::size_t pos = 0; pos < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[pos]);
        if (c >= 0x01 && c < 0x80) {
            ++pos;
            continue;
        }
        if (c == 0) throw NulByte(LineOf(bytes, pos));
        char32_t ch;
        if (!values::DecodeUtf8(bytes, pos, ch)) throw NotUtf8(LineOf(bytes, pos), c);
    }
    return bytes;
}

namespace {

// Eight bytes at a time: the high bit of each byte that is zero (or of a
// byte above one that is), and of each byte above ASCII.
constexpr std::uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;
std::uint64_t Word(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
std::uint64_t ZeroBytes(std::uint64_t w) {
    return (w - Ones) & ~w & Highs;
}

// Whether the eight bytes at p are all ASCII and none of them NUL.
bool PlainAsciiWord(const char* p) {
    const std::uint64_t w = Word(p);
    return (ZeroBytes(w) | (w & Highs)) == 0;
}

// The high bits of the bytes of w that are a CR, an LF or a NUL, or above
// ASCII when ascii says so: the lowest of them is the first such byte (of a
// little-endian word), those above it may be taken wrongly.
std::uint64_t UnplainBytes(std::uint64_t w, bool ascii) {
    const std::uint64_t ends =
        ZeroBytes(w) | ZeroBytes(w ^ (Ones * '\n')) | ZeroBytes(w ^ (Ones * '\r'));
    return ends | (ascii ? w & Highs : 0);
}

// Where the first byte of text that is no UTF-8 (or a NUL) stands; npos for none.
std::size_t FirstNonUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        while (pos + 8 <= text.size() && PlainAsciiWord(text.data() + pos)) pos += 8;
        if (pos == text.size()) break;
        const auto c = static_cast<unsigned char>(text[pos]);
        char32_t ch;
        if (c >= 0x01 && c < 0x80) {
            ++pos;
        } else if (c == 0 || !values::DecodeUtf8(text, pos, ch)) {
            return pos;
        }
    }
    return std::string_view::npos;
}

}  // namespace

void RequireUtf8(std::string_view text, int line) {
    const std::size_t at = FirstNonUtf8(text);
    if (at == std::string_view::npos) return;
    if (text[at] == 0) throw NulByte(line);
    throw NotUtf8(line, static_cast<unsigned char>(text[at]));
}

bool IsUtf8(std::string_view text) {
    return FirstNonUtf8(text) == std::string_view::npos;
}

std::size_t InputLines::MemorySource::Read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size());
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

InputLines::InputLines(ByteSource& source, InputLimits limits) : source_(source), limits_(limits) {}

InputLines::InputLines(std::string_view bytes, InputLimits limits)
    : memory_(bytes), source_(memory_), limits_(limits) {}

// Reads until atLeast bytes wait from begin_ on, or the input ends; whether
// they do.
bool InputLines::Fill(std::size_t atLeast) {
    while (filled_ - begin_ < atLeast && !end_) {
        // The bytes not yet returned go to the front, a block is read behind them.
        std::memmove(buffer_.data(), buffer_.data() + begin_, filled_ - begin_);
        filled_ -= begin_;
        begin_ = 0;
        // Bytes in memory (one card) come over whole, not a block's room at a time.
        const std::size_t block =
            &source_ == &memory_ ? std::min(Block, memory_.Left() + 1) : Block;
        // The room only grows, so that its bytes are cleared once, not at every block.
        if (buffer_.size() < filled_ + block) buffer_.resize(filled_ + block);
        const std::size_t got = source_.Read(buffer_.data() + filled_, block);
        filled_ += got;
        end_ = got == 0;
        read_ += got;
        if (read_ > limits_.inputBytes) {
            throw InputError{number_ + 1, "the input goes on past " + Size(limits_.inputBytes) +
                                              ", more than a file of " +
                                              std::to_string(velt::MaxRecords) +
                                              " addresses needs; nothing was read past there"};
        }
    }
    return filled_ - begin_ >= atLeast;
}

std::string_view InputLines::Start() {
    if (!started_) Fill(Block);
    return Bytes().substr(begin_);
}

void InputLines::CheckStart() {
    Fill(4);
    begin_ += EncodingStart(Bytes().substr(begin_));
    started_ = true;
}

// From begin_ + i on, where the run of bytes that need no look of their own
// ends: text that is not a line end, a NUL or (while the reader checks them)
// a byte above ASCII. The run stops at the end of what was read and one byte
// past the line limit. A byte above ASCII in the run makes the line no ASCII.
std::size_t InputLines::PlainTextEnd(std::size_t i) {
    const char* const data = buffer_.data();
    const std::size_t stop = std::min(filled_, begin_ + limits_.lineBytes + 1);
    std::size_t at = begin_ + i;
    const auto plain = [this](unsigned char c) {
        return c != '\n' && c != '\r' && c != 0 && (c < 0x80 || !utf8_);
    };
    std::uint64_t seen = 0;  // the bytes passed, or-ed together
    for (; at + 8 <= stop; at += 8) {
        const std::uint64_t w = Word(data + at);
        const std::uint64_t unplain = UnplainBytes(w, utf8_);
        if (unplain == 0) {
            seen |= w;
            continue;
        }
        if constexpr (std::endian::native == std::endian::little) {
            // Straight to the first byte that is not plain.
            const int plain = std::countr_zero(unplain) / 8;
            seen |= w & ((std::uint64_t{1} << (8 * plain)) - 1);
            at += static_cast<std::size_t>(plain);
        }
        break;
    }
    for (; at < stop && plain(static_cast<unsigned char>(data[at])); ++at) {
        seen |= static_cast<unsigned char>(data[at]);
    }
    if (seen & Highs) ascii_ = false;
    return std::max(at, begin_ + i) - begin_;
}

// Where the next line ends (its CR or LF, or the end of the input), its
// bytes checked on the way; npos when no line is left.
std::size_t InputLines::CheckedEnd() {
    std::size_t i = 0;  // from begin_, which a Fill may move
    ascii_ = true;
    for (;;) {
        i = PlainTextEnd(i);
        if (i > limits_.lineBytes) {
            throw InputError{number_ + 1, "the line is longer than " + Size(limits_.lineBytes) +
                                              ", more than any address needs"};
        }
        if (begin_ + i == filled_) {
            if (!Fill(i + 1)) return i == 0 ? std::string::npos : begin_ + i;
            continue;
        }
        const auto c = static_cast<unsigned char>(buffer_[begin_ + i]);
        if (c == '\n' || c == '\r') {
            if (c == '\r' && begin_ + i + 2 > filled_) Fill(i + 2);  // is an LF next?
            return begin_ + i;
        }
        if (c == 0) throw NulByte(number_ + 1);
        Fill(i + 4);
        std::size_t pos = begin_ + i;
        char32_t ch;
        if (!values::DecodeUtf8(Bytes(), pos, ch)) throw NotUtf8(number_ + 1, c);
        ascii_ = false;
        i = pos - begin_;
    }
}

void InputLines::SkipEmptyLines() {
    if (!started_) CheckStart();
    for (;;) {
        // Two bytes ahead: a CR at the end of what was read needs the next.
        if (!Fill(2) && begin_ == filled_) return;
        const char* const data = buffer_.data();
        const std::size_t size = filled_;
        std::size_t at = begin_;
        while (at < size && (data[at] == '\n' || data[at] == '\r')) {
            if (data[at] == '\r' && at + 1 == size && !end_) break;
            at += data[at] == '\r' && at + 1 < size && data[at + 1] == '\n' ? 2 : 1;
            ++number_;
        }
        begin_ = at;
        if (begin_ < size && data[begin_] != '\r') return;
    }
}

bool InputLines::Next(std::string_view& line) {
    if (!started_) CheckStart();
    const std::size_t end = CheckedEnd();
    if (end == std::string::npos) return false;
    line = Bytes().substr(begin_, end - begin_);
    begin_ = end;
    if (begin_ < filled_) {
        if (buffer_[begin_] == '\r' && begin_ + 1 < filled_ && buffer_[begin_ + 1] == '\n') {
            ++begin_;
        }
        ++begin_;
    }
    ++number_;
    return true;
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
    // Plain loops: find_first_not_of looks for each of the two bytes in turn.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t first = 0, end = text.size();
    while (first < end && blank(text[first])) ++first;
    while (end > first && blank(text[end - 1])) --end;
    return text.substr(first, end - first);
}

}  // namespace exchange
