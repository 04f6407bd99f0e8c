#include "values/dates.h"

#include <array>
#include <cstdint>

namespace values {
namespace {

// Month lengths of a 366-day year: dates without a year count on it, so that
// 29 February always has a day of its own (60).
constexpr std::array<int, 12> LeapMonthLength = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Where the day, month and year digits sit among the digits of a date text.
// A start of -1 means the layout has no such part.
struct Layout {
    int dayStart;
    int monthStart;
    int yearStart;
    int yearDigits;
    int blankWidth;
    const char* name;
    const char* picture;
};

constexpr Layout Layouts[] = {
    {-1, -1, -1, 0, 0, "", ""},                    // 0: unused
    {2, 0, 4, 2, 8, "MM/DD/YY", "##/##/##"},       // 1
    {2, 0, 4, 4, 10, "MM/DD/YYYY", "##/##/####"},  // 2
    {-1, 0, 2, 2, 5, "MM/YY", "##/##"},            // 3
    {-1, 0, 2, 4, 7, "MM/YYYY", "##/####"},        // 4
    {0, 2, 4, 2, 8, "DD/MM/YY", "##/##/##"},       // 5
    {0, 2, 4, 4, 10, "DD/MM/YYYY", "##/##/####"},  // 6
};

const Layout& LayoutOf(int format) {
    // Nothing in the program passes another layout; fall back to its own.
    if (format < 1 || format > 6) format = DDMMYY;
    return Layouts[format];
}

// The number formed by `count` digits from `start`; digits that the text does
// not have count as absent, so a part with no digits reads as 0.
int DigitGroup(const char* digits, int have, int start, int count) {
    int value = 0;
    for (int i = start; i < start + count && i < have; ++i) value = value * 10 + (digits[i] - '0');
    return value;
}

struct DateParts {
    int day;
    int month;
    int year;  // 0: no year; otherwise the full year (a four-digit group as written)
    bool allZero;
};

DateParts SplitDate(std::string_view text, int format) {
    const Layout& layout = LayoutOf(format);
    // No layout looks further than its eighth digit.
    char digits[8];
    int have = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits[have++] = c;
            if (have == 8) break;
        }
    }
    DateParts parts{};
    int day = layout.dayStart >= 0 ? DigitGroup(digits, have, layout.dayStart, 2) : 0;
    parts.month = DigitGroup(digits, have, layout.monthStart, 2);
    int year = DigitGroup(digits, have, layout.yearStart, layout.yearDigits);
    parts.allZero = day == 0 && parts.month == 0 && year == 0;
    // Layouts without a day name the first of the month.
    parts.day = layout.dayStart >= 0 ? day : 1;
    if (layout.yearDigits == 2) {
        // Two-digit entry covers 1978 to 2077; 00 is no year at all.
        if (year >= 1 && year <= 77) {
            year += 2000;
        } else if (year >= 78) {
            year += 1900;
        }
    } else if (year >= 78 && year <= 999) {
        year += 1900;
    }
    parts.year = year;
    return parts;
}

int DaysBeforeMonth(int month) {
    int days = 0;
    for (int m = 1; m < month && m <= 12; ++m) days += LeapMonthLength[m - 1];
    return days;
}

}  // namespace

DateNumber DateToNumber(std::string_view text, int format) {
    DateParts p = SplitDate(text, format);
    if (p.allZero) return 0;
    std::int32_t result;
    if (p.year == 0) {
        result = p.day + DaysBeforeMonth(p.month);
    } else if (p.year == 1900 && (p.month == 1 || p.month == 2)) {
        // The general rule counts from 1 March 1900; the two months before it
        // are counted on their own.
        result = p.month == 1 ? p.day - 1 : p.day + 30;
    } else {
        std::int32_t m, y;
        if (p.month >= 3) {
            m = p.month - 3;
            y = p.year - 1900;
        } else {
            m = p.month + 9;
            y = p.year - 1901;
        }
        result = p.day + (1461 * y) / 4 + (153 * m + 2) / 5 + 58;
    }
    return static_cast<DateNumber>(static_cast<std::uint32_t>(result) & 0xFFFFu);
}

std::string NumberToDate(DateNumber number, int format) {
    const Layout& layout = LayoutOf(format);
    if (number == 0) return std::string(static_cast<std::size_t>(layout.blankWidth), ' ');
    int day, month, year = 0;
    if (number <= 366) {
        month = 1;
        int rest = number;
        while (month < 12 && rest > LeapMonthLength[month - 1]) {
            rest -= LeapMonthLength[month - 1];
            ++month;
        }
        day = rest;
    } else {
        std::int32_t t = 4 * static_cast<std::int32_t>(number) - 233;
        year = 1900 + t / 1461;
        std::int32_t r = ((t % 1461) / 4) * 5 + 2;
        std::int32_t m = r / 153;
        day = (r % 153) / 5 + 1;
        if (m < 10) {
            month = m + 3;
        } else {
            month = m - 9;
            ++year;
        }
    }

    char text[10];
    int n = 0;
    auto two = [&](int value) {
        text[n++] = static_cast<char>('0' + value / 10 % 10);
        text[n++] = static_cast<char>('0' + value % 10);
    };
    if (layout.dayStart == 0) {
        two(day);
        text[n++] = '/';
        two(month);
    } else {
        two(month);
        if (layout.dayStart > 0) {
            text[n++] = '/';
            two(day);
        }
    }
    // A date without a year keeps the separator before the missing year.
    text[n++] = '/';
    if (year != 0) {
        if (layout.yearDigits == 4) two(year / 100);
        two(year % 100);
    }
    return std::string(text, static_cast<std::size_t>(n));
}

bool DateValid(std::string_view text, int format) {
    DateParts p = SplitDate(text, format);
    if (p.month < 1 || p.month > 12) return false;
    if (p.year != 0 && (p.year < 1900 || p.year > 2078)) return false;
    int length = LeapMonthLength[p.month - 1];
    if (p.month == 2) {
        bool leap = p.year % 4 == 0 && p.year != 0 && p.year != 1900;
        length = leap ? 29 : 28;
    }
    return p.day >= 1 && p.day <= length;
}

std::string DateFormatName(int format) {
    return LayoutOf(format).name;
}

std::string DateFormatPicture(int format) {
    return LayoutOf(format).picture;
}

}  // namespace values
