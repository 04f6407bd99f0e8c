/*
 * Checks the conversion between date texts and 16-bit day numbers, both ways and in six layouts,
 * along with the check of a typed date. A dated number counts days from 1 January 1900 as 0, while
 * 1 to 366 stand for the days of a leap year with no year given, and 0 for no date. Tables of
 * fixed rows pin the edges; two loops then take every day of 1978 to 2077 and every yearless day
 * there and back. The tests share no state.
 */
#include "values/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using values::DateNumber;
using values::DateToNumber;
using values::NumberToDate;

// Serves both directions: one test reads the text, another expects it as output. The yearless
// forms differ between the two, as 15/06/00 is read but 15/06/ is written.
struct TextAndNumber {
    const char* text;
    DateNumber number;
};

// Years 78 to 99 mean 1978 to 1999, and 01 to 77 mean 2001 to 2077. The same day counts
// differently with and without a year: 25/12/90 is the 32872 days before 1 January 1990 plus 358,
// while 25/12 alone is the 335 days of January to November, 29 February among them, plus 25, which
// makes 360.
TEST(DateToNumber, GivesTheDayCountOfEachLayout5Text) {
    const TextAndNumber cases[] = {
        {"25/12/90", 33230},  // and back again
        {"01/01/78", 28489},  // the first two-digit year
        {"31/12/99", 36523},
        {"01/01/01", 36890},  // 01 is 2001: 00 means no year
        {"10/05/50", 54916},  // 2050, not 1950
        {"10/05/78", 28618},
        {"31/12/77", 65013},  // the last two-digit year, 2077
        {"15/06/00", 167},    // no year: a day of a 366-day year
        {"29/02/  ", 60},
        {"01/03/  ", 61},
        {"31/12/  ", 366},
        {"01/01/  ", 1},
        {"        ", 0},
        {"00/00/00", 0},
        {"", 0},
        {"25-12-90", 33230},  // only the digits count
        {"251290", 33230},    // the form engine passes the digits alone
        {"ab25cd12ef90", 33230},
        {"25/12", 360},  // the year pair missing: no year
    };
    for (const auto& c : cases) {
        // The quotes around the text keep blank and empty rows apart in a failure message.
        EXPECT_EQ(DateToNumber(c.text), c.number) << '"' << c.text << '"';
    }
}

// 1900 was not a leap year, so 28 February (58) and 1 March (59) are neighbours. These counts
// overlap the yearless numbers: 31/01/1900 gives 30, which also stands for 30 January without a
// year.
TEST(DateToNumber, CountsJanuaryAndFebruary1900OnTheirOwn) {
    // Four-digit layouts reach 1900, which two-digit entry cannot.
    EXPECT_EQ(DateToNumber("01/01/1900", values::DDMMYYYY), 0);  // the same as no date
    EXPECT_EQ(DateToNumber("31/01/1900", values::DDMMYYYY), 30);
    EXPECT_EQ(DateToNumber("01/02/1900", values::DDMMYYYY), 31);
    EXPECT_EQ(DateToNumber("28/02/1900", values::DDMMYYYY), 58);
    EXPECT_EQ(DateToNumber("01/03/1900", values::DDMMYYYY), 59);
    EXPECT_EQ(DateToNumber("06/06/2079", values::DDMMYYYY), 65535);  // the last that fits
    EXPECT_EQ(DateToNumber("07/06/2079", values::DDMMYYYY), 0);      // kept modulo 65536
}

TEST(DateToNumber, ReadsTheOtherLayouts) {
    // The row for year 999 expects what the same function gives for 2899, since that count is far
    // past 65535 and only its remainder is kept; it pins the year, not the count. A month without
    // a day counts from its first: June is 152 + 1 = 153.
    const struct {
        const char* text;
        int format;
        DateNumber number;
    } cases[] = {
        {"12/25/90", values::MMDDYY, 33230},
        {"12/25/1990", values::MMDDYYYY, 33230},
        {"25/12/1990", values::DDMMYYYY, 33230},
        {"25/12/0090", values::DDMMYYYY, 33230},  // 78 to 999 gain 1900
        {"25/12/0999", values::DDMMYYYY, DateToNumber("25/12/2899", values::DDMMYYYY)},
        {"12/90", values::MMYY, DateToNumber("01/12/90")},  // no day: the first
        {"12/1990", values::MMYYYY, DateToNumber("01/12/90")},
        {"06/  ", values::MMYY, 153},  // June without a year
        {"     ", values::MMYY, 0},
        {"          ", values::DDMMYYYY, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateToNumber(c.text, c.format), c.number) << c.text << " layout " << c.format;
    }
}

// A yearless number is written with the slash before the year but no year, six characters in all,
// whereas 0 gives blanks over the layout's full width. 65535 lies in 2079 but comes out as
// 06/06/79, a text that reads back as 1979.
TEST(NumberToDate, WritesLayout5) {
    const TextAndNumber cases[] = {
        {"25/12/90", 33230}, {"01/01/01", 36890}, {"31/12/99", 36523}, {"01/01/78", 28489},
        {"06/06/79", 65535}, {"15/06/", 167},     {"29/02/", 60},      {"01/03/", 61},
        {"31/12/", 366},     {"01/01/", 1},       {"31/01/", 31},      {"01/02/", 32},
        {"        ", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberToDate(c.number), c.text) << c.number;
    }
}

TEST(NumberToDate, WritesEveryLayoutWithItsBlankText) {
    const struct {
        int format;
        const char* dated;   // 33230
        const char* noYear;  // 167
        const char* blank;   // 0
        const char* name;
        const char* picture;
    } cases[] = {
        {values::MMDDYY, "12/25/90", "06/15/", "        ", "MM/DD/YY", "##/##/##"},
        {values::MMDDYYYY, "12/25/1990", "06/15/", "          ", "MM/DD/YYYY", "##/##/####"},
        {values::MMYY, "12/90", "06/", "     ", "MM/YY", "##/##"},
        {values::MMYYYY, "12/1990", "06/", "       ", "MM/YYYY", "##/####"},
        {values::DDMMYY, "25/12/90", "15/06/", "        ", "DD/MM/YY", "##/##/##"},
        {values::DDMMYYYY, "25/12/1990", "15/06/", "          ", "DD/MM/YYYY", "##/##/####"},
    };
    for (const auto& c : cases) {
        // The trace adds the layout to each failure below, as the expectations do not print it
        // themselves.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(NumberToDate(33230, c.format), c.dated);
        EXPECT_EQ(NumberToDate(167, c.format), c.noYear);
        EXPECT_EQ(NumberToDate(0, c.format), c.blank);
        EXPECT_EQ(values::DateFormatName(c.format), c.name);
        EXPECT_EQ(values::DateFormatPicture(c.format), c.picture);
    }
    // 367 is the first number past the yearless range. 1900 has 365 days, so 365 is 1 January 1901
    // and 367 the third.
    EXPECT_EQ(NumberToDate(367, values::DDMMYYYY), "03/01/1901");
}

TEST(DateNumbers, DatesWithoutAYearSortBeforeEveryDatedValue) {
    EXPECT_LT(DateToNumber("31/12/  "), DateToNumber("01/01/78"));
    EXPECT_LT(DateToNumber("31/01/  "), DateToNumber("01/02/  "));
}

// Every day the program can hold, against the standard library's calendar:
// the text gives the day count since 1 January 1900, and the count gives the
// text back, in every layout that has a day.
TEST(DateNumbers, AgreeWithCivilDateArithmeticFrom1978To2077) {
    using namespace std::chrono;
    const sys_days epoch = year{1900} / January / 1;
    const sys_days last = year{2077} / December / 31;
    int checked = 0;
    for (sys_days d = year{1978} / January / 1; d <= last; d += days{1}) {
        year_month_day ymd{d};
        int y = static_cast<int>(ymd.year());
        unsigned m = static_cast<unsigned>(ymd.month());
        unsigned dd = static_cast<unsigned>(ymd.day());
        DateNumber expected = static_cast<DateNumber>((d - epoch).count());
        char ddmmyy[16], mmddyy[16], ddmmyyyy[16], mmddyyyy[16];
        std::snprintf(ddmmyy, sizeof ddmmyy, "%02u/%02u/%02d", dd, m, y % 100);
        std::snprintf(mmddyy, sizeof mmddyy, "%02u/%02u/%02d", m, dd, y % 100);
        std::snprintf(ddmmyyyy, sizeof ddmmyyyy, "%02u/%02u/%04d", dd, m, y);
        std::snprintf(mmddyyyy, sizeof mmddyyyy, "%02u/%02u/%04d", m, dd, y);
        ASSERT_EQ(DateToNumber(ddmmyyyy, values::DDMMYYYY), expected) << ddmmyyyy;
        ASSERT_EQ(NumberToDate(expected, values::DDMMYYYY), ddmmyyyy);
        ASSERT_EQ(DateToNumber(mmddyyyy, values::MMDDYYYY), expected) << mmddyyyy;
        ASSERT_EQ(NumberToDate(expected, values::MMDDYYYY), mmddyyyy);
        ASSERT_TRUE(values::DateValid(ddmmyyyy, values::DDMMYYYY)) << ddmmyyyy;
        // Two digits cannot name 2000: "00" is no year.
        if (y != 2000) {
            ASSERT_EQ(DateToNumber(ddmmyy), expected) << ddmmyy;
            ASSERT_EQ(NumberToDate(expected), ddmmyy);
            ASSERT_EQ(DateToNumber(mmddyy, values::MMDDYY), expected) << mmddyy;
            ASSERT_EQ(NumberToDate(expected, values::MMDDYY), mmddyy);
            ASSERT_TRUE(values::DateValid(ddmmyy)) << ddmmyy;
        }
        ++checked;
    }
    // A hundred years with 25 leap days, 1980 to 2076 with 2000 among them: 36525 days must have
    // passed through the loop.
    EXPECT_EQ(checked, 100 * 365 + 25);
}

TEST(DateNumbers, YearlessTextsRoundTripForEveryDayOfTheLeapYear) {
    for (int n = 1; n <= 366; ++n) {
        std::string text = NumberToDate(static_cast<DateNumber>(n));
        ASSERT_EQ(text.size(), 6u);
        // 29 February is among them: 29/02/ must give 60 again with no year to say whether the day
        // exists.
        ASSERT_EQ(DateToNumber(text), n) << text;
    }
}

// Validity is stricter than conversion: blank text converts to 0 but is no valid date, and 2079 is
// refused as a whole although its days up to 6 June still have numbers of their own. 01/01/1900 is
// valid even though its number is 0, the same as no date.
TEST(DateValid, ChecksMonthDayAndYear) {
    const struct {
        const char* text;
        int format;
        bool valid;
    } cases[] = {
        {"25/12/90", values::DDMMYY, true},      {"31/12/99", values::DDMMYY, true},
        {"15/06/00", values::DDMMYY, true},  // year 0: none
        {"15/06/  ", values::DDMMYY, true},      {"00/06/90", values::DDMMYY, false},
        {"32/01/90", values::DDMMYY, false},     {"31/04/90", values::DDMMYY, false},
        {"30/04/90", values::DDMMYY, true},      {"01/00/90", values::DDMMYY, false},
        {"01/13/90", values::DDMMYY, false},     {"        ", values::DDMMYY, false},  // no month
        {"29/02/96", values::DDMMYY, true},      {"29/02/04", values::DDMMYY, true},   // 2004
        {"29/02/90", values::DDMMYY, false},     {"28/02/90", values::DDMMYY, true},
        {"29/02/00", values::DDMMYY, false},  // no year: 29 February only in leap years
        {"29/02/1900", values::DDMMYYYY, false}, {"29/02/2000", values::DDMMYYYY, true},
        {"01/01/1900", values::DDMMYYYY, true},  {"31/12/2078", values::DDMMYYYY, true},
        {"01/01/2079", values::DDMMYYYY, false}, {"01/01/1899", values::DDMMYYYY, false},
        {"01/01/0050", values::DDMMYYYY, false},  // taken as it is: year 50
        {"01/01/0090", values::DDMMYYYY, true},   // 1990
        {"02/30/90", values::MMDDYY, false},     {"02/28/90", values::MMDDYY, true},
        {"02/90", values::MMYY, true},  // no day: the first
        {"13/90", values::MMYY, false},          {"02/1990", values::MMYYYY, true},
        {"02/2079", values::MMYYYY, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(values::DateValid(c.text, c.format), c.valid) << c.text << " layout " << c.format;
    }
}

}  // namespace
