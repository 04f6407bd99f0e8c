// Text and file-name helpers. Texts are single-byte code page 437 strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace values {

std::string LeftJustify(std::string_view text, int width, char fill = ' ');
std::string RightJustify(std::string_view text, int width, char fill = ' ');
std::string CentreJustify(std::string_view text, int width, char fill = ' ');
std::string RepeatChar(int n, char ch);        // above 80, one copy
std::string UpperCase(std::string_view text);  // a-z only
// mode 'L' left end, 'R' right end, 'B' both ends, 'A' everywhere (the mode
// letter in either case).
std::string Strip(char mode, char ch, std::string_view text);
// Position (1-based) of the first letter A-Z, 0 if none.
int FirstCapital(std::string_view text);
int LastCharPos(char ch, std::string_view text);  // 0 if absent
std::string IntToText(long value);
long TextToInt(std::string_view text);  // 0 for an empty or non-numeric text
std::string DigitsOnly(std::string_view text);

// Reads a whole number the way a DOS run-time does: leading blanks, an
// optional sign, decimal digits or "$" and hex digits, within the signed
// 32-bit range. False when the text is no such number.
bool ParseInteger(std::string_view text, std::int32_t& value);

// The name without directory or extension.
std::string FileNamePart(std::string_view path);
// The extension without its point, at most 3 characters; a bare point stays ".".
std::string FileExtPart(std::string_view path);

}  // namespace values
