// The database's lock as copies of the program meet it: one lock for the
// pair whatever names reach it, which follows the pair through a save, and
// none made where there is no database yet.
#include "model/database_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/database_files.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/file_read_write.h"
#include "support/headless_program.h"
#include "support/lock_probe.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LockProbe;
using testing_support::ProbeLockElsewhere;

const std::string EndLine = "\\" + std::string(349, ' ') + "\r";

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class DatabaseLockTest : public ::testing::Test, protected testing_support::HeadlessFixture {
  protected:
    velt::AddressBook book;
    velt::DatabaseState db;
    velt::SettingsRecord settings;
    void SetUp() override {
        velt::SetDefaultSettings(settings);
        fs::create_directory(dir / "DB");
    }
    void TearDown() override { velt::ReleaseDatabaseLock(db); }
    void WritePair() {
        dir.Write("DB/VELT.DTA", EndLine);
        dir.Write("DB/VELT.inx", "");
    }
    // Takes the lock of the database at that path here, in this process.
    void LockHere(const std::string& path) {
        settings.DatabasePath = path;
        velt::DatabaseLockState state;
        ASSERT_FALSE(velt::LockDatabase(*machine.machine.files, settings, db, state).Failed())
            << path;
        ASSERT_FALSE(state.inUse) << path;
    }
    void ExpectRefusedElsewhere(const std::string& path) {
        LockProbe probe = ProbeLockElsewhere(*machine.machine.files, path);
        EXPECT_EQ(probe.outcome, LockProbe::InUse) << path;
        EXPECT_EQ(probe.holder, static_cast<long>(getpid())) << path;
    }
};

// Two copies that reach one pair through another folder, hard links or
// symbolic links (to a pair that is there or one not made yet) refuse each
// other, whichever of them comes first.
TEST_F(DatabaseLockTest, EveryNameOfThePairMeetsOneLock) {
    const struct {
        const char* path;
        bool pair;  // the pair is there already
        void (*make)(const fs::path& dir);
    } cases[] = {
        {".\\LINKED\\", true,
         [](const fs::path& d) { fs::create_directory_symlink("DB", d / "LINKED"); }},
        {".\\HARD\\", true,
         [](const fs::path& d) {
             fs::create_directory(d / "HARD");
             fs::create_hard_link(d / "DB/VELT.DTA", d / "HARD/VELT.DTA");
             fs::create_hard_link(d / "DB/VELT.inx", d / "HARD/VELT.inx");
         }},
        {".\\SOFT\\", true,
         [](const fs::path& d) {
             fs::create_directory(d / "SOFT");
             fs::create_symlink("../DB/VELT.DTA", d / "SOFT/VELT.DTA");
             fs::create_symlink(d / "DB/VELT.inx", d / "SOFT/VELT.inx");
         }},
        {".\\SOFT\\", false,
         [](const fs::path& d) {
             fs::create_directory(d / "SOFT");
             fs::create_symlink("../DB/VELT.DTA", d / "SOFT/VELT.DTA");
             fs::create_symlink("../DB/VELT.inx", d / "SOFT/VELT.inx");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.pair ? " to the pair" : " to no pair yet"));
        fs::remove_all(dir / "DB");
        for (const char* other : {"LINKED", "HARD", "SOFT"}) fs::remove_all(dir / other);
        fs::create_directory(dir / "DB");
        if (c.pair) WritePair();
        c.make(dir.Path());
        for (const auto& [first, second] :
             {std::pair<std::string, std::string>{".\\DB\\", c.path}, {c.path, ".\\DB\\"}}) {
            ASSERT_NO_FATAL_FAILURE(LockHere(first));
            ExpectRefusedElsewhere(second);
            velt::ReleaseDatabaseLock(db);
        }
    }
}

// A save puts new files in place of the old: the lock goes with them, so a
// copy that reaches them through hard links made afterwards is refused.
TEST_F(DatabaseLockTest, ASaveTakesTheLockOnToTheFilesItPutInPlace) {
    WritePair();
    ASSERT_NO_FATAL_FAILURE(LockHere(".\\DB\\"));
    ASSERT_FALSE(velt::WriteDatabase(*machine.machine.files, settings, book, db).Failed());
    fs::create_directory(dir / "HARD");
    fs::create_hard_link(dir / "DB/VELT.DTA", dir / "HARD/VELT.DTA");
    fs::create_hard_link(dir / "DB/VELT.inx", dir / "HARD/VELT.inx");
    ExpectRefusedElsewhere(".\\HARD\\");
}

// The start looks at the pair once, before it locks it. A save of another
// copy in between gives the names new files: then the look is made again
// under the lock, and what the recovery and the load go on is the pair locked.
TEST_F(DatabaseLockTest, ALookMadeBeforeAnotherCopysSaveIsMadeAgainUnderTheLock) {
    WritePair();
    velt::DatabaseLook look = velt::LookAtDatabase(*machine.machine.files, settings);
    const platform::FileIdentity seen[2] = {look.file[0].identity, look.file[1].identity};
    dir.Write("DB/VELT.DTA.saved", "Saved meanwhile\r" + EndLine);
    dir.Write("DB/VELT.inx.saved", std::string(velt::IndexEntrySize, 'x'));
    fs::rename(dir / "DB/VELT.DTA.saved", dir / "DB/VELT.DTA");
    fs::rename(dir / "DB/VELT.inx.saved", dir / "DB/VELT.inx");

    ASSERT_TRUE(velt::LockDatabaseOrEnd(*machine.machine.files, settings, db, look));
    const std::string names[2] = {(dir / "DB/VELT.DTA").string(), (dir / "DB/VELT.inx").string()};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(look.file[i].identity, seen[i]) << names[i];
        EXPECT_EQ(look.file[i].identity, platform::IdentityOf(names[i])) << names[i];
    }
    ExpectRefusedElsewhere(".\\DB\\");
}

// The load reads the files the lock holds through its descriptors: the pair
// loaded is the pair locked, even where its names are gone by then.
TEST_F(DatabaseLockTest, TheLoadReadsThePairThroughTheLocksDescriptors) {
    velt::AddressRecord record;
    record.Name = "Held, Harriet";
    velt::AppendRecord(book, std::move(record));
    ASSERT_FALSE(velt::WriteDatabase(*machine.machine.files, settings, book, db).Failed());
    velt::DatabaseLook look = velt::LookAtDatabase(*machine.machine.files, settings);
    ASSERT_TRUE(velt::LockDatabaseOrEnd(*machine.machine.files, settings, db, look));
    fs::remove(dir / "DB/VELT.DTA");
    fs::remove(dir / "DB/VELT.inx");

    velt::AddressBook loaded;
    velt::LoadRecoveredDatabase(*machine.machine.files, settings, loaded, db, look);
    ASSERT_EQ(loaded.RecordCount, 1);
    EXPECT_EQ(loaded.RecordTable[1]->Name.view().substr(0, 13), "Held, Harriet");
}

// Nothing is made or locked in a folder where nothing of the database is;
// anything of it there (either file, a link that leads nowhere, the lock
// file, what an interrupted save left) is found and locked.
TEST_F(DatabaseLockTest, OnlyAFolderThatHoldsSomethingOfTheDatabaseIsLocked) {
    const struct {
        const char* what;
        void (*make)(const fs::path& db);
        bool found;
    } cases[] = {
        {"nothing", [](const fs::path&) {}, false},
        {"another database", [](const fs::path& db) { std::ofstream(db / "OTHER.DTA") << "x"; },
         false},
        {"the data file", [](const fs::path& db) { std::ofstream(db / "VELT.DTA") << "x"; }, true},
        {"the index", [](const fs::path& db) { std::ofstream(db / "velt.inx") << "x"; }, true},
        {"a link to nowhere",
         [](const fs::path& db) { fs::create_symlink("gone.dta", db / "VELT.DTA"); }, true},
        {"the lock file", [](const fs::path& db) { std::ofstream(db / "VELT.LCK"); }, true},
        {"a temporary",
         [](const fs::path& db) { std::ofstream(db / "VELT.DTA.a1B2c3.new") << "x"; }, true},
        {"a marker", [](const fs::path& db) { std::ofstream(db / "VELT.commit.a1B2c3") << "x"; },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "DB");
        fs::create_directory(dir / "DB");
        c.make(dir / "DB");
        const std::vector<std::string> before = Listing(dir / "DB");
        velt::DatabaseLockState state;
        bool found = !c.found;
        ASSERT_FALSE(
            velt::LockDatabaseIfFound(*machine.machine.files, settings, db, state, found).Failed());
        EXPECT_EQ(found, c.found);
        if (c.found) {
            ExpectRefusedElsewhere(".\\DB\\");
        } else {
            EXPECT_EQ(Listing(dir / "DB"), before);
        }
        velt::ReleaseDatabaseLock(db);
    }
}

}  // namespace
