// The export: the ASCII Comma and ASCII Line records byte for byte, the export
// run into each format with its messages, and the export menu's choices.
#include "commands/export_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/menu_tree.h"
#include "model/database_files.h"
#include "model/export_lines.h"
#include "model/record_table.h"
#include "platform/file_faults.h"
#include "platform/program_exit.h"
#include "screens/main_screen.h"
#include "screens/menus.h"
#include "screens/session.h"
#include "support/headless_program.h"
#include "support/program_fixture.h"
#include "support/records.h"
#include "ui/dates.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"
#include "ui/reader_line.h"
#include "ui/screen.h"

namespace velt {
namespace {

using testing_support::HeadlessFixture;
using testing_support::ScreenNow;
using testing_support::TextAt;

std::string Blanks(std::size_t n) {
    return std::string(n, ' ');
}

// Several fields stay unset on purpose, so the tests also see how an empty text and a zero date
// are written.
AddressRecord Smith() {
    AddressRecord r;
    r.Name = "Smith, John";  // a comma of its own, written as it is
    r.Address = "1 Mill Lane";
    r.City = "Leeds";
    r.PostCode = "LS1 1AA";
    r.Telephone = "0113 496 0000";
    r.WeddingAnv = ui::DateToNumber("21/06/80");
    r.RefCode = 7;
    r.Information = "x";
    return r;
}

TEST(ExportLines, CommaLineHoldsElevenFixedWidthFields) {
    std::string line;
    WriteCommaLine(line, Smith());
    // The widths are five columns of 40, then 10, 20, 8, 8, 3 and 100, with ten commas between
    // them. The unset birthdate becomes eight blanks and the reference 7 is set to the right as "
    // 7". As the comma inside the name is not quoted, a reader has to split the line by width.
    EXPECT_EQ(line, "Smith, John" + Blanks(29) + "," + "1 Mill Lane" + Blanks(29) + "," +
                        Blanks(40) + "," + "Leeds" + Blanks(35) + "," + Blanks(40) + "," +
                        "LS1 1AA" + Blanks(3) + "," + "0113 496 0000" + Blanks(7) + "," +
                        Blanks(8) + "," + "21/06/80" + "," + "  7" + "," + "x" + Blanks(99) +
                        "\r\n");
    // CommaLineWidth leaves out the line end: 349 characters of fields and 10 commas make 359, and
    // the carriage return and line feed bring the string to 361.
    EXPECT_EQ(line.size(), CommaLineWidth + 2);
}

TEST(ExportLines, FieldLinesAreOneFieldALineThenAnEmptyLine) {
    AddressRecord r = Smith();
    // A year of 00 stands for an unknown one, and is written as two blanks after the second slash.
    r.Birthdate = ui::DateToNumber("03/04/00");  // no year
    // The five characters beyond 40 are cut off, so a long value cannot push the later fields out
    // of place.
    r.County = std::string(45, 'C');             // longer than its column
    std::string lines;
    WriteFieldLines(lines, r);
    EXPECT_EQ(lines, "Smith, John" + Blanks(29) + "\r\n" +       //
                         "1 Mill Lane" + Blanks(29) + "\r\n" +   //
                         Blanks(40) + "\r\n" +                   //
                         "Leeds" + Blanks(35) + "\r\n" +         //
                         std::string(40, 'C') + "\r\n" +         //
                         "LS1 1AA" + Blanks(3) + "\r\n" +        //
                         "0113 496 0000" + Blanks(7) + "\r\n" +  //
                         "03/04/  \r\n" +                        //
                         "21/06/80\r\n" +                        //
                         "  7\r\n" +                             //
                         "x" + Blanks(99) + "\r\n" +             //
                         "\r\n");
}

// Export runs are fed from queued keys and judged by files, messages and alert sounds. The members
// are built in the order declared: the session needs the machine inside h, and tk refers into the
// session.
class ExportCommandTest : public ::testing::Test, protected testing_support::ScreensAtKeys {
  protected:
    // The reader and the menu engine are initialised before BuildMenus creates the menus in the
    // same toolkit; the main screen is drawn before watching starts, so captures begin from a
    // complete screen.
    void SetUp() override {
        ui::Init_Reader(tk);
        ui::Init_Menus(tk);
        BuildMenus(tk, session.menus);
        // Picks made in a menu reach the program's own handler with this session, so the menu
        // tests run the real choices.
        ui::Assign_Despatcher(
            tk, [this](std::uint16_t& code, int& result) { DespatchPick(session, code, result); });
        // Given a known value here so that a menu test can check that it still holds after the
        // export menu has closed.
        tk.MenuSettings.CloseBeforeAction = true;
        // Injected faults are held outside the fixture, so they are cleared before and after each
        // test; one left over would strike the file calls of another.
        platform::ClearFileFaults();
        DrawMainScreen(tk, session.book, session.view, session.palette, h.machine.memory);
        WatchScreens(tk);
    }
    void TearDown() override { platform::ClearFileFaults(); }

    // Five records, named One to Five; `tagged` lists the slots tagged.
    void FiveRecords(std::vector<int> tagged = {}) {
        // RecordTable counts slots from 1, so "One" is in slot 1 with reference 100 and "Five" in
        // slot 5 with reference 104.
        const char* names[] = {"One", "Two", "Three", "Four", "Five"};
        for (int i = 0; i < 5; ++i) {
            AddressRecord r = Smith();
            r.Name = names[i];
            r.RefCode = static_cast<std::uint16_t>(100 + i);
            testing_support::AddRecord(session.book, r);
        }
        for (int slot : tagged) {
            // The flag on the record and the count in the book are separate and have to be changed
            // together.
            session.book.RecordTable[slot]->Tagged = 1;
            ++session.book.TaggedCount;
        }
    }

    // Runs the export with the name typed and Enter, then the keys given.
    void Export(const std::string& name, std::initializer_list<ui::KeyCode> more = {}) {
        // The whole input is queued before RunExport starts, since the run takes its keys from
        // that queue; a message that waits for a key needs one in `more`.
        h.Type(name);
        h.Key(ui::key::Enter);
        h.Keys(more);
        RunExport(session);
    }

    // Counts the sounds marked as alerts, whatever their tones.
    int Beeps() const {
        int n = 0;
        for (const auto& s : h.machine.speaker.sounds) n += s.alert ? 1 : 0;
        return n;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(h.dir.Path())) {
            names.push_back(e.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted to be comparable; by byte value,
        // capitals come before small letters.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A key still queued after a run means that an expected message or prompt did not read it.
    bool KeysLeft() const { return !h.machine.keyboard.events.empty(); }

    HeadlessFixture h;
    velt::Session session{h.machine.machine};
    ui::Toolkit& tk = session.toolkit;
};

TEST_F(ExportCommandTest, AsciiFormatsWriteTheRecordsInTableOrder) {
    // Slots 2 and 5 are apart from each other, so writing the first two records or a continuous
    // range would not pass for the tagged ones.
    FiveRecords({2, 5});
    struct Case {
        // Scope 1 is all records and 2 the tagged ones; format 1 is comma lines and 2 field lines.
        int scope, format;
        std::vector<int> slots;
    } cases[] = {
        {1, 1, {1, 2, 3, 4, 5}},
        {2, 1, {2, 5}},
        {1, 2, {1, 2, 3, 4, 5}},
        {2, 2, {2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scope " + std::to_string(c.scope) + " format " + std::to_string(c.format));
        session.exportChoice.ExportScope = c.scope;
        session.exportChoice.ExportFormat = c.format;
        // Five records take under 2,000 bytes in either format, so 20,000 old bytes would show at
        // the end if the file were not emptied first.
        h.dir.Write("OUT.TXT", std::string(20000, 'o'));
        Export("out.txt");

        std::string expected;
        for (int slot : c.slots) {
            // The expected bytes come from the same writers as the export; their exact layout is
            // pinned by the ExportLines tests, and here the choice and order of records count.
            if (c.format == 1) {
                WriteCommaLine(expected, *session.book.RecordTable[slot]);
            } else {
                WriteFieldLines(expected, *session.book.RecordTable[slot]);
            }
        }
        EXPECT_EQ(h.dir.Read("OUT.TXT"), expected);
    }
    // The name was typed in small letters, yet the existing OUT.TXT was used and no second file
    // appeared.
    EXPECT_EQ(Files(), std::vector<std::string>{"OUT.TXT"});
    EXPECT_TRUE(h.machine.speaker.sounds.empty());  // no tone when it is done
    // Exporting leaves the tags alone, so the same selection can be exported again.
    EXPECT_EQ(session.book.RecordTable[2]->Tagged, 1);
    EXPECT_EQ(session.book.TaggedCount, 2);
}

TEST_F(ExportCommandTest, PcFilePairOfTheTaggedRecordsNumbersThemFromOne) {
    FiveRecords({2, 5});
    session.exportChoice.ExportScope = 2;
    session.exportChoice.ExportFormat = 3;
    Export("ADDR");

    std::string data, index;
    WriteDataLine(data, *session.book.RecordTable[2]);
    WriteDataLine(data, *session.book.RecordTable[5]);  // and no end line
    // One closing byte per record and nothing after the last; an end line would make the file
    // longer than this.
    ASSERT_EQ(data.size(), 2 * (DataLineWidth + 1));
    EXPECT_EQ(h.dir.Read("ADDR.DTA"), data);

    std::string inx = h.dir.Read("ADDR.INX");
    ASSERT_EQ(inx.size(), 2 * IndexEntrySize);
    // An index entry is 24 bytes: the name starts it at 0 and 24, and the record number fills its
    // last two bytes at 22 and 46.
    EXPECT_EQ(inx.substr(0, 2), "Tw");
    EXPECT_EQ(inx.substr(24, 2), "Fi");
    // The number is stored low byte first, so 1 is 01 00. The explicit length of 2 keeps the zero
    // byte, which would otherwise end the literal.
    EXPECT_EQ(inx.substr(22, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(inx.substr(46, 2), std::string("\x02\x00", 2));
    // Slots 2 and 5 are numbered 1 and 2, because the number has to point at the place in the new
    // data file and not in the table.
    WriteIndexEntry(index, *session.book.RecordTable[2], 1);
    WriteIndexEntry(index, *session.book.RecordTable[5], 2);
    EXPECT_EQ(inx, index);

    // The name as typed was created first, and stays beside the pair, empty.
    EXPECT_EQ(h.dir.Read("ADDR"), "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"ADDR", "ADDR.DTA", "ADDR.INX"}));
}

TEST_F(ExportCommandTest, PcFileNameWithAnExtensionIsRefused) {
    FiveRecords();
    session.exportChoice.ExportFormat = 3;
    // A bare point at the end counts as an extension too, even with nothing behind it.
    for (const char* name : {"ADDR.TXT", "ADDR."}) {
        SCOPED_TRACE(name);
        shown.clear();
        Export(name, {'x'});
        EXPECT_TRUE(Shown(21, 12, " No File extension for PC FILE filename. "));
        EXPECT_FALSE(KeysLeft());
    }
    // The typed name is created before the extension is looked at, so the refusal leaves an empty
    // file behind.
    EXPECT_EQ(h.dir.Read("ADDR.TXT"), "");
    EXPECT_EQ(Files(), (std::vector<std::string>{"ADDR.", "ADDR.TXT"}));
    EXPECT_EQ(Beeps(), 2);
}

TEST_F(ExportCommandTest, NothingTaggedLeavesEmptyFiles) {
    FiveRecords();
    // The old pair has small letters and some content, to show that both files are found by a name
    // in capitals and emptied.
    h.dir.Write("addr.dta", "an old pair");
    h.dir.Write("addr.inx", "an old pair");
    session.exportChoice.ExportScope = 2;
    for (int format : {1, 2, 3}) {
        SCOPED_TRACE(format);
        session.exportChoice.ExportFormat = format;
        shown.clear();
        // Formats 1 and 2 give T1.TXT and T2.TXT; format 3 needs a name without an extension. The
        // 'x' answers the message.
        Export(format == 3 ? "ADDR" : "T" + std::to_string(format) + ".TXT", {'x'});
        EXPECT_TRUE(Shown(32, 12, " No Tagged Files. "));
        EXPECT_FALSE(KeysLeft());
    }
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"ADDR", "T1.TXT", "T2.TXT", "addr.dta", "addr.inx"}));
    // The files are opened for the export before the lack of tagged records is reported, so the
    // old pair ends up empty like the new files.
    for (const std::string& name : Files()) EXPECT_EQ(h.dir.Read(name), "") << name;
    EXPECT_EQ(Beeps(), 3);
}

TEST_F(ExportCommandTest, NoUsableNameWritesNothing) {
    FiveRecords();
    // A directory cannot be opened as an output file, so its name fails at the prompt, with
    // another message than an empty name gets.
    std::filesystem::create_directory(h.dir / "SUB");
    Export("", {'x'});
    EXPECT_TRUE(Shown(34, 12, " No Filename. "));
    Export("SUB", {'x'});
    EXPECT_TRUE(Shown(30, 12, " Error with filename "));

    // The name passed the prompt's test, but cannot be created a moment later.
    platform::InjectFileFault(platform::FileStep::Create, 2, EACCES);
    Export("GONE.TXT", {'x'});
    EXPECT_TRUE(Shown(30, 12, " Incorrect Filename. "));

    EXPECT_EQ(Beeps(), 3);
    EXPECT_FALSE(KeysLeft());
}

// The open database's own files, VELT.CFG and VELT.HLP, by any spelling or
// through a link, are never emptied by an export, nor is a FIFO waited on;
// a PC-File+ pair of the database's own name is refused the same way.
TEST_F(ExportCommandTest, TheProgramsOwnFilesAndFifosAreRefusedAsNames) {
    FiveRecords();
    std::filesystem::create_directory(h.dir / "DB");
    const std::map<std::string, std::string> own = {{"DB/VELT.DTA", "the data"},
                                                    {"DB/VELT.inx", "the index"},
                                                    {"VELT.CFG", "the configuration"},
                                                    {"VELT.HLP", "the help"}};
    for (const auto& [name, bytes] : own) h.dir.Write(name, bytes);
    // The target is relative to the link, so LINK.TXT leads to the data file inside DB under a
    // name that gives no hint of it.
    std::filesystem::create_symlink("DB/VELT.DTA", h.dir / "LINK.TXT");
    // Opening a FIFO for writing normally blocks until a reader appears, so an export that tried
    // would hang the test.
    ASSERT_EQ(mkfifo((h.dir / "PIPE").c_str(), 0644), 0);
    for (int format : {1, 3}) {
        session.exportChoice.ExportFormat = format;
        // Format 3 adds the extensions itself, so the name without one is enough to hit the
        // database's own pair.
        const std::vector<std::string> names =
            format == 1 ? std::vector<std::string>{"DB\\VELT.DTA", "db\\velt.inx", "VELT.CFG",
                                                   "velt.hlp",     "LINK.TXT",     "PIPE"}
                        : std::vector<std::string>{"DB\\VELT", "db\\velt"};
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            shown.clear();
            Export(name, {'x'});
            EXPECT_TRUE(Shown(30, 12, " Error with filename "));
            EXPECT_FALSE(KeysLeft());
        }
    }
    // Whole contents are compared, since merely testing a name by creating the file would already
    // have emptied it.
    for (const auto& [name, bytes] : own) EXPECT_EQ(h.dir.Read(name), bytes) << name;
}

// An access error on the typed name gives a message and the program goes on; an error on the later
// files of the pair, or while writing, leaves RunExport as a ProgramExit.
TEST_F(ExportCommandTest, FileFailuresOnceWritingEndTheProgram) {
    FiveRecords();
    struct Case {
        int format;
        platform::FileStep step;
        int nth;  // counted from the prompt's own test of the name
        int error;
        int code;
        const char* file;
    } cases[] = {
        {3, platform::FileStep::Create, 3, EACCES, platform::ioerror::AccessDenied, "ADDR.INX"},
        {3, platform::FileStep::Write, 4, ENOSPC, platform::ioerror::DiskWriteError, "ADDR.DTA"},
        {1, platform::FileStep::Write, 3, ENOSPC, platform::ioerror::DiskWriteError, "ADDR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        session.exportChoice.ExportFormat = c.format;
        // Clearing first drops what the previous case left, so nth counts from the start of this
        // export.
        platform::ClearFileFaults();
        platform::InjectFileFault(c.step, c.nth, c.error);
        try {
            Export("ADDR");
            // Reached only when nothing was thrown, which would otherwise let the case pass in
            // silence.
            ADD_FAILURE() << "the export went on";
        } catch (const platform::ProgramExit& e) {
            EXPECT_EQ(e.code, c.code);
            ASSERT_EQ(e.lines.size(), 1u);
            // The exit carries a single line, and it has to name the file that failed: for the
            // pair that is ADDR.INX or ADDR.DTA, not the name as typed.
            EXPECT_NE(e.lines[0].find(c.file), std::string::npos) << e.lines[0];
        }
    }
}

TEST_F(ExportCommandTest, ChoiceTextsCarryTheCheckMark) {
    FiveRecords();  // the picks act only while records exist
    // Reads the texts from the menus at every call, so the same helper shows the marks before and
    // after a pick.
    auto texts = [this] {
        std::vector<std::string> t;
        for (int n = 1; n <= 2; ++n) {
            t.push_back(ui::Menu_Pick(session.menus.ExportDataMenu, n)->Text);
        }
        for (int n = 1; n <= 3; ++n) {
            t.push_back(ui::Menu_Pick(session.menus.FileFormatMenu, n)->Text);
        }
        return t;
    };
    SetExportChoiceTexts(tk, session.menus, session.exportChoice);
    // Byte FB is the check mark in code page 437. Scope and format are separate groups, so one
    // mark shows in each.
    EXPECT_EQ(texts(), (std::vector<std::string>{"All Records    \xFB", "Tagged Records  ",
                                                 "ASCII C      \xFB", "ASCII L        ",
                                                 "PC FILE+ 3.0   "}));
    // Picks 104 and 105 set the scope to all or tagged; 107 and 108 set the format to 2 or 3. They
    // return RedrawMenu so that the open menu shows the moved mark.
    EXPECT_EQ(testing_support::ChoosePick(session, 105), ui::MenuResult::RedrawMenu);
    EXPECT_EQ(testing_support::ChoosePick(session, 108), ui::MenuResult::RedrawMenu);
    EXPECT_EQ(session.exportChoice.ExportScope, 2);
    EXPECT_EQ(session.exportChoice.ExportFormat, 3);
    EXPECT_EQ(texts(), (std::vector<std::string>{"All Records     ", "Tagged Records \xFB",
                                                 "ASCII C        ", "ASCII L        ",
                                                 "PC FILE+ 3.0 \xFB"}));
    EXPECT_EQ(testing_support::ChoosePick(session, 107), ui::MenuResult::RedrawMenu);
    EXPECT_EQ(testing_support::ChoosePick(session, 104), ui::MenuResult::RedrawMenu);
    EXPECT_EQ(texts(), (std::vector<std::string>{"All Records    \xFB", "Tagged Records  ",
                                                 "ASCII C        ", "ASCII L      \xFB",
                                                 "PC FILE+ 3.0   "}));
}

TEST_F(ExportCommandTest, ChoicesMadeInTheMenuAreKeptForTheNextExport) {
    using namespace ui::key;
    FiveRecords({4});
    // Export Data > Tagged Records, back; File Format > ASCII Line, back; leave.
    h.Keys({Enter, Down, Enter, Escape, Down, Enter, Down, Enter, Escape, Escape});
    OpenExportMenu(session);
    EXPECT_EQ(session.exportChoice.ExportScope, 2);
    EXPECT_EQ(session.exportChoice.ExportFormat, 2);
    // The submenus stay open while choices are made, yet the setting given in SetUp must hold
    // again for the other menus.
    EXPECT_TRUE(tk.MenuSettings.CloseBeforeAction);
    EXPECT_FALSE(KeysLeft());
    // The submenus stayed open with the moved marks: the Data box from
    // (16, 2), the File Format box from (16, 3).
    EXPECT_TRUE(Shown(18, 4, "Tagged Records \xFB"));
    // The old choice lost its mark on the same screen, so the mark moved rather than being added.
    EXPECT_TRUE(Shown(18, 3, "All Records     "));
    EXPECT_TRUE(Shown(18, 5, "ASCII L      \xFB"));
    // With the menu closed, its title no longer stands in the top left corner of the screen.
    EXPECT_EQ(TextAt(ScreenNow(h.machine.machine.screen), 1, 1, 17).find("Export"),
              std::string::npos);

    // Opened again, the menu shows the kept choices, and Do Export uses them.
    shown.clear();
    // Enter and Escape open and leave the Data box just to capture it; two Downs then reach Do
    // Export.
    h.Keys({Enter, Escape, Down, Down, Enter});
    h.Type("KEPT.TXT");
    h.Keys({Enter, Escape});
    OpenExportMenu(session);
    EXPECT_TRUE(Shown(18, 4, "Tagged Records \xFB"));
    std::string expected;
    // Slot 4 is the tagged one, so this single record in field lines proves that scope and format
    // were both kept.
    WriteFieldLines(expected, *session.book.RecordTable[4]);
    EXPECT_EQ(h.dir.Read("KEPT.TXT"), expected);
    EXPECT_FALSE(KeysLeft());

    // A new run of the program starts from All Records and ASCII Comma.
    const Session fresh{h.machine.machine};
    // The new session shares the machine with the old one, so a choice stored on the machine would
    // show up here.
    EXPECT_EQ(fresh.exportChoice.ExportScope, 1);
    EXPECT_EQ(fresh.exportChoice.ExportFormat, 1);
}

// The whole program: Alt-X on the main screen, the PC-File+ format chosen in
// its menu, and the pair loaded as the database of the next run, which starts
// again from the first choices.
TEST(ExportProgram, PairWrittenFromTheMenuLoadsAsADatabase) {
    using namespace ui::key;
    testing_support::ProgramFixture program;
    std::string data, index;
    // The names are not in alphabetical order, so comparing with the data as first written also
    // shows that neither the export nor the loading sorts the records.
    const char* names[] = {"Carol Cox", "Adam Ash", "Beth Bell"};
    for (int i = 0; i < 3; ++i) {
        AddressRecord r = Smith();
        r.Name = names[i];
        r.RefCode = static_cast<std::uint16_t>(i + 7);
        WriteDataLine(data, r);
        WriteIndexEntry(index, r, static_cast<std::uint16_t>(i + 1));
    }
    // The starting database gets an end line, while `data` stays without one to serve as the
    // expected export.
    std::string database = data;
    WriteEndLine(database);
    program.dir.Write("DB/VELT.DTA", database);
    program.dir.Write("DB/VELT.inx", index);

    // File Format > PC FILE+ 3.0, back, Do Export to DB\ADDR, leave the menu.
    program.Keys({AltX, Down, Enter, Down, Down, Enter, Escape, Down, Enter});
    program.Type("DB\\ADDR");
    program.Keys({Enter, Escape});
    testing_support::ProgramOutcome first = program.Run();
    ASSERT_FALSE(first.ended) << (first.lines.empty() ? "" : first.lines[0]);
    // An empty queue shows that the menu, the prompt and the main screen took the keys as planned.
    EXPECT_FALSE(program.machine.keyboard.Waiting());
    EXPECT_EQ(program.session().exportChoice.ExportFormat, 3);
    EXPECT_EQ(program.dir.Read("DB/ADDR.DTA"), data);
    EXPECT_EQ(program.dir.Read("DB/ADDR.INX"), index);
    EXPECT_EQ(program.dir.Read("DB/ADDR"), "");

    // /N:ADDR makes the exported pair the database of this run; both files are still in the DB
    // folder.
    testing_support::ProgramOutcome second = program.Run({"/N:ADDR"});
    ASSERT_FALSE(second.ended) << (second.lines.empty() ? "" : second.lines[0]);
    // The export writes no end line, so the loader keeps the last line as a
    // record: every exported record comes back.
    const AddressBook& book = program.session().book;
    // Stops the test on a wrong count, before the loop below follows pointers out of the table.
    ASSERT_EQ(book.RecordCount, 3);
    std::string loaded;
    for (int slot = 1; slot <= book.RecordCount; ++slot)
        WriteDataLine(loaded, *book.RecordTable[slot]);
    // Writing the loaded records out again compares every stored field at once, byte for byte,
    // with the original lines.
    EXPECT_EQ(loaded, data);
    EXPECT_EQ(program.session().exportChoice.ExportScope, 1);
    EXPECT_EQ(program.session().exportChoice.ExportFormat, 1);
}

}  // namespace
}  // namespace velt
