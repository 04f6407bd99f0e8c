// Veltaro in Debian's own xterm with its default resources, on a virtual X
// display (Xvfb), driven by real key events (xdotool, through XTEST). Stock
// xterm sends Alt-a as the character "á" unless the program asks it for ESC
// a; the program does, and gives the terminal its own setting back at the
// end. xterm's log of what it was sent tells the test when a screen is up.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

extern char** environ;

using namespace velt::e2e;

namespace {

std::optional<std::string> InPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / tool;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return std::nullopt;
}

// A child process, killed when the object goes if it has not ended.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          int keepFd = -1) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> all;
        for (char** e = environ; *e; ++e) all.emplace_back(*e);
        for (const std::string& e : env) all.push_back(e);
        std::vector<char*> envp;
        for (const std::string& e : all) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (keepFd < 0) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 1);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool Started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

// Runs a command to its end and gives what it printed.
std::string Output(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::string out;
    {
        Child child(argv, env, fds[1]);
        close(fds[1]);
        char buffer[256];
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    }
    close(fds[0]);
    return out;
}

bool WaitFor(const std::function<bool()>& holds, int timeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Pause(50);
    }
    return true;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(StockXterm, AltAOpensTheFormMullerIsStoredAndTheModesComeBack) {
    const auto xvfb = InPath("Xvfb"), xterm = InPath("xterm"), xdotool = InPath("xdotool");
    if (!xvfb || !xterm || !xdotool) GTEST_SKIP() << "needs Xvfb, xterm and xdotool";

    TempDir dir;
    std::filesystem::create_directory(dir / "DB");
    // The terminal's Alt modes are asked for (DECRQM) before and after the
    // program; a reply is "ESC [ ? 1036 ; 2 $ y", 2 for reset.
    const std::string script = R"sh(#!/bin/sh
cd "$(dirname "$0")"
ask() {
  stty raw -echo
  printf '\033[?1036$p\033[?1039$p'
  dd bs=1 count=22 of="$1" </dev/tty 2>/dev/null & p=$!
  sleep 1; kill $p 2>/dev/null; stty sane
}
ask modes.before
)sh" + Velt + R"sh(
echo $? > status
ask modes.after
touch done
)sh";
    dir.Write("run.sh", script);
    std::filesystem::permissions(dir / "run.sh", std::filesystem::perms::owner_all);

    // A display number that no X server uses.
    std::string display;
    for (int n = 90; n < 140 && display.empty(); ++n) {
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            display = ":" + std::to_string(n);
        }
    }
    ASSERT_FALSE(display.empty());
    Child x({*xvfb, display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {});
    ASSERT_TRUE(x.Started());
    const std::vector<std::string> env = {"DISPLAY=" + display};
    ASSERT_TRUE(WaitFor([&] {
        return std::filesystem::exists("/tmp/.X11-unix/X" + display.substr(1));
    })) << "Xvfb did not start";

    // Nothing of the user's: no resource files, a home of its own; UTF-8.
    const std::string log = (dir / "xterm.log").string();
    Child term(
        {*xterm, "-geometry", "80x25+0+0", "-l", "-lf", log, "-e", (dir / "run.sh").string()},
        {"DISPLAY=" + display, "HOME=" + dir.Path().string(), "XENVIRONMENT=/nonexistent",
         "XAPPLRESDIR=/nonexistent", "LC_ALL=C.UTF-8", "LANG=C.UTF-8"});
    ASSERT_TRUE(term.Started());
    const auto shown = [&] { return ReadFile(log).value_or(""); };
    ASSERT_TRUE(WaitFor([&] { return shown().find("F1 Help") != std::string::npos; })) << shown();

    const std::string window = Output({*xdotool, "search", "--sync", "--class", "xterm"}, env);
    ASSERT_FALSE(window.empty());
    const std::string id = window.substr(0, window.find('\n'));
    // No window manager: the keyboard goes where the pointer is.
    Output({*xdotool, "mousemove", "--window", id, "200", "150"}, env);
    Pause(300);
    const auto key = [&](const std::string& k) { Output({*xdotool, "key", k}, env); };

    key("alt+a");
    ASSERT_TRUE(WaitFor([&] { return shown().find(" New Record ") != std::string::npos; }))
        << "Alt-A did not open the form";
    Output({*xdotool, "type", "--delay", "80", "Müller"}, env);
    Pause(500);
    key("F10");
    Pause(500);
    key("F10");
    ASSERT_TRUE(WaitFor([&] { return shown().find("Quit Program Now?") != std::string::npos; }));
    key("y");
    // Only the cells that differ from the question before are written.
    ASSERT_TRUE(WaitFor([&] { return shown().find("Backup Dat") != std::string::npos; }));
    key("y");
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir / "done"); }));

    EXPECT_EQ(dir.Read("status"), "0\n");
    const std::string data = dir.Read("DB/VELT.DTA");
    EXPECT_EQ(data.substr(0, 40), Left("M\x81ller", 40));
    EXPECT_EQ(Count(data, "\r"), 2u);  // the one record and the end line
    const std::string reset = "\033[?1036;2$y\033[?1039;2$y";
    EXPECT_EQ(dir.Read("modes.before"), reset);
    EXPECT_EQ(dir.Read("modes.after"), reset);
}

}  // namespace
