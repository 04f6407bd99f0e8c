// The things a user does with Veltaro, each from start to finish in a real
// terminal: tmux runs build/velt in a start directory of its own, the keys go
// in by their names, and every run checks what the screen shows and what the
// program left in the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using namespace velt::e2e;

namespace {

// Right pads each number to three places, so the text has one fixed length for counts up to 999:
// 10 + 3 + 10 + 3 = 26 characters. Status(3, 0) gives "Records :   3 Tagged :   0". The tests that
// read the status line from a captured screen take columns 1 to 26 for this reason.
std::string Status(int records, int tagged) {
    return "Records : " + Right(std::to_string(records), 3) +
           " Tagged : " + Right(std::to_string(tagged), 3);
}

// A record's line in the name-and-telephone layout, columns 3 to 77.
std::string ListLine(const Person& p, bool tagged = false) {
    // The widths add up to the 75 columns from 3 to 77: tag mark 1, blank 1, name 40, gap 2 and
    // telephone 20 make 64, filled up to 70, then the Ref Code right-aligned in 5. The name
    // therefore starts in screen column 5 and the telephone in column 47. A change to one width
    // moves everything after it.
    return Left(std::string(tagged ? "*" : " ") + " " + Left(p.name, 40) + "  " +
                    Left(p.telephone, 20),
                70) +
           Right(std::to_string(p.refCode), 5);
}

// The record in slot `slot` on the main screen, with the list at its top.
bool WaitForRecord(TmuxSession& tmux, int slot, const Person& p, bool tagged = false) {
    // Slots count from 1, so slot 1 is screen row 4. This holds while the first record is in the
    // top row; the databases here have five records at most, so the list has no need to scroll.
    return WaitForText(tmux, 3 + slot, 3, ListLine(p, tagged));
}

bool WaitForStatus(TmuxSession& tmux, int records, int tagged) {
    // Looks from column 1 for the length of the status text and so leaves out the clock at the end
    // of the same row. Both counts must be right on the same screen. The tests also use it as the
    // sign that the keys sent before have taken effect.
    return WaitForText(tmux, 1, 1, Status(records, tagged));
}

// Clears the field under the cursor and types into it.
void Retype(TmuxSession& tmux, const std::string& text) {
    // Alt-D empties a field while a form is open, but on the main screen the same key deletes the
    // current record without asking. Call this only after the form or the configuration window has
    // been seen on the screen.
    tmux.SendKeys({"M-d"});
    tmux.SendLiteral(text);
}

// Checks a screen that has already been captured and does not wait, so the caller must first have
// seen " ESC to Continue ". The expected text comes from the help file in the build tree, the same
// one the help tests copy into their start directory.
void ExpectHelpPage(const std::string& screen, int page) {
    const std::string help = *ReadFile(HelpFile);
    EXPECT_EQ(Text(screen, 4, 5, 27), "VELT V3.00 Online Help.") << screen;
    for (int line = 1; line <= 10; ++line) {
        EXPECT_EQ(Text(screen, 5 + line, 5, 74), HelpLine(help, page, line))
            << "page " << page << ", line " << line << "\n"
            << screen;
    }
}

// ---- Adding, modifying, deleting and tagging -------------------------------------

TEST(UserTasks, AddTwoRecordsWithTheRealKeysAndBackUp) {
    TempDir dir;
    // The folder is there but holds no pair, so the program starts with no records.
    std::filesystem::create_directory(dir / "DB");
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 0, 0)) << tmux.Capture();

    // Every field, in the order Tab visits them; City, County and Postcode
    // take capitals whatever is typed, and the two Information lines are
    // joined without a blank.
    const Person ada{.name = "Ada Lovelace",
                     .address = "12 Byron Street",
                     .district = "Marylebone",
                     .city = "LONDON",
                     .county = "MIDDLESEX",
                     .postCode = "NW1 4AB",
                     .telephone = "0207 946 0018",
                     .birthdate = "10/12/78",
                     .weddingAnv = "08/07/",  // typed without a year
                     .refCode = 42,
                     .information = "Analytical Engine notes, see the letters."};
    tmux.SendKeys({"F3"});
    ASSERT_TRUE(tmux.WaitFor(" New Record ")) << tmux.Capture();
    // Nine fields, each left with Tab, so the order of this list is the order of the fields on the
    // form. The dates go in as digits alone and the form adds the slashes: 101278 becomes
    // 10/12/78, and 0807 becomes 08/07/ with the year left open. After the last Tab the cursor is
    // on Ref Code.
    for (const char* typed : {"Ada Lovelace", "12 Byron Street", "Marylebone", "london",
                              "middlesex", "nw1 4ab", "0207 946 0018", "101278", "0807"}) {
        tmux.SendLiteral(typed);
        tmux.SendKeys({"Tab"});
    }
    Retype(tmux, "42");  // the field starts as "0"
    tmux.SendKeys({"Tab"});
    // The text is split so that the second line begins with the comma. Joined without a blank,
    // "Analytical Engine notes" and ", see the letters." give exactly ada.information.
    tmux.SendLiteral("Analytical Engine notes");
    tmux.SendKeys({"Tab"});
    tmux.SendLiteral(", see the letters.");
    // The program takes the keys in order, so once the last text typed is visible the fields
    // before it have been drawn too, and one capture is enough for the checks that follow.
    ASSERT_TRUE(tmux.WaitFor(", see the letters.")) << tmux.Capture();
    const std::string form = tmux.Capture();
    // Typed as "london": the capitals are already there while the form is open, not just in the
    // stored record.
    EXPECT_EQ(Text(form, 8, 22, 27), "LONDON") << form;
    EXPECT_EQ(Text(form, 13, 22, 29), "10/12/78") << form;
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(WaitForRecord(tmux, 1, ada)) << tmux.Capture();
    EXPECT_TRUE(WaitForStatus(tmux, 1, 0)) << tmux.Capture();

    // The second goes in behind the current record; F10 stores it from any
    // field, the untouched ones empty and Ref Code 0.
    const Person charles{.name = "Charles Babbage", .city = "LONDON"};
    tmux.SendKeys({"F3"});
    ASSERT_TRUE(tmux.WaitFor(" New Record ")) << tmux.Capture();
    tmux.SendLiteral("Charles Babbage");
    // Three Tabs go from Name past Address and District to City.
    tmux.SendKeys({"Tab", "Tab", "Tab"});
    tmux.SendLiteral("london");
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(WaitForRecord(tmux, 2, charles)) << tmux.Capture();
    EXPECT_TRUE(WaitForStatus(tmux, 2, 0)) << tmux.Capture();
    // Ada is still in slot 1, so the new record was put after her and the list did not scroll.
    EXPECT_TRUE(WaitForRecord(tmux, 1, ada)) << tmux.Capture();

    ASSERT_FALSE(std::filesystem::exists(dir / "DB/VELT.DTA"));  // nothing saved before Alt-B
    BackUp(tmux);
    // The records are given in the order of the list, Ada first, because the saved order is part
    // of what is checked.
    ExpectDatabase(dir, {ada, charles});
    // The "n" answers the backup question at the end. The records were saved by BackUp above, so
    // nothing is lost by it.
    Quit(tmux, "n");
}

// Letters typed in UTF-8 are shown as typed and saved as code page 437
// bytes; on the main screen "ö" and "á" (which share their numbers with
// Alt-T and Alt-D) are only characters, which it ignores, but inside tmux
// "á" may be Alt-A with the eighth bit set, and the first is told of.
TEST(UserTasks, AccentedLettersAreTypedShownAndSavedInTheCodePage) {
    TempDir dir;
    std::filesystem::create_directory(dir / "DB");
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 0, 0)) << tmux.Capture();
    tmux.SendKeys({"F3"});
    ASSERT_TRUE(tmux.WaitFor(" New Record ")) << tmux.Capture();
    tmux.SendLiteral("Müller José £5");
    ASSERT_TRUE(tmux.WaitFor("Müller José £5")) << tmux.Capture();
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(WaitForStatus(tmux, 1, 0)) << tmux.Capture();
    ASSERT_TRUE(WaitForText(tmux, 4, 5, "Müller José £5")) << tmux.Capture();

    tmux.SendLiteral("öá");
    ASSERT_TRUE(tmux.WaitFor(" Alt-A came as \"á\" through tmux")) << tmux.Capture();
    tmux.SendLiteral("x");
    ASSERT_TRUE(WaitUntilGone(tmux, " came as ")) << tmux.Capture();
    tmux.SendLiteral("á");
    tmux.SendKeys({"M-b"});  // the first key after them that does something
    ASSERT_TRUE(tmux.WaitFor(" Backup Database ? [Y/N] ")) << tmux.Capture();
    EXPECT_TRUE(WaitForStatus(tmux, 1, 0)) << tmux.Capture();  // nothing tagged or deleted
    tmux.SendKeys({"y"});
    ASSERT_TRUE(WaitUntilGone(tmux, "Backup Database ?")) << tmux.Capture();
    ExpectDatabase(dir, {Person{.name = "M\x81ller Jos\x82 \x9C"
                                        "5"}});
    Quit(tmux, "n");
}

// One session from start to end, in which each step begins with the counts and the current record
// that the step before it left. A step added or moved changes the numbers expected further down.
TEST(UserTasks, ModifyTagAndDeleteKeepTheCountsOnTheStatusLine) {
    const Person anne{.name = "Anne Hathaway",
                      .address = "Henley Street",
                      .city = "Stratford",
                      .postCode = "CV37 6QW",
                      .telephone = "01789 204016",
                      .refCode = 1};
    const Person ben{
        .name = "Ben Jonson", .city = "LONDON", .telephone = "020 7946 0101", .refCode = 2};
    const Person chris{
        .name = "Chris Marlowe", .city = "LONDON", .telephone = "020 7946 0102", .refCode = 3};
    const Person dora{
        .name = "Dora Jordan", .city = "TEDDINGTON", .telephone = "020 7946 0103", .refCode = 4};
    TempDir dir;
    WriteDatabase(dir, {anne, ben, chris, dora});
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 4, 0)) << tmux.Capture();

    // F4 edits the current record; the rest of it is kept as loaded.
    Person married = anne;
    // Starts from a copy of anne, so her address, postcode, telephone and Ref Code stay in the
    // expectation. If the form lost one of the fields it was not asked to change, the check of the
    // saved file at the end would show it.
    married.name = "Anne Shakespeare";
    married.city = "STRATFORD-UPON-AVON";
    tmux.SendKeys({"F4"});
    ASSERT_TRUE(tmux.WaitFor(" Modify Record ")) << tmux.Capture();
    // The form opens with the cursor on Name, so no Tab comes first; three Tabs then lead to City.
    // The new city is typed in small letters and expected in capitals.
    Retype(tmux, "Anne Shakespeare");
    tmux.SendKeys({"Tab", "Tab", "Tab"});
    Retype(tmux, "stratford-upon-avon");
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(WaitForRecord(tmux, 1, married)) << tmux.Capture();

    // T and U on the current record, Alt-T and Alt-U on them all.
    tmux.SendKeys({"Down", "T"});
    ASSERT_TRUE(WaitForStatus(tmux, 4, 1)) << tmux.Capture();
    EXPECT_TRUE(WaitForRecord(tmux, 2, ben, true)) << tmux.Capture();
    tmux.SendKeys({"U"});
    ASSERT_TRUE(WaitForStatus(tmux, 4, 0)) << tmux.Capture();
    EXPECT_TRUE(WaitForRecord(tmux, 2, ben)) << tmux.Capture();
    tmux.SendKeys({"M-t"});
    ASSERT_TRUE(WaitForStatus(tmux, 4, 4)) << tmux.Capture();
    // The first and the last record stand for the list here; the count of 4 on the status line
    // covers the two between them.
    EXPECT_TRUE(WaitForRecord(tmux, 1, married, true) && WaitForRecord(tmux, 4, dora, true))
        << tmux.Capture();
    tmux.SendKeys({"M-u"});
    ASSERT_TRUE(WaitForStatus(tmux, 4, 0)) << tmux.Capture();

    // The current record is still Ben, since tagging does not move it. Down goes to Chris, who is
    // tagged with T, Down to Dora, who is tagged with t, and Up back to Chris. That leaves two
    // tagged records and a tagged one current, which the Delete menu needs next.
    tmux.SendKeys({"Down", "T", "Down", "t", "Up"});
    ASSERT_TRUE(WaitForStatus(tmux, 4, 2)) << tmux.Capture();

    // The Delete menu: the current record (tagged, so the tagged count drops
    // too), then the tagged ones.
    tmux.SendKeys({"F5"});
    ASSERT_TRUE(tmux.WaitFor("═ Delete ═")) << tmux.Capture();
    // C deletes Chris, so the counts go from 4 and 2 to 3 and 1, and Dora moves up from slot 4 to
    // slot 3 with her tag.
    tmux.SendKeys({"c"});
    ASSERT_TRUE(WaitForStatus(tmux, 3, 1)) << tmux.Capture();
    EXPECT_TRUE(WaitForRecord(tmux, 3, dora, true)) << tmux.Capture();
    tmux.SendKeys({"F5"});
    ASSERT_TRUE(tmux.WaitFor("═ Delete ═")) << tmux.Capture();
    // T in this menu deletes the tagged records. Dora is the last of them, so Anne and Ben remain
    // with nothing tagged.
    tmux.SendKeys({"t"});
    ASSERT_TRUE(WaitForStatus(tmux, 2, 0)) << tmux.Capture();

    // Alt-D deletes at once, without a question.
    tmux.SendKeys({"Down", "M-d"});
    ASSERT_TRUE(WaitForStatus(tmux, 1, 0)) << tmux.Capture();
    EXPECT_TRUE(WaitForRecord(tmux, 1, married)) << tmux.Capture();
    // Row 5 is slot 2. All 75 columns of the list line must be blank, so nothing of the deleted
    // record may be left on the screen.
    EXPECT_TRUE(WaitForText(tmux, 5, 3, Blanks(75))) << tmux.Capture();

    BackUp(tmux);
    ExpectDatabase(dir, {married});
    Quit(tmux, "n");
}

// ---- Menus and sorting -------------------------------------------------------------

TEST(UserTasks, MenusOpenAndCloseAndSortTheDatabaseByNameDescending) {
    // The two records named Martha Jones differ in telephone and Ref Code, so a list line tells
    // them apart and the test can see whether equal names keep their order. The small "a" in adam
    // shows whether letters are compared by their codes.
    const Person martha1{.name = "Martha Jones", .telephone = "0001", .refCode = 1};
    const Person adam{.name = "adam west", .telephone = "0002", .refCode = 2};
    const Person zoe{.name = "Zoe Heriot", .telephone = "0003", .refCode = 3};
    const Person ben{.name = "Ben Jackson", .telephone = "0004", .refCode = 4};
    const Person martha2{.name = "Martha Jones", .telephone = "0005", .refCode = 5};
    TempDir dir;
    WriteDatabase(dir, {martha1, adam, zoe, ben, martha2});
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 5, 0)) << tmux.Capture();
    // The last slot is awaited before the capture, because this screen is the reference for what
    // must come back once the menus are closed.
    ASSERT_TRUE(WaitForRecord(tmux, 5, martha2)) << tmux.Capture();
    const std::string mainScreen = tmux.Capture();

    tmux.SendKeys({"F2"});
    ASSERT_TRUE(tmux.WaitFor("═ Main Menu ═")) << tmux.Capture();
    const std::string mainMenu = tmux.Capture();
    // Cell takes the column first and then the row, while Text takes the row first and then its
    // first and last column. The four corners put the box in columns 1 to 20 and rows 1 to 12,
    // which leaves columns 2 to 19 for an entry: a blank, 16 characters and a blank.
    EXPECT_EQ(Cell(mainMenu, 1, 1) + Cell(mainMenu, 20, 1) + Cell(mainMenu, 1, 12) +
                  Cell(mainMenu, 20, 12),
              "╔╗╚╝")
        << mainMenu;
    EXPECT_EQ(Text(mainMenu, 2, 2, 19), " " + Left("Edit", 16) + " ") << mainMenu;

    // Enter on the highlighted "Edit" hangs the Edit menu off it.
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("═ Edit ═")) << tmux.Capture();
    const std::string editMenu = tmux.Capture();
    // The Edit box covers columns 19 to 36 and rows 2 to 8, so its left edge lies over the right
    // edge of the main menu. Its five entries are on rows 3 to 7, and the first and the last are
    // checked below.
    EXPECT_EQ(Cell(editMenu, 19, 2) + Cell(editMenu, 36, 2) + Cell(editMenu, 19, 8) +
                  Cell(editMenu, 36, 8),
              "╔╗╚╝")
        << editMenu;
    EXPECT_EQ(Text(editMenu, 3, 20, 35), " " + Left("Add Record", 14) + " ") << editMenu;
    EXPECT_EQ(Text(editMenu, 7, 20, 35), " " + Left("Un-Tag Record", 14) + " ") << editMenu;

    // ESC takes back one box at a time, and each leaves what it covered.
    tmux.SendKeys({"Escape"});
    // The comparison starts at row 2, since row 1 has the running clock and could differ from the
    // captured screen at any time.
    EXPECT_TRUE(WaitForRows(tmux, mainMenu, 2, 25)) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    EXPECT_TRUE(WaitForRows(tmux, mainScreen, 2, 25)) << tmux.Capture();

    // Alt-O, Sort Field 1, Decending: the mark moves and the menu stays.
    tmux.SendKeys({"M-o"});
    ASSERT_TRUE(tmux.WaitFor("═ Sort ═")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("═ Sort Field 1 ═")) << tmux.Capture();
    // Two marks are expected at the start: one for the field to sort by, on row 3, and one for the
    // direction, on row 8. Columns 19 to 31 hold the entry in 12 characters and the mark in the
    // 13th.
    EXPECT_EQ(Text(tmux.Capture(), 3, 19, 31), "Name        " + Check);
    EXPECT_EQ(Text(tmux.Capture(), 8, 19, 31), "Accending   " + Check);
    tmux.SendKeys({"d"});
    ASSERT_TRUE(WaitForText(tmux, 9, 19, "Decending   " + Check)) << tmux.Capture();
    // The old mark must have gone as well, so that just one direction is chosen.
    EXPECT_EQ(Text(tmux.Capture(), 8, 19, 31), "Accending    ");

    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Sort Field 1 ═")) << tmux.Capture();
    // End goes to the last entry of the Sort menu. Running the sort also closes that menu, so no
    // Escape is needed here.
    tmux.SendKeys({"End", "Enter"});  // "Sort Database "
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Sort ═")) << tmux.Capture();

    // Character codes, so the lower-case name comes first; the two Martha
    // Jones keep their order.
    const std::vector<Person> sorted{adam, zoe, martha1, martha2, ben};
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_TRUE(WaitForRecord(tmux, slot, sorted[slot - 1])) << tmux.Capture();
    }
    BackUp(tmux);
    ExpectDatabase(dir, sorted);
    Quit(tmux, "n");
}

// ---- Search ------------------------------------------------------------------------

TEST(UserTasks, SearchTheCityTagsEveryMatchAndKeepsEarlierTags) {
    // Three cities contain "ton", in capitals, small letters and mixed case: NORTHAMPTON, taunton
    // and Boston. LINCOLN and DERBY do not.
    const Person agatha{.name = "Agatha Christie", .city = "NORTHAMPTON", .refCode = 1};
    const Person dorothy{.name = "Dorothy Sayers", .city = "LINCOLN", .refCode = 2};
    const Person ngaio{.name = "Ngaio Marsh", .city = "taunton", .refCode = 3};
    const Person margery{.name = "Margery Allingham", .city = "Boston", .refCode = 4};
    const Person josephine{.name = "Josephine Tey", .city = "DERBY", .refCode = 5};
    TempDir dir;
    WriteDatabase(dir, {agatha, dorothy, ngaio, margery, josephine});
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 5, 0)) << tmux.Capture();

    // Tagged beforehand: one record that will match, one that will not.
    tmux.SendKeys({"T", "Down", "T"});
    ASSERT_TRUE(WaitForStatus(tmux, 5, 2)) << tmux.Capture();

    tmux.SendKeys({"M-s"});
    ASSERT_TRUE(tmux.WaitFor("═ Search ═")) << tmux.Capture();
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("═ Search Field ═")) << tmux.Capture();
    // C: City, the first of City and County below the highlighted Name.
    tmux.SendKeys({"c"});
    ASSERT_TRUE(tmux.WaitFor("City        " + Check)) << tmux.Capture();
    // The mark must have left Name, so that the search looks at the city alone.
    EXPECT_EQ(tmux.Capture().find("Name        " + Check), std::string::npos);
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Search Field ═")) << tmux.Capture();

    tmux.SendKeys({"Down", "Enter"});  // "search String"
    ASSERT_TRUE(tmux.WaitFor("Enter String :")) << tmux.Capture();
    tmux.SendLiteral("ton");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(WaitUntilGone(tmux, "Enter String :")) << tmux.Capture();
    // The highlight is still on the search string after the input closes, so one Down reaches the
    // next entry.
    tmux.SendKeys({"Down", "Enter"});  // "Do Search"
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Search ═")) << tmux.Capture();

    // Upper and lower case alike; a record that does not match keeps its tag,
    // and the one that was tagged already is counted once.
    ASSERT_TRUE(WaitForStatus(tmux, 5, 4)) << tmux.Capture();
    EXPECT_TRUE(WaitForRecord(tmux, 1, agatha, true)) << tmux.Capture();
    EXPECT_TRUE(WaitForRecord(tmux, 2, dorothy, true)) << tmux.Capture();
    EXPECT_TRUE(WaitForRecord(tmux, 3, ngaio, true)) << tmux.Capture();
    EXPECT_TRUE(WaitForRecord(tmux, 4, margery, true)) << tmux.Capture();
    EXPECT_TRUE(WaitForRecord(tmux, 5, josephine, false)) << tmux.Capture();
    Quit(tmux, "n");
}

// ---- Printing ----------------------------------------------------------------------

TEST(UserTasks, PrintAllRecordsToAFileInTheLayoutOnTheScreen) {
    // The three records have different gaps: Agnes has no district, Edward has no county, and Jane
    // has nothing but a name. The labels further down depend on these gaps.
    const Person agnes{.name = "Agnes Grey",
                       .address = "Wildfell Hall",
                       .city = "HAWORTH",
                       .county = "YORKSHIRE",
                       .postCode = "BD22 8DR",
                       .telephone = "01535 642323",
                       .refCode = 7};
    const Person edward{.name = "Edward Rochester",
                        .address = "Thornfield Hall",
                        .district = "Millcote",
                        .city = "LEEDS",
                        .postCode = "LS1 1AA",
                        .telephone = "0113 496 0000",
                        .refCode = 120};
    const Person jane{.name = "Jane Eyre"};
    TempDir dir;
    WriteDatabase(dir, {agnes, edward, jane});
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 3, 0)) << tmux.Capture();

    // A failed ASSERT ends just the function it is in. ASSERT_NO_FATAL_FAILURE makes the lambda
    // stop as well when PrintAllToFile has failed, so it does not go on to wait for a prompt that
    // may never have opened.
    auto printAllTo = [&](const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(PrintAllToFile(tmux, name));
        ASSERT_TRUE(WaitUntilGone(tmux, "Path & Filename :")) << tmux.Capture();
    };

    // The heading has the widths of the list: 44 columns up to the telephone (2 + 40 + 2), filled
    // up to 70, then 5 for the Ref Code. Each line in the file has 75 characters before its line
    // end.
    const std::string heading =
        Left(Left("  Name", 44) + "Telephone", 70) + Right("Ref", 5) + "\r\n";
    std::string list = heading;
    for (const Person& p : {agnes, edward, jane}) {
        list += "  " + Left(p.name, 40) + "  " + Left(p.telephone, 20) + Blanks(6) +
                Right(std::to_string(p.refCode), 5) + "\r\n";
    }
    printAllTo("LIST.TXT");
    // The expected text is passed twice, as the contents to wait for and as the value to compare,
    // so a file that never gets there is shown next to what was expected.
    EXPECT_EQ(WaitForFile(dir / "LIST.TXT", list), list);

    // Address labels once the screen shows them: no heading, blank address
    // lines left out, an empty line after each label.
    tmux.SendKeys({"Right", "Right"});
    ASSERT_TRUE(tmux.WaitFor("  Address Labels")) << tmux.Capture();
    auto label = [](const std::string& field) { return "  " + Left(field, 73) + "\r\n"; };
    // Agnes goes straight from the street to the city, Edward from the city to the postcode, and
    // Jane's label is a single line. Telephone and Ref Code have no place on a label.
    const std::string labels = label("Agnes Grey") + label("Wildfell Hall") + label("HAWORTH") +
                               label("YORKSHIRE") + label("BD22 8DR") + "\r\n" +
                               label("Edward Rochester") + label("Thornfield Hall") +
                               label("Millcote") + label("LEEDS") + label("LS1 1AA") + "\r\n" +
                               label("Jane Eyre") + "\r\n";
    printAllTo("LABELS.TXT");
    EXPECT_EQ(WaitForFile(dir / "LABELS.TXT", labels), labels);
    Quit(tmux, "n");
}

// ---- Export ------------------------------------------------------------------------

TEST(UserTasks, ExportAsAsciiCommaAndAsAPcFilePairThatLoadsAsADatabase) {
    // The first record has every field filled. The others leave out the county, telephone, dates
    // or information in turn, so empty fields are exported and loaded too.
    const std::vector<Person> people{
        {"Harriet Vane", "Mecklenburgh Square", "Bloomsbury", "LONDON", "MIDDLESEX", "WC1N 2AB",
         "020 7946 0202", "12/05/78", "08/10/", 7, "Writes detective novels, under her own name."},
        {"Peter Wimsey", "110A Piccadilly", "Mayfair", "LONDON", "", "W1J 7NW", "020 7946 0110", "",
         "", 110, ""},
        {"Mervyn Bunter", "110A Piccadilly", "Mayfair", "LONDON", "", "W1J 7NW", "", "15/06/90", "",
         999, "Photographs, and keeps the cellar."}};
    TempDir dir;
    WriteDatabase(dir, people);
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 3, 0)) << tmux.Capture();

    // Needs the Export menu open, since D is a key of that menu. The menu stays open after an
    // export, which is why the second one can follow without Alt-X.
    auto exportTo = [&](const std::string& name) {
        tmux.SendKeys({"d"});  // " Do Export   "
        ASSERT_TRUE(tmux.WaitFor("Path & Filename :")) << tmux.Capture();
        tmux.SendLiteral(name);
        tmux.SendKeys({"Enter"});
        ASSERT_TRUE(WaitUntilGone(tmux, "Path & Filename :")) << tmux.Capture();
    };

    // All records as ASCII Comma, the choices a run starts with.
    tmux.SendKeys({"M-x"});
    ASSERT_TRUE(tmux.WaitFor("═ Export ═")) << tmux.Capture();
    std::string comma;
    for (const Person& p : people) {
        const std::vector<std::string> columns = Columns(p);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A comma follows each column but the last, which is followed by the line end.
            comma += columns[i] + (i + 1 < columns.size() ? "," : "\r\n");
        }
    }
    exportTo("PEOPLE.TXT");
    EXPECT_EQ(WaitForFile(dir / "PEOPLE.TXT", comma), comma);

    // The PC-File+ pair: the data lines without an end line, the index
    // numbered from 1, and the name as typed left behind, empty.
    tmux.SendKeys({"f"});
    ASSERT_TRUE(tmux.WaitFor("═ File Format ═")) << tmux.Capture();
    tmux.SendKeys({"p"});
    ASSERT_TRUE(tmux.WaitFor("PC FILE+ 3.0 " + Check)) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ File Format ═")) << tmux.Capture();
    std::string lines;
    for (const Person& p : people) lines += DataLine(p);
    exportTo("PAIR");
    EXPECT_EQ(WaitForFile(dir / "PAIR.DTA", lines), lines);
    EXPECT_EQ(WaitForFile(dir / "PAIR.INX", IndexFile(people)), IndexFile(people));
    EXPECT_EQ(ReadFile(dir / "PAIR"), "");
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Export ═")) << tmux.Capture();
    Quit(tmux, "n");

    // The pair is a database of its own: every exported record loads.
    TempDir other;
    // Writes the expected bytes instead of copying the exported files; the checks above have shown
    // the two to be equal. With no VELT.CFG here the program uses its default folder, DB.
    other.Write("DB/PAIR.DTA", lines);
    // The exported index ends in .INX, while a backup writes .inx. The start below must find it
    // under the name the export gave it.
    other.Write("DB/PAIR.INX", IndexFile(people));
    // /N=PAIR names the database for this start, because the default name is VELT.
    TmuxSession second(Velt + " /N=PAIR", other.Path().string());
    ASSERT_TRUE(WaitForMainScreen(second)) << second.Capture();
    const std::string loaded = second.Capture();
    EXPECT_EQ(Text(loaded, 1, 1, 26), Status(3, 0)) << loaded;
    for (int slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(Text(loaded, 3 + slot, 3, 77), ListLine(people[slot - 1])) << loaded;
    }
    Quit(second, "n");
}

// ---- Configuration -------------------------------------------------------------------

TEST(UserTasks, ConfigureANewDatabaseNameThenBackUpAndTheNextStartFindsThePair) {
    const std::vector<Person> people{
        {.name = "Elizabeth Bennet", .address = "Longbourn", .city = "MERYTON", .refCode = 1},
        {.name = "Fitzwilliam Darcy", .address = "Pemberley", .city = "LAMBTON", .refCode = 2}};
    TempDir dir;
    WriteDatabase(dir, people);
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 2, 0)) << tmux.Capture();

    tmux.SendKeys({"M-c"});
    ASSERT_TRUE(tmux.WaitFor("═ Configuration ═")) << tmux.Capture();
    tmux.SendKeys({"Tab"});  // from the path to the name
    Retype(tmux, "Pals");
    // Waits until the new name can be seen in its field, so F10 does not come before the typing
    // has been shown.
    ASSERT_TRUE(tmux.WaitFor("Database Name :   Pals")) << tmux.Capture();
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Configuration ═")) << tmux.Capture();
    // Only the second line, the database name, differs from the configuration a first start
    // writes.
    EXPECT_EQ(WaitForFile(dir / "VELT.CFG", ".\\DB\\\r\nPals\r\n1\r\n1\r\n"),
              ".\\DB\\\r\nPals\r\n1\r\n1\r\n");

    // The records in memory go to the new pair; the old one stays as it was.
    BackUp(tmux);
    ExpectDatabase(dir, people, "Pals");
    EXPECT_EQ(dir.Read("DB/VELT.DTA"), DataFile(people));
    Quit(tmux, "n");

    // With the old pair gone, the two records can come only from Pals. Had the files stayed, a
    // start that still used the old name would show the same list and pass.
    std::filesystem::remove(dir / "DB/VELT.DTA");
    std::filesystem::remove(dir / "DB/VELT.inx");
    // No /N= here, so the name has to come from VELT.CFG.
    TmuxSession next(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForMainScreen(next)) << next.Capture();
    const std::string loaded = next.Capture();
    EXPECT_EQ(Text(loaded, 1, 1, 26), Status(2, 0)) << loaded;
    EXPECT_EQ(Text(loaded, 4, 3, 77), ListLine(people[0])) << loaded;
    EXPECT_EQ(Text(loaded, 5, 3, 77), ListLine(people[1])) << loaded;
    Quit(next, "n");
}

// ---- Help ------------------------------------------------------------------------------

TEST(UserTasks, HelpShowsThePageOfTheMainScreenAndOfTheHighlightedPick) {
    // Page 34 belongs to the main screen, while an open menu shows the page of its highlighted
    // entry: 1 for Edit and 2 for Print. The three calls below check that the page follows the
    // highlight.
    TempDir dir;
    WriteDatabase(dir, {{.name = "Miss Marple", .city = "ST MARY MEAD"}});
    std::filesystem::copy_file(HelpFile, dir / "VELT.HLP");
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 1, 0)) << tmux.Capture();
    const std::string mainScreen = tmux.Capture();

    tmux.SendKeys({"F1"});
    ASSERT_TRUE(tmux.WaitFor(" ESC to Continue ")) << tmux.Capture();
    ExpectHelpPage(tmux.Capture(), 34);
    tmux.SendKeys({"Escape"});
    // Closing the help window must bring back exactly what it covered, here the list and further
    // down the menu with its highlight.
    ASSERT_TRUE(WaitForRows(tmux, mainScreen, 2, 25)) << tmux.Capture();

    tmux.SendKeys({"F2"});
    ASSERT_TRUE(tmux.WaitFor("═ Main Menu ═")) << tmux.Capture();
    const std::string mainMenu = tmux.Capture();
    tmux.SendKeys({"F1"});
    ASSERT_TRUE(tmux.WaitFor(" ESC to Continue ")) << tmux.Capture();
    ExpectHelpPage(tmux.Capture(), 1);  // "Edit" highlighted
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitForRows(tmux, mainMenu, 2, 25)) << tmux.Capture();

    // F1 goes straight after Down, so it is answered for the entry the highlight has just moved
    // to.
    tmux.SendKeys({"Down", "F1"});  // "Print"
    ASSERT_TRUE(tmux.WaitFor(" ESC to Continue ")) << tmux.Capture();
    ExpectHelpPage(tmux.Capture(), 2);
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, " ESC to Continue ")) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitForRows(tmux, mainScreen, 2, 25)) << tmux.Capture();
    Quit(tmux, "n");
}

TEST(UserTasks, HelpOnAddRecordWithAnEmptyDatabaseShowsTheFirstRecordPage) {
    TempDir dir;
    std::filesystem::create_directory(dir / "DB");
    std::filesystem::copy_file(HelpFile, dir / "VELT.HLP");
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 0, 0)) << tmux.Capture();

    tmux.SendKeys({"F2"});
    ASSERT_TRUE(tmux.WaitFor("═ Main Menu ═")) << tmux.Capture();
    // Enter on Edit opens its menu with Add Record, the first entry, highlighted. F1 then asks
    // about that entry while there are no records.
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitFor("═ Edit ═")) << tmux.Capture();
    tmux.SendKeys({"F1"});
    ASSERT_TRUE(tmux.WaitFor(" ESC to Continue ")) << tmux.Capture();
    ExpectHelpPage(tmux.Capture(), 35);
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, " ESC to Continue ")) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Edit ═")) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, "═ Main Menu ═")) << tmux.Capture();
    Quit(tmux, "n");
}

// ---- Quitting ----------------------------------------------------------------------------

TEST(UserTasks, QuitWithoutBackupLeavesTheFilesAsTheyWere) {
    const std::vector<Person> people{{.name = "Bertie Wooster"}, {.name = "Reginald Jeeves"}};
    TempDir dir;
    WriteDatabase(dir, people);
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 2, 0)) << tmux.Capture();

    tmux.SendKeys({"F3"});
    ASSERT_TRUE(tmux.WaitFor(" New Record ")) << tmux.Capture();
    tmux.SendLiteral("Aunt Agatha");
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(WaitForStatus(tmux, 3, 0)) << tmux.Capture();

    // N at the quit question changes nothing.
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(tmux.WaitFor(" Quit Program Now? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({"n"});
    ASSERT_TRUE(WaitUntilGone(tmux, "Quit Program Now?")) << tmux.Capture();
    // The new record stands in slot 2, behind Bertie, who was current when F3 was pressed. That it
    // is still there shows that the program went on with its records unchanged.
    EXPECT_TRUE(WaitForRecord(tmux, 2, {.name = "Aunt Agatha"})) << tmux.Capture();

    Quit(tmux, "n");
    // The third record was in memory alone, so both files must still hold the two records the test
    // wrote.
    EXPECT_EQ(dir.Read("DB/VELT.DTA"), DataFile(people));
    EXPECT_EQ(dir.Read("DB/VELT.inx"), IndexFile(people));
}

TEST(UserTasks, QuitWithBackupWritesTheChangesFirst) {
    const Person bertie{.name = "Bertie Wooster"}, jeeves{.name = "Reginald Jeeves"};
    TempDir dir;
    WriteDatabase(dir, {bertie, jeeves});
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForStatus(tmux, 2, 0)) << tmux.Capture();

    // The first record is current after the start, so Alt-D deletes Bertie and Jeeves remains.
    tmux.SendKeys({"M-d"});
    ASSERT_TRUE(WaitForStatus(tmux, 1, 0)) << tmux.Capture();
    // There is no BackUp before this, so the "y" at the quit question is what has to write the
    // change. The index is checked along with the data, as both must lose the deleted record.
    Quit(tmux, "y");
    EXPECT_EQ(dir.Read("DB/VELT.DTA"), DataFile({jeeves}));
    EXPECT_EQ(dir.Read("DB/VELT.inx"), IndexFile({jeeves}));
}

}  // namespace
