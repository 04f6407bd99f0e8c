/*
 * Checks CSV handling at three levels: text split into rows, one field quoted for output, and
 * whole files turned into Contacts and back. The row tests go through ParseRows, mostly by way of
 * a helper that keeps just the fields, so line numbers are asserted separately. The file tests
 * call ReadCsv with an empty list when the text has its own header, and with column names when it
 * has none. Broken input is expected to end in an InputError, judged by its line and a fragment of
 * its message.
 */
#include "exchange/csv.h"

#include <gtest/gtest.h>

namespace {

using exchange::Contact;
using exchange::InputError;
using exchange::ReadCsv;
namespace csv = exchange::csv;

// Drops each row's line number, so a parsed text compares with a plain table of strings in one
// EXPECT_EQ.
std::vector<std::vector<std::string>> Fields(std::string_view text) {
    std::vector<std::vector<std::string>> out;
    for (csv::Row& row : csv::ParseRows(text)) out.push_back(row.fields);
    return out;
}

// A final line end adds no empty row and a missing one loses no row. A CR LF inside quotes comes
// back as a bare LF, which is why "b\r\nbb" is expected as "b\nbb".
TEST(CsvRows, TheExamplesOfRfc4180) {
    using Table = std::vector<std::vector<std::string>>;
    struct Case {
        const char* text;
        Table rows;
    } cases[] = {
        {"aaa,bbb,ccc\r\nzzz,yyy,xxx\r\n", {{"aaa", "bbb", "ccc"}, {"zzz", "yyy", "xxx"}}},
        {"aaa,bbb,ccc\r\nzzz,yyy,xxx", {{"aaa", "bbb", "ccc"}, {"zzz", "yyy", "xxx"}}},
        {"\"aaa\",\"bbb\",\"ccc\"\r\n", {{"aaa", "bbb", "ccc"}}},
        {"\"aaa\",\"b\r\nbb\",\"ccc\"\r\nzzz,yyy,xxx\r\n",
         {{"aaa", "b\nbb", "ccc"}, {"zzz", "yyy", "xxx"}}},
        {"\"aaa\",\"b\"\"bb\",\"ccc\"\r\n", {{"aaa", "b\"bb", "ccc"}}},
        // Empty fields, and line ends of every kind mixed.
        {",,\na,\"\"\rb\r\n", {{"", "", ""}, {"a", ""}, {"b"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Fields(c.text), c.rows) << c.text;
    // Rows know the line they begin on, past line breaks inside quotes.
    std::vector<csv::Row> rows = csv::ParseRows("a\n\"x\ny\nz\"\nb\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].line, 5);
}

TEST(CsvRows, QuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* field;
        const char* quoted;
    } cases[] = {{"plain", "plain"},
                 {"Flat 3, 22 Harbour St", "\"Flat 3, 22 Harbour St\""},
                 {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"two\nlines", "\"two\nlines\""},
                 {"", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(csv::Quote(c.field), c.quoted);
        // The added ",x" makes the parser find where the quoted field ends, and gives the empty
        // field a row to stand in.
        EXPECT_EQ(Fields(csv::Quote(c.field) + ",x"),
                  (std::vector<std::vector<std::string>>{{c.field, "x"}}));
    }
}

TEST(CsvRows, BrokenQuotingNamesTheLine) {
    struct Case {
        std::string text;
        int line;
        const char* says;
    } cases[] = {
        {"Name\n\"open\nstill open\n", 2, "unbalanced"},
        {"Name,City\n\"Bob\"x,Leeds\n", 2, "doubled"},
        {"Name,City\nBob,Leeds,Extra\n", 2, "3 fields where the header names 2"},
        {"Email,Nick\nx,y\n", 1, "no column this program knows"},
        {"\n" + std::string(1000, ',') + "Name\nAnn\n", 2, "more than 1000 columns"},
    };
    for (const Case& c : cases) {
        try {
            ReadCsv(c.text, {});
            // Without this, a ReadCsv that returned normally would let the case pass unnoticed.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const InputError& e) {
            EXPECT_EQ(e.line, c.line) << c.text;
            EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
        }
    }
}

TEST(CsvReader, FindsColumnsByTheNamesOtherProgramsUse) {
    // Thunderbird: names in parts, the birthday in three columns.
    std::vector<Contact> tb = ReadCsv(
        "First Name,Last Name,Display Name,Primary Email,Home Address,Home Address 2,Home City,"
        "Home State,Home ZipCode,Home Phone,Birth Year,Birth Month,Birth Day,Notes\r\n"
        "Ann,Lee,,ann@example.org,1 Road,Upper End,Leeds,Yorks,LS1 1AA,0113,1985,3,7,hi\r\n",
        {});
    ASSERT_EQ(tb.size(), 1u);
    // Display Name is empty in this row, so the name is joined from its first and last parts.
    EXPECT_EQ(tb[0].name, "Ann Lee");
    EXPECT_EQ(tb[0].street, "1 Road");
    EXPECT_EQ(tb[0].district, "Upper End");
    EXPECT_EQ(tb[0].city, "Leeds");
    EXPECT_EQ(tb[0].county, "Yorks");
    EXPECT_EQ(tb[0].postCode, "LS1 1AA");
    EXPECT_EQ(tb[0].telephone, "0113");
    // Month and day come as single digits and are padded: 1985, 3 and 7 give 1985-03-07.
    EXPECT_EQ(tb[0].birthday, "1985-03-07");
    EXPECT_EQ(tb[0].information, "hi");
    EXPECT_EQ(tb[0].line, 2);
    ASSERT_EQ(tb[0].unplaced.size(), 1u);
    EXPECT_EQ(tb[0].unplaced[0].what, "Primary Email");
    EXPECT_EQ(tb[0].unplaced[0].value, "ann@example.org");

    // Google, in other cases and with a column missing from the rows.
    std::vector<Contact> g = ReadCsv(
        "NAME,address 1 - street,ADDRESS 1 - CITY,Address 1 - Region,Address 1 - Postal Code,"
        "Phone 1 - Value,Birthday\n\nBo,2 St,York,,YO1,0190,--12-25\nCy\n",
        {});
    // The empty line after the header makes no contact, and a row with just its first field is
    // accepted, the columns it lacks reading as empty.
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].city, "York");
    EXPECT_EQ(g[0].postCode, "YO1");
    EXPECT_EQ(g[0].birthday, "--12-25");
    EXPECT_EQ(g[1].name, "Cy");
    EXPECT_EQ(g[1].telephone, "");
    // A number too large for any column's makes no numbered column.
    std::vector<Contact> huge =
        ReadCsv("Name,Phone 1 - Value,Phone 99999999999 - Value\nBo,1,2\n", {});
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].telephone, "1");

    // A file without a header row, its columns named by the caller.
    std::vector<Contact> plain = ReadCsv("\"Dee\",\"d@x\",\"0123\"\n", {"name", "email", "phone"});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].name, "Dee");
    EXPECT_EQ(plain[0].telephone, "0123");
}

TEST(CsvWriter, HeaderAndRowsReadBack) {
    Contact c;
    c.name = "O'Neill, \"Bob\"";
    c.street = "Flat 3, 22 Harbour St";
    c.information = "two\nlines";
    c.refCode = "7";
    std::string text = exchange::WriteCsv({c});
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "Name,Street,District,City,County,Post Code,Telephone,Birthday,Anniversary,"
              "Reference,Notes");
    std::vector<Contact> back = ReadCsv(text, {});
    ASSERT_EQ(back.size(), 1u);
    c.line = 2;
    EXPECT_EQ(back[0], c);
}

}  // namespace

namespace {

// Thunderbird's export: blank lines may come before the header, the name is in
// three columns, and the birthday in three, the year empty when unknown.
TEST(CsvThunderbird, BlankLinesBeforeTheHeaderAndBirthdaysWithoutAYear) {
    const std::vector<Contact> contacts = ReadCsv(
        "\r\n\r\nFirst Name,Middle Name,Last Name,Birth Year,Birth Month,Birth Day\r\n"
        "John,Paul,Smith,,4,5\r\n"
        "Ann,,Lee,1990,12,25\r\n",
        {});
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].name, "John Paul Smith");
    // An unknown year leaves "--" in its place, with month and day still padded.
    EXPECT_EQ(contacts[0].birthday, "--04-05");
    EXPECT_EQ(contacts[0].line, 4);
    // The empty middle name adds no second space between the other two.
    EXPECT_EQ(contacts[1].name, "Ann Lee");
    EXPECT_EQ(contacts[1].birthday, "1990-12-25");
    EXPECT_EQ(contacts[1].line, 5);
}

}  // namespace
