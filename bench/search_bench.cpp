// The search over a full table: every text field filled to its width, the
// dates spread over the years the program holds and some without a year.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "commands/search_command.h"
#include "model/record_table.h"
#include "model/search_matcher.h"
#include "platform/machine.h"
#include "screens/session.h"
#include "ui/dates.h"

namespace {

// Times velt::DoSearch over generated records, twice for a text and twice for a date range. Each
// benchmark makes its own session, has FillTable fill the book, sets the field and what to look
// for, and hands over to Run. Run clears the tags before every search, so that each round starts
// from the same state, and reports how many records ended up tagged.
std::string Filled(std::mt19937& random, std::size_t width) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ  ";
    // Both ends are included. The 54 characters and the closing zero make sizeof 55, so the last
    // index is 53, the second blank, and the zero is never picked. Two blanks make a space twice
    // as likely as any one letter.
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string text(width, ' ');
    for (char& c : text) c = letters[pick(random)];
    return text;
}

// A machine without a speaker, so that the done tone costs nothing here.
platform::Machine machine;

void FillTable(velt::AddressBook& book) {
    velt::ResetRecordTable(book);
    // The fixed seed gives every benchmark the same table, so their times can be compared.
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
        // Slots 4, 8, 12 and so on get a number from 1 to 366, a day without a year; the others
        // get a full date.
        r.Birthdate = static_cast<ui::DateNumber>(slot % 4 == 0 ? yearless(random) : dated(random));
        r.WeddingAnv = static_cast<ui::DateNumber>(dated(random));
        r.RefCode = static_cast<std::uint16_t>(slot);
        r.Position = static_cast<std::uint16_t>(slot);
        velt::CreateRecord(book, r, slot);
        book.RecordCount = slot;
    }
}

// Clears the marks and their count together, since the two must agree. Slots count from 1.
void Untag(velt::AddressBook& book) {
    for (int slot = 1; slot <= book.RecordCount; ++slot) book.RecordTable[slot]->Tagged = 0;
    book.TaggedCount = 0;
}

void Run(benchmark::State& state, velt::Session& session) {
    const velt::AddressBook& book = session.book;
    for (auto _ : state) {
        // Untagging walks the whole table too, so it is kept out of the measured time.
        state.PauseTiming();
        Untag(session.book);
        state.ResumeTiming();
        velt::DoSearch(session);
    }
    // Untag runs before a search and not after it, so this is what the last search left.
    state.counters["tagged"] = book.TaggedCount;
    // Counts records, not searches: 50 rounds over 1000 records are 50000 items.
    state.SetItemsProcessed(state.iterations() * book.RecordCount);
}

void BM_TextSearchName(benchmark::State& state) {
    velt::Session session{machine};
    FillTable(session.book);
    session.search.SearchField = 1;
    session.search.SearchText = "smi";
    Run(state, session);
}
BENCHMARK(BM_TextSearchName);

// The longest field, and a text found nowhere: every character is looked at.
void BM_TextSearchInformationNoMatch(benchmark::State& state) {
    velt::Session session{machine};
    FillTable(session.book);
    session.search.SearchField = 10;
    // Filled uses only letters and blanks, so no digit can occur in the field.
    session.search.SearchText = "12345";
    Run(state, session);
}
BENCHMARK(BM_TextSearchInformationNoMatch);

// Without years: every record's day and month is worked out.
void BM_DateSearchRangeWithoutYears(benchmark::State& state) {
    velt::Session session{machine};
    FillTable(session.book);
    session.search.SearchField = 8;
    session.search.DateFrom = ui::DateToNumber("01/03/");
    session.search.DateTo = ui::DateToNumber("31/03/");
    Run(state, session);
}
BENCHMARK(BM_DateSearchRangeWithoutYears);

void BM_DateSearchRangeWithYears(benchmark::State& state) {
    velt::Session session{machine};
    FillTable(session.book);
    session.search.SearchField = 9;
    // Six of the years that the generated dates cover, so there are dates before, inside and after
    // the range.
    session.search.DateFrom = ui::DateToNumber("01/01/85");
    session.search.DateTo = ui::DateToNumber("31/12/90");
    Run(state, session);
}
BENCHMARK(BM_DateSearchRangeWithYears);

}  // namespace
