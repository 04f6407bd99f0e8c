// velt-convert on input that somebody else made to harm: escape sequences
// meant for the terminal, and inputs without end or of a size no address
// book has.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "support/convert_fixture.h"
#include "support/headless_program.h"
#include "support/tmux_session.h"

namespace {

using testing_support::TempDir;
using testing_support::VeltConvert;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ConvertHostileInput, EscapeSequencesInACardReachTheTerminalAsText) {
    TempDir dir;
    std::filesystem::create_directories(dir / "DB");
    // The window's title, the clipboard (tmux takes it into a buffer) and a
    // cleared screen, in the name, the note and a line that is no property.
    const std::string osc0 = "\x1b]0;PWNED\x07", osc52 = "\x1b]52;c;UFdORUQ=\x07", csi = "\x1b[2J";
    dir.Write("card.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann" + osc0 + osc52 + csi +
                              "\r\nNOTE:note" + osc52 + "\xC2\x9B" + "2J\r\nEND:VCARD\r\n");
    dir.Write("bad.vcf", "BEGIN:VCARD\r\nFN:B\r\nEND:VCARD\r\nX:" + osc0 + osc52 + csi + "\r\n");
    const std::string name = "n" + osc0 + ".vcf";
    // The shell waits for a line first, so that the clipboard is on before
    // anything is written.
    const std::string command = "read go; echo FIRST-LINE; " + VeltConvert +
                                " import --dry-run --db . card.vcf; " + VeltConvert +
                                " import --db . bad.vcf \"$(printf 'n\\033]0;PWNED\\007.vcf')\"; " +
                                VeltConvert + " import --db . bad.vcf; echo LAST-LINE";
    velt::test::TmuxSession::Options size;
    size.height = 40;
    velt::test::TmuxSession tmux(command, dir.Path().string(), size);
    tmux.Tmux({"set-option", "-g", "set-clipboard", "on"});
    const std::string title = tmux.Format("#{pane_title}");
    tmux.SendKeys({"Enter"});
    ASSERT_TRUE(tmux.WaitForExit().has_value());
    // Every line whole, however the pane wrapped it.
    const std::string screen =
        tmux.Tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", tmux.Target()});

    EXPECT_EQ(tmux.Format("#{pane_title}"), title);
    EXPECT_EQ(tmux.Tmux({"list-buffers"}), "");
    EXPECT_TRUE(Contains(screen, "FIRST-LINE")) << screen;
    EXPECT_TRUE(Contains(screen, "LAST-LINE")) << screen;
    EXPECT_TRUE(Contains(tmux.Capture(), "FIRST-LINE")) << "the screen was cleared";
    // Each message shows what stood there.
    EXPECT_TRUE(Contains(screen, "\"Ann\\x1b]0;PWNED\\x07\\x1b]52;c;UFdORUQ=\\x07\\x1b[2J\""))
        << screen;
    EXPECT_TRUE(Contains(screen, "note\\x1b]52;c;UFdORUQ=\\x07\\u009b2J")) << screen;
    EXPECT_TRUE(
        Contains(screen, "bad.vcf:4: \"X:\\x1b]0;PWNED\\x07\\x1b]52;c;UFdORUQ=\\x07\\x1b[2J\""))
        << screen;
    EXPECT_TRUE(Contains(screen, "n\\x1b]0;PWNED\\x07.vcf: no such file")) << screen;
}

struct Measured {
    int status = -1;
    long peakKiB = 0;
    std::string err;
};

// Runs velt-convert with stdin from the descriptor; what it said, its exit
// status and its peak resident memory as the system counted it.
Measured RunMeasured(const std::vector<std::string>& args, int input) {
    TempDir out;
    const std::string errPath = (out / "err").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input, STDIN_FILENO);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        std::vector<char*> argv = {const_cast<char*>(VeltConvert.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Freed memory goes back at once rather than into the sanitizer's
        // quarantine, so that the peak is what the program holds.
        ::setenv("ASAN_OPTIONS", "quarantine_size_mb=0", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Measured m;
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peakKiB = usage.ru_maxrss;
    m.err = out.Read("err");
    return m;
}

// Writes the pattern into a pipe until its reader goes.
class Endless {
  public:
    explicit Endless(std::string pattern) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read_ = fds[0];
        writer_ = std::thread([fd = fds[1], p = std::move(pattern)] {
            std::string block;
            while (block.size() < 65536) block += p;
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
        });
    }
    ~Endless() {
        ::close(read_);
        writer_.join();
    }
    int Fd() const { return read_; }

  private:
    int read_;
    std::thread writer_;
};

TEST(ConvertHostileInput, EndlessAndHugeInputsEndWithAnErrorInBoundedMemory) {
    ::signal(SIGPIPE, SIG_IGN);
    TempDir db, files;
    std::filesystem::create_directories(db / "DB");
    // 200 MB of small cards, each one complete.
    {
        const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Someone\r\nEND:VCARD\r\n";
        std::string block;
        while (block.size() < (1u << 20)) block += card;
        std::FILE* f = std::fopen((files / "many.vcf").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 200; ++i) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    // 1001 cards of 200 values each that no field holds: a report of 200 000
    // lines, said as it comes.
    {
        std::string cards;
        for (int i = 0; i < 1001; ++i) {
            cards += "BEGIN:VCARD\r\nFN:Someone\r\n";
            for (int k = 0; k < 200; ++k) cards += "X-A:" + std::to_string(k) + "\r\n";
            cards += "END:VCARD\r\n";
        }
        files.Write("unplaced.vcf", cards);
    }
    // What an import of nothing takes, and the little more any of these may.
    const int empty = ::open("/dev/null", O_RDONLY);
    const long base = RunMeasured({"import", "--db", db.Path().string(), "-"}, empty).peakKiB;
    ::close(empty);
    const long bound = base + 16 * 1024;

    struct Case {
        const char* what;
        std::function<Measured()> run;
        const char* says;
    } cases[] = {
        {"/dev/zero as a file",
         [&] {
             return RunMeasured({"import", "--db", db.Path().string(), "/dev/zero"}, 0);
         },
         "/dev/zero: is a character device, not a regular file"},
        {"/dev/zero on stdin",
         [&] {
             const int fd = ::open("/dev/zero", O_RDONLY);
             Measured m = RunMeasured({"import", "--db", db.Path().string(), "-"}, fd);
             ::close(fd);
             return m;
         },
         "(standard input):1: a NUL byte"},
        {"/dev/urandom on stdin",
         [&] {
             const int fd = ::open("/dev/urandom", O_RDONLY);
             Measured m = RunMeasured({"import", "--db", db.Path().string(), "-"}, fd);
             ::close(fd);
             return m;
         },
         "(standard input):"},
        {"yes BEGIN:VCARD",
         [&] {
             Endless yes("BEGIN:VCARD\n");
             return RunMeasured({"import", "--db", db.Path().string(), "-"}, yes.Fd());
         },
         "(standard input):2: a vCard begins inside the vCard of line 1"},
        {"a property without end",
         [&] {
             Endless junk("x");
             return RunMeasured({"import", "--db", db.Path().string(), "-"}, junk.Fd());
         },
         "(standard input):1: the line is longer than 1 MiB"},
        {"200 MB of cards",
         [&] {
             return RunMeasured(
                 {"import", "--db", db.Path().string(), (files / "many.vcf").string()}, 0);
         },
         "many.vcf:4001: one address more than the 1000 that fit"},
        {"a report of 200 000 lines",
         [&] {
             return RunMeasured(
                 {"import", "--db", db.Path().string(), (files / "unplaced.vcf").string()}, 0);
         },
         "unplaced.vcf:203001: one address more than the 1000 that fit"},
    };
    for (const Case& c : cases) {
        const Measured m = c.run();
        EXPECT_EQ(m.status, 1) << c.what;
        EXPECT_TRUE(Contains(m.err, c.says)) << c.what << ": " << m.err;
        EXPECT_LE(m.peakKiB, bound) << c.what << " (" << base << " KiB without input)";
        std::fprintf(stderr, "%s: %ld KiB at the peak (%ld KiB without input)\n", c.what, m.peakKiB,
                     base);
    }
    EXPECT_FALSE(std::filesystem::exists(db / "DB" / "VELT.DTA"));
}

}  // namespace
