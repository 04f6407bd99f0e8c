// The address book as a mail program's: the answer to a query in the form
// mutt, neomutt and aerc read from their query command, a first line of text
// and then one line per address, "address<TAB>name<TAB>other".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"

namespace exchange {

struct QueryAnswer {
    std::string text;   // the first line and every address line
    std::size_t found;  // address lines
};

// Every kept e-mail address of each contact whose name or any of whose kept
// e-mail addresses holds text, letters A to Z in either case alike; other is
// the contact's telephone. The name is the card's own while the field holds
// what the import made of it. A tab or line break in a value becomes a blank.
QueryAnswer AnswerQuery(const std::vector<Contact>& contacts, std::string_view text);

}  // namespace exchange
