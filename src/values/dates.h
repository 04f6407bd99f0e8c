// Date texts and DateNumbers. Layout 5, "DD/MM/YY", is the one the program
// uses; the others exist for the toolkit's own sake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace values {

// 0 no date; 1..366 a day of a 366-day year without a year; above 366 the days
// since 1 January 1900.
using DateNumber = std::uint16_t;

enum DateFormat : int {
    MMDDYY = 1,    // "MM/DD/YY"
    MMDDYYYY = 2,  // "MM/DD/YYYY"
    MMYY = 3,      // "MM/YY"
    MMYYYY = 4,    // "MM/YYYY"
    DDMMYY = 5,    // "DD/MM/YY"
    DDMMYYYY = 6,  // "DD/MM/YYYY"
};

// Digits of the text in order, other characters ignored; no check that the
// date exists.
DateNumber DateToNumber(std::string_view text, int format = DDMMYY);
// Eight blanks for 0 (the layout's blank text); day and month with two
// slashes for a date without a year.
std::string NumberToDate(DateNumber number, int format = DDMMYY);
// Month 1-12, day within the month, year 0 (none) or 1900-2078.
bool DateValid(std::string_view text, int format = DDMMYY);

// "MM/DD/YY" and so on: the name the form engine's message shows.
std::string DateFormatName(int format);
// "##/##/##" and so on.
std::string DateFormatPicture(int format);

}  // namespace values
