/*
 * Turns a format's name or a file's first bytes into a Format value, then switches on that value
 * to pass the work to the reader or writer of that format. Reading has one path: the overload that
 * returns a vector runs the streaming one with a sink that appends. Nothing is kept between calls.
 */
#include "exchange/formats.h"

#include "exchange/abook_file.h"
#include "exchange/csv.h"
#include "exchange/icalendar.h"
#include "exchange/input_text.h"

namespace exchange {

std::optional<Format> FormatNamed(std::string_view name) {
    if (SameLetters(name, "vcard") || SameLetters(name, "vcf")) return Format::VCard;
    if (SameLetters(name, "csv")) return Format::Csv;
    if (SameLetters(name, "abook")) return Format::Abook;
    if (SameLetters(name, "ics") || SameLetters(name, "icalendar")) return Format::ICalendar;
    return std::nullopt;
}

// Gives one spelling per format, which FormatNamed maps back to the same value.
std::string_view FormatName(Format format) {
    switch (format) {
        case Format::VCard:
            return "vcard";
        case Format::Csv:
            return "csv";
        case Format::Abook:
            return "abook";
        case Format::ICalendar:
            return "ics";
    }
    return "";
}

Format GuessFormat(std::string_view bytes) {
    // A UTF-8 byte order mark would otherwise stand before the first line's text and defeat the
    // prefix tests below.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    Lines lines(bytes);
    std::string_view line;
    while (lines.Next(line)) {
        std::string_view t = Trimmed(line);
        if (t.empty()) continue;
        // Eleven characters are enough to tell the two iCalendar-style openings apart:
        // BEGIN:VCALENDAR is cut to BEGIN:VCALE, does not match, and ends up as Csv.
        if (t.size() >= 11 && SameLetters(t.substr(0, 11), "BEGIN:VCARD")) return Format::VCard;
        if (t[0] == '[') return Format::Abook;
        if (t.substr(0, 7) == "# abook") return Format::Abook;
        return Format::Csv;
    }
    return Format::Csv;
}

std::vector<Contact> ReadContacts(Format format, std::string_view bytes,
                                  const std::vector<std::string>& csvColumns) {
    std::vector<Contact> contacts;
    InputLines lines(bytes);
    // If a reader throws midway, the contacts gathered so far are lost with the vector; a caller
    // of the streaming overload may already have taken some.
    ReadContacts(format, lines, csvColumns, [&](Contact&& c) { contacts.push_back(std::move(c)); });
    return contacts;
}

void ReadContacts(Format format, InputLines& lines, const std::vector<std::string>& csvColumns,
                  const ContactSink& take) {
    switch (format) {
        case Format::VCard:
            return ReadVCards(lines, take);
        case Format::Csv:
            return ReadCsv(lines, csvColumns, take);
        case Format::Abook:
            return ReadAbook(lines, take);
        case Format::ICalendar:
            break;
    }
    throw InputError{0, "iCalendar files are written only"};
}

std::string WriteContacts(Format format, const std::vector<Contact>& contacts, VCardVersion version,
                          std::time_t stamp) {
    switch (format) {
        case Format::VCard:
            return WriteVCards(contacts, version);
        case Format::Csv:
            return WriteCsv(contacts);
        case Format::Abook:
            return WriteAbook(contacts);
        case Format::ICalendar:
            return WriteICalendar(contacts, stamp);
    }
    // Reached only by a value outside the enumerators.
    return {};
}

}  // namespace exchange
