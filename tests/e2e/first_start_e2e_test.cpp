// A new user's first minutes, in a real terminal: the first start in an empty
// directory, a configuration that names a folder that is not there, and F1
// finding the help file that came with the program, from the build tree and
// from an installation below DESTDIR.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "model/help_file.h"

using namespace velt::e2e;

namespace {

namespace fs = std::filesystem;

// Everything under a directory, as relative paths.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        names.push_back(fs::relative(e.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// F1 on the main screen shows the main screen's page (34) of this file.
void ExpectMainScreenHelpFrom(TmuxSession& tmux, const std::string& helpFile) {
    tmux.SendKeys({"F1"});
    ASSERT_TRUE(tmux.WaitFor(" ESC to Continue ")) << tmux.Capture();
    const std::string screen = tmux.Capture();
    EXPECT_EQ(Text(screen, 4, 5, 27), "VELT V3.00 Online Help.") << screen;
    for (int line = 1; line <= 10; ++line) {
        EXPECT_EQ(Text(screen, 5 + line, 5, 74), HelpLine(helpFile, 34, line))
            << "line " << line << "\n"
            << screen;
    }
    tmux.SendKeys({"Escape"});
    ASSERT_TRUE(WaitUntilGone(tmux, " ESC to Continue ")) << tmux.Capture();
}

TEST(FirstStart, AnEmptyDirectoryGetsItsConfigurationAndDatabaseFolder) {
    TempDir dir;
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForMainScreen(tmux)) << tmux.Capture();
    EXPECT_EQ(dir.Read("VELT.CFG"), ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    EXPECT_TRUE(fs::is_directory(dir / "DB"));
    // No lock file is made before there is a database to lock.
    Quit(tmux, "n");
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"DB", "VELT.CFG"}));
}

// The console lines of the start (here two refused parameters and the first
// start's two) go out on the terminal's normal screen as plain lines before
// the program's screen opens, as the raw bytes that reach the terminal show,
// and are there to read once the program has ended.
TEST(FirstStart, TheStartsConsoleLinesAreLeftToReadOnTheTerminal) {
    TempDir dir, log;
    const fs::path raw = log / "raw";
    TmuxSession tmux("script -q -e -c \"'" + Velt + "' /x p\" '" + raw.string() + "'",
                     dir.Path().string());
    ASSERT_TRUE(WaitForMainScreen(tmux)) << tmux.Capture();
    Quit(tmux, "n");
    const std::string lines =
        "Invalid Command Line Paramater : /X\n"
        "Invalid Command Line Paramater : P\n"
        "--- Database Not Found  ---\n"
        "-- Creating new database --\n";
    std::string bytes = *ReadFile(raw);
    std::erase(bytes, '\r');
    const std::size_t at = bytes.find(lines);
    ASSERT_NE(at, std::string::npos) << bytes;
    EXPECT_LT(at, bytes.find("\033[?1049h")) << bytes;
    // tmux's own last line ("Pane is dead") may push the top row into the
    // history.
    const std::string screen = tmux.Capture(false, true);
    EXPECT_NE(screen.find(lines), std::string::npos) << screen;
}

TEST(FirstStart, AConfigurationNamingAMissingFolderEndsWithTwoAndNamesIt) {
    TempDir dir;
    const std::string config = "OLD\\BOOKS\\\r\nVELT\r\n2\r\n1\r\n";
    dir.Write("VELT.CFG", config);
    TmuxSession tmux(Velt, dir.Path().string());
    std::string tried = "C:" + dir.Path().string() + "\\OLD\\BOOKS\\";
    std::replace(tried.begin(), tried.end(), '/', '\\');
    // The pane may be known dead before the terminal has shown the last
    // bytes: the report is waited for, not read once at the end.
    EXPECT_TRUE(
        tmux.WaitFor("Database files not found.\n"
                     "Please check on database path, and database name.\n"
                     "Database path tried : " +
                     tried))
        << tmux.Capture();
    EXPECT_EQ(ExitStatus(tmux), 2) << tmux.Capture();
    EXPECT_TRUE(tmux.WaitForFormat("#{alternate_on}", "0")) << tmux.Capture();
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"VELT.CFG"}));
    EXPECT_EQ(dir.Read("VELT.CFG"), config);
}

// One book per user: VELT_HOME is the start directory of a start in a
// directory without VELT.CFG, and only there; one that names no directory
// ends the start with a word and leaves everything as it was.
TEST(FirstStart, VeltHomeHoldsTheBookOfADirectoryWithoutConfiguration) {
    TempDir home, elsewhere, own;
    TmuxSession::Options options;
    options.environment = {"VELT_HOME=" + home.Path().string()};
    {
        TmuxSession tmux(Velt, elsewhere.Path().string(), options);
        ASSERT_TRUE(WaitForMainScreen(tmux)) << tmux.Capture();
        Quit(tmux, "n");
    }
    EXPECT_EQ(Entries(elsewhere.Path()), std::vector<std::string>{});
    EXPECT_EQ(Entries(home.Path()), (std::vector<std::string>{"DB", "VELT.CFG"}));

    own.Write("VELT.CFG", ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    WriteDatabase(own, {Person{.name = "Ada Lovelace"}});
    {
        TmuxSession tmux(Velt, own.Path().string(), options);
        ASSERT_TRUE(tmux.WaitFor("Records :   1")) << tmux.Capture();
        Quit(tmux, "n");
    }
    EXPECT_EQ(Entries(home.Path()), (std::vector<std::string>{"DB", "VELT.CFG"}));

    options.environment = {"VELT_HOME=" + (home / "gone").string()};
    TmuxSession tmux(Velt, elsewhere.Path().string(), options);
    EXPECT_EQ(ExitStatus(tmux), 1) << tmux.Capture();
    // The line is longer than the pane, which wraps it; tmux's own last line
    // may push it into the history.
    std::string screen = tmux.Capture(false, true);
    std::erase(screen, '\n');
    EXPECT_NE(screen.find("VELT_HOME names no directory: " + (home / "gone").string()),
              std::string::npos)
        << screen;
    EXPECT_EQ(Entries(elsewhere.Path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(home / "gone"));
}

// The desktop entry's wrapper, as installed: velt runs in the user's own
// book, ~/.local/share/veltaro, which the first start makes, wherever the
// desktop started it.
TEST(FirstStart, TheDesktopsWrapperStartsInTheUsersOwnBook) {
    TempDir stage, user, elsewhere;
    const std::string install = "DESTDIR='" + stage.Path().string() + "' cmake --install '" +
                                VELT_BINARY_DIR + "' > '" + (stage / "install.log").string() +
                                "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << *ReadFile(stage / "install.log");
    const std::string wrapper = stage.Path().string() + VELT_DESKTOP_WRAPPER;
    TmuxSession::Options options;
    options.environment = {"HOME=" + user.Path().string()};
    TmuxSession tmux(wrapper, elsewhere.Path().string(), options);
    ASSERT_TRUE(WaitForMainScreen(tmux)) << tmux.Capture();
    Quit(tmux, "n");
    EXPECT_EQ(
        Entries(user.Path()),
        (std::vector<std::string>{".local", ".local/share", ".local/share/veltaro",
                                  ".local/share/veltaro/DB", ".local/share/veltaro/VELT.CFG"}));
    EXPECT_EQ(Entries(elsewhere.Path()), std::vector<std::string>{});
}

TEST(InstalledHelp, TheBuildTreesProgramReadsTheHelpFileBesideIt) {
    TempDir dir;
    fs::create_directory(dir / "DB");
    TmuxSession tmux(Velt, dir.Path().string());
    ASSERT_TRUE(WaitForMainScreen(tmux)) << tmux.Capture();
    ExpectMainScreenHelpFrom(tmux, *ReadFile(HelpFile));
    Quit(tmux, "n");
}

TEST(InstalledHelp, AnInstallationBelowDestdirReadsItsOwnHelpFile) {
    TempDir stage, dir;
    const std::string install = "DESTDIR='" + stage.Path().string() + "' cmake --install '" +
                                VELT_BINARY_DIR + "' > '" + (stage / "install.log").string() +
                                "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << *ReadFile(stage / "install.log");
    const fs::path root = stage.Path().string() + VELT_INSTALL_FULL_BINDIR;
    const fs::path installedHelp =
        stage.Path().string() + VELT_INSTALL_FULL_DATADIR + "/veltaro/VELT.HLP";
    ASSERT_TRUE(fs::exists(root / "velt"));
    ASSERT_TRUE(fs::exists(installedHelp));

    // Pages of its own, so that no other copy of VELT.HLP could pass for it.
    std::vector<velt::HelpPage> pages(37);
    for (int k = 1; k <= 37; ++k) {
        pages[static_cast<std::size_t>(k - 1)][0] = "Installed page " + std::to_string(k);
    }
    const std::string help = velt::BuildHelpFile(pages);
    std::ofstream(installedHelp, std::ios::binary | std::ios::trunc) << help;

    fs::create_directory(dir / "DB");
    TmuxSession tmux((root / "velt").string(), dir.Path().string());
    ASSERT_TRUE(WaitForMainScreen(tmux)) << tmux.Capture();
    ExpectMainScreenHelpFrom(tmux, help);
    Quit(tmux, "n");
}

// The last place the help file is looked for is the data folder the build was
// configured for. A program copied where it has no help file beside it, nor
// one in the data folder as seen from it, reads that one: from a folder of
// its own and from a folder at the top of the tree, where the way up from its
// folder ends at the root. Each runs in a mount namespace of its own, so the
// configured folder and the top-level one are the test's folders.
TEST(InstalledHelp, WithNoHelpFileNearItTheProgramReadsTheConfiguredOne) {
    if (std::system("unshare -m true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no mount namespace to be had here";
    }
    TempDir data, program, dir;
    std::vector<velt::HelpPage> pages(37);
    for (int k = 1; k <= 37; ++k) {
        pages[static_cast<std::size_t>(k - 1)][0] = "Configured page " + std::to_string(k);
    }
    const std::string help = velt::BuildHelpFile(pages);
    fs::create_directory(data / "veltaro");
    data.Write("veltaro/VELT.HLP", help);
    fs::create_directory(program / "bin");
    fs::copy_file(Velt, program / "bin/velt");
    fs::create_directory(dir / "DB");

    const std::string configured =
        "mount --bind '" + data.Path().string() + "' '" + VELT_INSTALL_FULL_DATADIR + "'";
    const struct {
        const char* where;
        std::string mounts;
        std::string velt;
    } cases[] = {
        {"a folder of its own", configured, (program / "bin/velt").string()},
        {"a top-level folder",
         configured + " && mount --bind '" + (program / "bin").string() + "' /srv", "/srv/velt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string command =
            "unshare -m sh -c \"" + c.mounts + " && exec '" + c.velt + "'\"";
        TmuxSession tmux(command, dir.Path().string());
        ASSERT_TRUE(WaitForMainScreen(tmux)) << tmux.Capture();
        ExpectMainScreenHelpFrom(tmux, help);
        Quit(tmux, "n");
    }
}

}  // namespace
