// The part of a sync that is velt-convert's own: reading a vdir of 1000
// cards and planning the merge against the last sync, with nothing to do and
// with 20 changes on each side.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "exchange/sync_plan.h"
#include "exchange/vcard.h"
#include "exchange/vdir.h"

namespace {

namespace fs = std::filesystem;
using namespace exchange;

// Builds the three sides of a sync in Books: a folder of card files, the state of the last sync
// and the database's records, all from the same made-up persons. ReadAndPlan opens and lists the
// folder in every round before planning; PlanOnly lists it once beforehand, so the difference
// between the two is the cost of reading. Neither carries the plan out, so each round meets the
// same input.
constexpr int Cards = 1000;

Contact Person(int i) {
    Contact c;
    c.name = "Person Number " + std::to_string(i);
    c.street = std::to_string(i) + " Long Street Name";
    c.city = "Leeds";
    c.postCode = "LS" + std::to_string(i % 30) + " 1AB";
    c.telephone = "+44 113 496 " + std::to_string(1000 + i);
    // The day runs from 10 to 27, so it has two digits and exists in May: person 17 gets 27,
    // person 18 gets 10 again.
    c.birthday = "1980-05-" + std::to_string(10 + i % 18);
    c.information = "Met at the conference; likes long walks and short queues.";
    return c;
}

std::string CardText(int i, const Contact& c) {
    std::string text = WriteVCards({c}, VCardVersion::V3);
    // The searched line is 13 characters with its line end, so the UID goes in right after it. The
    // version written above and this text must change together.
    text.insert(text.find("VERSION:3.0\r\n") + 13, "UID:person-" + std::to_string(i) + "\r\n");
    return text;
}

// A vdir of 1000 cards, the state the last sync left and the database's
// records; changes: how many cards and records changed since, each.
struct Books {
    fs::path folder;
    SyncState last;
    std::vector<SyncRecord> records;
    explicit Books(int changes) {
        folder = fs::temp_directory_path() /
                 ("velt_sync_bench_" + std::to_string(getpid()) + "_" + std::to_string(changes));
        fs::remove_all(folder);
        fs::create_directories(folder);
        Vdir vdir;
        std::string error;
        vdir.Open(folder.string(), error);
        for (int i = 0; i < Cards; ++i) {
            const std::string uid = "person-" + std::to_string(i);
            Contact c = Person(i);
            // Taken before the changes below, so that the last sync holds the old values on both
            // sides.
            last[uid] = c;
            // Passed through a record and back, so the values are those a database record can
            // hold.
            records.push_back({uid, ContactOfRecord(RecordOfContact(c).record)});
            // With 20 changes, cards 0 to 19 differ in the folder and records 980 to 999 in the
            // database. Up to 500 the two groups stay apart, so no person is changed on both
            // sides.
            if (i < changes) c.telephone += "0";                            // changed in the vdir
            if (i >= Cards - changes) records.back().values.city = "York";  // in the database
            vdir.Write(CardFileName(uid), CardText(i, c), false, error);
        }
    }
    ~Books() { fs::remove_all(folder); }
};

void ReadAndPlan(benchmark::State& state, int changes) {
    Books books(changes);
    std::size_t steps = 0;
    for (auto _ : state) {
        Vdir vdir;
        std::string error;
        std::vector<VdirCard> cards;
        // List runs only if Open succeeded, and error then holds the words of whichever failed.
        if (!vdir.Open(books.folder.string(), error) || !vdir.List(cards, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        SyncPlan plan = PlanSync(books.last, books.records, cards);
        steps = plan.steps.size();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["steps"] = static_cast<double>(steps);
}

void PlanOnly(benchmark::State& state, int changes) {
    Books books(changes);
    Vdir vdir;
    std::string error;
    std::vector<VdirCard> cards;
    vdir.Open(books.folder.string(), error);
    vdir.List(cards, error);
    for (auto _ : state) {
        SyncPlan plan = PlanSync(books.last, books.records, cards);
        benchmark::DoNotOptimize(plan);
    }
}

void BM_SyncNothingToDo(benchmark::State& state) {
    ReadAndPlan(state, 0);
}
void BM_SyncTwentyChangesEachSide(benchmark::State& state) {
    ReadAndPlan(state, 20);
}
void BM_PlanNothingToDo(benchmark::State& state) {
    PlanOnly(state, 0);
}
void BM_PlanTwentyChangesEachSide(benchmark::State& state) {
    PlanOnly(state, 20);
}

BENCHMARK(BM_SyncNothingToDo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncTwentyChangesEachSide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanNothingToDo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanTwentyChangesEachSide)->Unit(benchmark::kMillisecond);

}  // namespace
