// Cards written into a vdir travel through vdirsyncer and a real CardDAV
// server (Radicale on the loopback) into a second vdir, and come back as the
// same values whatever the server did to their bytes; a patched card brings
// its one change across and every other line of it stays. Two databases,
// each synced by velt-convert with a vdir of its own, agree through the
// server.
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "exchange/card_lines.h"
#include "exchange/card_patch.h"
#include "exchange/sync_plan.h"
#include "exchange/vdir.h"
#include "support/carddav_server.h"
#include "support/convert_fixture.h"
#include "support/records.h"

namespace {

namespace fs = std::filesystem;
using namespace exchange;
using testing_support::CardDavServer;
using testing_support::VdirsyncerPair;

// A phone's rich card, folded, with lines velt has no field for.
const std::string RichCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:rich-1@phone\r\nN:Dvořák;Zdeněk;;;\r\n"
    "FN:Zdeněk Dvořák\r\nORG:Firma s.r.o.\r\nTITLE:Ředitel\r\n"
    "EMAIL;TYPE=INTERNET;TYPE=HOME:z@example.org\r\nEMAIL;TYPE=WORK:zd@example.com\r\n"
    "TEL;TYPE=CELL:+420 601 111 222\r\nTEL;TYPE=WORK:+420 222 333 444\r\n"
    "ADR;TYPE=HOME:;;Stará 1;Brno;;602 00;Czech Republic\r\n"
    "ADR;TYPE=WORK:;;Nová 5;Praha;;110 00;Czech Republic\r\n"
    "X-ANNIVERSARY:2005-06-18\r\nURL:https://example.org/zd\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAYEBQYFBAYGBQYGBwcGBwkI\r\n"
    " CAkKEAoKCQkKFBQODw0QFxQYGBcUFhYaHSUfGhsjHBYWICwgIyYnKSopGR8tMC0oMCUoKSj/\r\n"
    "X-PHONETIC-FIRST-NAME:Zdenek\r\nX-ABLABEL:Ch\"a;t\r\nEND:VCARD\r\n";

std::string PlainCard(const std::string& uid, const std::string& name, const std::string& tel) {
    return "BEGIN:VCARD\nVERSION:4.0\nUID:" + uid + "\nFN:" + name + "\nN:" + name +
           ";;;;\nTEL;VALUE=uri;TYPE=home:tel:" + tel + "\nBDAY:19800229\nEND:VCARD\n";
}

std::map<std::string, VdirCard> Listed(const fs::path& folder) {
    Vdir vdir;
    std::string error;
    std::vector<VdirCard> cards;
    EXPECT_TRUE(vdir.Open(folder.string(), error)) << error;
    EXPECT_TRUE(vdir.List(cards, error)) << error;
    std::map<std::string, VdirCard> out;
    for (VdirCard& c : cards) out[c.uid] = std::move(c);
    return out;
}

std::vector<std::string> LogicalLines(const std::string& card) {
    std::vector<std::string> out;
    for (const CardLine& line : SplitCardLines(card)) out.push_back(line.logical);
    std::sort(out.begin(), out.end());
    return out;
}

class VdirCardDav : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"/usr/bin/radicale", "/usr/bin/vdirsyncer", "/usr/bin/khard"}) {
            if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
        }
        root_ = fs::temp_directory_path() / ("vdir_carddav_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(VdirCardDav, CardsComeBackAsTheSameValuesAndAPatchKeepsEveryOtherLine) {
    CardDavServer server(root_ / "server");
    ASSERT_TRUE(server.Running()) << server.Log();
    VdirsyncerPair desk(root_ / "desk", server, true);
    VdirsyncerPair laptop(root_ / "laptop", server, false);

    const std::map<std::string, std::string> written = {
        {"rich-1@phone", RichCard},
        {"a/b..", PlainCard("a/b..", "Odd Uid", "+44-1234")},
        {"plain-2", PlainCard("plain-2", "Ann Lee", "+44-5678")}};
    fs::create_directories(desk.Vdir("book"));
    Vdir deskVdir;
    std::string error;
    ASSERT_TRUE(deskVdir.Open(desk.Vdir("book").string(), error)) << error;
    for (const auto& [uid, text] : written) {
        ASSERT_TRUE(deskVdir.Write(CardFileName(uid), text, false, error)) << error;
    }
    // khard, another reader of vdirs, lists every card the vdir writer wrote.
    const fs::path khardConfig = root_ / "khard.conf";
    std::ofstream(khardConfig) << "[addressbooks]\n[[desk]]\npath = " << desk.Vdir("book").string()
                               << "\n[general]\neditor = /bin/false\nmerge_editor = /bin/false\n";
    const auto listed = testing_support::RunProcess(
        {"timeout", "60", "khard", "-c", khardConfig.string(), "list", "--parsable"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const auto& [uid, text] : written) {
        EXPECT_NE(listed.out.find(uid + "\t" + ReadOneCard(text).name + "\tdesk"),
                  std::string::npos)
            << listed.out;
    }

    for (const VdirsyncerPair* side : {&desk, &laptop}) {
        auto discovered = side->Discover();
        ASSERT_EQ(discovered.status, 0) << discovered.err;
        auto synced = side->Sync();
        ASSERT_EQ(synced.status, 0) << synced.err;
    }

    // The server rewrote the bytes (its own line ends); the values are the same.
    std::map<std::string, VdirCard> onLaptop = Listed(laptop.Vdir("book"));
    ASSERT_EQ(onLaptop.size(), written.size());
    SyncState last;
    std::vector<SyncRecord> records;
    std::vector<VdirCard> cards;
    for (const auto& [uid, text] : written) {
        ASSERT_TRUE(onLaptop.count(uid)) << uid;
        const Contact mine = ReadOneCard(text);
        EXPECT_TRUE(ChangedFields(mine, onLaptop[uid].values).empty()) << uid;
        last[uid] = mine;
        records.push_back({uid, ContactOfRecord(RecordOfContact(mine).record)});
        cards.push_back(onLaptop[uid]);
    }
    EXPECT_EQ(PlanLines(PlanSync(last, records, cards)), std::vector<std::string>{"nothing to do"});

    // The laptop moves the rich card's home street; the desk gets it, and
    // every other line of the card as the laptop had it.
    Vdir laptopVdir;
    ASSERT_TRUE(laptopVdir.Open(laptop.Vdir("book").string(), error)) << error;
    const VdirCard& rich = onLaptop["rich-1@phone"];
    std::string text;
    ASSERT_TRUE(laptopVdir.Read(rich.fileName, text, error)) << error;
    Contact wanted = rich.values;
    wanted.street = "Horní 12";
    const PatchedCard patched = PatchCard(text, wanted);
    ASSERT_TRUE(laptopVdir.Write(rich.fileName, patched.text, true, error)) << error;
    ASSERT_EQ(laptop.Sync().status, 0);
    ASSERT_EQ(desk.Sync().status, 0);

    const VdirCard onDesk = Listed(desk.Vdir("book"))["rich-1@phone"];
    EXPECT_TRUE(ChangedFields(onDesk.values, wanted).empty());
    std::string deskText;
    ASSERT_TRUE(deskVdir.Read(onDesk.fileName, deskText, error)) << error;
    // As the server gave it out (it writes some parameters its own way).
    std::string expected = text;
    expected.replace(expected.find("Stará 1"), std::string("Stará 1").size(), "Horní 12");
    EXPECT_EQ(LogicalLines(deskText), LogicalLines(expected));
}

// One machine of the user: a start directory with its database, and its
// vdir paired with the server by vdirsyncer.
class Machine {
  public:
    Machine(const fs::path& root, const CardDavServer& server, bool first)
        : db_(root / "db"), pair_(root, server, first) {
        fs::create_directories(db_);
        if (first) fs::create_directories(pair_.Vdir("book"));
    }
    const fs::path& Db() const { return db_; }
    fs::path Vdir() const { return pair_.Vdir("book"); }
    const VdirsyncerPair& Pair() const { return pair_; }

    testing_support::ProcessResult Convert(std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {"sync", "--db", db_.string(), "--vdir", Vdir().string()};
        args.insert(args.end(), more.begin(), more.end());
        return testing_support::Convert(args);
    }
    // What the user runs: vdirsyncer, velt-convert, vdirsyncer. The
    // report of velt-convert's part.
    std::string SyncAll(std::vector<std::string> more = {}) const {
        auto before = pair_.Sync();
        EXPECT_EQ(before.status, 0) << before.err;
        auto synced = Convert(more);
        EXPECT_EQ(synced.status, 0) << synced.err;
        auto after = pair_.Sync();
        EXPECT_EQ(after.status, 0) << after.err;
        return synced.err;
    }
    // The records by name: identity and values.
    std::map<std::string, Contact> Records() const {
        std::map<std::string, Contact> out;
        EXPECT_TRUE(testing_support::EditDatabaseOf(
            db_,
            [&](velt::AddressBook& book) {
                for (int slot = 1; slot <= book.RecordCount; ++slot) {
                    Contact c = ContactOfRecord(*book.RecordTable[slot]);
                    EXPECT_FALSE(out.count(c.name)) << "twice: " << c.name;
                    out[c.name] = c;
                }
            },
            false));
        return out;
    }
    // Changes the record of that name as velt's editor would, and saves.
    void Edit(const std::string& name, const std::function<void(velt::AddressRecord&)>& change) {
        bool found = false;
        EXPECT_TRUE(testing_support::EditDatabaseOf(db_, [&](velt::AddressBook& book) {
            for (int slot = 1; slot <= book.RecordCount; ++slot) {
                velt::AddressRecord& r = *book.RecordTable[slot];
                if (ContactOfRecord(r).name != name) continue;
                change(r);
                found = true;
            }
        }));
        EXPECT_TRUE(found) << name;
    }
    // Each card's file name by its UID.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> out;
        for (const auto& [uid, card] : Listed(Vdir())) out[uid] = card.fileName;
        return out;
    }

  private:
    fs::path db_;
    VdirsyncerPair pair_;
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The UIDs of Machine::Files (vdirsyncer names a card it brings in its own way).
std::set<std::string> Uids(const std::map<std::string, std::string>& files) {
    std::set<std::string> uids;
    for (const auto& [uid, name] : files) uids.insert(uid);
    return uids;
}

// Deletes the record of that name and moves the others up, as velt's delete
// does.
void DeleteNamed(velt::AddressBook& book, const std::string& name) {
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        if (ContactOfRecord(*book.RecordTable[slot]).name != name) continue;
        velt::FreeRecord(book, slot);
        for (int s = slot; s < book.RecordCount; ++s) {
            book.RecordTable[s] = std::move(book.RecordTable[s + 1]);
        }
        --book.RecordCount;
        velt::RenumberPositions(book);
        return;
    }
    ADD_FAILURE() << "no record " << name;
}

TEST_F(VdirCardDav, TwoDatabasesAgreeThroughTheServer) {
    CardDavServer server(root_ / "server");
    ASSERT_TRUE(server.Running()) << server.Log();
    Machine desk(root_ / "desk", server, true);
    testing_support::WriteDatabaseOf(
        desk.Db(),
        {testing_support::Named("Ann"), testing_support::Named("Bob"), testing_support::Named("Cy"),
         testing_support::Named("Dee"), testing_support::Named("Eve")});
    ASSERT_EQ(desk.Pair().Discover().status, 0);
    const std::string first = desk.SyncAll();
    EXPECT_TRUE(Contains(first, "5 new cards")) << first;

    // The laptop starts with no database at all and a phone's rich card in
    // its vdir; both end up with all six, under the same identities.
    Machine laptop(root_ / "laptop", server, false);
    ASSERT_EQ(laptop.Pair().Discover().status, 0);
    ASSERT_EQ(laptop.Pair().Sync().status, 0);
    std::ofstream(laptop.Vdir() / "rich.vcf", std::ios::binary) << RichCard;
    laptop.SyncAll();
    desk.SyncAll();
    auto onDesk = desk.Records(), onLaptop = laptop.Records();
    ASSERT_EQ(onDesk.size(), 6u);
    for (const auto& [name, c] : onDesk) {
        ASSERT_TRUE(onLaptop.count(name)) << name;
        EXPECT_EQ(onLaptop[name].uid, c.uid) << name;
    }
    // The record holds the name as code page 437 can: "Zden?k Dvo?ák".
    const std::string richName = ImportedText(velt::FieldId::Name, ReadOneCard(RichCard).name);
    ASSERT_TRUE(onDesk.count(richName));
    EXPECT_TRUE(Contains(onDesk[richName].kept, "EMAIL;TYPE=WORK:zd@example.com"));

    // An edit on one side arrives on the other; edits of different fields of
    // one record merge; the same field edited on both sides follows the
    // policy, the vdir's by default, and is reported with both values.
    laptop.Edit("Ann", [](velt::AddressRecord& r) { r.Telephone = "0111"; });
    desk.Edit("Bob", [](velt::AddressRecord& r) { r.City = "Deskton"; });
    laptop.Edit("Bob", [](velt::AddressRecord& r) { r.Telephone = "0222"; });
    desk.Edit("Cy", [](velt::AddressRecord& r) { r.Address = "1 Desk Road"; });
    laptop.Edit("Cy", [](velt::AddressRecord& r) { r.Address = "2 Laptop Lane"; });
    desk.SyncAll();
    const std::string conflicted = laptop.SyncAll();
    EXPECT_TRUE(Contains(conflicted,
                         "conflict in \"Cy\", street: the database says \"2 Laptop "
                         "Lane\", the vdir says \"1 Desk Road\"; the vdir's value "
                         "is kept"))
        << conflicted;
    desk.SyncAll();
    // With the other policy the database's value goes out.
    desk.Edit("Dee", [](velt::AddressRecord& r) { r.PostCode = "D1"; });
    laptop.Edit("Dee", [](velt::AddressRecord& r) { r.PostCode = "L1"; });
    desk.SyncAll();
    const std::string kept = laptop.SyncAll({"--prefer", "database"});
    EXPECT_TRUE(Contains(kept, "the database's value is kept")) << kept;
    desk.SyncAll();
    onDesk = desk.Records();
    onLaptop = laptop.Records();
    for (auto* side : {&onDesk, &onLaptop}) {
        EXPECT_EQ((*side)["Ann"].telephone, "0111");
        EXPECT_EQ((*side)["Bob"].city, "Deskton");
        EXPECT_EQ((*side)["Bob"].telephone, "0222");
        EXPECT_EQ((*side)["Cy"].street, "1 Desk Road");
        EXPECT_EQ((*side)["Dee"].postCode, "L1");
    }

    // A sort and a delete in velt: the deleted record's card goes, every
    // other card stays under its name and UID (none deleted and made again).
    const std::map<std::string, std::string> filesBefore = desk.Files();
    ASSERT_TRUE(testing_support::EditDatabaseOf(desk.Db(), [](velt::AddressBook& book) {
        book.SortSpec = {velt::SortField::Name, velt::SortOrder::Descending};
        velt::SortRecords(book);
        DeleteNamed(book, "Eve");
    }));
    const std::string sorted = desk.SyncAll();
    EXPECT_TRUE(Contains(sorted,
                         "0 new cards, 0 records updated, 0 cards updated, 0 records "
                         "deleted, 1 card deleted"))
        << sorted;
    std::map<std::string, std::string> filesAfter = desk.Files();
    std::map<std::string, std::string> expectedFiles = filesBefore;
    expectedFiles.erase(onDesk["Eve"].uid);
    EXPECT_EQ(filesAfter, expectedFiles);

    // A card deleted in a vdir deletes its record on both machines.
    laptop.SyncAll();
    EXPECT_FALSE(laptop.Records().count("Eve"));
    ASSERT_TRUE(fs::remove(laptop.Vdir() / laptop.Files()[onLaptop["Ann"].uid]));
    const std::string removed = laptop.SyncAll();
    EXPECT_TRUE(Contains(removed, "record \"Ann\" is deleted (its card is gone)")) << removed;
    desk.SyncAll();
    EXPECT_FALSE(desk.Records().count("Ann"));
    EXPECT_EQ(Uids(laptop.Files()), Uids(desk.Files()));

    // The rich card's street edited in the database: the card comes back to
    // the other machine with every other line as it was (as the server gives
    // it out: it writes some parameters its own way).
    std::string richText;
    std::string error;
    exchange::Vdir deskVdir, laptopVdir;
    ASSERT_TRUE(deskVdir.Open(desk.Vdir().string(), error));
    ASSERT_TRUE(deskVdir.Read(desk.Files()["rich-1@phone"], richText, error)) << error;
    ASSERT_TRUE(laptopVdir.Open(laptop.Vdir().string(), error));
    const std::string richFile = laptop.Files()["rich-1@phone"];
    desk.Edit(richName, [](velt::AddressRecord& r) { r.Address = "Horni 12"; });
    desk.SyncAll();
    const std::string patched = laptop.SyncAll();
    EXPECT_TRUE(Contains(patched, "street \"Star\xC3\xA1 1\" -> \"Horni 12\"")) << patched;
    std::string richAfter;
    ASSERT_TRUE(laptopVdir.Read(richFile, richAfter, error)) << error;
    std::string expected = richText;
    expected.replace(expected.find("Stará 1"), std::string("Stará 1").size(), "Horni 12");
    EXPECT_EQ(LogicalLines(richAfter), LogicalLines(expected));
    EXPECT_EQ(laptop.Records()[richName].street, "Horni 12");

    // khard lists every card of the vdir that the syncs wrote.
    const fs::path khardConfig = root_ / "khard-laptop.conf";
    std::ofstream(khardConfig) << "[addressbooks]\n[[laptop]]\npath = " << laptop.Vdir().string()
                               << "\n[general]\neditor = /bin/false\nmerge_editor = /bin/false\n";
    const auto listed = testing_support::RunProcess(
        {"timeout", "60", "khard", "-c", khardConfig.string(), "list", "--parsable"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    for (const auto& [uid, name] : laptop.Files()) {
        EXPECT_TRUE(Contains(listed.out, uid + "\t")) << uid << "\n" << listed.out;
    }

    // An emptied vdir or database empties nothing without --force-delete.
    for (const auto& [uid, name] : laptop.Files()) fs::remove(laptop.Vdir() / name);
    const auto laptopRecords = laptop.Records();
    auto emptied = laptop.Convert();
    EXPECT_EQ(emptied.status, 1);
    EXPECT_TRUE(Contains(emptied.err,
                         "the vdir holds no cards: deleting all 4 of its records "
                         "needs --force-delete"))
        << emptied.err;
    EXPECT_EQ(laptop.Records(), laptopRecords);
    const auto deskFiles = desk.Files();
    ASSERT_TRUE(testing_support::EditDatabaseOf(desk.Db(), [](velt::AddressBook& book) {
        while (book.RecordCount > 0) DeleteNamed(book, ContactOfRecord(*book.RecordTable[1]).name);
    }));
    auto none = desk.Convert();
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.err, "the database holds no records")) << none.err;
    EXPECT_EQ(desk.Files(), deskFiles);
}

}  // namespace
