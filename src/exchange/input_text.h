// What every reader does first with a file: the checks that turn junk into a
// message naming the line, and the split into lines whatever ends them.
#pragma once

#include <cstddef>
#include <string_view>

#include "exchange/contact.h"

namespace exchange {

// The text of a file for a reader: a UTF-8 byte order mark at the start is
// dropped. Throws InputError for a file in UTF-16 or UTF-32, for a NUL byte
// and for bytes that are not UTF-8 (Latin-1 among them), naming the line.
std::string_view CheckedText(std::string_view bytes);

// The lines of a text one by one: CR LF, a lone LF and a lone CR each end a
// line, so files whose line ends are mixed read as their author meant.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}
    // False at the end. A last line without an end counts; an empty text has
    // no lines.
    bool Next(std::string_view& line);
    // The number of the line Next returned last (1-based).
    int Number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

// Compares ASCII letters without regard to case.
bool SameLetters(std::string_view a, std::string_view b);
// The text without blanks and tabs at either end.
std::string_view Trimmed(std::string_view text);

}  // namespace exchange
