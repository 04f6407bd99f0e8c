#include "exchange/csv.h"

#include <algorithm>
#include <array>

#include "exchange/input_text.h"

namespace exchange {

const std::vector<std::string> CsvHeader = {"Name",        "Street",    "District",  "City",
                                            "County",      "Post Code", "Telephone", "Birthday",
                                            "Anniversary", "Reference", "Notes"};

namespace csv {

namespace {

// The quoted field that begins at line[i], the quote included; lines that
// it spans are taken from lines, each break as "\n". i ends past its
// closing quote.
void ReadQuoted(InputLines& lines, std::string_view& line, std::size_t& i, std::string& field,
                std::size_t& rowBytes) {
    const int opened = lines.Number();
    ++i;
    while (true) {
        if (i >= line.size()) {
            if (!lines.Next(line)) {
                throw InputError{opened,
                                 "the quoted field begun on this line never ends (an "
                                 "unbalanced quote)"};
            }
            rowBytes += line.size() + 1;
            if (rowBytes > lines.Limits().lineBytes) {
                throw InputError{opened, "the quoted field begun on this line goes on past " +
                                             std::to_string(lines.Limits().lineBytes) +
                                             " bytes (an unbalanced quote?)"};
            }
            field += '\n';
            i = 0;
            continue;
        }
        const std::size_t quote = line.find('"', i);
        field.append(line.substr(i, quote - i));
        if (quote == std::string_view::npos) {
            i = line.size();
            continue;
        }
        i = quote + 1;
        if (i < line.size() && line[i] == '"') {
            field += '"';
            ++i;
            continue;
        }
        return;
    }
}

}  // namespace

bool RowReader::Next(Row& row) {
    std::string_view line;
    if (!lines_.Next(line)) return false;
    row.line = lines_.Number();
    row.fields.clear();
    std::size_t rowBytes = line.size();
    std::size_t i = 0;
    while (true) {
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ReadQuoted(lines_, line, i, field, rowBytes);
            if (i < line.size() && line[i] != ',') {
                throw InputError{lines_.Number(),
                                 "a quote inside a quoted field must be doubled "
                                 "(\"\"), or the field is unbalanced"};
            }
        } else {
            const std::size_t end = std::min(line.find(',', i), line.size());
            field.assign(line.substr(i, end - i));
            i = end;
        }
        row.fields.push_back(std::move(field));
        if (i < line.size()) {  // a comma
            ++i;
            continue;
        }
        return true;
    }
}

std::vector<Row> ParseRows(std::string_view text) {
    std::vector<Row> rows;
    InputLines lines(text);
    RowReader reader(lines);
    for (Row row; reader.Next(row);) rows.push_back(row);
    return rows;
}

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
    ColumnCount
};

// The names each column goes by, best first: ours, then those of abook,
// Thunderbird, Google, Outlook and the like. Compared without regard to case.
const std::array<std::vector<std::string_view>, ColumnCount>& Aliases() {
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

std::string Lower(std::string_view text) {
    std::string s(Trimmed(text));
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

// The names of the file's columns: those given, else its first row that is
// not blank. False for a file with no row at all.
bool ReadColumnNames(csv::RowReader& rows, const std::vector<std::string>& columns,
                     std::vector<std::string>& names, int& headerLine) {
    headerLine = 1;
    if (!columns.empty()) {
        names = columns;
        return true;
    }
    csv::Row row;
    do {
        if (!rows.Next(row)) return false;
    } while (row.fields.size() == 1 && Trimmed(row.fields[0]).empty());
    names = row.fields;
    headerLine = row.line;
    return true;
}

// For each column of the Contact, the file's column that carries it, or -1.
using ColumnPlaces = std::array<int, ColumnCount>;

ColumnPlaces MatchColumns(const std::vector<std::string>& names, std::vector<bool>& taken) {
    ColumnPlaces at;
    at.fill(-1);
    taken.assign(names.size(), false);
    for (int col = 0; col < ColumnCount; ++col) {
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
    return at;
}

void RequireKnownColumn(const ColumnPlaces& at, int headerLine, bool columnsGiven) {
    for (int a : at) {
        if (a >= 0) return;
    }
    throw InputError{headerLine, !columnsGiven
                                     ? "the first row names no column this program knows "
                                       "(Name, Street, City, ...); a file without a header "
                                       "row needs --columns"
                                     : "--columns names no column this program knows"};
}

void RequireRowWidth(const csv::Row& row, std::size_t width, bool columnsGiven) {
    if (row.fields.size() <= width) return;
    throw InputError{row.line, std::to_string(row.fields.size()) + " fields where the " +
                                   (!columnsGiven ? "header names " : "columns are ") +
                                   std::to_string(width) +
                                   " (a comma in a field that is not quoted?)"};
}

// One row's fields by the Contact's columns.
class RowFields {
  public:
    RowFields(const csv::Row& row, const ColumnPlaces& at) : row_(row), at_(at) {}
    std::string operator()(int col) const {
        int k = at_[col];
        if (k < 0 || static_cast<std::size_t>(k) >= row_.fields.size()) return {};
        return row_.fields[static_cast<std::size_t>(k)];
    }
    bool Has(int col) const { return at_[col] >= 0; }

  private:
    const csv::Row& row_;
    const ColumnPlaces& at_;
};

// The name, or its parts joined when the file keeps them apart.
std::string NameOf(const RowFields& get) {
    std::string name = get(ColName);
    if (!name.empty()) return name;
    for (int part : {ColGiven, ColMiddle, ColFamily}) {
        std::string s(Trimmed(get(part)));
        if (s.empty()) continue;
        if (!name.empty()) name += ' ';
        name += s;
    }
    return name;
}

// The birthday, or Thunderbird's three columns of it.
std::string BirthdayOf(const RowFields& get) {
    std::string birthday(Trimmed(get(ColBirthday)));
    if (!birthday.empty() || !get.Has(ColBirthMonth) || !get.Has(ColBirthDay)) return birthday;
    std::string y(Trimmed(get(ColBirthYear))), m(Trimmed(get(ColBirthMonth))),
        d(Trimmed(get(ColBirthDay)));
    if (m.empty() || d.empty()) return birthday;
    auto two = [](std::string s) { return s.size() == 1 ? "0" + s : s; };
    return (y.empty() ? "--" : y + "-") + two(m) + "-" + two(d);
}

Contact ContactOfRow(const csv::Row& row, const ColumnPlaces& at) {
    const RowFields get(row, at);
    Contact c;
    c.line = row.line;
    c.name = NameOf(get);
    c.street = get(ColStreet);
    c.district = get(ColDistrict);
    c.city = get(ColCity);
    c.county = get(ColCounty);
    c.postCode = get(ColPostCode);
    c.telephone = get(ColTelephone);
    c.birthday = BirthdayOf(get);
    c.anniversary = std::string(Trimmed(get(ColAnniversary)));
    c.refCode = get(ColReference);
    c.information = get(ColNotes);
    return c;
}

}  // namespace

std::vector<Contact> ReadCsv(std::string_view text, const std::vector<std::string>& columns,
                             std::vector<std::string>* ignored) {
    std::vector<Contact> contacts;
    InputLines lines(text);
    ReadCsv(lines, columns, ignored, [&](Contact&& c) { contacts.push_back(std::move(c)); });
    return contacts;
}

void ReadCsv(InputLines& lines, const std::vector<std::string>& columns,
             std::vector<std::string>* ignored, const ContactSink& take) {
    csv::RowReader rows(lines);
    std::vector<std::string> names;
    int headerLine;
    if (!ReadColumnNames(rows, columns, names, headerLine)) return;
    std::vector<bool> taken;
    const ColumnPlaces at = MatchColumns(names, taken);
    RequireKnownColumn(at, headerLine, !columns.empty());
    if (ignored) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (!taken[k] && !Trimmed(names[k]).empty()) ignored->push_back(names[k]);
        }
    }
    csv::Row row;
    while (rows.Next(row)) {
        if (row.fields.size() == 1 && row.fields[0].empty()) continue;  // a blank line
        RequireRowWidth(row, names.size(), !columns.empty());
        take(ContactOfRow(row, at));
    }
}

std::string WriteCsv(const std::vector<Contact>& contacts) {
    std::string out;
    out.reserve(contacts.size() * 200 + 100);
    for (std::size_t k = 0; k < CsvHeader.size(); ++k) {
        if (k) out += ',';
        out += csv::Quote(CsvHeader[k]);
    }
    out += "\r\n";
    for (const Contact& c : contacts) {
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
