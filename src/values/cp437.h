// Code page 437, the character set of the screen grid and of every text the
// program keeps, against Unicode, which the terminal speaks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace values {

// The Unicode character a CP437 byte shows as. The control bytes 0x01-0x1F and
// 0x7F show their screen glyphs (smileys, card suits, arrows, the house), as
// the text-mode screen draws them; 0x00 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t code);

// The CP437 byte that shows a Unicode character; nothing when the code page
// lacks it. A blank is 0x20, never 0x00.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// A CP437 text as UTF-8, every byte through the table above (for console lines
// printed once the terminal is restored).
std::string Cp437ToUtf8(std::string_view text);

}  // namespace values
