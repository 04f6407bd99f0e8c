// The vCard reader on any bytes. What it reads must be written and read
// again to as many cards.
#include <cstddef>
#include <cstdint>

#include "exchange/vcard.h"
#include "exchange_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<exchange::Contact> cards = fuzzing::ReadAny(exchange::Format::VCard, data, size);
    for (exchange::VCardVersion v : {exchange::VCardVersion::V3, exchange::VCardVersion::V4}) {
        std::string written = exchange::WriteVCards(cards, v);
        std::vector<exchange::Contact> again = exchange::ReadVCards(written);
        fuzzing::Require(again.size() == cards.size(), "a written card read back differently");
        for (std::size_t i = 0; i < cards.size(); ++i) {
            fuzzing::Require(again[i].name == cards[i].name, "a name changed on the way");
            fuzzing::Require(again[i].information == cards[i].information,
                             "a note changed on the way");
        }
    }
    return 0;
}
