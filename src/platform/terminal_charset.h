// How each code page 437 cell is written in the character set of the user's
// locale: UTF-8 for every glyph; in a single-byte charset (ISO-8859-1, ASCII
// under LANG=C) the glyph's own byte where the charset has it, the line
// drawing and shading through the terminal's alternate character set where
// the terminal has one, and a plain ASCII stand-in otherwise. Every glyph
// takes exactly one column, so every cell stays in its column.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/visible_text.h"

namespace platform {

struct CellGlyph {
    char bytes[4];
    std::uint8_t length = 0;
    bool acs = false;  // one byte to send while the alternate character set is on
};

// The locale's charset as nl_langinfo(CODESET) names it ("UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968"), and whether it is UTF-8.
bool IsUtf8Charset(const std::string& charset);

// The 256 glyphs for a charset. acsc: the terminfo string that pairs the
// VT100 line-drawing characters with what the terminal shows them by (empty:
// no alternate character set). An unknown charset is taken as ASCII.
std::array<CellGlyph, 256> CellGlyphs(const std::string& charset, const std::string& acsc);

// A code page 437 text in the charset of the locale in use (console lines
// printed once the terminal is given back), with the ASCII stand-ins.
std::string Cp437ToLocaleText(std::string_view text);

// A console line: the code page 437 text in the locale's charset, with its
// control characters and what the charset cannot show written out visibly.
std::string ConsoleLineText(std::string_view text, OutputCharset charset);

}  // namespace platform
