// The program's answers to --help and --version, read from the real binary
// on a terminal of its own and through a pipe with no terminal at all; the
// full-screen program must not start for them, and every other parameter
// still goes to it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/pty_harness.h"

namespace {

const std::string Velt = VELT_BINARY_DIR "/velt";

struct Outcome {
    int status = -1;
    std::string output;
};

// Exit status of a child, waited for at most ten seconds.
int WaitFor(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The program's arguments and environment (with TERM=xterm), made before the
// fork: the test runs threads, so the child only calls exec.
struct Command {
    explicit Command(const std::vector<std::string>& parameters) : words(parameters) {
        words.insert(words.begin(), Velt);
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e) {
            if (std::string_view(*e).rfind("TERM=", 0) != 0) envp.push_back(*e);
        }
        envp.push_back(term.data());
        envp.push_back(nullptr);
    }
    [[noreturn]] void Exec() {
        execve(Velt.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    std::vector<std::string> words;
    std::string term = "TERM=xterm";
    std::vector<char*> argv, envp;
};

// On a pseudo-terminal that is the child's controlling terminal, with
// TERM set; the terminal turns "\n" into "\r\n", which is taken back.
Outcome OnTerminal(const std::vector<std::string>& parameters) {
    platform::test::Pty pty;
    Command command(parameters);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(pty.Slave(), TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd) dup2(pty.Slave(), fd);
        command.Exec();
    }
    Outcome run;
    run.status = WaitFor(pid);
    std::string raw = pty.TakeOutput();
    for (char c : raw) {
        if (c != '\r') run.output += c;
    }
    return run;
}

// Which of the program's outputs the pipe takes; the other goes to /dev/null.
enum class Piped { Both, Output, Errors };

// Standard input from /dev/null, standard output and error a pipe.
Outcome WithoutTerminal(const std::vector<std::string>& parameters, Piped piped = Piped::Both) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    Command command(parameters);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal either
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(piped == Piped::Errors ? null : pipeFds[1], 1);
        dup2(piped == Piped::Output ? null : pipeFds[1], 2);
        close(pipeFds[0]);
        command.Exec();
    }
    close(pipeFds[1]);
    Outcome run;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    run.status = WaitFor(pid);
    return run;
}

const std::string Version = "velt (Veltaro) " VELT_VERSION "\n";

void ExpectUsage(const Outcome& run, const std::string& how) {
    EXPECT_EQ(run.status, 0) << how;
    EXPECT_EQ(run.output.rfind("Usage: velt [/P:PATH] [/N:NAME] [/M | /C]\n", 0), 0u) << how << "\n"
                                                                                      << run.output;
    for (const char* part :
         {"  /P:PATH ", "  /N:NAME ", "  /M ", "  /C ", "VELT.CFG", "VELT.HLP",
          VELT_INSTALL_FULL_DATADIR "/veltaro/VELT.HLP", "Veltaro " VELT_VERSION ",",
          "velt-convert(1) brings addresses in from vCard, CSV and abook files and\n"
          "writes them out as those or as iCalendar reminders.\n",
          "  VELT_HOME "}) {
        EXPECT_NE(run.output.find(part), std::string::npos) << how << ": " << part;
    }
    // An 80-column terminal shows every line whole.
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << how << ": " << line;
    }
    // Nothing of the full-screen program: no escape sequence at all.
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << how;
}

TEST(InformationOptions, HelpAndVersionWithAndWithoutATerminal) {
    struct Case {
        std::vector<std::string> parameters;
        bool help;
    };
    const Case cases[] = {
        {{"--help"}, true},     {{"-h"}, true},  {{"/C", "--help"}, true},
        {{"--version"}, false}, {{"-V"}, false}, {{"/N:X", "-V", "--help"}, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.parameters.back();
        const Outcome runs[] = {OnTerminal(c.parameters), WithoutTerminal(c.parameters)};
        for (const Outcome& run : runs) {
            const std::string how = name + (&run == &runs[0] ? " on a terminal" : " in a pipe");
            if (c.help) {
                ExpectUsage(run, how);
            } else {
                EXPECT_EQ(run.status, 0) << how;
                EXPECT_EQ(run.output, Version) << how;
            }
        }
    }
}

// An answer that the output does not take is no answer: both programs end
// with a failure when standard output is full.
TEST(InformationOptions, AnAnswerThatCannotBeWrittenEndsWithAFailure) {
    const std::string convert = VELT_BINARY_DIR "/velt-convert";
    const struct {
        const std::string& program;
        const char* option;
    } cases[] = {
        {Velt, "--help"}, {Velt, "--version"}, {convert, "--help"}, {convert, "--version"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.option);
        const pid_t pid = fork();
        if (pid == 0) {
            const int full = open("/dev/full", O_WRONLY);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(full, 1);
            dup2(null, 2);
            execl(c.program.c_str(), c.program.c_str(), c.option, static_cast<char*>(nullptr));
            _exit(127);
        }
        EXPECT_EQ(WaitFor(pid), 1);
    }
}

// The manual pages name the version that the programs give.
TEST(InformationOptions, TheManualPagesCarryTheProgramsVersion) {
    for (const char* page : {"velt.1", "velt-convert.1"}) {
        std::ifstream in(std::string(VELT_SOURCE_DIR) + "/docs/" + page);
        std::string heading;
        std::getline(in, heading);
        EXPECT_NE(heading.find("\"Veltaro " VELT_VERSION "\""), std::string::npos) << heading;
    }
}

TEST(InformationOptions, OtherParametersStillGoToTheProgram) {
    // Without a terminal the program cannot start, whatever it was given,
    // and says so on standard error: `velt >/dev/null` still shows it.
    for (const std::vector<std::string>& parameters :
         std::vector<std::vector<std::string>>{{"--helpme"}, {"-H"}, {"/X"}, {"--Version"}}) {
        Outcome run = WithoutTerminal(parameters, Piped::Errors);
        EXPECT_EQ(run.status, 1) << parameters[0];
        EXPECT_EQ(run.output, "Veltaro must be started in a terminal.\n") << parameters[0];
        EXPECT_EQ(WithoutTerminal(parameters, Piped::Output).output, "") << parameters[0];
    }
}

}  // namespace
