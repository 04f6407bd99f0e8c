#include "exchange/contact.h"

#include <gtest/gtest.h>

#include "exchange/code_page.h"
#include "exchange/input_text.h"
#include "ui/dates.h"

namespace {

using exchange::CalendarDate;
using exchange::Contact;
using exchange::InputError;

// A year of 0 stands for a date without a year, so "--0229" is accepted although no year confirms
// it, while "1900-02-29" fails because 1900 was no leap year. "1996-0415" fails for mixing the
// dashed and the plain form.
TEST(ContactDates, TheFormsOfTheRfcs) {
    struct Case {
        const char* text;
        bool ok;
        CalendarDate date;
    } cases[] = {
        // RFC 2426, 3.1.5.
        {"1996-04-15", true, {1996, 4, 15}},
        {"1953-10-15T23:10:00Z", true, {1953, 10, 15}},
        {"1987-09-27T08:30:00-06:00", true, {1987, 9, 27}},
        // RFC 6350, 6.2.5 and 4.3.1.
        {"19960415", true, {1996, 4, 15}},
        {"--0415", true, {0, 4, 15}},
        {"19531015T231000Z", true, {1953, 10, 15}},
        {"--04-15", true, {0, 4, 15}},
        {"--0229", true, {0, 2, 29}},
        {"2000-02-29", true, {2000, 2, 29}},
        {"1900-02-29", false, {}},
        {"1996-13-01", false, {}},
        {"1996-04-31", false, {}},
        {"1996-0415", false, {}},
        {"circa 1800", false, {}},
        {"1996", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        CalendarDate d;
        EXPECT_EQ(exchange::ParseDate(c.text, d), c.ok) << c.text;
        // The date is compared only on success, so nothing is required of d after a refusal.
        if (c.ok) {
            EXPECT_EQ(d, c.date) << c.text;
        }
    }
    // The flag chooses the dashed form; a yearless date keeps its leading "--" either way.
    EXPECT_EQ(exchange::FormatDate({1996, 4, 15}, true), "1996-04-15");
    EXPECT_EQ(exchange::FormatDate({1996, 4, 15}, false), "19960415");
    EXPECT_EQ(exchange::FormatDate({0, 4, 15}, true), "--04-15");
    EXPECT_EQ(exchange::FormatDate({0, 4, 15}, false), "--0415");
}

// The two-digit years sit at the edges of the range: 78 is 1978 and 77 is 2077.
TEST(ContactDates, EveryDateTheDatabaseHoldsComesBack) {
    // Each DateNumber that a data file can give, yearless ones included.
    for (const char* text : {"25/12/90", "01/01/01", "31/12/77", "01/01/78", "29/02/", "31/12/",
                             "15/06/", "29/02/96"}) {
        ui::DateNumber n = ui::DateToNumber(text);
        CalendarDate d;
        ASSERT_TRUE(exchange::DateOfNumber(n, d)) << text;
        Contact c;
        c.birthday = exchange::FormatDate(d, true);
        exchange::Imported in = exchange::RecordOfContact(c);
        EXPECT_EQ(in.record.Birthdate, n) << text << " as " << c.birthday;
        EXPECT_TRUE(in.changes.empty()) << text;
    }
    CalendarDate d;
    EXPECT_FALSE(exchange::DateOfNumber(0, d));
}

TEST(ContactMapping, EveryChangeIsReported) {
    Contact c;
    c.name = "Łukasz Müller";  // Ł is not in code page 437; ü is
    c.street = std::string(38, 'x') + "éèà";
    c.city = "two\nlines";
    c.county = std::string(40, 'c') + "dd";  // plain text that is too long
    c.postCode = "AB12 3CD99";               // and plain text that fits exactly
    c.birthday = "1950-03-04";
    c.anniversary = "next May";
    c.refCode = "1234";
    c.information = "ok";
    exchange::Imported in = exchange::RecordOfContact(c);
    EXPECT_EQ(in.record.Name, "?ukasz M\x81ller");
    EXPECT_EQ(in.record.Address, std::string(38, 'x') + "\x82\x8A");
    EXPECT_EQ(in.record.City, "two lines");
    EXPECT_EQ(in.record.County, std::string(40, 'c'));
    EXPECT_EQ(in.record.PostCode, "AB12 3CD99");
    EXPECT_EQ(in.record.Birthdate, ui::DateToNumber("04/03/"));
    EXPECT_EQ(in.record.WeddingAnv, 0);
    EXPECT_EQ(in.record.RefCode, 999);
    EXPECT_EQ(in.record.Information, "ok");
    EXPECT_EQ(in.record.Tagged, 0);
    std::vector<std::string> expected = {
        "name \"Łukasz Müller\": the database's code page 437 cannot hold Ł, written as \"?\"",
        "street cut to 40 characters: \"" + std::string(38, 'x') + "éèà\" lost \"à\"",
        "city \"two\nlines\": its line breaks and tabs became blanks",
        "county cut to 40 characters: \"" + std::string(40, 'c') + "dd\" lost \"dd\"",
        "birthday \"1950-03-04\": the database holds only the years 1978-1999 and 2001-2077; "
        "kept as --03-04 without the year",
        "wedding anniversary \"next May\" is no date (YYYY-MM-DD or --MM-DD); left empty",
        "reference code 1234 is above 999, the largest the database holds; written as 999",
    };
    EXPECT_EQ(in.changes, expected);

    // Decomposed accents are composed; one the code page has no letter for
    // is reported.
    Contact decomposed;
    decomposed.name = "Zoe\u0308 Ren\u0301e";
    decomposed.city = "Ame\u0301lie n\u0303 x\u0301";
    in = exchange::RecordOfContact(decomposed);
    EXPECT_EQ(in.record.Name, "Zo\x89 Ren?e");
    EXPECT_EQ(in.record.City, "Am\x82lie \xA4 x?");
    ASSERT_EQ(in.changes.size(), 2u);
    EXPECT_NE(in.changes[0].find("cannot hold \u0301,"), std::string::npos) << in.changes[0];

    // The glyphs of the bytes that end a data line or file, and a name that
    // the loader would take for a deleted record.
    Contact marks;
    marks.name = "\\Bob";
    marks.information = "\u266A\u25D9\u2192\u263A";
    in = exchange::RecordOfContact(marks);
    EXPECT_EQ(in.record.Name, " \\Bob");
    EXPECT_EQ(in.record.Information, "???\x01");
    ASSERT_EQ(in.changes.size(), 2u);
    EXPECT_NE(in.changes[0].find("the mark of a deleted record"), std::string::npos);
    EXPECT_NE(in.changes[1].find("cannot hold \u266A\u25D9\u2192,"), std::string::npos);

    // Whatever a data file can hold goes both ways unchanged: every byte but
    // those that end its lines and its text.
    velt::AddressRecord all;
    std::string every;
    for (int code = 1; code < 256; ++code) {
        if (code != ' ' && code != '\n' && code != '\r' && code != 26) {
            every += static_cast<char>(code);
        }
    }
    all.Information = every.substr(0, 100);
    all.Name = every.substr(100, 40);
    all.Address = every.substr(140, 40);
    all.District = every.substr(180, 40);
    all.City = every.substr(220);
    exchange::Imported back = exchange::RecordOfContact(exchange::ContactOfRecord(all));
    EXPECT_TRUE(back.changes.empty());
    EXPECT_EQ(back.record, all);
}

TEST(InputText, JunkIsRefusedWithItsLine) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after a NUL. Literals are split after \xDF and \xFE because a
    // following "e" or "a" would be read as another hex digit.
    struct Case {
        std::string bytes;
        int line;
        const char* says;
    } cases[] = {
        {"ok\nStra\xDF"
         "e\n"s,
         2, "0xDF is not UTF-8"},
        {"a\r\nb\rc\n\x80"s, 4, "0x80"},
        {"a\n\nb\0c"s, 3, "NUL"},
        {"\xFF\xFE"
         "a\0"s,
         1, "UTF-16"},
        {"\xC0\xAF"s, 1, "not UTF-8"},      // an overlong slash
        {"\xED\xA0\x80"s, 1, "not UTF-8"},  // a surrogate
        {"ab\xE2\x82"s, 1, "not UTF-8"},    // cut short
    };
    for (const Case& c : cases) {
        try {
            exchange::CheckedText(c.bytes);
            ADD_FAILURE() << "accepted: " << c.bytes;
        } catch (const InputError& e) {
            EXPECT_EQ(e.line, c.line) << c.bytes;
            EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
        }
    }
    // A leading byte order mark is dropped.
    EXPECT_EQ(exchange::CheckedText("\xEF\xBB\xBFName"), "Name");
    EXPECT_EQ(exchange::CheckedText("Zo\xC3\xAB \xF0\x9F\x98\x80"), "Zo\xC3\xAB \xF0\x9F\x98\x80");

    // CR LF, LF and a lone CR each end one line, and the last line needs no end. Number stays at
    // 4, the last line given, after Next has returned false.
    exchange::Lines lines("a\r\nb\nc\rd");
    std::string_view line;
    std::vector<std::string> got;
    while (lines.Next(line)) got.emplace_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(lines.Number(), 4);
}

// The card's own name goes beside the record only whole: a line past the
// bound of what a record keeps is left out, not cut.
TEST(ContactImportEdges, AKeptLinePastTheBoundIsLeftOutWhole) {
    Contact c;
    c.name = "Ann";
    const std::string big = "X-BIG:" + std::string(8170, 'x');
    c.unplaced = {{"X-BIG", std::string(8170, 'x'), big, 2, false},
                  {"N", "Ann", "N:;Ann;;;", 3, true}};
    const exchange::Imported in = exchange::RecordOfContact(c);
    EXPECT_EQ(in.record.Side.Lines(), big + "\nN:;Ann;;;\n");
}

// A report quotes a value's first 200 characters, however many bytes they take.
TEST(InputText, AQuotedValueShowsItsFirst200Characters) {
    const auto times = [](std::string_view piece, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += piece;
        return s;
    };
    for (std::string_view ch : {"x", "\u00E9", "\u20AC"}) {
        SCOPED_TRACE(std::string(ch));
        EXPECT_EQ(exchange::QuotedValue(times(ch, 200)), "\"" + times(ch, 200) + "\"");
        EXPECT_EQ(exchange::QuotedValue(times(ch, 201)), "\"" + times(ch, 200) + "...\"");
    }
}

// A NUL or a byte that begins no character is found wherever it stands in
// a long line, the first of a run of ASCII or within it.
TEST(InputText, AFaultyByteIsFoundAtEveryPlaceOfALine) {
    using namespace std::string_literals;
    const std::string plain(21, 'a');
    EXPECT_TRUE(exchange::IsUtf8(plain));
    for (const std::string& fault : {"\0"s, "\xFF"s, "\x80"s, "\xC3"s}) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
            std::string text = plain;
            text[at] = fault[0];
            SCOPED_TRACE(::testing::PrintToString(text));
            EXPECT_FALSE(exchange::IsUtf8(text));
            try {
                exchange::RequireUtf8(text, 7);
                ADD_FAILURE() << "accepted";
            } catch (const InputError& e) {
                EXPECT_EQ(e.line, 7);
                EXPECT_NE(e.message.find(fault[0] ? "is not UTF-8" : "NUL"), std::string::npos)
                    << e.message;
            }
        }
    }
}

}  // namespace

namespace {

// The years at the ends of what the two-digit column gives back, the years
// just past them, year 0000, and text after the day.
TEST(ContactImportEdges, YearsAtTheLimitsAndTextAfterTheDay) {
    const struct {
        const char* text;
        const char* stored;  // the column as the data file holds it, "" for none
        const char* change;  // a part of the one line reported, or "" for none
    } cases[] = {
        {"1978-01-01", "01/01/78", ""},
        {"2077-12-31", "31/12/77", ""},
        {"1977-12-31", "31/12/", "kept as --12-31 without the year"},
        {"2078-01-01", "01/01/", "kept as --01-01 without the year"},
        {"2000-02-29", "29/02/", "kept as --02-29 without the year"},
        {"0000-04-15", "", "is no date"},
        {"1990-04-15x", "", "is no date"},
        {"1990-04-155", "", "is no date"},
        {"19900415 ", "", "is no date"},
        {"--04-15junk", "", "is no date"},
        {"1990-04-15T10:20:00Z", "15/04/90", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Contact contact;
        contact.birthday = c.text;
        const exchange::Imported in = exchange::RecordOfContact(contact);
        EXPECT_EQ(in.record.Birthdate, *c.stored ? ui::DateToNumber(c.stored) : 0);
        if (*c.change) {
            ASSERT_EQ(in.changes.size(), 1u);
            EXPECT_NE(in.changes[0].find(c.change), std::string::npos) << in.changes[0];
        } else {
            EXPECT_TRUE(in.changes.empty()) << ::testing::PrintToString(in.changes);
        }
    }
}

// A tab inside a value would be a control byte in the data file: it becomes a
// blank, and the import says so.
TEST(ContactImportEdges, ATabInAValueBecomesABlankAndIsReported) {
    Contact contact;
    contact.telephone = "01227\t123456";
    const exchange::Imported in = exchange::RecordOfContact(contact);
    EXPECT_EQ(in.record.Telephone, "01227 123456");
    EXPECT_EQ(in.changes, std::vector<std::string>{"telephone \"01227\t123456\": its line breaks "
                                                   "and tabs became blanks"});
}

// Overlong forms of three and four bytes, and what lies above U+10FFFF, are
// no UTF-8 either; the shortest forms next to them are.
TEST(InputTextEdges, LongerSequencesThatAreNotUtf8AreRefused) {
    using namespace std::string_literals;
    for (const std::string& bytes : {"\xE0\x80\xAF"s, "\xE0\x9F\xBF"s, "\xF0\x80\x80\xAF"s,
                                     "\xF0\x8F\xBF\xBF"s, "\xF4\x90\x80\x80"s}) {
        EXPECT_THROW(exchange::CheckedText("ok " + bytes), InputError)
            << ::testing::PrintToString(bytes);
    }
    for (const std::string& bytes : {"\xE0\xA0\x80"s, "\xF0\x90\x80\x80"s, "\xF4\x8F\xBF\xBF"s}) {
        EXPECT_EQ(exchange::CheckedText(bytes), bytes) << ::testing::PrintToString(bytes);
    }
}

}  // namespace
