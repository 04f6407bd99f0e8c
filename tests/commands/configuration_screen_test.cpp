/*
 * Drives the configuration form from queued keys and checks what it leaves behind: the settings,
 * the four lines of VELT.CFG, the tones, the database lock and the main screen beneath. Keys are
 * queued before ConfigurationCommand is called, and the command then reads them until the form is
 * saved or abandoned. A hook on the toolkit copies the screen as keys are read, so a test can look
 * at the form midway as well as at the end. Session, machine and captured screens last for a whole
 * test, so loops inside a test reset what the next pass relies on.
 */
#include "commands/configuration_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "model/colours.h"
#include "model/help_context.h"
#include "model/settings.h"
#include "screens/main_screen.h"
#include "screens/session.h"
#include "support/headless_program.h"
#include "support/lock_holder.h"
#include "support/lock_probe.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

using namespace ui::key;
using testing_support::TextAt;

// Code 250 fills the unused places of a text field, so expected fields are built with it rather
// than with blanks.
const char Pad = static_cast<char>(250);
std::string Pads(int n) {
    return std::string(static_cast<std::size_t>(n), Pad);
}
// The pound sign is the single byte 156 in DOS code page 437, unlike its two bytes in UTF-8.
const std::string Pound(1, static_cast<char>(156));

// The headless machine comes from the base class, so it exists before session is built on it; tk
// is a reference into session and must stay declared after it.
class ConfigurationScreenTest : public ::testing::Test, protected testing_support::HeadlessFixture {
  protected:
    velt::Session session{machine.machine};
    ui::Toolkit& tk = session.toolkit;
    void SetUp() override {
        velt::ResetToolkit(tk);
        velt::SetDefaultSettings(session.Settings);
        velt::ChooseColourScheme(session.palette, velt::Mono);
        velt::DrawMainScreen(tk, session.book, session.view, session.palette, machine.memory);
        // Taken once the main screen is drawn and before a form opens, so a later match shows that
        // the window put back the text it covered.
        before = ScreenText();
        // The screen is copied before the key takes effect, so screens[n] shows the result of the
        // n keys before it.
        tk.KeyPressedHook = [this](ui::KeyCode&) { screens.push_back(ScreenText()); };
    }

    std::string Cfg() const { return dir.Read("VELT.CFG"); }
    bool CfgExists() const { return std::filesystem::exists(dir / "VELT.CFG"); }
    // Matches on the first tone of a sound; a sound without tones is skipped before tones[0] is
    // read. In these tests 800 Hz follows a save or an abandon, and 750 Hz a refused character.
    int Tones(unsigned hz) const {
        int n = 0;
        for (const auto& s : machine.speaker.sounds) {
            if (!s.tones.empty() && s.tones[0].hz == hz) ++n;
        }
        return n;
    }

    std::string before;
    std::vector<std::string> screens;
};

TEST_F(ConfigurationScreenTest, ShowsTheSettingsAndSavesThemWithF10) {
    Keys({F10});
    velt::ConfigurationCommand(session);
    ASSERT_EQ(screens.size(), 1u);
    const std::string& s = screens[0];
    EXPECT_EQ(TextAt(s, 33, 3, 15), " Configuration ");
    // The inside of the window as it first shows, rows 4 to 20 from column 4
    // to 76; '~' stands for the character that pads a text field.
    const char* const inside[] = {
        "                                                                         ",
        "     Database Path :   .\\DB\\~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~          ",
        "                                                                         ",
        "     Database Name :   VELT~~~~                                          ",
        "                                                                         ",
        "     Display       :    Mono                                             ",
        "                                                                         ",
        "     Format        :    Name & Telephone No                              ",
        "                                                                         ",
        "                                                                         ",
        "     Please change configuration as required                             ",
        "     and Press F10 to Save, Or ESC to Abort.                             ",
        "                                                                         ",
        "                                                                         ",
        "                                                                         ",
        "     ALT D : Erase Current Field                                         ",
        "     [INS] : Toggle Insert/Overwrite  [DEL] : Delete Character           ",
    };
    for (int i = 0; i < 17; ++i) {
        std::string row = inside[i];
        std::replace(row.begin(), row.end(), '~', Pad);
        EXPECT_EQ(TextAt(s, 4, 4 + i, 73), row) << "row " << 4 + i;
    }
    // The label takes 23 places from column 4, so the field starts at column 27. It is 40 wide:
    // five characters of path and 35 pads, with a plain blank after it.
    EXPECT_EQ(TextAt(s, 27, 5, 41), ".\\DB\\" + Pads(35) + " ");
    EXPECT_EQ(TextAt(s, 27, 7, 9), "VELT" + Pads(4) + " ");
    EXPECT_EQ(TextAt(s, 27, 9, 8), " Mono   ");
    EXPECT_EQ(TextAt(s, 27, 11, 23), " Name & Telephone No   ");
    EXPECT_EQ(session.help.HelpContext, 37);

    // Display and Format are stored as numbers counted from 1, so Mono and the first format both
    // give 1.
    EXPECT_EQ(Cfg(), ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    EXPECT_EQ(Tones(800), 1);
    EXPECT_EQ(ScreenText(), before);  // the window is gone
    EXPECT_FALSE(ui::GetCursor(tk).visible);
    EXPECT_EQ(ui::GetViewport(tk).x1, 3);
    EXPECT_EQ(ui::GetViewport(tk).y1, 4);
}

TEST_F(ConfigurationScreenTest, EnterCyclesTheChoicesWhichAnAbandonDrops) {
    // F10 goes first and leaves Color and format 2 in the settings, which is why the defaults are
    // set again at the top of each pass.
    for (ui::KeyCode end : {F10, Escape, MouseRightButton}) {
        velt::SetDefaultSettings(session.Settings);
        screens.clear();
        // Known contents let the abandoning passes prove that the file was not rewritten, not
        // merely that it holds the same settings.
        dir.Write("VELT.CFG", "old contents");
        Keys({Tab, Tab, Enter, Tab, Enter, Enter, Enter, Enter, Enter, Home});
        Key(end);
        velt::ConfigurationCommand(session);
        // Ten keys and the closing one make eleven screens; the fixed indexes below depend on this
        // count.
        ASSERT_EQ(screens.size(), 11u);
        // Key 2 is the Enter on Display, so its effect first shows at key 3.
        EXPECT_EQ(TextAt(screens[3], 27, 9, 8), " Color  ");
        const std::vector<std::string> formats = {"Name & Birthday/Anv", "Address Labels     ",
                                                  "Total Information  ", "Name & Telephone No",
                                                  "Name & Birthday/Anv"};
        // Keys 4 to 8 are the Enters on Format, seen in screens 5 to 9. Starting from format 1
        // they give 2, 3, 4, 1 and 2, which covers the wrap and ends on the 2 that F10 saves.
        for (std::size_t i = 0; i < formats.size(); ++i) {
            EXPECT_EQ(TextAt(screens[5 + i], 28, 11, 19), formats[i]) << i;
        }
        if (end == F10) {
            EXPECT_EQ(session.Settings.Display, velt::Color);
            EXPECT_EQ(session.Settings.Format, 2);
            EXPECT_EQ(Cfg(), ".\\DB\\\r\nVELT\r\n2\r\n2\r\n");
        } else {
            EXPECT_EQ(session.Settings.Display, velt::Mono);
            EXPECT_EQ(session.Settings.Format, 1);
            EXPECT_EQ(Cfg(), "old contents");
        }
    }
    EXPECT_EQ(Tones(800), 3);  // after the save and after each abandon
}

TEST_F(ConfigurationScreenTest, PicturesOfThePathAndTheName) {
    // End puts the cursor behind the existing path, so the typed characters are appended instead
    // of replacing it.
    Keys({End});
    Type(":.x_1\\");  // the colon and the point are refused
    Keys({Tab, AltD});
    Type("ab.\\$%(");
    // The pound sign is queued as a bare key event with its one-byte code, between the two typed
    // halves of the name.
    machine.keyboard.events.push_back(platform::InputEvent::Key(156));
    Type(")-_z");  // "_" and "z" no longer fit in eight
    Keys({F10});
    velt::ConfigurationCommand(session);
    EXPECT_EQ(session.Settings.DatabasePath, ".\\DB\\x_1\\");
    EXPECT_EQ(session.Settings.DatabaseName, "ab$%(" + Pound + ")-");
    // Two refusals in the path (colon and point), two in the name (point and backslash) and two
    // more once its eight places are full.
    EXPECT_EQ(Tones(750), 6);
    EXPECT_EQ(Cfg(), ".\\DB\\x_1\\\r\nab$%(" + Pound + ")-\r\n1\r\n1\r\n");
}

// The database name is a DOS file name: its picture takes letters, digits,
// $ % ( ) - _ and the pound sign, not accented letters (the name becomes a
// file name on the host). They are refused with the beep like any other
// character the picture does not take, and nothing else happens.
TEST_F(ConfigurationScreenTest, AccentedLettersInTheNameAreRefusedLikeAnyOther) {
    const struct {
        const char* typed;
        std::string kept;
        int refused;
    } cases[] = {
        {"Müller", "Mller", 1},
        {"José£5", "Jos" + Pound + "5", 1},
        {"Françoise", "Franoise", 1},
        {"Ærø", "r", 2},
    };
    for (const auto& c : cases) {
        // Sounds pile up over the cases, so they are cleared to count the refusals of one name
        // alone.
        machine.speaker.sounds.clear();
        // The settings still hold the name saved by the previous case, so the field is erased
        // before typing.
        Keys({Tab, AltD});
        TypeUtf8(c.typed);
        Keys({F10});
        velt::ConfigurationCommand(session);
        EXPECT_EQ(session.Settings.DatabaseName, c.kept) << c.typed;
        EXPECT_EQ(Tones(750), c.refused) << c.typed;
        EXPECT_EQ(Cfg(), ".\\DB\\\r\n" + c.kept + "\r\n1\r\n1\r\n") << c.typed;
    }
}

TEST_F(ConfigurationScreenTest, PathAndNameAreCleanedUpBeforeTheSave) {
    struct Case {
        std::string path, name;
        std::vector<ui::KeyCode> keys;
        std::string savedPath, savedName;
    };
    // The rules traced here: outer blanks go, a path without a closing backslash gains one, and a
    // name is cut at its point. "  DB  " becomes "DB\" and " A.B " becomes "A", while an emptied
    // path becomes a lone "\".
    const std::vector<Case> cases = {
        {"C:\\DATA.OLD\\", "VELT", {F10}, "C:\\DATA.OLD\\", "VELT"},  // kept as they were
        {".\\DB\\", "VELT", {AltD, 'D', 'A', 'T', 'A', F10}, "DATA\\", "VELT"},
        {".\\DB\\", "VELT", {AltD, F10}, "\\", "VELT"},
        {"  DB  ", " A.B ", {F10}, "DB\\", "A"},
        {"D:\\X\\", "NAME", {Tab, End, '2', F10}, "D:\\X\\", "NAME2"},
    };
    for (const Case& c : cases) {
        // Set directly rather than typed, because the pictures would refuse the colon and the
        // points that some cases need.
        session.Settings.DatabasePath = c.path;
        session.Settings.DatabaseName = c.name;
        for (ui::KeyCode k : c.keys) Key(k);
        velt::ConfigurationCommand(session);
        EXPECT_EQ(session.Settings.DatabasePath, c.savedPath) << c.path;
        EXPECT_EQ(session.Settings.DatabaseName, c.savedName) << c.path;
        EXPECT_EQ(Cfg(), c.savedPath + "\r\n" + c.savedName + "\r\n1\r\n1\r\n") << c.path;
    }
}

// A path that leaves no room for its closing backslash, and a database that
// another copy of the program has open, are refused with a message; the form
// comes back as typed, to be changed or abandoned.
TEST_F(ConfigurationScreenTest, APathWithoutRoomForItsBackslashOrADatabaseInUseIsRefused) {
    // Forty characters fill the path field exactly, so the added backslash would be the 41st; with
    // 39 it is the 40th and fits.
    const std::string forty(40, 'D');
    Keys({AltD});
    Type(forty);
    // The blank dismisses the message, and Alt-D then empties the path that came back as typed.
    Keys({F10, ' ', AltD});
    Type(forty.substr(0, 39));
    Key(F10);
    velt::ConfigurationCommand(session);
    EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [](const std::string& screen) {
        return screen.find(" Database Path Too Long. ") != std::string::npos;
    }));
    EXPECT_EQ(session.Settings.DatabasePath, forty.substr(0, 39) + "\\");
    EXPECT_EQ(Cfg(), forty.substr(0, 39) + "\\\r\nVELT\r\n1\r\n1\r\n");

    // Another process holds the lock of OTHER in the start directory.
    session.Settings.DatabasePath = ".\\";
    // The path ".\" is the start directory, so the lock file for the name OTHER is OTHER.LCK right
    // there.
    testing_support::OtherLockHolder holder(dir / "OTHER.LCK");
    ASSERT_TRUE(holder.Holding());
    screens.clear();
    Keys({Tab, AltD});
    Type("OTHER");
    Keys({F10, ' ', Escape});
    velt::ConfigurationCommand(session);
    EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [](const std::string& screen) {
        return screen.find(" Database In Use By Another Copy Of Veltaro. ") != std::string::npos;
    }));
    // Escape after the refusal drops the typed name, so the next opening starts from VELT and has
    // to type OTHER again.
    EXPECT_EQ(session.Settings.DatabaseName, "VELT");
    holder.Release();

    // Free again, it is taken.
    Keys({Tab, AltD});
    Type("OTHER");
    Key(F10);
    velt::ConfigurationCommand(session);
    EXPECT_EQ(session.Settings.DatabaseName, "OTHER");
}

// The lock follows the database the configuration switches to: the same
// pair under another name keeps it, another database takes its own and lets
// the old one go (also one with nothing there yet), and one whose lock file
// is a FIFO is refused and the old one kept.
TEST_F(ConfigurationScreenTest, ASwitchTakesTheNewDatabasesLockAndLetsTheOldGo) {
    namespace fs = std::filesystem;
    using testing_support::LockProbe;
    // A backslash, 349 blanks and a carriage return: a data file holding just this line goes with
    // an index of no bytes.
    const std::string endLine = "\\" + std::string(349, ' ') + "\r";
    for (const char* folder : {"DB", "OTHER", "FIFO", "EMPTY"}) {
        fs::create_directory(dir / folder);
        // EMPTY keeps its bare folder, to cover a switch to a place where no pair exists.
        if (std::string(folder) == "EMPTY") continue;
        dir.Write(std::string(folder) + "/VELT.DTA", endLine);
        dir.Write(std::string(folder) + "/VELT.inx", "");
    }
    // The FIFO takes the place of the lock file itself; the data and index beside it are ordinary
    // files.
    ASSERT_EQ(::mkfifo((dir / "FIFO/VELT.LCK").c_str(), 0644), 0);
    // The link target is relative to the link, so LINKED and DB are one folder and their lock file
    // is the same.
    fs::create_directory_symlink("DB", dir / "LINKED");
    const struct {
        const char* path;
        const char* refusal;  // nullptr: the switch is made
        const char* held;     // the database that another process finds in use
        const char* free;     // one that another process may take
    } cases[] = {
        {"LINKED\\", nullptr, ".\\DB\\", nullptr},
        {"OTHER\\", nullptr, ".\\OTHER\\", ".\\DB\\"},
        {"EMPTY\\", nullptr, nullptr, ".\\DB\\"},
        {"FIFO\\", " Database Cannot Be Locked: file access denied. ", ".\\DB\\", ".\\OTHER\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        session.Settings.DatabasePath = ".\\DB\\";
        velt::DatabaseLockState state;
        // Each case starts out holding the lock of DB, so a switch has an old lock to give up or
        // to keep.
        ASSERT_FALSE(
            velt::LockDatabase(*session.machine.files, session.Settings, session.database, state)
                .Failed());
        screens.clear();
        Keys({AltD});
        Type(c.path);
        Key(F10);
        // A refusal needs two more keys: a blank for the message and Escape to leave the form that
        // returns.
        if (c.refusal) Keys({' ', Escape});
        velt::ConfigurationCommand(session);
        if (c.refusal) {
            EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [&](const std::string& screen) {
                return screen.find(c.refusal) != std::string::npos;
            }));
            EXPECT_EQ(session.Settings.DatabasePath, ".\\DB\\");
        } else {
            EXPECT_EQ(session.Settings.DatabasePath, c.path);
        }
        if (c.held) {
            // The probe asks from another process, because what matters is whether a second copy
            // of the program would be kept out.
            EXPECT_EQ(testing_support::ProbeLockElsewhere(*session.machine.files, c.held).outcome,
                      LockProbe::InUse);
        }
        if (c.free) {
            EXPECT_EQ(testing_support::ProbeLockElsewhere(*session.machine.files, c.free).outcome,
                      LockProbe::Taken);
        }
        // Without this the next case would begin with the lock of the database this one switched
        // to.
        velt::ReleaseDatabaseLock(session.database);
    }
}

TEST_F(ConfigurationScreenTest, EraseAllAndF10StoresOnlyTheEmptiedPath) {
    session.Settings.DatabaseName = "ADDR";
    session.Settings.Display = velt::Color;
    session.Settings.Format = 3;
    // The two Tabs put the cursor on Display, so the path is emptied although it is not the
    // current field; Y answers the question Alt-E raises.
    Keys({Tab, Tab, AltE, 'Y', F10});
    velt::ConfigurationCommand(session);
    EXPECT_EQ(Cfg(), "\\\r\nADDR\r\n2\r\n3\r\n");
}

TEST_F(ConfigurationScreenTest, ASavedDisplayOrFormatWaitsForTheNextStart) {
    const std::uint8_t windowAttr = session.palette.WindowColour.Attribute();
    // One Enter takes Display from Mono to Color, and two take Format from 1 to 3.
    Keys({Tab, Tab, Enter, Tab, Enter, Enter, F10});
    velt::ConfigurationCommand(session);
    EXPECT_EQ(session.Settings.Display, velt::Color);
    EXPECT_EQ(session.Settings.Format, 3);
    EXPECT_EQ(session.palette.WindowColour.Attribute(), windowAttr);
    EXPECT_EQ(session.view.Layout, 1);
    EXPECT_EQ(ScreenText(), before);
    // The text comparison cannot see colours, so the attribute of a cell is checked as well.
    EXPECT_EQ(At(1, 24).attr, windowAttr);
}

TEST_F(ConfigurationScreenTest, TooLittleMemoryKeepsTheScreenClosed) {
    machine.memory.free = 100;
    Keys({'x'});
    velt::ConfigurationCommand(session);
    // A single screen means the one key went to the message, and no form ever read a key.
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screens[0].find("No Free Memory. Quitting Program."), std::string::npos);
    EXPECT_EQ(screens[0].find("Configuration"), std::string::npos);
    EXPECT_FALSE(CfgExists());
    EXPECT_EQ(Tones(800), 0);
}

}  // namespace
