/*
 * Reads and writes abook's address book format. The reader goes line by line, keeps track of the
 * section it is in and hands each finished address to a sink; the overload that returns a vector
 * is a sink that collects. AbookKeys ties keys to Contact members and drives both directions, so a
 * new plain field needs one entry there. Telephone numbers and e-mail addresses from the kept
 * lines are handled separately, and malformed input ends the reading with an InputError carrying
 * the line number.
 */
#include "exchange/abook_file.h"

#include "exchange/input_text.h"
#include "exchange/kept_lines.h"

namespace exchange {
namespace {

std::string Lower(std::string_view text) {
    std::string s(Trimmed(text));
    // Only A to Z are changed, independent of the locale; bytes of accented letters pass through
    // as they are.
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

bool AllDigits(std::string_view text) {
    // An empty name is not a number, so "[]" opens a section of kind Other and not an address.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// abook's keys of the fields, in the order they are written; the dates are
// read without the blanks around them.
struct AbookKey {
    std::string_view key;
    // A pointer to member lets one table serve for assigning when reading and for fetching when
    // writing.
    std::string Contact::*field;
    bool trimmed = false;
};
constexpr AbookKey AbookKeys[] = {
    {"name", &Contact::name},
    {"address", &Contact::street},
    {"address2", &Contact::district},
    {"city", &Contact::city},
    {"state", &Contact::county},
    {"zip", &Contact::postCode},
    {"phone", &Contact::telephone},
    {"notes", &Contact::information},
    {"anniversary", &Contact::birthday, true},
    {"custom1", &Contact::anniversary, true},
    {"custom2", &Contact::refCode},
};

// None holds only until the first section line. Other stands for sections whose keys are read
// past.
enum class Section { None, Format, Address, Other };

// An address being read, with the phone it falls back on.
struct AbookAddress {
    Contact contact;
    std::string fallbackPhone;
};

// Opens the section that the line t names.
Section OpenSection(std::string_view t, int number, AbookAddress& address) {
    // Needs a t that is not empty and starts with "[". A lone "[" fails here too, as its last
    // character is not "]".
    if (t.back() != ']') throw InputError{number, "a section name without its \"]\""};
    std::string_view name = Trimmed(t.substr(1, t.size() - 2));
    if (AllDigits(name)) {
        // Starting from a fresh address keeps values of the previous one out. The section's number
        // is not stored, so gaps or repeats in the numbering do no harm.
        address = AbookAddress{};
        address.contact.line = number;
        return Section::Address;
    }
    return Lower(name) == "format" ? Section::Format : Section::Other;
}

void TakeKey(std::string_view line, std::size_t equals, AbookAddress& address) {
    const std::string key = Lower(line.substr(0, equals));
    const std::string_view value = line.substr(equals + 1);
    if (key == "mobile" || key == "workphone") {
        // The first of the two keys with a value wins, in the order of the file; finish uses it
        // only if there was no phone.
        if (address.fallbackPhone.empty()) address.fallbackPhone = value;
        return;
    }
    // A repeated key overwrites the earlier value, and a key that is not in the table is passed
    // over.
    for (const AbookKey& k : AbookKeys) {
        if (key != k.key) continue;
        address.contact.*k.field = k.trimmed ? Trimmed(value) : value;
        return;
    }
}

}  // namespace

std::vector<Contact> ReadAbook(std::string_view text) {
    std::vector<Contact> contacts;
    InputLines lines(text);
    ReadAbook(lines, [&](Contact&& c) { contacts.push_back(std::move(c)); });
    return contacts;
}

void ReadAbook(InputLines& lines, const ContactSink& take) {
    Section section = Section::None;
    std::string_view line;
    AbookAddress address;
    // Runs when the next section begins and once more at the end. It does nothing outside an
    // address, so a contact that was moved out is not handed over twice.
    auto finish = [&]() {
        if (section != Section::Address) return;
        Contact& c = address.contact;
        if (c.telephone.empty()) c.telephone = address.fallbackPhone;
        take(std::move(c));
    };
    while (lines.Next(line)) {
        std::string_view t = Trimmed(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            // A broken section line skips this, and OpenSection then throws before the address in
            // progress reaches the sink.
            if (t.back() == ']') finish();
            section = OpenSection(t, lines.Number(), address);
            continue;
        }
        // Searches the untrimmed line and splits at the first "=", so "notes=a=b " keeps the value
        // "a=b " with its blank.
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            std::string shown(line.substr(0, 40));
            throw InputError{lines.Number(),
                             "\"" + shown + "\" is neither a [section] nor a key=value line"};
        }
        if (section == Section::None) {
            throw InputError{lines.Number(), "a key=value line before the first [section]"};
        }
        // Lines in other sections must still have the key=value form, but their contents are
        // dropped.
        if (section == Section::Address) TakeKey(line, equals, address);
    }
    // The last address has no section line after it to finish it.
    finish();
}

// The kept e-mail addresses (abook keeps several, comma-separated), the
// first kept cell number as mobile and the first kept work number that is no
// fax as workphone.
template <typename Put>
void PutKept(std::string_view kept, const Put& put) {
    std::string emails;
    for (const KeptValue& v : KeptValues(kept, "EMAIL")) {
        emails += (emails.empty() ? "" : ",") + v.value;
    }
    put("email", emails);
    std::string mobile, work;
    for (const KeptValue& v : KeptValues(kept, "TEL")) {
        // Once mobile is filled, a further cell number that is also marked as work can still
        // become the workphone.
        if (v.use.cell && mobile.empty()) {
            mobile = v.value;
        } else if (v.use.work && !v.use.fax && !v.use.pager && work.empty()) {
            work = v.value;
        }
    }
    put("mobile", mobile);
    put("workphone", work);
}

std::string WriteAbook(const std::vector<Contact>& contacts) {
    std::string out = "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n";
    auto put = [&](std::string_view key, const std::string& value) {
        // Empty values get no line, which the reader takes as an empty field.
        if (value.empty()) return;
        out += key;
        out += '=';
        // One value is one line.
        for (char c : value) out += c == '\r' || c == '\n' ? ' ' : c;
        out += '\n';
    };
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const Contact& c = contacts[i];
        out += '\n';
        // The sections are numbered from 0 by place in the list, whatever numbers the contacts
        // were read under.
        out += '[' + std::to_string(i) + "]\n";
        for (const AbookKey& k : AbookKeys) put(k.key, c.*k.field);
        PutKept(c.kept, put);
    }
    out += '\n';
    return out;
}

}  // namespace exchange
