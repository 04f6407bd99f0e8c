/*
 * Compares contacts field by field and carries the differences into the text of an existing vCard.
 * PatchCard reads the card, then goes through the groups of fields that share a property and hands
 * each group that differs to a Patch function. Those functions find the lines to change by reading
 * each line on its own and record their edits in a CardEditor, which leaves the split lines
 * untouched until Text puts the card together. The result is read once more, so the values
 * returned are those of the new text.
 */
#include "exchange/card_patch.h"

#include <optional>

#include "exchange/card_lines.h"
#include "exchange/input_text.h"
#include "exchange/vcard.h"

namespace exchange {

// The labels stand in the order of Field, whose value is the index; a new or moved field must be
// moved here too.
std::string_view FieldLabel(Field field) {
    static constexpr std::string_view Labels[] = {
        "name",      "street",   "district",    "city",     "county",     "post code",
        "telephone", "birthday", "anniversary", "ref code", "information"};
    return Labels[static_cast<int>(field)];
}

// Field names the record's fields in the record's own order, so a field is
// its entry in the table of where a Contact carries each.
static_assert(AllFields.size() == velt::RecordFieldCount);
// The cast in IdOf rests on both enums having the same order. The count and these two positions
// are checked at compile time; the order of the others has to be kept by hand.
static_assert(static_cast<std::size_t>(Field::Birthday) ==
              static_cast<std::size_t>(velt::FieldId::Birthdate));
static_assert(static_cast<std::size_t>(Field::Information) ==
              static_cast<std::size_t>(velt::FieldId::Information));

static velt::FieldId IdOf(Field field) {
    return static_cast<velt::FieldId>(field);
}

const std::string& FieldOf(const Contact& c, Field field) {
    return c.*ContactFieldOf(IdOf(field)).member;
}

std::string& FieldOf(Contact& c, Field field) {
    // Casting const away is sound here because c itself came in as a non-const reference.
    return const_cast<std::string&>(FieldOf(static_cast<const Contact&>(c), field));
}

bool SameValue(Field field, std::string_view a, std::string_view b) {
    if (velt::FieldOf(IdOf(field)).kind == velt::FieldKind::Date) {
        CalendarDate da, db;
        // Only two readable dates are compared as days. If either is empty or unreadable the texts
        // decide, so an empty date differs from a real one and two empty ones are the same.
        if (ParseDate(a, da) && ParseDate(b, db)) return da == db;
    }
    return a == b;
}

std::vector<Field> ChangedFields(const Contact& before, const Contact& after) {
    std::vector<Field> changed;
    for (Field f : AllFields) {
        if (!SameValue(f, FieldOf(before, f), FieldOf(after, f))) changed.push_back(f);
    }
    return changed;
}

Contact ReadOneCard(std::string_view card) {
    std::vector<Contact> cards = ReadVCards(card);
    if (cards.size() != 1) {
        // Line number 0, since the error concerns the whole text and no single line.
        throw InputError{0, cards.empty() ? "the file holds no vCard"
                                          : "the file holds " + std::to_string(cards.size()) +
                                                " vCards instead of one"};
    }
    return std::move(cards.front());
}

namespace {

// The fields that one kind of property carries, and the properties that
// carry them.
struct Group {
    // The first field chooses the Patch function in PatchCard, so the address group has to begin
    // with Street.
    std::vector<Field> fields;
    std::vector<std::string_view> properties;
};
// Property names are in upper case because they are compared with CardLine::name exactly. The name
// group must stay first, as PatchName takes it by index; N is not listed, so Add never copies the
// writer's N line.
const std::vector<Group>& Groups() {
    static const std::vector<Group> groups = {
        {{Field::Name}, {"FN"}},
        {{Field::Street, Field::District, Field::City, Field::County, Field::PostCode}, {"ADR"}},
        {{Field::Telephone}, {"TEL"}},
        {{Field::Birthday}, {"BDAY"}},
        {{Field::Anniversary},
         {"ANNIVERSARY", "X-ANNIVERSARY", "X-EVOLUTION-ANNIVERSARY", "X-MS-ANNIVERSARY",
          "X-ABDATE"}},
        {{Field::RefCode}, {"X-VELTARO-REFCODE"}},
        {{Field::Information}, {"NOTE"}},
    };
    return groups;
}

bool SameFields(const Group& g, const Contact& a, const Contact& b) {
    for (Field f : g.fields) {
        if (!SameValue(f, FieldOf(a, f), FieldOf(b, f))) return false;
    }
    return true;
}

bool Carries(const Group& g, std::string_view property) {
    for (std::string_view p : g.properties) {
        if (p == property) return true;
    }
    return false;
}

// The parameters of a line one by one, each as written.
std::vector<std::string_view> SplitParams(std::string_view params) {
    std::vector<std::string_view> out;
    bool quoted = false;
    // params begins with ";", so the first parameter starts at 1. The loop runs one past the last
    // byte to close the final parameter: ";TYPE=home;PREF" gives "TYPE=home" and "PREF", and empty
    // params give none.
    std::size_t start = 1;
    for (std::size_t i = 1; i <= params.size(); ++i) {
        if (i < params.size() && params[i] == '"') quoted = !quoted;
        if (i == params.size() || (params[i] == ';' && !quoted)) {
            out.push_back(params.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool IsTransferParam(std::string_view param) {
    // A parameter without "=" is taken whole as the name, which catches the bare QUOTED-PRINTABLE
    // of vCard 2.1 as well as ENCODING=QUOTED-PRINTABLE.
    std::string_view name = param.substr(0, param.find('='));
    return SameLetters(name, "ENCODING") || SameLetters(name, "CHARSET") ||
           SameLetters(name, "QUOTED-PRINTABLE") || SameLetters(name, "8BIT");
}

bool Encoded(const CardLine& line) {
    if (line.params.empty()) return false;
    for (std::string_view p : SplitParams(line.params)) {
        if (IsTransferParam(p)) return true;
    }
    return false;
}

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Holds the card as split lines and one optional edit per line. ValuesOf and Components read the
// original line even after it was edited, and the line indexes stay valid throughout, so callers
// can rewrite while they loop. The editor keeps a view of the card, whose text must outlive it.
class CardEditor {
  public:
    explicit CardEditor(std::string_view card)
        : card_(card),
          lines_(SplitCardLines(card)),
          edits_(lines_.size()),
          lineEnd_(CardLineEnd(card)) {
        version_ = PropertyText(lines_, "VERSION");
        if (version_.empty()) version_ = "3.0";
    }

    const std::vector<CardLine>& Lines() const { return lines_; }

    // What the reader reads from one line of the card on its own, with the
    // labels of its group (Apple's item3.X-ABLabel says what item3.X-ABDATE is).
    Contact ValuesOf(std::size_t index) const {
        std::string raw(Raw(index));
        const std::string& group = lines_[index].group;
        // A line without a group skips the loop, so it does not pick up the labels of other
        // ungrouped lines.
        for (std::size_t i = 0; i < lines_.size() && !group.empty(); ++i) {
            if (i != index && lines_[i].group == group && lines_[i].name == "X-ABLABEL") {
                raw += Raw(i);
            }
        }
        return ValuesOfLine(std::move(raw));
    }

    // The components of a structured value (N, ADR), their encoding undone
    // by the reader itself.
    std::vector<std::string> Components(std::size_t index) const {
        const CardLine& line = lines_[index];
        if (!Encoded(line)) return vcard::SplitComponents(line.value);
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= line.value.size(); ++i) {
            if (i < line.value.size() && line.value[i] == '\\') {
                ++i;
                continue;
            }
            if (i == line.value.size() || line.value[i] == ';') {
                // Each component is passed to the reader as a NOTE with this line's own
                // parameters, so its encoding and character set are undone as for a plain text.
                // The split comes first, while a ";" inside a component is still told apart by its
                // backslash.
                parts.push_back(ValuesOfLine("NOTE" + line.params + ":" +
                                             line.value.substr(start, i - start) +
                                             std::string(lineEnd_))
                                    .information);
                start = i + 1;
            }
        }
        return parts;
    }

    // The line with a new value, written as its group, name and parameters
    // were; the transfer encoding of an old card gives way to plain UTF-8.
    void Rewrite(std::size_t index, std::string_view value) {
        // value must already be escaped. What is kept in front is the line less value, colon and
        // parameters: "item1.TEL;TYPE=home:123" has 23 bytes, and 23 - 3 - 1 - 10 leaves the 9 of
        // "item1.TEL". A second call for the same line replaces the first edit.
        const CardLine& line = lines_[index];
        std::string text = line.logical.substr(
            0, line.logical.size() - line.value.size() - 1 - line.params.size());
        if (!line.params.empty()) {
            for (std::string_view p : SplitParams(line.params)) {
                if (IsTransferParam(p)) continue;
                text += ';';
                text += p;
            }
        }
        // The old cards read 8-bit values in the character set they name.
        if (version_ == "2.1" && !IsAscii(value)) {
            text += ";CHARSET=UTF-8";
        }
        text += ':';
        text += value;
        edits_[index] = Folded(text);
    }
    // An empty edit drops the line, while an edit that is not set leaves its bytes as they were.
    void Remove(std::size_t index) { edits_[index] = std::string(); }
    bool Removed(std::size_t index) const { return edits_[index] && edits_[index]->empty(); }

    // Lines for the fields of wanted as the vCard writer writes them, in
    // the card's version, for the properties given.
    void Add(const Contact& fields, const Group& g) {
        // A whole card is written and only the lines of the group's properties are taken from it.
        // Any version but 4.0 gets lines in the 3.0 form.
        std::string written =
            WriteVCards({fields}, version_ == "4.0" ? VCardVersion::V4 : VCardVersion::V3);
        for (const CardLine& line : SplitCardLines(written)) {
            if (Carries(g, line.name)) added_ += Folded(line.logical);
        }
    }

    std::string Text() const {
        std::string out;
        out.reserve(card_.size() + added_.size() + 256);
        std::size_t end = lines_.size();
        while (end > 0 && lines_[end - 1].name != "END") --end;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (i + 1 == end) out += added_;
            out += edits_[i] ? std::string_view(*edits_[i]) : Raw(i);
        }
        return out;
    }

    const std::string& Version() const { return version_; }

  private:
    std::string_view Raw(std::size_t index) const {
        return card_.substr(lines_[index].begin, lines_[index].end - lines_[index].begin);
    }

    Contact ValuesOfLine(std::string raw) const {
        // The last line of a card may lack a line end, and END:VCARD would then run into its
        // value.
        if (raw.empty() || (raw.back() != '\n' && raw.back() != '\r')) raw += lineEnd_;
        std::string le(lineEnd_);
        try {
            // The line is read inside a minimal card of the same version, so that the reader
            // applies the rules it applied to the full card. A line it refuses counts as one
            // without values.
            return ReadOneCard("BEGIN:VCARD" + le + "VERSION:" + version_ + le + raw + "END:VCARD" +
                               le);
        } catch (const InputError&) {
            return {};
        }
    }

    std::string Folded(std::string_view logical) const {
        std::string folded = vcard::Fold(logical);
        // The code below expects CR LF from Fold and turns each pair into the card's own line end,
        // so new lines match the rest.
        if (lineEnd_ == "\r\n") return folded;
        std::string out;
        for (std::size_t i = 0; i < folded.size(); ++i) {
            if (folded[i] == '\r' && i + 1 < folded.size() && folded[i + 1] == '\n') {
                out += lineEnd_;
                ++i;
            } else {
                out += folded[i];
            }
        }
        return out;
    }

    // lines_ must be declared before edits_: members are initialised in this order, and edits_
    // takes its size from lines_.
    std::string_view card_;
    std::vector<CardLine> lines_;
    std::vector<std::optional<std::string>> edits_;
    std::string added_;
    std::string_view lineEnd_;
    std::string version_;
};

// A date in the form the old value had: "19960415" stays basic,
// "1996-04-15" extended; the time an old value carried goes.
std::string DateLike(std::string_view old, const std::string& wanted) {
    CalendarDate d;
    if (!ParseDate(wanted, d)) return vcard::Escape(wanted);
    // The time is cut off before dashes are looked for, since "19960415T000000-0500" would
    // otherwise pass for the extended form because of its offset.
    std::string_view day = Trimmed(old).substr(0, Trimmed(old).find('T'));
    // The leading dashes of a date without a year say nothing about its form: "--0415" is basic,
    // "--04-15" extended.
    if (day.substr(0, 2) == "--") day.remove_prefix(2);
    return FormatDate(d, day.find('-') != std::string_view::npos);
}

std::string ValueFor(const CardLine& line, Field field, const std::string& wanted) {
    // A telephone written as a URI stays one, so the prefix is put back before the new number.
    if (field == Field::Telephone && Trimmed(line.value).substr(0, 4) == "tel:") {
        return "tel:" + vcard::Escape(wanted);
    }
    if (field == Field::Birthday || field == Field::Anniversary) {
        return DateLike(line.value, wanted);
    }
    return vcard::Escape(wanted);
}

std::string JoinComponents(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += ';';
        // Each part is escaped by itself and the separators are not, so a ";" typed into a field
        // does not start a new component.
        out += vcard::Escape(parts[i]);
    }
    return out;
}

// The address's components with the fields of wanted: the post-office box
// stays while the street still begins with it, the country and whatever
// follows stay as they are.
std::vector<std::string> AddressParts(std::vector<std::string> parts, const Contact& wanted) {
    // An address has seven components, the country last. A short one is filled up so that the
    // indexes below exist, and a longer one keeps its extra parts.
    parts.resize(std::max<std::size_t>(parts.size(), 7));
    std::string street = wanted.street;
    // With the box "PO Box 12", a street of "PO Box 12, High St 1" leaves "High St 1" as the
    // street component. Any other street clears the box, or the old box would still show in front
    // of the new street.
    const std::string box = parts[0] + ", ";
    if (!parts[0].empty() && street.compare(0, box.size(), box) == 0) {
        street.erase(0, box.size());
    } else {
        parts[0].clear();
    }
    parts[1] = wanted.district;
    parts[2] = street;
    parts[3] = wanted.city;
    parts[4] = wanted.county;
    parts[5] = wanted.postCode;
    return parts;
}

bool AllEmpty(const std::vector<std::string>& parts) {
    for (const std::string& p : parts) {
        if (!p.empty()) return false;
    }
    return true;
}

// Family and given name as the vCard writer splits a name.
std::vector<std::string> WrittenName(const std::string& name) {
    Contact only;
    only.name = name;
    for (const CardLine& line : SplitCardLines(WriteVCards({only}, VCardVersion::V3))) {
        if (line.name == "N") {
            std::vector<std::string> parts = vcard::SplitComponents(line.value);
            // Callers index both parts, so there are two even when the writer gives only one.
            parts.resize(2);
            return parts;
        }
    }
    return {std::string(), std::string()};
}

// N of the new name: the prefix and the suffix of the old N stay where the
// name still begins or ends with them.
std::string NameParts(const CardEditor& card, std::size_t index, std::string name) {
    std::vector<std::string> old = card.Components(index);
    old.resize(5);
    std::string prefix, suffix;
    // The blank after the prefix has to match too: "Dr. Jane Doe" loses "Dr. ", while "Dr.Jane
    // Doe" keeps its text and the prefix is dropped from N.
    if (!old[3].empty() && name.compare(0, old[3].size() + 1, old[3] + " ") == 0) {
        prefix = old[3];
        name.erase(0, prefix.size() + 1);
    }
    const std::string tail = " " + old[4];
    // The name must be longer than the tail, so that something is left to split and the
    // subtraction cannot wrap around.
    if (!old[4].empty() && name.size() > tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
        suffix = old[4];
        name.erase(name.size() - tail.size());
    }
    std::vector<std::string> written = WrittenName(name);
    // The additional names are written empty because the whole remaining name went through the
    // writer's split; keeping the old ones could repeat a middle name.
    return JoinComponents({written[0], written[1], "", prefix, suffix});
}

void PatchName(CardEditor& card, const Contact& current, const Contact& wanted) {
    bool hasFn = false;
    for (std::size_t i = 0; i < card.Lines().size(); ++i) {
        const CardLine& line = card.Lines()[i];
        if (line.name == "FN") {
            hasFn = true;
            // An FN that says something other than the card's current name is left alone, whereas
            // each N is rebuilt from the new name.
            if (card.ValuesOf(i).name == current.name) {
                card.Rewrite(i, vcard::Escape(wanted.name));
            }
        } else if (line.name == "N") {
            card.Rewrite(i, NameParts(card, i, wanted.name));
        }
    }
    // Without an FN the name has to come from other lines, so the edited card is read again and
    // gets an FN only if it does not yet give the wanted name. This check must follow the loop
    // that rewrites N.
    if (!hasFn && ReadOneCard(card.Text()).name != wanted.name) {
        card.Add(wanted, Groups()[0]);
    }
}

void PatchAddress(CardEditor& card, const Group& g, const Contact& current, const Contact& wanted) {
    bool found = false;
    for (std::size_t i = 0; i < card.Lines().size(); ++i) {
        // Only addresses that match the current one in all five fields are changed; a second,
        // different address stays.
        if (card.Lines()[i].name != "ADR" || !SameFields(g, card.ValuesOf(i), current)) continue;
        found = true;
        std::vector<std::string> parts = AddressParts(card.Components(i), wanted);
        // A country or another part that no field holds keeps the line alive when the five fields
        // are emptied.
        if (AllEmpty(parts)) {
            card.Remove(i);
        } else {
            card.Rewrite(i, JoinComponents(parts));
        }
    }
    Contact empty;
    if (!found && !SameFields(g, wanted, empty)) card.Add(wanted, g);
}

void PatchInformation(CardEditor& card, const Group& g, const Contact& wanted) {
    bool first = true;
    for (std::size_t i = 0; i < card.Lines().size(); ++i) {
        if (card.Lines()[i].name != "NOTE") continue;
        // The old text is not compared here: the first NOTE takes the whole new text and the
        // others go, so parts of the old text cannot linger beside it.
        if (first && !wanted.information.empty()) {
            card.Rewrite(i, vcard::Escape(wanted.information));
        } else {
            card.Remove(i);
        }
        first = false;
    }
    // first is still true only if the card had no NOTE at all.
    if (first && !wanted.information.empty()) card.Add(wanted, g);
}

// A field of one value: every line that said the old value says the new.
void PatchSingle(CardEditor& card, const Group& g, const Contact& current, const Contact& wanted) {
    const Field f = g.fields.front();
    bool found = false;
    for (std::size_t i = 0; i < card.Lines().size(); ++i) {
        const CardLine& line = card.Lines()[i];
        // Several lines may match, each keeping its own form: if ANNIVERSARY:19960415 and
        // X-ANNIVERSARY:1996-04-15 both hold the old day, a change to 1 May 1997 writes 19970501
        // and 1997-05-01. A line with another value, such as a second telephone, is passed over.
        if (!Carries(g, line.name) ||
            !SameValue(f, FieldOf(card.ValuesOf(i), f), FieldOf(current, f)))
            continue;
        found = true;
        if (FieldOf(wanted, f).empty()) {
            card.Remove(i);
        } else {
            card.Rewrite(i, ValueFor(line, f, FieldOf(wanted, f)));
        }
    }
    if (!found && !FieldOf(wanted, f).empty()) card.Add(wanted, g);
}

}  // namespace

PatchedCard PatchCard(std::string_view card, const Contact& wanted) {
    // Read before anything is edited, so a text with no card or several throws here.
    const Contact current = ReadOneCard(card);
    CardEditor editor(card);
    for (const Group& g : Groups()) {
        // Groups with equal values make no edit, so a birthday that differs only in its dashes
        // leaves its line untouched.
        if (SameFields(g, current, wanted)) continue;
        switch (g.fields.front()) {
            case Field::Name:
                PatchName(editor, current, wanted);
                break;
            case Field::Street:
                PatchAddress(editor, g, current, wanted);
                break;
            case Field::Information:
                PatchInformation(editor, g, wanted);
                break;
            // The remaining groups have one field each, which PatchSingle relies on when it looks
            // only at the first.
            default:
                PatchSingle(editor, g, current, wanted);
        }
    }
    PatchedCard out;
    out.text = editor.Text();
    out.values = ReadOneCard(out.text);
    return out;
}

}  // namespace exchange
