// One card as its file holds it: each property line with the bytes it takes
// in the file (its folding and line ends included), so that a change to one
// property leaves every other byte of the card as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace exchange {

struct CardLine {
    std::size_t begin = 0, end = 0;  // the bytes of the line in the card, its line end included
    std::string logical;             // unfolded, without its line end
    std::string name;                // upper case, without its group
    std::string group;               // as written, with its dot ("item1."), or empty
    std::string params;              // as written, from the first ";" to before the ":"
    std::string value;               // as written, after the ":"
};

// The lines of a card (a checked text: see CheckedText), folded lines joined
// as the vCard reader joins them. Throws InputError for a line that is no
// property.
std::vector<CardLine> SplitCardLines(std::string_view card);

// The value of the first property of that name ("UID"), unescaped and
// without blanks at its ends; empty when the card has none.
std::string PropertyText(const std::vector<CardLine>& lines, std::string_view name);

// The line end the card uses: that of its first line, CR LF when it has none.
std::string_view CardLineEnd(std::string_view card);

}  // namespace exchange
