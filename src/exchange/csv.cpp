/*
 * Turns comma-separated text into contacts and contacts back into such text. On the way in,
 * ParseRows cuts the text into rows, and ReadCsv matches the column names, from the header row or
 * from the caller, against the lists in Aliases. The array it gets from that says which column of
 * the file feeds which field, and every later row is read through it. On the way out, WriteCsv
 * passes each header name and each field through Quote. Rows carry the line they begin on, so that
 * errors and contacts can name it.
 */
#include "exchange/csv.h"

#include <array>

#include "exchange/input_text.h"

namespace exchange {

// WriteCsv lists the fields of a contact in this same order, and nothing but the position ties a
// name to its field. Each name in lower case also stands in Aliases, which is why a written file
// can be read back.
const std::vector<std::string> CsvHeader = {"Name",        "Street",    "District",  "City",
                                            "County",      "Post Code", "Telephone", "Birthday",
                                            "Anniversary", "Reference", "Notes"};

namespace csv {

// One pass in which i is the only position. Each turn of the outer loop makes a row of at least
// one field, so an empty line becomes a row with one empty field. A line end at the very end of
// the text starts no further row, and an empty text has no rows.
std::vector<Row> ParseRows(std::string_view text) {
    std::vector<Row> rows;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Moves past the line end at i (CR LF, LF or CR), counting it.
    auto lineEnd = [&]() {
        // Must be called with i on a CR or LF. The pair CR LF moves i by two but counts as one
        // line.
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
    };
    while (i < n) {
        Row row;
        // Taken before the fields are read, since line breaks inside quoted fields move line on.
        row.line = line;
        while (true) {
            std::string field;
            // A quote opens a quoted field only as the field's first character. In a field that
            // begins otherwise, such as 5" pipe, quotes are ordinary text.
            if (i < n && text[i] == '"') {
                // Kept for the message: when the closing quote is missing, the loop runs to the
                // end of the text, and line would then name the end instead of the start.
                const int opened = line;
                ++i;
                while (true) {
                    if (i >= n) {
                        throw InputError{opened,
                                         "the quoted field begun on this line never "
                                         "ends (an unbalanced quote)"};
                    }
                    char c = text[i];
                    if (c == '"') {
                        // A doubled quote stands for one quote and the field goes on: "a""b" gives
                        // a"b. A single one closes the field.
                        if (i + 1 < n && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (c == '\r' || c == '\n') {
                        lineEnd();
                        field += '\n';
                        continue;
                    }
                    field += c;
                    ++i;
                }
                // After the closing quote only a comma, a line end or the end of the text may
                // follow, so "ab"c is refused.
                if (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    throw InputError{line,
                                     "a quote inside a quoted field must be doubled "
                                     "(\"\"), or the field is unbalanced"};
                }
            } else {
                std::size_t end = i;
                while (end < n && text[end] != ',' && text[end] != '\r' && text[end] != '\n') {
                    ++end;
                }
                field.assign(text.substr(i, end - i));
                i = end;
            }
            row.fields.push_back(std::move(field));
            // The comma promises another field even when nothing follows it: "a," gives two
            // fields, the second one empty.
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            // The last row may end with the text instead of a line end.
            if (i < n) lineEnd();
            break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A field with none of the four special characters comes back unchanged, an empty one too.
// Otherwise a"b becomes "a""b", which ParseRows turns back into a"b.
std::string Quote(std::string_view field) {
    bool plain = true;
    for (char c : field) plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
    if (plain) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace csv

namespace {

// The fields of a Contact, in the order of the header.
enum Column {
    // The values index both the lists in Aliases and the array at in ReadCsv, so a new enumerator
    // needs its names at the same place in Aliases.
    ColName,
    ColStreet,
    ColDistrict,
    ColCity,
    ColCounty,
    ColPostCode,
    ColTelephone,
    ColBirthday,
    ColAnniversary,
    ColReference,
    ColNotes,
    // Parts that make up a field when the file has no column for it.
    ColGiven,
    ColMiddle,
    ColFamily,
    ColBirthYear,
    ColBirthMonth,
    ColBirthDay,
    // Stays last, because it gives the size of both arrays.
    ColumnCount
};

// The names each column goes by, best first: ours, then those of abook,
// Thunderbird, Google, Outlook and the like. Compared without regard to case.
const std::array<std::vector<std::string_view>, ColumnCount>& Aliases() {
    // The names must be in lower case: ReadCsv lowers the file's names before comparing, but not
    // these.
    static const std::array<std::vector<std::string_view>, ColumnCount> aliases = {{
        {"name", "full name", "display name", "formatted name", "fn"},
        {"street", "address", "street address", "home street", "home address", "address 1 - street",
         "address line 1", "address1", "home address 1"},
        {"district", "address2", "address 2", "home address 2", "home street 2",
         "address 1 - extended address", "address line 2", "extended address", "neighborhood"},
        {"city", "town", "home city", "address 1 - city", "locality"},
        {"county", "region", "state", "province", "home state", "home county", "home region",
         "address 1 - region", "state/province"},
        {"post code", "postcode", "postal code", "zip", "zip code", "zipcode", "home zipcode",
         "home zip", "home postal code", "address 1 - postal code"},
        {"telephone", "phone", "tel", "home phone", "phone 1 - value", "primary phone",
         "mobile phone", "mobile number", "mobile", "work phone", "business phone"},
        {"birthday", "birth date", "birthdate", "date of birth", "bday"},
        {"anniversary", "wedding anniversary", "wedding"},
        {"reference", "reference code", "ref code", "refcode", "ref"},
        {"notes", "note", "information", "info", "comments", "comment"},
        {"first name", "given name", "firstname"},
        {"middle name", "additional name"},
        {"last name", "family name", "surname", "lastname"},
        {"birth year"},
        {"birth month"},
        {"birth day"},
    }};
    return aliases;
}

// Also drops blanks and tabs at the ends, so " Name " matches "name". Bytes outside A to Z, those
// of UTF-8 characters among them, stay as they are.
std::string Lower(std::string_view text) {
    std::string s(Trimmed(text));
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

}  // namespace

std::vector<Contact> ReadCsv(std::string_view text, const std::vector<std::string>& columns,
                             std::vector<std::string>* ignored) {
    std::vector<csv::Row> rows = csv::ParseRows(text);
    std::vector<std::string> names;
    std::size_t first = 0;
    int headerLine = 1;
    // With names from the caller, first stays 0 and the first row is read as data.
    if (!columns.empty()) {
        names = columns;
    } else {
        // Blank lines before the header are passed over. A text with nothing else gives no
        // contacts and no error.
        while (first < rows.size() && rows[first].fields.size() == 1 &&
               Trimmed(rows[first].fields[0]).empty()) {
            ++first;
        }
        if (first == rows.size()) return {};
        names = rows[first].fields;
        headerLine = rows[first].line;
        ++first;
    }

    // For each column of the Contact, the file's column that carries it.
    std::array<int, ColumnCount> at;
    at.fill(-1);
    // Marks the file's columns already in use, so that one column cannot feed two fields and the
    // rest can be reported in ignored.
    std::vector<bool> taken(names.size(), false);
    for (int col = 0; col < ColumnCount; ++col) {
        // The names are the outer loop, so the better name wins wherever it stands in the file.
        // With the columns "mobile,phone", "phone" comes earlier in the list and column 1 becomes
        // the telephone; "mobile" stays untaken and goes to ignored.
        for (std::string_view alias : Aliases()[static_cast<std::size_t>(col)]) {
            for (std::size_t k = 0; k < names.size() && at[col] < 0; ++k) {
                if (!taken[k] && Lower(names[k]) == alias) {
                    at[col] = static_cast<int>(k);
                    taken[k] = true;
                }
            }
            if (at[col] >= 0) break;
        }
    }
    bool any = false;
    for (int a : at) any = any || a >= 0;
    if (!any) {
        throw InputError{headerLine, columns.empty()
                                         ? "the first row names no column this program knows "
                                           "(Name, Street, City, ...); a file without a header "
                                           "row needs --columns"
                                         : "--columns names no column this program knows"};
    }
    if (ignored) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            // Columns without a name are left out of the report.
            if (!taken[k] && !Trimmed(names[k]).empty()) ignored->push_back(names[k]);
        }
    }

    std::vector<Contact> contacts;
    for (std::size_t r = first; r < rows.size(); ++r) {
        const csv::Row& row = rows[r];
        if (row.fields.size() == 1 && row.fields[0].empty()) continue;  // a blank line
        // Too many fields are an error, but a row may be shorter than the header: get gives empty
        // text for what is not there.
        if (row.fields.size() > names.size()) {
            throw InputError{row.line, std::to_string(row.fields.size()) + " fields where the " +
                                           (columns.empty() ? "header names " : "columns are ") +
                                           std::to_string(names.size()) +
                                           " (a comma in a field that is not quoted?)"};
        }
        // Gives the same empty text for a column the file lacks and for a row that stops before
        // it.
        auto get = [&](int col) -> std::string {
            int k = at[col];
            if (k < 0 || static_cast<std::size_t>(k) >= row.fields.size()) return {};
            return row.fields[static_cast<std::size_t>(k)];
        };
        Contact c;
        c.line = row.line;
        c.name = get(ColName);
        // The parts of the name count only when there is no full name. "Ann", "" and "Lee" give
        // "Ann Lee", without a second blank for the missing middle name.
        if (c.name.empty()) {
            for (int part : {ColGiven, ColMiddle, ColFamily}) {
                std::string s(Trimmed(get(part)));
                if (s.empty()) continue;
                if (!c.name.empty()) c.name += ' ';
                c.name += s;
            }
        }
        c.street = get(ColStreet);
        c.district = get(ColDistrict);
        c.city = get(ColCity);
        c.county = get(ColCounty);
        c.postCode = get(ColPostCode);
        c.telephone = get(ColTelephone);
        // Trimmed so that a birthday of blanks counts as empty and the three columns below get
        // their turn.
        c.birthday = std::string(Trimmed(get(ColBirthday)));
        if (c.birthday.empty() && at[ColBirthMonth] >= 0 && at[ColBirthDay] >= 0) {
            // Thunderbird keeps the birthday in three columns.
            std::string y(Trimmed(get(ColBirthYear))), m(Trimmed(get(ColBirthMonth))),
                d(Trimmed(get(ColBirthDay)));
            if (!m.empty() && !d.empty()) {
                // Pads one digit to two, so 1996, 4 and 5 give "1996-04-05", and without the year
                // "--04-05". Whether such a day exists is not checked here.
                auto two = [](std::string s) { return s.size() == 1 ? "0" + s : s; };
                c.birthday = (y.empty() ? "--" : y + "-") + two(m) + "-" + two(d);
            }
        }
        c.anniversary = std::string(Trimmed(get(ColAnniversary)));
        c.refCode = get(ColReference);
        c.information = get(ColNotes);
        contacts.push_back(std::move(c));
    }
    return contacts;
}

std::string WriteCsv(const std::vector<Contact>& contacts) {
    std::string out;
    // A guess that saves reallocations; longer contacts just make the string grow.
    out.reserve(contacts.size() * 200 + 100);
    for (std::size_t k = 0; k < CsvHeader.size(); ++k) {
        if (k) out += ',';
        out += csv::Quote(CsvHeader[k]);
    }
    out += "\r\n";
    for (const Contact& c : contacts) {
        // The order must be that of CsvHeader. Pointers spare a copy of each text.
        const std::string* fields[] = {&c.name,        &c.street,   &c.district,   &c.city,
                                       &c.county,      &c.postCode, &c.telephone,  &c.birthday,
                                       &c.anniversary, &c.refCode,  &c.information};
        for (std::size_t k = 0; k < std::size(fields); ++k) {
            if (k) out += ',';
            out += csv::Quote(*fields[k]);
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace exchange
