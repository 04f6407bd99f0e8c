// The CSV reader on any bytes, with a header row or with the columns named.
// What it reads must be written and read again unchanged.
#include <cstddef>
#include <cstdint>

#include "exchange/csv.h"
#include "exchange_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> columns = {"name", "email", "phone", "notes", "nick"};
    if (size == 0) return 0;
    // The first byte says whether the file has a header row.
    const bool named = data[0] & 1;
    std::vector<exchange::Contact> rows = fuzzing::ReadAny(
        exchange::Format::Csv, data + 1, size - 1, named ? columns : std::vector<std::string>{});
    std::vector<exchange::Contact> again = exchange::ReadCsv(exchange::WriteCsv(rows), {});
    fuzzing::Require(fuzzing::SameContacts(rows, again), "a written row read back differently");
    return 0;
}
