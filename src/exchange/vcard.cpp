#include "exchange/vcard.h"

#include <cstdio>
#include <functional>

#include "exchange/code_page.h"
#include "exchange/input_text.h"
#include "values/utf8.h"

namespace exchange {
namespace vcard {

namespace {

std::string Upper(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

// A quoted-printable value of the old cards goes on past a line that ends
// with "=" (a soft line break) instead of folding.
bool SoftBreak(std::string_view logical) {
    if (logical.empty() || logical.back() != '=') return false;
    std::size_t colon = logical.find(':');
    if (colon == std::string::npos) return false;
    return Upper(logical.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

}  // namespace

Unfolder::Unfolder(InputLines& lines, std::function<bool(std::string_view)> droppable)
    : lines_(lines), droppable_(std::move(droppable)) {}

bool Unfolder::Next(std::string& logical, int& number) {
    std::string_view line;
    if (!waiting_) {
        do {
            if (!lines_.Next(line)) return false;
        } while (line.empty());
        next_.assign(line);
        nextNumber_ = lines_.Number();
    }
    logical.swap(next_);
    number = nextNumber_;
    waiting_ = dropped_ = false;
    bool softBreak = SoftBreak(logical);
    while (lines_.Next(line)) {
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            Append(logical, number, line.substr(1));
        } else if (softBreak) {
            if (!dropped_) logical.pop_back();
            Append(logical, number, line);
        } else if (!line.empty()) {
            next_.assign(line);
            nextNumber_ = lines_.Number();
            waiting_ = true;
            break;
        }
        softBreak =
            dropped_ ? softBreak && !line.empty() && line.back() == '=' : SoftBreak(logical);
    }
    return true;
}

void Unfolder::Append(std::string& logical, int number, std::string_view piece) {
    if (dropped_) return;
    if (logical.size() + piece.size() <= lines_.Limits().lineBytes) {
        logical.append(piece);
        return;
    }
    const std::size_t end = logical.find_first_of(";:");
    std::string name = Upper(std::string_view(logical).substr(0, end));
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(0, dot + 1);
    if (end != std::string::npos && droppable_ && droppable_(name)) {
        dropped_ = true;
        return;
    }
    throw InputError{number,
                     (end == std::string::npos ? std::string("the line") : "the property " + name) +
                         " goes on past " + std::to_string(lines_.Limits().lineBytes) +
                         " bytes, more than any address needs"};
}

std::vector<std::pair<int, std::string>> Unfold(std::string_view text) {
    std::vector<std::pair<int, std::string>> out;
    InputLines lines(text);
    Unfolder unfolder(lines);
    std::string logical;
    int number;
    while (unfolder.Next(logical, number)) out.emplace_back(number, logical);
    return out;
}

std::string Fold(std::string_view line) {
    constexpr std::size_t Limit = 75;
    std::string out;
    bool first = true;
    while (true) {
        std::size_t room = first ? Limit : Limit - 1;
        if (line.size() <= room) {
            if (!first) out += ' ';
            out.append(line);
            out += "\r\n";
            return out;
        }
        std::size_t cut = room;
        // Never between the bytes of one character.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        if (!first) out += ' ';
        out.append(line.substr(0, cut));
        out += "\r\n";
        line.remove_prefix(cut);
        first = false;
    }
}

std::string Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
            case '\\':
            case ',':
            case ';':
                out += '\\';
                out += c;
                break;
            case '\r':
                if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
                out += "\\n";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            out += next == 'n' || next == 'N' ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::vector<std::string> SplitComponents(std::string_view value) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i < value.size() && value[i] == '\\') {
            ++i;
            continue;
        }
        if (i == value.size() || value[i] == ';') {
            parts.push_back(Unescape(value.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace vcard

namespace {

using vcard::Unescape;
using vcard::Upper;

std::string Shown(std::string_view text) {
    std::string_view cut = values::Utf8Prefix(text, 40);
    return "\"" + std::string(cut) + (cut.size() < text.size() ? "...\"" : "\"");
}

// One content line: [group "."] name *(";" param) ":" value.
struct Property {
    std::string name;                                         // upper case, without its group
    std::vector<std::pair<std::string, std::string>> params;  // names upper case
    std::string value;
    bool Has(std::string_view param, std::string_view value = {}) const {
        for (const auto& [n, v] : params) {
            if (n != param) continue;
            if (value.empty()) return true;
            // TYPE=home,pref lists several.
            std::string upper = Upper(v);
            std::size_t from = 0;
            while (from <= upper.size()) {
                std::size_t comma = upper.find(',', from);
                if (comma == std::string::npos) comma = upper.size();
                if (upper.compare(from, comma - from, value) == 0) return true;
                from = comma + 1;
            }
        }
        return false;
    }
    std::string Param(std::string_view param) const {
        for (const auto& [n, v] : params) {
            if (n == param) return v;
        }
        return {};
    }
    bool Preferred() const { return Has("TYPE", "PREF") || Has("PREF"); }
};

Property ParseProperty(const std::string& line, int number) {
    Property p;
    std::size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    if (i == line.size()) {
        throw InputError{number, Shown(line) + " is no vCard property (NAME:value)"};
    }
    std::string name = Upper(line.substr(0, i));
    std::size_t dot = name.rfind('.');
    p.name = dot == std::string::npos ? name : name.substr(dot + 1);
    if (p.name.empty()) throw InputError{number, Shown(line) + " has no property name"};
    while (line[i] == ';') {
        ++i;
        std::size_t start = i;
        std::string pname, pvalue;
        bool hasValue = false;
        while (i < line.size() && line[i] != ';' && line[i] != ':' && line[i] != '=') ++i;
        pname = Upper(line.substr(start, i - start));
        if (i < line.size() && line[i] == '=') {
            hasValue = true;
            ++i;
            while (i < line.size() && line[i] != ';' && line[i] != ':') {
                if (line[i] == '"') {
                    std::size_t close = line.find('"', i + 1);
                    if (close == std::string::npos) {
                        throw InputError{number, "a parameter of " + p.name +
                                                     " opens a quote that it never closes"};
                    }
                    pvalue.append(line, i + 1, close - i - 1);
                    i = close + 1;
                } else {
                    pvalue += line[i++];
                }
            }
        }
        if (i == line.size()) {
            throw InputError{number, "the property " + p.name + " has no \":\" before its value"};
        }
        // The old cards name a type or an encoding bare: TEL;HOME;VOICE.
        if (!hasValue) {
            if (pname == "QUOTED-PRINTABLE" || pname == "BASE64" || pname == "8BIT") {
                p.params.emplace_back("ENCODING", pname);
            } else {
                p.params.emplace_back("TYPE", pname);
            }
        } else {
            p.params.emplace_back(pname, pvalue);
        }
    }
    p.value = line.substr(i + 1);
    return p;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Windows-1252 into UTF-8. Files that say ISO-8859-1 are read the same way,
// as browsers read them: the bytes 0x80 to 0x9F are that code page's
// quotation marks, dashes and euro sign there, never control characters.
// The five bytes it leaves unassigned become U+FFFD.
std::string Windows1252ToUtf8(std::string_view bytes) {
    static constexpr char16_t High[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string utf8;
    utf8.reserve(bytes.size());
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8 += c;
        } else {
            values::AppendUtf8(utf8, b < 0xA0 ? char32_t{High[b - 0x80]} : char32_t{b});
        }
    }
    return utf8;
}

// The value as UTF-8 text, its transfer encoding and character set undone.
// False when the property is binary (a photo, a sound) and means nothing here.
bool DecodeValue(Property& p, int number) {
    std::string encoding = Upper(p.Param("ENCODING"));
    if (encoding == "B" || encoding == "BASE64") return false;
    std::string charset = Upper(p.Param("CHARSET"));
    if (encoding == "QUOTED-PRINTABLE") {
        std::string bytes;
        for (std::size_t i = 0; i < p.value.size(); ++i) {
            int hi, lo;
            if (p.value[i] == '=' && i + 2 < p.value.size() &&
                (hi = HexDigit(p.value[i + 1])) >= 0 && (lo = HexDigit(p.value[i + 2])) >= 0) {
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
            } else {
                bytes += p.value[i];
            }
        }
        p.value = std::move(bytes);
    }
    if (charset == "ISO-8859-1" || charset == "LATIN1" || charset == "WINDOWS-1252") {
        p.value = Windows1252ToUtf8(p.value);
    } else if (!charset.empty() && charset != "UTF-8" && charset != "US-ASCII") {
        throw InputError{number, "the character set " + charset + " of " + p.name +
                                     " is not one this program reads (UTF-8, ISO-8859-1)"};
    }
    // The file was checked as a whole; only decoded bytes need it again.
    if (encoding == "QUOTED-PRINTABLE") {
        try {
            CheckedText(p.value);
        } catch (const InputError&) {
            throw InputError{number, "the value of " + p.name + " is not UTF-8"};
        }
    }
    return true;
}

// A property of which a card may have several: the first, unless a later
// one is marked preferred.
struct Chosen {
    bool set = false, preferred = false;
    void Offer(const Property& p, const std::function<void()>& take) {
        bool pref = p.Preferred();
        if (!set || (pref && !preferred)) {
            take();
            set = true;
            preferred = pref;
        }
    }
};

std::string JoinNonEmpty(const std::vector<std::string>& parts, std::string_view glue) {
    std::string out;
    for (const std::string& s : parts) {
        if (s.empty()) continue;
        if (!out.empty()) out += glue;
        out += s;
    }
    return out;
}

// A card as its lines are read: the contact, and what its properties leave
// for its end.
struct CardBeingRead {
    Contact card;
    std::string nameFromN;
    Chosen adr, tel;
    int begun = 0;  // the line of its BEGIN
};

void TakeFn(const Property& p, CardBeingRead& c) {
    if (c.card.name.empty()) c.card.name = Unescape(p.value);
}

void TakeN(const Property& p, CardBeingRead& c) {
    std::vector<std::string> n = vcard::SplitComponents(p.value);
    n.resize(5);
    // Prefix, given, additional, family, suffix.
    c.nameFromN = JoinNonEmpty({n[3], n[1], n[2], n[0], n[4]}, " ");
}

void TakeAdr(const Property& p, CardBeingRead& c) {
    c.adr.Offer(p, [&] {
        std::vector<std::string> a = vcard::SplitComponents(p.value);
        a.resize(7);
        c.card.street = JoinNonEmpty({a[0], a[2]}, ", ");
        c.card.district = a[1];
        c.card.city = a[3];
        c.card.county = a[4];
        c.card.postCode = a[5];
    });
}

void TakeTel(const Property& p, CardBeingRead& c) {
    c.tel.Offer(p, [&] {
        std::string number = Unescape(Trimmed(p.value));
        // A telephone as a URI: tel:+44-1234-5678.
        if (number.compare(0, 4, "tel:") == 0) number.erase(0, 4);
        c.card.telephone = number;
    });
}

void TakeBday(const Property& p, CardBeingRead& c) {
    if (c.card.birthday.empty()) c.card.birthday = Unescape(Trimmed(p.value));
}

void TakeNote(const Property& p, CardBeingRead& c) {
    if (!c.card.information.empty()) c.card.information += '\n';
    c.card.information += Unescape(p.value);
}

void TakeRefCode(const Property& p, CardBeingRead& c) {
    c.card.refCode = Unescape(Trimmed(p.value));
}

void TakeAnniversary(const Property& p, CardBeingRead& c) {
    if (c.card.anniversary.empty()) c.card.anniversary = Unescape(Trimmed(p.value));
}

// The properties that carry a field, each with what it does to the card; the
// others are passed over.
struct PropertyTaker {
    std::string_view name;
    void (*take)(const Property&, CardBeingRead&);
};
constexpr PropertyTaker Takers[] = {
    {"FN", TakeFn},
    {"N", TakeN},
    {"ADR", TakeAdr},
    {"TEL", TakeTel},
    {"BDAY", TakeBday},
    {"NOTE", TakeNote},
    {"ANNIVERSARY", TakeAnniversary},
    {"X-ANNIVERSARY", TakeAnniversary},
    {"X-EVOLUTION-ANNIVERSARY", TakeAnniversary},
    {"X-VELTARO-REFCODE", TakeRefCode},
};

const PropertyTaker* TakerOf(std::string_view name) {
    for (const PropertyTaker& t : Takers) {
        if (name == t.name) return &t;
    }
    return nullptr;
}

// A line outside a card must begin one.
void BeginCard(const Property& p, const std::string& line, int number, CardBeingRead& c) {
    if (p.name != "BEGIN" || Upper(Trimmed(p.value)) != "VCARD") {
        throw InputError{number, Shown(line) + " stands outside a vCard (BEGIN:VCARD expected)"};
    }
    c = CardBeingRead{};
    c.begun = number;
    c.card.line = number;
}

void EndCard(const Property& p, const std::string& line, int number, CardBeingRead& c,
             const ContactSink& take) {
    if (Upper(Trimmed(p.value)) != "VCARD") {
        throw InputError{number, Shown(line) + " ends something that is no vCard"};
    }
    if (c.card.name.empty()) c.card.name = c.nameFromN;
    take(std::move(c.card));
}

void CheckVersion(const Property& p, int number) {
    std::string v(Trimmed(p.value));
    if (v != "2.1" && v != "3.0" && v != "4.0") {
        throw InputError{
            number, "vCard version " + Shown(v) + " is not one this program reads (2.1, 3.0, 4.0)"};
    }
}

}  // namespace

std::vector<Contact> ReadVCards(std::string_view text) {
    std::vector<Contact> cards;
    InputLines lines(text);
    ReadVCards(lines, [&](Contact&& c) { cards.push_back(std::move(c)); });
    return cards;
}

void ReadVCards(InputLines& lines, const ContactSink& take) {
    bool inside = false;
    CardBeingRead card;
    // A long photo or sound may go; BEGIN and END never are.
    vcard::Unfolder unfolder(lines, [](std::string_view name) {
        return !TakerOf(name) && name != "BEGIN" && name != "END";
    });
    std::string line;
    int number;
    while (unfolder.Next(line, number)) {
        if (unfolder.Dropped()) continue;
        Property p = ParseProperty(line, number);
        if (!inside) {
            BeginCard(p, line, number, card);
            inside = true;
        } else if (p.name == "BEGIN") {
            throw InputError{number, "a vCard begins inside the vCard of line " +
                                         std::to_string(card.begun) + ", which has no END:VCARD"};
        } else if (p.name == "END") {
            EndCard(p, line, number, card, take);
            inside = false;
        } else if (p.name == "VERSION") {
            CheckVersion(p, number);
        } else if (const PropertyTaker* taker = TakerOf(p.name); taker && DecodeValue(p, number)) {
            taker->take(p, card);
        }
    }
    if (inside) {
        throw InputError{card.begun,
                         "the vCard begun here has no END:VCARD (is the file cut short?)"};
    }
}

namespace {

void Put(std::string& out, std::string_view nameAndParams, std::string_view value) {
    std::string line(nameAndParams);
    line += ':';
    line += value;
    out += vcard::Fold(line);
}

// "Smith, John" and "John Smith" both give family Smith, given John.
std::pair<std::string, std::string> FamilyAndGiven(std::string_view name) {
    std::size_t comma = name.find(',');
    if (comma != std::string_view::npos) {
        return {std::string(Trimmed(name.substr(0, comma))),
                std::string(Trimmed(name.substr(comma + 1)))};
    }
    name = Trimmed(name);
    std::size_t blank = name.find_last_of(' ');
    if (blank == std::string_view::npos) return {std::string(name), {}};
    return {std::string(name.substr(blank + 1)), std::string(Trimmed(name.substr(0, blank)))};
}

std::string DateValue(std::string_view iso, bool extended) {
    CalendarDate d;
    if (!ParseDate(iso, d)) return vcard::Escape(iso);
    // A day without a year is --MMDD in both versions.
    return FormatDate(d, extended && d.year != 0);
}

}  // namespace

std::string WriteVCards(const std::vector<Contact>& contacts, VCardVersion version) {
    using vcard::Escape;
    const bool v4 = version == VCardVersion::V4;
    std::string out;
    out.reserve(contacts.size() * 400);
    for (const Contact& c : contacts) {
        out += "BEGIN:VCARD\r\n";
        out += v4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";
        Put(out, "FN", Escape(c.name));
        auto [family, given] = FamilyAndGiven(c.name);
        Put(out, "N", Escape(family) + ";" + Escape(given) + ";;;");
        if (!(c.street.empty() && c.district.empty() && c.city.empty() && c.county.empty() &&
              c.postCode.empty())) {
            // Post-office box; extended address; street; locality; region; code; country.
            std::string adr(1, ';');
            for (const std::string* part :
                 {&c.district, &c.street, &c.city, &c.county, &c.postCode}) {
                adr += Escape(*part);
                adr += ';';
            }
            Put(out, v4 ? "ADR;TYPE=home" : "ADR;TYPE=HOME", adr);
        }
        if (!c.telephone.empty()) {
            Put(out, v4 ? "TEL;VALUE=text;TYPE=home,voice" : "TEL;TYPE=HOME,VOICE",
                Escape(c.telephone));
        }
        // 4.0 writes dates in the basic form; 3.0 readers expect the extended one.
        if (!c.birthday.empty()) Put(out, "BDAY", DateValue(c.birthday, !v4));
        if (!c.anniversary.empty()) {
            Put(out, v4 ? "ANNIVERSARY" : "X-ANNIVERSARY", DateValue(c.anniversary, !v4));
        }
        if (!c.refCode.empty()) Put(out, "X-VELTARO-REFCODE", Escape(c.refCode));
        if (!c.information.empty()) Put(out, "NOTE", Escape(c.information));
        out += "END:VCARD\r\n";
    }
    return out;
}

}  // namespace exchange
