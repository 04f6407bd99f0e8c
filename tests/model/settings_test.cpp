/*
 * Checks how the settings travel between a SettingsRecord and VELT.CFG, a text file with one line
 * each for database path, database name, Display and Format, and how the directory holding that
 * file is chosen. The fixture gives each test a directory and a headless machine, whose files
 * object LoadSettings and SaveSettings work through. A call that ends the program throws
 * ProgramExit, which ExitCode turns into a number and a report line to compare. Injected file
 * faults are state outside the fixture, so they are cleared around each test. The tests of file
 * names and of the start directory need no fixture.
 */
#include "model/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_faults.h"
#include "platform/program_exit.h"
#include "support/headless_program.h"

namespace {

namespace fs = std::filesystem;

// The lines take 5, 4, 1 and 1 characters and each ends in CR LF, which makes the 19 bytes.
constexpr std::string_view DefaultFile = ".\\DB\\\r\nVELT\r\n1\r\n1\r\n";

class SettingsTest : public ::testing::Test {
  protected:
    // Cleared on both sides: a fault left by an earlier test must not hit this one, nor one of
    // this test's a later one.
    void SetUp() override { platform::ClearFileFaults(); }
    void TearDown() override { platform::ClearFileFaults(); }

    std::string FileBytes() const { return h.dir.Read("VELT.CFG"); }

    // The exit a call ends the program with, or -1 when it returns.
    static int ExitCode(const std::function<void()>& call, std::string* line = nullptr) {
        try {
            call();
        } catch (const platform::ProgramExit& e) {
            // The caller's string stays as it was when the call returns or the exit carries no
            // lines.
            if (line && !e.lines.empty()) *line = e.lines.front();
            return e.code;
        }
        return -1;
    }

    testing_support::HeadlessFixture h;
    // Holds the defaults from construction on; the first test reads them without calling
    // SetDefaultSettings.
    velt::SettingsRecord settings;
};

TEST_F(SettingsTest, DefaultsAreWrittenAsNineteenBytes) {
    EXPECT_EQ(settings.DatabasePath, ".\\DB\\");
    EXPECT_EQ(settings.DatabaseName, "VELT");
    EXPECT_EQ(settings.Display, velt::Mono);
    EXPECT_EQ(settings.Format, 1);
    velt::SaveSettings(*h.machine.machine.files, settings);
    EXPECT_EQ(FileBytes(), DefaultFile);
    EXPECT_EQ(FileBytes().size(), 19u);
}

TEST_F(SettingsTest, AMissingFileIsCreatedFromTheSettingsHeld) {
    // Differs from the default Mono, so the 2 on the third line shows that the file comes from the
    // record held and not from fresh defaults.
    settings.Display = velt::Color;
    velt::LoadSettings(*h.machine.machine.files, settings);
    EXPECT_EQ(settings.Display, velt::Color);
    EXPECT_EQ(FileBytes(), ".\\DB\\\r\nVELT\r\n2\r\n1\r\n");
}

TEST_F(SettingsTest, ReadsLinesAndNumbersByTheFileRules) {
    const std::string forty(40, 'P');
    const struct {
        const char* what;
        std::string file;
        std::string path, name;
        int display, format;
    } cases[] = {
        {"plain", "C:\\DATA\\\r\nADDR\r\n2\r\n3\r\n", "C:\\DATA\\", "ADDR", 2, 3},
        {"line 1 of 50", forty + "0123456789\r\nN\r\n2\r\n3\r\n", forty, "N", 2, 3},
        {"line 2 of 12", "P\r\nNAMEISTOOLONG\r\n2\r\n3\r\n", "P", "NAMEISTO", 2, 3},
        {"comment after", "P\r\nN\r\n2   colour, please\r\n4 layout\r\n", "P", "N", 2, 4},
        {"two lines only", "P\r\nN\r\n", "P", "N", 0, 0},
        {"empty file", "", "", "", 0, 0},
        {"258 keeps 8 bits", "P\r\nN\r\n258\r\n513\r\n", "P", "N", 2, 1},
        {"negative", "P\r\nN\r\n-1\r\n-255\r\n", "P", "N", 255, 1},
        {"signs and hex", "P\r\nN\r\n+7\r\n$1F\r\n", "P", "N", 7, 31},
        {"hex names 32 bits", "P\r\nN\r\n$FFFFFFFF\r\n$100\r\n", "P", "N", 255, 0},
        {"lowest number", "P\r\nN\r\n-2147483648\r\n2147483647\r\n", "P", "N", 0, 255},
        {"blanks and tabs first", "P\r\nN\r\n \t 2\r\n\t3\r\n", "P", "N", 2, 3},
        {"empty line 3", "P\r\nN\r\n\r\n4\r\n3\r\n", "P", "N", 4, 3},
        {"blank lines", "P\r\nN\r\n   \r\n  \r\n 2 x\r\n 1", "P", "N", 2, 1},
        {"CR line ends", "P\rN\r2\r3\r", "P", "N", 2, 3},
        {"no end after 4", "P\r\nN\r\n2\r\n3", "P", "N", 2, 3},
        {"LF alone ends a line too", ".\\DB\\\nVELT\n2\n3\n", ".\\DB\\", "VELT", 2, 3},
        {"LF and CR LF mixed", "P\nN\r\n2\n3\r\n", "P", "N", 2, 3},
        {"Ctrl-Z ends the file", "P\r\nN\r\n2\x1a\r\n3\r\n", "P", "N", 2, 0},
        {"Ctrl-Z in line 1",
         "AB\x1a"
         "CD\r\nN\r\n2\r\n3\r\n",
         "AB", "", 0, 0},
        {"only 32 bytes count", "P\r\nN\r\n" + std::string(32, '0') + "5\r\n3\r\n", "P", "N", 0, 3},
        {"any byte but a control in a text", "\xff\x80~\r\n\xe9t\r\n2\r\n3\r\n", "\xff\x80~",
         "\xe9t", 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the defaults, so nothing carries over from the one before. Display
        // and Format are then 1, and the cases expecting 0 show that a missing number is stored as
        // 0 rather than left alone.
        velt::SetDefaultSettings(settings);
        h.dir.Write("VELT.CFG", c.file);
        velt::LoadSettings(*h.machine.machine.files, settings);
        EXPECT_EQ(settings.DatabasePath, c.path);
        EXPECT_EQ(settings.DatabaseName, c.name);
        EXPECT_EQ(settings.Display, c.display);
        EXPECT_EQ(settings.Format, c.format);
        EXPECT_EQ(h.dir.Read("VELT.CFG"), c.file);  // reading never rewrites
    }
}

// A number that cannot be read, and a path or a name holding a control
// character (which would name another file than the one meant), are the
// invalid values of the file; the report says which.
TEST_F(SettingsTest, AnInvalidValueEndsWith106AndSaysWhatIsWrong) {
    const std::string number = "invalid numeric format";
    const std::string path = "control character in the database path";
    const std::string name = "control character in the database name";
    // The two strings with a NUL inside give their length, 20, because a plain literal would end
    // at the NUL. 2147483648 and -2147483649 are each one step outside the signed 32-bit range.
    // The last case has two bad values, and the name is reported rather than the number after it.
    const struct {
        std::string file;
        // Refers to one of the three strings above, which therefore have to outlive the table.
        const std::string& cause;
    } cases[] = {
        {"P\r\nN\r\nCOLOUR\r\n1\r\n", number},
        {"P\r\nN\r\n2x\r\n1\r\n", number},
        {"P\r\nN\r\n+\r\n1\r\n", number},
        {"P\r\nN\r\n$\r\n1\r\n", number},
        {"P\r\nN\r\n$G\r\n1\r\n", number},
        {"P\r\nN\r\n2147483648\r\n1\r\n", number},
        {"P\r\nN\r\n1.5\r\n1\r\n", number},
        {"P\r\nN\r\n2\r\nfour\r\n", number},
        {"P\r\nN\r\n-2147483649\r\n1\r\n", number},
        {std::string(".\\D\0B\\\r\nVELT\r\n1\r\n1\r\n", 20), path},
        {std::string(".\\DB\\\r\nVE\0LT\r\n1\r\n1\r\n", 20), name},
        {".\\DB\t\\\r\nVELT\r\n1\r\n1\r\n", path},
        {".\\DB\\\r\nVELT\x1b\r\n1\r\n1\r\n", name},
        {".\\DB\x7f\\\r\nVELT\r\n1\r\n1\r\n", path},
        {".\\DB\\\r\n\x01VELT\r\nCOLOUR\r\n1\r\n", name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        h.dir.Write("VELT.CFG", c.file);
        std::string line;
        EXPECT_EQ(
            ExitCode([this] { velt::LoadSettings(*h.machine.machine.files, settings); }, &line),
            106);
        // The directory differs from run to run, so the start of the line and the file name are
        // checked separately; a find result of 0 means the line begins with the text.
        EXPECT_EQ(line.find("Runtime error 106: " + c.cause + " while reading C:"), 0u) << line;
        EXPECT_NE(line.find("\\VELT.CFG"), std::string::npos) << line;
    }
}

// Only a regular file of a few kilobytes is read as the configuration. Any
// other thing of that name is refused with what it is, and left as it is
// (a directory alone is taken as no file, as the defaults' start has it).
TEST_F(SettingsTest, WhatIsNoConfigurationFileEndsTheStartAndStaysAsItWas) {
    // The four lines take 12 bytes and the blanks fill up to 4096, the largest size still read.
    // One more byte is the last case below.
    const std::string fits = "P\r\nN\r\n2\r\n3\r\n" + std::string(4096 - 12, ' ');
    h.dir.Write("VELT.CFG", fits);
    EXPECT_EQ(ExitCode([this] { velt::LoadSettings(*h.machine.machine.files, settings); }), -1);
    EXPECT_EQ(settings.Format, 3);

    const fs::path cfg = h.dir / "VELT.CFG";
    // A plain read of /dev/zero would never reach an end, and a plain open of a FIFO waits for a
    // writer, so both have to be recognised by their kind. The report for the link names a device:
    // it is judged by what it points to.
    const struct {
        const char* what;
        std::function<void()> make;
        int code;
        std::string report;
    } cases[] = {
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", cfg); }, 5,
         "Runtime error 5: not a regular file (a device) while opening C:"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(cfg.c_str(), 0644), 0); }, 5,
         "Runtime error 5: not a regular file (a FIFO) while opening C:"},
        {"a byte past 4096", [&] { h.dir.Write("VELT.CFG", fits + " "); }, 27,
         "Runtime error 27: file too large while reading C:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the way for the next kind of entry; for the link this removes the link itself and
        // not its target.
        fs::remove(cfg);
        c.make();
        // symlink_status does not follow a link, so the comparison after the call would notice a
        // link replaced by a regular file.
        const auto before = fs::symlink_status(cfg).type();
        std::string line;
        EXPECT_EQ(
            ExitCode([this] { velt::LoadSettings(*h.machine.machine.files, settings); }, &line),
            c.code);
        EXPECT_EQ(line.find(c.report), 0u) << line;
        EXPECT_NE(line.find("\\VELT.CFG"), std::string::npos) << line;
        EXPECT_EQ(fs::symlink_status(cfg).type(), before);
    }
}

TEST_F(SettingsTest, TheFileIsFoundWhateverItsCase) {
    h.dir.Write("velt.cfg", "P\r\nN\r\n2\r\n3\r\n");
    velt::LoadSettings(*h.machine.machine.files, settings);
    EXPECT_EQ(settings.DatabaseName, "N");
    velt::SaveSettings(*h.machine.machine.files, settings);
    EXPECT_EQ(h.dir.Read("velt.cfg"), "P\r\nN\r\n2\r\n3\r\n");
    // Saving went back to the lower-case file instead of making a second one beside it.
    EXPECT_FALSE(std::filesystem::exists(h.dir / "VELT.CFG"));
}

TEST_F(SettingsTest, ADirectoryOfThatNameLeavesTheDefaultsWithoutAWord) {
    std::filesystem::create_directory(h.dir / "VELT.CFG");
    // Not the default 1, so finding 3 afterwards shows that the load neither read anything nor
    // reset the record.
    settings.Format = 3;
    EXPECT_EQ(ExitCode([this] { velt::LoadSettings(*h.machine.machine.files, settings); }), -1);
    EXPECT_EQ(settings.Format, 3);
    EXPECT_TRUE(std::filesystem::is_directory(h.dir / "VELT.CFG"));
}

TEST_F(SettingsTest, SavingFailsSilentlyOnlyWhenTheFileCannotBeCreated) {
    // A file that cannot be created leaves the program running, with the settings simply not
    // saved.
    platform::InjectFileFault(platform::FileStep::Create, 1, EACCES);
    EXPECT_EQ(ExitCode([this] { velt::SaveSettings(*h.machine.machine.files, settings); }), -1);
    EXPECT_FALSE(std::filesystem::exists(h.dir / "VELT.CFG"));

    // The create fault has to go first, or the second save might stop there and never reach the
    // write. Once the file is created, a failure is no longer silent and ends with 101.
    platform::ClearFileFaults();
    platform::InjectFileFault(platform::FileStep::Write, 1, ENOSPC);
    std::string line;
    EXPECT_EQ(ExitCode([this] { velt::SaveSettings(*h.machine.machine.files, settings); }, &line),
              101);
    EXPECT_NE(line.find("Runtime error 101: disk write error while writing C:"), std::string::npos)
        << line;
}

TEST_F(SettingsTest, AReadFailureOnceOpenEndsTheProgram) {
    // The file must exist, since a missing one would be created from the record instead of being
    // read.
    h.dir.Write("VELT.CFG", DefaultFile);
    platform::InjectFileFault(platform::FileStep::Read, 1, EIO);
    EXPECT_EQ(ExitCode([this] { velt::LoadSettings(*h.machine.machine.files, settings); }), 100);
}

TEST_F(SettingsTest, SavedSettingsReadBackTheSame) {
    // The path has 44 characters and the name 18, so both are cut when set, before anything is
    // written. What is saved therefore already fits the limits of the reader.
    velt::SetDatabasePath(settings, "C:\\ADDRESS\\BOOKS\\THAT\\GO\\ON\\AND\\ON\\FOR\\EVER\\");
    velt::SetDatabaseName(settings, "FRIENDS-AND-FAMILY");
    settings.Display = velt::Color;
    settings.Format = 4;
    EXPECT_EQ(settings.DatabasePath.size(), velt::MaxDatabasePath);
    EXPECT_EQ(settings.DatabaseName, "FRIENDS-");
    velt::SettingsRecord saved = settings;
    velt::SaveSettings(*h.machine.machine.files, settings);
    // Wipes the record so that the values compared below can only come from the file.
    velt::SetDefaultSettings(settings);
    velt::LoadSettings(*h.machine.machine.files, settings);
    EXPECT_EQ(settings.DatabasePath, saved.DatabasePath);
    EXPECT_EQ(settings.DatabaseName, saved.DatabaseName);
    EXPECT_EQ(settings.Display, saved.Display);
    EXPECT_EQ(settings.Format, saved.Format);
}

TEST(ConfigFileName, JoinsTheStartDirectoryAtARootAndBelowIt) {
    // A backslash is put between directory and name only where the directory does not already end
    // in one, as the root does.
    EXPECT_EQ(velt::StartDirectoryFile("C:\\WORK", "VELT.CFG"), "C:\\WORK\\VELT.CFG");
    EXPECT_EQ(velt::StartDirectoryFile("C:\\", "VELT.CFG"), "C:\\VELT.CFG");
    // The machine shows its host directory as a path on drive C: with backslashes, so "/" becomes
    // "C:\".
    platform::HeadlessMachine root("/");
    EXPECT_EQ(velt::ConfigFileName(*root.machine.files), "C:\\VELT.CFG");
    platform::HeadlessMachine work("/tmp/work");
    EXPECT_EQ(velt::ConfigFileName(*work.machine.files), "C:\\tmp\\work\\VELT.CFG");
}

}  // namespace

// VELT_HOME stands in only for a directory without VELT.CFG, whatever the
// case of its name; unset or empty it is not there at all; one that names
// no directory is said so, and nothing is made for it.
TEST(StartDirectory, VeltHomeServesOnlyADirectoryWithoutConfiguration) {
    testing_support::TempDir own, bare, lower, home;
    own.Write("VELT.CFG", DefaultFile);
    lower.Write("velt.cfg", DefaultFile);
    // Writing the file also makes the directory book, which the roundabout path below goes
    // through.
    home.Write("book/notes", "");
    home.Write("plain", "");
    // Resolved beforehand because a directory taken from VELT_HOME is expected back in canonical
    // form, while the current directory comes back as it was given.
    const std::string homeDir = fs::canonical(home.Path()).string();
    struct Case {
        const testing_support::TempDir& current;
        const char* veltHome;  // nullptr: unset
        std::string directory;
        std::string problem;
    };
    // The table keeps only pointers into these strings, so they are named variables that live as
    // long as it does.
    const std::string missing = homeDir + "/missing";
    const std::string plain = homeDir + "/plain";
    // Goes into book, out and in again and ends in a slash; the expected answer is plain homeDir +
    // "/book".
    const std::string roundabout = homeDir + "/book/../book/";
    // The first two cases have a configuration of their own, so VELT_HOME is passed over. When it
    // names a missing path or a plain file, the directory comes back empty and the problem quotes
    // the value as it was given.
    const Case cases[] = {
        {own, homeDir.c_str(), own.Path().string(), ""},
        {lower, homeDir.c_str(), lower.Path().string(), ""},
        {bare, nullptr, bare.Path().string(), ""},
        {bare, "", bare.Path().string(), ""},
        {bare, homeDir.c_str(), homeDir, ""},
        {bare, roundabout.c_str(), homeDir + "/book", ""},
        {bare, missing.c_str(), "", "VELT_HOME names no directory: " + missing},
        {bare, plain.c_str(), "", "VELT_HOME names no directory: " + plain},
    };
    for (const Case& c : cases) {
        const velt::StartDirectoryChoice choice =
            velt::ChooseStartDirectory(c.current.Path().string(), c.veltHome);
        // A std::string cannot be made from a null pointer, so the unset case gets a text of its
        // own for the messages.
        const std::string how = c.veltHome ? c.veltHome : "(unset)";
        EXPECT_EQ(choice.directory, c.directory) << how;
        EXPECT_EQ(choice.problem, c.problem) << how;
    }
    // A relative VELT_HOME is taken from the current directory.
    bare.Write("sub/x", "");
    // The current directory still has no VELT.CFG, so "sub" is used, and it resolves below the
    // directory passed in, not below that of the test process.
    EXPECT_EQ(velt::ChooseStartDirectory(bare.Path().string(), "sub").directory,
              fs::canonical(bare / "sub").string());
    EXPECT_FALSE(fs::exists(missing));
}
