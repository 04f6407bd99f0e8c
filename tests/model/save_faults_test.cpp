// A save that goes wrong, at every step it takes: the old pair and its side
// file must survive
// every failure before the new one is committed, the next start must finish
// every replacement that was, and a full disk must be reported with its
// run-time error number while the session goes on.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "model/database_files.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/file_faults.h"
#include "platform/program_exit.h"
#include "support/program_fixture.h"
#include "support/records.h"
#include "ui/types.h"

namespace {

namespace fs = std::filesystem;
using platform::FileStep;
using velt::AddressRecord;

std::vector<AddressRecord> MakeTable(const std::string& prefix, int count) {
    std::vector<AddressRecord> table;
    for (int i = 1; i <= count; ++i) {
        AddressRecord r;
        r.Name = prefix + " " + std::to_string(i);
        r.City = prefix + " City";
        r.RefCode = static_cast<std::uint16_t>(i);
        r.Information = std::string(static_cast<std::size_t>(i % 7) * 10, 'i');
        r.Side.Assign(prefix + "-" + std::to_string(i), i % 2 ? "EMAIL:" + prefix + "@x\n" : "");
        table.push_back(r);
    }
    return table;
}

// The pair and its side file.
struct Pair {
    std::string data;
    std::string index;
    std::string side;
    bool operator==(const Pair&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pair& p) {
    return out << "data of " << p.data.size() << " bytes, index of " << p.index.size()
               << " bytes, side file of " << p.side.size() << " bytes";
}

class SaveFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::ClearFileFaults();
        velt::SetDefaultSettings(fx.session().Settings);
        // The configuration is there already, so that a start writes nothing
        // but what a test asks for.
        fx.dir.Write("VELT.CFG", ".\\DB\\\r\nVELT\r\n1\r\n1\r\n");
    }
    void TearDown() override { platform::ClearFileFaults(); }

    // The pair in the folder; a missing file reads as empty.
    Pair OnDisk(const std::string& folder = "DB") const {
        Pair p;
        if (fs::exists(fx.dir / folder / "VELT.DTA")) p.data = fx.dir.Read(folder + "/VELT.DTA");
        if (fs::exists(fx.dir / folder / "VELT.inx")) p.index = fx.dir.Read(folder + "/VELT.inx");
        if (fs::exists(fx.dir / folder / "VELT.VSD")) p.side = fx.dir.Read(folder + "/VELT.VSD");
        return p;
    }
    // Empties the database directory, which may be a mount point.
    void ClearDb() {
        for (const auto& e : fs::directory_iterator(fx.dir / "DB")) fs::remove_all(e.path());
    }
    void PutOnDisk(const Pair& p) {
        ClearDb();
        fx.dir.Write("DB/VELT.DTA", p.data);
        fx.dir.Write("DB/VELT.inx", p.index);
        if (!p.side.empty()) fx.dir.Write("DB/VELT.VSD", p.side);
    }
    std::vector<std::string> DbFiles(const std::string& folder = "DB") const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(fx.dir / folder)) {
            // The lock file of a start stays beside the pair.
            if (e.path().extension() == ".LCK") continue;
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // What a clean save of the table writes.
    Pair Saved(const std::vector<AddressRecord>& table) {
        testing_support::FillTable(fx.session().book, table);
        EXPECT_FALSE(velt::WriteDatabase(*fx.session().machine.files, fx.session().Settings,
                                         fx.session().book, fx.session().database)
                         .Failed());
        Pair p = OnDisk();
        velt::ResetRecordTable(fx.session().book);
        return p;
    }

    // A fresh load, with the recovery that comes before it.
    void LoadAgain() {
        velt::ResetRecordTable(fx.session().book);
        velt::LoadDatabase(*fx.session().machine.files, fx.session().Settings, fx.session().book,
                           fx.session().database);
    }

    const std::vector<AddressRecord> tableA = MakeTable("Old", 4);
    const std::vector<AddressRecord> tableB = MakeTable("New", 9);
    const std::vector<std::string> pairOnly = {"VELT.DTA", "VELT.VSD", "VELT.inx"};
    testing_support::ProgramFixture fx;
};

struct Failure {
    int code = -1;  // -1: the save went through
    std::vector<std::string> lines;
};

Failure SaveCatching(velt::Session& session) {
    Failure f;
    const platform::IoResult r = velt::WriteDatabase(*session.machine.files, session.Settings,
                                                     session.book, session.database);
    if (r.Failed()) {
        f.code = r.code;
        f.lines = {velt::SaveErrorReport(*session.machine.files, session.Settings, r)};
    }
    return f;
}

// Whether a save left its commit marker (its name has a random part).
bool MarkerIn(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().rfind("VELT.commit", 0) == 0) return true;
    }
    return false;
}

// Every step a save takes, made to fail in turn. Up to the first rename the
// old pair must be on the disk byte for byte with nothing beside it; from
// the first rename on the new pair is committed, and the next load finishes
// it. One step more of any kind than listed here is not taken at all.
TEST_F(SaveFaults, EveryStepOfASaveFailsInTurnAndTheOldPairSurvivesUntilTheCommit) {
    enum Outcome { KeepsOld, CommitsNew };
    const struct {
        FileStep step;
        int nth;
        int error;
        int code;
        const char* file;
        Outcome outcome;
    } steps[] = {
        // Leftovers of an earlier save are cleared first.
        {FileStep::Remove, 1, EACCES, 5, "VELT.DTA", KeepsOld},
        {FileStep::Remove, 2, EIO, 101, "VELT.inx", KeepsOld},
        {FileStep::Create, 1, EACCES, 5, "VELT.DTA", KeepsOld},
        {FileStep::Write, 1, ENOSPC, 101, "VELT.DTA", KeepsOld},
        {FileStep::Flush, 1, EIO, 101, "VELT.DTA", KeepsOld},
        {FileStep::Close, 1, EIO, 101, "VELT.DTA", KeepsOld},
        {FileStep::Create, 2, EMFILE, 4, "VELT.inx", KeepsOld},
        {FileStep::Write, 2, EIO, 101, "VELT.inx", KeepsOld},
        {FileStep::Flush, 2, EDQUOT, 101, "VELT.inx", KeepsOld},
        {FileStep::Close, 2, ENOSPC, 101, "VELT.inx", KeepsOld},
        {FileStep::Create, 3, EACCES, 5, "VELT.VSD", KeepsOld},
        {FileStep::Write, 3, ENOSPC, 101, "VELT.VSD", KeepsOld},
        {FileStep::Flush, 3, EIO, 101, "VELT.VSD", KeepsOld},
        {FileStep::Close, 3, EIO, 101, "VELT.VSD", KeepsOld},
        {FileStep::Create, 4, ENOSPC, 101, "VELT.commit", KeepsOld},
        {FileStep::Write, 4, ENOSPC, 101, "VELT.commit", KeepsOld},
        {FileStep::Flush, 4, EIO, 101, "VELT.commit", KeepsOld},
        {FileStep::Close, 4, EIO, 101, "VELT.commit", KeepsOld},
        {FileStep::Rename, 1, EACCES, 5, "VELT.DTA", KeepsOld},
        {FileStep::Rename, 2, EIO, 101, "VELT.inx", CommitsNew},
        {FileStep::Rename, 3, EIO, 101, "VELT.VSD", CommitsNew},
        {FileStep::Remove, 3, EIO, 101, "VELT.commit", CommitsNew},
    };
    const Pair oldPair = Saved(tableA);
    const Pair newPair = Saved(tableB);
    ASSERT_NE(oldPair, newPair);

    std::map<FileStep, int> taken;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(platform::OperationName(s.step)) + " " + std::to_string(s.nth));
        taken[s.step] = std::max(taken[s.step], s.nth);
        PutOnDisk(oldPair);
        testing_support::FillTable(fx.session().book, tableB);
        platform::ClearFileFaults();
        platform::InjectFileFault(s.step, s.nth, s.error);
        const Failure f = SaveCatching(fx.session());
        platform::ClearFileFaults();

        ASSERT_EQ(f.code, s.code);
        ASSERT_EQ(f.lines.size(), 1u);
        EXPECT_EQ(f.lines[0].find("Runtime error " + std::to_string(s.code) + ": "), 0u)
            << f.lines[0];
        EXPECT_NE(f.lines[0].find(std::string(platform::OperationName(s.step)) + " C:"),
                  std::string::npos)
            << f.lines[0];
        EXPECT_NE(f.lines[0].find(std::string("\\DB\\") + s.file), std::string::npos) << f.lines[0];
        if (s.outcome == KeepsOld) {
            EXPECT_EQ(OnDisk(), oldPair);
            EXPECT_EQ(DbFiles(), pairOnly);
        }

        // What loads is the table whose data file is on disk.
        LoadAgain();
        EXPECT_EQ(velt::DataFileOfTable(fx.session().book),
                  s.outcome == KeepsOld ? oldPair.data : newPair.data);
        EXPECT_EQ(OnDisk(), s.outcome == KeepsOld ? oldPair : newPair);
        EXPECT_EQ(DbFiles(), pairOnly);
    }

    // Reading steps included: a save without leftovers reads nothing.
    taken.try_emplace(FileStep::Open, 0);
    taken.try_emplace(FileStep::Read, 0);
    for (const auto& [step, count] : taken) {
        SCOPED_TRACE(std::string(platform::OperationName(step)) + " beyond the last");
        PutOnDisk(oldPair);
        testing_support::FillTable(fx.session().book, tableB);
        platform::ClearFileFaults();
        platform::InjectFileFault(step, count + 1, EIO);
        const Failure f = SaveCatching(fx.session());
        platform::ClearFileFaults();
        EXPECT_EQ(f.code, -1) << (f.lines.empty() ? "" : f.lines[0]);
        EXPECT_EQ(OnDisk(), newPair);
        EXPECT_EQ(DbFiles(), pairOnly);
    }
}

// The same faults met by a save the user asked for: the report is shown in a
// window, the old pair is on the disk, every record stays in memory, and the
// quit question does not end the program; once the fault is gone, the next
// backup saves the session.
TEST_F(SaveFaults, ABackupThatFailsShowsTheReportAndKeepsTheSession) {
    namespace key = ui::key;
    const struct {
        const char* what;
        std::vector<ui::KeyCode> keys;
        FileStep step;
        int nth;
        int error;
        int code;
    } cases[] = {
        {"quit with backup, disk full", {key::F10, 'y', 'y'}, FileStep::Write, 1, ENOSPC, 101},
        {"Alt-B, index not flushed", {key::AltB, 'Y'}, FileStep::Flush, 2, EIO, 101},
        {"quit with backup, no access", {key::AltQ, 'Y', 'y'}, FileStep::Create, 1, EACCES, 5},
        {"Alt-B, rename refused", {key::AltB, 'y'}, FileStep::Rename, 1, EBUSY, 5},
        {"quit with backup, too large", {key::F10, 'y', 'y'}, FileStep::Write, 2, EFBIG, 101},
    };
    const Pair oldPair = Saved(tableA);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutOnDisk(oldPair);
        // Alt-D deletes the current record at once, so the table to save is
        // not the one on the disk.
        fx.Keys({key::AltD});
        ASSERT_FALSE(fx.Run().ended);
        ASSERT_EQ(fx.session().book.RecordCount, static_cast<int>(tableA.size()) - 1);
        platform::InjectFileFault(c.step, c.nth, c.error);
        for (ui::KeyCode k : c.keys) fx.Key(k);
        // The keys run out while the report waits for one.
        const testing_support::ProgramOutcome shown = fx.Continue();
        platform::ClearFileFaults();
        ASSERT_FALSE(shown.ended) << shown.exitCode;
        EXPECT_NE(fx.Row(12).find("Runtime error " + std::to_string(c.code) + ": "),
                  std::string::npos)
            << fx.Row(12);
        EXPECT_NE(fx.Row(12).find("\\DB\\VELT."), std::string::npos) << fx.Row(12);
        EXPECT_EQ(OnDisk(), oldPair);
        EXPECT_EQ(DbFiles(), pairOnly);
        EXPECT_EQ(fx.session().book.RecordCount, static_cast<int>(tableA.size()) - 1);
    }

    // From the main screen: the report closes on a key, the quit question
    // leaves the program running, and a backup then writes the session.
    PutOnDisk(oldPair);
    fx.Keys({key::AltD});
    ASSERT_FALSE(fx.Run().ended);
    platform::InjectFileFault(FileStep::Write, 1, ENOSPC);
    fx.Keys({key::F10, 'y', 'y', ' '});
    ASSERT_FALSE(fx.Continue().ended);
    platform::ClearFileFaults();
    EXPECT_EQ(OnDisk(), oldPair);
    fx.Keys({key::AltB, 'y'});
    ASSERT_FALSE(fx.Continue().ended);
    EXPECT_EQ(OnDisk().index.size(), (tableA.size() - 1) * velt::IndexEntrySize);
    fx.Keys({key::F10, 'y', 'n'});
    const testing_support::ProgramOutcome quit = fx.Continue();
    EXPECT_TRUE(quit.ended);
    EXPECT_EQ(quit.exitCode, 0);
}

// The power goes after the first or the second rename; the next start of the
// program, not a call made for it, finds the new table. The database folder
// may be somewhere else by then (a disk mounted elsewhere, a folder renamed),
// so the next start names it with /P.
TEST_F(SaveFaults, AStartAfterAPowerCutBetweenTheRenamesLoadsTheNewTable) {
    const struct {
        const char* what;
        bool oldPairThere;
        int cutAfterRename;
        const char* folderAtStart;
    } cases[] = {
        {"over an old pair, data file renamed", true, 1, "DB"},
        {"over an old pair, both renamed", true, 2, "DB"},
        {"first save, data file renamed", false, 1, "DB"},
        {"first save, both renamed", false, 2, "DB"},
        {"data file renamed, folder moved", true, 1, "MOVED"},
        {"first save, data file renamed, folder moved", false, 1, "MOVED"},
    };
    const Pair oldPair = Saved(tableA);
    const Pair newPair = Saved(tableB);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        velt::SetDefaultSettings(fx.session().Settings);  // the last start's /P holds until then
        fs::remove_all(fx.dir / "MOVED");
        fs::create_directory(fx.dir / "DB");
        ClearDb();
        if (c.oldPairThere) PutOnDisk(oldPair);
        testing_support::FillTable(fx.session().book, tableB);
        platform::CutPowerAfterRename(c.cutAfterRename);
        EXPECT_THROW((void)velt::WriteDatabase(*fx.session().machine.files, fx.session().Settings,
                                               fx.session().book, fx.session().database),
                     platform::SimulatedPowerCut);
        ASSERT_TRUE(MarkerIn(fx.dir / "DB"));
        velt::ResetRecordTable(fx.session().book);
        const std::string folder = c.folderAtStart;
        if (folder != "DB") fs::rename(fx.dir / "DB", fx.dir / folder);

        const testing_support::ProgramOutcome outcome = fx.Run({"/P:" + folder});
        if (outcome.ended) {
            ADD_FAILURE() << "the start ended with " << outcome.exitCode << ": "
                          << (outcome.lines.empty() ? "" : outcome.lines[0]);
            continue;
        }
        EXPECT_EQ(fx.session().book.RecordCount, static_cast<int>(tableB.size()));
        EXPECT_EQ(velt::DataFileOfTable(fx.session().book), newPair.data);
        EXPECT_EQ(OnDisk(folder), newPair);
        EXPECT_EQ(DbFiles(folder), pairOnly);
    }
}

// A real full disk: a file system of 64 KiB of its own under the database
// directory, filled so that the new pair runs out of room at each of the
// files a save writes.
class FullDisk : public SaveFaults {
  protected:
    void SetUp() override {
        SaveFaults::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
        mountPoint = fx.dir / "DB";
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
        SaveFaults::TearDown();
    }

    static constexpr std::uint64_t Page = 4096;
    std::uint64_t FreeBytes() const {
        struct statvfs st;
        if (::statvfs(mountPoint.c_str(), &st) != 0) return 0;
        return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    }
    static std::uint64_t Pages(std::size_t bytes) { return (bytes + Page - 1) / Page; }

    // Takes all the room but this many pages.
    void LeaveRoom(std::uint64_t pages) {
        std::uint64_t fill = FreeBytes() - pages * Page;
        std::ofstream out(mountPoint / "FILLER", std::ios::binary | std::ios::trunc);
        std::string block(Page, 'f');
        for (std::uint64_t done = 0; done < fill; done += Page) out.write(block.data(), Page);
        out.close();
        ASSERT_TRUE(out) << "could not fill the file system";
        ASSERT_EQ(FreeBytes(), pages * Page);
    }

    fs::path mountPoint;
    bool mounted = false;
};

TEST_F(FullDisk, ASaveThatRunsOutOfRoomReports101AndKeepsTheOldPairAndTheSession) {
    const Pair oldPair = Saved(tableA);
    const std::vector<AddressRecord> larger = MakeTable("New", 40);
    testing_support::FillTable(fx.session().book, larger);
    const std::string newData = velt::DataFileOfTable(fx.session().book);
    const std::uint64_t dataPages = Pages(newData.size());
    const std::uint64_t indexPages = Pages(larger.size() * velt::IndexEntrySize);
    const std::uint64_t sidePages = Pages(velt::SideFileOfTable(fx.session().book, newData).size());
    ASSERT_GE(dataPages, 2u);
    const std::vector<std::string> pairAndFiller = {"FILLER", "VELT.DTA", "VELT.VSD", "VELT.inx"};

    const struct {
        const char* what;
        std::uint64_t room;
        const char* file;
    } cases[] = {
        {"no room at all", 0, "VELT.DTA"},
        {"room for part of the data file", dataPages - 1, "VELT.DTA"},
        {"room for the data file only", dataPages, "VELT.inx"},
        {"room for the pair only", dataPages + indexPages, "VELT.VSD"},
        {"no room for the marker", dataPages + indexPages + sidePages, "VELT.commit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutOnDisk(oldPair);
        LeaveRoom(c.room);
        testing_support::FillTable(fx.session().book, larger);
        const Failure f = SaveCatching(fx.session());
        EXPECT_EQ(f.code, 101);
        ASSERT_EQ(f.lines.size(), 1u);
        EXPECT_EQ(f.lines[0].find("Runtime error 101: disk write error while "), 0u) << f.lines[0];
        EXPECT_NE(f.lines[0].find(std::string("\\DB\\") + c.file), std::string::npos) << f.lines[0];
        EXPECT_EQ(OnDisk(), oldPair);
        EXPECT_EQ(DbFiles(), pairAndFiller);
        LoadAgain();
        EXPECT_EQ(velt::DataFileOfTable(fx.session().book), oldPair.data);
        fs::remove(mountPoint / "FILLER");
    }

    // With room the same save goes through, and through the program the full
    // disk is reported with 101 while the session goes on; once room is made,
    // the next backup saves it.
    PutOnDisk(oldPair);
    testing_support::FillTable(fx.session().book, larger);
    EXPECT_EQ(SaveCatching(fx.session()).code, -1);
    EXPECT_EQ(OnDisk().data, newData);

    PutOnDisk(oldPair);
    ASSERT_FALSE(fx.Run().ended);
    LeaveRoom(0);
    testing_support::AddRecord(fx.session().book, testing_support::Named("Typed in"));
    fx.Keys({ui::key::F10, 'y', 'y', ' '});
    ASSERT_FALSE(fx.Continue().ended);
    EXPECT_EQ(OnDisk(), oldPair);
    EXPECT_EQ(DbFiles(), pairAndFiller);
    fs::remove(mountPoint / "FILLER");
    fx.Keys({ui::key::AltB, 'y'});
    ASSERT_FALSE(fx.Continue().ended);
    EXPECT_EQ(OnDisk().data.size(), (tableA.size() + 1) * (velt::DataLineWidth + 1) + 351);
    EXPECT_EQ(DbFiles(), pairOnly);
}

}  // namespace
