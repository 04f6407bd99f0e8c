/*
 * Makes quoted text fit for a terminal in one pass from left to right: runs of printable ASCII are
 * copied whole, and what remains is judged byte by byte, or by decoded character in UTF-8. The
 * charset decides only about bytes from 0x80 up; control characters are escaped in the same way
 * for all three.
 */
#include "platform/visible_text.h"

#include <langinfo.h>

#include <cstdio>

#include "values/text.h"
#include "values/utf8.h"

namespace platform {
namespace {

// digits is a minimum, filled with zeros: 0x7 with 2 gives 07. The buffer holds the two-character
// prefixes used here, eight hex digits and the closing null.
void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "%s%0*x", prefix, digits, value);
    out += text;
}

void AppendControl(std::string& out, unsigned char c) {
    switch (c) {
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            AppendHex(out, "\\x", c, 2);
    }
}

}  // namespace

OutputCharset OutputCharsetNamed(std::string_view codeset) {
    // Only codeset is folded to upper case, so the names passed in must be upper case already:
    // "utf-8" matches "UTF-8".
    auto same = [&](std::string_view name) {
        if (codeset.size() != name.size()) return false;
        for (std::size_t i = 0; i < name.size(); ++i) {
            char c = codeset[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c != name[i]) return false;
        }
        return true;
    };
    if (same("UTF-8") || same("UTF8")) return OutputCharset::Utf8;
    if (codeset.empty() || same("ANSI_X3.4-1968") || same("ASCII") || same("US-ASCII")) {
        return OutputCharset::Ascii;
    }
    return OutputCharset::SingleByte;
}

OutputCharset LocaleOutputCharset() {
    const char* codeset = nl_langinfo(CODESET);
    return OutputCharsetNamed(codeset ? codeset : "");
}

std::string VisibleText(std::string_view bytes, OutputCharset charset) {
    std::string out;
    out.reserve(bytes.size());
    AppendVisibleText(out, bytes, charset);
    return out;
}

void AppendVisibleText(std::string& out, std::string_view bytes, OutputCharset charset) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        // A run of printable ASCII goes over whole.
        const std::size_t run = values::PastPrintableAscii(bytes, pos);
        if (run > pos) {
            out.append(bytes.substr(pos, run - pos));
            pos = run;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[pos]);
        if (c < 0x20 || c == 0x7F) {
            AppendControl(out, c);
            ++pos;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos;
        } else if (charset == OutputCharset::Utf8) {
            char32_t ch = 0;
            std::size_t next = pos;
            // Decoding works on next, so after a failure pos still stands at the bad byte. That
            // byte alone is escaped and decoding starts afresh at the one after it.
            if (!values::DecodeUtf8(bytes, next, ch)) {
                AppendHex(out, "\\x", c, 2);
                ++pos;
            } else if (ch < 0xA0) {
                AppendHex(out, "\\u", static_cast<unsigned>(ch), 4);
                pos = next;
            } else {
                out.append(bytes.substr(pos, next - pos));
                pos = next;
            }
        } else {
            // 0xE9 stays as it is in a single-byte charset and becomes \xe9 in ASCII.
            if (charset == OutputCharset::Ascii || c < 0xA0) {
                AppendHex(out, "\\x", c, 2);
            } else {
                out += static_cast<char>(c);
            }
            ++pos;
        }
    }
}

}  // namespace platform
