// Start-up, the command line, the main loop's tables and the ends of the
// program, run headless from the command line to the end.
#include "app/startup.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "model/colours.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "screens/main_screen.h"
#include "support/lock_holder.h"
#include "support/lock_probe.h"
#include "support/program_fixture.h"
#include "ui/types.h"

using testing_support::ProgramFixture;
namespace key = ui::key;

namespace {

// Closing line of a saved data file: a backslash, 349 blanks and a carriage return, 351 bytes in
// all. An empty database is saved as this line alone.
const std::string EndLine = "\\" + std::string(349, ' ') + "\r";

TEST(CommandLine, ParametersSetTheSettingsOrAreRefused) {
    struct Case {
        std::vector<std::string> parameters;
        std::string path, name;
        int display;
        std::vector<std::string> refused;
    };
    const Case cases[] = {
        {{}, ".\\DB\\", "VELT", 1, {}},
        {{"/p:c:\\data"}, "C:\\DATA", "VELT", 1, {}},
        {{"/P"}, "", "VELT", 1, {}},
        {{"/NVERYLONGNAME"}, ".\\DB\\", "ERYLONGN", 1, {}},
        {{"/C", "/MONO"}, ".\\DB\\", "VELT", 1, {}},
        {{"/MONO", "/c"}, ".\\DB\\", "VELT", 2, {}},
        {{"/n=one", "/n=two"}, ".\\DB\\", "TWO", 1, {}},
        {{"/x", "foo", "/"},
         ".\\DB\\",
         "VELT",
         1,
         {"Invalid Command Line Paramater : /X", "Invalid Command Line Paramater : FOO",
          "Invalid Command Line Paramater : /"}},
        {{"/p:" + std::string(50, 'a')}, std::string(40, 'A'), "VELT", 1, {}},
        // The command line comes in the locale's charset, not the code page:
        // only a-z change, and the bytes of ä in UTF-8 stay as they are
        // (the second is the code page's ñ).
        {{"/p:b\xC3\xA4r"}, "B\xC3\xA4R", "VELT", 1, {}},
        // A control character names no file: refused, and shown without it.
        {{"/p:.\\d\tb\\", "/n:ve\x1blt", "/c\x7f"},
         ".\\DB\\",
         "VELT",
         1,
         {"Invalid Command Line Paramater : /P:.\\D?B\\",
          "Invalid Command Line Paramater : /N:VE?LT", "Invalid Command Line Paramater : /C?"}},
    };
    for (const Case& c : cases) {
        velt::SettingsRecord settings;
        EXPECT_EQ(velt::ApplyCommandLine(settings, c.parameters), c.refused);
        EXPECT_EQ(settings.DatabasePath, c.path);
        EXPECT_EQ(settings.DatabaseName, c.name);
        EXPECT_EQ(settings.Display, c.display);
    }
}

class StartUpTest : public ::testing::Test {
  protected:
    ProgramFixture fx;
};

TEST_F(StartUpTest, FirstStartCreatesTheDefaultsBeforeTheCommandLineApplies) {
    auto outcome = fx.Run({"/C", "/N:OTHER"});
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(fx.dir.Read("VELT.CFG"), ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    EXPECT_EQ(fx.session().Settings.DatabaseName, "OTHER");
    // Colour scheme: the status line is white on cyan; the background 176 on cyan.
    EXPECT_EQ(fx.At(1, 1).attr, 0x3F);
    EXPECT_EQ(fx.At(1, 2).ch, 176);
    EXPECT_EQ(fx.Row(1, 1, 30), "Records :   0 Tagged :   0  40");
}

TEST_F(StartUpTest, ConfigurationFileAndPathWithoutBackslash) {
    fx.dir.Write("VELT.CFG", "DATA\r\nBOOK\r\n2\r\n3\r\n");
    std::filesystem::create_directory(fx.dir / "data");
    auto outcome = fx.Run();
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(fx.session().Settings.DatabasePath, "DATA\\");
    EXPECT_EQ(fx.session().view.Layout, 3);
    EXPECT_EQ(fx.Row(3, 3, 20), "  Address Labels  ");
    EXPECT_EQ(fx.At(1, 1).attr, 0x3F);  // Display 2: colour
}

// A path read at its full length keeps the closing backslash it has no room
// for, instead of naming a file beside the start directory.
TEST_F(StartUpTest, AFullLengthPathKeepsItsClosingBackslash) {
    const std::string forty = "DB" + std::string(38, 'X');
    std::filesystem::create_directory(fx.dir / forty.substr(0, 39));
    fx.dir.Write("VELT.CFG", forty + "\r\nVELT\r\n1\r\n1\r\n");
    fx.Keys({key::AltB, 'y'});
    ASSERT_FALSE(fx.Run().ended);
    EXPECT_EQ(fx.session().Settings.DatabasePath, forty.substr(0, 39) + "\\");
    EXPECT_EQ(fx.dir.Read(forty.substr(0, 39) + "/VELT.DTA"), EndLine);
}

// While another process has the database open, a start says so and ends with
// 199 before it changes any file: nothing is recovered, created or removed.
TEST_F(StartUpTest, ADatabaseInUseEndsWith199AndChangesNothing) {
    fx.dir.Write("VELT.CFG", ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    fx.dir.Write("DB/VELT.DTA", EndLine);
    fx.dir.Write("DB/VELT.DTA.new", "an unfinished save");
    testing_support::OtherLockHolder holder(fx.dir / "DB/VELT.LCK");
    ASSERT_TRUE(holder.Holding());
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(fx.dir / "DB")) {
            names.push_back(e.path().filename().string());
        }
        // A directory iterator gives names in no fixed order, so they are sorted before two
        // listings are compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    // Taken once the lock is held, so that whatever the holder put in the folder counts as already
    // there.
    const std::vector<std::string> before = listing();

    auto outcome = fx.Run();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 199);
    ASSERT_EQ(outcome.lines.size(), 3u);
    EXPECT_EQ(outcome.lines[1],
              "Database .\\DB\\VELT is in use by another copy of Veltaro (process " +
                  std::to_string(holder.Pid()) + ").");
    EXPECT_EQ(outcome.lines[2], "Please end that copy first, or choose another database.");
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(fx.dir.Read("DB/VELT.DTA.new"), "an unfinished save");

    // Once the other process has ended, the start goes on.
    holder.Release();
    // The same files now go through a normal start, which clears the unfinished save. This shows
    // that it was the lock that held the clearing back.
    EXPECT_FALSE(fx.Run().ended);
    EXPECT_FALSE(std::filesystem::exists(fx.dir / "DB/VELT.DTA.new"));
}

// Everything under a directory, as relative paths.
std::vector<std::string> Entries(const std::filesystem::path& dir);

// What a case puts in the database folder.
struct Layout {
    const char* what;
    void (*make)(const std::filesystem::path& db);
};

// A database with a save of its own left unfinished, which a start that went
// on would remove.
void WriteDatabaseWithLeftover(const testing_support::TempDir& dir) {
    dir.Write("VELT.CFG", ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    dir.Write("DB/VELT.DTA", EndLine);
    dir.Write("DB/VELT.inx", "");
    dir.Write("DB/VELT.DTA.new", "an unfinished save");
}

// Runs body in a child process as a user without privileges (nobody when
// this runs as root) and answers what it returns.
template <typename Body>
int AsUnprivilegedUser(Body body) {
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0)) {
            _exit(98);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A lock that cannot be taken ends the start with 199 and says so, before
// anything is recovered, created or removed: the program never runs
// unlocked. Whatever stands under the lock file's name that is no plain file
// of its own; and, as a user without privileges meets them, a lock file that
// user may not open and a folder that takes no lock file beside the pair.
TEST_F(StartUpTest, ALockThatCannotBeTakenEndsWith199AndChangesNothing) {
    namespace fs = std::filesystem;
    const struct {
        Layout layout;
        bool unprivileged;
    } cases[] = {
        {{"a folder", [](const fs::path& db) { fs::create_directory(db / "VELT.LCK"); }}, false},
        {{"a link to a file",
          [](const fs::path& db) { fs::create_symlink("VELT.DTA", db / "VELT.LCK"); }},
         false},
        {{"a link to nowhere",
          [](const fs::path& db) { fs::create_symlink("gone", db / "VELT.LCK"); }},
         false},
        {{"a FIFO", [](const fs::path& db) { ::mkfifo((db / "VELT.LCK").c_str(), 0644); }}, false},
        {{"a lock file nobody may open",
          [](const fs::path& db) {
              std::ofstream(db / "VELT.LCK").close();
              fs::permissions(db / "VELT.LCK", fs::perms::none);
          }},
         true},
        {{"a folder that takes no new file",
          [](const fs::path& db) {
              fs::permissions(db, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
          }},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.what);
        ProgramFixture run;
        WriteDatabaseWithLeftover(run.dir);
        c.layout.make(run.dir / "DB");
        const std::vector<std::string> before = Entries(run.dir.Path());
        if (c.unprivileged) {
            EXPECT_EQ(AsUnprivilegedUser([&] {
                          auto outcome = run.Run();
                          return outcome.ended ? outcome.exitCode : 0;
                      }),
                      199);
        } else {
            auto outcome = run.Run();
            ASSERT_TRUE(outcome.ended);
            EXPECT_EQ(outcome.exitCode, 199);
            ASSERT_EQ(outcome.lines.size(), 3u);
            EXPECT_EQ(outcome.lines[1].rfind("Database .\\DB\\VELT cannot be locked against a "
                                             "second copy of Veltaro: ",
                                             0),
                      0u)
                << outcome.lines[1];
            EXPECT_EQ(outcome.lines[2], "Please check its lock file, or choose another database.");
        }
        EXPECT_EQ(Entries(run.dir.Path()), before);
        EXPECT_EQ(run.dir.Read("DB/VELT.DTA.new"), "an unfinished save");
        fs::permissions(run.dir / "DB", fs::perms::owner_all);
    }
}

// A configuration that names another folder makes nothing there until the
// first backup, which takes the lock before it makes the pair.
TEST_F(StartUpTest, AFolderWithoutADatabaseGetsNoFileBeforeABackup) {
    namespace fs = std::filesystem;
    fx.dir.Write("VELT.CFG", ".\\ELSE\\\r\nVELT\r\n1\r\n1\r\n");
    fs::create_directory(fx.dir / "ELSE");
    fx.Keys({key::F10, 'y', 'n'});
    auto outcome = fx.Run();
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(Entries(fx.dir / "ELSE"), std::vector<std::string>{});

    fx.Keys({key::AltB, 'y'});
    EXPECT_FALSE(fx.Run().ended);
    EXPECT_EQ(Entries(fx.dir / "ELSE"),
              (std::vector<std::string>{"VELT.DTA", "VELT.LCK", "VELT.VSD", "VELT.inx"}));
    EXPECT_EQ(testing_support::ProbeLockElsewhere(*fx.machine.machine.files, ".\\ELSE\\").outcome,
              testing_support::LockProbe::InUse);
}

// Everything under a directory, as relative paths.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        names.push_back(std::filesystem::relative(e.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every console line of the start goes to the machine's console, which shows
// it where the main screen does not paint it over: a refused parameter, the
// first start's two lines, and what a load could not take whole.
TEST(StartUpConsole, EveryLineOfTheStartReachesTheConsole) {
    const std::string line = "One" + std::string(346, ' ') + "\r";
    const std::string entry = "On" + std::string(20, ' ') + "\x01";
    const struct {
        const char* what;
        std::string data, index;
        std::vector<std::string> lines;
    } cases[] = {
        {"a first start",
         "",
         "",
         {"Invalid Command Line Paramater : /X", "--- Database Not Found  ---",
          "-- Creating new database --"}},
        {"a last record cut short",
         line + line.substr(0, 238),
         entry + '\0' + entry + '\0',
         {"Invalid Command Line Paramater : /X",
          "The last record of <DB>VELT.DTA is cut short: it has 238 of its 349 columns."}},
    };
    for (const auto& c : cases) {
        ProgramFixture fx;
        if (!c.data.empty()) {
            fx.dir.Write("DB/VELT.DTA", c.data);
            fx.dir.Write("DB/VELT.inx", c.index);
        }
        EXPECT_FALSE(fx.Run({"/x"}).ended) << c.what;
        std::string folder = "C:" + (fx.dir / "DB").string() + "\\";
        std::replace(folder.begin(), folder.end(), '/', '\\');
        std::vector<std::string> expected = c.lines;
        for (std::string& e : expected) {
            if (const std::size_t at = e.find("<DB>"); at != std::string::npos) {
                e.replace(at, 4, folder);
            }
        }
        EXPECT_EQ(fx.machine.machine.consoleLines, expected) << c.what;
    }
    // The recovery pairs that a start finds are named there as well.
    ProgramFixture fx;
    fx.dir.Write("DB/RECOVER/VELT.DTA", "");
    EXPECT_FALSE(fx.Run().ended);
    const std::vector<std::string>& lines = fx.machine.machine.consoleLines;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Kept from a session that a signal ended, with its unsaved changes:"),
              lines.end());
}

TEST_F(StartUpTest, AFirstStartInANewDirectoryMakesTheDatabaseFolder) {
    // The start must make the folder itself. The backup then goes to BOOK.DTA, from the command
    // line, although the new configuration says VELT.
    std::filesystem::remove(fx.dir / "DB");
    fx.Keys({key::AltB, 'Y'});
    auto outcome = fx.Run({"/N:BOOK"});
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(fx.dir.Read("VELT.CFG"), ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    EXPECT_EQ(fx.Row(1, 1, 26), "Records :   0 Tagged :   0");
    EXPECT_EQ(fx.dir.Read("DB/BOOK.DTA"), EndLine);
}

// A database directory that takes no file ends the start with code 2, names
// the directory it tried and leaves the start directory as it found it.
TEST_F(StartUpTest, AMissingDatabaseDirectoryEndsWithCodeTwo) {
    struct Case {
        const char* what;
        const char* config;  // nullptr: none yet
        std::vector<std::string> parameters;
        const char* tried;
    };
    // The folder is made only on a first start with the default path. An existing configuration
    // with that same path gets an error instead, and so does a first start with any other path,
    // which must not leave a new VELT.CFG behind either.
    const Case cases[] = {
        {"the path of the configuration", "NOWHERE\r\nVELT\r\n1\r\n1\r\n", {}, "NOWHERE\\"},
        {"the default path of a configuration", ".\\DB\\\r\nVELT\r\n1\r\n1\r\n", {}, "DB\\"},
        {"a first start with another path", nullptr, {"/P:NOWHERE"}, "NOWHERE\\"},
        {"a first start with a path below a missing folder",
         nullptr,
         {"/P:.\\DB\\OLD"},
         "DB\\OLD\\"},
    };
    for (const Case& c : cases) {
        // Each row needs a start directory of its own, since the listing before and after must
        // show this run alone.
        ProgramFixture run;
        std::filesystem::remove(run.dir / "DB");
        if (c.config) run.dir.Write("VELT.CFG", c.config);
        const std::vector<std::string> before = Entries(run.dir.Path());

        auto outcome = run.Run(c.parameters);
        ASSERT_TRUE(outcome.ended) << c.what;
        EXPECT_EQ(outcome.exitCode, 2) << c.what;
        const std::string start = run.machine.machine.files->StartDirectory();
        EXPECT_EQ(outcome.lines,
                  (std::vector<std::string>{"", "Database files not found.",
                                            "Please check on database path, and database name.",
                                            "Database path tried : " + start + "\\" + c.tried}))
            << c.what;
        EXPECT_EQ(Entries(run.dir.Path()), before) << c.what;
        if (c.config) {
            EXPECT_EQ(run.dir.Read("VELT.CFG"), c.config) << c.what;
        }
    }
}

// A database directory that is there but takes no file is reported as
// such, not as missing: as a folder without write permission, or (for root,
// whom permissions do not stop) a file system mounted read-only.
TEST_F(StartUpTest, AReadOnlyDatabaseDirectoryEndsWithTwoAndSaysAccessDenied) {
    const std::filesystem::path db = fx.dir / "DB";
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() {
            if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
        }
    } unmount;
    if (::geteuid() == 0) {
        if (::mount("tmpfs", db.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") !=
            0) {
            GTEST_SKIP() << "cannot mount a read-only tmpfs here";
        }
        unmount.at = db;
    } else {
        std::filesystem::permissions(
            db, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    auto outcome = fx.Run();
    if (unmount.at.empty()) std::filesystem::permissions(db, std::filesystem::perms::owner_all);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 2);
    const std::string start = fx.machine.machine.files->StartDirectory();
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{
                                 "", "Database directory access denied: no file can be made in it.",
                                 "Please check the permissions of the database path.",
                                 "Database path tried : " + start + "\\DB\\"}));
}

TEST_F(StartUpTest, AnExistingTempFileIsLeftAlone) {
    fx.dir.Write("DB/TEMP.TMP", "mine");
    EXPECT_FALSE(fx.Run().ended);
    // Comparing the contents, not just the presence of the file, also catches a start that deletes
    // it and makes it anew.
    EXPECT_EQ(fx.dir.Read("DB/TEMP.TMP"), "mine");
}

TEST_F(StartUpTest, QuitWithoutAndWithBackup) {
    // The first F10 is answered with no, so the program goes on and reads the second. That one is
    // confirmed, x is no answer to the backup question, and n declines it, so no data file
    // appears.
    fx.Keys({key::F10, 'n', key::F10, 'Y', 'x', 'n'});
    auto outcome = fx.Run();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(fx.dir / "DB/VELT.DTA"));

    ProgramFixture again;
    again.Keys({key::AltQ, 'y', 'y'});
    outcome = again.Run();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(again.DataFile(), EndLine);
    EXPECT_EQ(again.IndexFile(), "");
}

TEST_F(StartUpTest, OnlyOneDatabaseFileStartsEmptyAndTheSaveWritesBoth) {
    fx.dir.Write("DB/VELT.DTA", std::string(349, 'x') + "\r" + EndLine);
    fx.Keys({key::AltB, 'Y'});
    auto outcome = fx.Run();
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(fx.session().book.RecordCount, 0);
    EXPECT_EQ(fx.DataFile(), EndLine);
    EXPECT_EQ(fx.IndexFile(), "");
}

TEST_F(StartUpTest, RecordKeysDoNothingWithoutRecords) {
    fx.Run();
    std::string before = fx.ScreenText();
    fx.Keys({key::Down, key::Up, key::End, key::PgDn, key::Right, key::F4, key::F5, key::F6,
             key::F7, key::F8, key::F9, 'T', 'u', key::AltD, key::AltT, key::Escape, key::Enter});
    fx.Continue();
    EXPECT_EQ(fx.ScreenText(), before);
    EXPECT_EQ(fx.session().view.Layout, 1);
}

TEST_F(StartUpTest, TooManyRecordsEndsWithCodeThree) {
    std::string data;
    // The loop includes MaxRecords itself, so the file holds exactly one record too many.
    for (int i = 0; i <= velt::MaxRecords; ++i) data += std::string(349, 'a') + "\r";
    data += EndLine;
    fx.dir.Write("DB/VELT.DTA", data);
    // The index must exist, even if empty: with the data file alone the start would begin with an
    // empty database and not reach the limit.
    fx.dir.Write("DB/VELT.inx", "");
    auto outcome = fx.Run();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{"Database too large for Veltaro.", "Program Teminated."}));
}

TEST_F(StartUpTest, ShortMemoryShowsTheMessageAsksTheBackupAndEnds) {
    fx.machine.memory.free = 11999;
    // The blank dismisses the message and y accepts the backup. The program then ends with code 0,
    // as after an ordinary quit.
    fx.Keys({' ', 'y'});
    auto outcome = fx.Run();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.keptScreen);
    EXPECT_EQ(fx.DataFile(), EndLine);  // the backup was made
}

TEST_F(StartUpTest, ABadNumberInTheConfigurationEndsWith106) {
    // The third line, the display, is read as a number, so a word there ends the start instead of
    // falling back to a default.
    fx.dir.Write("VELT.CFG", ".\\DB\\\r\nVELT\r\nmono\r\n1\r\n");
    auto outcome = fx.Run();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 106);
}

}  // namespace
