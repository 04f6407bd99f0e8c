// What an import keeps beside a record: the card's identity and the card
// lines that no field of the record holds, handed to its side entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "model/record_table.h"

namespace exchange {

// The most card lines a record keeps, in bytes: what the side file holds for
// a record on average (model/side_file.h).
constexpr std::size_t MostKeptBytes = 8 * 1024;

// Gives the record, whose fields FieldsOfContact made of c, the card's UID
// (or a new identity) and keeps each unplaced value that came as a card line
// of text, within MostKeptBytes.
// Every value but a silent one is named in notes, as kept or as not. Answers the card's
// own UID, empty when it had none.
std::string KeepUnplaced(const Contact& c, velt::AddressRecord& record,
                         std::vector<std::string>& notes);

// The first kept line of that property ("N"), without its line end; empty
// when there is none.
std::string_view KeptLine(std::string_view kept, std::string_view property);

// Whether the kept ORG line gives that name, as it gives a card without FN
// and N its name.
bool NamedByOrganisation(std::string_view kept, std::string_view name);

// The kept original of a text field, the card's own value, when the field
// still holds what the import made of it; else nothing. property is the
// card's ("FN", "NOTE").
std::optional<std::string> KeptOriginal(const Contact& c, std::string_view property,
                                        velt::FieldId id);

// A value of the kept lines: an e-mail address or a telephone number,
// unescaped, without its "mailto:" or "tel:", and what its types say it is for.
struct KeptValue {
    std::string value;
    Use use;
};
// The non-empty values of the kept lines of that property ("EMAIL", "TEL"),
// in their order.
std::vector<KeptValue> KeptValues(std::string_view kept, std::string_view property);

}  // namespace exchange
