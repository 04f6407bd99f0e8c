// An address as the formats of other programs carry it: UTF-8 texts, dates as
// ISO 8601 texts, and the mapping between it and a record of the database,
// with the report of every value that had to change on the way in.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_fields.h"
#include "model/record_table.h"

namespace exchange {

// A value of a card or of a row that no field of the record holds, handed on
// as it came: the import names it in the report of its record.
struct Unplaced {
    std::string what;   // the property and its types ("TEL (work,fax)") or the column's name
    std::string value;  // UTF-8 text; empty for binary data or a value passed over unread
    std::string line;   // a card's own content line, unfolded, its bytes as they came; empty
                        // for a column of a row, and for a property passed over unread
    int number = 0;     // the line of its file it begins on
    // Said already by a value that is named or placed: an N beside the FN
    // that gave the name, the N or ORG that gave it, an Apple label beside
    // its item.
    bool silent = false;
    bool operator==(const Unplaced&) const = default;
};

// What a telephone number or an address is for, as a card's types, an Apple
// label or a column's name say.
struct Use {
    int preference = 0;  // 1 (most) to 100; 0 for not preferred
    bool cell = false, home = false, work = false, fax = false, pager = false, voice = false;
};
// Adds what words say: "HOME", "work,fax", "_$!<Mobile>!$_", "* Mobile" (the
// star of Google's primary), "Business Phone"; a word it does not know says
// nothing.
void AddUseWords(Use& use, std::string_view words);
// Lower is chosen first. Telephone: a voice number before a fax or pager,
// then the preferred, then cell, home, work, any other. Address: the
// preferred, then home, work, any other.
int TelephoneRank(const Use& use);
int AddressRank(const Use& use);

// One address read from a file, or about to be written to one. Texts are
// UTF-8 without the blanks that fill the database's columns; the dates are
// "YYYY-MM-DD" or "--MM-DD" (no year) when they come from a record, and
// whatever the file said when they come from a reader.
struct Contact {
    std::string name;
    std::string street;
    std::string district;
    std::string city;
    std::string county;
    std::string postCode;
    std::string telephone;
    std::string birthday;
    std::string anniversary;
    std::string refCode;  // decimal; empty for none
    std::string information;
    int line = 0;  // where the address begins in its file (1-based), 0 when not read
    // What a reader found that no field holds, in the order of the file.
    std::vector<Unplaced> unplaced;
    std::string uid;   // the record's identity; empty for a card without one
    std::string kept;  // card lines no field holds, unfolded, each ended by a line feed
    bool operator==(const Contact&) const = default;
    // Empties every member (a new one must be emptied here too), the texts
    // keeping their room: a reader reads each address into the same Contact.
    void Clear();
};

// Where a Contact carries each of the record's fields, and the words the
// reports of an import use for it, in the order of the record's fields.
struct ContactField {
    velt::FieldId id;
    std::string Contact::*member;
    std::string_view word;
};
inline constexpr std::array<ContactField, velt::RecordFieldCount> ContactFields = {{
    {velt::FieldId::Name, &Contact::name, "name"},
    {velt::FieldId::Address, &Contact::street, "street"},
    {velt::FieldId::District, &Contact::district, "district"},
    {velt::FieldId::City, &Contact::city, "city"},
    {velt::FieldId::County, &Contact::county, "county"},
    {velt::FieldId::PostCode, &Contact::postCode, "post code"},
    {velt::FieldId::Telephone, &Contact::telephone, "telephone"},
    {velt::FieldId::Birthdate, &Contact::birthday, "birthday"},
    {velt::FieldId::WeddingAnv, &Contact::anniversary, "wedding anniversary"},
    {velt::FieldId::RefCode, &Contact::refCode, "reference code"},
    {velt::FieldId::Information, &Contact::information, "information"},
}};
constexpr bool ContactFieldsInOrder() {
    for (std::size_t i = 0; i < ContactFields.size(); ++i) {
        if (static_cast<std::size_t>(ContactFields[i].id) != i) return false;
    }
    return true;
}
static_assert(ContactFieldsInOrder());
constexpr const ContactField& ContactFieldOf(velt::FieldId id) {
    return ContactFields[static_cast<std::size_t>(id)];
}

// A broken file: the line it breaks on (1-based) and what is wrong, in words
// for the user.
struct InputError {
    int line = 0;
    std::string message;
};

// Takes each contact as a reader finishes it; may throw to stop the reading.
using ContactSink = std::function<void(Contact&&)>;

// A day of the calendar; year 0 is a day without a year.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CalendarDate&) const = default;
};

// The ISO 8601 forms that address books write: "1996-04-15", "19960415",
// "--04-15", "--0415", each optionally followed by a time ("T102000Z"),
// which is ignored. False for anything else and for days that do not exist
// (29 February only in leap years and without a year).
bool ParseDate(std::string_view text, CalendarDate& date);
// "1996-04-15" or "--04-15" (extended: true), "19960415" or "--0415" (false).
std::string FormatDate(const CalendarDate& date, bool extended);

// The date a DateNumber holds (year 0 when it has none); false for 0.
bool DateOfNumber(values::DateNumber number, CalendarDate& date);

// The report's words for a value that no field holds.
std::string UnplacedNote(const Unplaced& value, bool kept = false);

// The record's fields as a Contact: code page 437 into UTF-8, the blanks
// that fill the columns dropped, dates in the extended form, RefCode empty
// when it is 0; its identity and kept card lines from its side entry.
Contact ContactOfRecord(const velt::AddressRecord& record);

// A value of valid UTF-8 in double quotes for a report, the characters past
// the first QuotedLength left out as "...".
constexpr std::size_t QuotedLength = 200;
std::string QuotedValue(std::string_view utf8);

// What importing one contact gives: the record (untagged) and, for each value
// that could not be kept as it was, one line saying what became of it.
struct Imported {
    velt::AddressRecord record;
    std::vector<std::string> changes;
    std::string uid;  // the card's own UID, empty when it had none
};
// Every text into code page 437, cut to its field's width; the dates into
// DateNumbers (only years 1978-1999 and 2001-2077 fit the database's
// two-digit years: any other year is dropped and the day kept); RefCode 0 to
// 999; a blank before a name that begins with the deleted mark ("/" or "\").
// Nothing is changed without a line in changes, and each unplaced value
// that is not silent has a line there too.
Imported RecordOfContact(const Contact& contact);
// The same fields alone: no identity or kept lines, the changes added to changes.
velt::AddressRecord FieldsOfContact(const Contact& contact, std::vector<std::string>& changes);

// Gives the record every field of from; its place, tag and side entry stay.
void TakeFields(velt::AddressRecord& record, const velt::AddressRecord& from);

// What the import makes of a text for a text field, as a record gives it
// back: code page 437 ("?" for what it lacks), cut to the field's width.
std::string ImportedText(velt::FieldId id, std::string_view utf8);

}  // namespace exchange
