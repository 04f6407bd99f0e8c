// velt-convert sync killed at random moments, many times over, each time
// from the same database and vdir with changes on both sides: every kill
// leaves the database exactly as it was or exactly as a whole sync leaves
// it, and the next sync finishes the job, ending where a sync that was never
// killed ends, with no record or card doubled.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "exchange/contact.h"
#include "exchange/vdir.h"
#include "support/convert_fixture.h"
#include "support/headless_program.h"
#include "support/records.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Convert;
using testing_support::EditDatabaseOf;
using testing_support::SlurpFile;
using testing_support::TempDir;

std::string Card(const std::string& uid, const std::string& name, const std::string& city) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nADR;TYPE=HOME:;;;" +
           city + ";;;\r\nEMAIL:" + uid + "@example.org\r\nX-KEPT:yes\r\nEND:VCARD\r\n";
}

// What a sync leaves, compared by value: each record's fields and kept lines
// by identity, each card's values by UID; a doubled one shows as a count.
struct Outcome {
    std::map<std::string, std::string> records, cards;
    int recordCount = 0, cardCount = 0;
    bool operator==(const Outcome&) const = default;
};

std::string Values(const exchange::Contact& c) {
    std::string text;
    for (const exchange::ContactField& f : exchange::ContactFields) text += c.*f.member + "|";
    return text;
}

Outcome OutcomeOf(const fs::path& db, const fs::path& vdir) {
    Outcome o;
    EXPECT_TRUE(EditDatabaseOf(
        db,
        [&](velt::AddressBook& book) {
            o.recordCount = book.RecordCount;
            for (int slot = 1; slot <= book.RecordCount; ++slot) {
                const exchange::Contact c = exchange::ContactOfRecord(*book.RecordTable[slot]);
                o.records[c.uid] = Values(c) + c.kept;
            }
        },
        false));
    exchange::Vdir folder;
    std::string error;
    std::vector<exchange::VdirCard> cards;
    EXPECT_TRUE(folder.Open(vdir.string(), error) && folder.List(cards, error)) << error;
    o.cardCount = static_cast<int>(cards.size());
    for (const exchange::VdirCard& c : cards) o.cards[c.uid] = Values(c.values);
    return o;
}

// The pair and side file as bytes.
std::string Database(const fs::path& db) {
    return SlurpFile(db / "DB" / "VELT.DTA") + "\n--\n" + SlurpFile(db / "DB" / "VELT.inx") +
           "\n--\n" + SlurpFile(db / "DB" / "VELT.VSD");
}

void CopyTree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// The files of one folder in place of another's, the folder itself kept: a
// sync's state is that of one folder, not of a copy.
void CopyFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(to)) fs::remove_all(e.path());
    for (const auto& e : fs::directory_iterator(from)) fs::copy(e.path(), to / e.path().filename());
}

pid_t SpawnSync(const fs::path& db, const fs::path& vdir) {
    std::vector<std::string> argv = {
        testing_support::VeltConvert, "sync", "--db", db.string(), "--vdir", vdir.string()};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A killed process leaves no leak report to wait for.
    std::vector<char*> env;
    std::string noLeaks = "ASAN_OPTIONS=detect_leaks=0";
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(noLeaks.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Syncs of fresh copies of a start directory's database and a vdir (made
// in root/start/db and root/start/vdir): one to its end, timed, then others
// killed at random moments within that time.
class Syncs {
  public:
    explicit Syncs(const fs::path& root)
        : start_(root / "start"), db_(root / "db"), vdir_(root / "vdir") {}
    fs::path StartDb() const { return start_ / "db"; }
    fs::path StartVdir() const { return start_ / "vdir"; }
    const fs::path& Db() const { return db_; }
    const fs::path& Vdir() const { return vdir_; }

    // The start: a database of records R0, R1 ... and an empty vdir.
    void Start(int records) const {
        std::vector<velt::AddressRecord> table;
        for (int i = 0; i < records; ++i) {
            table.push_back(testing_support::Named("R" + std::to_string(i)));
        }
        testing_support::WriteDatabaseOf(StartDb(), table);
        fs::create_directories(StartVdir());
    }

    // The last sync of the start, made with the folder that every run syncs:
    // its cards become the start's.
    bool SyncStart() const {
        fs::create_directories(vdir_);
        const bool done =
            Convert({"sync", "--db", StartDb().string(), "--vdir", vdir_.string()}).status == 0;
        CopyFiles(vdir_, StartVdir());
        return done;
    }

    // The whole sync; false unless it succeeded.
    bool Whole() {
        Fresh();
        const auto began = std::chrono::steady_clock::now();
        const int status = Reap(SpawnSync(db_, vdir_));
        took_ = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - began)
                    .count();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // A sync killed at a random moment (or ended before it): its wait status.
    int Killed(std::mt19937& random) {
        Fresh();
        const pid_t child = SpawnSync(db_, vdir_);
        EXPECT_GT(child, 0);
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, took_)(random)));
        kill(child, SIGKILL);
        return Reap(child);
    }
    // The sync after it, to its end.
    bool Again() const {
        return Convert({"sync", "--db", db_.string(), "--vdir", vdir_.string()}).status == 0;
    }

  private:
    void Fresh() const {
        CopyTree(StartDb(), db_);
        CopyFiles(StartVdir(), vdir_);
    }
    fs::path start_, db_, vdir_;
    long took_ = 0;
};

TEST(SyncKill, EveryKillLeavesTheDatabaseOldOrNewAndTheNextSyncFinishesTheJob) {
    TempDir root;
    Syncs syncs(root.Path());
    const fs::path start = root / "start", db = syncs.Db(), vdir = syncs.Vdir();
    // The last sync: 40 records and their cards.
    syncs.Start(40);
    ASSERT_TRUE(syncs.SyncStart());
    // Since then: on the database's side 10 edits, 4 deletes and 8 new
    // records; on the vdir's side 10 other edits, one field that the
    // database changed too, 4 deletes and 12 new cards.
    std::vector<std::string> uids;
    ASSERT_TRUE(EditDatabaseOf(start / "db", [&](velt::AddressBook& book) {
        for (int slot = 1; slot <= book.RecordCount; ++slot) {
            uids.emplace_back(book.RecordTable[slot]->Side.Uid());
        }
        for (int slot = 1; slot <= 11; ++slot) book.RecordTable[slot]->Telephone = "0100";
        for (int slot = 37; slot <= 40; ++slot) velt::FreeRecord(book, slot);
        book.RecordCount = 36;
        for (int i = 0; i < 8; ++i)
            testing_support::AddRecord(book, testing_support::Named("N" + std::to_string(i)));
    }));
    for (int i = 11; i <= 21; ++i) {
        std::ofstream(start / "vdir" / (uids[static_cast<std::size_t>(i)] + ".vcf"),
                      std::ios::binary)
            << Card(uids[static_cast<std::size_t>(i)], "R" + std::to_string(i), "Vdirton");
    }
    for (int i = 30; i < 34; ++i)
        fs::remove(start / "vdir" / (uids[static_cast<std::size_t>(i)] + ".vcf"));
    for (int i = 0; i < 12; ++i) {
        const std::string uid = "phone-" + std::to_string(i);
        std::ofstream(start / "vdir" / (uid + ".vcf"), std::ios::binary)
            << Card(uid, "P" + std::to_string(i), "Cardiff");
    }
    const std::string old = Database(start / "db");
    const Outcome before = OutcomeOf(start / "db", start / "vdir");

    // A sync that is never killed, timed to spread the kills over its run.
    ASSERT_TRUE(syncs.Whole());
    const std::string whole = Database(db);
    const Outcome expected = OutcomeOf(db, vdir);
    ASSERT_EQ(expected.recordCount, 36 + 8 + 12 - 4 - 0);
    ASSERT_NE(whole, old);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::map<std::string, int> moments;
    for (int run = 1; run <= 40; ++run) {
        const int killed = syncs.Killed(random);
        // Finishes an interrupted save as every start does, then compares.
        EditDatabaseOf(
            db, [](velt::AddressBook&) {}, false);
        const std::string left = Database(db);
        EXPECT_TRUE(left == old || left == whole) << "run " << run;
        const bool cardsWritten = OutcomeOf(db, vdir).cards != before.cards;
        ++moments[!WIFSIGNALED(killed) ? "after the end"
                  : left == whole      ? "the new database"
                  : cardsWritten       ? "cards written, the old database"
                                       : "nothing written"];
        ASSERT_TRUE(syncs.Again());
        EXPECT_EQ(OutcomeOf(db, vdir), expected) << "run " << run;
        for (const auto& e : fs::directory_iterator(vdir)) {
            EXPECT_NE(e.path().filename().string()[0], '.') << "run " << run << ": " << e.path();
        }
    }
    std::cout << "kills by what they left:";
    for (const auto& [moment, count] : moments) std::cout << "\n  " << moment << ": " << count;
    std::cout << std::endl;
}

// A pair without its side file (of a version before it) gets its
// identities at its load; a first sync killed once cards are written under
// them must not leave the next sync to give the records others and double
// every card.
TEST(SyncKill, AFirstSyncOfAPairWithoutItsSideFileDoublesNothingWhenKilled) {
    TempDir root;
    Syncs syncs(root.Path());
    const fs::path start = root / "start", db = syncs.Db(), vdir = syncs.Vdir();
    syncs.Start(40);
    fs::remove(start / "db" / "DB" / "VELT.VSD");
    ASSERT_TRUE(syncs.Whole());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int cut = 0;
    for (int run = 1; run <= 15; ++run) {
        const int killed = syncs.Killed(random);
        if (WIFSIGNALED(killed) && !fs::is_empty(vdir)) ++cut;
        ASSERT_TRUE(syncs.Again());
        const Outcome after = OutcomeOf(db, vdir);
        EXPECT_EQ(after.recordCount, 40) << "run " << run;
        EXPECT_EQ(after.cardCount, 40) << "run " << run;
        std::set<std::string> recordUids, cardUids;
        for (const auto& [uid, values] : after.records) recordUids.insert(uid);
        for (const auto& [uid, values] : after.cards) cardUids.insert(uid);
        EXPECT_EQ(recordUids, cardUids) << "run " << run;
    }
    std::cout << "kills with cards written: " << cut << " of 15" << std::endl;
}

}  // namespace
