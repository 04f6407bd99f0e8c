// The real binary in a real terminal: tmux runs build/velt, keys go in by
// their names, the screen comes back as text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/headless_program.h"
#include "support/tmux_session.h"

using testing_support::TempDir;
using velt::e2e::Row;
using velt::e2e::WaitForScreen;
using velt::test::TmuxSession;

namespace {

const std::string Velt = VELT_BINARY_DIR "/velt";
const std::string Demo = VELT_BINARY_DIR "/velt_demo";

// Polls until the row shows the text.
bool WaitForRow(TmuxSession& tmux, int row, const std::string& text) {
    return WaitForScreen(tmux, [&](const std::string& s) { return Row(s, row) == text; });
}

// The screen with its colours below the status line (which has the running
// clock).
std::string BelowStatusLine(const std::string& screen) {
    return screen.substr(screen.find('\n') + 1);
}

// The screen once the program has answered every key sent so far, with its
// colours, below the status line. F1 goes after those keys and its help window
// shows once they are done; ESC closes it, and once its last row is gone from
// the terminal, everything the program wrote before it has been drawn too (the
// terminal takes the bytes in order). No pause is taken for a sign that the
// output has ended.
std::string ScreenAfterKeys(TmuxSession& tmux) {
    tmux.SendKeys({"F1"});
    EXPECT_TRUE(tmux.WaitFor("VELT V3.00 Online Help.")) << tmux.Capture();
    tmux.SendKeys({"Escape"});
    EXPECT_TRUE(WaitForScreen(tmux, [](const std::string& s) {
        return s.find("Online Help") == std::string::npos &&
               s.find(" ESC to Continue ") == std::string::npos;
    })) << tmux.Capture();
    return BelowStatusLine(tmux.Capture(true));
}

void MakeDemo(const TempDir& dir, int records) {
    std::string command =
        Demo + " " + dir.Path().string() + " " + std::to_string(records) + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(Terminal, FirstStartCreatesTheConfigurationAndQuitWithBackupWritesThePair) {
    TempDir dir;
    std::filesystem::create_directory(dir / "DB");
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(tmux.WaitFor("Records :   0")) << tmux.Capture();
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "1");
    EXPECT_EQ(dir.Read("VELT.CFG"), ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");

    tmux.SendKeys({"F10"});
    ASSERT_TRUE(tmux.WaitFor("Quit Program Now? [Y/N]")) << tmux.Capture();
    tmux.SendKeys({"y"});
    ASSERT_TRUE(tmux.WaitFor("Backup Database ? [Y/N]")) << tmux.Capture();
    tmux.SendKeys({"y"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");

    EXPECT_EQ(dir.Read("DB/VELT.DTA"), "\\" + std::string(349, ' ') + "\r");
    EXPECT_EQ(dir.Read("DB/VELT.inx"), "");
}

// Key by key the terminal gets only what changed: moves, scrolls by a record
// up and down, pages, other layouts, a menu over them. What it shows
// then, colours included, is what a whole redraw (after a resize) shows.
TEST(Terminal, UpdatesShowWhatAWholeRedrawShows) {
    TempDir dir;
    MakeDemo(dir, 100);
    std::filesystem::copy_file(velt::e2e::HelpFile, dir / "VELT.HLP");
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(tmux.WaitFor("Records : 100")) << tmux.Capture();
    std::vector<std::string> keys(22, "Down");
    keys.insert(keys.end(), 20, "Up");
    for (const char* k : {"NPage", "Right", "Down", "Down", "Down", "Right", "Up", "Up", "Right",
                          "PPage", "Left", "Left", "End", "Up", "F2", "Down"}) {
        keys.push_back(k);
    }
    tmux.SendKeys(keys);
    const std::string updated = ScreenAfterKeys(tmux);
    tmux.Resize(60, 20);
    ASSERT_TRUE(tmux.WaitFor("this one is 60 x 20.")) << tmux.Capture();
    tmux.Resize(80, 25);
    // The whole redraw must come to show exactly what the updates showed.
    std::string redrawn;
    EXPECT_TRUE(WaitForScreen(tmux,
                              [&](const std::string&) {
                                  redrawn = BelowStatusLine(tmux.Capture(true));
                                  return redrawn == updated;
                              }))
        << "updated:\n"
        << updated << "\nredrawn:\n"
        << redrawn;

    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(tmux.WaitFor("Records : 100")) << tmux.Capture();
    tmux.SendKeys({"F10", "y", "n"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

// How many bytes the process has read, from /proc.
long long BytesRead(const std::string& pid) {
    std::ifstream io("/proc/" + pid + "/io");
    std::string word;
    long long n = -1;
    while (io >> word) {
        if (word == "rchar:") io >> n;
    }
    return n;
}

// Bytes typed at the pane (send-keys -H), and a wait until the program has
// read them all: the terminal holds none of them and the process has read as
// many more.
void TypeAndWaitUntilRead(TmuxSession& tmux, const std::string& bytes) {
    const std::string pid = tmux.Format("#{pane_pid}");
    const long long before = BytesRead(pid);
    std::vector<std::string> args = {"send-keys", "-t", tmux.Target(), "-H"};
    char hex[3];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.emplace_back(hex);
    }
    tmux.Tmux(args);
    const int tty = open(tmux.Format("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(tty, 0);
    EXPECT_TRUE(WaitForScreen(tmux, [&](const std::string&) {
        int unread = 1;
        ioctl(tty, FIONREAD, &unread);
        return unread == 0 && BytesRead(pid) >= before + static_cast<long long>(bytes.size());
    }));
    close(tty);
}

// While the notice of a terminal too small hides the screen, nothing typed
// acts: Alt-D, Escape and D, F10 Y Y and mouse clicks are dropped, not kept
// for when the screen is back; no record goes and nothing is written.
TEST(Terminal, NothingTypedUnderTheSmallTerminalNoticeActs) {
    TempDir dir;
    velt::e2e::WriteDatabase(dir, {velt::e2e::Person{.name = "Ada Lovelace"},
                                   velt::e2e::Person{.name = "Charles Babbage"}});
    const std::string data = dir.Read("DB/VELT.DTA"), index = dir.Read("DB/VELT.inx");
    TmuxSession::Options options;
    options.width = 60;
    options.height = 20;
    TmuxSession tmux("exec " + Velt, dir.Path().string(), options);
    ASSERT_TRUE(tmux.WaitFor("this one is 60 x 20.")) << tmux.Capture();
    const std::string click = "\033[<0;10;5M\033[<0;10;5m", rightClick = "\033[<2;10;6M";
    const std::vector<std::string> typed = {"\033d", "\033", "d", "\033[21~yy",
                                            click + rightClick + click};
    for (const std::string& bytes : typed) {
        TypeAndWaitUntilRead(tmux, bytes);
    }
    tmux.Resize(80, 25);
    ASSERT_TRUE(tmux.WaitFor("Records :   2")) << tmux.Capture();
    const std::string shown = tmux.Capture();
    EXPECT_NE(shown.find("Ada Lovelace"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Charles Babbage"), std::string::npos) << shown;
    for (const char* unseen : {"Quit Program", "Backup Database", "[Y/N]"}) {
        EXPECT_EQ(shown.find(unseen), std::string::npos) << unseen << "\n" << shown;
    }
    EXPECT_FALSE(tmux.Dead());
    EXPECT_EQ(dir.Read("DB/VELT.DTA"), data);
    EXPECT_EQ(dir.Read("DB/VELT.inx"), index);
    tmux.SendKeys({"F10", "y", "n"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
    EXPECT_EQ(dir.Read("DB/VELT.DTA"), data);
}

TEST(Terminal, NavigationKeysMoveThroughThirtyRecords) {
    TempDir dir;
    MakeDemo(dir, 30);
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(tmux.WaitFor("Records :  30")) << tmux.Capture();
    std::string first = tmux.Capture();

    // End: records 13 to 30, the last on row 21.
    tmux.SendKeys({"End"});
    ASSERT_TRUE(WaitForRow(tmux, 4, Row(first, 16))) << tmux.Capture();  // record 13 on top
    std::string end = tmux.Capture();
    EXPECT_EQ(Row(end, 9), Row(first, 21));   // record 18 five rows below
    EXPECT_NE(Row(end, 21), Row(first, 21));  // record 30 at the bottom

    // PgUp: records 1 to 18 again.
    tmux.SendKeys({"PPage"});
    ASSERT_TRUE(WaitForRow(tmux, 4, Row(first, 4))) << tmux.Capture();
    EXPECT_EQ(Row(tmux.Capture(), 21), Row(first, 21));

    // Right twice: address labels; Left: name and anniversaries.
    tmux.SendKeys({"Right"});
    ASSERT_TRUE(tmux.WaitFor("Birthdate")) << tmux.Capture();
    tmux.SendKeys({"Right"});
    ASSERT_TRUE(tmux.WaitFor("Address Labels")) << tmux.Capture();
    tmux.SendKeys({"Left"});
    ASSERT_TRUE(tmux.WaitFor("Wedding Anv")) << tmux.Capture();
    EXPECT_EQ(tmux.Capture().find("Address Labels"), std::string::npos);

    tmux.SendKeys({"M-q", "n"});
    tmux.SendKeys({"F10", "y", "n"});
    EXPECT_EQ(tmux.WaitForExit(), 0);
}

}  // namespace
