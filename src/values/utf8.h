// UTF-8, the charset of the terminal, of the console and of the formats of
// other programs, read and written one code point at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace values {

// Decodes one character of UTF-8 at text[pos], moving pos past it; false for
// a byte that does not begin a well-formed sequence (overlong forms,
// surrogates and values above U+10FFFF included), pos then unchanged.
bool DecodeUtf8(std::string_view text, std::size_t& pos, char32_t& ch);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

// The first count characters of valid UTF-8.
std::string_view Utf8Prefix(std::string_view utf8, std::size_t count);

}  // namespace values
