/*
 * Splits one vCard into its property lines while recording which bytes each takes in the source
 * text. SplitCardLines walks the text twice, by physical lines for their offsets and then through
 * the vCard reader's unfolding, and SplitProperty cuts each joined line into its parts.
 * PropertyText looks a value up among the results, and CardLineEnd picks the line end for lines
 * written later.
 */
#include "exchange/card_lines.h"

#include "exchange/contact.h"
#include "exchange/input_text.h"
#include "exchange/vcard.h"

namespace exchange {

namespace {

std::string Upper(std::string_view text) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return s;
}

// Name, parameters and value of a logical line; the ":" that ends the
// parameters is the first outside double quotes.
void SplitProperty(CardLine& line, int number) {
    const std::string& text = line.logical;
    std::size_t nameEnd = text.find_first_of(";:");
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = nameEnd == std::string::npos ? text.size() : nameEnd; i < text.size();
         ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos || nameEnd == 0) {
        throw InputError{number, "a line of the card is no vCard property (NAME:value)"};
    }
    std::string_view full = std::string_view(text).substr(0, nameEnd);
    // Only the text before the first ";" or ":" is searched, so dots in a value do not count:
    // "item1.tel;TYPE=home:555" gives group "item1.", name "TEL" and params ";TYPE=home".
    std::size_t dot = full.rfind('.');
    line.group =
        dot == std::string_view::npos ? std::string() : std::string(full.substr(0, dot + 1));
    line.name = Upper(dot == std::string_view::npos ? full : full.substr(dot + 1));
    line.params = text.substr(nameEnd, colon - nameEnd);
    line.value = text.substr(colon + 1);
}

}  // namespace

std::vector<CardLine> SplitCardLines(std::string_view card) {
    // Where each physical line begins; the reader's unfolding says which
    // physical line begins each logical one.
    std::vector<std::size_t> starts;
    Lines physical(card);
    std::string_view piece;
    while (physical.Next(piece))
        starts.push_back(static_cast<std::size_t>(piece.data() - card.data()));
    InputLines input(card);
    vcard::Unfolder unfolder(input);
    std::vector<CardLine> out;
    std::string logical;
    int number;
    while (unfolder.Next(logical, number)) {
        CardLine line;
        line.begin = starts[static_cast<std::size_t>(number - 1)];
        line.logical = std::move(logical);
        SplitProperty(line, number);
        // A line reaches to where the next begins, so its folds and line ends belong to it; the
        // last takes the rest of the card.
        if (!out.empty()) out.back().end = line.begin;
        out.push_back(std::move(line));
    }
    if (!out.empty()) out.back().end = card.size();
    return out;
}

std::string PropertyText(const std::vector<CardLine>& lines, std::string_view name) {
    for (const CardLine& line : lines) {
        if (line.name == name) return vcard::Unescape(Trimmed(line.value));
    }
    return {};
}

std::string_view CardLineEnd(std::string_view card) {
    std::size_t end = card.find_first_of("\r\n");
    if (end == std::string_view::npos) return "\r\n";
    if (card[end] == '\n') return "\n";
    return end + 1 < card.size() && card[end + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace exchange
