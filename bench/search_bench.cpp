// The search over a full table: every text field filled to its width, the
// dates spread over the years the program holds and some without a year.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "commands/search_command.h"
#include "model/record_table.h"
#include "model/search_matcher.h"
#include "platform/machine.h"
#include "ui/dates.h"

namespace {

std::string Filled(std::mt19937& random, std::size_t width) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ  ";
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string text(width, ' ');
    for (char& c : text) c = letters[pick(random)];
    return text;
}

// A machine without a speaker, so that the done tone costs nothing here.
platform::Machine machine;

void FillTable() {
    platform::InstallMachine(&machine);
    velt::ResetRecordTable();
    velt::ResetSearchState();
    std::mt19937 random(1991);
    std::uniform_int_distribution<int> dated(28489, 40000);  // 1978 to 2009
    std::uniform_int_distribution<int> yearless(1, 366);
    for (int slot = 1; slot <= velt::MaxRecords; ++slot) {
        velt::AddressRecord r;
        r.Name = Filled(random, velt::NameWidth);
        r.Address = Filled(random, velt::AddressWidth);
        r.District = Filled(random, velt::DistrictWidth);
        r.City = Filled(random, velt::CityWidth);
        r.County = Filled(random, velt::CountyWidth);
        r.PostCode = Filled(random, velt::PostCodeWidth);
        r.Telephone = Filled(random, velt::TelephoneWidth);
        r.Information = Filled(random, velt::InformationWidth);
        r.Birthdate = static_cast<ui::DateNumber>(slot % 4 == 0 ? yearless(random) : dated(random));
        r.WeddingAnv = static_cast<ui::DateNumber>(dated(random));
        r.RefCode = static_cast<std::uint16_t>(slot);
        r.Position = static_cast<std::uint16_t>(slot);
        velt::CreateRecord(r, slot);
        velt::RecordCount = slot;
    }
}

void Untag() {
    for (int slot = 1; slot <= velt::RecordCount; ++slot) velt::RecordTable[slot]->Tagged = 0;
    velt::TaggedCount = 0;
}

void Run(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Untag();
        state.ResumeTiming();
        velt::DoSearch();
    }
    state.counters["tagged"] = velt::TaggedCount;
    state.SetItemsProcessed(state.iterations() * velt::RecordCount);
}

void BM_TextSearchName(benchmark::State& state) {
    FillTable();
    velt::SearchField = 1;
    velt::SearchText = "smi";
    Run(state);
}
BENCHMARK(BM_TextSearchName);

// The longest field, and a text found nowhere: every character is looked at.
void BM_TextSearchInformationNoMatch(benchmark::State& state) {
    FillTable();
    velt::SearchField = 10;
    velt::SearchText = "12345";
    Run(state);
}
BENCHMARK(BM_TextSearchInformationNoMatch);

// Without years: every record's day and month is worked out.
void BM_DateSearchRangeWithoutYears(benchmark::State& state) {
    FillTable();
    velt::SearchField = 8;
    velt::DateFrom = ui::DateToNumber("01/03/");
    velt::DateTo = ui::DateToNumber("31/03/");
    Run(state);
}
BENCHMARK(BM_DateSearchRangeWithoutYears);

void BM_DateSearchRangeWithYears(benchmark::State& state) {
    FillTable();
    velt::SearchField = 9;
    velt::DateFrom = ui::DateToNumber("01/01/85");
    velt::DateTo = ui::DateToNumber("31/12/90");
    Run(state);
}
BENCHMARK(BM_DateSearchRangeWithYears);

}  // namespace
