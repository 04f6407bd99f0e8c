/*
 * Turns the machine clock's reading into date and time texts and writes the time at a place kept
 * in the toolkit. SetClockPlace must run before ShowClock for the time to appear where the caller
 * wants it.
 */
#include "ui/clock.h"

#include <cstdio>

#include "ui/screen.h"
#include "ui/toolkit.h"

namespace ui {
namespace {

constexpr const char* DayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
constexpr const char* MonthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};

}  // namespace

std::string TodayText(Toolkit& tk) {
    platform::DateTime t = tk.machine.clock->Now();
    // The double remainder brings any weekday into 0 to 6, negative ones too: 7 gives Sunday and
    // -1 gives Saturday.
    std::string text = DayNames[(t.weekday % 7 + 7) % 7];
    text += ' ';
    // Months count from 1, so March, month 3, is entry 2.
    text += MonthNames[(t.month - 1) % 12];
    text += ' ' + std::to_string(t.day) + ", " + std::to_string(t.year);
    return text;
}

std::string TimeText(Toolkit& tk) {
    platform::DateTime t = tk.machine.clock->Now();
    char buffer[32];
    // Hours 0 to 12 stand unpadded; 13 to 23 are counted from 1 again and
    // padded to two places, so the clock's width changes only at 10 o'clock.
    if (t.hour <= 12) {
        std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", t.hour, t.minute, t.second);
    } else {
        // At 14:05:09 this gives " 2:05:09", and the suffix below follows the 24-hour value.
        std::snprintf(buffer, sizeof buffer, "%2d:%02d:%02d", t.hour - 12, t.minute, t.second);
    }
    return std::string(buffer) + (t.hour < 12 ? " a.m." : " p.m.");
}

void SetClockPlace(Toolkit& tk, int x, int y, int fg, int bg) {
    tk.clock = {x, y, fg, bg};
}

void ShowClock(Toolkit& tk) {
    WriteAt(tk, tk.clock.x, tk.clock.y, tk.clock.fg, tk.clock.bg, TimeText(tk));
}

}  // namespace ui
