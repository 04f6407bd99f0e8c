// Cards written into a vdir travel through vdirsyncer and a real CardDAV
// server (Radicale on the loopback) into a second vdir, and come back as the
// same values whatever the server did to their bytes; a patched card brings
// its one change across and every other line of it stays.
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <map>

#include "exchange/card_lines.h"
#include "exchange/card_patch.h"
#include "exchange/sync_plan.h"
#include "exchange/vdir.h"
#include "support/carddav_server.h"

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

}  // namespace
