// vCard, the address card of phones, Thunderbird, Evolution, khard and abook:
// version 3.0 (RFC 2426) and 4.0 (RFC 6350), and the 2.1 cards that older
// phones write, read; 3.0 or 4.0 written.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"
#include "exchange/input_text.h"

namespace exchange {

// Every card of a text, in order. Each value is read in its own CHARSET
// (UTF-8, or ISO-8859-1 and Windows-1252, both read as Windows-1252), the
// rest of each line is checked as UTF-8 once its folds are joined. Of the
// properties of which a card has several, the field takes the preferred (see
// TelephoneRank and AddressRank); every value that no field holds goes to
// the Contact's unplaced. Throws InputError for a card without its end, a
// line that is no property, a version it does not know and the like.
std::vector<Contact> ReadVCards(std::string_view text);
// The same, card by card as the lines come.
void ReadVCards(InputLines& lines, const ContactSink& take);

enum class VCardVersion { V3, V4 };
// The cards, lines ended by CR LF and folded at 75 bytes.
std::string WriteVCards(const std::vector<Contact>& contacts, VCardVersion version);

// The pieces the reader and writer are made of, for the tests.
namespace vcard {
// The logical lines of cards as they come: a line that begins with a blank
// or a tab continues the one before it, without that first character, as
// does every line after a quoted-printable value's soft break ("=" at the
// end); empty lines are passed over. A logical line longer than the line
// limit is an InputError, unless droppable says its property may go: then
// it is read to its end and Dropped says it was left out.
class Unfolder {
  public:
    explicit Unfolder(InputLines& lines,
                      std::function<bool(std::string_view name)> droppable = nullptr);
    // False at the end; number: where the logical line begins.
    bool Next(std::string& logical, int& number);
    bool Dropped() const { return dropped_; }
    // Whether the logical line has no byte above ASCII.
    bool Ascii() const { return ascii_; }
    // The name of the property left out, upper case, without its group.
    const std::string& DroppedName() const { return droppedName_; }

  private:
    void Append(std::string& logical, int number, std::string_view piece);

    InputLines& lines_;
    std::function<bool(std::string_view)> droppable_;
    std::string next_;
    int nextNumber_ = 0;
    bool waiting_ = false;
    bool dropped_ = false;
    bool ascii_ = true, nextAscii_ = true;
    std::string droppedName_;
};
// Joins the lines that folding split: a line that begins with a blank or a
// tab continues the one before it, without that first character.
std::vector<std::pair<int, std::string>> Unfold(std::string_view text);
// Splits a line into lines of at most 75 bytes, never inside a UTF-8
// character, continuations beginning with a blank; each ends with CR LF.
std::string Fold(std::string_view line);
// The name of an unfolded content line's property, without its group
// (item1.TEL gives TEL) and its parameters, as it is written.
std::string_view PropertyName(std::string_view line);
// Whether two property names are one, case aside.
bool SamePropertyName(std::string_view a, std::string_view b);
// The value of an unfolded content line: what follows the first colon
// outside a quoted parameter value, empty without one.
std::string_view PropertyValue(std::string_view line);
// A text value with "\" before "\", ",", ";" and a line break as "\n".
std::string Escape(std::string_view value);
// The same, appended to out.
void AppendEscaped(std::string& out, std::string_view value);
// The reverse: "\n" or "\N" a line break, "\x" x for any other x.
std::string Unescape(std::string_view value);
// The same, appended to out.
void AppendUnescaped(std::string& out, std::string_view value);
// The components of a structured value (N, ADR) split at the semicolons
// that no "\" escapes, each unescaped.
std::vector<std::string> SplitComponents(std::string_view value);
// The same one by one: the component that begins at from, still escaped,
// into part, and from moved past the semicolon that ends it; false when no
// component is left. A value that ends on a lone "\" has no last component.
// A component is empty exactly when it is so unescaped.
bool NextComponent(std::string_view value, std::size_t& from, std::string_view& part);
// The name an ORG value gives a card that has neither FN nor N: its units,
// joined with ", ".
std::string OrganisationName(std::string_view value);
}  // namespace vcard

}  // namespace exchange
