#include "exchange/vcard.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <span>

#include "exchange/code_page.h"
#include "exchange/input_text.h"
#include "exchange/kept_lines.h"
#include "values/utf8.h"

namespace exchange {

using namespace std::string_view_literals;

namespace vcard {

namespace {

// Gives s the bytes of text, which lie outside it: an append into the room
// s has, without the checks of an assignment for overlapping bytes.
void CopyInto(std::string& s, std::string_view text) {
    s.clear();
    s.append(text);
}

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
        CopyInto(next_, line);
        nextNumber_ = lines_.Number();
        nextAscii_ = lines_.Ascii();
    }
    logical.swap(next_);
    number = nextNumber_;
    ascii_ = nextAscii_;
    waiting_ = dropped_ = false;
    bool softBreak = SoftBreak(logical);
    while (lines_.Next(line)) {
        // A soft break joins the next line whole: a blank that begins it is
        // part of the value, not a fold.
        if (softBreak) {
            if (!dropped_) logical.pop_back();
            Append(logical, number, line);
            ascii_ = ascii_ && lines_.Ascii();
        } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            Append(logical, number, line.substr(1));
            ascii_ = ascii_ && lines_.Ascii();
        } else if (!line.empty()) {
            CopyInto(next_, line);
            nextNumber_ = lines_.Number();
            nextAscii_ = lines_.Ascii();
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
        droppedName_ = name;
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

std::string_view PropertyName(std::string_view line) {
    std::size_t end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':') ++end;
    std::string_view name = line.substr(0, end);
    if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
    }
    return name;
}

bool SamePropertyName(std::string_view a, std::string_view b) {
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return upper(x) == upper(y); });
}

std::string_view PropertyValue(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return line.substr(i + 1);
    }
    return {};
}

// A line holds at most 75 bytes without its CR LF. Later lines begin with a blank, so they have
// room for 74: a line of 160 ASCII bytes is cut into 75, 74 and 11.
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
        // The line is longer than room here, so line[cut] exists. The loop steps back while that
        // byte continues a character. In valid UTF-8 that is three steps at most, so cut stays
        // above 0 and each turn takes something off the line.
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
    AppendEscaped(out, value);
    return out;
}

void AppendEscaped(std::string& out, std::string_view value) {
    const auto plain = [](char c) {
        return c != '\\' && c != ',' && c != ';' && c != '\r' && c != '\n';
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The text up to the next byte to escape goes over whole.
        std::size_t run = i;
        while (run < value.size() && plain(value[run])) ++run;
        out.append(value.substr(i, run - i));
        if (run == value.size()) break;
        i = run;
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
}

std::string Unescape(std::string_view value) {
    if (value.find('\\') == std::string_view::npos) return std::string(value);
    std::string out;
    out.reserve(value.size());
    AppendUnescaped(out, value);
    return out;
}

void AppendUnescaped(std::string& out, std::string_view value) {
    std::size_t at = value.find('\\');
    std::size_t from = 0;
    // The text between escapes goes over whole; a lone backslash at the end stays.
    for (; at != std::string_view::npos && at + 1 < value.size(); at = value.find('\\', from)) {
        out.append(value.substr(from, at - from));
        const char next = value[at + 1];
        out += next == 'n' || next == 'N' ? '\n' : next;
        from = at + 2;
    }
    out.append(value.substr(from));
}

bool NextComponent(std::string_view value, std::size_t& from, std::string_view& part) {
    std::size_t i = from;
    while (i < value.size() && value[i] != ';') i += value[i] == '\\' ? 2 : 1;
    if (i > value.size() || from > value.size()) return false;
    part = value.substr(from, i - from);
    from = i + 1;
    return true;
}

std::vector<std::string> SplitComponents(std::string_view value) {
    std::vector<std::string> parts;
    parts.reserve(1 + static_cast<std::size_t>(std::count(value.begin(), value.end(), ';')));
    std::string_view part;
    for (std::size_t from = 0; NextComponent(value, from, part);) parts.push_back(Unescape(part));
    return parts;
}

}  // namespace vcard

namespace {

using vcard::CopyInto;
using vcard::Unescape;
using vcard::Upper;

std::string Shown(std::string_view text) {
    std::string_view cut = values::Utf8Prefix(text, 40);
    return "\"" + std::string(cut) + (cut.size() < text.size() ? "...\"" : "\"");
}

// Upper case in place: a name is folded once, as it is read.
void ToUpper(std::string& s) {
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

// One content line: [group "."] name *(";" param) ":" value. A card's
// properties are read into the same objects card after card, so that their
// strings keep their room.
struct Property {
    std::string group;                                        // upper case; empty for none
    std::string name;                                         // upper case, without its group
    std::vector<std::pair<std::string, std::string>> params;  // names upper case
    std::string value;
    bool binary = false;  // a photo, a sound: bytes that mean nothing here
    bool Has(std::string_view param, std::string_view value = {}) const {
        for (const auto& [n, v] : params) {
            if (n != param) continue;
            if (value.empty()) return true;
            // TYPE=home,pref lists several.
            const std::string_view list = v;
            std::size_t from = 0;
            while (from <= list.size()) {
                const std::size_t comma = std::min(list.find(',', from), list.size());
                if (SameLetters(list.substr(from, comma - from), value)) return true;
                from = comma + 1;
            }
        }
        return false;
    }
    std::string_view Param(std::string_view param) const {
        for (const auto& [n, v] : params) {
            if (n == param) return v;
        }
        return {};
    }
    // Every TYPE, comma-separated.
    std::string Types() const {
        std::string types;
        for (const auto& [n, v] : params) {
            if (n != "TYPE"sv) continue;
            if (!types.empty()) types += ',';
            types += v;
        }
        return types;
    }
};

// The parameters of a property, from line[i] (its first ";") to its ":".
void ParseParams(std::string_view line, std::size_t& i, Property& p, int number) {
    while (line[i] == ';') {
        ++i;
        std::size_t start = i;
        std::string pname, pvalue;
        bool hasValue = false;
        while (i < line.size() && line[i] != ';' && line[i] != ':' && line[i] != '=') ++i;
        CopyInto(pname, line.substr(start, i - start));
        ToUpper(pname);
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
                    pvalue.append(line.substr(i + 1, close - i - 1));
                    i = close + 1;
                } else {
                    std::size_t end = i;
                    while (end < line.size() && line[end] != ';' && line[end] != ':' &&
                           line[end] != '"') {
                        ++end;
                    }
                    pvalue.append(line.substr(i, end - i));
                    i = end;
                }
            }
        }
        if (i == line.size()) {
            throw InputError{number, "the property " + p.name + " has no \":\" before its value"};
        }
        // The old cards name a type or an encoding bare: TEL;HOME;VOICE.
        if (!hasValue) {
            if (pname == "QUOTED-PRINTABLE"sv || pname == "BASE64"sv || pname == "8BIT"sv) {
                p.params.emplace_back("ENCODING", std::move(pname));
            } else {
                p.params.emplace_back("TYPE", std::move(pname));
            }
        } else {
            p.params.emplace_back(std::move(pname), std::move(pvalue));
        }
    }
}

// Reads line into p, whatever p held before.
void ParseProperty(std::string_view line, int number, Property& p) {
    std::size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    if (i == line.size()) {
        throw InputError{number, Shown(line) + " is no vCard property (NAME:value)"};
    }
    const std::string_view name = line.substr(0, i);
    const std::size_t dot = name.rfind('.');
    CopyInto(p.name, dot == std::string_view::npos ? name : name.substr(dot + 1));
    ToUpper(p.name);
    if (dot == std::string_view::npos) {
        p.group.clear();
    } else {
        CopyInto(p.group, name.substr(0, dot));
        ToUpper(p.group);
    }
    if (p.name.empty()) throw InputError{number, Shown(line) + " has no property name"};
    p.params.clear();
    ParseParams(line, i, p, number);
    CopyInto(p.value, line.substr(i + 1));
    p.binary = false;
}

// Gives -1 for a character that is no hexadecimal digit, which the caller uses as its test.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Windows-1252 into UTF-8, the bytes 0x80 to 0x9F its own quotation marks,
// dashes and euro sign. Files that say ISO-8859-1 are read the same way, as
// browsers read them: those bytes are never control characters there. The
// five bytes it leaves unassigned become U+FFFD.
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

bool EightBitCharset(std::string_view upperCharset) {
    return upperCharset == "ISO-8859-1" || upperCharset == "LATIN1" ||
           upperCharset == "WINDOWS-1252" || upperCharset == "CP1252";
}

std::string QuotedPrintableBytes(std::string_view value) {
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        int hi, lo;
        if (value[i] == '=' && i + 2 < value.size() && (hi = HexDigit(value[i + 1])) >= 0 &&
            (lo = HexDigit(value[i + 2])) >= 0) {
            bytes += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

// The line checked as UTF-8 up to its value, the value as UTF-8 text, its
// transfer encoding and character set undone, each once: an 8-bit value
// that is UTF-8 already (a file put through iconv that kept its CHARSET) is
// not decoded again. A binary value (a photo, a sound) is left as it is.
// ascii: the line has no byte above ASCII, so that it is UTF-8 already.
void DecodeValue(Property& p, std::string_view line, int number, bool ascii) {
    // Without parameters the value is UTF-8 text as the rest of the line is.
    if (p.params.empty()) return ascii ? void() : RequireUtf8(line, number);
    if (!ascii) RequireUtf8(line.substr(0, line.size() - p.value.size()), number);
    const std::string_view encoding = p.Param("ENCODING");
    if (SameLetters(encoding, "B") || SameLetters(encoding, "BASE64")) {
        p.binary = true;
        return;
    }
    std::string charset(p.Param("CHARSET"));
    ToUpper(charset);
    if (!charset.empty() && charset != "UTF-8"sv && charset != "US-ASCII"sv &&
        !EightBitCharset(charset)) {
        throw InputError{number, "the character set " + charset + " of " + p.name +
                                     " is not one this program reads (UTF-8, ISO-8859-1, "
                                     "Windows-1252)"};
    }
    const bool quoted = SameLetters(encoding, "QUOTED-PRINTABLE");
    if (quoted) p.value = QuotedPrintableBytes(p.value);
    if (EightBitCharset(charset) && !IsUtf8(p.value)) {
        p.value = Windows1252ToUtf8(p.value);
        return;
    }
    if (quoted || !ascii) RequireUtf8(p.value, number);
}

// Empty parts bring no glue with them, so there are no doubled or trailing separators.
std::string JoinNonEmpty(const std::vector<std::string>& parts, std::string_view glue) {
    std::string out;
    for (const std::string& s : parts) {
        if (s.empty()) continue;
        if (!out.empty()) out += glue;
        out += s;
    }
    return out;
}

// The parts that are not empty, unescaped, appended to out with glue between.
void AppendJoined(std::string& out, std::initializer_list<std::string_view> parts,
                  std::string_view glue) {
    const std::size_t start = out.size();
    for (const std::string_view part : parts) {
        if (part.empty()) continue;
        if (out.size() > start) out += glue;
        vcard::AppendUnescaped(out, part);
    }
}

// The same for every component of a structured value.
void AppendJoinedComponents(std::string& out, std::string_view value, std::string_view glue) {
    const std::size_t start = out.size();
    std::string_view part;
    for (std::size_t from = 0; vcard::NextComponent(value, from, part);) {
        if (part.empty()) continue;
        if (out.size() > start) out += glue;
        vcard::AppendUnescaped(out, part);
    }
}

// The first N components of a structured value, still escaped; those it
// lacks are empty.
template <std::size_t N>
std::array<std::string_view, N> Components(std::string_view value) {
    std::array<std::string_view, N> parts{};
    std::size_t from = 0;
    for (std::string_view& part : parts) {
        if (!vcard::NextComponent(value, from, part)) break;
    }
    return parts;
}

// The properties that carry a field; a long one of the others may be passed
// over unread.
bool UsedProperty(std::string_view name) {
    static constexpr std::string_view Used[] = {"FN",
                                                "N",
                                                "ORG",
                                                "ADR",
                                                "TEL",
                                                "BDAY",
                                                "NOTE",
                                                "ANNIVERSARY",
                                                "X-ANNIVERSARY",
                                                "X-EVOLUTION-ANNIVERSARY",
                                                "X-MS-ANNIVERSARY",
                                                "X-ABDATE",
                                                "X-ABLABEL",
                                                "X-VELTARO-REFCODE"};
    for (std::string_view u : Used) {
        if (name == u) return true;
    }
    return false;
}

bool AnniversaryProperty(std::string_view name) {
    return name == "ANNIVERSARY"sv || name == "X-ANNIVERSARY"sv ||
           name == "X-EVOLUTION-ANNIVERSARY"sv || name == "X-MS-ANNIVERSARY"sv;
}

// Apple's labels: "_$!<Anniversary>!$_" for its own, the user's words for others.
std::string LabelWords(std::string_view label) {
    if (label.substr(0, 4) == "_$!<" && label.size() >= 8 &&
        label.substr(label.size() - 4) == ">!$_") {
        label = label.substr(4, label.size() - 8);
    }
    return std::string(Trimmed(label));
}

// A property of a card as read, and whether a field took it.
struct CardProperty {
    Property p;
    std::string line;
    int number = 0;
    bool placed = false;
    bool dropped = false;  // too long: passed over unread
    std::string country;   // of the address placed, which no field holds
};

// A card between its BEGIN and END, its properties in order. The objects of
// the properties stay from card to card, to be read into again.
class Card {
  public:
    int begun = 0;

    std::span<CardProperty> Properties() { return {slots_.data(), count_}; }
    std::span<const CardProperty> Properties() const { return {slots_.data(), count_}; }
    std::size_t Count() const { return count_; }
    void Clear() { count_ = 0; }
    // The object the next property is read into; Keep makes it the card's.
    CardProperty& Next() {
        if (count_ == slots_.size()) slots_.emplace_back();
        CardProperty& c = slots_[count_];
        c.placed = c.dropped = false;
        c.country.clear();
        return c;
    }
    void Keep() { ++count_; }

    std::string Label(const std::string& group) const {
        if (group.empty()) return {};
        for (const CardProperty& c : Properties()) {
            if (c.p.group == group && c.p.name == "X-ABLABEL"sv)
                return LabelWords(Unescape(c.p.value));
        }
        return {};
    }
    Use UseOf(const Property& p) const {
        Use use;
        AddUseWords(use, p.Types());
        AddUseWords(use, Label(p.group));
        if (use.preference == 0 && p.Has("PREF")) {
            const std::string_view pref = p.Param("PREF");
            int level = 0;
            // Past 100 every level is the same.
            for (char c : pref) {
                if (c >= '0' && c <= '9') level = std::min(level * 10 + (c - '0'), 1000);
            }
            use.preference = level >= 1 && level <= 100 ? level : 1;
        }
        return use;
    }

  private:
    std::vector<CardProperty> slots_;
    std::size_t count_ = 0;
};

// Whether a field may take the property's value: it was read, and is text.
bool Readable(const CardProperty& c) {
    return !c.dropped && !c.p.binary;
}

// Of the properties named name, the index of the one the rank chooses (the
// first of the best), or -1.
int Best(const Card& card, std::string_view name, int (*rank)(const Use&)) {
    const std::span<const CardProperty> properties = card.Properties();
    const auto named = [&](const CardProperty& c) { return Readable(c) && c.p.name == name; };
    // One of them is the best without a look at what it is for.
    int first = -1;
    bool several = false;
    for (std::size_t k = 0; k < properties.size() && !several; ++k) {
        if (!named(properties[k])) continue;
        several = first >= 0;
        if (first < 0) first = static_cast<int>(k);
    }
    if (!several) return first;
    int best = -1, bestRank = 0;
    for (std::size_t k = 0; k < properties.size(); ++k) {
        const CardProperty& c = properties[k];
        if (!named(c)) continue;
        const int r = rank(card.UseOf(c.p));
        if (best < 0 || r < bestRank) {
            best = static_cast<int>(k);
            bestRank = r;
        }
    }
    return best;
}

void PlaceTelephone(Contact& contact, const Property& p) {
    std::string& number = contact.telephone;
    vcard::AppendUnescaped(number, Trimmed(p.value));
    // A telephone as a URI: tel:+44-1234-5678.
    if (number.compare(0, 4, "tel:") == 0) number.erase(0, 4);
}

void PlaceAddress(Contact& contact, CardProperty& c) {
    const auto a = Components<7>(c.p.value);
    AppendJoined(contact.street, {a[0], a[2]}, ", ");
    vcard::AppendUnescaped(contact.district, a[1]);
    vcard::AppendUnescaped(contact.city, a[3]);
    vcard::AppendUnescaped(contact.county, a[4]);
    vcard::AppendUnescaped(contact.postCode, a[5]);
    c.placed = true;
    vcard::AppendUnescaped(c.country, a[6]);
    if (Trimmed(c.country).empty()) c.country.clear();
}

bool IsAnniversary(const Card& card, const Property& p) {
    if (AnniversaryProperty(p.name)) return true;
    return p.name == "X-ABDATE"sv && SameLetters(card.Label(p.group), "Anniversary");
}

// The words of a comma-separated list.
std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> words;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        words.emplace_back(Trimmed(list.substr(from, comma - from)));
        from = comma + 1;
    }
    return words;
}

// The first property named name with a value.
CardProperty* First(Card& card, std::string_view name) {
    for (CardProperty& c : card.Properties()) {
        if (Readable(c) && c.p.name == name && !Trimmed(c.p.value).empty()) return &c;
    }
    return nullptr;
}

// The name: FN, else N, else the organisation.
void PlaceName(Contact& contact, Card& card) {
    if (CardProperty* fn = First(card, "FN")) {
        vcard::AppendUnescaped(contact.name, fn->p.value);
        fn->placed = true;
        return;
    }
    if (CardProperty* n = First(card, "N")) {
        const auto parts = Components<5>(n->p.value);
        // Prefix, given, additional, family, suffix.
        AppendJoined(contact.name, {parts[3], parts[1], parts[2], parts[0], parts[4]}, " ");
        n->placed = !contact.name.empty();
        if (n->placed) return;
    }
    if (CardProperty* org = First(card, "ORG")) {
        AppendJoinedComponents(contact.name, org->p.value, ", ");
        org->placed = !contact.name.empty();
    }
}

// Each property that carries a field of its own.
void PlaceFields(Contact& contact, Card& card) {
    PlaceName(contact, card);
    if (int k = Best(card, "TEL", TelephoneRank); k >= 0) {
        PlaceTelephone(contact, card.Properties()[static_cast<std::size_t>(k)].p);
        card.Properties()[static_cast<std::size_t>(k)].placed = true;
    }
    if (int k = Best(card, "ADR", AddressRank); k >= 0) {
        PlaceAddress(contact, card.Properties()[static_cast<std::size_t>(k)]);
    }
    for (CardProperty& c : card.Properties()) {
        if (!Readable(c) || c.placed) continue;
        const Property& p = c.p;
        std::string* date = p.name == "BDAY"sv                ? &contact.birthday
                            : IsAnniversary(card, p)          ? &contact.anniversary
                            : p.name == "X-VELTARO-REFCODE"sv ? &contact.refCode
                                                              : nullptr;
        if (date && date->empty()) {
            vcard::AppendUnescaped(*date, Trimmed(p.value));
            c.placed = true;
        } else if (p.name == "NOTE"sv) {
            if (!contact.information.empty()) contact.information += '\n';
            vcard::AppendUnescaped(contact.information, p.value);
            c.placed = true;
        }
    }
}

// What the report calls a property, into what: its name, with its types
// and its label, each word once.
void Describe(std::string& what, const Card& card, const Property& p) {
    if (p.group.empty() && !p.Has("TYPE")) return CopyInto(what, p.name);
    std::string words = p.Types() + "," + card.Label(p.group);
    for (char& ch : words) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    std::vector<std::string> seen;
    for (const std::string& word : SplitList(words)) {
        if (!word.empty() && std::find(seen.begin(), seen.end(), word) == seen.end()) {
            seen.push_back(word);
        }
    }
    what = seen.empty() ? p.name : p.name + " (" + JoinNonEmpty(seen, ",") + ")";
}

// The value as the report shows it, into shown.
void ShowValue(std::string& shown, const Property& p) {
    shown.clear();
    if (p.binary) return;
    if (p.name == "ADR"sv || p.name == "N"sv || p.name == "ORG"sv) {
        AppendJoinedComponents(shown, p.value, ", ");
    } else {
        vcard::AppendUnescaped(shown, p.value);
    }
}

// The values no field holds, handed on in the objects that the card before
// left in the list, so that their texts keep their room; the list is cut to
// what was handed on when it goes.
class UnplacedList {
  public:
    explicit UnplacedList(std::vector<Unplaced>& list) : list_(list) {}
    UnplacedList(const UnplacedList&) = delete;
    UnplacedList& operator=(const UnplacedList&) = delete;
    ~UnplacedList() { list_.resize(count_); }

    // The next value, of the content line c.
    Unplaced& Next(const CardProperty& c, bool silent) {
        if (count_ == list_.size()) list_.emplace_back();
        Unplaced& u = list_[count_++];
        CopyInto(u.line, c.line);
        u.number = c.number;
        u.silent = silent;
        return u;
    }

  private:
    std::vector<Unplaced>& list_;
    std::size_t count_ = 0;
};

// The card's properties that no field took, in order, and the country of
// the address placed. An N beside the FN that gave the name, the N or ORG
// that gave the name itself (the export gives it back), and the label of an
// item, are handed on silent.
void HandOnTheRest(const Contact& contact, const Card& card, UnplacedList& unplaced) {
    for (const CardProperty& c : card.Properties()) {
        if (!c.country.empty()) {
            Unplaced& u = unplaced.Next(c, false);
            CopyInto(u.what, "country of ADR");
            CopyInto(u.value, c.country);
        }
        if (c.placed) {
            if (c.p.name == "N"sv || c.p.name == "ORG"sv) {
                Unplaced& u = unplaced.Next(c, true);
                CopyInto(u.what, c.p.name);
                ShowValue(u.value, c.p);
            }
            continue;
        }
        if (c.dropped) {
            Unplaced& u = unplaced.Next(c, false);
            CopyInto(u.what, c.p.name);
            u.value.clear();
            continue;
        }
        const Property& p = c.p;
        bool silent = p.name == "N"sv && !contact.name.empty();
        if (p.name == "X-ABLABEL"sv) {
            silent = true;
            for (const CardProperty& other : card.Properties()) {
                if (other.p.group == p.group && other.placed) silent = false;
            }
            if (!silent) continue;  // its item took a field: the label said what it is
        }
        Unplaced& u = unplaced.Next(c, silent);
        Describe(u.what, card, p);
        ShowValue(u.value, p);
    }
}

// Reads the card into contact, whatever it held before; the objects of its
// unplaced values are read into again.
void ReadContactOfCard(Contact& contact, Card& card) {
    std::vector<Unplaced> room = std::move(contact.unplaced);
    contact.Clear();
    contact.line = card.begun;
    PlaceFields(contact, card);
    {
        UnplacedList unplaced(room);
        HandOnTheRest(contact, card, unplaced);
    }
    contact.unplaced = std::move(room);
}

constexpr std::size_t MaxCardProperties = 1000;

// Reads the cards of the logical lines one by one.
class CardReader {
  public:
    explicit CardReader(const ContactSink& take) : take_(take) {}

    void Dropped(const std::string& name, int number) {
        if (!inside_) return;
        CardProperty& c = card_.Next();
        c.p.name = name;
        c.p.group.clear();
        c.p.params.clear();
        c.p.value.clear();
        c.p.binary = false;
        c.line.clear();
        c.number = number;
        c.dropped = true;
        Keep();
    }

    // Takes the line's bytes for the card, leaving line a string of room;
    // ascii: the line has no byte above ASCII, none to check as UTF-8.
    void Line(std::string& line, int number, bool ascii) {
        CardProperty& c = card_.Next();
        Property& p = c.p;
        ParseProperty(line, number, p);
        if (!inside_) return Begin(p, line, number, ascii);
        if (p.name == "BEGIN"sv) {
            throw InputError{number, "a vCard begins inside the vCard of line " +
                                         std::to_string(card_.begun) + ", which has no END:VCARD"};
        }
        if (p.name == "END"sv) return End(p, line, number, ascii);
        if (p.name == "VERSION"sv) return Version(p, number, ascii);
        DecodeValue(p, line, number, ascii);
        c.line.swap(line);
        c.number = number;
        Keep();
    }

    void Finish() const {
        if (inside_) {
            throw InputError{card_.begun,
                             "the vCard begun here has no END:VCARD (is the file cut short?)"};
        }
    }

  private:
    // A card is kept whole until its END; no address card comes near the
    // bound, which keeps a file of one endless card from filling memory.
    void Keep() {
        if (card_.Count() == MaxCardProperties) {
            throw InputError{card_.begun, "the vCard begun here holds more than " +
                                              std::to_string(MaxCardProperties) +
                                              " properties, more than any address card"};
        }
        card_.Keep();
    }

    void Begin(const Property& p, const std::string& line, int number, bool ascii) {
        if (!ascii) RequireUtf8(line, number);
        if (p.name != "BEGIN"sv || !SameLetters(Trimmed(p.value), "VCARD")) {
            throw InputError{number,
                             Shown(line) + " stands outside a vCard (BEGIN:VCARD expected)"};
        }
        inside_ = true;
        card_.Clear();
        card_.begun = number;
    }
    void End(const Property& p, const std::string& line, int number, bool ascii) {
        if (!ascii) RequireUtf8(line, number);
        if (!SameLetters(Trimmed(p.value), "VCARD")) {
            throw InputError{number, Shown(line) + " ends something that is no vCard"};
        }
        inside_ = false;
        ReadContactOfCard(contact_, card_);
        take_(std::move(contact_));
    }
    static void Version(const Property& p, int number, bool ascii) {
        if (!ascii) RequireUtf8(p.value, number);
        std::string v(Trimmed(p.value));
        if (v != "2.1" && v != "3.0" && v != "4.0") {
            throw InputError{number, "vCard version " + Shown(v) +
                                         " is not one this program reads (2.1, 3.0, 4.0)"};
        }
    }

    const ContactSink& take_;
    bool inside_ = false;
    Card card_;
    // Each card is read into the same contact, which keeps the room of its
    // texts when the sink leaves them there.
    Contact contact_;
};

}  // namespace

std::vector<Contact> ReadVCards(std::string_view text) {
    std::vector<Contact> cards;
    InputLines lines(text);
    ReadVCards(lines, [&](Contact&& c) { cards.push_back(std::move(c)); });
    return cards;
}

void ReadVCards(InputLines& lines, const ContactSink& take) {
    // Each value is checked in its own character set once its folds are joined.
    lines.LeaveCharsetToReader();
    // A long photo or sound may go; BEGIN and END never are.
    vcard::Unfolder unfolder(lines, [](std::string_view name) {
        return !UsedProperty(name) && name != "BEGIN" && name != "END";
    });
    CardReader reader(take);
    std::string line;
    int number;
    while (unfolder.Next(line, number)) {
        if (unfolder.Dropped()) {
            reader.Dropped(unfolder.DroppedName(), number);
        } else {
            reader.Line(line, number, unfolder.Ascii());
        }
    }
    reader.Finish();
}

namespace {

// The value must come with its texts escaped, because separators are written as they stand. The
// line is put together first, as the name counts towards the fold's limit.
void Put(std::string& out, std::string_view nameAndParams, std::string_view value) {
    std::string line(nameAndParams);
    line += ':';
    line += value;
    out += vcard::Fold(line);
}

// "Smith, John" and "John Smith" both give family Smith, given John.
std::pair<std::string, std::string> FamilyAndGiven(std::string_view name) {
    // A comma decides first. Without one the last word is the family name, so "Mary Ann Lee" gives
    // Lee and "Mary Ann"; a single word is the family name with nothing given.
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

// The properties that the record's fields and identity write: a kept line
// of one of them is not written again, the field's current value stands.
bool WrittenFromFields(std::string_view line) {
    static constexpr std::string_view Written[] = {
        "BEGIN",         "END",  "VERSION",          "FN", "N", "UID", "BDAY", "ANNIVERSARY",
        "X-ANNIVERSARY", "NOTE", "X-VELTARO-REFCODE"};
    const std::string_view name = vcard::PropertyName(line);
    for (std::string_view w : Written) {
        if (vcard::SamePropertyName(name, w)) return true;
    }
    return false;
}

// The card lines kept beside the record, folded, but those its fields write.
void PutKept(std::string& out, std::string_view kept) {
    for (std::size_t from = 0; from < kept.size();) {
        std::size_t end = kept.find('\n', from);
        if (end == std::string_view::npos) end = kept.size();
        const std::string_view line = kept.substr(from, end - from);
        if (!line.empty() && !WrittenFromFields(line)) out += vcard::Fold(line);
        from = end + 1;
    }
}

std::string DateValue(std::string_view iso, bool extended) {
    CalendarDate d;
    // A text that is no date is written as it is, so that it is not lost.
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
        // The card's own name, note and N while the fields hold what the
        // import made of them.
        const std::optional<std::string> keptName = KeptOriginal(c, "FN", velt::FieldId::Name);
        const std::string& name = keptName ? *keptName : c.name;
        Put(out, "FN", Escape(name));
        if (!c.uid.empty()) Put(out, "UID", Escape(c.uid));
        if (const std::string_view n = KeptLine(c.kept, "N"); keptName && !n.empty()) {
            out += vcard::Fold(n);
        } else if (keptName && NamedByOrganisation(c.kept, *keptName)) {
            Put(out, "N", ";;;;");  // an organisation's card, as it came without N
        } else {
            auto [family, given] = FamilyAndGiven(name);
            Put(out, "N", Escape(family) + ";" + Escape(given) + ";;;");
        }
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
        if (!c.information.empty()) {
            const auto note = KeptOriginal(c, "NOTE", velt::FieldId::Information);
            Put(out, "NOTE", Escape(note ? *note : c.information));
        }
        PutKept(out, c.kept);
        out += "END:VCARD\r\n";
    }
    return out;
}

std::string vcard::OrganisationName(std::string_view value) {
    std::string name;
    AppendJoinedComponents(name, value, ", ");
    return name;
}

}  // namespace exchange
