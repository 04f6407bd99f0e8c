// What a signal's end keeps: whether the table holds unsaved changes, and the
// recovery pair that takes them, beside the database and never over a pair.
#include "model/recovery_pair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/database_files.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "model/side_file.h"
#include "platform/io_errors.h"
#include "support/headless_program.h"
#include "support/records.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AddRecord;
using testing_support::Named;

// Runs the recovery code against real files under the fixture's folder. LoadThree saves and
// reloads a pair, which leaves in db the state that UnsavedChanges compares the table with. The
// tests then change book in memory only, ask whether that counts as unsaved or have
// WriteRecoveryPair write it out, and read the resulting files back through h.dir. Settings carry
// the database path, so pointing them at a recovery folder makes LoadDatabase open that pair.
class RecoveryTest : public ::testing::Test {
  protected:
    velt::AddressBook book;
    velt::DatabaseState db;
    velt::SettingsRecord settings;
    void SetUp() override {
        velt::SetDefaultSettings(settings);
        // With no pair remembered, UnsavedChanges answers false whatever the table holds, so a
        // test has to load, save or remember a pair before it can expect true.
        velt::ForgetPairOnDisk(db);
        fs::create_directory(h.dir / "DB");
    }
    void TearDown() override { velt::ForgetPairOnDisk(db); }

    // A database of three records, saved and loaded again as a start does.
    void LoadThree() {
        testing_support::FillTable(book, {Named("Abbot"), Named("Baker"), Named("Carter")});
        ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
        velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
        ASSERT_EQ(book.RecordCount, 3);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // Records are numbered from 1, so the last one sits at RecordCount itself.
        for (int i = 1; i <= book.RecordCount; ++i) {
            // A loaded name is padded with blanks to its column; they are stripped so that it
            // compares equal to plain "Abbot". A name of nothing but blanks ends as an empty
            // string.
            std::string n = book.RecordTable[i]->Name.str();
            while (!n.empty() && n.back() == ' ') n.pop_back();
            names.push_back(n);
        }
        return names;
    }

    testing_support::HeadlessFixture h;
};

TEST_F(RecoveryTest, UnsavedChangesAreWhatASaveWouldWriteDifferently) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool unsaved;
    };
    const Case cases[] = {
        {"nothing", [this] {}, false},
        {"a tag", [this] { book.RecordTable[2]->Tagged = 1; }, false},
        {"an edit undone",
         [this] {
             // The city is copied before it is overwritten, padding included, so the field ends
             // exactly as loaded. The answer must therefore come from comparing contents, not from
             // noting that an edit took place.
             const std::string city = book.RecordTable[2]->City.str();
             book.RecordTable[2]->City = "Dover";
             book.RecordTable[2]->City = city;
         },
         false},
        // A loaded field holds its column's blanks; the form stores it without.
        {"blanks at the end", [this] { book.RecordTable[1]->Address = ""; }, false},
        {"a field", [this] { book.RecordTable[3]->Telephone = "0123"; }, true},
        {"a date", [this] { book.RecordTable[1]->Birthdate = 33230; }, true},
        {"a record added", [this] { AddRecord(book, Named("Dyer")); }, true},
        {"the last record gone",
         [this] {
             // The record is freed while RecordCount still gives its number; the count drops from
             // 3 to 2 only afterwards.
             velt::FreeRecord(book, book.RecordCount);
             --book.RecordCount;
         },
         true},
        {"two records exchanged", [this] { std::swap(book.RecordTable[1], book.RecordTable[2]); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loading again for every case keeps an added, dropped or exchanged record from reaching
        // the next one.
        LoadThree();
        EXPECT_FALSE(velt::UnsavedChanges(book, db));
        c.change();
        EXPECT_EQ(velt::UnsavedChanges(book, db), c.unsaved);
        // A save makes the table the saved one again.
        ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
        EXPECT_FALSE(velt::UnsavedChanges(book, db));
    }
}

TEST_F(RecoveryTest, NothingIsUnsavedBeforeALoadAndAnEmptyStartCountsFromEmpty) {
    // This record is in no file, yet it does not count as unsaved, because there is no remembered
    // pair to compare it with.
    AddRecord(book, Named("Loose"));
    EXPECT_FALSE(velt::UnsavedChanges(book, db));
    // The table has to be empty when the pair is remembered, so that counting starts from no
    // records and the single one added below is already a change.
    velt::ResetRecordTable(book);
    velt::RememberPairOnDisk(*h.machine.machine.files, settings, book,
                             db);  // as a start that found no database
    EXPECT_FALSE(velt::UnsavedChanges(book, db));
    AddRecord(book, Named("First"));
    EXPECT_TRUE(velt::UnsavedChanges(book, db));
}

TEST_F(RecoveryTest, ThePairGoesBesideTheDatabaseIntoAFolderThatHoldsNone) {
    LoadThree();
    // The values a sync left go along with it.
    std::string synced;
    velt::AppendSyncedEntry(synced, "gone-since", {"Dunn"});
    ASSERT_FALSE(
        velt::WriteDatabaseWithSyncState(*h.machine.machine.files, settings, book, db, synced)
            .Failed());
    // Both files are read after the last save and before the edit, so the later comparison shows
    // that the recovery left the database byte for byte as it was.
    const std::string data = h.dir.Read("DB/VELT.DTA");
    const std::string index = h.dir.Read("DB/VELT.inx");
    book.RecordTable[2]->Name = "Barker";

    std::string folder;
    ASSERT_FALSE(
        velt::WriteRecoveryPair(*h.machine.machine.files, settings, book, folder).Failed());
    EXPECT_EQ(folder, ".\\DB\\RECOVER\\");
    // The expected bytes come from the table in memory, which says Barker, while the database on
    // disk still says Baker.
    EXPECT_EQ(h.dir.Read("DB/RECOVER/VELT.DTA"), velt::DataFileOfTable(book));
    EXPECT_EQ(h.dir.Read("DB/RECOVER/VELT.inx"), velt::IndexFileOfTable(book));
    // WriteRecoveryPair is not handed the synced values, so finding them here shows that it picks
    // them up by itself.
    EXPECT_NE(h.dir.Read("DB/RECOVER/VELT.VSD").find(synced), std::string::npos);
    EXPECT_EQ(h.dir.Read("DB/VELT.DTA"), data);
    EXPECT_EQ(h.dir.Read("DB/VELT.inx"), index);

    // A second end with changes unsaved does not write over the first.
    velt::FreeRecord(book, 3);
    book.RecordCount = 2;
    ASSERT_FALSE(
        velt::WriteRecoveryPair(*h.machine.machine.files, settings, book, folder).Failed());
    EXPECT_EQ(folder, ".\\DB\\RECOVER2\\");
    EXPECT_EQ(velt::RecoveryPairsFound(*h.machine.machine.files, settings),
              (std::vector<std::string>{".\\DB\\RECOVER\\", ".\\DB\\RECOVER2\\"}));

    // Each is a pair that velt opens with its folder as the database path.
    velt::SetDatabasePath(settings, ".\\DB\\RECOVER\\");
    velt::ResetRecordTable(book);
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Abbot", "Barker", "Carter"}));
    velt::SetDatabasePath(settings, ".\\DB\\RECOVER2\\");
    velt::ResetRecordTable(book);
    velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    // Carter is missing only here, since record 3 was dropped between the two writes; the first
    // folder still has all three names.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Abbot", "Barker"}));
}

TEST_F(RecoveryTest, AFolderWithEitherFileIsTakenAndAllTakenWritesNothing) {
    LoadThree();
    AddRecord(book, Named("Dyer"));
    // An index alone, its name in lower case, is enough to make the first folder taken.
    h.dir.Write("DB/RECOVER/velt.inx", "someone's");
    // The first folder has no number, so the numbered ones start at 2, as in DB/RECOVER2.
    for (int n = 2; n <= velt::RecoveryFolderCount; ++n) {
        h.dir.Write("DB/RECOVER" + std::to_string(n) + "/VELT.DTA", "kept");
    }
    std::string folder;
    const platform::IoResult r =
        velt::WriteRecoveryPair(*h.machine.machine.files, settings, book, folder);
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(h.dir.Read("DB/RECOVER/velt.inx"), "someone's");
    // The lone index must not gain a data file that does not belong to it.
    EXPECT_FALSE(fs::exists(h.dir / "DB/RECOVER/VELT.DTA"));
    for (int n = 2; n <= velt::RecoveryFolderCount; ++n) {
        EXPECT_EQ(h.dir.Read("DB/RECOVER" + std::to_string(n) + "/VELT.DTA"), "kept");
    }
    // The 9 is written out instead of being worked out from RecoveryFolderCount, so a change to
    // that constant may need a change here.
    EXPECT_EQ(velt::RecoveryPairsFound(*h.machine.machine.files, settings).size(),
              static_cast<std::size_t>(9));
}

TEST_F(RecoveryTest, TheReportNamesEachPairAndHowToOpenAndTakeItBack) {
    EXPECT_TRUE(
        velt::RecoveryPairReport(*h.machine.machine.files, settings,
                                 velt::RecoveryPairsFound(*h.machine.machine.files, settings))
            .empty());
    // Empty files will do, because a pair is found by its file names and not by its contents.
    h.dir.Write("DB/RECOVER/VELT.DTA", "");
    h.dir.Write("DB/RECOVER/VELT.inx", "");
    // A folder without this database's pair is no recovery of it.
    h.dir.Write("DB/RECOVER2/OTHER.DTA", "");
    const std::vector<std::string> found =
        velt::RecoveryPairsFound(*h.machine.machine.files, settings);
    ASSERT_EQ(found, std::vector<std::string>{".\\DB\\RECOVER\\"});
    const std::vector<std::string> lines =
        velt::RecoveryPairReport(*h.machine.machine.files, settings, found);
    std::string text;
    // Lines are joined with a line break, so a phrase sought below must stand whole within one
    // line of the report.
    for (const std::string& line : lines) text += line + "\n";
    // The full name is worked out by the same file layer, so the test does not fix a drive or
    // folder.
    EXPECT_NE(
        text.find(platform::CompleteDosName(*h.machine.machine.files, ".\\DB\\RECOVER\\VELT.DTA") +
                  " and VELT.inx"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("velt '/P:.\\DB\\RECOVER\\'"), std::string::npos) << text;
    EXPECT_NE(text.find("into .\\DB\\ over"), std::string::npos) << text;
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
