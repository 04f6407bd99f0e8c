/*
 * Reads rows of delimited text into Contacts and writes Contacts back as comma-separated text.
 * ReadCsv sniffs the delimiter, takes the column names from the first row or from its caller, and
 * has LayoutOf work out once which columns hold what. A RowReader then gives one row at a time,
 * and a RowPlacer moves its values into a Contact, noting the columns it used so that the others
 * go on as unplaced. Input that does not hold together as a table throws InputError with a line
 * number. WriteCsv surveys the contacts before writing its header, because kept e-mail addresses
 * and telephones add columns.
 */
#include "exchange/csv.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <map>

#include "exchange/input_text.h"
#include "exchange/kept_lines.h"

namespace exchange {

// Taken from RecordFields, whose order ContactFields shares, so these names stand over the values
// that WriteCsv writes. The list is built when the program starts, so the initializer of a global
// in another source file must not count on it.
const std::vector<std::string> CsvHeader = [] {
    std::vector<std::string> header;
    for (const velt::RecordField& field : velt::RecordFields) header.emplace_back(field.csvName);
    return header;
}();

namespace csv {

namespace {

// The quoted field that begins at line[i], the quote included; lines that
// it spans are taken from lines, each break as "\n". i ends past its
// closing quote.
void ReadQuoted(InputLines& lines, std::string_view& line, std::size_t& i, std::string& field,
                std::size_t& rowBytes) {
    // Remembered because the errors below name the line where the quote was opened; the place
    // where the reading gave up may be far from the mistake.
    const int opened = lines.Number();
    ++i;
    while (true) {
        // Reaching the end of a line inside the quotes means that the field goes on. This also
        // holds for an empty line, which therefore stays in the field as a line break.
        if (i >= line.size()) {
            if (!lines.Next(line)) {
                throw InputError{opened,
                                 "the quoted field begun on this line never ends (an "
                                 "unbalanced quote)"};
            }
            // The count covers the whole row and not just this field, with one byte added for the
            // line break. The limit stops a forgotten closing quote from drawing the rest of a
            // large file into one field.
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
        // Without a quote in the line, quote - i is a huge count and substr takes all that is
        // left; the next turn then fetches another line.
        field.append(line.substr(i, quote - i));
        if (quote == std::string_view::npos) {
            i = line.size();
            continue;
        }
        i = quote + 1;
        // A doubled quote stands for one quote and the field goes on. For the line "x""y",z the
        // parts x, a quote and y are joined, and i ends at 6, on the comma.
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
    // Taken now, because a quoted field may move the reader on to later lines while the row
    // belongs to the line it began on.
    row.line = lines_.Number();
    // The fields of the row before are written over, so that their buffers
    // serve again instead of a string being made for every field of every row.
    std::size_t count = 0;
    std::size_t rowBytes = line.size();
    std::size_t i = 0;
    while (true) {
        // Grows only when this row has more fields than the vector still holds from earlier rows.
        if (count == row.fields.size()) row.fields.emplace_back();
        std::string& field = row.fields[count++];
        field.clear();
        // A quote opens a quoted field only as the first character; further in, it is ordinary
        // text, so 5" pipe is read as it stands.
        if (i < line.size() && line[i] == '"') {
            ReadQuoted(lines_, line, i, field, rowBytes);
            // ReadQuoted stops just past the closing quote, where only a delimiter or the end of
            // the line may follow. The error names the current line, which for a field of several
            // lines is the one where it closed.
            if (i < line.size() && line[i] != delimiter_) {
                throw InputError{lines_.Number(),
                                 "a quote inside a quoted field must be doubled "
                                 "(\"\"), or the field is unbalanced"};
            }
        } else {
            // When no delimiter is left, find gives npos, and min turns that into the end of the
            // line.
            const std::size_t end = std::min(line.find(delimiter_, i), line.size());
            field.assign(line.substr(i, end - i));
            i = end;
        }
        // Stepping over the delimiter leads to another field even at the end of the line: "a,"
        // gives two fields, the second empty. An empty line gives one empty field.
        if (i < line.size()) {  // a delimiter
            ++i;
            continue;
        }
        // Cuts off fields left over from a longer row before this one.
        row.fields.resize(count);
        return true;
    }
}

bool RowReader::NextAfterEmptyLines(Row& row) {
    // Skipping happens only between rows. Next by itself would give an empty line as a row, and
    // ReadQuoted needs the empty lines inside its quotes.
    lines_.SkipEmptyLines();
    return Next(row);
}

std::vector<Row> ParseRows(std::string_view text) {
    std::vector<Row> rows;
    InputLines lines(text);
    RowReader reader(lines);
    // The row is copied and not moved, so that its buffers stay with the reader for the next row.
    for (Row row; reader.Next(row);) rows.push_back(row);
    return rows;
}

// Quotes only where the plain text would be misread: for a comma, a quote or either line break
// character. The text a "b" becomes "a ""b""", which ReadQuoted turns back.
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

// Brings header names to the form of the alias tables: no blanks around them and A to Z in lower
// case. Other bytes, such as those of accented letters in UTF-8, stay as they are.
std::string Lower(std::string_view text) {
    std::string s(Trimmed(text));
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

// The columns that hold one value each.
enum Single {
    // The values are indexes into Layout::singles and into the rows of SingleAliases, so a new one
    // needs its row at the same place, and SingleCount has to stay last.
    ColName,
    ColBirthday,
    ColAnniversary,
    ColReference,
    ColNotes,
    // Parts of a field when the file has no column for the whole.
    ColGiven,
    ColMiddle,
    ColFamily,
    ColBirthYear,
    ColBirthMonth,
    ColBirthDay,
    // The name of a contact that has none.
    ColOrganisation,
    ColFileAs,
    SingleCount
};

// The names each column goes by, best first: ours, then those of abook,
// Thunderbird, Google, Outlook and the like. Compared without regard to case.
const std::array<std::vector<std::string_view>, SingleCount>& SingleAliases() {
    // The rows follow the order of Single. Names must be in lower case here, because they are
    // compared with what Lower made of the header.
    static const std::array<std::vector<std::string_view>, SingleCount> aliases = {{
        {"name", "full name", "display name", "formatted name", "fn"},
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
        {"organization", "organisation", "company", "organization 1 - name", "organization name"},
        {"file as"},
    }};
    return aliases;
}

// The parts of an address, in the order of the Contact.
enum Part {
    // These index the lists in NamedAddresses, the parts of Layout::Address and the parts list in
    // FindNumbered, so the three must keep this order.
    PartStreet,
    PartDistrict,
    PartCity,
    PartCounty,
    PartPostCode,
    PartFormatted,
    PartCount
};

// The columns of one address: our own plain names, a home, a work and an
// other set (Thunderbird, Outlook), or Google's numbered ones.
struct AddressColumns {
    std::array<std::vector<std::string_view>, PartCount> names;
    std::string_view use;  // words for AddUseWords
};

const std::vector<AddressColumns>& NamedAddresses() {
    // The plain set carries "pref", which ranks it 12 and puts it before home at 1010, work at
    // 1011 and the other set at 1012. A set's last list is empty because only the numbered columns
    // have a formatted address.
    static const std::vector<AddressColumns> sets = {
        {{{{"street", "address", "street address", "address line 1", "address1"},
           {"district", "address2", "address 2", "address line 2", "extended address",
            "neighborhood"},
           {"city", "town", "locality"},
           {"county", "region", "state", "province", "state/province"},
           {"post code", "postcode", "postal code", "zip", "zip code", "zipcode"},
           {}}},
         "pref"},
        {{{{"home address", "home street", "home address 1"},
           {"home address 2", "home street 2"},
           {"home city"},
           {"home state", "home county", "home region"},
           {"home zipcode", "home zip", "home postal code"},
           {}}},
         "home"},
        {{{{"work address", "business street", "work address 1"},
           {"work address 2", "business street 2"},
           {"work city", "business city"},
           {"work state", "business state", "work county", "work region"},
           {"work zipcode", "work zip", "business postal code", "work postal code"},
           {}}},
         "work"},
        {{{{"other street", "other address"},
           {"other street 2", "other address 2"},
           {"other city"},
           {"other state"},
           {"other postal code", "other zipcode"},
           {}}},
         ""},
    };
    return sets;
}

// The telephone columns and what each is for; Google's "Phone n - Value"
// says it in its "Phone n - Type".
const std::vector<std::string_view>& PhoneNames() {
    // The order does not matter here, since the list is only searched for membership. The words of
    // the name itself tell the use: "home fax" sets home and fax, "primary phone" a preference.
    static const std::vector<std::string_view> names = {"telephone",
                                                        "phone",
                                                        "tel",
                                                        "primary phone",
                                                        "mobile phone",
                                                        "mobile number",
                                                        "mobile",
                                                        "cell phone",
                                                        "home phone",
                                                        "home phone 2",
                                                        "work phone",
                                                        "business phone",
                                                        "business phone 2",
                                                        "company main phone",
                                                        "other phone",
                                                        "car phone",
                                                        "fax number",
                                                        "fax",
                                                        "home fax",
                                                        "business fax",
                                                        "other fax",
                                                        "pager number",
                                                        "pager"};
    return names;
}

// "Phone 2 - Value" gives 2 and "value" for the stem "phone".
bool Numbered(std::string_view lower, std::string_view stem, int& n, std::string& rest) {
    // For "phone 2 - value" the blank is at 5 and the digit at 6, and the rest starts at 10, past
    // " - ". A plain "address 2" fails at the " - " and is left for the named sets. After a false
    // result n and rest mean nothing.
    if (lower.substr(0, stem.size()) != stem) return false;
    std::size_t i = stem.size();
    if (i >= lower.size() || lower[i] != ' ') return false;
    n = 0;
    std::size_t digits = ++i;
    for (; i < lower.size() && lower[i] >= '0' && lower[i] <= '9'; ++i) {
        const int digit = lower[i] - '0';
        // Tested before multiplying, as n * 10 + digit could overflow an int. A number that large
        // makes the name an unknown column instead of an error.
        if (n > (std::numeric_limits<int>::max() - digit) / 10) return false;  // no such column
        n = n * 10 + digit;
    }
    if (i == digits || lower.substr(i, 3) != " - ") return false;
    rest = std::string(lower.substr(i + 3));
    return true;
}

int IndexOf(const std::vector<std::string_view>& names, std::string_view name) {
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == name) return static_cast<int>(k);
    }
    return -1;
}

// Where a file keeps what, found once from its header.
struct Layout {
    std::array<std::vector<std::size_t>, SingleCount> singles;  // in the order of the aliases
    struct Phone {
        std::size_t column;
        Use use;        // what its name says
        // -1 stands for a missing column here and in the members below; RowPlacer::Field gives an
        // empty text for it.
        int type = -1;  // the column that says what it is for, row by row
    };
    std::vector<Phone> phones;
    struct Address {
        std::array<int, PartCount> parts{-1, -1, -1, -1, -1, -1};
        Use use;
        int type = -1;
    };
    std::vector<Address> addresses;
    struct Event {
        int type = -1, value = -1;
    };
    std::vector<Event> events;
    std::vector<bool> labels;  // the type columns: they only say what another holds
    bool outlook = false;      // dates M/D/YYYY
    // Tells whether a row could fill anything at all; ReadCsv refuses the file otherwise. Columns
    // that would only be handed on, such as e-mail addresses, do not count.
    bool Knows() const {
        for (const auto& s : singles) {
            if (!s.empty()) return true;
        }
        return !phones.empty() || !addresses.empty() || !events.empty();
    }
};

void FindSingles(const std::vector<std::string>& lower, Layout& layout) {
    // The aliases are the outer loop, so a better name comes first wherever its column stands: for
    // the header Note,Notes the list is column 1, then column 0. RowPlacer::Single relies on this
    // order.
    for (std::size_t col = 0; col < SingleCount; ++col) {
        for (std::string_view alias : SingleAliases()[col]) {
            for (std::size_t k = 0; k < lower.size(); ++k) {
                if (lower[k] == alias) layout.singles[col].push_back(k);
            }
        }
    }
}

void FindNamedAddresses(const std::vector<std::string>& lower, Layout& layout) {
    for (const AddressColumns& set : NamedAddresses()) {
        Layout::Address a;
        a.parts.fill(-1);
        AddUseWords(a.use, set.use);
        bool any = false;
        for (std::size_t part = 0; part < PartCount; ++part) {
            // The leftmost column that fits any name of the part wins. A second one, say "zip"
            // beside "postcode", stays out of the set, and its values are handed on as unplaced.
            for (std::size_t k = 0; k < lower.size() && a.parts[part] < 0; ++k) {
                if (IndexOf(set.names[part], lower[k]) >= 0) a.parts[part] = static_cast<int>(k);
            }
            any = any || a.parts[part] >= 0;
        }
        if (any) layout.addresses.push_back(a);
    }
}

// Google's numbered columns: "Phone 1 - Type", "Address 2 - City", "Event 1 - Value".
void FindNumbered(const std::vector<std::string>& lower, Layout& layout) {
    // In the order of Part, because the index found here is used directly as the part.
    static const std::vector<std::string_view> parts = {"street", "extended address", "city",
                                                        "region", "postal code",      "formatted"};
    // Keyed by the column's number, so that type and value find each other in whatever order the
    // header has them. Walking the maps then gives rising numbers, and the lower number wins a tie
    // in rank.
    std::map<int, Layout::Address> addresses;
    std::map<int, Layout::Event> events;
    std::map<int, Layout::Event> phones;
    for (std::size_t k = 0; k < lower.size(); ++k) {
        int n;
        std::string rest;
        const int col = static_cast<int>(k);
        if (Numbered(lower[k], "phone", n, rest)) {
            if (rest == "type") phones[n].type = col;
            if (rest == "value") phones[n].value = col;
        } else if (Numbered(lower[k], "address", n, rest)) {
            Layout::Address& a = addresses.try_emplace(n).first->second;
            if (rest == "type") a.type = col;
            if (int part = IndexOf(parts, rest); part >= 0) {
                a.parts[static_cast<std::size_t>(part)] = col;
            }
        } else if (Numbered(lower[k], "event", n, rest)) {
            if (rest == "type") events[n].type = col;
            if (rest == "value") events[n].value = col;
        }
    }
    // A type without its value column has nothing to offer and is dropped. The name gives no use
    // of its own; PlaceTelephone reads it from the type column in each row.
    for (const auto& [n, p] : phones) {
        if (p.value >= 0) layout.phones.push_back({static_cast<std::size_t>(p.value), {}, p.type});
    }
    // An address with no more than a type column gets in as well; PlaceAddress passes over it
    // because its parts are empty.
    for (const auto& [n, a] : addresses) layout.addresses.push_back(a);
    for (const auto& [n, e] : events) {
        if (e.value >= 0) layout.events.push_back(e);
    }
}

Layout LayoutOf(const std::vector<std::string>& names) {
    std::vector<std::string> lower;
    for (const std::string& name : names) lower.push_back(Lower(name));
    Layout layout;
    FindSingles(lower, layout);
    // Runs before the named columns are added, so on equal rank a numbered telephone or address is
    // chosen before a named one.
    FindNumbered(lower, layout);
    FindNamedAddresses(lower, layout);
    for (std::size_t k = 0; k < lower.size(); ++k) {
        if (IndexOf(PhoneNames(), lower[k]) >= 0) {
            Use use;
            AddUseWords(use, lower[k]);
            layout.phones.push_back({k, use, -1});
        }
        // Outlook's own spellings.
        if (lower[k] == "e-mail address" || lower[k] == "business street") layout.outlook = true;
    }
    layout.labels.assign(names.size(), false);
    // Google's "E-mail 1 - Type", "Website 2 - Type" and the like say what
    // the value beside them is.
    for (std::size_t k = 0; k < lower.size(); ++k) {
        // The name must end in " - type", seven characters, with a digit just before it: "e-mail 1
        // - type" is a label, "account - type" is not.
        const std::size_t dash = lower[k].rfind(" - type");
        if (dash != std::string::npos && dash + 7 == lower[k].size() && dash > 0 &&
            lower[k][dash - 1] >= '0' && lower[k][dash - 1] <= '9') {
            layout.labels[k] = true;
        }
    }
    for (const auto& p : layout.phones) {
        if (p.type >= 0) layout.labels[static_cast<std::size_t>(p.type)] = true;
    }
    for (const auto& a : layout.addresses) {
        if (a.type >= 0) layout.labels[static_cast<std::size_t>(a.type)] = true;
    }
    for (const auto& e : layout.events) {
        if (e.type >= 0) layout.labels[static_cast<std::size_t>(e.type)] = true;
    }
    return layout;
}

// One row as it is placed: which of its fields a field of the Contact took.
class RowPlacer {
  public:
    // Keeps references to the layout, the names and the row, so all three must outlive the placer.
    // One placer serves one row, since the marks in used_ and silent_ are about that row.
    RowPlacer(const Layout& layout, const std::vector<std::string>& names, const csv::Row& row)
        : layout_(layout),
          names_(names),
          row_(row),
          used_(row.fields.size(), false),
          silent_(names.size(), false) {}

    // HandOnTheRest has to come last: it hands on whatever the steps before it have not marked in
    // used_, silent_ or formatted_.
    Contact Place() {
        Contact c;
        c.line = row_.line;
        PlaceName(c);
        PlaceTelephone(c);
        PlaceAddress(c);
        PlaceDates(c);
        c.refCode = Single(ColReference);
        c.information = Single(ColNotes);
        HandOnTheRest(c);
        return c;
    }

  private:
    std::string Field(int k) const {
        // Covers both a column the file lacks, -1, and a row shorter than the header, whose
        // missing fields count as empty.
        if (k < 0 || static_cast<std::size_t>(k) >= row_.fields.size()) return {};
        return row_.fields[static_cast<std::size_t>(k)];
    }
    std::string Take(int k) {
        std::string value = Field(k);
        // A value that is not empty proves that k is a valid index, so used_ needs no check of its
        // own.
        if (!value.empty()) used_[static_cast<std::size_t>(k)] = true;
        return value;
    }
    // The first non-empty column of the field's aliases.
    std::string Single(int col) {
        for (std::size_t k : layout_.singles[static_cast<std::size_t>(col)]) {
            // Stops at the first alias with text. If "notes" and "comment" are both filled, the
            // first becomes the information and the second stays unused and is handed on.
            if (!Trimmed(Field(static_cast<int>(k))).empty()) return Take(static_cast<int>(k));
        }
        return {};
    }

    void PlaceName(Contact& c) {
        c.name = Single(ColName);
        // The parts of a name that a column gives whole say it again.
        if (!c.name.empty()) {
            // Marked silent before any part is looked at, so the parts are still handed on but
            // need no line in the report.
            for (int part : {ColGiven, ColMiddle, ColFamily}) {
                for (std::size_t k : layout_.singles[static_cast<std::size_t>(part)]) {
                    silent_[k] = true;
                }
            }
        }
        for (int part : {ColGiven, ColMiddle, ColFamily}) {
            // Looks at the name only on the first turn, when it can come only from a whole-name
            // column. Later it may hold the given name, to which the others are added: "Ann" and
            // "Lee" give "Ann Lee".
            if (!c.name.empty() && part == ColGiven) break;
            std::string s(Trimmed(Single(part)));
            if (s.empty()) continue;
            if (!c.name.empty()) c.name += ' ';
            c.name += s;
        }
        // Tried one after the other and only while the name is empty; an organisation beside a
        // real name stays unused and is handed on.
        if (c.name.empty()) c.name = Single(ColOrganisation);
        if (c.name.empty()) c.name = Single(ColFileAs);
    }

    // Of every number in the telephone columns (Google's " ::: " keeps
    // several in one), the one TelephoneRank chooses.
    void PlaceTelephone(Contact& c) {
        int best = -1, bestRank = 0;
        std::size_t bestPhone = 0;
        for (std::size_t i = 0; i < layout_.phones.size(); ++i) {
            const Layout::Phone& phone = layout_.phones[i];
            if (Trimmed(Field(static_cast<int>(phone.column))).empty()) continue;
            Use use = phone.use;
            if (phone.type >= 0) AddUseWords(use, Field(phone.type));
            const int rank = TelephoneRank(use);
            // Only a strictly lower rank replaces the choice, so the first of equal telephones
            // stays. Empty columns were passed over above and cannot win by their type.
            if (best < 0 || rank < bestRank) {
                best = static_cast<int>(phone.column);
                bestRank = rank;
                bestPhone = i;
            }
        }
        if (best < 0) return;
        const std::string all = Take(best);
        // Taking the type marks it as used, as it has done its work in the choice.
        if (layout_.phones[bestPhone].type >= 0) Take(layout_.phones[bestPhone].type);
        // From "111 ::: 222 ::: 333" the telephone is "111", and "222 ::: 333" is handed on under
        // the column's name; the 5 is the length of the separator. Without one, substr takes the
        // whole text.
        const std::size_t more = all.find(" ::: ");
        c.telephone = std::string(Trimmed(all.substr(0, more)));
        if (more != std::string::npos) {
            c.unplaced.push_back({names_[static_cast<std::size_t>(best)],
                                  all.substr(more + 5),
                                  {},
                                  row_.line,
                                  false});
        }
    }

    void PlaceAddress(Contact& c) {
        const Layout::Address* best = nullptr;
        int bestRank = 0;
        for (const Layout::Address& a : layout_.addresses) {
            bool any = false;
            // A formatted address alone is enough for an address to count as filled.
            for (int k : a.parts) any = any || !Trimmed(Field(k)).empty();
            if (!any) continue;
            Use use = a.use;
            if (a.type >= 0) AddUseWords(use, Field(a.type));
            const int rank = AddressRank(use);
            if (!best || rank < bestRank) {
                best = &a;
                bestRank = rank;
            }
        }
        if (!best) return;
        // The parts come from the one chosen address and are not filled up from another, which
        // would mix two places. Other filled addresses stay unused and are handed on.
        c.street = Take(best->parts[PartStreet]);
        c.district = Take(best->parts[PartDistrict]);
        c.city = Take(best->parts[PartCity]);
        c.county = Take(best->parts[PartCounty]);
        c.postCode = Take(best->parts[PartPostCode]);
        if (best->type >= 0) Take(best->type);
        // Google's formatted address repeats the parts; it is the street
        // only when there are none.
        const bool parts = !(c.street.empty() && c.district.empty() && c.city.empty() &&
                             c.county.empty() && c.postCode.empty());
        if (!parts) c.street = Take(best->parts[PartFormatted]);
        // Kept for HandOnTheRest, which hands this column on silently when the parts were used in
        // its place.
        formatted_ = best->parts[PartFormatted];
    }

    void PlaceDates(Contact& c) {
        c.birthday = OutlookDate(std::string(Trimmed(Single(ColBirthday))));
        // Also reached when the birthday column held Outlook's sign for no date, which OutlookDate
        // turns into an empty text.
        if (c.birthday.empty()) c.birthday = ThreeColumnBirthday();
        c.anniversary = OutlookDate(std::string(Trimmed(Single(ColAnniversary))));
        for (const Layout::Event& e : layout_.events) {
            if (!c.anniversary.empty()) break;
            // Takes the first event that has both the type and a value. Events of another type are
            // not touched, so their values are handed on.
            if (!SameLetters(Trimmed(Field(e.type)), "anniversary") ||
                Trimmed(Field(e.value)).empty()) {
                continue;
            }
            c.anniversary = std::string(Trimmed(Take(e.value)));
            Take(e.type);
        }
    }

    // Thunderbird keeps the birthday in three columns.
    std::string ThreeColumnBirthday() {
        if (layout_.singles[ColBirthMonth].empty() || layout_.singles[ColBirthDay].empty()) {
            return {};
        }
        const int mk = static_cast<int>(layout_.singles[ColBirthMonth][0]);
        const int dk = static_cast<int>(layout_.singles[ColBirthDay][0]);
        std::string m(Trimmed(Field(mk))), d(Trimmed(Field(dk)));
        // Checked before anything is taken: with only a month or only a day there is no date, and
        // the filled column is still handed on.
        if (m.empty() || d.empty()) return {};
        std::string y(Trimmed(Single(ColBirthYear)));
        Take(mk);
        Take(dk);
        // ParseDate wants exactly two digits, so 1996, 4 and 5 become "1996-04-05", and without
        // the year "--04-05". A month written as a word passes unchanged, and StoreDate reports
        // it.
        auto two = [](std::string s) { return s.size() == 1 ? "0" + s : s; };
        return (y.empty() ? "--" : y + "-") + two(m) + "-" + two(d);
    }

    // Outlook writes M/D/YYYY, and 0/0/00 for none.
    std::string OutlookDate(std::string text) const {
        if (!layout_.outlook) return text;
        // Reads three numbers of at most four digits into part. Any other character, a fifth digit
        // or an empty number returns the text as it came, so a date already in ISO form gets
        // through.
        int part[3] = {0, 0, 0}, n = 0, digits = 0;
        for (char ch : text) {
            if (ch == '/' && n < 2 && digits > 0) {
                ++n;
                digits = 0;
            } else if (ch >= '0' && ch <= '9' && digits < 4) {
                part[n] = part[n] * 10 + (ch - '0');
                ++digits;
            } else {
                return text;
            }
        }
        if (n != 2 || digits == 0) return text;
        // Month and day both 0 mean no date. The column was already taken, so nothing is reported
        // for it.
        if (part[0] == 0 && part[1] == 0) return {};
        char iso[16];
        // "4/15/1996" becomes "1996-04-15". The parts are not checked as a day here; ParseDate
        // does that on import. With four digits at most in each, the text and its ending zero fit
        // the 16 bytes.
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", part[2], part[0], part[1]);
        return iso;
    }

    // Every field of the row that no field took; a type column or Google's
    // formatted address said already by what they go with.
    void HandOnTheRest(Contact& c) {
        // Goes in the order of the columns. A silent value is handed on too, with its flag set, so
        // what is left out of the report is not lost to the import.
        for (std::size_t k = 0; k < row_.fields.size() && k < names_.size(); ++k) {
            if (used_[k] || Trimmed(row_.fields[k]).empty()) continue;
            const bool silent =
                layout_.labels[k] || silent_[k] || static_cast<int>(k) == formatted_;
            c.unplaced.push_back({names_[k], row_.fields[k], {}, row_.line, silent});
        }
    }

    const Layout& layout_;
    const std::vector<std::string>& names_;
    const csv::Row& row_;
    std::vector<bool> used_;
    // Columns whose content another column already gave, one entry for each header name.
    std::vector<bool> silent_;
    int formatted_ = -1;
};

constexpr std::size_t MaxColumns = 1000;

// The delimiter of a file: the one of comma, semicolon and tab that its
// first row holds most of outside quotes; a comma when none.
char SniffDelimiter(std::string_view start) {
    std::size_t counts[3] = {0, 0, 0};
    bool quoted = false;
    for (char ch : start) {
        // A doubled quote flips the state twice and so changes nothing. Delimiters and line breaks
        // inside quotes are not counted.
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        if (ch == '\n' || ch == '\r') {
            // The count ends with the first line that has a delimiter; lines before it without
            // one, such as empty lines, are passed over.
            if (counts[0] + counts[1] + counts[2] > 0) break;
            continue;
        }
        if (ch == ',') ++counts[0];
        if (ch == ';') ++counts[1];
        if (ch == '\t') ++counts[2];
    }
    // A comma wins any tie, and a semicolon wins against a tab. For the row Name;"Street, No";City
    // the counts are 0, 2 and 0, which gives the semicolon.
    if (counts[1] > counts[0] && counts[1] >= counts[2]) return ';';
    if (counts[2] > counts[0] && counts[2] > counts[1]) return '\t';
    return ',';
}

}  // namespace

std::vector<Contact> ReadCsv(std::string_view text, const std::vector<std::string>& columns) {
    std::vector<Contact> contacts;
    InputLines lines(text);
    // An InputError passes through to the caller, and the contacts collected so far are lost with
    // it.
    ReadCsv(lines, columns, [&](Contact&& c) { contacts.push_back(std::move(c)); });
    return contacts;
}

void ReadCsv(InputLines& lines, const std::vector<std::string>& columns, const ContactSink& take) {
    // Sniffed from the start of the text before any row is read, as the reader needs its delimiter
    // from the first row on.
    csv::RowReader rows(lines, SniffDelimiter(lines.Start()));
    csv::Row row;
    std::vector<std::string> names;
    int headerLine = 1;
    // Names given by the caller replace the header, so the first row of the file is then read as
    // data.
    if (!columns.empty()) {
        names = columns;
    } else {
        // Passes over leading rows that hold nothing but blanks. A file with no other row ends
        // here without contacts and without an error.
        do {
            if (!rows.NextAfterEmptyLines(row)) return;
        } while (row.fields.size() == 1 && Trimmed(row.fields[0]).empty());
        names = row.fields;
        headerLine = row.line;
    }
    // Each row hands on what no field takes, a value a column.
    if (names.size() > MaxColumns) {
        throw InputError{headerLine, "the header names more than " + std::to_string(MaxColumns) +
                                         " columns, more than any address book writes"};
    }
    const Layout layout = LayoutOf(names);
    if (!layout.Knows()) {
        throw InputError{headerLine, columns.empty()
                                         ? "the first row names no column this program knows "
                                           "(Name, Street, City, ...); a file without a header "
                                           "row needs --columns"
                                         : "--columns names no column this program knows"};
    }
    while (rows.NextAfterEmptyLines(row)) {
        // A shorter row is accepted and its missing fields are empty. A longer one has values
        // without a column name, which usually means that later fields have shifted, so the
        // reading stops.
        if (row.fields.size() > names.size()) {
            throw InputError{row.line, std::to_string(row.fields.size()) + " fields where the " +
                                           (columns.empty() ? "header names " : "columns are ") +
                                           std::to_string(names.size()) +
                                           " (a delimiter in a field that is not quoted?)"};
        }
        // A contact is passed on as soon as its row is placed, so take has already had the earlier
        // ones when a later row throws.
        take(RowPlacer(layout, names, row).Place());
    }
}

namespace {

// The kept e-mail addresses and telephones of each contact, and the most
// that one contact has of each: the columns after the fields'.
struct KeptColumns {
    // One entry for each contact, in the order given, so PutRow finds them by the row's index.
    std::vector<std::vector<std::string>> emails, phones;
    std::size_t mostEmails = 0, mostPhones = 0;

    explicit KeptColumns(const std::vector<Contact>& contacts) {
        for (const Contact& c : contacts) {
            emails.push_back(Values(c.kept, "EMAIL"));
            phones.push_back(Values(c.kept, "TEL"));
            mostEmails = std::max(mostEmails, emails.back().size());
            mostPhones = std::max(mostPhones, phones.back().size());
        }
    }
    static std::vector<std::string> Values(std::string_view kept, std::string_view property) {
        std::vector<std::string> values;
        for (KeptValue& v : KeptValues(kept, property)) values.push_back(std::move(v.value));
        return values;
    }
    // "E-mail 1"...; the telephone field is the first phone, so "Phone 2"...
    void PutHeader(std::string& out) const {
        for (std::size_t i = 1; i <= mostEmails; ++i) out += ",E-mail " + std::to_string(i);
        // Two kept telephones at most give "Phone 2" and "Phone 3", hence the end at mostPhones +
        // 1.
        for (std::size_t i = 2; i <= mostPhones + 1; ++i) out += ",Phone " + std::to_string(i);
    }
    void PutRow(std::string& out, std::size_t row) const {
        Put(out, emails[row], mostEmails);
        Put(out, phones[row], mostPhones);
    }
    static void Put(std::string& out, const std::vector<std::string>& values, std::size_t most) {
        // Runs to the most that any contact has and leaves the missing places empty, so each row
        // has as many columns as the header.
        for (std::size_t i = 0; i < most; ++i) {
            out += ',';
            if (i < values.size()) out += csv::Quote(values[i]);
        }
    }
};

}  // namespace

std::string WriteCsv(const std::vector<Contact>& contacts) {
    // Has to come before the header, whose number of columns depends on the fullest contact.
    const KeptColumns kept(contacts);
    std::string out;
    // A guess at 200 bytes a contact that spares repeated growing; longer texts still fit.
    out.reserve(contacts.size() * 200 + 100);
    for (std::size_t k = 0; k < CsvHeader.size(); ++k) {
        if (k) out += ',';
        out += csv::Quote(CsvHeader[k]);
    }
    kept.PutHeader(out);
    out += "\r\n";
    for (std::size_t row = 0; row < contacts.size(); ++row) {
        const Contact& c = contacts[row];
        for (const ContactField& field : ContactFields) {
            // Puts a comma before each field but the first. ContactFields has the order of
            // RecordFields, so the values fall under the names from CsvHeader.
            if (field.id != ContactFields.front().id) out += ',';
            out += csv::Quote(c.*field.member);
        }
        kept.PutRow(out, row);
        out += "\r\n";
    }
    return out;
}

}  // namespace exchange
