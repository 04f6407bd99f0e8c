// The record store and the database files at 1000 records of full-width
// fields, each with a full side entry (its identity and nine card lines), and how each grows to 10
// 000 and 100 000 (tables larger than the program ever holds, built by giving the store more
// slots).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "model/database_files.h"
#include "model/database_lock.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/file_faults.h"
#include "platform/headless.h"
#include "screens/backup_question.h"
#include "values/dates.h"

namespace {

namespace fs = std::filesystem;

// A headless machine on a scratch directory that lives for the whole run.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "velt-bench-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        fs::create_directory(fs::path(dir_) / "DB");
        machine_ = std::make_unique<platform::HeadlessMachine>(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const platform::DosFiles& Files() const { return *machine_->machine.files; }
    platform::Machine& Machine() { return machine_->machine; }
    platform::MemoryAccount* Account() { return &machine_->memory.Account(); }

  private:
    std::string dir_;
    std::unique_ptr<platform::HeadlessMachine> machine_;
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

std::string Letters(std::mt19937& random, std::size_t n) {
    std::string s(n, ' ');
    for (char& c : s) c = static_cast<char>('A' + random() % 26);
    return s;
}

// The card lines of a rich card that no field holds: about 450 bytes.
std::string SideLines(std::mt19937& random) {
    const std::string user = Letters(random, 10);
    return "N:" + Letters(random, 12) + ";" + Letters(random, 8) + ";;;\n" +
           "EMAIL;TYPE=HOME:" + user + "@example.org\n" + "EMAIL;TYPE=WORK:" + user +
           "@work.example.com\n" + "TEL;TYPE=CELL:+44 7700 " + Letters(random, 6) + "\n" +
           "TEL;TYPE=WORK,FAX:+44 20 " + Letters(random, 8) + "\n" + "ADR;TYPE=WORK:;;" +
           Letters(random, 30) + ";" + Letters(random, 12) + ";;" + Letters(random, 7) +
           ";United Kingdom\n" + "ORG:" + Letters(random, 24) + "\n" +
           "TITLE:" + Letters(random, 20) + "\n" + "URL:https://" + user + ".example.org/\n";
}

// n records with every text as wide as its column. A name is one of 200
// surnames and 100 first names filled out to 40 characters, so that names
// repeat (the second key decides among them) and agree over long stretches.
void FillTable(velt::AddressBook& book, int n) {
    TheScratch();
    std::mt19937 random(1991);
    std::vector<std::string> surnames, firstNames;
    for (int i = 0; i < 200; ++i) surnames.push_back(Letters(random, 4 + random() % 8));
    for (int i = 0; i < 100; ++i) firstNames.push_back(Letters(random, 3 + random() % 6));
    book.RecordTable.Resize(std::max(n, velt::MaxRecords));
    book.RecordCount = 0;
    for (int i = 1; i <= n; ++i) {
        velt::AddressRecord r;
        r.Name =
            surnames[random() % surnames.size()] + ", " + firstNames[random() % firstNames.size()];
        r.Name.resize(velt::NameWidth, '.');
        r.Address = Letters(random, velt::AddressWidth);
        r.District = Letters(random, velt::DistrictWidth);
        r.City = Letters(random, velt::CityWidth);
        r.County = Letters(random, velt::CountyWidth);
        r.PostCode = Letters(random, velt::PostCodeWidth);
        r.Telephone = Letters(random, velt::TelephoneWidth);
        r.Birthdate = static_cast<values::DateNumber>(28489 + random() % 36000);
        r.WeddingAnv = static_cast<values::DateNumber>(1 + random() % 366);
        r.RefCode = static_cast<std::uint16_t>(random() % 1000);
        r.Information = Letters(random, velt::InformationWidth);
        r.Side.Assign(velt::NewIdentity(), SideLines(random));
        velt::CreateRecord(book, std::move(r), i);
        book.RecordCount = i;
    }
}

void BM_LoadDatabase(benchmark::State& state) {
    const platform::DosFiles& files = TheScratch().Files();
    ui::Toolkit tk(TheScratch().Machine());
    velt::SettingsRecord settings;
    velt::AddressBook book(TheScratch().Account());
    velt::DatabaseState db;
    const int n = static_cast<int>(state.range(0));
    FillTable(book, n);
    platform::SetFlushToDisk(false);
    velt::SaveDatabase(tk, files, settings, book, db, velt::Palette{});
    for (auto _ : state) {
        state.PauseTiming();
        book.RecordTable.Resize(std::max(n, velt::MaxRecords));
        book.RecordCount = 0;
        state.ResumeTiming();
        velt::LoadDatabase(files, settings, book, db);
        benchmark::DoNotOptimize(book.RecordCount);
    }
    if (book.RecordCount != n) state.SkipWithError("not every record loaded");
    state.SetComplexityN(n);
}

// The save up to the renames, without waiting for the disk.
void BM_SaveDatabase(benchmark::State& state) {
    const platform::DosFiles& files = TheScratch().Files();
    ui::Toolkit tk(TheScratch().Machine());
    velt::SettingsRecord settings;
    velt::AddressBook book(TheScratch().Account());
    velt::DatabaseState db;
    const int n = static_cast<int>(state.range(0));
    FillTable(book, n);
    platform::SetFlushToDisk(false);
    for (auto _ : state) velt::SaveDatabase(tk, files, settings, book, db, velt::Palette{});
    state.SetComplexityN(n);
}

// What a backup checks before it writes, beside the save itself: the lock of
// the database (held already, as after start-up) and whether the pair on disk
// is still the one loaded or last saved.
void BM_BackupChecks(benchmark::State& state) {
    const platform::DosFiles& files = TheScratch().Files();
    ui::Toolkit tk(TheScratch().Machine());
    velt::SettingsRecord settings;
    velt::AddressBook book(TheScratch().Account());
    velt::DatabaseState db;
    FillTable(book, static_cast<int>(state.range(0)));
    platform::SetFlushToDisk(false);
    velt::SaveDatabase(tk, files, settings, book, db, velt::Palette{});
    for (auto _ : state) {
        velt::DatabaseLockState lock;
        benchmark::DoNotOptimize(velt::LockDatabase(files, settings, db, lock));
        benchmark::DoNotOptimize(velt::PairChangedOnDisk(files, settings, db));
    }
}

// The same save with every flush to the disk: the three files, the marker and the
// directory. The difference from BM_SaveDatabase is what the flushes cost.
void BM_SaveDatabaseFlushed(benchmark::State& state) {
    const platform::DosFiles& files = TheScratch().Files();
    ui::Toolkit tk(TheScratch().Machine());
    velt::SettingsRecord settings;
    velt::AddressBook book(TheScratch().Account());
    velt::DatabaseState db;
    const int n = static_cast<int>(state.range(0));
    FillTable(book, n);
    platform::SetFlushToDisk(true);
    for (auto _ : state) velt::SaveDatabase(tk, files, settings, book, db, velt::Palette{});
    platform::SetFlushToDisk(false);
}

void BM_SortRecords(benchmark::State& state) {
    velt::SettingsRecord settings;
    velt::AddressBook book(TheScratch().Account());
    velt::DatabaseState db;
    const int n = static_cast<int>(state.range(0));
    FillTable(book, n);
    book.SortSpec = {velt::SortField::Name, velt::SortOrder::Ascending, velt::SortField::RefCode,
                     velt::SortOrder::Descending};
    std::mt19937 random(78);
    velt::RecordRef* slots = book.RecordTable.Data();
    for (auto _ : state) {
        state.PauseTiming();
        std::shuffle(slots, slots + n, random);
        state.ResumeTiming();
        velt::SortRecords(book);
    }
    state.SetComplexityN(n);
}

// Records made in the table one by one from rich records kept aside, as the
// record editor and a sync add them, then freed all at once: each is put on
// the memory account and taken off again (their kept lines on none).
void BM_AddRecords(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    velt::AddressBook source;
    FillTable(source, n);
    std::vector<velt::AddressRecord> records;
    for (int slot = 1; slot <= n; ++slot) records.push_back(*source.RecordTable[slot]);
    velt::AddressBook book(TheScratch().Account());
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) velt::CreateRecord(book, records[i], i + 1);
        book.RecordCount = n;
        velt::ResetRecordTable(book);
    }
}

}  // namespace

BENCHMARK(BM_LoadDatabase)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_SaveDatabase)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_BackupChecks)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveDatabaseFlushed)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SortRecords)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_AddRecords)->Arg(1000)->Unit(benchmark::kMicrosecond);
