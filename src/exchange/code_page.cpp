#include "exchange/code_page.h"

#include <optional>

#include "values/cp437.h"
#include "values/text.h"
#include "values/utf8.h"

namespace exchange {
namespace {

// The code page byte for a character above ASCII. The glyphs of the line
// feed, the carriage return and Ctrl-Z (the inverse circle, the note, the
// right arrow) count as lacking: those bytes end a line or the whole text of
// a data file.
std::optional<std::uint8_t> StorableCode(char32_t ch) {
    std::optional<std::uint8_t> code = values::UnicodeToCp437(ch);
    if (code && (*code == '\n' || *code == '\r' || *code == 26)) return std::nullopt;
    return code;
}

// The accented letters of the code page as a letter and a combining accent,
// the way decomposed text (macOS file names, some exports) spells them.
struct Composition {
    char32_t base, mark, composed;
};
// Each composed letter here has a byte in code page 437, so a match ends as that byte and not as
// "?".
constexpr Composition Compositions[] = {
    {0x0041, 0x0308, 0x00C4}, {0x0041, 0x030A, 0x00C5}, {0x0043, 0x0327, 0x00C7},
    {0x0045, 0x0301, 0x00C9}, {0x004E, 0x0303, 0x00D1}, {0x004F, 0x0308, 0x00D6},
    {0x0055, 0x0308, 0x00DC}, {0x0061, 0x0300, 0x00E0}, {0x0061, 0x0301, 0x00E1},
    {0x0061, 0x0302, 0x00E2}, {0x0061, 0x0308, 0x00E4}, {0x0061, 0x030A, 0x00E5},
    {0x0063, 0x0327, 0x00E7}, {0x0065, 0x0300, 0x00E8}, {0x0065, 0x0301, 0x00E9},
    {0x0065, 0x0302, 0x00EA}, {0x0065, 0x0308, 0x00EB}, {0x0069, 0x0300, 0x00EC},
    {0x0069, 0x0301, 0x00ED}, {0x0069, 0x0302, 0x00EE}, {0x0069, 0x0308, 0x00EF},
    {0x006E, 0x0303, 0x00F1}, {0x006F, 0x0300, 0x00F2}, {0x006F, 0x0301, 0x00F3},
    {0x006F, 0x0302, 0x00F4}, {0x006F, 0x0308, 0x00F6}, {0x0075, 0x0300, 0x00F9},
    {0x0075, 0x0301, 0x00FA}, {0x0075, 0x0302, 0x00FB}, {0x0075, 0x0308, 0x00FC},
    {0x0079, 0x0308, 0x00FF},
};

// The combining accents U+0300 to U+033F all begin with this byte.
constexpr unsigned char CombiningLead = 0xCC;

}  // namespace

Conversion Utf8ToCp437(std::string_view utf8) {
    Conversion out;
    out.text.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        // Printable ASCII is itself in the code page: a run of it goes over
        // whole, but for a last letter that an accent follows.
        std::size_t run = values::PastPrintableAscii(utf8, pos);
        if (run > pos && run < utf8.size() &&
            static_cast<unsigned char>(utf8[run]) == CombiningLead) {
            --run;
        }
        if (run > pos) {
            out.text.append(utf8.substr(pos, run - pos));
            pos = run;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(utf8[pos]);
        const bool accentNext =
            pos + 1 < utf8.size() && static_cast<unsigned char>(utf8[pos + 1]) == CombiningLead;
        // Printable ASCII is itself in the code page.
        if (c >= 0x20 && c < 0x7F && !accentNext) {
            out.text += static_cast<char>(c);
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        char32_t ch;
        if (!values::DecodeUtf8(utf8, pos, ch)) {
            // Callers pass checked text; a stray byte is still never kept.
            ch = 0xFFFD;
            ++pos;
        }
        if (pos < utf8.size() && static_cast<unsigned char>(utf8[pos]) == CombiningLead) {
            std::size_t after = pos;
            char32_t mark;
            if (values::DecodeUtf8(utf8, after, mark)) {
                for (const Composition& k : Compositions) {
                    if (k.base == ch && k.mark == mark) {
                        ch = k.composed;
                        pos = after;
                        break;
                    }
                }
            }
        }
        if (ch >= 0x20 && ch < 0x7F) {
            out.text += static_cast<char>(ch);
            continue;
        }
        if (ch == U'\t' || ch == U'\n' || ch == U'\r' || ch == U'\v' || ch == U'\f') {
            out.text += ' ';
            out.lineBreaks = true;
            continue;
        }
        if (std::optional<std::uint8_t> code = ch >= 0x80 ? StorableCode(ch) : std::nullopt) {
            out.text += static_cast<char>(*code);
            continue;
        }
        out.text += '?';
        std::string_view character = utf8.substr(start, pos - start);
        if (ch == 0xFFFD && pos - start == 1) character = "\xEF\xBF\xBD";
        if (out.lacking.find(character) == std::string::npos) out.lacking += character;
    }
    return out;
}

std::string Cp437FieldToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    AppendCp437Field(out, cp437);
    return out;
}

void AppendCp437Field(std::string& out, std::string_view cp437) {
    std::size_t end = cp437.find_last_not_of(' ');
    cp437 = end == std::string_view::npos ? std::string_view() : cp437.substr(0, end + 1);
    for (std::size_t pos = 0; pos < cp437.size(); ++pos) {
        const std::size_t run = values::PastPrintableAscii(cp437, pos);
        out.append(cp437.substr(pos, run - pos));
        if (run == cp437.size()) break;
        pos = run;
        values::AppendUtf8(out, values::Cp437ToUnicode(static_cast<unsigned char>(cp437[pos])));
    }
}

}  // namespace exchange
