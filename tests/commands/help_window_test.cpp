/*
 * Drives the help window through real key reads on a headless machine and checks what it draws,
 * when it opens and how it fails. The fixture calls ShowHelp from the toolkit's key hook, so a
 * test queues keys in StagedKeyboard and calls ReadKey or ShowMessage, and F1 opens the window on
 * the way. At a blocking wait the keyboard calls back and the fixture stores the screen and the
 * idle count: entry 0 is the caller's wait, entry 1 the first wait inside the window. SetUp leaves
 * help closed, so a test opens its help file before it presses F1.
 */
#include "commands/help_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/colours.h"
#include "model/help_context.h"
#include "model/help_file.h"
#include "model/record_table.h"
#include "platform/program_exit.h"
#include "screens/session.h"
#include "support/headless_program.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

using testing_support::EventFor;
using testing_support::HeadlessFixture;

namespace {

// Keys that arrive in stages: a stage becomes waiting only when the program
// blocks for a key with nothing waiting, as keys typed while a window is on
// show would. Keys of one stage are typed ahead of each other, so a flush of
// the keyboard drops the rest of a stage but never the next one.
class StagedKeyboard : public platform::Keyboard {
  public:
    // A timeout of zero merely asks, so it returns nothing instead of releasing the next stage;
    // any other timeout counts as blocking and releases one at once. When no stage is left the
    // throw ends a wait that would otherwise last for good.
    std::optional<platform::InputEvent> Poll(int timeoutMs) override {
        if (ready_.empty()) {
            if (timeoutMs == 0) return std::nullopt;
            if (stages_.empty()) throw platform::ScriptExhausted();
            // Runs before the new stage is taken, so the callback sees the screen as it stands
            // while the program waits, not after it has acted on the next key.
            if (onBlock) onBlock();
            ready_ = std::move(stages_.front());
            stages_.pop_front();
        }
        // Taken without a further check, so a stage must hold at least one key.
        platform::InputEvent e = ready_.front();
        ready_.pop_front();
        return e;
    }
    bool Waiting() override { return !ready_.empty(); }
    bool MousePresent() const override { return true; }

    void Stage(std::initializer_list<ui::KeyCode> keys) {
        std::deque<platform::InputEvent> stage;
        for (ui::KeyCode k : keys) stage.push_back(EventFor(k));
        stages_.push_back(std::move(stage));
    }
    bool AllUsed() const { return ready_.empty() && stages_.empty(); }

    // Called once for each stage released; it may stay empty, and it is not called when the script
    // has run out.
    std::function<void()> onBlock;

  private:
    std::deque<std::deque<platform::InputEvent>> stages_;
    std::deque<platform::InputEvent> ready_;
};

// Page k says which page it is on its first and its last line.
std::vector<velt::HelpPage> NumberedPages(int count) {
    std::vector<velt::HelpPage> pages(static_cast<std::size_t>(count));
    for (int k = 1; k <= count; ++k) {
        pages[static_cast<std::size_t>(k - 1)][0] = "Page " + std::to_string(k);
        pages[static_cast<std::size_t>(k - 1)][9] = "Last line of page " + std::to_string(k);
    }
    return pages;
}

// Both end columns count: 31 to 49 gives 19 characters. The cell code is cast to a char, so
// box-drawing codes compare with escapes such as \xCD in the expected text.
std::string Text(const platform::Screen& s, int y, int from, int to) {
    std::string t;
    for (int x = from; x <= to; ++x) t += static_cast<char>(s.at(x, y).ch);
    return t;
}

void ExpectSameScreen(const platform::Screen& now, const platform::Screen& before) {
    EXPECT_TRUE(now.cells == before.cells) << "the screen was not restored";
    EXPECT_TRUE(now.cursor == before.cursor) << "the cursor was not restored";
}

class HelpWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fixture's own keyboard takes the place in the machine before any key is read;
        // without this the staged keys would never reach the toolkit.
        fx.machine.machine.keyboard = &keys;
        // What the user sees each time the program waits for a key.
        keys.onBlock = [this] {
            screens.push_back(fx.machine.machine.screen);
            idleCallsAtWait.push_back(idleCalls);
        };
        // The scheme is fixed here because the first test expects the window attribute 0x1F that
        // it yields.
        velt::ChooseColourScheme(session.palette, 2);
        velt::ResetRecordTable(session.book);
        session.book.RecordCount = 3;  // counted only; no record is drawn
        session.help.HelpContext = 1;
        velt::CloseHelpFile(session.help);
        // Counts idle calls, so that a test can tell whether background work went on while a
        // window was waiting.
        tk.IdleHook = [this] { ++idleCalls; };
        // The key goes on by reference and ReadKey still returns it afterwards, so a caller sees
        // F1 once the help window has closed.
        tk.KeyPressedHook = [this](ui::KeyCode& key) {
            velt::ShowHelp(*session.machine.files, tk, session.help, session.book, session.palette,
                           key);
        };
        // A screen to be restored: every cell differs from a blank.
        for (int y = 1; y <= 25; ++y) ui::WriteAt(tk, 1, y, 2, 0, std::string(80, '.'));
    }
    // The count was set with no records behind it, so it goes back to 0 before the session is
    // destroyed.
    void TearDown() override {
        velt::CloseHelpFile(session.help);
        session.book.RecordCount = 0;
    }

    // The ASSERT leaves this helper but not the test that called it, so a failed installation is
    // reported and the test still runs on.
    void InstallHelpFile(const std::vector<velt::HelpPage>& pages) {
        fx.dir.Write("VELT.HLP", velt::BuildHelpFile(pages));
        velt::OpenHelpFile(session.help, session.machine);
        ASSERT_TRUE(session.help.HelpAvailable);
    }

    // F1 pressed while the program waits in ReadKey, then Escape typed into
    // the help window; the screen as the help window shows it.
    platform::Screen HelpShownFor(std::uint16_t context) {
        session.help.HelpContext = context;
        screens.clear();
        // Two stages give two waits: F1 answers the wait in ReadKey, and Escape arrives when the
        // help window blocks. In one stage the Escape would be flushed on opening and the window
        // would find no key to close it.
        keys.Stage({ui::key::F1});
        keys.Stage({ui::key::Escape});
        EXPECT_EQ(ui::ReadKey(tk), ui::key::F1);
        EXPECT_EQ(screens.size(), 2u);
        // With the wrong number of waits a default screen is returned, so the caller's text checks
        // run without indexing past the end of the list.
        return screens.size() == 2 ? screens[1] : platform::Screen{};
    }

    // The order of these members matters: session is built on the machine inside fx, and tk refers
    // into session, so each must follow the one it uses.
    HeadlessFixture fx;
    velt::Session session{fx.machine.machine};
    ui::Toolkit& tk = session.toolkit;
    StagedKeyboard keys;
    std::vector<platform::Screen> screens;
    // Entry i belongs to the same wait as screens[i], though HelpShownFor clears the screens
    // alone.
    std::vector<int> idleCallsAtWait;
    int idleCalls = 0;
};

TEST_F(HelpWindowTest, F1OnTheMainScreenShowsPage34AndRestoresTheScreen) {
    InstallHelpFile(NumberedPages(37));
    const platform::Screen before = fx.machine.machine.screen;
    session.help.HelpContext = velt::help::MainScreen;
    // Escape typed ahead with F1 is flushed; keys typed into the window,
    // F1 among them, are dropped until Escape.
    keys.Stage({ui::key::F1, ui::key::Escape});
    // The F1 in this stage must not open a second window: that would add another wait, and the
    // test allows two in all.
    keys.Stage({'x', ui::key::F1, ui::key::Enter, ui::key::Escape});

    EXPECT_EQ(ui::ReadKey(tk), ui::key::F1);

    ASSERT_EQ(screens.size(), 2u);
    const platform::Screen& help = screens[1];
    // Codes 201, 187, 200 and 188 are the double-line corners of code page 437, so the frame
    // covers columns 3 to 77 and rows 3 to 21.
    EXPECT_EQ(help.at(3, 3).ch, 201);
    EXPECT_EQ(help.at(77, 3).ch, 187);
    EXPECT_EQ(help.at(3, 21).ch, 200);
    EXPECT_EQ(help.at(77, 21).ch, 188);
    EXPECT_EQ(help.at(2, 4).ch, '.');  // no shadow
    EXPECT_EQ(Text(help, 21, 31, 49), "\xCD ESC to Continue \xCD");
    EXPECT_EQ(Text(help, 4, 4, 28), " VELT V3.00 Online Help. ");
    EXPECT_EQ(Text(help, 6, 4, 76), " Page 34" + std::string(65, ' '));
    EXPECT_EQ(Text(help, 15, 4, 24), " Last line of page 34");
    // The ten lines end at row 15; the rows below must be blanked too, or the dots of the old
    // screen would show through.
    for (int y = 16; y <= 20; ++y) EXPECT_EQ(Text(help, y, 4, 76), std::string(73, ' ')) << y;
    const std::uint8_t window = session.palette.WindowColour.Attribute();
    EXPECT_EQ(window, 0x1F);
    // Samples a corner, the text in the bottom frame, the heading, the first and last page lines
    // and an empty spot, since each could be drawn with a different colour.
    for (auto [x, y] : {std::pair{3, 3}, {32, 21}, {5, 4}, {5, 6}, {5, 15}, {40, 10}}) {
        EXPECT_EQ(help.at(x, y).attr, window) << x << "," << y;
    }

    EXPECT_TRUE(keys.AllUsed());
    ExpectSameScreen(fx.machine.machine.screen, before);
    EXPECT_EQ(session.help.HelpContext, velt::help::MainScreen);
}

TEST_F(HelpWindowTest, EditMenuPageBecomes35OnlyWithAnEmptyDatabase) {
    InstallHelpFile(NumberedPages(37));
    struct Case {
        int records;
        std::uint16_t context;
        std::string shown;
        std::uint16_t after;
    };
    // Context 9 turns into 35 when there are no records, and the changed context stays in the
    // session. With one record it remains 9, and contexts 10 and 34 are left alone even with none,
    // so the exchange is tied to 9.
    for (const Case& c : {Case{1, 9, "Page 9", 9}, Case{0, 9, "Page 35", 35},
                          Case{0, 10, "Page 10", 10}, Case{0, 34, "Page 34", 34}}) {
        session.book.RecordCount = c.records;
        platform::Screen help = HelpShownFor(c.context);
        // The blank after the text is compared as well: "Page 9 " takes columns 5 to 11, so a
        // longer number such as 90 would not pass.
        EXPECT_EQ(Text(help, 6, 5, 4 + static_cast<int>(c.shown.size()) + 1), c.shown + " ")
            << c.records << " records, context " << c.context;
        EXPECT_EQ(session.help.HelpContext, c.after);
    }
}

TEST_F(HelpWindowTest, F1InAMessageShowsThePageAndThenClosesTheMessage) {
    InstallHelpFile(NumberedPages(37));
    const platform::Screen before = fx.machine.machine.screen;
    session.help.HelpContext = 8;
    keys.Stage({ui::key::F1});
    keys.Stage({ui::key::Escape});

    // The message waits through the same key hook, so the help window opens on top of it. One F1
    // serves both: it shows the page, then ends the message.
    ui::ShowMessage(tk, 28, 11, 15, 1, 7, " Quit Program Now? [Y/N] ");

    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(Text(screens[0], 12, 29, 53), " Quit Program Now? [Y/N] ");
    EXPECT_EQ(Text(screens[1], 6, 5, 11), "Page 8 ");
    EXPECT_EQ(Text(screens[1], 12, 29, 53), std::string(25, ' '));  // under the help window
    // The message took the F1 that came back as its key and closed.
    EXPECT_TRUE(keys.AllUsed());
    EXPECT_EQ(ui::OpenWindowCount(tk), 0);
    ExpectSameScreen(fx.machine.machine.screen, before);
}

TEST_F(HelpWindowTest, OnlyTheLengthOfEachLineIsShown) {
    // Line 1 length 0 over seventy X; line 2 length 3; line 3 the full 70;
    // line 4 a damaged length of 200, read as 70.
    std::string record;
    // Builds one stored line: a length byte, then always 70 characters. Short text is filled with
    // X, which would show on the screen if the window ignored the length.
    auto line = [&](int length, std::string text) {
        text.resize(70, 'X');
        record += static_cast<char>(length);
        record += text;
    };
    line(0, "");
    line(3, "abc");
    line(70, std::string(69, 'm') + "z");
    line(200, std::string(70, 'n'));
    for (int i = 5; i <= 10; ++i) line(0, "");
    // Ten lines of 1 + 70 bytes make one page of 710 bytes.
    ASSERT_EQ(record.size(), velt::HelpPageBytes);
    fx.dir.Write("VELT.HLP", record);
    velt::OpenHelpFile(session.help, session.machine);

    platform::Screen help = HelpShownFor(1);

    EXPECT_EQ(Text(help, 6, 4, 76), std::string(73, ' '));
    EXPECT_EQ(Text(help, 7, 4, 76), " abc" + std::string(69, ' '));
    // The full line fills columns 5 to 74: one blank before it, 70 characters, and two blanks
    // after it make up the 73.
    EXPECT_EQ(Text(help, 8, 4, 76), " " + std::string(69, 'm') + "z  ");
    EXPECT_EQ(Text(help, 9, 4, 76), " " + std::string(70, 'n') + "  ");
    for (int y = 10; y <= 15; ++y) EXPECT_EQ(Text(help, y, 4, 76), std::string(73, ' ')) << y;
}

TEST_F(HelpWindowTest, AFileOf37PagesServesEveryContext) {
    InstallHelpFile(NumberedPages(37));
    // Page 9 appears as itself here because SetUp left the record count at 3; with a count of 0 it
    // would be replaced by page 35.
    for (std::uint16_t k = 1; k <= 37; ++k) {
        platform::Screen help = HelpShownFor(k);
        std::string first = "Page " + std::to_string(k) + " ";
        std::string last = "Last line of page " + std::to_string(k) + " ";
        EXPECT_EQ(Text(help, 6, 5, 4 + static_cast<int>(first.size())), first);
        EXPECT_EQ(Text(help, 15, 5, 4 + static_cast<int>(last.size())), last);
    }
    EXPECT_EQ(fx.dir.Read("VELT.HLP").size(), 37 * 710u);
}

TEST_F(HelpWindowTest, WithoutAHelpFileF1IsAnOrdinaryKey) {
    // A missing file is no error: opening returns normally and leaves help unavailable, and F1
    // then passes through the hook untouched.
    velt::OpenHelpFile(session.help, session.machine);
    EXPECT_FALSE(session.help.HelpAvailable);
    const platform::Screen before = fx.machine.machine.screen;
    session.help.HelpContext = velt::help::MainScreen;
    keys.Stage({ui::key::F1});

    EXPECT_EQ(ui::ReadKey(tk), ui::key::F1);

    EXPECT_EQ(screens.size(), 1u);  // the one wait of ReadKey, no help window
    ExpectSameScreen(fx.machine.machine.screen, before);
}

TEST_F(HelpWindowTest, TheHelpFileIsFoundWhateverTheCaseOfItsName) {
    fx.dir.Write("velt.hlp", velt::BuildHelpFile(NumberedPages(37)));
    velt::OpenHelpFile(session.help, session.machine);
    ASSERT_TRUE(session.help.HelpAvailable);
    EXPECT_EQ(Text(HelpShownFor(20), 6, 5, 12), "Page 20 ");
}

// Without VELT.HLP in the start directory, the first of the machine's folders
// of installed files that holds one serves the pages; one in the start
// directory comes first.
TEST_F(HelpWindowTest, TheInstalledHelpFileServesWhenTheStartDirectoryHasNone) {
    testing_support::TempDir empty, installed;
    std::vector<velt::HelpPage> pages = NumberedPages(37);
    pages[19][0] = "Installed page 20";
    installed.Write("VELT.HLP", velt::BuildHelpFile(pages));
    // The first folder does not exist and the second holds no help file, so the search must step
    // over both kinds before it reaches the third.
    fx.machine.machine.installedFileDirectories = {
        (empty / "nowhere").string(), empty.Path().string(), installed.Path().string()};
    velt::OpenHelpFile(session.help, session.machine);
    ASSERT_TRUE(session.help.HelpAvailable);
    EXPECT_EQ(Text(HelpShownFor(20), 6, 5, 22), "Installed page 20 ");

    // Opening again searches afresh, so the new file in the start directory takes over from the
    // installed one that was open.
    fx.dir.Write("VELT.HLP", velt::BuildHelpFile(NumberedPages(37)));
    velt::OpenHelpFile(session.help, session.machine);
    EXPECT_EQ(Text(HelpShownFor(20), 6, 5, 12), "Page 20 ");

    // An installed file cut short ends the program naming it as a DOS path.
    std::filesystem::remove(fx.dir / "VELT.HLP");
    // The first 710 bytes are page 1 alone, so opening succeeds and the failure comes when F1 asks
    // for page 2.
    installed.Write("VELT.HLP", velt::BuildHelpFile(pages).substr(0, 710));
    velt::OpenHelpFile(session.help, session.machine);
    session.help.HelpContext = 2;
    keys.Stage({ui::key::F1});
    try {
        ui::ReadKey(tk);
        ADD_FAILURE() << "no end";
    } catch (const platform::ProgramExit& e) {
        EXPECT_EQ(e.code, 100);
        std::string dosName = "C:" + (installed / "VELT.HLP").string();
        // The expected name is the host path with C: in front and backslashes for slashes.
        std::replace(dosName.begin(), dosName.end(), '/', '\\');
        ASSERT_EQ(e.lines.size(), 1u);
        EXPECT_NE(e.lines[0].find(dosName), std::string::npos) << e.lines[0];
    }
}

TEST_F(HelpWindowTest, OtherKeysPassWithoutAWindow) {
    InstallHelpFile(NumberedPages(37));
    keys.Stage({ui::key::F2});
    EXPECT_EQ(ui::ReadKey(tk), ui::key::F2);
    EXPECT_EQ(screens.size(), 1u);
}

TEST_F(HelpWindowTest, AFileTooShortForThePageEndsWithAnIoError) {
    struct Case {
        std::size_t bytes;
        std::uint16_t context;
    };
    // Page 34 needs 34 * 710 = 24140 bytes. The cases stop right before that page, one byte short
    // of its end, and at an empty file, where even page 1 is missing.
    for (Case c : {Case{33 * 710, 34}, Case{34 * 710 - 1, 34}, Case{0, 1}}) {
        std::string file = velt::BuildHelpFile(NumberedPages(37));
        fx.dir.Write("VELT.HLP", file.substr(0, c.bytes));
        // Stands outside the try because a short file still opens; the length matters first when a
        // page is read.
        velt::OpenHelpFile(session.help, session.machine);
        session.help.HelpContext = c.context;
        keys.Stage({ui::key::F1});
        try {
            ui::ReadKey(tk);
            ADD_FAILURE() << c.bytes << " bytes: no end";
        } catch (const platform::ProgramExit& e) {
            EXPECT_EQ(e.code, 100) << c.bytes;
            ASSERT_EQ(e.lines.size(), 1u);
            EXPECT_NE(e.lines[0].find("VELT.HLP"), std::string::npos) << e.lines[0];
            EXPECT_FALSE(e.keepScreen);
        }
        // Nothing of a help window was drawn before the end.
        EXPECT_EQ(ui::OpenWindowCount(tk), 0);
    }
}

// Only a regular file of at most 64 pages is a help file: a directory, a
// FIFO (which must not make the start wait for a writer for good), a device
// (which would never end) and a larger file are refused with what they are.
TEST_F(HelpWindowTest, AHelpFileThatCannotBeOpenedEndsWithAnIoError) {
    namespace fs = std::filesystem;
    const fs::path help = fx.dir / "VELT.HLP";
    // 64 pages are 64 * 710 = 45440 bytes, the largest size accepted; the last case adds a single
    // byte to it.
    const std::string largest = velt::BuildHelpFile(NumberedPages(64));
    fx.dir.Write("VELT.HLP", largest);
    velt::OpenHelpFile(session.help, session.machine);
    EXPECT_TRUE(session.help.HelpAvailable);
    velt::CloseHelpFile(session.help);

    const struct {
        const char* what;
        std::function<void()> make;
        int code;
        const char* report;
    } cases[] = {
        {"a directory", [&] { fs::create_directory(help); }, 5,
         "Runtime error 5: not a regular file (a directory) while opening C:"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(help.c_str(), 0644), 0); }, 5,
         "Runtime error 5: not a regular file (a FIFO) while opening C:"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", help); }, 5,
         "Runtime error 5: not a regular file (a device) while opening C:"},
        {"a byte past 64 pages", [&] { fx.dir.Write("VELT.HLP", largest + "x"); }, 27,
         "Runtime error 27: file too large while reading C:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the name for the next case, whatever kind of entry holds it. For a symbolic link
        // this removes the link and not its target.
        fs::remove_all(help);
        c.make();
        try {
            velt::OpenHelpFile(session.help, session.machine);
            ADD_FAILURE() << "opened as the help file";
        } catch (const platform::ProgramExit& e) {
            EXPECT_EQ(e.code, c.code);
            ASSERT_EQ(e.lines.size(), 1u);
            EXPECT_EQ(e.lines[0].find(c.report), 0u) << e.lines[0];
            EXPECT_NE(e.lines[0].find("VELT.HLP"), std::string::npos) << e.lines[0];
        }
        // A refused file must also leave help marked unavailable, so that a later F1 does not read
        // from it.
        EXPECT_FALSE(session.help.HelpAvailable);
    }
}

TEST_F(HelpWindowTest, TheClockStandsStillWhileTheWindowIsOpen) {
    InstallHelpFile(NumberedPages(37));
    session.help.HelpContext = velt::help::MainScreen;
    // Four stages give four waits: one in ReadKey and three in the window, as 'a' and 'b' do not
    // close it. The idle count is 1 at the first wait and must still be 1 at the end.
    keys.Stage({ui::key::F1});
    keys.Stage({'a'});
    keys.Stage({'b'});
    keys.Stage({ui::key::Escape});

    ui::ReadKey(tk);

    ASSERT_EQ(idleCallsAtWait.size(), 4u);
    EXPECT_EQ(idleCallsAtWait[0], 1);  // ReadKey's own wait
    EXPECT_EQ(idleCallsAtWait[1], 1);
    EXPECT_EQ(idleCallsAtWait[3], 1);
    EXPECT_EQ(idleCalls, 1);
}

TEST_F(HelpWindowTest, TheCursorIsHiddenOnlyOverTheRecordEditor) {
    InstallHelpFile(NumberedPages(37));
    for (std::uint16_t context : {velt::help::RecordEditor, velt::help::Configuration}) {
        // Both rounds start with a visible cursor, so a hidden one in the picture is the window's
        // doing, and the check after it shows that it came back.
        ui::CursorOn(tk);
        platform::Screen help = HelpShownFor(context);
        EXPECT_EQ(help.cursor.visible, context != velt::help::RecordEditor) << context;
        EXPECT_TRUE(ui::GetCursor(tk).visible) << context;
    }
}

// Pins the stored form byte by byte, so a change that encoder and decoder share cannot go
// unnoticed.
TEST(HelpFileFormat, APageIsTenLinesOfALengthByteAndSeventyCharacters) {
    velt::HelpPage page;
    page[0] = "A";
    page[2] = std::string(70, 'z');
    page[9] = "\x18\xFB";  // code page 437 bytes pass as they are
    std::string blanks70(70, ' ');
    // The length and the letter are separate literals because "\x01A" would be read as the single
    // byte 0x1A.
    std::string expected = std::string("\x01") + "A" + std::string(69, ' ');
    // Written as a count and a character, since a literal "\0" would convert to an empty string
    // and lose the length byte.
    expected += std::string(1, '\0') + blanks70;
    // 0x46 is 70, the full length, so this line has no blanks behind it.
    expected += "\x46" + std::string(70, 'z');
    for (int i = 4; i <= 9; ++i) expected += std::string(1, '\0') + blanks70;
    expected += std::string("\x02\x18\xFB") + std::string(68, ' ');

    EXPECT_EQ(velt::EncodeHelpPage(page), expected);
    EXPECT_EQ(velt::DecodeHelpPage(expected), page);
    EXPECT_EQ(velt::BuildHelpFile({page, velt::HelpPage{}}),
              expected + velt::EncodeHelpPage(velt::HelpPage{}));

    // One character over the limit is refused by the encoder rather than cut, while a stored
    // length above 70 is tolerated when a page is shown.
    page[5] = std::string(71, 'x');
    EXPECT_THROW(velt::EncodeHelpPage(page), std::invalid_argument);
}

}  // namespace
