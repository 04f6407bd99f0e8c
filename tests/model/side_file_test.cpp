// The side file beside the pair: each record's identity and kept card lines
// are saved with the pair and found again at the next load, also when the
// pair was changed by a program that knows no side file, and a side file that
// is missing, foreign or broken never stops a load.
#include "model/side_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/database_files.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "model/side_entry.h"
#include "platform/program_exit.h"
#include "support/headless_program.h"
#include "support/records.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Named;
using velt::AddressRecord;

AddressRecord WithSide(const std::string& name, const std::string& uid, const std::string& lines) {
    AddressRecord r = Named(name);
    r.Side.Assign(uid, lines);
    return r;
}

// Each loaded record's name with its UID and kept lines.
std::map<std::string, std::string> SidesByName(const velt::AddressBook& book) {
    std::map<std::string, std::string> sides;
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        const AddressRecord& r = *book.RecordTable[slot];
        std::string name(r.Name);
        name.erase(name.find_last_not_of(' ') + 1);
        sides[name] = std::string(r.Side.Uid()) + "|" + std::string(r.Side.Lines());
    }
    return sides;
}

class SideFileTest : public ::testing::Test {
  protected:
    velt::AddressBook book;
    velt::DatabaseState db;
    velt::SettingsRecord settings;
    void SetUp() override {
        velt::SetDefaultSettings(settings);
        fs::create_directory(h.dir / "DB");
        testing_support::FillTable(
            book,
            {
                WithSide("Åke Öberg", "uid-1", "EMAIL;TYPE=HOME:ake@example.se\nORG:Öberg AB\n"),
                WithSide("Brown", "uid-2", ""),
                WithSide("Clark", "uid-3", "TEL;TYPE=FAX:+44 1\nNOTE:a\\, b\\nc\n"),
            });
        ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
        saved = SidesByName(book);
    }

    std::vector<std::string> Load() {
        return velt::LoadDatabase(*h.machine.machine.files, settings, book, db);
    }
    std::string Side() const { return h.dir.Read("DB/VELT.VSD"); }

    testing_support::HeadlessFixture h;
    std::map<std::string, std::string> saved;
};

TEST_F(SideFileTest, IdentitiesAndKeptLinesComeBackAndFollowTheirRecordsThroughASort) {
    EXPECT_TRUE(Load().empty());
    EXPECT_EQ(SidesByName(book), saved);

    // Sorted and saved: each entry follows its record, not its slot.
    book.SortSpec = {velt::SortField::Name, velt::SortOrder::Ascending};
    velt::SortRecords(book);
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    EXPECT_TRUE(Load().empty());
    EXPECT_EQ(std::string(book.RecordTable[1]->Name).substr(0, 5), "Brown");
    EXPECT_EQ(SidesByName(book), saved);

    // A record made since gets an identity of its own at the backup, once.
    testing_support::AddRecord(book, Named("Dunn"));
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    const std::string dunn(book.RecordTable[4]->Side.Uid());
    EXPECT_EQ(dunn.size(), 36u);
    EXPECT_EQ(dunn[14], '4');
    Load();
    EXPECT_EQ(SidesByName(book)["Dunn"], dunn + "|");
}

// The pair rewritten by a program that knows no side file: what still stands
// keeps its identity wherever it moved, the rest gets a new one, and the
// console says so once.
TEST_F(SideFileTest, APairChangedWithoutItsSideFileKeepsWhatStillMatches) {
    const std::string data = h.dir.Read("DB/VELT.DTA");
    const std::string line1 = data.substr(0, 350), line2 = data.substr(350, 350),
                      line3 = data.substr(700, 350), end = data.substr(1050);
    std::string changed = line3;
    changed.replace(0, 5, "Clerk");
    // Clark renamed to Clerk and moved first, Brown last; a stranger added.
    std::string stranger = line2;
    stranger.replace(0, 5, "Zed  ");
    h.dir.Write("DB/VELT.DTA", changed + line1 + stranger + line2 + end);
    std::string index;
    for (int i = 1; i <= 4; ++i) index += std::string(22, 'x') + char(i) + '\0';
    h.dir.Write("DB/VELT.inx", index);

    const std::vector<std::string> notes = Load();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("2 of the 4 records"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("VELT.VSD"), std::string::npos) << notes[0];
    std::map<std::string, std::string> now = SidesByName(book);
    EXPECT_EQ(now["Åke Öberg"], saved["Åke Öberg"]);
    EXPECT_EQ(now["Brown"], saved["Brown"]);
    EXPECT_EQ(now["Clerk"].find('|'), 36u);
    EXPECT_NE(now["Clerk"].substr(0, 36), now["Zed"].substr(0, 36));
    EXPECT_EQ(now["Clerk"].substr(36), "|");
}

// A side file that is missing (an older pair) loads silently; one that is no
// regular file, too large or not of the format loads the pair all the same,
// keeps the entries before its fault, and says so once.
TEST_F(SideFileTest, AMissingOrBrokenSideFileNeverStopsALoad) {
    const std::string good = Side();
    const std::string second = "R 2 ";
    const std::size_t secondAt = good.find(second);
    const std::size_t thirdAt = good.find("R 3 ");
    ASSERT_NE(secondAt, std::string::npos);
    const struct {
        const char* what;
        std::function<void()> make;
        std::size_t kept;  // entries still matched
        const char* said;  // in the note; empty: no note
    } cases[] = {
        {"missing", [&] { fs::remove(h.dir / "DB/VELT.VSD"); }, 0, ""},
        {"a folder",
         [&] {
             fs::remove(h.dir / "DB/VELT.VSD");
             fs::create_directory(h.dir / "DB/VELT.VSD");
         },
         0, "3 of the 3"},
        {"a FIFO",
         [&] {
             fs::remove(h.dir / "DB/VELT.VSD");
             ASSERT_EQ(::mkfifo((h.dir / "DB/VELT.VSD").c_str(), 0644), 0);
         },
         0, "3 of the 3"},
        {"larger than its bound",
         [&] {
             h.dir.Write("DB/VELT.VSD",
                         good + std::string(velt::SideFileLimit(velt::MaxRecords), ' '));
         },
         0, "3 of the 3"},
        {"cut short in its last entry",
         [&] { h.dir.Write("DB/VELT.VSD", good.substr(0, good.size() - 10)); }, 2,
         "line 8: cut short"},
        {"a control character in a card line",
         [&] {
             std::string bad = good;
             bad.insert(thirdAt + good.substr(thirdAt).find('\n') + 3, "\x1b[2J");
             h.dir.Write("DB/VELT.VSD", bad);
         },
         2, "not a card line"},
        {"a UID met twice",
         [&] {
             std::string bad = good;
             const std::size_t uid = bad.find("uid-2");
             bad.replace(uid, 5, "uid-1");
             h.dir.Write("DB/VELT.VSD", bad);
         },
         1, "a UID met before"},
        {"another program's file", [&] { h.dir.Write("DB/VELT.VSD", "BEGIN:VCARD\n"); }, 0,
         "line 1: not a side file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(h.dir / "DB/VELT.VSD");
        h.dir.Write("DB/VELT.VSD", good);
        c.make();
        std::vector<std::string> notes;
        ASSERT_NO_THROW(notes = Load());
        ASSERT_EQ(book.RecordCount, 3);
        std::size_t kept = 0;
        for (auto& [name, side] : SidesByName(book)) {
            kept += side == saved[name];
            EXPECT_EQ(side.find('|'), side == saved[name] ? 5u : 36u) << name;
        }
        EXPECT_EQ(kept, c.kept);
        if (*c.said == '\0') {
            EXPECT_TRUE(notes.empty());
        } else {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_NE(notes[0].find(c.said), std::string::npos) << notes[0];
        }
    }
}

// A load gives a table of records without a side file their identities
// from one maker: more than one fill of its pool, each a version 4 UUID and
// no two alike.
TEST(Identities, ManyFromOneMakerAreAllDifferentVersion4Uuids) {
    velt::IdentityMaker identities;
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string uid = identities.Next();
        ASSERT_EQ(uid.size(), 36u) << uid;
        EXPECT_EQ(uid[14], '4') << uid;
        EXPECT_NE(std::string("89ab").find(uid[19]), std::string::npos) << uid;
        EXPECT_TRUE(seen.insert(uid).second) << "twice: " << uid << " at " << i;
    }
}

// The reader alone: what the writer wrote reads back whole, and each fault
// stops it at its line with the entries before it.
TEST(SideFileFormat, ReadsWhatItWroteAndStopsAtTheFirstFault) {
    velt::SideEntry a, b;
    a.Assign("a@x", "EMAIL:a@x\nX-Ü:ü\n");
    b.Assign("b", "");
    std::string file;
    velt::AppendSideHead(file);
    velt::AppendSideEntry(file, 1, 0x0123456789abcdefull, a);
    velt::AppendSideEntry(file, 7, 42, b);
    velt::AppendSideEnd(file, 2);
    const velt::SideFileContents read = velt::ReadSideFile(file, 1000);
    EXPECT_EQ(read.fault, "");
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].digest, 0x0123456789abcdefull);
    velt::SideEntry back;
    back.AssignBlock(read.entries[0].uid, read.entries[0].block);
    EXPECT_EQ(back.Lines(), a.Lines());
    EXPECT_EQ(back.Lines(), "EMAIL:a@x\nX-Ü:ü\n");
    EXPECT_EQ(read.entries[1].place, 7u);
    EXPECT_EQ(read.entries[1].uid, "b");

    const std::string head = "VELTARO SIDE 1\n", entry = "R 1 0000000000000001 u\n";
    const struct {
        std::string bytes;
        std::size_t entries;
        const char* fault;
    } faults[] = {
        {head + entry + " ok\n" + "E 2\n", 1, "line 4: the end does not count"},
        {head + entry + "E 1\nmore\n", 1, "line 3: more after the end"},
        {head + " stray\n", 0, "line 2: a card line outside"},
        {head + "R 0 0000000000000001 u\nE 1\n", 0, "line 2: neither"},
        {head + "R 1 12 u\nE 1\n", 0, "line 2: neither"},
        {head + "R 1 0000000000000001 a b\nE 1\n", 0, "line 2: neither"},
        {head + entry + " \xc3(\n", 0, "line 3: not a card line"},
        {head + entry +
             " \xc2\x9b"
             "2J\n",
         0, "line 3: not a card line"},
        {head + entry + "R 2 0000000000000001 v\nE 2\n", 1, "line 3: more entries than records"},
        {head + entry, 0, "line 3: cut short"},
        {"", 0, "line 1: empty"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.bytes);
        const velt::SideFileContents r = velt::ReadSideFile(f.bytes, 1);
        EXPECT_EQ(r.entries.size(), f.entries);
        EXPECT_EQ(r.fault.rfind(f.fault, 0), 0u) << r.fault;
    }
}

// A card line is checked eight bytes at a time while they are printable
// ASCII: a byte that is no text is found at every place of a word, and one
// that is text (a tab, a letter in UTF-8) lets the check go on past it.
TEST(SideFileFormat, ACardLineIsCheckedWhereverItsBytesFall) {
    const char* const notText[] = {"\x01",     "\x1b",  "\n",   "\x7f",
                                   "\xc2\x9b", "\xc3(", "\xff", "\x80"};
    const char* const text[] = {"\t", "\xc3\xbc", "\xe2\x82\xac", "~"};
    for (std::size_t at = 0; at < 20; ++at) {
        const std::string before(at, 'a'), after(20, 'b');
        for (const char* bad : notText) {
            EXPECT_FALSE(velt::IsCardLine(before + bad + after)) << at << " " << bad;
            EXPECT_FALSE(velt::IsCardLine(before + text[1] + bad + after)) << at << " " << bad;
        }
        for (const char* good : text) {
            EXPECT_TRUE(velt::IsCardLine(before + good + after)) << at << " " << good;
            EXPECT_FALSE(velt::IsCardLine(before + good + after + "\x1b")) << at << " " << good;
        }
    }
}

// The last sync's values and the vdir they are of: any bytes a card's value
// may hold come back as they were, the vdir apart from the identities, a save
// of the table keeps them however the table changed, and a file whose synced
// part is broken gives none of them.
TEST_F(SideFileTest, TheLastSyncsValuesComeBackAndEverySaveKeepsThem) {
    std::array<std::string, velt::RecordFieldCount> odd;
    odd[0] = "\xC3\x85ke \\ \xC3\x96";
    odd[6] = "tab\there";
    odd[10] = "two\nlines\r\nand \x1b[2J, \xC2\x9b, \xFF and \\x41";
    std::array<std::string, velt::RecordFieldCount> plain;
    plain[1] = "High Street 1";
    const velt::SyncedVdir vdir{"/home/ann/cards \\ \xC3\x85", "1234"};
    std::string synced;
    velt::AppendSyncedVdir(synced, vdir);
    velt::AppendSyncedEntry(synced, "uid-1", odd);
    velt::AppendSyncedEntry(synced, "gone-since", plain);
    ASSERT_FALSE(
        velt::WriteDatabaseWithSyncState(*h.machine.machine.files, settings, book, db, synced)
            .Failed());

    auto values = [&] {
        std::string bytes;
        const velt::SideFileContents side =
            velt::ReadSavedSideFile(*h.machine.machine.files, settings, book, bytes);
        EXPECT_EQ(side.fault, "");
        EXPECT_EQ(side.syncedVdir, vdir);
        std::map<std::string, std::array<std::string, velt::RecordFieldCount>> read;
        for (const velt::SyncedEntry& e : side.synced) read[std::string(e.uid)] = SyncedValues(e);
        return read;
    };
    const auto expected = decltype(values()){{"uid-1", odd}, {"gone-since", plain}};
    EXPECT_EQ(values(), expected);

    // velt's own backups after a load, a sort and a delete write them again.
    Load();
    book.SortSpec = {velt::SortField::Name, velt::SortOrder::Descending};
    velt::SortRecords(book);
    velt::FreeRecord(book, book.RecordCount);
    --book.RecordCount;
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    EXPECT_EQ(values(), expected);
    EXPECT_EQ(SidesByName(book).size(), 2u);

    const std::string head = "VELTARO SIDE 1\nR 1 0000000000000001 u\n";
    const std::string values11 = " \n \n \n \n \n \n \n \n \n \n \n";
    const struct {
        std::string bytes;
        const char* fault;
    } faults[] = {
        {head + "S a\n" + values11.substr(2) + "E 1\n", "line 14: fewer synced values"},
        {head + "S a\n" + values11 + " \nE 1\n", "line 15: more synced values"},
        {head + "S a\n" + values11 + "S a\n" + values11 + "E 1\n", "line 15: a synced UID met"},
        {head + "S a\n" + values11 + "R 2 0000000000000001 v\nE 2\n", "line 15: an entry after"},
        {head + "S a b\n" + values11 + "E 1\n", "line 3: a synced entry without"},
        {head + "S a\n" + values11, "line 15: cut short"},
        {head + "R 2 0000000000000001 :vdir\nE 2\n", "line 3: neither an entry"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.bytes);
        const velt::SideFileContents r = velt::ReadSideFile(f.bytes, 2);
        EXPECT_EQ(r.entries.size(), 1u);
        EXPECT_TRUE(r.synced.empty());
        EXPECT_EQ(r.fault.rfind(f.fault, 0), 0u) << r.fault;
    }
}

// A save takes the last sync's values from where they stood in the side file
// it knows only while that is the file on disk and they are still values
// there: a side file that another program put there since, and a place that
// holds something else, are read and checked whole.
TEST_F(SideFileTest, ASaveTakesTheSyncsValuesFromTheSideFileThatIsThere) {
    std::array<std::string, velt::RecordFieldCount> values;
    values[0] = "Oberg";
    std::string synced;
    velt::AppendSyncedEntry(synced, "uid-1", values);
    auto syncedOnDisk = [&] {
        std::string bytes;
        const velt::SideFileContents side =
            velt::ReadSavedSideFile(*h.machine.machine.files, settings, book, bytes);
        EXPECT_EQ(side.fault, "");
        return std::string(side.syncedBlock);
    };
    // This process knows a side file without them; another one saves the same
    // table with them.
    Load();
    velt::AddressBook other;
    velt::DatabaseState otherDb;
    velt::LoadDatabase(*h.machine.machine.files, settings, other, otherDb);
    ASSERT_FALSE(
        velt::WriteDatabaseWithSyncState(*h.machine.machine.files, settings, other, otherDb, synced)
            .Failed());
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    EXPECT_EQ(syncedOnDisk(), synced);

    // The place this process remembers no longer holds them.
    ASSERT_TRUE(db.knownSide.known);
    db.knownSide.syncedAt = 0;
    ASSERT_FALSE(velt::WriteDatabase(*h.machine.machine.files, settings, book, db).Failed());
    EXPECT_EQ(syncedOnDisk(), synced);
    EXPECT_EQ(SidesByName(book), saved);
}

}  // namespace
