#include "platform/terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

#include "values/cp437.h"
#include "values/utf8.h"

namespace platform {
namespace {

// The line-drawing and block cells: the VT100 alternate-set character that
// draws them (0 none), and what stands in for them in plain ASCII. The double
// lines have no alternate-set form of their own and are drawn single.
struct Drawing {
    std::uint8_t cell;
    char acs;
    char ascii;
};
constexpr Drawing kDrawing[] = {
    {0xB3, 'x', '|'}, {0xBA, 'x', '|'}, {0xC4, 'q', '-'}, {0xCD, 'q', '='}, {0xDA, 'l', '+'},
    {0xBF, 'k', '+'}, {0xC0, 'm', '+'}, {0xD9, 'j', '+'}, {0xC9, 'l', '+'}, {0xBB, 'k', '+'},
    {0xC8, 'm', '+'}, {0xBC, 'j', '+'}, {0xD5, 'l', '+'}, {0xD6, 'l', '+'}, {0xB8, 'k', '+'},
    {0xB7, 'k', '+'}, {0xD4, 'm', '+'}, {0xD3, 'm', '+'}, {0xBE, 'j', '+'}, {0xBD, 'j', '+'},
    {0xC3, 't', '+'}, {0xCC, 't', '+'}, {0xC6, 't', '+'}, {0xC7, 't', '+'}, {0xB4, 'u', '+'},
    {0xB9, 'u', '+'}, {0xB5, 'u', '+'}, {0xB6, 'u', '+'}, {0xC2, 'w', '+'}, {0xCB, 'w', '+'},
    {0xD1, 'w', '+'}, {0xD2, 'w', '+'}, {0xC1, 'v', '+'}, {0xCA, 'v', '+'}, {0xCF, 'v', '+'},
    {0xD0, 'v', '+'}, {0xC5, 'n', '+'}, {0xCE, 'n', '+'}, {0xD7, 'n', '+'}, {0xD8, 'n', '+'},
    {0xB0, 'a', ':'}, {0xB1, 'a', '#'}, {0xB2, 'a', '#'}, {0xDB, '0', '#'}, {0xDC, 0, '_'},
    {0xDF, 0, '~'},   {0xDD, 0, '|'},   {0xDE, 0, '|'},   {0xF8, 'f', 'o'}, {0xF1, 'g', '+'},
    {0xFA, '~', '.'}, {0xF9, '~', '.'}, {0xF3, 'y', '<'}, {0xF2, 'z', '>'}, {0xE3, '{', 'p'},
    {0x9C, '}', 'L'}, {0x04, '`', '*'}, {0x18, '-', '^'}, {0x19, '.', 'v'}, {0x1A, '+', '>'},
    {0x1B, ',', '<'}, {0x1E, '-', '^'}, {0x1F, '.', 'v'}, {0x10, '+', '>'}, {0x11, ',', '<'},
    {0xFB, 0, '*'},   {0x07, '~', '*'}, {0xFE, 0, '#'},
};

// The accented letters 128-165 by their bare letters, for a charset that
// has none of them: "Müller" reads as "Muller", not "M?ller".
constexpr char kBareLetters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounN";
static_assert(sizeof kBareLetters - 1 == 166 - 128);

void SetByte(CellGlyph& glyph, char byte, bool acs) {
    glyph.bytes[0] = byte;
    glyph.length = 1;
    glyph.acs = acs;
}

// The single byte that shows the character in the charset, or 0. A
// character that the charset writes in several bytes (a multibyte charset)
// is left to the stand-ins: its width on the terminal is not known.
char OneByte(iconv_t cd, char32_t ch) {
    std::string utf8;
    values::AppendUtf8(utf8, ch);
    char out[8];
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* to = out;
    std::size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    if (iconv(cd, nullptr, nullptr, &to, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    if (inLeft != 0 || to - out != 1) return 0;
    const auto byte = static_cast<unsigned char>(out[0]);
    // No control characters: C0, DEL and the C1 range of the ISO charsets.
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0)) return 0;
    return out[0];
}

}  // namespace

bool IsUtf8Charset(const std::string& charset) {
    return charset == "UTF-8" || charset == "utf-8" || charset == "UTF8" || charset == "utf8";
}

std::array<CellGlyph, 256> CellGlyphs(const std::string& charset, const std::string& acsc) {
    std::array<CellGlyph, 256> glyphs{};
    if (IsUtf8Charset(charset)) {
        for (int code = 0; code < 256; ++code) {
            std::string text;
            values::AppendUtf8(text, values::Cp437ToUnicode(static_cast<std::uint8_t>(code)));
            CellGlyph& glyph = glyphs[static_cast<std::size_t>(code)];
            glyph.length = static_cast<std::uint8_t>(text.size());
            std::memcpy(glyph.bytes, text.data(), text.size());
        }
        return glyphs;
    }
    // What the terminal shows for each VT100 line-drawing character: acsc is a
    // list of pairs, the VT100 character and the terminal's own.
    char acs[128] = {};
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const auto vt = static_cast<unsigned char>(acsc[i]);
        if (vt < 128) acs[vt] = acsc[i + 1];
    }
    iconv_t cd = iconv_open(charset.empty() ? "ASCII" : charset.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("ASCII", "UTF-8");
    for (int code = 0; code < 256; ++code) {
        CellGlyph& glyph = glyphs[static_cast<std::size_t>(code)];
        const char32_t ch = values::Cp437ToUnicode(static_cast<std::uint8_t>(code));
        if (ch == 0x00A0) {
            SetByte(glyph, ' ', false);  // 255, the blank that shows as nothing
            continue;
        }
        if (char byte = cd == reinterpret_cast<iconv_t>(-1) ? 0 : OneByte(cd, ch)) {
            SetByte(glyph, byte, false);
            continue;
        }
        const Drawing* drawing = nullptr;
        for (const Drawing& d : kDrawing) {
            if (d.cell == code) drawing = &d;
        }
        if (drawing && drawing->acs && acs[static_cast<unsigned char>(drawing->acs)]) {
            SetByte(glyph, acs[static_cast<unsigned char>(drawing->acs)], true);
        } else if (drawing) {
            SetByte(glyph, drawing->ascii, false);
        } else if (code >= 128 && code < 166) {
            SetByte(glyph, kBareLetters[code - 128], false);
        } else {
            SetByte(glyph, '?', false);
        }
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return glyphs;
}

std::string Cp437ToLocaleText(std::string_view text) {
    const char* codeset = nl_langinfo(CODESET);
    const std::string charset = codeset ? codeset : "";
    if (IsUtf8Charset(charset)) return values::Cp437ToUtf8(text);
    const std::array<CellGlyph, 256> glyphs = CellGlyphs(charset, std::string());
    std::string out;
    for (char c : text) {
        const CellGlyph& glyph = glyphs[static_cast<unsigned char>(c)];
        out.append(glyph.bytes, glyph.length);
    }
    return out;
}

std::string ConsoleLineText(std::string_view text, OutputCharset charset) {
    return VisibleText(Cp437ToLocaleText(text), charset);
}

}  // namespace platform
