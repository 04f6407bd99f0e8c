// Text between UTF-8, which the formats of other programs use, and code page
// 437, which the database holds, with an account of what could not be kept.
#pragma once

#include <string>
#include <string_view>

namespace exchange {

// What a conversion into code page 437 had to change.
struct Conversion {
    std::string text;         // code page 437
    std::string lacking;      // UTF-8: each character the database cannot hold, once, in order
    bool lineBreaks = false;  // tabs and line breaks became blanks
};

// Valid UTF-8 into code page 437: a character the code page lacks becomes
// "?", a tab or line break a blank, any other control character "?". The
// glyphs that the screen shows for the bytes 10, 13 and 26 count as lacking:
// those bytes would end a line or the text of the data file. A letter
// followed by a combining accent is the accented letter when the code page
// has it.
Conversion Utf8ToCp437(std::string_view utf8);

// Code page 437 into UTF-8 through the screen's table, blanks at the end
// dropped (they only fill a column).
std::string Cp437FieldToUtf8(std::string_view cp437);
// The same, appended to out.
void AppendCp437Field(std::string& out, std::string_view cp437);

}  // namespace exchange
