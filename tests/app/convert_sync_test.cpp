// velt-convert sync's own rules, with the real binary and no server: a dry
// run writes nothing, a plan past the database's bound or a database in use
// changes nothing, a delete in velt between two syncs reaches the vdir
// through the state the first sync left beside the database, and that state
// is of one vdir, however its path is spelt.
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

std::vector<std::string> Sync(const TempDir& db, const std::string& vdir,
                              std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"sync", "--db", db.Path().string(), "--vdir", vdir};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::vector<std::string> Sync(const TempDir& db, const TempDir& vdir,
                              std::vector<std::string> more = {}) {
    return Sync(db, vdir.Path().string(), std::move(more));
}

// The card of the vdir that names the person.
fs::path CardOf(const fs::path& vdir, const std::string& name) {
    for (const auto& e : fs::directory_iterator(vdir)) {
        if (Contains(testing_support::SlurpFile(e.path()), "FN:" + name + "\r\n")) return e.path();
    }
    ADD_FAILURE() << "no card of " << name << " in " << vdir;
    return {};
}

TEST(ConvertSync, ADryRunPrintsThePlanAndWritesNothing) {
    TempDir db, vdir;
    WriteDatabaseOf(db.Path(), Named({"Ann", "Bob"}));
    WriteCard(vdir.Path(), "card-1", "Cy");
    // A UID the side file cannot keep as an identity: said, and left out.
    std::ofstream(vdir / "odd.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:has a blank\r\n"
                                       "FN:Odd\r\nEND:VCARD\r\n";
    // Nor the name that the state keeps for its vdir.
    std::ofstream(vdir / "mark.vcf") << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID::vdir\r\n"
                                        "FN:Odd\r\nEND:VCARD\r\n";
    const auto before = Files(db.Path(), vdir.Path());
    auto dry = Convert(Sync(db, vdir, {"--dry-run"}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    for (const char* said : {"new record \"Cy\" from card-1.vcf", "for \"Ann\"", "for \"Bob\"",
                             "odd.vcf: its UID is no identity", "mark.vcf: its UID is no identity",
                             "dry run: nothing was written"}) {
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

// The state of a sync with one vdir means nothing to another: a second
// folder, or a folder made again under the path of the first, is synced as a
// first sync is (paired by UID, nothing deleted) and the report says why; the
// dry run says it too and writes nothing. The state left is the new folder's.
TEST(ConvertSync, AnotherVdirThanTheLastSyncsDeletesNothingAndSaysWhy) {
    const struct {
        const char* what;
        bool samePath;
    } cases[] = {{"a second folder", false}, {"the folder made again", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir db, root;
        const fs::path first = root / "first";
        fs::create_directory(first);
        WriteDatabaseOf(db.Path(), Named({"Ann", "Bob", "Cy", "Dee"}));
        ASSERT_EQ(Convert(Sync(db, first.string())).status, 0);
        // The other folder: three of the four cards and one of its own, made
        // before the first is gone, so that it cannot take the first's inode.
        const fs::path made = root / "made";
        fs::create_directory(made);
        for (const auto& e : fs::directory_iterator(first))
            fs::copy(e.path(), made / e.path().filename());
        fs::remove(made / CardOf(first, "Dee").filename());
        WriteCard(made, "eve-1", "Eve");
        fs::path other = root / "second";
        if (c.samePath) {
            fs::remove_all(first);
            other = first;
        }
        fs::rename(made, other);
        const std::string why =
            "was last synced with " +
            (c.samePath ? std::string("another folder of that path, made again since")
                        : fs::canonical(first).string()) +
            ", not with " + fs::canonical(other).string() + ": this sync deletes nothing";

        const auto before = Files(db.Path(), other);
        auto dry = Convert(Sync(db, other.string(), {"--dry-run"}));
        ASSERT_EQ(dry.status, 0) << dry.err;
        EXPECT_TRUE(Contains(dry.out, why)) << why << "\n" << dry.out;
        EXPECT_EQ(Files(db.Path(), other), before);

        auto out = Convert(Sync(db, other.string()));
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_TRUE(Contains(out.err, why)) << why << "\n" << out.err;
        EXPECT_TRUE(Contains(out.err, "new record \"Eve\"")) << out.err;
        EXPECT_TRUE(Contains(out.err, "for \"Dee\"")) << out.err;
        EXPECT_TRUE(Contains(out.err, "0 records deleted, 0 cards deleted")) << out.err;
        EXPECT_TRUE(Contains(out.err, "(5 records now)")) << out.err;

        // From now on the state is this folder's: a card gone takes its record.
        fs::remove(CardOf(other, "Ann"));
        auto next = Convert(Sync(db, other.string()));
        ASSERT_EQ(next.status, 0) << next.err;
        EXPECT_FALSE(Contains(next.err, "was last synced with")) << next.err;
        EXPECT_TRUE(Contains(next.err, "record \"Ann\" is deleted")) << next.err;
    }
}

// The vdir reached through a link, with "..", or by a relative path is the
// vdir of the last sync: a card deleted there still deletes its record.
TEST(ConvertSync, EverySpellingOfTheVdirsPathIsTheSameVdir) {
    TempDir db, root;
    const fs::path cards = root / "cards";
    fs::create_directory(cards);
    fs::create_directory_symlink(cards, root / "link");
    WriteDatabaseOf(db.Path(), Named({"Ann", "Bob", "Cy", "Dee", "Eve", "Fay"}));
    ASSERT_EQ(Convert(Sync(db, cards.string())).status, 0);
    const struct {
        std::string path;
        const char* gone;
    } spellings[] = {
        {(root / "link").string(), "Ann"},
        {(root / "cards" / ".." / "link" / ".").string(), "Bob"},
        {fs::relative(cards, fs::current_path()).string(), "Cy"},
    };
    for (const auto& spelt : spellings) {
        SCOPED_TRACE(spelt.path);
        fs::remove(CardOf(cards, spelt.gone));
        auto out = Convert(Sync(db, spelt.path));
        ASSERT_EQ(out.status, 0) << out.err;
        EXPECT_FALSE(Contains(out.err, "was last synced with")) << out.err;
        EXPECT_TRUE(Contains(out.err, "record \"" + std::string(spelt.gone) + "\" is deleted"))
            << out.err;
    }
}

// A side file of a build that named no vdir: its state is taken as the
// vdir's of the first sync that meets it (a card gone there deletes its
// record), and from then on names that vdir.
TEST(ConvertSync, AStateThatNamesNoVdirIsTheFirstSyncsVdirs) {
    TempDir db, vdir, other;
    WriteDatabaseOf(db.Path(), Named({"Ann", "Bob", "Cy"}));
    ASSERT_EQ(Convert(Sync(db, vdir)).status, 0);
    const fs::path side = db / "DB" / "VELT.VSD";
    std::string bytes = testing_support::SlurpFile(side);
    const std::size_t mark = bytes.find("\nS :vdir\n");
    ASSERT_NE(mark, std::string::npos) << bytes;
    const std::size_t next = bytes.find("\nS ", mark + 1);
    ASSERT_NE(next, std::string::npos) << bytes;
    bytes.erase(mark, next - mark);
    std::ofstream(side, std::ios::binary) << bytes;

    fs::remove(CardOf(vdir.Path(), "Bob"));
    auto out = Convert(Sync(db, vdir));
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_FALSE(Contains(out.err, "was last synced with")) << out.err;
    EXPECT_TRUE(Contains(out.err, "record \"Bob\" is deleted")) << out.err;

    auto elsewhere = Convert(Sync(db, other, {"--dry-run"}));
    EXPECT_TRUE(
        Contains(elsewhere.out, "was last synced with " + fs::canonical(vdir.Path()).string()))
        << elsewhere.out;
}

}  // namespace
