#include "exchange/mail_query.h"

#include <algorithm>

#include "exchange/vcard.h"

namespace exchange {
namespace {

char Folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool Holds(std::string_view haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char a, char b) { return Folded(a) == Folded(b); }) != haystack.end();
}

// A value as one column of the answer.
std::string Column(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

// The kept e-mail addresses of a contact, unescaped.
std::vector<std::string> EmailsOf(const Contact& c) {
    std::vector<std::string> emails;
    std::string_view kept = c.kept;
    for (std::size_t from = 0; from < kept.size();) {
        std::size_t end = kept.find('\n', from);
        if (end == std::string_view::npos) end = kept.size();
        const std::string_view line = kept.substr(from, end - from);
        if (vcard::SamePropertyName(vcard::PropertyName(line), "EMAIL")) {
            std::string address = vcard::Unescape(vcard::PropertyValue(line));
            if (address.starts_with("mailto:")) address.erase(0, 7);
            if (!address.empty()) emails.push_back(Column(address));
        }
        from = end + 1;
    }
    return emails;
}

}  // namespace

QueryAnswer AnswerQuery(const std::vector<Contact>& contacts, std::string_view text) {
    QueryAnswer answer{{}, 0};
    std::string lines;
    for (const Contact& c : contacts) {
        const std::vector<std::string> emails = EmailsOf(c);
        const bool named = Holds(c.name, text);
        if (!named && std::none_of(emails.begin(), emails.end(),
                                   [&](const std::string& e) { return Holds(e, text); })) {
            continue;
        }
        for (const std::string& address : emails) {
            lines += address + '\t' + Column(c.name) + '\t' + Column(c.telephone) + '\n';
            ++answer.found;
        }
    }
    answer.text = "Veltaro: " + std::to_string(answer.found) + " address" +
                  (answer.found == 1 ? "" : "es") + " found\n" + lines;
    return answer;
}

}  // namespace exchange
