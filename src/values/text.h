// Text and file-name helpers. Texts are single-byte code page 437 strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace values {

std::string LeftJustify(std::string_view text, int width, char fill = ' ');
std::string RightJustify(std::string_view text, int width, char fill = ' ');
std::string CentreJustify(std::string_view text, int width, char fill = ' ');
std::string RepeatChar(int n, char ch);  // above 80, one copy
// The capital of a code page 437 character: A-Z for a-z, and for the small
// accented letters that the code page has a capital of (\x81 u umlaut, \x82 e
// acute, \x84 a umlaut, \x86 a ring, \x87 c cedilla, \x91 ae, \x94 o umlaut,
// \xA4 n tilde) that capital; every other character as it is.
constexpr char UpperChar(char c) {
    switch (static_cast<unsigned char>(c)) {
        case 0x81:
            return '\x9A';
        case 0x82:
            return '\x90';
        case 0x84:
            return '\x8E';
        case 0x86:
            return '\x8F';
        case 0x87:
            return '\x80';
        case 0x91:
            return '\x92';
        case 0x94:
            return '\x99';
        case 0xA4:
            return '\xA5';
        default:
            return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}
// Each character through UpperChar.
std::string UpperCase(std::string_view text);
// a-z only: for bytes that are no code page text (the command line, in the
// locale's charset), whose other bytes must stay as they are.
std::string AsciiUpperCase(std::string_view text);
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

// Whether a byte is printable ASCII, blank to tilde.
constexpr bool PrintableAscii(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}
// Past the run of printable ASCII that starts at i: the place of the first
// byte that is not, or the end of the bytes. Eight bytes at a time, for the
// long runs of plain text that every reader and writer meets.
std::size_t PastPrintableAscii(std::string_view bytes, std::size_t i);

// The name without directory or extension.
std::string FileNamePart(std::string_view path);
// The extension without its point, at most 3 characters; a bare point stays ".".
std::string FileExtPart(std::string_view path);

}  // namespace values
