// The real program in a real terminal, ended by a signal wherever it is: the
// terminal must be left exactly as the shell had it. And a terminal made too
// small and then large again must get the same screen back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/headless_program.h"
#include "support/poll_interval.h"
#include "support/tmux_session.h"

using testing_support::TempDir;
using velt::test::TmuxSession;

namespace {

const std::string Velt = VELT_BINARY_DIR "/velt";
const std::string Demo = VELT_BINARY_DIR "/velt_demo";
const std::string HelpFile = VELT_BINARY_DIR "/VELT.HLP";

// Every mode of the pane that a full-screen program changes and must change
// back, as tmux sees it.
const std::string TerminalModes =
    "alternate=#{alternate_on} cursor=#{cursor_flag} keypad=#{keypad_flag} "
    "cursorkeys=#{keypad_cursor_flag} insert=#{insert_flag} wrap=#{wrap_flag} "
    "origin=#{origin_flag} region=#{scroll_region_upper}-#{scroll_region_lower} "
    "mouse=#{mouse_any_flag}#{mouse_all_flag}#{mouse_button_flag}#{mouse_standard_flag}"
    "#{mouse_sgr_flag}#{mouse_utf8_flag}";

struct Place {
    const char* name;
    std::vector<std::string> keys;
    const char* shows;  // what the screen shows once there
};

const Place MainScreen{"MainScreen", {}, "Veltaro Address Book"};
const Place Menu{"Menu", {"F2"}, "Main Menu"};
const Place Form{"Form", {"F3"}, "New Record"};
const Place Help{"Help", {"F1"}, "Online Help"};

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program in a start directory of twelve records and the help file,
// under a shell that notes the terminal's settings before and after it, waits
// for a line before starting it (so that the test can note tmux's modes), and
// reports its exit status. The program runs as a process of its own whose id
// it leaves behind, so that a signal reaches it and not the shell. ignored:
// the numbers of the signals that the program starts with ignored, as nohup
// starts it with SIGHUP.
class ProgramInTmux {
  public:
    explicit ProgramInTmux(const std::string& ignored = "") {
        std::filesystem::copy_file(HelpFile, dir / "VELT.HLP");
        const std::string demo = Demo + " " + dir.Path().string() + " 12 > /dev/null";
        if (std::system(demo.c_str()) != 0) throw std::runtime_error("velt_demo failed");
        const std::string ignore = ignored.empty() ? "" : "trap '' " + ignored + "\n";
        dir.Write("run.sh", "trap : INT HUP TERM\n" + ignore +
                                "stty -g > stty.before\n"
                                "echo READY\n"
                                "read go\n"
                                "sh -c 'echo $$ > velt.pid; exec \"$0\"' \"$1\"\n"
                                "echo status=$?\n"
                                "stty -g > stty.after\n"
                                "echo FINISHED\n"
                                "read done\n");
        TmuxSession::Options options;
        // A fault the test sends is to end the program with its signal, as it
        // does without the address sanitizer, not with the sanitizer's report.
        options.environment = {
            "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
            "handle_sigill=0"};
        tmux =
            std::make_unique<TmuxSession>("sh run.sh '" + Velt + "'", dir.Path().string(), options);
    }

    // Starts the program and goes to the place; false when something did not
    // appear.
    bool StartAt(const Place& place) {
        if (!tmux->WaitFor("READY")) return false;
        modesBefore = tmux->Format(TerminalModes);
        tmux->SendKeys({"Enter"});
        if (!tmux->WaitFor("Records :  12")) return false;
        for (const std::string& key : place.keys) tmux->SendKeys({key});
        return tmux->WaitFor(place.shows);
    }

    pid_t ProgramPid() const { return static_cast<pid_t>(std::stol(Slurp(dir / "velt.pid"))); }

    TempDir dir;
    std::unique_ptr<TmuxSession> tmux;
    std::string modesBefore;
};

// The screen without the clock, which ticks: the text of every row, the first
// without the time, and the colours of every row below it.
std::string WithoutClock(TmuxSession& tmux) {
    const std::string text = tmux.Capture();
    const std::size_t firstEnd = text.find('\n');
    std::string firstRow = text.substr(0, firstEnd);
    // The time ends the row: its hours begin at most five places before its
    // last colon.
    const std::size_t lastColon = firstRow.rfind(':');
    if (lastColon != std::string::npos && lastColon >= 5) firstRow.resize(lastColon - 5);
    const std::string colours = tmux.Capture(true);
    return firstRow + text.substr(firstEnd) + "\n--- with colours ---\n" +
           colours.substr(colours.find('\n'));
}

bool WaitGone(TmuxSession& tmux, const std::string& text) {
    testing_support::PollInterval interval;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < end; interval.Wait()) {
        if (tmux.Capture().find(text) == std::string::npos) return true;
    }
    return false;
}

struct Ending {
    int signal;
    const char* name;
    const Place* place;
};

void PrintTo(const Ending& e, std::ostream* out) {
    *out << e.name << " in " << e.place->name;
}
void PrintTo(const Place* place, std::ostream* out) {
    *out << place->name;
}

std::string Name(const ::testing::TestParamInfo<Ending>& info) {
    return std::string(info.param.name) + "_" + info.param.place->name;
}

class SignalEnds : public ::testing::TestWithParam<Ending> {};

TEST_P(SignalEnds, LeaveTheTerminalAsTheShellHadIt) {
    const Ending& e = GetParam();
    ProgramInTmux p;
    ASSERT_TRUE(p.StartAt(*e.place)) << p.tmux->Capture();
    // The program has the terminal in its own modes, so that the checks
    // below see them undone.
    EXPECT_EQ(p.tmux->Format("#{alternate_on}#{mouse_all_flag}"), "11");
    EXPECT_EQ(p.modesBefore.find("alternate=0"), 0u) << p.modesBefore;

    ASSERT_EQ(::kill(p.ProgramPid(), e.signal), 0);
    ASSERT_TRUE(p.tmux->WaitFor("FINISHED")) << p.tmux->Capture();
    const std::string screen = p.tmux->Capture();
    EXPECT_NE(screen.find("status=" + std::to_string(128 + e.signal)), std::string::npos) << screen;
    EXPECT_EQ(p.tmux->Format(TerminalModes), p.modesBefore);
    const std::string before = Slurp(p.dir / "stty.before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(Slurp(p.dir / "stty.after"), before);
    // The shell's own screen, with nothing of the program's on it and no
    // colour or attribute left switched on.
    EXPECT_NE(screen.find("READY"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Veltaro"), std::string::npos) << screen;
    EXPECT_EQ(p.tmux->Capture(true).find('\x1b'), std::string::npos) << p.tmux->Capture(true);
    // Nothing was changed, so nothing is kept.
    EXPECT_FALSE(std::filesystem::exists(p.dir / "DB" / "RECOVER"));
}

std::vector<Ending> AllEndings() {
    const std::pair<int, const char*> signals[] = {{SIGINT, "SIGINT"},
                                                   {SIGTERM, "SIGTERM"},
                                                   {SIGHUP, "SIGHUP"},
                                                   {SIGSEGV, "SIGSEGV"},
                                                   {SIGABRT, "SIGABRT"}};
    std::vector<Ending> endings;
    for (const auto& [signal, name] : signals) {
        for (const Place* place : {&MainScreen, &Menu, &Form, &Help}) {
            endings.push_back({signal, name, place});
        }
    }
    // Every other signal whose default ends the process, on the main screen.
    static const std::string realTime = "SIGRTMIN_plus_3";
    const std::pair<int, const char*> others[] = {
        {SIGQUIT, "SIGQUIT"}, {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},
        {SIGILL, "SIGILL"},   {SIGXCPU, "SIGXCPU"},     {SIGUSR1, "SIGUSR1"},
        {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},     {SIGPWR, "SIGPWR"},
        {SIGPIPE, "SIGPIPE"}, {SIGVTALRM, "SIGVTALRM"}, {SIGRTMIN + 3, realTime.c_str()}};
    for (const auto& [signal, name] : others) endings.push_back({signal, name, &MainScreen});
    return endings;
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, SignalEnds, ::testing::ValuesIn(AllEndings()), Name);

// Ctrl-C typed is a key that asks the quit question, as F10 does; an
// interrupt sent by another process still ends the program.
TEST(CtrlC, AsksTheQuitQuestionWhileAnInterruptStillEnds) {
    ProgramInTmux p;
    ASSERT_TRUE(p.StartAt(MainScreen)) << p.tmux->Capture();
    p.tmux->SendKeys({"C-c"});
    ASSERT_TRUE(p.tmux->WaitFor("Quit Program Now? [Y/N]")) << p.tmux->Capture();
    p.tmux->SendKeys({"y"});
    ASSERT_TRUE(p.tmux->WaitFor("Backup Database ? [Y/N]")) << p.tmux->Capture();
    // Elsewhere than on the main screen it does nothing.
    p.tmux->SendKeys({"C-c"});
    p.tmux->SendKeys({"n"});
    ASSERT_TRUE(WaitGone(*p.tmux, "Backup Database ?")) << p.tmux->Capture();
    ASSERT_TRUE(p.tmux->WaitFor("FINISHED")) << p.tmux->Capture();
    EXPECT_NE(p.tmux->Capture().find("status=0"), std::string::npos) << p.tmux->Capture();

    ProgramInTmux q;
    ASSERT_TRUE(q.StartAt(MainScreen)) << q.tmux->Capture();
    q.tmux->SendKeys({"C-c"});
    ASSERT_TRUE(q.tmux->WaitFor("Quit Program Now? [Y/N]")) << q.tmux->Capture();
    q.tmux->SendKeys({"n"});
    ASSERT_TRUE(WaitGone(*q.tmux, "Quit Program Now?")) << q.tmux->Capture();
    ASSERT_EQ(::kill(q.ProgramPid(), SIGINT), 0);
    ASSERT_TRUE(q.tmux->WaitFor("FINISHED")) << q.tmux->Capture();
    EXPECT_NE(q.tmux->Capture().find("status=130"), std::string::npos) << q.tmux->Capture();
    EXPECT_EQ(q.tmux->Format(TerminalModes), q.modesBefore);
    EXPECT_EQ(Slurp(q.dir / "stty.after"), Slurp(q.dir / "stty.before"));
}

// A hangup, a termination, an interrupt from elsewhere or another signal that
// only ends the program, with an edit unsaved: the session's records go to a
// recovery pair, the database stays as it was, and the end says where they
// are.
class UnsavedEdit : public ::testing::TestWithParam<std::pair<int, const char*>> {};

TEST_P(UnsavedEdit, GoesToARecoveryPairBesideAnUntouchedDatabase) {
    const int signal = GetParam().first;
    ProgramInTmux p;
    const std::string data = Slurp(p.dir / "DB" / "VELT.DTA");
    const std::string index = Slurp(p.dir / "DB" / "VELT.inx");
    ASSERT_TRUE(p.StartAt(MainScreen)) << p.tmux->Capture();
    p.tmux->SendKeys({"M-d"});  // the first record deleted
    ASSERT_TRUE(p.tmux->WaitFor("Records :  11")) << p.tmux->Capture();

    ASSERT_EQ(::kill(p.ProgramPid(), signal), 0);
    ASSERT_TRUE(p.tmux->WaitFor("FINISHED")) << p.tmux->Capture();
    const std::string screen = p.tmux->Capture();
    EXPECT_NE(screen.find("status=" + std::to_string(128 + signal)), std::string::npos) << screen;
    EXPECT_EQ(p.tmux->Format(TerminalModes), p.modesBefore);
    EXPECT_NE(screen.find("RECOVER\\VELT.DTA and VELT.inx"), std::string::npos) << screen;

    EXPECT_EQ(Slurp(p.dir / "DB" / "VELT.DTA"), data);
    EXPECT_EQ(Slurp(p.dir / "DB" / "VELT.inx"), index);
    // The session's eleven records: the database's without its first line.
    constexpr std::size_t Line = 350;
    EXPECT_EQ(Slurp(p.dir / "DB" / "RECOVER" / "VELT.DTA"), data.substr(Line));
    EXPECT_EQ(Slurp(p.dir / "DB" / "RECOVER" / "VELT.inx").size(), 11u * 24u);
}

std::string SignalName(const ::testing::TestParamInfo<std::pair<int, const char*>>& info) {
    return std::string(info.param.second);
}

INSTANTIATE_TEST_SUITE_P(AskedEnds, UnsavedEdit,
                         ::testing::Values(std::pair{SIGHUP, "SIGHUP"},
                                           std::pair{SIGTERM, "SIGTERM"},
                                           std::pair{SIGINT, "SIGINT"}),
                         SignalName);

// The other signals that only end the program end it from its key wait in
// the same way.
INSTANTIATE_TEST_SUITE_P(WaitedEnds, UnsavedEdit,
                         ::testing::Values(std::pair{SIGUSR1, "SIGUSR1"},
                                           std::pair{SIGRTMIN + 3, "SIGRTMIN_plus_3"}),
                         SignalName);

// The program still takes keys (the menu opens and closes) and ends as usual.
void ExpectTheSessionToGoOn(ProgramInTmux& p) {
    p.tmux->SendKeys({"F2"});
    EXPECT_TRUE(p.tmux->WaitFor("Main Menu")) << p.tmux->Capture();
    p.tmux->SendKeys({"Escape"});
    ASSERT_TRUE(WaitGone(*p.tmux, "Main Menu")) << p.tmux->Capture();
    p.tmux->SendKeys({"F10", "y", "n"});
    ASSERT_TRUE(p.tmux->WaitFor("FINISHED")) << p.tmux->Capture();
    EXPECT_NE(p.tmux->Capture().find("status=0"), std::string::npos) << p.tmux->Capture();
    EXPECT_EQ(p.tmux->Format(TerminalModes), p.modesBefore);
}

// A signal that the program was started with ignored (nohup, trap '') stays
// ignored, whether the program handles it or blocks it: the session goes on.
TEST(SignalIgnored, IgnoredAtTheStartStaysIgnored) {
    const int signals[] = {SIGHUP, SIGUSR1, SIGPIPE, SIGRTMIN + 3};
    std::string numbers;
    for (int signal : signals) numbers += std::to_string(signal) + " ";
    ProgramInTmux p(numbers);
    ASSERT_TRUE(p.StartAt(MainScreen)) << p.tmux->Capture();
    for (int signal : signals) ASSERT_EQ(::kill(p.ProgramPid(), signal), 0) << signal;
    ExpectTheSessionToGoOn(p);
}

// SIGXFSZ, which a write past `ulimit -f` raises, does not end the program:
// the write fails as a full disk does, and the session goes on.
TEST(SignalIgnored, FileSizeLimitDoesNotEndTheProgram) {
    ProgramInTmux p;
    ASSERT_TRUE(p.StartAt(MainScreen)) << p.tmux->Capture();
    ASSERT_EQ(::kill(p.ProgramPid(), SIGXFSZ), 0);
    ExpectTheSessionToGoOn(p);
}

class Resize : public ::testing::TestWithParam<const Place*> {};

TEST_P(Resize, TooSmallShowsTheNoticeAndTheFullSizeRedrawsTheSameScreen) {
    ProgramInTmux p;
    ASSERT_TRUE(p.StartAt(*GetParam())) << p.tmux->Capture();
    const std::string before = WithoutClock(*p.tmux);

    p.tmux->Resize(60, 20);
    ASSERT_TRUE(p.tmux->WaitFor("Veltaro needs a terminal of at least 80 x 25;"))
        << p.tmux->Capture();
    EXPECT_TRUE(p.tmux->WaitFor("this one is 60 x 20.")) << p.tmux->Capture();

    p.tmux->Resize(80, 25);
    std::string after;
    testing_support::PollInterval interval;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < end; interval.Wait()) {
        after = WithoutClock(*p.tmux);
        if (after == before) break;
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(p.tmux->Format("#{alternate_on}#{mouse_all_flag}"), "11");

    // Still at work: the keys reach the program and it ends as usual.
    if (GetParam() != &MainScreen) {
        p.tmux->SendKeys({"Escape"});
        EXPECT_TRUE(WaitGone(*p.tmux, GetParam()->shows)) << p.tmux->Capture();
    }
    p.tmux->SendKeys({"F10"});
    ASSERT_TRUE(p.tmux->WaitFor("Quit Program Now?")) << p.tmux->Capture();
    p.tmux->SendKeys({"y"});
    ASSERT_TRUE(p.tmux->WaitFor("Backup Database ?")) << p.tmux->Capture();
    p.tmux->SendKeys({"n"});
    ASSERT_TRUE(p.tmux->WaitFor("FINISHED")) << p.tmux->Capture();
    EXPECT_NE(p.tmux->Capture().find("status=0"), std::string::npos) << p.tmux->Capture();
    EXPECT_EQ(p.tmux->Format(TerminalModes), p.modesBefore);
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, Resize, ::testing::Values(&MainScreen, &Menu, &Form, &Help),
                         [](const ::testing::TestParamInfo<const Place*>& info) {
                             return std::string(info.param->name);
                         });

}  // namespace
