// The database against everything else that touches it, with the real
// program in a real terminal: a second copy of the program, a change made by
// another program, links, read-only files, a full disk, a file-size limit,
// hostile names and files written on another system. Nothing the user has
// saved or typed may be lost, and nothing may be overwritten unseen.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using namespace velt::e2e;

namespace {

namespace fs = std::filesystem;

const std::vector<Person> Three = {
    {.name = "Anne Elliot", .city = "BATH", .telephone = "01225 000001", .refCode = 1},
    {.name = "Frederick Wentworth", .city = "LYME", .telephone = "01297 000002", .refCode = 2},
    {.name = "Sophia Croft", .city = "KELLYNCH", .telephone = "01460 000003", .refCode = 3},
};
// What Alt-D on the first record leaves.
const std::vector<Person> LastTwo(Three.begin() + 1, Three.end());

std::string StatusText(int records) {
    return "Records : " + Right(std::to_string(records), 3);
}

bool WaitForRecords(TmuxSession& tmux, int records) {
    return WaitForText(tmux, 1, 1, StatusText(records));
}

// The program with one argument, quoted for the shell that starts it.
std::string Command(const std::string& argument = "") {
    return argument.empty() ? Velt : Velt + " '" + argument + "'";
}

// Every entry of a folder with its bytes and its time of change: what "the
// files were not touched" means.
std::string Snapshot(const fs::path& folder) {
    std::string out;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(folder)) entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        out += p.filename().string() + " " + std::to_string(st.st_ino) + " " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
               std::to_string(st.st_size) + "\n";
        if (fs::is_regular_file(p)) out += *ReadFile(p) + "\n";
    }
    return out;
}

// The report of a failed save in its window, the window closed with a key.
void ExpectSaveReport(TmuxSession& tmux, const std::string& start) {
    EXPECT_TRUE(tmux.WaitFor(start)) << tmux.Capture();
    tmux.SendKeys({"Space"});
    EXPECT_TRUE(WaitUntilGone(tmux, start)) << tmux.Capture();
}

// ---- One writer ----------------------------------------------------------------

// The names by which a copy can reach the pair in DB: the same folder, a
// linked folder, the folder's name in other letters, a folder of hard links,
// one of symbolic links, and a second start directory whose configuration
// names the folder.
struct Way {
    const char* what;
    const char* start;  // the start directory below the test's folder ("" itself)
    const char* argument;
};
const Way Ways[] = {
    {"the same name", "", ""},
    {"a linked folder", "", "/P:.\\LINKED\\"},
    {"other letters", "", "/p:.\\db"},
    {"hard links", "", "/P:.\\HARD\\"},
    {"symbolic links", "", "/P:.\\SOFT\\"},
    {"a second folder", "ELSEWHERE", ""},
};

// The other names of DB/VELT.DTA and DB/VELT.inx that Ways use.
void MakeOtherNames(const TempDir& dir) {
    fs::create_directory_symlink("DB", dir / "LINKED");
    fs::create_directory(dir / "HARD");
    fs::create_directory(dir / "SOFT");
    for (const char* file : {"VELT.DTA", "VELT.inx"}) {
        fs::create_hard_link(dir / "DB" / file, dir / "HARD" / file);
        fs::create_symlink(std::string("../DB/") + file, dir / "SOFT" / file);
    }
    dir.Write("ELSEWHERE/VELT.CFG", "..\\DB\\\r\nVELT\r\n1\r\n1\r\n");
}

TmuxSession StartThrough(const TempDir& dir, const Way& way) {
    return TmuxSession(Command(way.argument), (dir / way.start).string());
}

std::string SnapshotOfAll(const TempDir& dir) {
    return Snapshot(dir.Path()) + Snapshot(dir / "DB") + Snapshot(dir / "HARD") +
           Snapshot(dir / "SOFT") + Snapshot(dir / "ELSEWHERE");
}

// A second copy on the same pair, by whatever name it reaches it, ends with
// 199, names the first, and writes nothing; so does one by the plain name
// while the first came through other names.
TEST(DatabaseGuard, ASecondCopyOnTheSameDatabaseIsRefusedAndChangesNothing) {
    TempDir dir;
    WriteDatabase(dir, Three);
    MakeOtherNames(dir);
    const auto expectRefused = [&](const Way& way, const std::string& before) {
        SCOPED_TRACE(way.what);
        TmuxSession second = StartThrough(dir, way);
        EXPECT_EQ(ExitStatus(second), 199) << second.Capture();
        EXPECT_TRUE(WaitForScreen(second, [](const std::string& s) {
            return s.find("is in use by another copy of Veltaro (process ") != std::string::npos &&
                   s.find("Please end that copy first, or choose another database.") !=
                       std::string::npos;
        })) << second.Capture();
        EXPECT_EQ(second.Format("#{alternate_on}"), "0");
        EXPECT_EQ(SnapshotOfAll(dir), before);
    };

    TmuxSession first(Command(), dir.Path().string());
    ASSERT_TRUE(WaitForRecords(first, 3)) << first.Capture();
    const std::string before = SnapshotOfAll(dir);
    for (const Way& way : Ways) expectRefused(way, before);

    // The first copy goes on, and once it has ended the database is free.
    first.SendKeys({"M-d"});
    ASSERT_TRUE(WaitForRecords(first, 2)) << first.Capture();
    Quit(first, "y");
    ExpectDatabase(dir, LastTwo);

    for (const Way& way : Ways) {
        SCOPED_TRACE(std::string("first through ") + way.what);
        TmuxSession through = StartThrough(dir, way);
        ASSERT_TRUE(WaitForRecords(through, 2)) << through.Capture();
        expectRefused(Ways[0], SnapshotOfAll(dir));
        Quit(through, "n");
    }
}

TEST(DatabaseGuard, TwoCopiesOnTwoDatabasesInOneFolderBothWork) {
    TempDir dir;
    WriteDatabase(dir, Three);
    WriteDatabase(dir, Three, "OTHER");
    TmuxSession velt(Command(), dir.Path().string());
    TmuxSession other(Command("/N:OTHER"), dir.Path().string());
    ASSERT_TRUE(WaitForRecords(velt, 3)) << velt.Capture();
    ASSERT_TRUE(WaitForRecords(other, 3)) << other.Capture();
    velt.SendKeys({"M-d"});
    other.SendKeys({"Down"});
    ASSERT_TRUE(WaitForRecords(velt, 2)) << velt.Capture();
    other.SendKeys({"M-d"});
    ASSERT_TRUE(WaitForRecords(other, 2)) << other.Capture();
    BackUp(velt);
    BackUp(other);
    ExpectDatabase(dir, LastTwo);
    ExpectDatabase(dir, {Three[0], Three[2]}, "OTHER");
    Quit(velt, "n");
    Quit(other, "n");
}

// Two copies started at the same moment on one database, again and again,
// the second through each of the other names in turn: one works and backs up,
// the other is refused; the pair on disk is always exactly one of the two
// tables, and never fails to load.
TEST(DatabaseGuard, CopiesStartedTogetherNeverLeaveAPairOfNeitherSave) {
    TempDir dir;
    WriteDatabase(dir, Three);
    MakeOtherNames(dir);
    for (int round = 1; round <= 20; ++round) {
        const Way& way = Ways[round % std::size(Ways)];
        SCOPED_TRACE("round " + std::to_string(round) + ", " + way.what);
        WriteDatabase(dir, Three);
        TmuxSession a(Command(), dir.Path().string());
        TmuxSession b = StartThrough(dir, way);
        TmuxSession* sessions[] = {&a, &b};
        // Whichever took the lock shows the main screen; the other has ended.
        int running = -1, refused = 0;
        for (int i = 0; i < 2; ++i) {
            TmuxSession& s = *sessions[i];
            ASSERT_TRUE(WaitForScreen(s, [](const std::string& screen) {
                return screen.find("Records :") != std::string::npos ||
                       screen.find("is in use by another copy") != std::string::npos;
            })) << s.Capture();
            if (s.Capture().find("Records :") != std::string::npos) {
                running = i;
            } else {
                EXPECT_EQ(ExitStatus(s), 199);
                ++refused;
            }
        }
        ASSERT_EQ(refused, 1);
        ASSERT_GE(running, 0);
        TmuxSession& s = *sessions[running];
        s.SendKeys({"M-d"});
        ASSERT_TRUE(WaitForRecords(s, 2)) << s.Capture();
        Quit(s, "y");
        ExpectDatabase(dir, LastTwo);
        // What is on disk loads again, by every name.
        TmuxSession check = StartThrough(dir, way);
        EXPECT_TRUE(WaitForRecords(check, 2)) << check.Capture();
        Quit(check, "n");
    }
}

// ---- Changes made by others ---------------------------------------------------

TEST(DatabaseGuard, ABackupOverAPairChangedByAnotherProgramAsksFirst) {
    TempDir dir;
    WriteDatabase(dir, Three);
    TmuxSession tmux(Command(), dir.Path().string());
    ASSERT_TRUE(WaitForRecords(tmux, 3)) << tmux.Capture();
    tmux.SendKeys({"M-d"});
    ASSERT_TRUE(WaitForRecords(tmux, 2)) << tmux.Capture();

    // Another program adds a record to the files meanwhile.
    std::vector<Person> theirs = Three;
    theirs.push_back({.name = "Their Addition", .refCode = 4});
    WriteDatabase(dir, theirs);
    const std::string question = " Database Changed On Disk. Overwrite ? [Y/N] ";

    // No: their files stay, and so does the session.
    tmux.SendKeys({"M-b"});
    ASSERT_TRUE(tmux.WaitFor(" Backup Database ? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({"y"});
    ASSERT_TRUE(tmux.WaitFor(question)) << tmux.Capture();
    tmux.SendKeys({"x"});  // asked again until Y or N
    ASSERT_TRUE(tmux.WaitFor(question)) << tmux.Capture();
    tmux.SendKeys({"n"});
    ASSERT_TRUE(WaitUntilGone(tmux, "Database Changed")) << tmux.Capture();
    EXPECT_EQ(*ReadFile(dir / "DB/VELT.DTA"), DataFile(theirs));
    EXPECT_TRUE(WaitForRecords(tmux, 2)) << tmux.Capture();

    // The quit question asks too; No there keeps the program running.
    tmux.SendKeys({"F10"});
    ASSERT_TRUE(tmux.WaitFor(" Quit Program Now? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({"y"});
    ASSERT_TRUE(tmux.WaitFor(" Backup Database ? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({"y"});
    ASSERT_TRUE(tmux.WaitFor(question)) << tmux.Capture();
    tmux.SendKeys({"N"});
    ASSERT_TRUE(WaitUntilGone(tmux, "Database Changed")) << tmux.Capture();
    EXPECT_TRUE(WaitForRecords(tmux, 2)) << tmux.Capture();
    EXPECT_EQ(*ReadFile(dir / "DB/VELT.DTA"), DataFile(theirs));

    // Yes: the session replaces them; after that save no question comes.
    tmux.SendKeys({"M-b"});
    ASSERT_TRUE(tmux.WaitFor(" Backup Database ? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({"y"});
    ASSERT_TRUE(tmux.WaitFor(question)) << tmux.Capture();
    tmux.SendKeys({"y"});
    ExpectDatabase(dir, LastTwo);
    tmux.SendKeys({"M-d"});
    ASSERT_TRUE(WaitForRecords(tmux, 1)) << tmux.Capture();
    BackUp(tmux);
    ExpectDatabase(dir, {Three[2]});
    EXPECT_EQ(tmux.Capture().find("Database Changed"), std::string::npos);
    Quit(tmux, "n");
}

// ---- Links, read-only files, a full disk, a size limit ----------------------------

TEST(DatabaseGuard, ASymlinkedPairIsUpdatedThroughItsLinks) {
    TempDir dir;
    fs::create_directories(dir / "DB");
    fs::create_directories(dir / "SYNCED");
    dir.Write("SYNCED/addresses.dta", DataFile(Three));
    dir.Write("SYNCED/addresses.inx", IndexFile(Three));
    fs::create_symlink("../SYNCED/addresses.dta", dir / "DB/VELT.DTA");
    fs::create_symlink(dir / "SYNCED/addresses.inx", dir / "DB/VELT.inx");
    TmuxSession tmux(Command(), dir.Path().string());
    ASSERT_TRUE(WaitForRecords(tmux, 3)) << tmux.Capture();
    tmux.SendKeys({"M-d"});
    ASSERT_TRUE(WaitForRecords(tmux, 2)) << tmux.Capture();
    Quit(tmux, "y");
    EXPECT_TRUE(fs::is_symlink(dir / "DB/VELT.DTA"));
    EXPECT_TRUE(fs::is_symlink(dir / "DB/VELT.inx"));
    EXPECT_EQ(*ReadFile(dir / "SYNCED/addresses.dta"), DataFile(LastTwo));
    EXPECT_EQ(*ReadFile(dir / "SYNCED/addresses.inx"), IndexFile(LastTwo));
}

// chmod 444: the save fails with error 5 before anything is replaced, the
// report is shown, and the session goes on, the quit question included.
TEST(DatabaseGuard, AReadOnlyPairStaysUnchangedAndTheSessionGoesOn) {
    TempDir dir;
    WriteDatabase(dir, Three);
    for (const char* name : {"DB/VELT.DTA", "DB/VELT.inx"}) {
        fs::permissions(dir / name,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    TmuxSession tmux(Command(), dir.Path().string());
    ASSERT_TRUE(WaitForRecords(tmux, 3)) << tmux.Capture();
    const std::string before = Snapshot(dir / "DB");
    tmux.SendKeys({"M-d"});
    ASSERT_TRUE(WaitForRecords(tmux, 2)) << tmux.Capture();
    BackUp(tmux);
    ExpectSaveReport(tmux, "Runtime error 5: file access denied while writing ");
    EXPECT_TRUE(WaitForRecords(tmux, 2)) << tmux.Capture();
    EXPECT_EQ(Snapshot(dir / "DB"), before);

    tmux.SendKeys({"F10"});
    ASSERT_TRUE(tmux.WaitFor(" Quit Program Now? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({"y"});
    ASSERT_TRUE(tmux.WaitFor(" Backup Database ? [Y/N] ")) << tmux.Capture();
    tmux.SendKeys({"y"});
    ExpectSaveReport(tmux, "Runtime error 5: ");
    EXPECT_TRUE(WaitForRecords(tmux, 2)) << tmux.Capture();
    EXPECT_FALSE(tmux.Dead());
    EXPECT_EQ(Snapshot(dir / "DB"), before);
    Quit(tmux, "n");
}

// A file system of its own for the database, filled up: the backup fails with
// 101 and keeps the session; once room is made the same session saves.
TEST(DatabaseGuard, AFullDiskKeepsTheSessionAndABackupAfterwardsSucceeds) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    TempDir dir;
    fs::create_directory(dir / "DB");
    const fs::path db = dir / "DB";
    if (::mount("tmpfs", db.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{db};
    WriteDatabase(dir, Three);
    TmuxSession tmux(Command(), dir.Path().string());
    ASSERT_TRUE(WaitForRecords(tmux, 3)) << tmux.Capture();

    // Every byte taken.
    {
        std::ofstream filler(db / "FILLER", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }
    tmux.SendKeys({"M-d"});
    ASSERT_TRUE(WaitForRecords(tmux, 2)) << tmux.Capture();
    BackUp(tmux);
    ExpectSaveReport(tmux, "Runtime error 101: disk write error while writing ");
    EXPECT_EQ(*ReadFile(db / "VELT.DTA"), DataFile(Three));
    EXPECT_EQ(*ReadFile(db / "VELT.inx"), IndexFile(Three));
    EXPECT_TRUE(WaitForRecords(tmux, 2)) << tmux.Capture();

    fs::remove(db / "FILLER");
    BackUp(tmux);
    ExpectDatabase(dir, LastTwo);
    Quit(tmux, "n");
}

// `ulimit -f`: the write that passes the limit fails as error 101 instead of
// killing the program; the session goes on and the terminal is given back.
TEST(DatabaseGuard, AFileSizeLimitDuringABackupIsError101AndTheTerminalComesBack) {
    TempDir dir;
    std::vector<Person> many;
    for (int i = 1; i <= 40; ++i) many.push_back({.name = "Person " + std::to_string(i)});
    WriteDatabase(dir, many);
    dir.Write("VELT.CFG", ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    // 4 blocks of 512 bytes (or 1024, by the shell): far less than the data file.
    TmuxSession tmux("ulimit -f 4 && exec " + Velt, dir.Path().string());
    ASSERT_TRUE(WaitForRecords(tmux, 40)) << tmux.Capture();
    tmux.SendKeys({"M-d"});
    ASSERT_TRUE(WaitForRecords(tmux, 39)) << tmux.Capture();
    BackUp(tmux);
    ExpectSaveReport(tmux, "Runtime error 101: disk write error while writing ");
    EXPECT_FALSE(tmux.Dead());
    EXPECT_EQ(*ReadFile(dir / "DB/VELT.DTA"), DataFile(many));
    Quit(tmux, "n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "DB")) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VELT.DTA", "VELT.LCK", "VELT.inx"}));
}

// ---- Hostile names and files ----------------------------------------------------

// A FIFO as the print file is refused at once with the prompt's own message,
// and so are the database's own files; nothing waits and nothing is emptied.
TEST(DatabaseGuard, AFifoOrTheDatabaseItselfAsAPrintNameIsRefusedAtOnce) {
    TempDir dir;
    WriteDatabase(dir, Three);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    TmuxSession tmux(Command(), dir.Path().string());
    ASSERT_TRUE(WaitForRecords(tmux, 3)) << tmux.Capture();
    for (const char* name : {"PIPE", "DB\\VELT.DTA", "db\\velt.inx", "VELT.CFG", "DB"}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(PrintAllToFile(tmux, name));
        EXPECT_TRUE(tmux.WaitFor(" Error with filename ")) << tmux.Capture();
        tmux.SendKeys({"Space"});
        ASSERT_TRUE(WaitUntilGone(tmux, "Error with filename")) << tmux.Capture();
        ASSERT_TRUE(WaitUntilGone(tmux, "═ Print ═")) << tmux.Capture();
    }
    EXPECT_EQ(*ReadFile(dir / "DB/VELT.DTA"), DataFile(Three));
    EXPECT_EQ(*ReadFile(dir / "DB/VELT.inx"), IndexFile(Three));
    EXPECT_EQ(*ReadFile(dir / "VELT.CFG"), ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    Quit(tmux, "n");
}

// A NUL in the database path of VELT.CFG ends the start with 106 before the
// database folder (or any other) is touched.
TEST(DatabaseGuard, ANulInTheConfigurationNeverTouchesTheDatabase) {
    TempDir dir;
    WriteDatabase(dir, Three);
    const std::string config(".\\D\0B\\\r\nVELT\r\n1\r\n1\r\n", 20);
    dir.Write("VELT.CFG", config);
    const std::string before = Snapshot(dir / "DB") + Snapshot(dir.Path());
    TmuxSession tmux(Command(), dir.Path().string());
    EXPECT_EQ(ExitStatus(tmux), 106) << tmux.Capture();
    // The report is one long line, wrapped by the terminal.
    EXPECT_TRUE(WaitForScreen(tmux, [&](const std::string&) {
        std::string text = tmux.Capture(false, true);
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text.find(
                   "Runtime error 106: control character in the database path while "
                   "reading C:") != std::string::npos &&
               text.find("\\VELT.CFG") != std::string::npos;
    })) << tmux.Capture(false, true);
    EXPECT_EQ(tmux.Format("#{alternate_on}"), "0");
    EXPECT_EQ(Snapshot(dir / "DB") + Snapshot(dir.Path()), before);
}

// A data file edited on Linux, every line ended by LF alone: all 1000 records
// load, and the next backup writes them with the carriage returns of the format.
TEST(DatabaseGuard, AThousandRecordsWithLfLineEndsLoadAsAThousand) {
    TempDir dir;
    std::vector<Person> people;
    for (int i = 1; i <= 1000; ++i) {
        people.push_back({.name = "Person " + std::to_string(i), .refCode = i % 1000});
    }
    std::string data = DataFile(people);
    for (char& c : data) {
        if (c == '\r') c = '\n';
    }
    fs::create_directory(dir / "DB");
    dir.Write("DB/VELT.DTA", data);
    dir.Write("DB/VELT.inx", IndexFile(people));
    TmuxSession tmux(Command(), dir.Path().string());
    ASSERT_TRUE(WaitForText(tmux, 1, 1, "Records : 1000")) << tmux.Capture();
    Quit(tmux, "y");
    ExpectDatabase(dir, people);
}

// ---- Files that never end ---------------------------------------------------

// How the program ended when run alone in a terminal of its own: its exit
// status, its peak memory and everything it wrote.
struct AloneRun {
    int status = -1;  // -1: it did not exit by itself (a signal ended it)
    long peakKilobytes = 0;
    std::string output;
};

// Runs the program in dir in a pseudo-terminal until it ends, and takes its
// peak memory from the system's account of the child. A program that reads
// without end is stopped by limits of its own instead of by the suite's
// timeout: ten seconds of CPU at most, and half a gigabyte of memory.
AloneRun RunAlone(const fs::path& dir) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::setenv("TERM", "xterm", 1);
        const rlimit cpu{10, 10};
        ::setrlimit(RLIMIT_CPU, &cpu);
#if defined(__SANITIZE_ADDRESS__)
        ::setenv("ASAN_OPTIONS", "hard_rss_limit_mb=512", 1);
#else
        const rlimit memory{512l << 20, 512l << 20};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        ::execl(Velt.c_str(), Velt.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    AloneRun run;
    if (pid < 0) return run;
    // The terminal reads EIO once the program and its terminal are gone.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            run.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKilobytes = usage.ru_maxrss;
    return run;
}

// /dev/zero as VELT.CFG or as the data file: refused at once as what it is,
// with the file named, in the memory of a start and not a byte more.
TEST(DatabaseGuard, DevZeroAsTheConfigurationOrTheDataFileEndsWithWhatItIs) {
    const struct {
        const char* link;
        const char* named;
    } cases[] = {
        {"VELT.CFG", "\\VELT.CFG"},
        {"DB/VELT.DTA", "\\DB\\VELT.DTA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        TempDir dir;
        fs::create_directory(dir / "DB");
        dir.Write("DB/VELT.inx", "");
        fs::create_symlink("/dev/zero", dir / c.link);
        const AloneRun run = RunAlone(dir.Path());
        EXPECT_EQ(run.status, 5) << run.output;
        const std::size_t at =
            run.output.find("Runtime error 5: not a regular file (a device) while opening C:");
        EXPECT_NE(at, std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.named, at), std::string::npos) << run.output;
        // What a start takes (some 20 MB, the sanitizers' share included),
        // far from the gigabytes of a read that never ends.
        EXPECT_LT(run.peakKilobytes, 64 * 1024);
        EXPECT_TRUE(fs::is_symlink(dir / c.link));
    }
}

}  // namespace
