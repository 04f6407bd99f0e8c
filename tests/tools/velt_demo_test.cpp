// The demo database of `make run`: its people were born in the twentieth
// century, so the two-digit years read as 19yy and the birthdays exported to
// a calendar come round every year from now on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/headless_program.h"

using testing_support::TempDir;

namespace {

const std::string Demo = VELT_BINARY_DIR "/velt_demo";

TEST(VeltDemo, EveryBirthYearIsBetween1978And1999) {
    TempDir dir;
    const std::string command = "'" + Demo + "' '" + dir.Path().string() + "' 1000 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string data = dir.Read("DB/VELT.DTA");
    // A data line: 230 columns of texts, then the birth date as "DD/MM/YY"
    // (blank for none), 120 more columns and its carriage return.
    constexpr std::size_t LineLength = 350, BirthDate = 230;
    int dated = 0;
    for (std::size_t at = 0; at + LineLength < data.size(); at += LineLength) {
        const std::string date = data.substr(at + BirthDate, 8);
        if (date == std::string(8, ' ')) continue;
        ++dated;
        const int year = std::stoi(date.substr(6, 2));
        EXPECT_TRUE(year >= 78 && year <= 99) << date;
    }
    EXPECT_GT(dated, 0);
}

}  // namespace
