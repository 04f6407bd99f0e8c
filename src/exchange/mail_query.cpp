/*
 * Answers a mail program's query by going through the contacts in order and matching the text
 * against the name and the kept EMAIL values. The address lines gather in a string of their own,
 * because the first line of the answer states their number.
 */
#include "exchange/mail_query.h"

#include <algorithm>
#include <optional>

#include "exchange/kept_lines.h"

namespace exchange {
namespace {

char Folded(char c) {
    // Only A to Z are folded; the bytes of other letters in UTF-8 have to match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// An empty needle is found in any haystack except an empty one, where the start is also the end
// and the answer is false.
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

// The kept e-mail addresses of a contact, each as one column.
std::vector<std::string> EmailsOf(const Contact& c) {
    std::vector<std::string> emails;
    for (KeptValue& v : KeptValues(c.kept, "EMAIL")) emails.push_back(Column(v.value));
    return emails;
}

}  // namespace

QueryAnswer AnswerQuery(const std::vector<Contact>& contacts, std::string_view text) {
    QueryAnswer answer{{}, 0};
    std::string lines;
    for (const Contact& c : contacts) {
        const std::vector<std::string> emails = EmailsOf(c);
        // The card's own name while the field holds what the import made of it.
        const std::optional<std::string> kept = KeptOriginal(c, "FN", velt::FieldId::Name);
        const std::string& name = kept ? *kept : c.name;
        const bool named = Holds(name, text);
        if (!named && std::none_of(emails.begin(), emails.end(),
                                   [&](const std::string& e) { return Holds(e, text); })) {
            continue;
        }
        // One match brings out all addresses of the contact, not just the one that matched; a
        // contact matched by name but without addresses adds no line.
        for (const std::string& address : emails) {
            lines += address + '\t' + Column(name) + '\t' + Column(c.telephone) + '\n';
            ++answer.found;
        }
    }
    answer.text = "Veltaro: " + std::to_string(answer.found) + " address" +
                  (answer.found == 1 ? "" : "es") + " found\n" + lines;
    return answer;
}

}  // namespace exchange
