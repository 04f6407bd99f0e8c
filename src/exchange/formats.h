// The formats by name, the guess of a file's format from its contents, and
// one call to read or write any of them.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "exchange/input_text.h"
#include "exchange/vcard.h"

namespace exchange {

enum class Format { VCard, Csv, Abook, ICalendar };

// "vcard" (also "vcf"), "csv", "abook", "ics" (also "icalendar"), any case.
std::optional<Format> FormatNamed(std::string_view name);
std::string_view FormatName(Format format);

// A file that begins with BEGIN:VCARD is a vCard, one that begins with
// abook's comment or a [section] an abook file, anything else CSV.
Format GuessFormat(std::string_view bytes);

// The contacts of a file's bytes, checked as they are read (see InputLines).
// Throws InputError. ICalendar cannot be read.
std::vector<Contact> ReadContacts(Format format, std::string_view bytes,
                                  const std::vector<std::string>& csvColumns);
// The same, each contact handed to take as soon as it is read, so that only
// what take keeps stays in memory.
void ReadContacts(Format format, InputLines& lines, const std::vector<std::string>& csvColumns,
                  const ContactSink& take);

std::string WriteContacts(Format format, const std::vector<Contact>& contacts, VCardVersion version,
                          std::time_t stamp);

}  // namespace exchange
