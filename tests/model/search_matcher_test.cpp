/*
 * Checks the search of an address book at two levels: SearchMatcher judging one record, and
 * TagMatchingRecords running a search over a whole table. A matcher gets a field number, a text
 * and two dates, and the field number settles which of them count: the text for 1 to 7 and 10, the
 * dates for 8 and 9, the first date as a plain number for 11. The tagging tests pass the same
 * choices in a SearchChoice and look at the tags and counts left in the book.
 */
#include "model/search_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/record_table.h"
#include "support/records.h"
#include "ui/dates.h"

namespace {

using testing_support::AddRecord;
using testing_support::Named;
using velt::AddressRecord;
using velt::SearchMatcher;

// As the loader leaves them: blanks up to the width.
std::string Loaded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// The text is day, month and year; one that stops after the second slash, as "25/12/" does, is a
// date without a year.
ui::DateNumber D(const char* text) {
    return ui::DateToNumber(text);
}

TEST(SearchText, FindsTheTextAnywhereInAnyCase) {
    struct Case {
        const char* name;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"Smith", "smi", true},
        {"GOLDSMITH", "smi", true},
        {"Osmium", "smi", true},
        {"Jones", "smi", false},
        {"S mith", "smi", false},
        {"Smi", "smith", false},
        {"Smith", "", true},  // an empty text matches every filled field
        {"", "", false},      // but never an empty one
        {"", "smi", false},
        {"\x82t\x82", "\x90", true},  // é is É in capitals
        {"\x82t\x82", "\x82T", true},
        {"M\x9ANCHEN", "m\x81nchen", true},  // a city its field stored in capitals
        {"\x83t\x83", "\x83T", true},        // â has no capital: it stays
        {"\x83t\x83", "AT", false},
        {"Smith", "smith ", false},  // a typed name has no blanks after it
    };
    for (const Case& c : cases) {
        SearchMatcher m(1, c.text, 0, 0);
        EXPECT_EQ(m.Matches(Named(c.name)), c.match) << c.name << " / " << c.text;
    }
    // A loaded name carries its blanks, and a text ending in a blank finds them.
    EXPECT_TRUE(SearchMatcher(1, "smith ", 0, 0).Matches(Named(Loaded("Smith", 40))));
    // Forty blanks make the field a filled one, so the empty text matches here though it does not
    // match a name of no length.
    EXPECT_TRUE(SearchMatcher(1, "", 0, 0).Matches(Named(Loaded("", 40))));
}

TEST(SearchText, EachTextFieldIsItsOwn) {
    AddressRecord r;
    // Each value holds a pair of characters found in no other field, so a matcher that reads the
    // wrong field shows up as a wrong match.
    r.Name = "n1";
    r.Address = "a2";
    r.District = "d3";
    r.City = "c4";
    r.County = "o5";
    r.PostCode = "p6";
    r.Telephone = "t7";
    r.Information = std::string(99, '.') + "z";  // found at the end of a full field
    const std::vector<std::pair<int, const char*>> fields = {
        {1, "N1"}, {2, "A2"}, {3, "D3"}, {4, "C4"}, {5, "O5"}, {6, "P6"}, {7, "T7"}, {10, ".Z"}};
    for (auto [field, text] : fields) {
        for (auto [other, otherText] : fields) {
            EXPECT_EQ(SearchMatcher(field, otherText, 0, 0).Matches(r), field == other)
                << field << " " << otherText;
        }
    }
}

TEST(SearchDates, DayAndMonthIsTheDateTextWithoutItsYear) {
    // The counter is wider than 16 bits: a 16-bit one could not pass 65535, and the loop would not
    // end.
    for (long n = 0; n <= 65535; ++n) {
        const auto date = static_cast<ui::DateNumber>(n);
        // The first six characters of "15/03/85" are "15/03/", which reads back as the same day
        // and month with no year.
        const ui::DateNumber expected = ui::DateToNumber(ui::NumberToDate(date).substr(0, 6));
        ASSERT_EQ(velt::DayAndMonth(date), expected) << n;
    }
}

TEST(SearchDates, RangesAndSingleDatesWithAndWithoutYears) {
    // Matches are gathered in this order and compared as whole lists, so the expected lists below
    // must keep to it.
    const std::vector<std::pair<const char*, ui::DateNumber>> records = {
        {"15/03/85", D("15/03/85")}, {"15/03/", D("15/03/")},
        {"01/04/85", D("01/04/85")}, {"none", 0},
        {"25/12/90", D("25/12/90")}, {"25/12/", D("25/12/")},
        {"25/12/91", D("25/12/91")}, {"28/02/", D("28/02/")},
        {"31/03/50", D("31/03/50")},
    };
    struct Case {
        const char* what;
        ui::DateNumber from, to;
        std::vector<std::string> tagged;
    };
    // With To at 0 the record must equal From, by day and month alone if From has no year; From 0
    // then finds the records without a date. With two yearless ends the record's own year is
    // dropped, so 31/03/50 falls in March. The mixed case leaves 31/03/50 out though it is above
    // the yearless From, so year 50 sorts after 90.
    const Case cases[] = {
        {"March of any year", D("01/03/"), D("31/03/"), {"15/03/85", "15/03/", "31/03/50"}},
        {"one exact date", D("25/12/90"), 0, {"25/12/90"}},
        {"every 25 December", D("25/12/"), 0, {"25/12/90", "25/12/", "25/12/91"}},
        {"nothing entered", 0, 0, {"none"}},
        {"a range with years", D("01/01/85"), D("31/12/90"), {"15/03/85", "01/04/85", "25/12/90"}},
        // A year on either end compares whole values, and dates without a
        // year are the small ones.
        {"mixed",
         D("01/03/"),
         D("31/12/90"),
         {"15/03/85", "15/03/", "01/04/85", "25/12/90", "25/12/"}},
        {"only a To date: up to it, no date included",
         0,
         D("31/12/"),
         {"15/03/85", "15/03/", "01/04/85", "none", "25/12/90", "25/12/", "25/12/91", "28/02/",
          "31/03/50"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> birth, wedding;
        for (const auto& [name, date] : records) {
            // One field gets the date and the other 0, so a matcher reading the wrong one is
            // caught by cases such as the exact date.
            AddressRecord r;
            r.Birthdate = date;
            r.WeddingAnv = 0;
            if (SearchMatcher(8, "", c.from, c.to).Matches(r)) birth.push_back(name);
            r.WeddingAnv = date;
            r.Birthdate = 0;
            if (SearchMatcher(9, "", c.from, c.to).Matches(r)) wedding.push_back(name);
        }
        EXPECT_EQ(birth, c.tagged) << c.what;
        EXPECT_EQ(wedding, c.tagged) << c.what;
    }
}

TEST(SearchNumber, RefCodeEqualsDateFrom) {
    AddressRecord r;
    r.RefCode = 0;
    EXPECT_TRUE(SearchMatcher(11, "", 0, 0).Matches(r));
    r.RefCode = 12345;
    EXPECT_TRUE(SearchMatcher(11, "", 12345, 0).Matches(r));
    EXPECT_FALSE(SearchMatcher(11, "", 1234, 0).Matches(r));
    EXPECT_FALSE(SearchMatcher(11, "12345", 0, 12345).Matches(r));  // text and DateTo play no part
    EXPECT_FALSE(SearchMatcher(0, "", 0, 0).Matches(r));
    EXPECT_FALSE(SearchMatcher(12, "", 0, 0).Matches(r));
}

class TaggingTest : public ::testing::Test {
  protected:
    velt::AddressBook book;
    velt::SearchChoice search;

    void Add(const std::string& name, std::uint8_t tagged = 0) {
        AddressRecord r = Named(name);
        r.Tagged = tagged;
        AddRecord(book, r);
    }
    std::vector<int> Tags() const {
        std::vector<int> tags;
        // Records sit in slots 1 to RecordCount, the last one included.
        for (int i = 1; i <= book.RecordCount; ++i) tags.push_back(book.RecordTable[i]->Tagged);
        return tags;
    }
};

TEST_F(TaggingTest, AddsToTheTaggedRecordsAndCountsOnlyNewOnes) {
    Add("Smith", 1);
    Add("Jones", 1);  // no match: keeps its tag
    Add("Osmium");
    Add("Brown");
    Add(Loaded("Goldsmith", 40));
    search.SearchText = "smi";

    // Osmium and Goldsmith are new; Smith matches too but has its tag already and is not counted
    // again. With the two tagged before, TaggedCount comes to 4.
    EXPECT_EQ(velt::TagMatchingRecords(book, search), 2);
    EXPECT_EQ(Tags(), (std::vector<int>{1, 1, 1, 0, 1}));
    EXPECT_EQ(book.TaggedCount, 4);

    EXPECT_EQ(velt::TagMatchingRecords(book, search), 0);  // a second run changes nothing
    EXPECT_EQ(book.TaggedCount, 4);

    search.SearchText = "";
    // The empty text matches all five names, but only Brown is still untagged.
    EXPECT_EQ(velt::TagMatchingRecords(book, search), 1);
    EXPECT_EQ(book.TaggedCount, 5);
}

TEST_F(TaggingTest, OnlySlotsUpToRecordCount) {
    Add("Smith");
    Add("Smithson");
    book.RecordCount = 1;  // as while a command works on the table
    search.SearchText = "smith";
    EXPECT_EQ(velt::TagMatchingRecords(book, search), 1);
    EXPECT_EQ(book.RecordTable[2]->Tagged, 0);
    book.RecordCount = 2;
}

// The tagging tests rely on this default: they set only SearchText and leave the field at 1, the
// name.
TEST(SearchState, StartsOnNameWithNothingToLookFor) {
    const velt::SearchChoice fresh;
    EXPECT_EQ(fresh.SearchField, 1);
    EXPECT_EQ(fresh.SearchText, "");
    EXPECT_EQ(fresh.DateFrom, 0);
    EXPECT_EQ(fresh.DateTo, 0);
}

}  // namespace
