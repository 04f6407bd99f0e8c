// abook's own address book file (~/.abook/addressbook): a [format] section,
// then one numbered section ([0], [1], ...) of key=value lines per address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "exchange/input_text.h"

namespace exchange {

// The addresses of a checked text (see CheckedText). Throws InputError for a
// line that is neither a section, a key=value pair, a comment nor blank.
std::vector<Contact> ReadAbook(std::string_view text);
// The same, address by address as the lines come.
void ReadAbook(InputLines& lines, const ContactSink& take);

// The file as abook 0.6 writes it. abook's one date, "anniversary", is the
// one it shows and exports as a birthday, so the birthday goes there; the
// wedding anniversary and the reference code go to custom1 and custom2,
// which abook keeps.
std::string WriteAbook(const std::vector<Contact>& contacts);

}  // namespace exchange
