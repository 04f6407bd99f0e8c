// The date and time texts, and the clock that the idle hook keeps running.
#pragma once

#include <string>

namespace ui {

struct Toolkit;

std::string TodayText(Toolkit& tk);  // "Sunday March 3, 1991"
std::string TimeText(Toolkit& tk);   // " 2:05:09 p.m."

// Where ShowClock writes, and in which colours.
void SetClockPlace(Toolkit& tk, int x, int y, int fg, int bg);
// Writes TimeText at the clock's place (only when the text changed).
void ShowClock(Toolkit& tk);

}  // namespace ui
