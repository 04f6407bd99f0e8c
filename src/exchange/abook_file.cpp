#include "exchange/abook_file.h"

#include "exchange/input_text.h"

namespace exchange {
namespace {

std::string Lower(std::string_view text) {
    std::string s(Trimmed(text));
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::vector<Contact> ReadAbook(std::string_view text) {
    std::vector<Contact> contacts;
    InputLines lines(text);
    ReadAbook(lines, [&](Contact&& c) { contacts.push_back(std::move(c)); });
    return contacts;
}

void ReadAbook(InputLines& lines, const ContactSink& take) {
    enum class Section { None, Format, Address, Other } section = Section::None;
    std::string_view line;
    std::string fallbackPhone;
    Contact c;
    auto finish = [&]() {
        if (section == Section::Address) {
            if (c.telephone.empty()) c.telephone = fallbackPhone;
            take(std::move(c));
        }
    };
    while (lines.Next(line)) {
        std::string_view t = Trimmed(line);
        if (t.empty() || t[0] == '#') continue;
        if (t[0] == '[') {
            if (t.back() != ']') {
                throw InputError{lines.Number(), "a section name without its \"]\""};
            }
            finish();
            std::string_view name = Trimmed(t.substr(1, t.size() - 2));
            if (AllDigits(name)) {
                section = Section::Address;
                c = Contact{};
                c.line = lines.Number();
                fallbackPhone.clear();
            } else if (Lower(name) == "format") {
                section = Section::Format;
            } else {
                section = Section::Other;
            }
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            std::string shown(line.substr(0, 40));
            throw InputError{lines.Number(),
                             "\"" + shown + "\" is neither a [section] nor a key=value line"};
        }
        if (section == Section::None) {
            throw InputError{lines.Number(), "a key=value line before the first [section]"};
        }
        if (section != Section::Address) continue;
        std::string key = Lower(line.substr(0, equals));
        std::string value(line.substr(equals + 1));
        if (key == "name") {
            c.name = value;
        } else if (key == "address") {
            c.street = value;
        } else if (key == "address2") {
            c.district = value;
        } else if (key == "city") {
            c.city = value;
        } else if (key == "state") {
            c.county = value;
        } else if (key == "zip") {
            c.postCode = value;
        } else if (key == "phone") {
            c.telephone = value;
        } else if (key == "mobile" || key == "workphone") {
            if (fallbackPhone.empty()) fallbackPhone = value;
        } else if (key == "anniversary") {
            c.birthday = std::string(Trimmed(value));
        } else if (key == "custom1") {
            c.anniversary = std::string(Trimmed(value));
        } else if (key == "custom2") {
            c.refCode = value;
        } else if (key == "notes") {
            c.information = value;
        }
    }
    finish();
}

std::string WriteAbook(const std::vector<Contact>& contacts) {
    std::string out = "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n";
    auto put = [&](const char* key, const std::string& value) {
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
        out += '[' + std::to_string(i) + "]\n";
        put("name", c.name);
        put("address", c.street);
        put("address2", c.district);
        put("city", c.city);
        put("state", c.county);
        put("zip", c.postCode);
        put("phone", c.telephone);
        put("notes", c.information);
        put("anniversary", c.birthday);
        put("custom1", c.anniversary);
        put("custom2", c.refCode);
    }
    out += '\n';
    return out;
}

}  // namespace exchange
