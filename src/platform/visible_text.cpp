#include "platform/visible_text.h"

#include <langinfo.h>

#include <cstdio>

namespace platform {
namespace {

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

// The length of the well-formed UTF-8 character at text[pos] (overlong
// forms, surrogates and values above U+10FFFF are not), 0 when it is none.
std::size_t Utf8Length(std::string_view text, std::size_t pos, char32_t& ch) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length;
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, least = 0x80, ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, least = 0x800, ch = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, least = 0x10000, ch = lead & 0x07;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if ((c & 0xC0) != 0x80) return 0;
        ch = (ch << 6) | (c & 0x3F);
    }
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

OutputCharset OutputCharsetNamed(std::string_view codeset) {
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
    for (std::size_t pos = 0; pos < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[pos]);
        if (c < 0x20 || c == 0x7F) {
            AppendControl(out, c);
            ++pos;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos;
        } else if (charset == OutputCharset::Utf8) {
            char32_t ch = 0;
            const std::size_t length = Utf8Length(bytes, pos, ch);
            if (length == 0) {
                AppendHex(out, "\\x", c, 2);
                ++pos;
            } else if (ch < 0xA0) {
                AppendHex(out, "\\u", static_cast<unsigned>(ch), 4);
                pos += length;
            } else {
                out.append(bytes.substr(pos, length));
                pos += length;
            }
        } else {
            if (charset == OutputCharset::Ascii || c < 0xA0) {
                AppendHex(out, "\\x", c, 2);
            } else {
                out += static_cast<char>(c);
            }
            ++pos;
        }
    }
    return out;
}

}  // namespace platform
