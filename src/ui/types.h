// Values that every part of the toolkit and the program share.
#pragma once

#include <cstdint>

#include "values/dates.h"

namespace ui {

// A key as ReadKey gives it. Below 256 are the key numbers the whole program
// uses: a character typed below 128 is its own code (Enter 13, 'a' 97), an
// extended key is 128 plus its scan code (see ReadKey), the mouse 128 to 133.
// A character typed from the upper half of the code page (é 130, á 160, ö 148)
// would share those numbers with Alt-D, Alt-T and the rest, so it is tagged
// with CharTag: 256 plus its code. No typed character can then equal an
// extended key or a mouse event, in a comparison, a switch or a hot key.
using KeyCode = std::uint16_t;

constexpr KeyCode CharTag = 0x100;

// The KeyCode of a typed character of the code page.
constexpr KeyCode CharKey(std::uint8_t ch) {
    return ch < 128 ? KeyCode{ch} : static_cast<KeyCode>(CharTag | ch);
}
// Whether the key is a typed character (control characters included) rather
// than an extended key or a mouse event.
constexpr bool IsCharKey(KeyCode key) {
    return (key >= 1 && key < 128) || (key & 0xFF00) == CharTag;
}
// The code page character of a character key.
constexpr std::uint8_t KeyChar(KeyCode key) {
    return static_cast<std::uint8_t>(key & 0xFF);
}
// A character that a text field takes: 32-126 and the upper half of the code
// page without its last cell (255, the blank that shows as nothing).
constexpr bool IsPrintableKey(KeyCode key) {
    return (key >= 32 && key <= 126) || (key >= (CharTag | 128) && key <= (CharTag | 254));
}

// The date as the toolkit's date fields and services hold it.
using values::DateNumber;

namespace key {
// Ctrl-C, the terminal's interrupt character, read as a key.
constexpr KeyCode CtrlC = 3;
constexpr KeyCode Backspace = 8;
constexpr KeyCode Tab = 9;
constexpr KeyCode Enter = 13;
constexpr KeyCode CtrlT = 20;
constexpr KeyCode CtrlU = 21;
constexpr KeyCode Escape = 27;
constexpr KeyCode Space = 32;
// A character typed that the code page lacks: refused wherever it is typed.
constexpr KeyCode Foreign = CharTag;

constexpr KeyCode MouseUp = 128;
constexpr KeyCode MouseDown = 129;
constexpr KeyCode MouseLeft = 130;
constexpr KeyCode MouseRight = 131;
constexpr KeyCode MouseRightButton = 132;
constexpr KeyCode MouseLeftButton = 133;

constexpr KeyCode ShiftTab = 143;
constexpr KeyCode AltQ = 144;
constexpr KeyCode AltE = 146;
constexpr KeyCode AltT = 148;
constexpr KeyCode AltU = 150;
constexpr KeyCode AltO = 152;
constexpr KeyCode AltP = 153;
constexpr KeyCode AltA = 158;
constexpr KeyCode AltS = 159;
constexpr KeyCode AltD = 160;
constexpr KeyCode AltX = 173;
constexpr KeyCode AltC = 174;
constexpr KeyCode AltB = 176;
constexpr KeyCode AltM = 178;

constexpr KeyCode F1 = 187;
constexpr KeyCode F2 = 188;
constexpr KeyCode F3 = 189;
constexpr KeyCode F4 = 190;
constexpr KeyCode F5 = 191;
constexpr KeyCode F6 = 192;
constexpr KeyCode F7 = 193;
constexpr KeyCode F8 = 194;
constexpr KeyCode F9 = 195;
constexpr KeyCode F10 = 196;

constexpr KeyCode Home = 199;
constexpr KeyCode Up = 200;
constexpr KeyCode PgUp = 201;
constexpr KeyCode Left = 203;
constexpr KeyCode Right = 205;
constexpr KeyCode End = 207;
constexpr KeyCode Down = 208;
constexpr KeyCode PgDn = 209;
constexpr KeyCode Ins = 210;
constexpr KeyCode Del = 211;
constexpr KeyCode CtrlLeft = 243;
constexpr KeyCode CtrlRight = 244;
}  // namespace key

// Scan codes of the extended keys, as the keyboard reports them.
namespace scan {
constexpr std::uint8_t ShiftTab = 15;
constexpr std::uint8_t F1 = 59;  // F1..F10 are 59..68
constexpr std::uint8_t Home = 71;
constexpr std::uint8_t Up = 72;
constexpr std::uint8_t PgUp = 73;
constexpr std::uint8_t Left = 75;
constexpr std::uint8_t Right = 77;
constexpr std::uint8_t End = 79;
constexpr std::uint8_t Down = 80;
constexpr std::uint8_t PgDn = 81;
constexpr std::uint8_t Ins = 82;
constexpr std::uint8_t Del = 83;
constexpr std::uint8_t CtrlLeft = 115;
constexpr std::uint8_t CtrlRight = 116;
constexpr std::uint8_t F11 = 133;
constexpr std::uint8_t F12 = 134;
// Alt with a letter: the scan code of the letter's key.
std::uint8_t AltLetter(char letter);  // 0 for a character that is no letter
}  // namespace scan

}  // namespace ui
