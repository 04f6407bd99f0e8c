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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/tmux_session.h"
#include "support/xterm_colours.h"

// Last: Xlib's macros (None, Status, Bool) would meet the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
    testing_support::PollInterval interval;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        interval.Wait();
    }
    return true;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Stock xterm on a display of its own, running a script in a folder of its
// own. The script asks the terminal's Alt modes (DECRQM) before and after
// velt; a reply is "ESC [ ? 1036 ; 2 $ y", 2 for reset.
class StockXterm : public ::testing::Test {
  protected:
    void SetUp() override {
        xvfb_ = InPath("Xvfb");
        xterm_ = InPath("xterm");
        xdotool_ = InPath("xdotool");
        if (!xvfb_ || !xterm_ || !xdotool_) GTEST_SKIP() << "needs Xvfb, xterm and xdotool";
        std::filesystem::create_directory(dir / "DB");
    }

    // Starts velt in the xterm and waits for its main screen.
    void Start() {
        const std::string script = R"sh(#!/bin/sh
cd "$(dirname "$0")"
ask() {
  stty raw -echo
  printf '\033[?1036$p\033[?1039$p'
  timeout --foreground 10 dd bs=1 count=22 of="$1" </dev/tty 2>/dev/null; stty sane
}
ask modes.before
echo "$TERM" > term
)sh" + Velt + R"sh(
echo $? > status
ask modes.after
touch done
)sh";
        dir.Write("run.sh", script);
        std::filesystem::permissions(dir / "run.sh", std::filesystem::perms::owner_all);

        // A display number that no X server uses.
        for (int n = 90; n < 140 && display_.empty(); ++n) {
            if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
                !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
                display_ = ":" + std::to_string(n);
            }
        }
        ASSERT_FALSE(display_.empty());
        x_ = std::make_unique<Child>(std::vector<std::string>{*xvfb_, display_, "-screen", "0",
                                                              "1024x768x24", "-nolisten", "tcp"},
                                     std::vector<std::string>{});
        ASSERT_TRUE(x_->Started());
        env_ = {"DISPLAY=" + display_};
        ASSERT_TRUE(WaitFor([&] {
            return std::filesystem::exists("/tmp/.X11-unix/X" + display_.substr(1));
        })) << "Xvfb did not start";

        // Nothing of the user's: no resource files, a home of its own; UTF-8.
        log_ = (dir / "xterm.log").string();
        term_ = std::make_unique<Child>(
            std::vector<std::string>{*xterm_, "-geometry", "80x25+0+0", "-l", "-lf", log_, "-e",
                                     (dir / "run.sh").string()},
            std::vector<std::string>{"DISPLAY=" + display_, "HOME=" + dir.Path().string(),
                                     "XENVIRONMENT=/nonexistent", "XAPPLRESDIR=/nonexistent",
                                     "LC_ALL=C.UTF-8", "LANG=C.UTF-8"});
        ASSERT_TRUE(term_->Started());
        ASSERT_TRUE(WaitFor([&] { return Shown().find("F1 Help") != std::string::npos; }))
            << Shown();

        const std::string window =
            Output({*xdotool_, "search", "--sync", "--class", "xterm"}, env_);
        ASSERT_FALSE(window.empty());
        window_ = window.substr(0, window.find('\n'));
        // No window manager: the keyboard goes where the pointer is, once
        // the server has moved it there.
        Output({*xdotool_, "mousemove", "--sync", "--window", window_, "200", "150"}, env_);
    }

    std::string Shown() const { return ReadFile(log_).value_or(""); }
    void Key(const std::string& k) { Output({*xdotool_, "key", k}, env_); }
    void TypeText(const std::string& text) {
        Output({*xdotool_, "type", "--delay", "80", text}, env_);
    }

    // F10, Y and the answer to the backup question; then the script's end.
    void Quit(const std::string& backup) {
        Key("F10");
        ASSERT_TRUE(
            WaitFor([&] { return Shown().find("Quit Program Now?") != std::string::npos; }));
        Key("y");
        // Only the cells that differ from the question before are written.
        ASSERT_TRUE(WaitFor([&] { return Shown().find("Backup Dat") != std::string::npos; }));
        Key(backup);
        ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir / "done"); }));
        EXPECT_EQ(dir.Read("status"), "0\n");
        const std::string reset = "\033[?1036;2$y\033[?1039;2$y";
        EXPECT_EQ(dir.Read("modes.before"), reset);
        EXPECT_EQ(dir.Read("modes.after"), reset);
    }

    // The pixels of the xterm's window, read from the X server.
    struct Pixels {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> rgb;
        std::uint32_t At(int x, int y) const {
            return rgb[static_cast<std::size_t>(y) * width + x];
        }
    };
    Pixels WindowPixels() const {
        Pixels pixels;
        Display* display = XOpenDisplay(display_.c_str());
        if (!display) return pixels;
        const Window window = std::stoul(window_);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (image) {
            pixels.width = attributes.width;
            pixels.height = attributes.height;
            for (int y = 0; y < pixels.height; ++y) {
                for (int x = 0; x < pixels.width; ++x) {
                    pixels.rgb.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
                }
            }
            XDestroyImage(image);
        }
        XCloseDisplay(display);
        return pixels;
    }

    TempDir dir;
    std::optional<std::string> xvfb_, xterm_, xdotool_;
    std::string display_, log_, window_;
    std::vector<std::string> env_;
    std::unique_ptr<Child> x_, term_;
};

TEST_F(StockXterm, AltAOpensTheFormMullerIsStoredAndTheModesComeBack) {
    Start();
    Key("alt+a");
    ASSERT_TRUE(WaitFor([&] { return Shown().find(" New Record ") != std::string::npos; }))
        << "Alt-A did not open the form";
    // The keys reach the program in the order they were typed; the form is
    // stored once the list shows its record.
    TypeText("Müller");
    const std::size_t typed = Shown().size();
    Key("F10");
    ASSERT_TRUE(WaitFor([&] { return Shown().find("M\u00fcller", typed) != std::string::npos; }))
        << "F10 did not store the form";
    Quit("y");

    const std::string data = dir.Read("DB/VELT.DTA");
    EXPECT_EQ(data.substr(0, 40), Left("M\x81ller", 40));
    EXPECT_EQ(Count(data, "\r"), 2u);  // the one record and the end line
}

// TERM=xterm, whose entry says eight colours: asked, the terminal says it
// has colour 255, and the monochrome scheme's main menu goes out in the VGA
// palette, its hot letters white on light grey at 2.38:1 rather than xterm's
// own 0xFFFFFF on 0xE5E5E5 at 1.26:1; read from the window's pixels.
TEST_F(StockXterm, TheMenusHotLettersStandOutInTheVgaPalette) {
    const char* const picks[] = {"Edit",   "Print",           "sOrt",          "Search",
                                 "eXport", "Backup database", "Configuration", "Quit"};
    // Where the hot letters are: the same screen in tmux, as text.
    std::vector<std::pair<int, int>> hot;  // column and row, from 0
    {
        TempDir reference;
        std::filesystem::create_directory(reference / "DB");
        TmuxSession tmux(Velt, reference.Path().string());
        ASSERT_TRUE(tmux.WaitFor("Records :   0")) << tmux.Capture();
        tmux.SendKeys({"F2"});
        ASSERT_TRUE(tmux.WaitFor("Configuration")) << tmux.Capture();
        const std::string screen = tmux.Capture();
        for (const char* pick : picks) {
            for (int row = 0; row < 25; ++row) {
                const std::u32string line = Decode(Row(screen, row + 1));
                const std::size_t at = line.find(Decode(pick));
                if (at == std::u32string::npos) continue;
                std::size_t letter = at;
                while (!(line[letter] >= U'A' && line[letter] <= U'Z')) ++letter;
                hot.emplace_back(static_cast<int>(letter), row);
                break;
            }
        }
        ASSERT_EQ(hot.size(), std::size(picks)) << screen;
        tmux.SendKeys({"Escape"});
        ASSERT_TRUE(WaitUntilGone(tmux, "Configuration")) << tmux.Capture();
        tmux.SendKeys({"F10", "y", "n"});
        EXPECT_EQ(ExitStatus(tmux), 0);
    }

    Start();
    EXPECT_EQ(dir.Read("term"), "xterm\n");
    Key("F2");
    ASSERT_TRUE(WaitFor([&] { return Shown().find("onfiguration") != std::string::npos; }));
    const auto read = [&] { return WindowPixels(); };
    Pixels pixels = read();
    ASSERT_GT(pixels.width, 0);
    // The cells of the 80 x 25 grid, inside xterm's border.
    const int cellWidth = pixels.width / 80, cellHeight = pixels.height / 25;
    const int left = (pixels.width - 80 * cellWidth) / 2,
              top = (pixels.height - 25 * cellHeight) / 2;
    // A cell's background is its commonest colour, the letter's colour the next.
    const auto cellColours = [&](int column, int row) {
        std::map<std::uint32_t, int> counts;
        for (int y = 0; y < cellHeight; ++y) {
            for (int x = 0; x < cellWidth; ++x) {
                ++counts[pixels.At(left + column * cellWidth + x, top + row * cellHeight + y)];
            }
        }
        std::vector<std::pair<int, std::uint32_t>> byCount;
        for (const auto& [colour, n] : counts) byCount.emplace_back(n, colour);
        std::sort(byCount.rbegin(), byCount.rend());
        return std::pair<std::uint32_t, std::uint32_t>(
            byCount[0].second, byCount.size() > 1 ? byCount[1].second : byCount[0].second);
    };
    // The menu is drawn once the last pick's hot letter shows.
    ASSERT_TRUE(WaitFor([&] {
        pixels = read();
        const auto [background, letter] = cellColours(hot.back().first, hot.back().second);
        return background != letter;
    }));
    for (std::size_t i = 0; i < hot.size(); ++i) {
        const auto [background, letter] = cellColours(hot[i].first, hot[i].second);
        const double contrast = velt::test::Contrast(letter, background);
        EXPECT_GE(contrast, 2.0) << picks[i] << std::hex << ": 0x" << letter << " on 0x"
                                 << background;
        EXPECT_NE(background, 0xE5E5E5u) << picks[i] << ": xterm's own light grey";
    }
    Key("Escape");
    ASSERT_TRUE(
        WaitFor([&] { return Shown().rfind("Records :") > Shown().rfind("onfiguration"); }));
    Quit("n");
}

}  // namespace
