/*
 * Exercises a folder that holds vCards as single files: how UIDs become file names, how cards are
 * written, listed and removed, and what makes a listing fail. The fixture gives a test a scratch
 * root with the card folder inside it, so files can also be planted beside that folder. Tests put
 * files there directly, open a Vdir on the folder, call it, and then check both its answers and
 * the files on disk.
 */
#include "exchange/vdir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

namespace fs = std::filesystem;
using exchange::CardFileName;
using exchange::Vdir;
using exchange::VdirCard;

// An empty uid leaves the UID line out altogether, which gives the tests a card that has to go by
// its file's name.
std::string Card(const std::string& uid, const std::string& name) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + (uid.empty() ? "" : "UID:" + uid + "\r\n") +
           "FN:" + name + "\r\nEND:VCARD\r\n";
}

void Put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a match with a non-empty text also
// proves that the file exists.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class VdirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        root_ = fs::temp_directory_path() /
                ("vdir_test_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(folder_ = root_ / "cards");
    }
    void TearDown() override { fs::remove_all(root_); }
    // Reports a failed open without ending the test, because the ASSERT macros need a function
    // that returns void.
    Vdir Opened(exchange::VdirLimits limits = {}) {
        Vdir vdir;
        std::string error;
        EXPECT_TRUE(vdir.Open(folder_.string(), error, limits)) << error;
        return vdir;
    }
    fs::path root_, folder_;
};

TEST(VdirNames, HostileUidsGiveDistinctNamesInTheFolder) {
    // Some of these would collide under a careless mapping: "per%cent" and "per%25cent" would meet
    // if the percent sign were not itself encoded, and the two long runs of u differ only after
    // byte 300, past the 200 a name may have. The NUL needs the explicit length 5 to stay in its
    // string.
    const std::vector<std::string> uids = {"abc-123@example.org",
                                           "../../etc/passwd",
                                           "a/b",
                                           "..",
                                           ".",
                                           ".hidden",
                                           "",
                                           "tab\there",
                                           std::string("nul\0x", 5),
                                           "esc\x1b[2J",
                                           "per%cent",
                                           "per%25cent",
                                           "Zdeněk",
                                           std::string(300, 'u'),
                                           std::string(300, 'u') + "v",
                                           std::string(300, '/')};
    std::set<std::string> names;
    for (const std::string& uid : uids) {
        SCOPED_TRACE(uid);
        const std::string name = CardFileName(uid);
        EXPECT_TRUE(names.insert(name).second) << name << " is given twice";
        EXPECT_LE(name.size(), 200u);
        EXPECT_NE(name[0], '.');
        EXPECT_TRUE(name.ends_with(".vcf"));
        for (unsigned char c : name) {
            EXPECT_TRUE(std::isalnum(c) || std::strchr("-_.@%", c)) << int(c);
        }
    }
    EXPECT_EQ(CardFileName("abc-123@example.org"), "abc-123@example.org.vcf");
    EXPECT_EQ(CardFileName("a/b"), "a%2Fb.vcf");
}

TEST_F(VdirTest, WritesReadsListsAndRemovesCards) {
    Vdir vdir = Opened();
    std::string error;
    ASSERT_TRUE(vdir.Write("b.vcf", Card("uid-b", "Bea"), false, error)) << error;
    ASSERT_TRUE(vdir.Write("a.vcf", Card("", "Al"), false, error)) << error;
    // The third argument says whether an existing card may be replaced: with false the taken name
    // is refused and a.vcf keeps its first card.
    EXPECT_FALSE(vdir.Write("a.vcf", Card("x", "Other"), false, error)) << "a new card took a name";
    EXPECT_EQ(Contents(folder_ / "a.vcf"), Card("", "Al"));
    ASSERT_TRUE(vdir.Write("b.vcf", Card("uid-b", "Bo"), true, error)) << error;
    Put(folder_ / "displayname", "Cards");  // vdirsyncer's metadata
    Put(folder_ / ".b.vcf.0123.tmp", "half a card");

    std::vector<VdirCard> cards;
    ASSERT_TRUE(vdir.List(cards, error)) << error;
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].fileName, "a.vcf");
    EXPECT_EQ(cards[0].uid, "a") << "a card without UID goes by its file's name";
    EXPECT_EQ(cards[1].uid, "uid-b");
    EXPECT_EQ(cards[1].values.name, "Bo");
    for (const auto& entry : fs::directory_iterator(folder_)) {
        EXPECT_FALSE(entry.path().string().ends_with(".tmp") &&
                     entry.path().filename() != ".b.vcf.0123.tmp")
            << "a temporary stayed: " << entry.path();
    }

    // What a write cut short left goes; a name of another program's stays.
    Put(folder_ / ".b.vcf.00112233aabbccdd.tmp", "half a card");
    Put(folder_ / ".b.vcf.00112233AABBCCDD.tmp", "not ours");
    Put(folder_ / ".notes.00112233aabbccdd.tmp", "not ours");
    // Of the names planted here, only the one made of a dot, a .vcf name, 16 lower-case hex digits
    // and .tmp counts as a leftover; four digits, upper-case digits or a missing .vcf each keep a
    // file.
    EXPECT_EQ(vdir.RemoveLeftovers(), 1u);
    EXPECT_FALSE(fs::exists(folder_ / ".b.vcf.00112233aabbccdd.tmp"));
    for (const char* kept : {".b.vcf.0123.tmp", ".b.vcf.00112233AABBCCDD.tmp",
                             ".notes.00112233aabbccdd.tmp", "displayname", "a.vcf", "b.vcf"}) {
        EXPECT_TRUE(fs::exists(folder_ / kept)) << kept;
    }

    ASSERT_TRUE(vdir.Remove("a.vcf", error)) << error;
    EXPECT_FALSE(fs::exists(folder_ / "a.vcf"));
    // The first name leads back to a card that exists, so it is refused for its form and not for
    // where it ends up; the others begin with a dot, lack .vcf or name a subfolder.
    for (const char* name : {"../cards/b.vcf", ".b.vcf", "b", "x/y.vcf"}) {
        EXPECT_FALSE(vdir.Write(name, Card("u", "n"), true, error)) << name;
        EXPECT_FALSE(vdir.Remove(name, error)) << name;
    }
}

// A link is never followed out of the folder, and nothing the folder holds
// besides plain cards is read.
TEST_F(VdirTest, RefusesWhatIsNoPlainCard) {
    const fs::path outside = root_ / "outside.vcf";
    Put(outside, Card("out", "Outside"));
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"link out", [&](const fs::path& f) { fs::create_symlink(outside, f / "x.vcf"); },
         "symbolic link"},
        {"FIFO", [](const fs::path& f) { mkfifo((f / "x.vcf").c_str(), 0600); }, "no regular"},
        {"folder", [](const fs::path& f) { fs::create_directory(f / "x.vcf"); }, "no regular"},
        {"too big", [](const fs::path& f) { Put(f / "x.vcf", std::string(2000, 'x')); },
         "more than 1000 bytes"},
        {"two cards", [](const fs::path& f) { Put(f / "x.vcf", Card("1", "a") + Card("2", "b")); },
         "2 vCards"},
        {"one UID twice", [](const fs::path& f) { Put(f / "x.vcf", Card("a", "A again")); },
         "have one UID"},
        {"not UTF-8", [](const fs::path& f) { Put(f / "x.vcf", Card("u", "\xe9t\xe9")); }, "UTF-8"},
        {"past the count",
         [](const fs::path& f) {
             // These cards have no UID and go by their file names, so no shared UID gets in the
             // way; with a.vcf the folder holds 4.
             for (int i = 0; i < 3; ++i) Put(f / (std::to_string(i) + ".vcf"), Card("", "n"));
         },
         "holds 4 cards, more than the 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // A valid card is there in every case, so the listing fails through what the case adds,
        // and cards has to stay empty although a.vcf could be read.
        Put(folder_ / "a.vcf", Card("a", "A"));
        c.make(folder_);
        Vdir vdir = Opened({.cards = 3, .cardBytes = 1000});
        std::vector<VdirCard> cards;
        std::string error;
        EXPECT_FALSE(vdir.List(cards, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(cards.empty());
    }

    // A write onto a link replaces the link, never the file it names.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::create_symlink(outside, folder_ / "x.vcf");
    Vdir vdir = Opened();
    std::string error;
    ASSERT_TRUE(vdir.Write("x.vcf", Card("x", "Inside"), true, error)) << error;
    EXPECT_EQ(Contents(outside), Card("out", "Outside"));
    EXPECT_FALSE(fs::is_symlink(folder_ / "x.vcf"));
}

}  // namespace
