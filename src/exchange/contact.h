// An address as the formats of other programs carry it: UTF-8 texts, dates as
// ISO 8601 texts, and the mapping between it and a record of the database,
// with the report of every value that had to change on the way in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/record_table.h"

namespace exchange {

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
    bool operator==(const Contact&) const = default;
};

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

// The record's fields as a Contact: code page 437 into UTF-8, the blanks
// that fill the columns dropped, dates in the extended form, RefCode empty
// when it is 0.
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
};
// Every text into code page 437, cut to its field's width; the dates into
// DateNumbers (only years 1978-1999 and 2001-2077 fit the database's
// two-digit years: any other year is dropped and the day kept); RefCode 0 to
// 999; a blank before a name that begins with the deleted mark ("/" or "\").
// Nothing is changed without a line in changes.
Imported RecordOfContact(const Contact& contact);

}  // namespace exchange
