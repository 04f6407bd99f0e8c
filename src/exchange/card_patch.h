// Cards compared and changed by the values of their fields, never by their
// bytes: a server may rewrite the line ends, the order and the folding of a
// card without changing what it says. A changed card keeps every line but
// those of the fields that changed, and those keep the form the card gave
// them (a telephone's TYPE, the property of the anniversary, the order of N).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"

namespace exchange {

enum class Field {
    Name,
    Street,
    District,
    City,
    County,
    PostCode,
    Telephone,
    Birthday,
    Anniversary,
    RefCode,
    Information
};
inline constexpr std::array<Field, 11> AllFields = {
    Field::Name,        Field::Street,   Field::District,   Field::City,
    Field::County,      Field::PostCode, Field::Telephone,  Field::Birthday,
    Field::Anniversary, Field::RefCode,  Field::Information};

// The field's name in a report: "name", "post code" ...
std::string_view FieldLabel(Field field);
const std::string& FieldOf(const Contact& contact, Field field);
std::string& FieldOf(Contact& contact, Field field);

// Whether two values of a field say the same: dates by the day they name
// ("1996-04-15" and "19960415"), every other field by its text.
bool SameValue(Field field, std::string_view a, std::string_view b);
// The fields whose values differ, in the order of AllFields.
std::vector<Field> ChangedFields(const Contact& before, const Contact& after);

struct PatchedCard {
    std::string text;  // the card with its changed lines
    Contact values;    // what the vCard reader reads from it
};

// The card (one vCard, a checked text) with the fields whose values differ
// from wanted rewritten: the lines that said the old value of a field say
// the new one in their own form, a field the card did not have gets a line
// in the form the vCard writer gives it (before END), a field emptied loses
// its lines (an address keeps the parts no field holds, its country). N is
// rewritten only when the name changed. Every other byte stays. values may
// still differ from wanted where the card has more than a field shows: a
// second telephone comes forward when the first is emptied. Throws
// InputError for a card the vCard reader refuses, or for more than one card.
PatchedCard PatchCard(std::string_view card, const Contact& wanted);

// The one card of a text; throws InputError for none or several.
Contact ReadOneCard(std::string_view card);

}  // namespace exchange
