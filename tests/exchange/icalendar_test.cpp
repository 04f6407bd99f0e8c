#include "exchange/icalendar.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

using exchange::Contact;

// The values of every line of the text that begins with the property name.
std::vector<std::string> Values(const std::string& text, const std::string& property) {
    std::vector<std::string> values;
    std::size_t at = 0;
    while ((at = text.find("\r\n" + property + ":", at)) != std::string::npos) {
        at += 2 + property.size() + 1;
        values.push_back(text.substr(at, text.find("\r\n", at) - at));
    }
    return values;
}

Contact WithDates(const std::string& name, const std::string& birthday,
                  const std::string& anniversary) {
    Contact c;
    c.name = name;
    c.birthday = birthday;
    c.anniversary = anniversary;
    return c;
}

// 14 November 2023, 22:13:20 UTC.
constexpr std::time_t Stamp = 1700000000;

// Each event's UID is its own and the same at the next export; DTSTAMP is
// the moment of the export in UTC, with its Z.
TEST(ICalendar, EachEventHasAUidOfItsOwnThatTheNextExportKeeps) {
    const std::vector<Contact> contacts = {WithDates("Jane Adams", "1990-12-25", "--06-15"),
                                           WithDates("Jane Adams", "1990-12-25", ""),
                                           WithDates("John Brown", "1990-12-25", "")};
    // Far from UTC, so that a stamp in local time would show.
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    const std::string text = exchange::WriteICalendar(contacts, Stamp);
    unsetenv("TZ");
    tzset();
    const std::vector<std::string> uids = Values(text, "UID");
    ASSERT_EQ(uids.size(), 4u) << text;
    for (std::size_t i = 0; i < uids.size(); ++i) {
        for (std::size_t j = i + 1; j < uids.size(); ++j) EXPECT_NE(uids[i], uids[j]);
    }
    const std::string later = exchange::WriteICalendar(contacts, Stamp + 86400 * 400);
    EXPECT_EQ(Values(later, "UID"), uids);
    EXPECT_EQ(Values(text, "DTSTAMP"), std::vector<std::string>(4, "20231114T221320Z"));
    EXPECT_EQ(Values(later, "DTSTAMP")[0], "20241218T221320Z");
    EXPECT_EQ(Values(text, "DTSTART;VALUE=DATE"),
              (std::vector<std::string>{"19901225", "20000615", "19901225", "19901225"}));
}

// A name's commas, semicolons and backslashes are escaped in SUMMARY, so a
// calendar reads the name whole.
TEST(ICalendar, TheSummaryEscapesTheName) {
    const std::string text =
        exchange::WriteICalendar({WithDates("Brown, John; A\\B", "", "2001-01-02")}, Stamp);
    EXPECT_EQ(Values(text, "SUMMARY"),
              std::vector<std::string>{"Wedding anniversary: Brown\\, John\\; A\\\\B"});
}

}  // namespace
