// Printing headless: the current record to the printer, the tagged or all
// records to the printer or a print file, with every question and message.
#include "commands/print_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/colours.h"
#include "model/database_files.h"
#include "model/record_blocks.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/file_faults.h"
#include "platform/program_exit.h"
#include "screens/main_screen.h"
#include "screens/session.h"
#include "support/headless_program.h"
#include "support/program_fixture.h"
#include "support/records.h"
#include "ui/dates.h"
#include "ui/keyboard.h"
#include "ui/reader_line.h"
#include "ui/screen.h"

namespace velt {
namespace {

using testing_support::ChoosePick;
using testing_support::HeadlessFixture;
using testing_support::ScreenNow;
using testing_support::TextAt;

// A printer whose readiness can change from one question to the next, and
// which remembers what the screen showed while it was written to.
class WatchedPrinter : public platform::BufferPrinter {
  public:
    // The screen is kept as a pointer, not owned, which also keeps the class assignable; tests
    // replace the printer by assignment to start afresh.
    explicit WatchedPrinter(const platform::Screen& screen) : screen_(&screen) {}
    // Scripted answers are used up first, one for each question; once they are gone the plain
    // ready flag decides.
    bool Ready() override {
        if (answers.empty()) return ready;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int Write(std::string_view bytes) override {
        // The picture is taken before the bytes are passed on, so it shows the screen during the
        // write even if that write fails.
        screens.push_back(ScreenNow(*screen_));
        return BufferPrinter::Write(bytes);
    }
    std::deque<bool> answers;
    std::vector<std::string> screens;

  private:
    const platform::Screen* screen_;
};

// Only the name and the reference code vary, so the printed blocks of two test records differ in
// just those fields.
AddressRecord Person(std::string name, std::uint16_t ref) {
    AddressRecord r;
    r.Name = std::move(name);
    r.Address = "1 Mill Lane";
    r.City = "Leeds";
    r.Telephone = "0113 496 0000";
    r.Birthdate = ui::DateToNumber("01/02/60");
    r.RefCode = ref;
    return r;
}

class PrintCommandTest : public ::testing::Test, protected testing_support::ScreensAtKeys {
  protected:
    // The fault list is reached through free functions and outlives a fixture, so it is cleared
    // both here and in TearDown; a fault left by one test would otherwise strike in the next.
    void SetUp() override {
        ResetRecordTable(session.book);
        SetLayout(session.view, 1);
        ui::Init_Reader(tk);
        platform::ClearFileFaults();
        // The machine holds the address of this member, so a test that assigns a new
        // WatchedPrinter to it keeps the printer connected.
        h.machine.machine.printer = &printer;
        WatchScreens(tk);
    }
    void TearDown() override { platform::ClearFileFaults(); }

    void Add(AddressRecord r, bool tagged = false) {
        // The flag argument overrides whatever Tagged value the record came with.
        r.Tagged = tagged ? 1 : 0;
        testing_support::AddRecord(session.book, r);
    }
    // Anne, Bob and Cleo, Bob tagged.
    void ThreeRecords() {
        Add(Person("Anne Archer", 7));
        Add(Person("Bob Baker", 42), true);
        Add(Person("Cleo Cole", 1234));
    }

    // The expected bytes come from the same RecordBlock function and the current layout, so these
    // tests check which records are sent and in what order, not the form of a block. Slots count
    // from 1.
    std::string Block(int slot) {
        return RecordBlock(*session.book.RecordTable[slot], session.view.Layout);
    }

    // Counts alert sounds since the list was last cleared; a test that does not clear it between
    // steps compares running totals.
    int Beeps() const {
        int n = 0;
        for (const auto& s : h.machine.speaker.sounds) n += s.alert ? 1 : 0;
        return n;
    }
    int DoneTones() const {
        int n = 0;
        for (const auto& s : h.machine.speaker.sounds) {
            // A finished run is known by a sound that is no alert and whose first tone is 800 Hz.
            // The test for an empty tone list must come before the look at its first entry.
            n += !s.alert && !s.tones.empty() && s.tones[0].hz == 800 ? 1 : 0;
        }
        return n;
    }
    bool KeysLeft() const { return !h.machine.keyboard.events.empty(); }

    // The session is built on the machine in h and the printer on its screen, so h has to be
    // declared first.
    HeadlessFixture h;
    velt::Session session{h.machine.machine};
    ui::Toolkit& tk = session.toolkit;
    WatchedPrinter printer{h.machine.machine.screen};
};

TEST_F(PrintCommandTest, CurrentRecordGoesStraightToThePrinter) {
    // Both ways of printing the current record must behave alike when the printer is ready, so
    // they share one set of checks.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Alt-P", [this] { PrintCurrentNow(session); }},
        {"pick 14", [this] { ChoosePick(session, 14); }},
    };
    for (const auto& [way, print] : ways) {
        for (int layout : {1, 2, 4}) {
            SCOPED_TRACE(std::string(way) + " in layout " + std::to_string(layout));
            ResetRecordTable(session.book);
            ThreeRecords();
            session.book.CurrentIndex = 2;
            SetLayout(session.view, layout);
            // A fresh printer has no bytes and no runs, so each round is judged by itself.
            printer = WatchedPrinter(h.machine.machine.screen);
            h.machine.speaker.sounds.clear();
            std::string before = ScreenNow(h.machine.machine.screen);

            print();

            // Slot 2 is Bob, the current record; the other two must not appear.
            EXPECT_EQ(printer.Bytes(), Block(2));  // no heading, whatever the layout
            EXPECT_EQ(printer.runs, 1);
            EXPECT_TRUE(h.machine.speaker.sounds.empty());
            EXPECT_EQ(ScreenNow(h.machine.machine.screen), before);
            EXPECT_EQ(session.book.CurrentIndex, 2);
            // Printing leaves Bob's tag as it was.
            EXPECT_EQ(session.book.RecordTable[2]->Tagged, 1);
        }
    }
}

TEST_F(PrintCommandTest, CurrentRecordWithThePrinterNotReady) {
    ThreeRecords();
    printer.ready = false;

    h.Key('x');
    // The two ways differ when the printer is not ready: this one shows a short message without a
    // sound, while pick 14 shows a longer one with a beep. The queued 'x' closes the message.
    PrintCurrentNow(session);
    EXPECT_TRUE(Shown(32, 12, " Printer Not Ready. "));
    EXPECT_EQ(Beeps(), 0);

    // Without this an earlier picture could satisfy the next check.
    shown.clear();
    h.Key('x');
    ChoosePick(session, 14);
    EXPECT_TRUE(Shown(22, 12, " Printer Is Not Ready. Press Any Key "));
    EXPECT_EQ(Beeps(), 1);

    EXPECT_EQ(printer.Bytes(), "");
    EXPECT_EQ(printer.runs, 0);
    EXPECT_FALSE(KeysLeft());
}

TEST_F(PrintCommandTest, ListRunsToThePrinterStartWithTheHeading) {
    struct Case {
        std::uint16_t code;
        int layout;
        // The slots expected in print: pick 12 takes all three records and pick 13 the tagged one,
        // so its output is the heading and Bob's block.
        std::vector<int> slots;
    } cases[] = {
        {12, 1, {1, 2, 3}},
        {12, 2, {1, 2, 3}},
        {13, 1, {2}},
        {13, 2, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pick " + std::to_string(c.code) + " in layout " + std::to_string(c.layout));
        ResetRecordTable(session.book);
        ThreeRecords();
        SetLayout(session.view, c.layout);
        printer = WatchedPrinter(h.machine.machine.screen);
        h.machine.speaker.sounds.clear();
        shown.clear();

        h.Key('P');
        ChoosePick(session, c.code);

        std::string expected = HeadingLine(c.layout);
        for (int slot : c.slots) expected += Block(slot);
        EXPECT_EQ(printer.Bytes(), expected);
        // All records of a list go out as one print job, not one job each.
        EXPECT_EQ(printer.runs, 1);
        EXPECT_TRUE(Shown(24, 12, " Dump to Printer of File ? [P/F] "));
        ASSERT_FALSE(printer.screens.empty());
        // The waiting window must be up by the first write, and the check of the final screen
        // shows that it was taken down again.
        EXPECT_EQ(TextAt(printer.screens.front(), 29, 11, 22), "Please Wait. Printing.");
        EXPECT_EQ(DoneTones(), 1);
        EXPECT_EQ(ScreenNow(h.machine.machine.screen).find("Please Wait"), std::string::npos);
    }
}

TEST_F(PrintCommandTest, PrinterOrFileAsksAgainUntilPOrF) {
    ThreeRecords();
    // Escape, 'x' and Enter are each refused and the question is put again, then a lower-case 'p'
    // is accepted: four keys, four showings.
    h.Keys({ui::key::Escape, 'x', ui::key::Enter, 'p'});
    ChoosePick(session, 12);

    int asked = 0;
    for (const std::string& s : shown) {
        asked += TextAt(s, 24, 12, 33) == " Dump to Printer of File ? [P/F] " ? 1 : 0;
    }
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(printer.Bytes(), HeadingLine(1) + Block(1) + Block(2) + Block(3));
    EXPECT_FALSE(KeysLeft());
}

TEST_F(PrintCommandTest, PrinterNotReadyForAListRun) {
    ThreeRecords();

    // Not ready when P is answered.
    printer.ready = false;
    // 'P' answers the question and 'x' closes the message that follows.
    h.Keys({'P', 'x'});
    ChoosePick(session, 12);
    EXPECT_TRUE(Shown(22, 12, " Printer Is Not Ready. Press Any Key "));
    EXPECT_EQ(Beeps(), 1);

    // Ready at the answer, gone by the time the job asks again: no beep.
    shown.clear();
    printer.ready = true;
    // The first answer serves the check made when P is pressed, the second the check made as the
    // job starts, so the printer seems to vanish in between.
    printer.answers = {true, false};
    h.Keys({'P', 'x'});
    ChoosePick(session, 12);
    EXPECT_TRUE(Shown(32, 12, " Printer Not Ready. "));
    // The total is still the 1 from the first half: this message came without a beep.
    EXPECT_EQ(Beeps(), 1);

    EXPECT_EQ(printer.Bytes(), "");
    EXPECT_EQ(printer.runs, 0);
    EXPECT_EQ(DoneTones(), 0);
    EXPECT_FALSE(KeysLeft());
}

TEST_F(PrintCommandTest, TaggedRunWithNothingTagged) {
    Add(Person("Anne Archer", 7));
    Add(Person("Bob Baker", 42));
    // An old file under the same name in another case shows whether the run reuses it or makes a
    // second one.
    h.dir.Write("OUT.TXT", "an old print-out\r\n");

    h.Keys({'P', 'x'});
    ChoosePick(session, 13);
    EXPECT_TRUE(Shown(31, 12, " No Tagged Records "));
    EXPECT_EQ(printer.Bytes(), "");

    shown.clear();
    h.Key('f');
    h.Type("out.txt");
    h.Keys({ui::key::Enter, 'x'});
    ChoosePick(session, 13);
    EXPECT_TRUE(Shown(31, 12, " No Tagged Records "));
    // The old file of that name, found whatever its case, is left empty.
    EXPECT_EQ(h.dir.Read("OUT.TXT"), "");
    EXPECT_FALSE(std::filesystem::exists(h.dir / "out.txt"));
    // One beep for the printer run and one for the file run, as the sounds are not cleared in
    // between.
    EXPECT_EQ(Beeps(), 2);
    EXPECT_EQ(DoneTones(), 0);
    EXPECT_FALSE(KeysLeft());
}

TEST_F(PrintCommandTest, ListRunsToAFileWriteTheSameBytes) {
    ThreeRecords();
    // The old content must be replaced as a whole: any 'z' left over would break the comparison.
    // Later rounds write over the longer output of earlier ones too, such as pick 13 with one
    // record after pick 12 with three.
    h.dir.Write("LIST.PRN", std::string(5000, 'z'));
    for (std::uint16_t code : {12, 13}) {
        for (int layout : {1, 2, 3, 4}) {
            SCOPED_TRACE("pick " + std::to_string(code) + " in layout " + std::to_string(layout));
            SetLayout(session.view, layout);
            h.machine.speaker.sounds.clear();
            h.Key('F');
            h.Type("LIST.PRN");
            h.Key(ui::key::Enter);
            ChoosePick(session, code);

            std::string expected = HeadingLine(layout);
            for (int slot = 1; slot <= 3; ++slot) {
                // Pick 12 takes every slot; pick 13 takes slot 2 alone, where Bob is tagged.
                if (code == 12 || slot == 2) expected += Block(slot);
            }
            EXPECT_EQ(h.dir.Read("LIST.PRN"), expected);
            EXPECT_EQ(DoneTones(), 1);
            EXPECT_EQ(Beeps(), 0);
        }
    }
    EXPECT_EQ(printer.Bytes(), "");
    EXPECT_FALSE(KeysLeft());
}

TEST_F(PrintCommandTest, FileNamesThatGiveNoFile) {
    ThreeRecords();
    std::filesystem::create_directory(h.dir / "SUB");
    struct Case {
        // An empty name and a prompt left with ESC give the same message; a directory and a path
        // through a missing directory give the other.
        const char* typed;  // nullptr: the prompt is left with ESC
        int x;
        const char* message;
    } cases[] = {
        {"", 34, " No Filename. "},
        {nullptr, 34, " No Filename. "},
        {"SUB", 30, " Error with filename "},
        {"NOWHERE\\LIST.PRN", 30, " Error with filename "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "ESC");
        shown.clear();
        h.machine.speaker.sounds.clear();
        h.Key('f');
        if (c.typed) {
            h.Type(c.typed);
            h.Key(ui::key::Enter);
        } else {
            // A name is typed and then abandoned, so the listing at the end also proves that no
            // LOST.PRN was made.
            h.Type("LOST.PRN");
            h.Key(ui::key::Escape);
        }
        h.Key('x');
        ChoosePick(session, 12);
        EXPECT_TRUE(Shown(c.x, 12, c.message));
        EXPECT_EQ(Beeps(), 1);
        EXPECT_EQ(DoneTones(), 0);
        EXPECT_FALSE(KeysLeft());
    }
    // Nothing but the directory made by the test.
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(h.dir.Path())) {
        entries.push_back(e.path().filename().string());
    }
    // Compares the whole listing, so a file left by any of the refused names fails the test.
    EXPECT_EQ(entries, std::vector<std::string>{"SUB"});
    EXPECT_TRUE(std::filesystem::is_empty(h.dir / "SUB"));
}

TEST_F(PrintCommandTest, FileNamePromptIsTheSharedReaderWindow) {
    ThreeRecords();
    h.Key('f');
    h.Type("A.PRN");
    h.Key(ui::key::Enter);
    ChoosePick(session, 12);
    // The last key of the name, with the prompt on the screen.
    ASSERT_GE(shown.size(), 2u);
    // The last picture was taken as Enter was read, with the name complete but the prompt still
    // open. The label takes the 17 columns 12 to 28, so the name begins at 29.
    const std::string& prompt = shown.back();
    EXPECT_EQ(TextAt(prompt, 12, 11, 17), "Path & Filename :");
    EXPECT_EQ(TextAt(prompt, 29, 11, 5), "A.PRN");
    EXPECT_EQ(ui::GetViewport(tk).x1, 3);
    EXPECT_EQ(ui::GetViewport(tk).y2, 21);
}

TEST_F(PrintCommandTest, WriteFailuresEndTheProgram) {
    ThreeRecords();

    // The printer goes away in the middle of a run.
    printer.failWrites = true;
    h.Key('p');
    // The readiness check passes and the write itself fails, which ends the program instead of
    // showing a message that a key could close.
    try {
        ChoosePick(session, 12);
        ADD_FAILURE() << "the run went on";
    } catch (const platform::ProgramExit& e) {
        EXPECT_EQ(e.code, platform::ioerror::DiskWriteError);
        ASSERT_EQ(e.lines.size(), 1u);
        EXPECT_EQ(e.lines[0], "Runtime error 101: " + platform::IoErrorText(101) +
                                  " while writing to the printer");
    }

    // The disk fills while the print file is written; the window is still up.
    h.Key('f');
    h.Type("FULL.PRN");
    h.Key(ui::key::Enter);
    // The first write is the empty file by which the name is tested.
    platform::InjectFileFault(platform::FileStep::Write, 2, ENOSPC);
    // The fault hits the second write, so the name is accepted first and the failure falls in the
    // printing itself.
    try {
        ChoosePick(session, 12);
        ADD_FAILURE() << "the run went on";
    } catch (const platform::ProgramExit& e) {
        // A full disk is reported with the same code as the failed printer; the line of text tells
        // them apart by naming the file.
        EXPECT_EQ(e.code, platform::ioerror::DiskWriteError);
        ASSERT_EQ(e.lines.size(), 1u);
        EXPECT_NE(e.lines[0].find("FULL.PRN"), std::string::npos) << e.lines[0];
        EXPECT_EQ(TextAt(ScreenNow(h.machine.machine.screen), 26, 11, 29),
                  "Please Wait. Writing to File ");
    }
}

TEST_F(PrintCommandTest, NothingHappensWithAnEmptyDatabase) {
    // No keys are queued and no record exists, so each command has to return without a question, a
    // message or a sound.
    PrintCurrentNow(session);
    for (std::uint16_t code : {12, 13, 14}) ChoosePick(session, code);
    EXPECT_EQ(printer.Bytes(), "");
    EXPECT_TRUE(h.machine.speaker.sounds.empty());
}

// The whole program, started with Format 1: Right twice shows address labels,
// and "All Records" from the Print menu prints labels, without a heading.
TEST(PrintProgram, AllRecordsFollowTheLayoutOnTheScreenNotTheSetting) {
    using namespace ui::key;
    testing_support::ProgramFixture program;
    // With address and city blank, her label shrinks to the name line and the empty line that ends
    // a label, while Anne's has three lines of text.
    AddressRecord blank = Person("Dora Dean", 3);
    blank.Address = blank.City = "";
    // The program loads its records from these two texts: each record adds a data line and an
    // index entry with its number, 1 and 2, and the end line closes the data.
    std::string data, index;
    WriteDataLine(data, Person("Anne Archer", 7));
    WriteIndexEntry(index, Person("Anne Archer", 7), 1);
    WriteDataLine(data, blank);
    WriteIndexEntry(index, blank, 2);
    WriteEndLine(data);
    program.dir.Write("DB/VELT.DTA", data);
    program.dir.Write("DB/VELT.inx", index);

    // Right twice moves the layout from 1 to 3 before F6 opens the menu, and 'f' answers the
    // printer or file question, so the name typed next goes to the prompt.
    program.Keys({Right, Right, F6, Down, Down, Enter, 'f'});
    program.Type("LABELS.TXT");
    program.Key(Enter);
    testing_support::ProgramOutcome outcome = program.Run();
    ASSERT_FALSE(outcome.ended) << (outcome.lines.empty() ? "" : outcome.lines[0]);
    // The saved setting stays at 1 while the view is at 3, so the labels in the file can only come
    // from the layout on the screen.
    EXPECT_EQ(program.session().Settings.Format, 1);
    EXPECT_EQ(program.session().view.Layout, 3);
    EXPECT_FALSE(program.machine.keyboard.Waiting());
    // Loaded texts carry the blanks of their columns: blank address lines
    // are left out all the same.
    EXPECT_EQ(program.dir.Read("LABELS.TXT"),
              "  Anne Archer" + std::string(62, ' ') + "\r\n" + "  1 Mill Lane" +
                  std::string(62, ' ') + "\r\n" + "  Leeds" + std::string(68, ' ') + "\r\n" +
                  "\r\n" + "  Dora Dean" + std::string(64, ' ') + "\r\n\r\n");
}

}  // namespace
}  // namespace velt
