// The reader of abook's address book on any bytes. What it reads must be
// written and read again unchanged.
#include <cstddef>
#include <cstdint>

#include "exchange/abook_file.h"
#include "exchange_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<exchange::Contact> book = fuzzing::ReadAny(exchange::Format::Abook, data, size);
    std::vector<exchange::Contact> again = exchange::ReadAbook(exchange::WriteAbook(book));
    fuzzing::Require(fuzzing::SameContacts(book, again), "a written entry read back differently");
    return 0;
}
