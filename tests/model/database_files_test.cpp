/*
 * Pins down how the address book's pair of files, a data file of fixed columns and an index of
 * 24-byte entries, is saved, loaded, replaced, locked and watched for changes. Helpers write out
 * both files by hand, so the expected bytes do not come from the code under test. A typical test
 * writes a pair or fills the table, calls LoadDatabase or WriteDatabase on the fixture's book, db
 * and settings, and compares the table or the files. A load that cannot go on throws a program
 * exit, while a failed save returns a result. Injected faults and power cuts stop a save at a
 * chosen step.
 */
#include "model/database_files.h"
#include "screens/backup_question.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/colours.h"
#include "model/settings.h"
#include "platform/file_faults.h"
#include "platform/program_exit.h"
#include "support/headless_program.h"
#include "support/lock_holder.h"
#include "support/records.h"
#include "ui/dates.h"
#include "ui/keyboard.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AddRecord;
using testing_support::Named;
using velt::AddressRecord;

// Cuts or pads to exactly width characters, so a text that is too long cannot push the columns
// behind it out of place.
std::string Col(std::string_view text, std::size_t width) {
    std::string c(text.substr(0, width));
    c.resize(width, ' ');
    return c;
}

// A data line as it stands in the file, written out by hand.
std::string Line(std::string_view name, std::string_view birth = "", std::string_view wedding = "",
                 std::string_view ref = "", std::string_view info = "",
                 std::string_view address = "", std::string_view postCode = "") {
    // The columns start at 0 for the name, 40 for the address, 80, 120 and 160 for three more of
    // 40, 200 for the post code, 210 for one of 20, 230 for the birth date, 238 for the wedding,
    // 246 for the reference and 249 for the information. That makes 349 columns and, with the
    // carriage return, 350 bytes; the sizes and cuts in the tests rest on these numbers.
    return Col(name, 40) + Col(address, 40) + Col("", 40) + Col("", 40) + Col("", 40) +
           Col(postCode, 10) + Col("", 20) + Col(birth, 8) + Col(wedding, 8) + Col(ref, 3) +
           Col(info, 100) + "\r";
}

// One column longer than a record's line: the mark, 349 blanks and the carriage return make 351
// bytes. A saved file of n records therefore measures n * 350 + 351.
const std::string EndLine = "\\" + std::string(349, ' ') + "\r";

// An index entry is a key of 22 characters and the record's number in two raw bytes, low byte
// first, 24 bytes in all. Number 269 is 0x010D and is stored as 0D 01.
std::string Entry(std::string_view key, unsigned number) {
    return Col(key, 22) + static_cast<char>(number & 0xFF) + static_cast<char>(number >> 8);
}

// An identity index for n records whose keys begin with the given character.
std::string IdentityIndex(int n, char first = 'A') {
    // Entry i names record i, so records load in the order of their lines. The default key 'A' is
    // no deletion mark, so no record is dropped on its account.
    std::string index;
    for (int i = 1; i <= n; ++i) index += Entry(std::string(1, first), static_cast<unsigned>(i));
    return index;
}

// A data file's lines after its first: records "R1" on, each with an
// information of its own, and the end line, each ended by end; names gets
// the records' names after the first's.
std::string LinesAfterTheFirst(int records, std::string_view end, std::vector<std::string>& names) {
    std::string lines;
    for (int i = 1; i < records; ++i) {
        names.push_back("R" + std::to_string(i));
        const std::string line = Line(names.back(), "", "", "", "info " + std::to_string(i));
        // Line ends in a carriage return of its own, which is left off before end is put on; the
        // end line below is cut the same way. The number in the information lets ExpectLoadedWhole
        // notice a torn or shifted line even when its name came through.
        lines.append(line, 0, line.size() - 1).append(end);
    }
    return lines.append(EndLine, 0, EndLine.size() - 1).append(end);
}

std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Gives each test an empty table, default settings and a temporary directory with a DB folder in
// it. The helpers that read and write VELT.DTA and VELT.inx go straight to that directory, past
// the code under test, while loads and saves go through the files object of the headless machine
// in h.
class DatabaseFilesTest : public ::testing::Test {
  protected:
    velt::AddressBook book;
    velt::DatabaseState db;
    velt::SettingsRecord settings;
    velt::Palette palette;
    void SetUp() override {
        // Faults are set through free functions and not through the fixture, so they could outlast
        // a test; clearing them before and after keeps one test's fault out of the next.
        platform::ClearFileFaults();
        velt::SetDefaultSettings(settings);
        velt::ChooseColourScheme(palette, velt::Mono);
        fs::create_directory(h.dir / "DB");
    }
    void TearDown() override { platform::ClearFileFaults(); }

    void WritePair(const std::string& data, const std::string& index) {
        h.dir.Write("DB/VELT.DTA", data);
        h.dir.Write("DB/VELT.inx", index);
    }
    std::string Data() const { return h.dir.Read("DB/VELT.DTA"); }
    std::string Index() const { return h.dir.Read("DB/VELT.inx"); }
    std::vector<std::string> DbFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(h.dir / "DB")) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Whether a save left its commit marker (its name has a random part).
    bool MarkerLeft() const {
        for (const std::string& name : DbFiles()) {
            if (name.rfind("VELT.commit", 0) == 0) return true;
        }
        return false;
    }

    // The names in table order, without the blanks of their column.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 1; i <= book.RecordCount; ++i)
            names.push_back(Trimmed(book.RecordTable[i]->Name.str()));
        return names;
    }

    // Slots 1 to RecordCount hold records numbered by their slots, and every
    // other slot is empty.
    void ExpectTableWhole() const {
        // Goes through all the slots and not just those in use, because a load that drops records
        // could leave one behind past RecordCount, where the names alone would not show it.
        for (int i = 1; i <= velt::MaxRecords; ++i) {
            if (i <= book.RecordCount) {
                ASSERT_TRUE(book.RecordTable[i]) << "hole at slot " << i;
                EXPECT_EQ(book.RecordTable[i]->Position, i);
            } else {
                ASSERT_FALSE(book.RecordTable[i]) << "record left in slot " << i;
            }
        }
    }

    // Runs a call that may end the program and returns its exit code, with the console lines if
    // lines is given. A call that comes back normally gives -1, which none of the tests expects as
    // a code.
    static int ExitCode(const std::function<void()>& call,
                        std::vector<std::string>* lines = nullptr) {
        try {
            call();
        } catch (const platform::ProgramExit& e) {
            if (lines) *lines = e.lines;
            return e.code;
        }
        return -1;
    }

    // Drops the notes that LoadDatabase returns; a test that is about those notes calls it
    // directly.
    void LoadAgain() { velt::LoadDatabase(*h.machine.machine.files, settings, book, db); }
    // Loads the pair again: the records are those of names, the later ones
    // each with the information LinesAfterTheFirst gave it.
    void ExpectLoadedWhole(const std::vector<std::string>& names) {
        LoadAgain();
        ASSERT_EQ(Names(), names);
        // Slot 1 is left out because the first line holds the name "P" and no information. Slot 2
        // has to hold "info 1", slot 3 "info 2", and so on.
        for (int i = 2; i <= book.RecordCount; ++i) {
            ASSERT_EQ(book.RecordTable[i]->Information, Col("info " + std::to_string(i - 1), 100));
        }
    }

    testing_support::HeadlessFixture h;
    ui::Toolkit& tk = h.toolkit;
};

AddressRecord KnownRecord() {
    AddressRecord r;
    r.Name = "Adams, Jane";
    r.Address = "12 High Street";
    r.District = "Old Town";
    r.City = "Canterbury";
    r.County = "Kent";
    r.PostCode = "CT1 2AB";
    r.Telephone = "01227 123456";
    r.Birthdate = 33230;  // 25/12/90
    // A date without a year is the day's number in a year whose February has 29 days: 31 + 29 + 31
    // + 30 + 31 + 15 = 167.
    r.WeddingAnv = 167;   // 15/06/, no year
    r.RefCode = 123;
    r.Information = "Likes gardening";
    r.Tagged = 1;
    return r;
}

TEST_F(DatabaseFilesTest, SavesAKnownTableByteForByte) {
    AddRecord(book, KnownRecord());
    AddressRecord second;
    second.Name = "brown";
    second.RefCode = 42;
    second.Information = std::string(100, 'x');
    AddRecord(book, second);
    AddressRecord third;
    third.Name = "/Gone";
    third.PostCode = "ME1";
    third.Birthdate = 1;
    third.RefCode = 7;
    AddRecord(book, third);
    AddressRecord large;
    large.Name = "Large";
    large.RefCode = 1234;  // more than three columns hold
    AddRecord(book, large);

    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());

    // Line leaves district, city, county and telephone blank, so their texts are laid over columns
    // 80, 120, 160 and 210. A replacement is as wide as what it covers, which keeps the line at
    // 350 bytes. The reference stands at the right of its three columns, and 1234, which does not
    // fit, is written as 999.
    const std::string expectedData = Line("Adams, Jane", "25/12/90", "15/06/", "123",
                                          "Likes gardening", "12 High Street", "CT1 2AB")
                                         .replace(80, 40, Col("Old Town", 40))
                                         .replace(120, 40, Col("Canterbury", 40))
                                         .replace(160, 40, Col("Kent", 40))
                                         .replace(210, 20, Col("01227 123456", 20)) +
                                     Line("brown", "", "", " 42", std::string(100, 'x')) +
                                     Line("/Gone", "01/01/", "", "  7", "", "", "ME1") +
                                     Line("Large", "", "", "999") + EndLine;
    EXPECT_EQ(Data(), expectedData);
    EXPECT_EQ(Data().size(), 4 * 350u + 351u);

    // Name, Address, District, City, County, PostCode, Telephone, the two
    // dates, RefCode and Information, two characters each.
    const std::string blank(2, ' ');
    // A key takes the first two characters of the columns as the data line has them, not of the
    // values. So 42, written " 42", gives " 4"; 7, written "  7", gives two blanks; and 1234,
    // written "999", gives "99". The slash of "/Gone" gets into its key as "/G", the kind of mark
    // that makes a load drop the record.
    const std::string expectedIndex =
        Entry(
            "Ad"
            "12"
            "Ol"
            "Ca"
            "Ke"
            "CT"
            "01"
            "25"
            "15"
            "12"
            "Li",
            1) +
        Entry("br" + std::string(16, ' ') + " 4" + "xx", 2) +
        Entry("/G" + std::string(8, ' ') + "ME" + blank + "01" + blank + blank + blank, 3) +
        Entry("La" + std::string(16, ' ') + "99" + blank, 4);
    EXPECT_EQ(Index(), expectedIndex);
    // Nothing of the replacement is left beside the pair.
    EXPECT_EQ(DbFiles(), (std::vector<std::string>{"VELT.DTA", "VELT.VSD", "VELT.inx"}));
}

TEST_F(DatabaseFilesTest, IndexKeyPairsComeFromTheDataLineTexts) {
    // The pair for RefCode starts at offset 18, behind nine fields of two characters. The last
    // digit is not in it, so 7 and 0 give the same two blanks, and anything past 999 gives "99".
    const struct {
        std::uint16_t refCode;
        const char* pair;
    } cases[] = {{123, "12"}, {42, " 4"}, {7, "  "}, {0, "  "}, {999, "99"}, {65535, "99"}};
    for (const auto& c : cases) {
        AddressRecord r;
        r.RefCode = c.refCode;
        std::string entry;
        // 0x1A0D is stored as 0D 1A, a carriage return and a Ctrl-Z. In the data file these bytes
        // end a line and the text; in the index they are plain parts of a number and have to be
        // written as they are.
        velt::WriteIndexEntry(entry, r, 0x1A0D);
        ASSERT_EQ(entry.size(), velt::IndexEntrySize);
        EXPECT_EQ(entry.substr(18, 2), c.pair) << c.refCode;
        EXPECT_EQ(entry.substr(22), "\x0D\x1A");
    }
    AddressRecord longer;
    longer.Name = std::string(45, 'N');  // not through the store: the writer cuts it
    std::string line;
    velt::WriteDataLine(line, longer);
    // The 45 letters are cut to the 40 of their column, so the columns behind them keep their
    // places. A RefCode that was not set is written as "  0", not as blanks.
    EXPECT_EQ(line, Line(std::string(40, 'N'), "", "", "  0"));
}

TEST_F(DatabaseFilesTest, AnEmptyTableSavesAsTheEndLineAndAnEmptyIndex) {
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    EXPECT_EQ(Data(), EndLine);
    EXPECT_EQ(Index(), "");
    AddRecord(book, KnownRecord());  // loading needs an empty table; the loader empties it
    LoadAgain();
    EXPECT_EQ(book.RecordCount, 0);
    ExpectTableWhole();
}

TEST_F(DatabaseFilesTest, ASavedTableLoadsBackWithTheBlanksOfItsColumns) {
    AddRecord(book, KnownRecord());
    AddRecord(book, Named("Smith"));
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    LoadAgain();
    ASSERT_EQ(book.RecordCount, 2);
    ExpectTableWhole();
    const AddressRecord& r = *book.RecordTable[1];
    EXPECT_EQ(r.Name, Col("Adams, Jane", 40));
    EXPECT_EQ(r.PostCode, Col("CT1 2AB", 10));
    EXPECT_EQ(r.Information, Col("Likes gardening", 100));
    EXPECT_EQ(r.Birthdate, 33230);
    EXPECT_EQ(r.WeddingAnv, 167);
    EXPECT_EQ(r.RefCode, 123);
    EXPECT_EQ(r.Tagged, 0);  // records come from the file untagged
    EXPECT_EQ(book.RecordTable[2]->Name, Col("Smith", 40));
    EXPECT_EQ(book.SortSpec, (velt::SortKeys{velt::SortField::Position, velt::SortOrder::Ascending,
                                             velt::SortField::None, velt::SortOrder::Ascending}));
}

TEST_F(DatabaseFilesTest, LoadsLinesEndedByCarriageReturnAndLineFeed) {
    std::string crlf = Line("One") + "\n" + Line("Two") + "\n" + EndLine + "\n";
    WritePair(crlf, IdentityIndex(2));
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    EXPECT_EQ(Names(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(book.RecordTable[2]->Name, Col("Two", 40));  // the line feed is not part of it
}

// The file is read a block at a time. With a first line of every length up
// to a whole line, the ends of the blocks fall at every place of a line and
// of its line end (between CR and LF too); each line still loads whole.
TEST_F(DatabaseFilesTest, LinesLoadWholeWhereverTheReadingBlocksEnd) {
    constexpr int records = 60;  // more than two blocks of lines
    for (const char* end : {"\r", "\r\n", "\n"}) {
        std::vector<std::string> expected{"P"};
        const std::string rest = LinesAfterTheFirst(records, end, expected);
        // The count starts at 1 so that the "P" stays in the first line. A byte more in that line
        // moves the lines behind it by one; the 351 lengths cover the full width of a line with
        // either kind of end, 350 or 351 bytes.
        for (std::size_t first = 1; first <= Line("").size() + 1; ++first) {
            // For the ends of one character end[1] is the literal's closing zero, so a non-zero
            // value there means CR LF.
            SCOPED_TRACE(::testing::Message() << "line end "
                                              << (end[1]           ? "CR LF"
                                                  : end[0] == '\r' ? "CR"
                                                                   : "LF")
                                              << ", first line " << first);
            WritePair(Col("P", first) + end + rest, IdentityIndex(records));
            ASSERT_NO_FATAL_FAILURE(ExpectLoadedWhole(expected));
        }
    }
}

// A file larger than the block it is read in: the block's end falls at a
// line's start, inside a line, on its carriage return, between that and its
// line feed, and on the line feed.
TEST_F(DatabaseFilesTest, AFileOfSeveralBlocksLoadsEveryLineWhole) {
    // At 350 bytes a line, this many records fill two blocks with about ten lines to spare, so the
    // file has at least two block ends inside it.
    const int records = static_cast<int>(2 * velt::DataFileBlock / Line("").size()) + 10;
    for (const std::string end : {"\r", "\r\n", "\n"}) {
        std::vector<std::string> expected{"P"};
        const std::string rest = LinesAfterTheFirst(records, end, expected);
        const std::size_t width = Line("").size() - 1 + end.size();
        for (std::size_t at :
             {std::size_t{0}, std::size_t{1}, width / 2, width - end.size(), width - 1}) {
            // The first line's width puts the block's end at that place of
            // the line it falls in.
            std::size_t first = (velt::DataFileBlock + width - end.size() - at) % width;
            // The first line takes first + end.size() bytes, so what remains of the block, modulo
            // width, is at. With a line end of one byte, width is 350, and at 0 gives first =
            // (block + 349) % 350. A result of 0 is raised to a whole width: the block's end falls
            // at the same place, and the line still has room for its "P".
            if (first == 0) first = width;
            SCOPED_TRACE(::testing::Message()
                         << "line end of " << end.size() << ", the block's end " << at
                         << " bytes into a line");
            WritePair(Col("P", first) + end + rest, IdentityIndex(records));
            ASSERT_NO_FATAL_FAILURE(ExpectLoadedWhole(expected));
        }
    }
}

TEST_F(DatabaseFilesTest, AShortLineLeavesItsRemainingFieldsEmpty) {
    // The birth date starts at column 230, so 234 characters leave "25/1" of it. That is read as
    // day 25 of month 1 without a year, and the columns past the cut come out as 0 or empty.
    // "Smith" is cut right behind the name and comes back with five characters, not padded to 40.
    std::string cutInBirthdate = Line("Clark", "25/12/90").substr(0, 234);  // "25/1"
    WritePair("Smith\r" + cutInBirthdate + "\r" + EndLine, IdentityIndex(2));
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    ASSERT_EQ(book.RecordCount, 2);
    const AddressRecord& smith = *book.RecordTable[1];
    EXPECT_EQ(smith.Name, "Smith");
    EXPECT_EQ(smith.Address, "");
    EXPECT_EQ(smith.Information, "");
    EXPECT_EQ(smith.Birthdate, 0);
    EXPECT_EQ(smith.RefCode, 0);
    const AddressRecord& clark = *book.RecordTable[2];
    EXPECT_EQ(clark.Birthdate, 25);  // day 25, month 1, no year
    EXPECT_EQ(clark.WeddingAnv, 0);
    EXPECT_EQ(clark.Information, "");
}

TEST_F(DatabaseFilesTest, ReadsRefCodeColumns) {
    // The number may stand anywhere in its three columns with blanks around it. Blanks alone,
    // letters, a sign, a hex prefix or two digits with a gap give 0 and do not stop the load.
    const struct {
        const char* column;
        std::uint16_t refCode;
    } cases[] = {{"  7", 7}, {" 7 ", 7}, {"7  ", 7}, {"999", 999}, {"   ", 0},
                 {"abc", 0}, {"7 7", 0}, {"-5 ", 0}, {"0x1", 0}};
    std::string data;
    for (const auto& c : cases) data += Line("R", "", "", c.column);
    WritePair(data + EndLine, IdentityIndex(static_cast<int>(std::size(cases))));
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    ASSERT_EQ(book.RecordCount, static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(book.RecordTable[static_cast<int>(i + 1)]->RefCode, cases[i].refCode)
            << '"' << cases[i].column << '"';
    }
}

TEST_F(DatabaseFilesTest, FollowsTheIndexOrderAndReadsItsNumbersAsRawBytes) {
    // Record numbers whose low byte is a carriage return or Ctrl-Z.
    const int n = 290;
    // Going past 256 uses both bytes of the numbers: 13 and 269 (0x010D) have a carriage return as
    // their low byte, 26 and 282 (0x011A) a Ctrl-Z. An index read as text would break at them.
    std::string data;
    for (int i = 1; i <= n; ++i) data += Line("R" + std::to_string(i));
    std::string index;
    for (int i = n; i >= 1; --i) index += Entry("R", static_cast<unsigned>(i));
    WritePair(data + EndLine, index);
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    ASSERT_EQ(book.RecordCount, n);
    ExpectTableWhole();
    // The index runs backwards, so record number stands in slot 291 - number: record 13 in slot
    // 278, record 290 in slot 1.
    for (int number : {13, 26, 269, 282, 1, 290}) {
        EXPECT_EQ(Trimmed(book.RecordTable[n + 1 - number]->Name.str()),
                  "R" + std::to_string(number));
    }
}

TEST_F(DatabaseFilesTest, EntriesWithAMarkedKeyDropTheirRecords) {
    // The marks stand only in the keys here, while the names of records 2 and 4 are plain. A slash
    // or a backslash at a key's start drops the record its entry names, and the others close up in
    // the order of the index.
    WritePair(Line("One") + Line("Two") + Line("Three") + Line("Four") + EndLine,
              Entry("Th", 3) + Entry("/T", 2) + Entry("On", 1) + Entry("\\F", 4));
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Three", "One"}));
    ExpectTableWhole();
}

TEST_F(DatabaseFilesTest, EitherMarkDeletesARecordAndLeavesNoHoleNorStraySlot) {
    // Two marked only in the index, Four and Five only in their Names.
    WritePair(Line("One") + Line("Two") + Line("Three") + Line("/Four") + Line("\\Five") +
                  Line("Six") + EndLine,
              Entry("Si", 6) + Entry("/T", 2) + Entry("Fo", 4) + Entry("Th", 3) + Entry("Fi", 5) +
                  Entry("On", 1));
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    // The entries run 6, 2, 4, 3, 5, 1. Without 2, marked in its key, and 4 and 5, marked in their
    // names, Six, Three and One take slots 1 to 3, and slot 4 has to be free for the record added
    // next.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Six", "Three", "One"}));
    ExpectTableWhole();
    // A record added behind them lands in an empty slot.
    AddressRecord added;
    added.Name = "Seven";
    EXPECT_NO_THROW(velt::CreateRecord(book, added, book.RecordCount + 1));
}

TEST_F(DatabaseFilesTest, EntriesNamingNoRecordAreSkipped) {
    // Entry 2 names record 0 and entry 3 a record beyond those read; records 1
    // and 2, which no entry names, keep their line numbers as their places.
    WritePair(Line("One") + Line("Two") + Line("Three") + EndLine,
              Entry("Th", 3) + Entry("??", 0) + Entry("??", 999));
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    // Record 3 has place 1 from the index, and records 1 and 2 have their line numbers 1 and 2.
    // One and Three tie at place 1, where the earlier line goes first; Two follows at place 2.
    EXPECT_EQ(Names(), (std::vector<std::string>{"One", "Three", "Two"}));
    ExpectTableWhole();

    // A record named twice appears once, at its first place; record 1, named
    // by no entry, shares that place and comes first by its line.
    WritePair(Line("One") + Line("Two") + Line("Three") + EndLine,
              Entry("Tw", 2) + Entry("Tw", 2) + Entry("On", 3));
    // The last entry has the key "On" but the number of Three: a key is not matched against the
    // name, and the number alone says which record is meant.
    LoadAgain();
    EXPECT_EQ(Names(), (std::vector<std::string>{"One", "Two", "Three"}));
    ExpectTableWhole();

    // Named first and last: the first place puts Two before One; the last
    // would put it after One, beside Three (unnamed, at its line's place 3).
    WritePair(Line("One") + Line("Two") + Line("Three") + EndLine,
              Entry("Tw", 2) + Entry("On", 1) + Entry("Tw", 2));
    LoadAgain();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Two", "One", "Three"}));
    ExpectTableWhole();
}

TEST_F(DatabaseFilesTest, TheLastLineIsDroppedOnlyWhenItCanBeAnEndLine) {
    // The last lines dropped here are a mark, alone or with blanks behind it, and a line of
    // blanks; a line with a name stays. Ctrl-Z hides the end line behind it, so Two is the last
    // line and is kept. In the last case the first LF belongs to One's carriage return, and the
    // second ends an empty line, which loads as a record without a name.
    const struct {
        const char* what;
        std::string data;
        std::vector<std::string> names;
    } cases[] = {
        // A PC-File+ export ends without an end line: its last record stays.
        {"no end line", Line("One") + Line("Two"), {"One", "Two"}},
        {"end line without CR", Line("One") + "\\", {"One"}},
        {"a slash end line", Line("One") + "/" + std::string(349, ' ') + "\r", {"One"}},
        {"a blank last line", Line("One") + std::string(20, ' ') + "\r", {"One"}},
        {"empty file", "", {}},
        {"only an end line", EndLine, {}},
        {"Ctrl-Z ends the text",
         Line("One") + Line("Two") + "\x1a" + Line("Three") + EndLine,
         {"One", "Two"}},
        {"a lone LF ends a line too",
         Line("One") + "\n\n" + Line("Two") + EndLine,
         {"One", "", "Two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One index of three entries serves the whole table, because entries beyond the records
        // read are skipped, whereas an index too short for them would end the load.
        WritePair(c.data, IdentityIndex(3));
        LoadAgain();
        std::vector<std::string> names = Names();
        EXPECT_EQ(names, c.names);
        ExpectTableWhole();
    }
}

TEST_F(DatabaseFilesTest, StoresBytesOfAnyValueAsTheyAre) {
    // The length 5 keeps the zero byte, at which the literal would otherwise end. Ctrl-Z is left
    // out of the name on purpose of the format: it ends the text of a data file.
    std::string name = std::string("\0\xff\x80\x1b\x7f", 5) + "\xe9";
    WritePair(Line(name) + EndLine, IdentityIndex(1));
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    ASSERT_EQ(book.RecordCount, 1);
    EXPECT_EQ(book.RecordTable[1]->Name, Col(name, 40));
}

TEST_F(DatabaseFilesTest, HoldsExactlyMaxRecordsAndStopsAtOneMore) {
    for (int i = 1; i <= velt::MaxRecords; ++i) {
        AddRecord(book, Named("Person " + std::to_string(i)));
    }
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    LoadAgain();
    EXPECT_EQ(book.RecordCount, velt::MaxRecords);
    EXPECT_EQ(Trimmed(book.RecordTable[velt::MaxRecords]->Name.str()), "Person 1000");

    // The extra record goes in at the front, since the end line has to stay last. The file then
    // has 1001 * 350 + 351 = 350701 bytes, which is under the 352352 that DataFileLimit allows for
    // a full table, so its size alone does not refuse it.
    std::string data = Data();
    data.insert(0, Line("One too many"));
    WritePair(data, Index() + Entry("On", 1001));
    std::vector<std::string> lines;
    velt::ResetRecordTable(book);
    EXPECT_EQ(ExitCode([this] { velt::LoadDatabase(*h.machine.machine.files, settings, book, db); },
                       &lines),
              3);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Database too large for Veltaro.", "Program Teminated."}));
    EXPECT_EQ(book.RecordCount, 0);
    ExpectTableWhole();
}

TEST_F(DatabaseFilesTest, AnIndexShorterThanTheRecordsIsAReadError) {
    // The index has 47 bytes: the second entry lacks the high byte of its number. Half an entry is
    // not taken for the end of the index. The load stops with error 100 and leaves the table
    // empty, without the record whose entry was whole.
    WritePair(Line("One") + Line("Two") + EndLine, Entry("On", 1) + Entry("Tw", 2).substr(0, 23));
    std::vector<std::string> lines;
    EXPECT_EQ(ExitCode([this] { velt::LoadDatabase(*h.machine.machine.files, settings, book, db); },
                       &lines),
              100);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Runtime error 100: disk read error while reading C:"),
              std::string::npos);
    EXPECT_NE(lines[0].find("\\DB\\VELT.inx"), std::string::npos) << lines[0];
    EXPECT_EQ(book.RecordCount, 0);
    ExpectTableWhole();
}

TEST_F(DatabaseFilesTest, AFileThatCannotBeReadEndsWithItsErrorNumber) {
    // The device and the FIFO have to be refused before anything is read: /dev/zero has no end,
    // and opening a FIFO for reading normally waits for a writer, so a plain read would hang the
    // test. A report is compared only from its start, because the path behind it depends on the
    // temporary directory.
    const struct {
        const char* what;
        std::function<void()> arrange;
        int code;
        const char* report;
    } cases[] = {
        {"index missing", [&] { h.dir.Write("DB/VELT.DTA", EndLine); }, 2,
         "Runtime error 2: file not found while opening C:"},
        {"data file is a directory",
         [&] {
             fs::create_directory(h.dir / "DB" / "VELT.DTA");
             h.dir.Write("DB/VELT.inx", "");
         },
         5, "Runtime error 5: not a regular file (a directory) while opening C:"},
        {"directory missing", [&] { fs::remove_all(h.dir / "DB"); }, 3,
         "Runtime error 3: path not found while opening C:"},
        {"data file is /dev/zero",
         [&] {
             fs::create_symlink("/dev/zero", h.dir / "DB" / "VELT.DTA");
             h.dir.Write("DB/VELT.inx", "");
         },
         5, "Runtime error 5: not a regular file (a device) while opening C:"},
        {"index is a FIFO",
         [&] {
             h.dir.Write("DB/VELT.DTA", EndLine);
             ASSERT_EQ(::mkfifo((h.dir / "DB" / "VELT.inx").c_str(), 0644), 0);
         },
         5, "Runtime error 5: not a regular file (a FIFO) while opening C:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is made anew before arrange runs, since a case may have removed it or left a
        // link or a FIFO in it.
        fs::remove_all(h.dir / "DB");
        fs::create_directory(h.dir / "DB");
        c.arrange();
        std::vector<std::string> lines;
        EXPECT_EQ(
            ExitCode([this] { velt::LoadDatabase(*h.machine.machine.files, settings, book, db); },
                     &lines),
            c.code);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].find(c.report), 0u) << lines[0];
    }
}

// A file larger than a full table's is refused as the database too large
// before it is read, whatever lines it holds; a full table's file with line
// feeds after its carriage returns still loads.
TEST_F(DatabaseFilesTest, AFileLargerThanAFullTablesIsTooLarge) {
    for (int i = 1; i <= velt::MaxRecords; ++i)
        AddRecord(book, Named("Person " + std::to_string(i)));
    // The loop below puts a line feed behind each carriage return and goes on two bytes further,
    // past both. The result has 1000 * 351 + 352 = 351352 bytes, which is within the limit.
    std::string full = velt::DataFileOfTable(book);
    for (std::size_t at = full.find('\r'); at != std::string::npos; at = full.find('\r', at + 2)) {
        full.insert(at + 1, "\n");
    }
    WritePair(full, IdentityIndex(velt::MaxRecords));
    LoadAgain();
    EXPECT_EQ(book.RecordCount, velt::MaxRecords);

    const std::size_t limit = velt::DataFileLimit(velt::MaxRecords);
    // 352352 is 1001 * 352, the end line's 350 columns and two bytes of line end for 1000 records
    // and the end line. A record needs only 351 of these, so a full table fits with either line
    // end.
    EXPECT_EQ(limit, 352352u);
    // The first data file has 350 + 352352 - 349 = 352353 bytes beside an index that fits one
    // record, so its size is what is refused. In the second, the data is small and the index has
    // 1001 entries. Surplus entries within the table's size are merely told about; past it they
    // end the load.
    const struct {
        const char* what;
        std::string data, index;
    } cases[] = {
        {"a data file a byte past the limit", Line("One") + std::string(limit - 349, 'x'),
         Entry("On", 1)},
        {"an index of more entries than the table has slots", Line("One") + EndLine,
         IdentityIndex(velt::MaxRecords + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WritePair(c.data, c.index);
        std::vector<std::string> lines;
        EXPECT_EQ(
            ExitCode([this] { velt::LoadDatabase(*h.machine.machine.files, settings, book, db); },
                     &lines),
            3);
        EXPECT_EQ(lines, (std::vector<std::string>{"Database too large for Veltaro.",
                                                   "Program Teminated."}));
        EXPECT_EQ(book.RecordCount, 0);
        ExpectTableWhole();
    }
}

// What is loaded only as far as it goes is told in a console line that
// names the file; the records that can be read are loaded all the same.
TEST_F(DatabaseFilesTest, ALastRecordCutShortAndAnIndexThatDoesNotFitAreTold) {
    // The notes name a file in DOS manner, as "C:" and the real path with backslashes, so the
    // expected texts are built the same way.
    std::string folder = "C:" + (h.dir / "DB").string() + "\\";
    std::replace(folder.begin(), folder.end(), '/', '\\');
    const std::string dataName = folder + "VELT.DTA", index = folder + "VELT.inx";
    // A cut at 350 + 238 bytes falls right behind the second birth date, which starts at column
    // 230 and is 8 wide. Of the cases below, only this one lacks both the line end and some of the
    // 349 columns; a short line with its carriage return, or a full one without it, brings no
    // note. An index should have 24 bytes a record, so three entries for two records are 72
    // against 48.
    const std::string two = Line("One") + Line("Two", "01/02/90");
    const struct {
        const char* what;
        std::string data, index;
        std::vector<std::string> names;
        std::vector<std::string> notes;
    } cases[] = {
        {"a whole pair", two + EndLine, IdentityIndex(2), {"One", "Two"}, {}},
        {"an empty pair", "", "", {}, {}},
        {"the end line missing", two, IdentityIndex(2), {"One", "Two"}, {}},
        {"a short last line with its line end",
         Line("One") + "Two\r",
         IdentityIndex(2),
         {"One", "Two"},
         {}},
        {"all columns of the last record but no line end",
         two.substr(0, two.size() - 1),
         IdentityIndex(2),
         {"One", "Two"},
         {}},
        {"the last record cut short",
         two.substr(0, 350 + 238),
         IdentityIndex(2),
         {"One", "Two"},
         {"The last record of " + dataName + " is cut short: it has 238 of its 349 columns."}},
        {"a non-empty index beside an empty data file",
         "",
         Entry("On", 1),
         {},
         {"The index " + index +
          " does not fit its data file: it has 24 bytes, where 0 records "
          "take 0."}},
        {"an entry more than the records",
         two + EndLine,
         IdentityIndex(3),
         {"One", "Two"},
         {"The index " + index +
          " does not fit its data file: it has 72 bytes, where 2 records "
          "take 48."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WritePair(c.data, c.index);
        // The return value holds the notes, and an empty list means that there is nothing to tell.
        // A note does not stop the load, which is why the names are checked as well.
        EXPECT_EQ(velt::LoadDatabase(*h.machine.machine.files, settings, book, db), c.notes);
        EXPECT_EQ(Names(), c.names);
        ExpectTableWhole();
    }
    // The record cut short keeps what it has: its birth date is whole.
    WritePair(two.substr(0, 350 + 238), IdentityIndex(2));
    LoadAgain();
    EXPECT_EQ(book.RecordTable[2]->Birthdate, ui::DateToNumber("01/02/90", ui::DDMMYY));
}

TEST(IoErrorNumbers, NameTheFailureInTheDosFamily) {
    using platform::FileStep;
    // The step matters as much as the errno: ENOENT on opening means that the file is missing (2),
    // but on creating it means that the folder is (3), and EIO is 100 for a read and 101 for a
    // write. EINTR shows why an errno cannot simply be passed on: on Linux it is 4, which here
    // would say too many open files.
    const struct {
        int error;
        FileStep step;
        int code;
    } cases[] = {
        {ENOENT, FileStep::Open, 2},
        {ENOENT, FileStep::Create, 3},
        {ENOTDIR, FileStep::Open, 3},
        {ELOOP, FileStep::Open, 3},
        {EMFILE, FileStep::Create, 4},
        {ENFILE, FileStep::Open, 4},
        {EACCES, FileStep::Create, 5},
        {EPERM, FileStep::Rename, 5},
        {EROFS, FileStep::Create, 5},
        {EISDIR, FileStep::Create, 5},
        {EIO, FileStep::Read, 100},
        {EIO, FileStep::Write, 101},
        {EIO, FileStep::Flush, 101},
        {ENOSPC, FileStep::Write, 101},
        {EDQUOT, FileStep::Close, 101},
        {EFBIG, FileStep::Write, 101},
        {EBADF, FileStep::Write, 103},
        {EXDEV, FileStep::Rename, EXDEV},  // no DOS counterpart: kept
        // errno values that are DOS numbers of another meaning are not kept
        {ENETDOWN, FileStep::Read, 100},
        {ENETUNREACH, FileStep::Write, 101},
        {EINTR, FileStep::Write, 101},
        {300, FileStep::Write, 101},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::IoErrorFromErrno(c.error, c.step), c.code)
            << c.error << " while " << platform::OperationName(c.step);
    }
    EXPECT_EQ(platform::IoErrorText(106), "invalid numeric format");
    EXPECT_EQ(platform::IoErrorText(EXDEV), "invalid cross-device link");
}

TEST_F(DatabaseFilesTest, FileNamesAreFormedAtTheMomentOfSaving) {
    EXPECT_EQ(velt::DataFileName(settings), ".\\DB\\VELT.DTA");
    EXPECT_EQ(velt::IndexFileName(settings), ".\\DB\\VELT.inx");
    AddRecord(book, KnownRecord());
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    // The settings change between the two saves, and the second has to go by the names as they are
    // then. The first pair keeps its one record, while the new one gets both: 2 * 350 + 351 bytes
    // of data and 48 of index.
    const std::string oldData = Data();
    velt::SetDatabaseName(settings, "OTHER");
    fs::create_directory(h.dir / "ELSEWHERE");
    velt::SetDatabasePath(settings, ".\\ELSEWHERE\\");
    AddRecord(book, Named("Second"));
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    EXPECT_EQ(Data(), oldData);
    EXPECT_EQ(h.dir.Read("ELSEWHERE/OTHER.DTA").size(), 2 * 350u + 351u);
    EXPECT_EQ(h.dir.Read("ELSEWHERE/OTHER.inx").size(), 48u);
}

TEST_F(DatabaseFilesTest, FindsAndReplacesThePairWhateverTheCaseOfItsNames) {
    h.dir.Write("DB/velt.dta", Line("Lower") + EndLine);
    h.dir.Write("DB/Velt.INX", IdentityIndex(1));
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    EXPECT_EQ(Names(), std::vector<std::string>{"Lower"});
    AddRecord(book, Named("Added"));
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    // The save uses the names it finds on disk, so no second pair in capitals appears beside them.
    // VELT.VSD did not exist before and is spelled as in the settings. DbFiles sorts by byte
    // value, which puts capitals before small letters.
    EXPECT_EQ(DbFiles(), (std::vector<std::string>{"VELT.VSD", "Velt.INX", "velt.dta"}));
    EXPECT_EQ(h.dir.Read("DB/Velt.INX").size(), 48u);
}

TEST_F(DatabaseFilesTest, ASaveKeepsThePermissionsOfTheFilesItReplaces) {
    WritePair(EndLine, "");
    // A save puts newly made files in place of the old ones, and a new file starts with
    // permissions of its own. The two modes set here differ, so each replacement has to take over
    // those of the file it replaces.
    fs::permissions(h.dir / "DB" / "VELT.DTA", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(h.dir / "DB" / "VELT.inx",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    AddRecord(book, KnownRecord());
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    EXPECT_EQ(fs::status(h.dir / "DB" / "VELT.DTA").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(h.dir / "DB" / "VELT.inx").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Whatever step of a save fails, the pair on disk is the old one, whole, the
// failure names the failed file, and the table in memory is untouched.
TEST_F(DatabaseFilesTest, AFailedSaveLeavesTheOldPairWhole) {
    // nth counts the steps of one kind. The save makes its files in the order data, index,
    // VELT.VSD and commit marker, so the fourth write is the marker's, and the first rename is the
    // data file's. Another file or step in the save shifts these counts, and the rows have to
    // follow.
    const struct {
        platform::FileStep step;
        int nth;
        int error;
        int code;
        const char* file;
    } cases[] = {
        {platform::FileStep::Write, 1, ENOSPC, 101, "VELT.DTA"},
        {platform::FileStep::Write, 2, ENOSPC, 101, "VELT.inx"},
        {platform::FileStep::Write, 2, EIO, 101, "VELT.inx"},
        {platform::FileStep::Flush, 1, EIO, 101, "VELT.DTA"},
        {platform::FileStep::Flush, 3, EIO, 101, "VELT.VSD"},
        {platform::FileStep::Close, 1, EIO, 101, "VELT.DTA"},
        {platform::FileStep::Create, 2, EMFILE, 4, "VELT.inx"},
        {platform::FileStep::Create, 1, EACCES, 5, "VELT.DTA"},
        {platform::FileStep::Write, 3, ENOSPC, 101, "VELT.VSD"},
        {platform::FileStep::Create, 3, EACCES, 5, "VELT.VSD"},
        {platform::FileStep::Write, 4, ENOSPC, 101, "VELT.commit"},
        {platform::FileStep::Rename, 1, EIO, 101, "VELT.DTA"},
    };
    // One record is saved and a second exists only in memory, so the files a failing save prepares
    // differ from the old ones, and a replacement done by half would show in the comparisons
    // below.
    AddRecord(book, KnownRecord());
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    const std::string oldData = Data();
    const std::string oldIndex = Index();
    const std::string oldSide = h.dir.Read("DB/VELT.VSD");
    AddRecord(book, Named("Not saved"));

    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(platform::OperationName(c.step)) + " " + std::to_string(c.nth));
        platform::ClearFileFaults();
        platform::InjectFileFault(c.step, c.nth, c.error);
        const platform::IoResult r =
            velt::WriteDatabase(*h.machine.machine.files, settings, book, db);
        EXPECT_EQ(r.code, c.code);
        const std::string report = velt::SaveErrorReport(*h.machine.machine.files, settings, r);
        EXPECT_NE(report.find(std::string("\\DB\\") + c.file), std::string::npos) << report;
        EXPECT_EQ(report.find("Runtime error " + std::to_string(c.code) + ": "), 0u) << report;
        EXPECT_EQ(book.RecordCount, 2);
        EXPECT_EQ(Data(), oldData);
        EXPECT_EQ(Index(), oldIndex);
        EXPECT_EQ(h.dir.Read("DB/VELT.VSD"), oldSide);
        // Besides the old contents, the folder must be as before: neither a prepared file nor a
        // marker may stay, or a later load could take it up.
        EXPECT_EQ(DbFiles(), (std::vector<std::string>{"VELT.DTA", "VELT.VSD", "VELT.inx"}));
    }
    platform::ClearFileFaults();
    // The count is taken before the load, which replaces the table by the one saved record.
    const int inMemory = book.RecordCount;
    LoadAgain();
    EXPECT_EQ(Names(), std::vector<std::string>{"Adams, Jane"});
    EXPECT_EQ(inMemory, 2);
}

TEST_F(DatabaseFilesTest, AReplacementInterruptedBetweenItsRenamesIsCompletedAtTheNextLoad) {
    AddRecord(book, KnownRecord());
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    AddRecord(book, Named("Second"));
    // The marker is on disk before the first rename, so from then on the save counts as made, and
    // the next load has to finish it and not go back. The cut comes when the data file has its new
    // name and the index does not: data for two records, 1051 bytes, beside an index of one entry.
    platform::CutPowerAfterRename(1);
    EXPECT_THROW((void)velt::WriteDatabase(*h.machine.machine.files, settings, book, db),
                 platform::SimulatedPowerCut);
    // The new data file is in place beside the old index: a mismatched pair,
    // which the marker says how to finish.
    EXPECT_EQ(Data().size(), 2 * 350u + 351u);
    EXPECT_EQ(Index().size(), 24u);
    EXPECT_TRUE(MarkerLeft());

    LoadAgain();
    // Finding "Second" shows that the load went forward to the new pair, and the list of files
    // shows that the marker was removed once the work was done.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Adams, Jane", "Second"}));
    EXPECT_EQ(Index().size(), 48u);
    EXPECT_EQ(DbFiles(), (std::vector<std::string>{"VELT.DTA", "VELT.VSD", "VELT.inx"}));
}

TEST_F(DatabaseFilesTest, TheFirstSaveInterruptedLeavesAPairThatStartUpFinds) {
    AddRecord(book, KnownRecord());
    platform::CutPowerAfterRename(1);
    EXPECT_THROW((void)velt::WriteDatabase(*h.machine.machine.files, settings, book, db),
                 platform::SimulatedPowerCut);
    // There is no earlier index to fall back on here, just a data file without its partner.
    // Recovery has to run before start-up looks for the pair, since the pair would otherwise seem
    // incomplete.
    EXPECT_FALSE(fs::exists(h.dir / "DB" / "VELT.inx"));
    velt::RecoverDatabaseFiles(*h.machine.machine.files,
                               settings);  // before start-up looks for the pair
    EXPECT_EQ(DbFiles(), (std::vector<std::string>{"VELT.DTA", "VELT.VSD", "VELT.inx"}));
    LoadAgain();
    EXPECT_EQ(Names(), std::vector<std::string>{"Adams, Jane"});
}

TEST_F(DatabaseFilesTest, TemporariesOfASaveThatNeverCommittedAreDiscarded) {
    WritePair(Line("Old") + EndLine, IdentityIndex(1));
    // Without a whole marker nothing vouches for the .new files, which are unfinished here, so
    // they are thrown away and the old pair stands. The cut marker has 19 bytes: 12 of heading, a
    // zero byte and 6 of a path; the explicit length carries the string past the zero. An empty
    // text stands for no marker file.
    const struct {
        const char* what;
        std::string marker;
    } cases[] = {
        {"no marker", ""},
        {"marker cut short", std::string("VELTARO PAIR\0/tmp/x", 19)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h.dir.Write("DB/VELT.DTA.new", Line("Half") + Line("Writ"));
        h.dir.Write("DB/VELT.inx.new", "");
        if (!c.marker.empty()) h.dir.Write("DB/VELT.commit", c.marker);
        LoadAgain();
        EXPECT_EQ(Names(), std::vector<std::string>{"Old"});
        EXPECT_EQ(DbFiles(), (std::vector<std::string>{"VELT.DTA", "VELT.inx"}));
    }
}

// A backup never writes a pair whose lock another process holds, or whose
// lock cannot be taken: it says why and the pair stays as it was.
TEST_F(DatabaseFilesTest, ABackupOfAPairItCannotLockSaysWhyAndWritesNothing) {
    const std::string endLine = "\\" + std::string(349, ' ') + "\r";
    WritePair(endLine, "");
    // Remembering the pair as it is on disk keeps it from counting as changed by somebody else,
    // which leaves the lock as the reason for the refusals.
    velt::RememberPairOnDisk(*h.machine.machine.files, settings, book, db);
    AddRecord(book, KnownRecord());
    std::vector<std::string> shown;
    // Keeps the screen as it is whenever a key is asked for, because the message may be gone by
    // the time AskBackup returns. The 'y' answers the question, and the blank is for the message
    // after it.
    tk.KeyPressedHook = [&](ui::KeyCode&) { shown.push_back(h.ScreenText()); };
    const auto expectRefusal = [&](const std::string& message) {
        shown.clear();
        h.Keys({'y', ' '});
        EXPECT_FALSE(velt::AskBackup(tk, *h.machine.machine.files, settings, book, db, palette));
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& screen) {
            return screen.find(message) != std::string::npos;
        })) << message;
        EXPECT_EQ(Data(), endLine);
        EXPECT_EQ(Index(), "");
    };
    {
        testing_support::OtherLockHolder holder(h.dir / "DB/VELT.LCK");
        ASSERT_TRUE(holder.Holding());
        expectRefusal(" Database In Use By Another Copy Of Veltaro. ");
    }
    // The other holder is gone by now, so what stops the second backup is the lock file itself: a
    // FIFO in its place is refused with the text for access denied, a different message from that
    // for a lock somebody holds.
    fs::remove(h.dir / "DB/VELT.LCK");
    ASSERT_EQ(::mkfifo((h.dir / "DB/VELT.LCK").c_str(), 0644), 0);
    expectRefusal(" Database Cannot Be Locked: file access denied. ");
    // The hook refers to locals of this test, while the toolkit lives on in the fixture after the
    // test's body, so the hook is taken off before they go.
    tk.KeyPressedHook = nullptr;
}

TEST_F(DatabaseFilesTest, AskBackupAsksUntilYOrNAndSavesOnY) {
    AddRecord(book, KnownRecord());
    std::vector<std::string> asked;
    std::vector<std::uint8_t> attributes;
    tk.KeyPressedHook = [&](ui::KeyCode&) {
        asked.push_back(h.Row(12, 28, 54));
        attributes.push_back(h.At(29, 12).attr);
    };
    // 'x' is no answer, so the question is asked again and the hook runs twice; 'n' then ends it,
    // and no file has been written.
    h.Keys({'x', 'n'});
    velt::AskBackup(tk, *h.machine.machine.files, settings, book, db, palette);
    EXPECT_FALSE(fs::exists(h.dir / "DB" / "VELT.DTA"));
    EXPECT_EQ(asked.size(), 2u);

    h.Keys({'y'});
    velt::AskBackup(tk, *h.machine.machine.files, settings, book, db, palette);
    EXPECT_EQ(Data().size(), 350u + 351u);
    ASSERT_EQ(asked.size(), 3u);
    // Columns 28 to 54 are 27 characters, the question with a border at either side. The same
    // stretch has to be blank once the window is closed.
    EXPECT_EQ(asked[0], "\xba Backup Database ? [Y/N] \xba");
    EXPECT_EQ(attributes[0], palette.WindowColour.Attribute());
    EXPECT_EQ(h.Row(12, 28, 54), std::string(27, ' '));  // the window is closed again
    tk.KeyPressedHook = nullptr;
}

// Another program's work on the pair between this one's load and its save:
// whatever changes the contents is a change, even when the size stays, or the
// size and the time; a new name for the same file is not. A pair missing at
// start that somebody writes meanwhile is a change too.
TEST_F(DatabaseFilesTest, TheChangeCheckSeesEveryChangeOfThePairsContents) {
    const std::string data = Line("Adams, Jane") + EndLine;
    const fs::path dataFile = h.dir / "DB/VELT.DTA";
    const fs::path indexFile = h.dir / "DB/VELT.inx";
    // A time 400 days back sets the pair apart from anything written during the test, so a case
    // that wants the time unchanged has to set it again itself.
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    // Writes over the file's first bytes without making it anew.
    const auto overwrite = [](const fs::path& file, const std::string& bytes) {
        // Opened for reading and writing, the file keeps its contents, where writing alone would
        // empty it. "Eve" over "Adams, Jane" leaves "Evems, Jane" at the same size.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    // The cases take away what a simple check could rely on: the rewrite keeps the size, the cut
    // keeps the time, and the replaced index keeps both, as Entry("B", 1) has 24 bytes like
    // Entry("A", 1). Under another database name the check looks at that pair: with none there
    // nothing has changed, but one that is there counts as a change even though its bytes equal
    // those loaded.
    const struct {
        const char* what;
        bool pairAtStart;
        std::function<void()> change;
        bool changed;
    } cases[] = {
        {"nothing", true, [] {}, false},
        {"a second hard link", true, [&] { fs::create_hard_link(dataFile, h.dir / "copy"); },
         false},
        {"the data rewritten in place, same size", true, [&] { overwrite(dataFile, "Eve"); }, true},
        {"the data cut short, its time kept", true,
         [&] {
             fs::resize_file(dataFile, data.size() - 1);
             fs::last_write_time(dataFile, written);
         },
         true},
        {"the index replaced by a rename, same size and time", true,
         [&] {
             h.dir.Write("DB/theirs", Entry("B", 1));
             fs::last_write_time(h.dir / "DB/theirs", written);
             fs::rename(h.dir / "DB/theirs", indexFile);
         },
         true},
        {"the index removed", true, [&] { fs::remove(indexFile); }, true},
        {"another pair named, one there", true,
         [&] {
             h.dir.Write("DB/OTHER.DTA", data);
             h.dir.Write("DB/OTHER.inx", Entry("A", 1));
             settings.DatabaseName = "OTHER";
         },
         true},
        {"another pair named, none there", true, [this] { settings.DatabaseName = "OTHER"; },
         false},
        {"no pair, and none written", false, [] {}, false},
        {"no pair, then one written", false, [&] { WritePair(data, Entry("A", 1)); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(h.dir / "DB");
        fs::create_directory(h.dir / "DB");
        // The hard link lies beside DB and is not removed with it. The settings and the remembered
        // pair are reset as well, since some cases change the database's name.
        fs::remove(h.dir / "copy");
        velt::SetDefaultSettings(settings);
        velt::ForgetPairOnDisk(db);
        if (c.pairAtStart) {
            WritePair(data, Entry("A", 1));
            // The times are set before the load, because the load remembers the pair in the state
            // it finds; set later, they could count as a change themselves.
            fs::last_write_time(dataFile, written);
            fs::last_write_time(indexFile, written);
            velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
        } else {
            velt::RememberPairOnDisk(*h.machine.machine.files, settings, book,
                                     db);  // as a start that creates a new database
        }
        // Shows that nothing counts as changed before the case acts, so the answer below is due to
        // c.change() alone.
        ASSERT_FALSE(velt::PairChangedOnDisk(*h.machine.machine.files, settings, db));
        c.change();
        EXPECT_EQ(velt::PairChangedOnDisk(*h.machine.machine.files, settings, db), c.changed);
    }
}

}  // namespace
