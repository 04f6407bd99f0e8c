// The whole real machine in a real terminal: this test program starts itself
// again inside tmux as a small program on the machine (drawing a screen,
// logging each key it reads), and checks what tmux shows and what the terminal
// is left like on every way the program can end.
#include "platform/linux_machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/end_signal.h"
#include "platform/file_read_write.h"
#include "platform/program_exit.h"
#include "support/poll_interval.h"
#include "support/tmux_session.h"
#include "values/cp437.h"

namespace platform {
namespace {

void Write(Screen& s, int x, int y, std::string_view text, std::uint8_t attr) {
    for (char c : text) {
        if (Screen::OnScreen(x, y)) s.at(x, y) = Cell{static_cast<std::uint8_t>(c), attr};
        ++x;
    }
}

std::string Describe(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::Mouse) return "mouse " + std::to_string(int(e.mouse));
    return std::to_string(e.key.ch) + "/" + std::to_string(e.key.scan);
}

// A program that reads no more keys, as one stuck in a write would: it
// only shows and logs that an end was asked for. It waits on the wake of the
// key wait, which keeps a signal that came before the wait began.
[[noreturn]] void ReadNoMore(Machine& m, std::ofstream& log) {
    pollfd wake{EndSignalWakeFd(), POLLIN, 0};
    while (PendingEndSignal() == 0) ::poll(&wake, 1, -1);
    Write(m.screen, 1, 5, "asked to end", 0x1F);
    m.terminal->Present(m.screen);
    log << "asked to end" << std::endl;
    for (;;) ::pause();
}

// The lines of /proc/self/status that give the signals blocked and ignored,
// written to the file by grep, run as a child that a library would start:
// fork, then exec (a shell might set its mask itself).
void NoteSignalsOfAChild(const std::string& file) {
    const pid_t child = fork();
    if (child == 0) {
        const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(126);
        execl("/bin/grep", "grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
}

volatile sig_atomic_t g_handled = 0;  // the handler of SIGUSR2 that 'h' sets has run

// The program in the terminal. Keys: q ends normally, x through ProgramExit,
// k crashes, a aborts, t throws what nobody catches, b beeps, w reads no
// more keys, c starts a child that notes its signals in VELT_CHILD_SIGNALS,
// h gives SIGUSR2 a handler of its own, as a library may, e makes the end
// of a signal hang before the terminal is put back, as a write of the
// unsaved changes that cannot finish; anything else is logged and shown, and
// so is the run of h's handler. $VELT_END_LIMIT: the time limit of an asked
// end. A child notes its signals in VELT_START_SIGNALS before the machine
// starts.
int RunChild() {
    std::ofstream pid(std::getenv("VELT_PIDFILE"));
    pid << getpid() << std::endl;
    std::ofstream log(std::getenv("VELT_EVENTS"));
    if (const char* limit = std::getenv("VELT_END_LIMIT")) {
        SetEndSignalTimeLimit(static_cast<unsigned>(std::atoi(limit)));
    }
    NoteSignalsOfAChild(std::getenv("VELT_START_SIGNALS"));
    bool hangAtTheEnd = false;
    try {
        std::unique_ptr<LinuxMachine> machine = StartLinuxMachine(CurrentDirectory());
        Machine& m = machine->machine();
        for (Cell& c : m.screen.cells) c = Cell{' ', 0x17};
        Write(m.screen, 1, 1, "Veltaro platform test \x01\xCD\x82", 0x1E);
        Write(m.screen, 61, 25, "bottom right corner", 0x4F);
        m.screen.cursor = Cursor{5, 3, 0, 7, true};
        m.terminal->Present(m.screen);
        for (int n = 1;; ++n) {
            const std::optional<InputEvent> e = m.keyboard->Poll(-1);
            if (!e) continue;
            if (g_handled) log << "SIGUSR2 handled" << std::endl;
            log << Describe(*e) << std::endl;
            std::string line = "event " + std::to_string(n) + ": " + Describe(*e);
            line.resize(40, ' ');
            Write(m.screen, 1, 3, line, 0x1F);
            m.terminal->Present(m.screen);
            if (e->kind != InputEvent::Kind::Key) continue;
            switch (e->key.ch) {
                case 'q':
                    machine->Stop();
                    return 0;
                case 'x':
                    throw ProgramExit{3, {"Bye \x82"}, false};
                case 'k': {
                    // A write to a read-only page: a fault of the processor,
                    // which no sanitizer turns into a report of its own first.
                    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                    *static_cast<volatile int*>(page) = 1;
                    break;
                }
                case 'a':
                    std::abort();
                case 't':
                    throw std::runtime_error("nobody catches this");
                case 'b': {
                    std::vector<Tone> beep(200, Tone{3000, 1});
                    m.speaker->Play(beep, true);
                    break;
                }
                case 'w':
                    ReadNoMore(m, log);
                case 'c':
                    NoteSignalsOfAChild(std::getenv("VELT_CHILD_SIGNALS"));
                    log << "child done" << std::endl;
                    break;
                case 'h': {
                    struct sigaction handled {};
                    handled.sa_handler = [](int) { g_handled = 1; };
                    sigaction(SIGUSR2, &handled, nullptr);
                    break;
                }
                case 'e':
                    hangAtTheEnd = true;
                    break;
            }
        }
    } catch (const ProgramExit& e) {
        if (hangAtTheEnd) {
            log << "hanging at the end" << std::endl;
            for (;;) ::pause();
        }
        StopLinuxMachine(e.keepScreen);
        for (const std::string& line : e.lines)
            std::printf("%s\n", values::Cp437ToUtf8(line).c_str());
        std::fflush(stdout);
        if (e.signal != 0) std::printf("ended by signal %d\n", e.signal);
        EndBySignal(e.signal);
        return e.code;
    }
}

// Before the test framework starts: the copy of this program inside tmux is
// the child and nothing else.
const bool g_isChild = [] {
    if (std::getenv("VELT_PLATFORM_CHILD")) std::exit(RunChild());
    return false;
}();

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MachineInTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("velt-machine-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        session_.reset();
        std::filesystem::remove_all(dir_);
    }

    // The child runs under a shell that notes the terminal modes before and
    // after, and its exit status. The shell itself sits out Ctrl-C and Ctrl-Z,
    // which the terminal sends to both.
    void Start(const std::string& term = "screen", bool jobControl = false,
               const std::string& endLimit = "3600") {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        // With job control (for Ctrl-Z) the child runs as a job of its own: a
        // process group whose parent is the pane's shell, which the terminal
        // may stop. The shell waits for a line at the end, since a dead pane
        // shows no cursor.
        const std::string child = "'" + self + "'";
        const std::string run =
            jobControl ? "set -m; trap : INT; stty -g > stty.before; echo BEFORE-MARK; " + child +
                             "; echo STOPPED-$?; read line; fg"
                       : "trap : INT TSTP; stty -g > stty.before; echo BEFORE-MARK; " + child;
        const std::string command =
            run + "; echo EXIT=$?; stty -g > stty.after; echo AFTER-MARK; read line; exit 7";
        velt::test::TmuxSession::Options options;
        options.term = term;
        options.environment = {"VELT_PLATFORM_CHILD=1", "VELT_EVENTS=" + (dir_ / "events").string(),
                               "VELT_PIDFILE=" + (dir_ / "pid").string(),
                               "COLORTERM=", "VELT_END_LIMIT=" + endLimit,
                               "VELT_START_SIGNALS=" + (dir_ / "start-signals").string(),
                               "VELT_CHILD_SIGNALS=" + (dir_ / "child-signals").string(),
                               // The crash case is about the terminal, not the report.
                               "ASAN_OPTIONS=detect_leaks=0"};
        session_ = std::make_unique<velt::test::TmuxSession>(command, dir_.string(), options);
        ASSERT_TRUE(session_->WaitFor("Veltaro platform test")) << session_->Capture();
        ASSERT_EQ(session_->Format("#{alternate_on}"), "1");
    }

    pid_t ChildPid() { return static_cast<pid_t>(std::stol(Slurp(dir_ / "pid"))); }

    // Waits until the child has logged `line`. The log stays when the screen
    // goes: an end that comes by itself soon after is not raced.
    bool WaitForLogged(const std::string& line) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        testing_support::PollInterval interval;
        for (;;) {
            if (Slurp(dir_ / "events").find(line + "\n") != std::string::npos) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            interval.Wait();
        }
    }

    // Sends one key and waits until the child has shown it as its n-th event.
    void Key(const std::string& key, int n, bool literal = false) {
        if (literal) {
            session_->SendLiteral(key);
        } else {
            session_->SendKeys({key});
        }
        ASSERT_TRUE(session_->WaitFor("event " + std::to_string(n) + ":")) << key << "\n"
                                                                           << session_->Capture();
    }

    // The shell reported `status` and the terminal is as it was before: the
    // normal screen with the shell's line on it, no mouse reports, the same
    // modes.
    void ExpectRestored(const std::string& status) {
        ASSERT_TRUE(session_->WaitFor("AFTER-MARK", 20000)) << session_->Capture();
        // With what scrolled away: a sanitizer's crash report is long.
        const std::string screen = session_->Capture(false, true);
        EXPECT_NE(screen.find(status), std::string::npos) << screen;
        EXPECT_NE(screen.find("BEFORE-MARK"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("Veltaro platform test"), std::string::npos) << screen;
        EXPECT_EQ(session_->Format("#{alternate_on}"), "0");
        EXPECT_EQ(session_->Format("#{mouse_any_flag}#{mouse_standard_flag}#{mouse_button_flag}"),
                  "000");
        EXPECT_EQ(session_->Format("#{cursor_flag}"), "1");
        EXPECT_EQ(Slurp(dir_ / "stty.after"), Slurp(dir_ / "stty.before"));
        EXPECT_FALSE(Slurp(dir_ / "stty.before").empty());
        session_->SendKeys({"Enter"});
        EXPECT_EQ(session_->WaitForExit(), 7) << session_->Capture();
    }

    std::filesystem::path dir_;
    std::unique_ptr<velt::test::TmuxSession> session_;
};

TEST_F(MachineInTmux, ScreenAndKeysThroughARealTerminal) {
    Start();
    EXPECT_EQ(session_->Format("#{mouse_any_flag}"), "1");
    const std::string text = session_->Capture();
    EXPECT_NE(text.find("Veltaro platform test ☺═é"), std::string::npos) << text;
    EXPECT_NE(text.find("bottom right corner"), std::string::npos) << text;
    // Yellow on blue on an eight-colour terminal: bold with dark yellow.
    const std::string colours = session_->Capture(true);
    const std::string firstLine = colours.substr(0, colours.find('\n'));
    EXPECT_NE(firstLine.find("1m"), std::string::npos) << firstLine;
    EXPECT_NE(firstLine.find("33"), std::string::npos) << firstLine;
    EXPECT_NE(firstLine.find("44"), std::string::npos) << firstLine;
    EXPECT_EQ(session_->Format("#{cursor_x},#{cursor_y}"), "4,2");

    const std::vector<std::pair<std::string, std::string>> keys = {
        {"F1", "0/59"},      {"F10", "0/68"},      {"M-x", "0/45"},    {"M-1", "0/59"},
        {"Up", "0/72"},      {"Home", "0/71"},     {"End", "0/79"},    {"PPage", "0/73"},
        {"NPage", "0/81"},   {"IC", "0/82"},       {"DC", "0/83"},     {"BTab", "0/15"},
        {"C-Left", "0/115"}, {"C-Right", "0/116"}, {"Escape", "27/1"}, {"Enter", "13/28"},
        {"BSpace", "8/14"},  {"Tab", "9/15"},      {"C-t", "20/20"},   {"C-u", "21/22"},
        {"é", "130/0"},      {"£", "156/0"},
    };
    int n = 0;
    for (const auto& [key, event] : keys) {
        ++n;
        const bool literal = key == "é" || key == "£";
        Key(key, n, literal);
        const std::string screen = session_->Capture();
        EXPECT_NE(screen.find("event " + std::to_string(n) + ": " + event), std::string::npos)
            << key << "\n"
            << screen;
    }
    session_->SendKeys({"q"});
    ExpectRestored("EXIT=0");
}

TEST_F(MachineInTmux, TheVgaPaletteOnA256ColourTerminal) {
    Start("tmux-256color");
    const std::string colours = session_->Capture(true);
    const std::string firstLine = colours.substr(0, colours.find('\n'));
    // Yellow and blue from the colour cube: 0xFFFF5F and 0x0000AF.
    EXPECT_NE(firstLine.find("38;5;227"), std::string::npos) << firstLine;
    EXPECT_NE(firstLine.find("48;5;19"), std::string::npos) << firstLine;
    session_->SendKeys({"q"});
    ExpectRestored("EXIT=0");
}

TEST_F(MachineInTmux, ResizedSmallerShowsTheNoticeThenTheScreenAgain) {
    Start();
    session_->Resize(60, 20);
    ASSERT_TRUE(session_->WaitFor("this one is 60 x 20.")) << session_->Capture();
    EXPECT_TRUE(session_->WaitFor("Veltaro needs a terminal of at least 80 x 25;"));
    session_->Resize(100, 30);
    ASSERT_TRUE(session_->WaitFor("Veltaro platform test")) << session_->Capture();
    const std::string screen = session_->Capture();
    EXPECT_EQ(screen.find("Veltaro needs"), std::string::npos) << screen;
    // The screen keeps to the top left corner.
    std::istringstream rows(screen);
    std::string row;
    for (int y = 1; y <= 25; ++y) std::getline(rows, row);
    EXPECT_EQ(row.rfind("bottom right corner"), 60u) << screen;
    session_->SendKeys({"q"});
    ExpectRestored("EXIT=0");
}

TEST_F(MachineInTmux, ProgramExitPrintsItsLinesAfterTheRestore) {
    Start();
    session_->SendKeys({"x"});
    ExpectRestored("EXIT=3");
    const std::string screen = session_->Capture();
    EXPECT_NE(screen.find("Bye é"), std::string::npos) << screen;
}

TEST_F(MachineInTmux, CtrlCIsAKeyWhileAnInterruptFromElsewhereEnds) {
    Start();
    Key("C-c", 1);
    EXPECT_NE(session_->Capture().find("event 1: 3/46"), std::string::npos) << session_->Capture();
    ASSERT_EQ(kill(ChildPid(), SIGINT), 0);
    ExpectRestored("EXIT=130");
    EXPECT_NE(session_->Capture().find("ended by signal 2"), std::string::npos)
        << session_->Capture();
}

TEST_F(MachineInTmux, CtrlBackslashStillQuits) {
    Start();
    session_->SendKeys({"C-\\"});
    ExpectRestored("EXIT=131");
}

// The key wait ends the program of the signal, through ProgramExit; a
// program that no longer waits for keys is ended by a second signal, or by
// the time limit, of the first one.
TEST_F(MachineInTmux, AskedEndsEndWithTheirSignal) {
    struct Case {
        int signal;
        const char* status;
        bool stuck;
        const char* limit;
        int second;  // sent once the first is noted; 0: none
    };
    const Case cases[] = {
        {SIGTERM, "EXIT=143", false, "3600", 0},      {SIGHUP, "EXIT=129", false, "3600", 0},
        {SIGTERM, "EXIT=143", true, "3600", SIGTERM}, {SIGHUP, "EXIT=129", true, "3600", SIGINT},
        {SIGINT, "EXIT=130", true, "1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + std::string(c.stuck ? " stuck" : ""));
        Start("screen", false, c.limit);
        if (c.stuck) {
            session_->SendKeys({"w"});
            ASSERT_TRUE(session_->WaitFor("event 1:")) << session_->Capture();
        }
        ASSERT_EQ(kill(ChildPid(), c.signal), 0);
        if (c.stuck) {
            ASSERT_TRUE(WaitForLogged("asked to end")) << session_->Capture();
        }
        if (c.second != 0) {
            ASSERT_EQ(kill(ChildPid(), c.second), 0);
        }
        ExpectRestored(c.status);
        const bool throughTheWait =
            session_->Capture().find("ended by signal") != std::string::npos;
        EXPECT_EQ(throughTheWait, !c.stuck) << session_->Capture();
        session_.reset();
    }
}

// The signals that only end the program wait for the key wait, and end it
// as an asked end does: with the time limit, or at once on an asked end,
// when the way out hangs.
TEST_F(MachineInTmux, AWaitedEndThatHangsEndsByTheTimeLimitOrASecondSignal) {
    struct Case {
        int signal;
        const char* status;
        const char* limit;
        int second;  // sent once the end hangs; 0: none
    };
    const Case cases[] = {
        {SIGUSR1, "EXIT=138", "1", 0},
        {SIGRTMIN + 3, "EXIT=165", "3600", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Start("screen", false, c.limit);
        Key("e", 1);
        ASSERT_EQ(kill(ChildPid(), c.signal), 0);
        ASSERT_TRUE(WaitForLogged("hanging at the end")) << session_->Capture();
        if (c.second != 0) {
            ASSERT_EQ(kill(ChildPid(), c.second), 0);
        }
        ExpectRestored(c.status);
        session_.reset();
    }
}

// What the program does with the signals is its own: a child it starts
// begins with the mask and the ignored signals that the program had at its
// start, and a handler that a library sets for a signal the program blocks
// is given the signal.
TEST_F(MachineInTmux, ChildrenAndLibrariesKeepTheirSignals) {
    Start();
    Key("c", 1);
    ASSERT_TRUE(WaitForLogged("child done"));
    const std::string start = Slurp(dir_ / "start-signals");
    EXPECT_NE(start.find("SigBlk:"), std::string::npos) << start;
    EXPECT_EQ(Slurp(dir_ / "child-signals"), start);

    Key("h", 2);
    ASSERT_EQ(kill(ChildPid(), SIGUSR2), 0);
    Key("z", 3);
    ASSERT_TRUE(WaitForLogged("SIGUSR2 handled")) << session_->Capture();
    session_->SendKeys({"q"});
    ExpectRestored("EXIT=0");
}

TEST_F(MachineInTmux, CrashAbortAndUncaughtExceptionRestore) {
    // A crash ends with its signal (139) or, under the address sanitizer,
    // with its report (1); either way the terminal is back.
    Start();
    Key("b", 1);  // the bell, which must not disturb anything
    session_->SendKeys({"k"});
    ASSERT_TRUE(session_->WaitFor("AFTER-MARK", 20000)) << session_->Capture();
    const std::string crashed = session_->Capture(false, true);
    EXPECT_TRUE(crashed.find("EXIT=139") != std::string::npos ||
                crashed.find("EXIT=1\n") != std::string::npos)
        << crashed;
    ExpectRestored("EXIT=");
    session_.reset();

    Start();
    session_->SendKeys({"a"});
    ExpectRestored("EXIT=134");
    session_.reset();

    Start();
    session_->SendKeys({"t"});
    ExpectRestored("EXIT=134");
    // The runtime's message is printed on the user's screen, not lost with the
    // alternate one.
    EXPECT_NE(session_->Capture().find("nobody catches this"), std::string::npos)
        << session_->Capture();
}

TEST_F(MachineInTmux, CtrlZLeavesAndFgComesBack) {
    Start("screen", true);
    session_->SendKeys({"C-z"});
    ASSERT_TRUE(session_->WaitFor("STOPPED-148")) << session_->Capture();
    EXPECT_EQ(session_->Format("#{alternate_on}"), "0");
    EXPECT_EQ(session_->Format("#{mouse_any_flag}#{mouse_standard_flag}"), "00");
    EXPECT_EQ(session_->Format("#{cursor_flag}"), "1");
    EXPECT_NE(session_->Capture().find("BEFORE-MARK"), std::string::npos);
    session_->SendKeys({"Enter"});  // the shell's fg
    ASSERT_TRUE(session_->WaitForFormat("#{alternate_on}", "1"));
    ASSERT_TRUE(session_->WaitFor("Veltaro platform test")) << session_->Capture();
    EXPECT_EQ(session_->Format("#{mouse_any_flag}"), "1");
    Key("F2", 1);
    EXPECT_NE(session_->Capture().find("event 1: 0/60"), std::string::npos);
    session_->SendKeys({"q"});
    ExpectRestored("EXIT=0");
}

}  // namespace
}  // namespace platform
