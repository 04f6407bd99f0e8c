// velt-convert's readers and writers at the database's limit: 1000 records
// with every field at its full width and accented texts. A writer starts
// from the records, a reader ends with them (the report included).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "exchange/contact.h"
#include "exchange/formats.h"
#include "model/record_table.h"
#include "ui/dates.h"

namespace {

// Times the conversion between address records and each exchange format's text. Records builds one
// table for the whole run and Contacts turns it into contacts, from which Write and Read both
// start. Write converts the records and writes the text in every timed round. Read makes its text
// once before the loop, then times parsing it and turning each contact back into a record, and
// reports an error if anything was lost or altered on the way.
std::string Full(std::string start, std::size_t width, unsigned n) {
    start += ' ';
    start += std::to_string(n);
    // Cuts as well as pads, so the result is exactly width bytes whatever the start's length. The
    // filler letter goes round with n: record 27 is filled with 'b', as 27 % 26 is 1.
    start.resize(width, static_cast<char>('a' + n % 26));
    return start;
}

const std::vector<velt::AddressRecord>& Records() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every caller.
    static const std::vector<velt::AddressRecord> records = [] {
        std::vector<velt::AddressRecord> out(velt::MaxRecords);
        for (unsigned i = 0; i < out.size(); ++i) {
            velt::AddressRecord& r = out[i];
            // The accented letters are single bytes above 0x7F, so each takes one place of the
            // width. The comma and the quotes make a CSV writer quote the field and double the
            // quotes inside it.
            r.Name = Full("Zo\x89 \x8Fngstr\x94m-M\x81ller, \"Dr.\"", velt::NameWidth, i);
            r.Address = Full("Flat 3, 22 Harbour St; \"Rear\"", velt::AddressWidth, i);
            r.District = Full("Upper Hadlow", velt::DistrictWidth, i);
            r.City = Full("Saint-\x90tienne", velt::CityWidth, i);
            r.County = Full("C\x93te d'Or", velt::CountyWidth, i);
            r.PostCode = Full("EX1", velt::PostCodeWidth, i);
            r.Telephone = Full("+44 1392", velt::TelephoneWidth, i);
            // Records 0, 3, 6 and so on get the leap day without a year, the two after each of
            // them a full date, so both kinds of date go through every format.
            r.Birthdate = ui::DateToNumber(i % 3 ? "25/12/90" : "29/02/");
            r.WeddingAnv = ui::DateToNumber("01/06/01");
            r.RefCode = static_cast<std::uint16_t>(i % 1000);
            r.Information = Full("Likes \"quotes\", commas; semicolons \xF8 \xE1", 100, i);
        }
        return out;
    }();
    return records;
}

std::vector<exchange::Contact> Contacts() {
    std::vector<exchange::Contact> contacts;
    contacts.reserve(Records().size());
    for (const velt::AddressRecord& r : Records()) {
        contacts.push_back(exchange::ContactOfRecord(r));
    }
    return contacts;
}

void Write(benchmark::State& state, exchange::Format format, exchange::VCardVersion version) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = exchange::WriteContacts(format, Contacts(), version, 0);
        // Every round writes the same contacts, so the size of the last text stands for all of
        // them.
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void Read(benchmark::State& state, exchange::Format format, exchange::VCardVersion version) {
    const std::string text = exchange::WriteContacts(format, Contacts(), version, 0);
    for (auto _ : state) {
        std::vector<exchange::Contact> contacts = exchange::ReadContacts(format, text, {});
        std::size_t changes = 0;
        for (const exchange::Contact& c : contacts) {
            exchange::Imported in = exchange::RecordOfContact(c);
            changes += in.changes.size();
            benchmark::DoNotOptimize(in.record);
        }
        // The text was made from Records(), so the count must match and no field may need a change
        // to fit its record.
        if (contacts.size() != Records().size() || changes != 0) state.SkipWithError("lost");
    }
}

using exchange::Format;
using exchange::VCardVersion;
BENCHMARK_CAPTURE(Write, VCard3, Format::VCard, VCardVersion::V3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Write, VCard4, Format::VCard, VCardVersion::V4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Write, Csv, Format::Csv, VCardVersion::V3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Write, Abook, Format::Abook, VCardVersion::V3)->Unit(benchmark::kMicrosecond);
// Only written here: there is no Read for this format below.
BENCHMARK_CAPTURE(Write, ICalendar, Format::ICalendar, VCardVersion::V3)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Read, VCard3, Format::VCard, VCardVersion::V3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Read, VCard4, Format::VCard, VCardVersion::V4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Read, Csv, Format::Csv, VCardVersion::V3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Read, Abook, Format::Abook, VCardVersion::V3)->Unit(benchmark::kMicrosecond);

}  // namespace
