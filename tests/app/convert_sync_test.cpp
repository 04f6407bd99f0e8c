// velt-convert sync's own rules, with the real binary and no server: a dry
// run writes nothing, a plan past the database's bound or a database in use
// changes nothing, and a delete in velt between two syncs reaches the vdir
// through the state the first sync left beside the database.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/file_lock.h"
#include "support/convert_fixture.h"
#include "support/headless_program.h"
#include "support/records.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Convert;
using testing_support::EditDatabaseOf;
using testing_support::TempDir;
using testing_support::WriteDatabaseOf;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every file of the start directory and of the vdir, by name, with its bytes.
std::map<std::string, std::string> Files(const fs::path& a, const fs::path& b) {
    std::map<std::string, std::string> files;
    for (const fs::path& root : {a, b}) {
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (e.is_regular_file())
                files[e.path().string()] = testing_support::SlurpFile(e.path());
        }
    }
    return files;
}

std::vector<velt::AddressRecord> Named(std::initializer_list<const char*> names) {
    std::vector<velt::AddressRecord> records;
    for (const char* name : names) records.push_back(testing_support::Named(name));
    return records;
}

void WriteCard(const fs::path& vdir, const std::string& uid, const std::string& name) {
    fs::create_directories(vdir);
    std::ofstream(vdir / (uid + ".vcf"))
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" << uid << "\r\nFN:" << name << "\r\nEND:VCARD\r\n";
}

std::vector<std::string> Sync(const TempDir& db, const TempDir& vdir,
                              std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"sync", "--db", db.Path().string(), "--vdir",
                                     vdir.Path().string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(ConvertSync, ADryRunPrintsThePlanAndWritesNothing) {
    TempDir db, vdir;
    WriteDatabaseOf(db.Path(), Named({"Ann", "Bob"}));
    WriteCard(vdir.Path(), "card-1", "Cy");
    // A UID the side file cannot keep as an identity: said, and left out.
    std::ofstream(vdir / "odd.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:has a blank\r\n"
                                       "FN:Odd\r\nEND:VCARD\r\n";
    const auto before = Files(db.Path(), vdir.Path());
    auto dry = Convert(Sync(db, vdir, {"--dry-run"}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    for (const char* said : {"new record \"Cy\" from card-1.vcf", "for \"Ann\"", "for \"Bob\"",
                             "odd.vcf: its UID is no identity", "dry run: nothing was written"}) {
        EXPECT_TRUE(Contains(dry.out, said)) << said << "\n" << dry.out;
    }
    EXPECT_FALSE(Contains(dry.out, "\"Odd\"")) << dry.out;
    EXPECT_EQ(Files(db.Path(), vdir.Path()), before);
}

TEST(ConvertSync, APlanPastTheBoundOrADatabaseInUseChangesNothing) {
    TempDir db, vdir;
    std::vector<velt::AddressRecord> many(velt::MaxRecords - 5);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].Name = "R" + std::to_string(i);
    WriteDatabaseOf(db.Path(), many);
    for (int i = 0; i < 6; ++i) WriteCard(vdir.Path(), "c" + std::to_string(i), "C");
    const auto before = Files(db.Path(), vdir.Path());
    auto over = Convert(Sync(db, vdir));
    EXPECT_EQ(over.status, 1);
    EXPECT_TRUE(Contains(over.err, "would leave 1001 records")) << over.err;
    EXPECT_TRUE(Contains(over.err, "Nothing was written")) << over.err;
    EXPECT_EQ(Files(db.Path(), vdir.Path()), before);

    fs::remove(vdir / "c0.vcf");
    const auto fits = Files(db.Path(), vdir.Path());
    platform::FileLock lock;
    bool taken = false;
    long holder = 0;
    ASSERT_FALSE(lock.Acquire((db / "DB" / "VELT.LCK").string(), taken, holder).Failed());
    ASSERT_TRUE(taken);
    auto locked = Convert(Sync(db, vdir));
    EXPECT_EQ(locked.status, 1);
    EXPECT_TRUE(Contains(locked.err, "in use by process " + std::to_string(::getpid())))
        << locked.err;
    EXPECT_EQ(Files(db.Path(), vdir.Path()), fits);
    lock.Release();
    auto done = Convert(Sync(db, vdir));
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(Contains(done.err, "(1000 records now)")) << done.err;
}

TEST(ConvertSync, ARecordDeletedInVeltBetweenSyncsTakesItsCardAlong) {
    TempDir db, vdir;
    WriteDatabaseOf(db.Path(), Named({"Ann", "Bob", "Cy"}));
    ASSERT_EQ(Convert(Sync(db, vdir)).status, 0);
    std::string bob;
    ASSERT_TRUE(EditDatabaseOf(db.Path(), [&](velt::AddressBook& book) {
        bob = std::string(book.RecordTable[2]->Side.Uid());
        velt::FreeRecord(book, 2);
        book.RecordTable[2] = std::move(book.RecordTable[3]);
        book.RecordCount = 2;
        velt::RenumberPositions(book);
    }));
    ASSERT_TRUE(fs::exists(vdir / (bob + ".vcf")));
    auto out = Convert(Sync(db, vdir));
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(Contains(out.err, "(\"Bob\") is deleted (its record is gone)")) << out.err;
    EXPECT_FALSE(fs::exists(vdir / (bob + ".vcf")));
    EXPECT_EQ(std::distance(fs::directory_iterator(vdir.Path()), fs::directory_iterator()), 2);
}

// A line that no field holds, added to a card on the vdir's side, reaches
// the record's kept lines (query finds the new address); a sync with nothing
// left to do then writes nothing.
TEST(ConvertSync, ACardsNewLinesReachItsRecordAndASyncOfNothingWritesNothing) {
    TempDir db, vdir;
    WriteDatabaseOf(db.Path(), Named({"Ann Lee"}));
    ASSERT_EQ(Convert(Sync(db, vdir)).status, 0);
    const fs::path card = fs::directory_iterator(vdir.Path())->path();
    std::string text = testing_support::SlurpFile(card);
    text.insert(text.find("END:VCARD"), "EMAIL;TYPE=WORK:ann@example.org\r\n");
    std::ofstream(card, std::ios::binary) << text;
    auto synced = Convert(Sync(db, vdir));
    ASSERT_EQ(synced.status, 0) << synced.err;
    auto found = Convert({"query", "--db", db.Path().string(), "ann"});
    EXPECT_TRUE(Contains(found.out, "ann@example.org\tAnn Lee")) << found.out << found.err;

    struct stat before {};
    ASSERT_EQ(::stat((db / "DB" / "VELT.VSD").c_str(), &before), 0);
    auto idle = Convert(Sync(db, vdir));
    ASSERT_EQ(idle.status, 0) << idle.err;
    EXPECT_TRUE(Contains(idle.err, "0 new records, 0 new cards, 0 records updated")) << idle.err;
    struct stat after {};
    ASSERT_EQ(::stat((db / "DB" / "VELT.VSD").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// A note longer than the state keeps whole is still known as unchanged:
// velt's edit of the record's information goes to the card, no conflict.
TEST(ConvertSync, ALongValueKeptCutInTheStateIsNoChange) {
    TempDir db, vdir;
    WriteDatabaseOf(db.Path(), {});
    const std::string note(3000, 'n');
    std::ofstream(vdir / "long.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:long-1\r\nFN:Lou\r\n"
                                        "NOTE:"
                                     << note << "\r\nEND:VCARD\r\n";
    ASSERT_EQ(Convert(Sync(db, vdir)).status, 0);
    ASSERT_TRUE(EditDatabaseOf(db.Path(), [](velt::AddressBook& book) {
        book.RecordTable[1]->Information = "Short now";
    }));
    auto out = Convert(Sync(db, vdir));
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(Contains(out.err, "0 conflicts")) << out.err;
    EXPECT_TRUE(Contains(testing_support::SlurpFile(vdir / "long.vcf"), "NOTE:Short now\r\n"));
}

}  // namespace
