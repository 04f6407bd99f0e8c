/*
 * Carries an address between a database record and a Contact of UTF-8 texts, walking the parallel
 * tables RecordFields and ContactFields. On the way in, a field goes by its kind to StoreField,
 * StoreDate or StoreRefCode, which keep what fits and append a sentence to changes for what did
 * not; a stored name is then checked for the deleted mark. RecordOfContact does this first and
 * then hands the filled record to KeepUnplaced. The date functions share CalendarDate, where year
 * 0 stands for a day without a year. The ranks let a reader choose one telephone or address among
 * several.
 */
#include "exchange/contact.h"

#include "exchange/kept_lines.h"

#include <algorithm>
#include <cstdio>

#include "exchange/code_page.h"
#include "exchange/input_text.h"
#include "model/database_files.h"
#include "values/dates.h"
#include "values/text.h"
#include "values/utf8.h"

namespace exchange {
namespace {

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The table gives February 29 days so that 29 February passes when the year is 0; the last test
// then refuses it for a known year that is no leap year, such as 2023. The month is checked before
// it serves as an index.
bool DayExists(const CalendarDate& d) {
    static constexpr int Length[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > Length[d.month - 1]) return false;
    return !(d.month == 2 && d.day == 29 && d.year != 0 && !IsLeap(d.year));
}

// Reads exactly n digits at text[pos].
bool Digits(std::string_view text, std::size_t& pos, std::size_t n, int& value) {
    // On failure pos stays where it was, though value may already hold some digits. The callers
    // ask for at most four digits, so value cannot overflow.
    if (pos + n > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += n;
    return true;
}

// The years that the database's two-digit column gives back as they were.
bool YearFits(int year) {
    // DateOfNumber reads 78 to 99 as 19xx and lower pairs as 20xx, so 1977 would come back as 2077
    // and 2078 as 1978. The year 2000, whose pair is "00", is refused too.
    return (year >= 1978 && year <= 1999) || (year >= 2001 && year <= 2077);
}

// One text into its field: code page 437 and the field's width, with a line
// in changes for what was replaced or cut.
void StoreField(const velt::RecordField& field, velt::AddressRecord& r, std::string_view label,
                std::string_view utf8, std::vector<std::string>& changes) {
    const std::size_t width = field.width;
    // Printable ASCII is itself in the code page: plain text that fits goes in as it is.
    if (utf8.size() <= width && values::PastPrintableAscii(utf8, 0) == utf8.size()) {
        return field.storeText(r, utf8);
    }
    Conversion c = Utf8ToCp437(utf8);
    if (!c.lacking.empty()) {
        changes.push_back(std::string(label) + " " + QuotedValue(utf8) +
                          ": the database's code page 437 cannot hold " + c.lacking +
                          ", written as \"?\"");
    } else if (c.lineBreaks) {
        changes.push_back(std::string(label) + " " + QuotedValue(utf8) +
                          ": its line breaks and tabs became blanks");
    }
    // The width counts code page bytes, one to a character, so a converted text is measured here:
    // "é" takes two bytes in UTF-8 but one in the column.
    if (c.text.size() > width) {
        // With width 5, "ABCD EF" keeps "ABCD" once its end blank is dropped, and " EF" is
        // reported lost. The kept part begins the whole one, so its length is a valid place to
        // split.
        std::string kept = Cp437FieldToUtf8(std::string_view(c.text).substr(0, width));
        std::string whole = Cp437FieldToUtf8(c.text);
        // The blanks that Cp437FieldToUtf8 drops at the end of the kept part
        // still count as cut characters.
        changes.push_back(std::string(label) + " cut to " + std::to_string(width) +
                          " characters: " + QuotedValue(whole) + " lost " +
                          QuotedValue(std::string_view(whole).substr(kept.size())));
        c.text.resize(width);
    }
    field.storeText(r, c.text);
}

// Gives 0, the number of an empty date, for an empty or unreadable text, and reports only the
// unreadable one. A year outside YearFits costs the year alone: 1965-03-02 is stored as 2 March
// without a year.
values::DateNumber StoreDate(std::string_view label, std::string_view text,
                             std::vector<std::string>& changes) {
    if (text.empty()) return 0;
    CalendarDate d;
    if (!ParseDate(text, d)) {
        changes.push_back(std::string(label) + " " + QuotedValue(text) +
                          " is no date (YYYY-MM-DD or --MM-DD); left empty");
        return 0;
    }
    if (d.year != 0 && !YearFits(d.year)) {
        changes.push_back(std::string(label) + " " + QuotedValue(text) +
                          ": the database holds only the years 1978-1999 and 2001-2077; kept "
                          "as " +
                          FormatDate({0, d.month, d.day}, true) + " without the year");
        d.year = 0;
    }
    // The column's text, "DD/MM/YY" or "DD/MM/  ".
    char column[9] = "  /  /  ";
    const auto put = [&](std::size_t at, int two) {
        column[at] = static_cast<char>('0' + two / 10);
        column[at + 1] = static_cast<char>('0' + two % 10);
    };
    // 1996-04-15 fills the column as "15/04/96"; "--04-15" leaves the last two places blank, which
    // marks the missing year.
    put(0, d.day);
    put(3, d.month);
    if (d.year != 0) put(6, d.year % 100);
    return values::DateToNumber(column, values::DDMMYY);
}

// Blanks around the number are ignored, and an empty text is 0 without a report. A sign, a point
// or an inner blank makes it no number, while "1200" is a number and is lowered to 999.
std::uint16_t StoreRefCode(std::string_view label, std::string_view text,
                           std::vector<std::string>& changes) {
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
    if (digits.empty()) return 0;
    unsigned long value = 0;
    // Nine digits at most keep value below 1,000,000,000, which fits the 32 bits that unsigned
    // long has at least. Leading zeros count towards the nine.
    bool number = digits.size() <= 9;
    for (char c : digits) {
        if (c < '0' || c > '9') number = false;
        if (number) value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!number) {
        changes.push_back(std::string(label) + " " + QuotedValue(text) +
                          " is no number from 0 to 999; left 0");
        return 0;
    }
    if (value > velt::LargestRefCodeColumn) {
        changes.push_back(std::string(label) + " " + std::string(digits) +
                          " is above 999, the largest the database holds; written as 999");
        return velt::LargestRefCodeColumn;
    }
    return static_cast<std::uint16_t>(value);
}

std::string DateText(values::DateNumber number) {
    CalendarDate d;
    return DateOfNumber(number, d) ? FormatDate(d, true) : std::string();
}

// Takes a single word as AddUseWords cuts it. Flags are set and not cleared, so the words of a
// column's name and of its type column add up.
void AddUseWord(Use& use, std::string_view w) {
    const auto is = [&](std::string_view s) { return SameLetters(w, s); };
    const auto starts = [&](std::string_view s) { return SameLetters(w.substr(0, s.size()), s); };
    // FAX is sought anywhere in the word, so "HomeFax" sets both home and fax. The sum at + 3
    // avoids subtracting from the size of a word shorter than three letters, which would wrap
    // round.
    for (std::size_t at = 0; at + 3 <= w.size(); ++at) {
        if (SameLetters(w.substr(at, 3), "FAX")) use.fax = true;
    }
    if (is("PAGER")) use.pager = true;
    if (is("CELL") || is("MOBILE") || is("IPHONE") || is("CELLULAR")) use.cell = true;
    if (is("VOICE")) use.voice = true;
    if (starts("HOME")) use.home = true;
    if (starts("WORK") || starts("BUSINESS") || starts("OFFICE")) use.work = true;
    if ((is("PREF") || is("PRIMARY") || is("*")) && use.preference == 0) use.preference = 1;
}

}  // namespace

void AddUseWords(Use& use, std::string_view words) {
    std::size_t start = 0;
    // One step past the end reads as a blank, which closes the last word. Anything but a letter or
    // a star is a break, so "_$!<Mobile>!$_" gives the one word Mobile.
    for (std::size_t i = 0; i <= words.size(); ++i) {
        const char c = i < words.size() ? words[i] : ' ';
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*';
        if (letter) continue;
        if (i > start) AddUseWord(use, words.substr(start, i - start));
        start = i + 1;
    }
}

int TelephoneRank(const Use& use) {
    const bool voice = use.voice || use.cell || !(use.fax || use.pager);
    const int kind = use.cell ? 0 : use.home ? 1 : use.work ? 2 : 3;
    // The kind adds at most 3 and the preference at most 1010, so the 10000 outweighs both. A home
    // number without preference ranks 1011, a preferred number of no kind 13, a preferred fax
    // 10013.
    return (voice ? 0 : 10000) + (use.preference ? use.preference : 101) * 10 + kind;
}

int AddressRank(const Use& use) {
    const int kind = use.home ? 0 : use.work ? 1 : 2;
    return (use.preference ? use.preference : 101) * 10 + kind;
}

namespace {

void AppendQuoted(std::string& out, std::string_view utf8) {
    const std::string_view shown = values::Utf8Prefix(utf8, QuotedLength);
    out += '"';
    out += shown;
    out += shown.size() < utf8.size() ? "...\"" : "\"";
}

}  // namespace

std::string UnplacedNote(const Unplaced& u, bool kept) {
    std::string said;
    said.reserve(u.what.size() + std::min(u.value.size(), QuotedLength * 4) + 80);
    said += u.what;
    said += ' ';
    // An empty value has two causes, told apart by line: a card's line that is still there means
    // binary data, none means a property passed over unread.
    if (!u.value.empty()) {
        AppendQuoted(said, u.value);
    } else if (!u.line.empty()) {
        said += "(binary data)";
    } else {
        said += "(too long to read)";
    }
    said += ": no field of the database holds it; ";
    said += kept ? "kept beside the record" : "not kept";
    return said;
}

std::string QuotedValue(std::string_view utf8) {
    std::string out;
    out.reserve(std::min(utf8.size(), QuotedLength * 4) + 5);
    AppendQuoted(out, utf8);
    return out;
}

bool ParseDate(std::string_view text, CalendarDate& date) {
    // Filled apart from date, which therefore stays untouched when the text is refused.
    CalendarDate d;
    std::size_t pos = 0;
    if (text.substr(0, 2) == "--") {
        pos = 2;
        if (!Digits(text, pos, 2, d.month)) return false;
        if (pos < text.size() && text[pos] == '-') ++pos;
        if (!Digits(text, pos, 2, d.day)) return false;
    } else {
        if (!Digits(text, pos, 4, d.year)) return false;
        // The first hyphen decides the form and the rest must agree with it: "1996-0415" and
        // "199604-15" are both refused.
        bool extended = pos < text.size() && text[pos] == '-';
        if (extended) ++pos;
        if (!Digits(text, pos, 2, d.month)) return false;
        if (extended) {
            if (pos >= text.size() || text[pos] != '-') return false;
            ++pos;
        }
        if (!Digits(text, pos, 2, d.day)) return false;
        // Year 0 means no year in a CalendarDate, so "0000-04-15" would otherwise pass for a day
        // without one.
        if (d.year == 0) return false;
    }
    // A time of day may follow; the day is all the database keeps.
    if (pos < text.size() && text[pos] != 'T') return false;
    if (!DayExists(d)) return false;
    date = d;
    return true;
}

namespace {

// Appends value in exactly digits decimal digits.
void AppendDigits(std::string& out, int value, int digits) {
    // The buffer sets the limit: digits may be at most 4. Filling from the right gives the leading
    // zeros, so 4 in two digits is "04".
    char text[4];
    for (int k = digits - 1; k >= 0; --k, value /= 10)
        text[k] = static_cast<char>('0' + value % 10);
    out.append(text, static_cast<std::size_t>(digits));
}

}  // namespace

std::string FormatDate(const CalendarDate& d, bool extended) {
    // Within these bounds the fixed widths of AppendDigits hold. Other values go to snprintf,
    // whose widths are minimums, so no digit is cut.
    const bool fits =
        d.year >= 0 && d.year <= 9999 && d.month >= 0 && d.month <= 99 && d.day >= 0 && d.day <= 99;
    if (fits) {
        std::string text(d.year == 0 ? "--" : "");
        if (d.year != 0) AppendDigits(text, d.year, 4);
        if (extended && d.year != 0) text += '-';
        AppendDigits(text, d.month, 2);
        if (extended) text += '-';
        AppendDigits(text, d.day, 2);
        return text;
    }
    char text[40];
    if (d.year == 0) {
        std::snprintf(text, sizeof text, extended ? "--%02d-%02d" : "--%02d%02d", d.month, d.day);
    } else {
        std::snprintf(text, sizeof text, extended ? "%04d-%02d-%02d" : "%04d%02d%02d", d.year,
                      d.month, d.day);
    }
    return text;
}

bool DateOfNumber(values::DateNumber number, CalendarDate& date) {
    if (number == 0) return false;
    // The text the data file holds, "DD/MM/YY" or "DD/MM/  ", read back with
    // the rule of the two-digit years.
    std::string text = values::NumberToDate(number, values::DDMMYY);
    auto pair = [&](std::size_t at) {
        int v = 0;
        for (std::size_t i = at; i < at + 2 && i < text.size(); ++i) {
            if (text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    date.day = pair(0);
    date.month = pair(3);
    // Numbers up to 366 are the days without a year. Larger ones have a year pair in the text,
    // where 96 gives 1996 and 05 gives 2005.
    if (number <= 366) {
        date.year = 0;
    } else {
        int yy = pair(6);
        date.year = yy >= 78 ? 1900 + yy : 2000 + yy;
    }
    return true;
}

void Contact::Clear() {
    // The texts are reached through the table, so a new text field needs only its entry there; the
    // members below are in no table and have to be named.
    for (const ContactField& field : ContactFields) (this->*field.member).clear();
    line = 0;
    unplaced.clear();
    uid.clear();
    kept.clear();
}

Contact ContactOfRecord(const velt::AddressRecord& r) {
    Contact c;
    velt::ForEachField([&](auto i) {
        constexpr const velt::RecordField& field = velt::RecordFields[i];
        std::string& value = c.*ContactFields[i].member;
        if constexpr (field.kind == velt::FieldKind::Text) {
            value = Cp437FieldToUtf8(field.text(r));
        } else if constexpr (field.kind == velt::FieldKind::Date) {
            value = DateText(r.*field.number);
        } else if (r.*field.number != 0) {
            // A stored number above the limit goes out as the limit, the largest that StoreRefCode
            // takes back unchanged. For 0 the text stays empty.
            value = std::to_string(std::min(r.*field.number, velt::LargestRefCodeColumn));
        }
    });
    c.uid = r.Side.Uid();
    c.kept = r.Side.Lines();
    return c;
}

namespace {

// A name that begins with "/" or "\" marks a deleted record in the data
// file, and the next load would drop it.
void KeepNameFromDeletedMark(std::string_view utf8, velt::AddressRecord& r,
                             std::vector<std::string>& changes) {
    // Looks at the name as it was stored, so it has to run after StoreField.
    if (!r.Name.empty() && velt::IsDeletedMark(r.Name[0])) {
        changes.push_back("name " + QuotedValue(utf8) + " begins with \"" +
                          std::string(1, r.Name[0]) +
                          "\", the mark of a deleted record; a blank was put before it");
        // The blank makes the name one byte longer, hence the new cut to NameWidth.
        std::string marked(1, ' ');
        marked += r.Name.view();
        r.Name.assign(std::string_view(marked).substr(0, velt::NameWidth));
    }
}

}  // namespace

void TakeFields(velt::AddressRecord& record, const velt::AddressRecord& from) {
    // Only what the table lists is copied, which is why the rest of record survives.
    for (const velt::RecordField& field : velt::RecordFields) {
        if (field.kind == velt::FieldKind::Text) {
            field.storeText(record, field.text(from));
        } else {
            record.*field.number = from.*field.number;
        }
    }
}

std::string ImportedText(velt::FieldId id, std::string_view utf8) {
    const velt::RecordField& field = velt::FieldOf(id);
    // Runs the import's own two steps on a scratch record, so the result matches what
    // FieldsOfContact would store, and drops the reports. The id must name a text field, since its
    // kind is not checked.
    velt::AddressRecord r;
    std::vector<std::string> changes;
    StoreField(field, r, {}, utf8, changes);
    if (id == velt::FieldId::Name) KeepNameFromDeletedMark(utf8, r, changes);
    return Cp437FieldToUtf8(field.text(r));
}

velt::AddressRecord FieldsOfContact(const Contact& c, std::vector<std::string>& changes) {
    velt::AddressRecord r;
    velt::ForEachField([&](auto i) {
        constexpr const velt::RecordField& field = velt::RecordFields[i];
        constexpr const ContactField& from = ContactFields[i];
        // One index serves both tables; the static_assert on ContactFieldsInOrder ties the order
        // of ContactFields to the field ids.
        const std::string& value = c.*from.member;
        if constexpr (field.kind == velt::FieldKind::Text) {
            StoreField(field, r, from.word, value, changes);
            if (field.id == velt::FieldId::Name) KeepNameFromDeletedMark(value, r, changes);
        } else if constexpr (field.kind == velt::FieldKind::Date) {
            r.*field.number = StoreDate(from.word, value, changes);
        } else {
            r.*field.number = StoreRefCode(from.word, value, changes);
        }
    });
    r.Tagged = 0;
    return r;
}

Imported RecordOfContact(const Contact& c) {
    Imported out;
    // The fields come first, so that KeepUnplaced gets a filled record and the lines about fields
    // stand first in changes.
    out.record = FieldsOfContact(c, out.changes);
    out.uid = KeepUnplaced(c, out.record, out.changes);
    return out;
}

}  // namespace exchange
