// Values that every part of the toolkit and the program share.
#pragma once

#include <cstdint>

namespace ui {

// One byte per key: an ordinary key gives its character code, an extended key
// 128 plus its scan code (see ReadKey), the mouse 128 to 133.
using KeyCode = std::uint8_t;

// 0 no date; 1..366 a day of a 366-day year without a year; above 366 the days
// since 1 January 1900.
using DateNumber = std::uint16_t;

namespace key {
constexpr KeyCode Backspace = 8;
constexpr KeyCode Tab = 9;
constexpr KeyCode Enter = 13;
constexpr KeyCode CtrlT = 20;
constexpr KeyCode CtrlU = 21;
constexpr KeyCode Escape = 27;
constexpr KeyCode Space = 32;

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
