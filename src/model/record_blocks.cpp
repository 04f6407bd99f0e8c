/*
 * Builds print text in memory, one string per heading or record, and leaves the sending to the
 * caller. RecordBlock chooses by layout: 1 and 2 are table rows that must match HeadingLine column
 * for column, 3 is an address label, and 4 goes to FullRecord, which walks RecordFields. Line adds
 * the line end to each piece, and the reference code is rendered by PrintRefCodeText in all three
 * layouts that show it.
 */
#include "model/record_blocks.h"

#include <string_view>

#include "model/record_fields.h"
#include "values/dates.h"
#include "values/text.h"

namespace velt {
namespace {

constexpr std::string_view LineEnd = "\r\n";

void Line(std::string& out, std::string_view text) {
    out += text;
    out += LineEnd;
}

std::string DateText(values::DateNumber date) {
    return values::NumberToDate(date, values::DDMMYY);
}

// Columns 65-75 of the list layouts: the reference code at the right margin.
std::string RefColumn(std::uint16_t refCode) {
    // The widest code, 65535, just fills the five columns.
    return values::RightJustify(PrintRefCodeText(refCode), 5);
}

bool HoldsNonBlank(std::string_view field) {
    return field.find_first_not_of(' ') != std::string_view::npos;
}

// The lines of an address label below the name; in layout 4 the name and
// these are padded and an empty line parts them from the other fields.
constexpr FieldId AddressLines[] = {FieldId::Address, FieldId::District, FieldId::City,
                                    FieldId::County, FieldId::PostCode};

// Name is tested apart because layout 3 prints it by itself before it loops over AddressLines. The
// fields accepted here must be texts: FullRecord calls their text accessor, which is null for
// dates and numbers.
bool InAddress(FieldId id) {
    if (id == FieldId::Name) return true;
    for (FieldId line : AddressLines) {
        if (line == id) return true;
    }
    return false;
}

// Layout 4's start of a line: the field's title, or none on the lines that
// carry on a long text.
std::string TitleColumn(std::string_view title) {
    // 2 + 12 + 2 = 16 characters, with or without a title, so carried-on text lines up under the
    // first part.
    return "  " + values::LeftJustify(title, 12) + ": ";
}
constexpr std::size_t FullAddressWidth = 42;
// Layout 4 puts a longer text on several lines of this many characters.
constexpr std::size_t FullLineWidth = 50;

std::string PrintedValue(const RecordField& field, const AddressRecord& r) {
    switch (field.kind) {
        case FieldKind::Text:
            return std::string(field.text(r));
        case FieldKind::Date:
            return DateText(r.*field.number);
        case FieldKind::Number:
            return PrintRefCodeText(r.*field.number);
    }
    return {};
}

// The test on from is needed because substr throws when it starts beyond the end: a text of 30
// characters has no part at 50 and gives an empty one.
std::string TextPart(std::string_view text, std::size_t from) {
    return from < text.size() ? std::string(text.substr(from, FullLineWidth)) : std::string();
}

// Two passes over the same table: the six name and address fields first, then the other five, each
// group in record order.
void FullRecord(std::string& out, const AddressRecord& r) {
    for (const RecordField& field : RecordFields) {
        if (!InAddress(field.id)) continue;
        Line(out, TitleColumn(field.title) +
                      values::LeftJustify(field.text(r), static_cast<int>(FullAddressWidth)));
    }
    Line(out, "");
    for (const RecordField& field : RecordFields) {
        if (InAddress(field.id)) continue;
        const std::string value = PrintedValue(field, r);
        Line(out, TitleColumn(field.title) + TextPart(value, 0));
        // Counts by the field's width, not the text's length, so the block keeps its fourteen
        // lines however short the text is. Information, 100 wide, gets parts at 0 and 50; the
        // other fields here are narrower than 50 and take one line.
        for (std::size_t from = FullLineWidth; from < field.width; from += FullLineWidth) {
            Line(out, TitleColumn("") + TextPart(value, from));
        }
    }
    Line(out, "");
}

}  // namespace

std::string PrintRefCodeText(std::uint16_t refCode) {
    std::string digits = std::to_string(refCode);
    // 7 comes out as two blanks and the digit; 1234 stays as it is.
    return digits.size() >= 3 ? digits : values::RightJustify(digits, 3);
}

std::string HeadingLine(int layout) {
    std::string columns;
    // The 44 columns are those of a record row's two blanks, 40 of name and two blanks, so the
    // next title stands over its values.
    const std::string name =
        values::LeftJustify("  " + std::string(FieldOf(FieldId::Name).title), 44);
    if (layout == 1) {
        columns = name + values::LeftJustify(FieldOf(FieldId::Telephone).title, 20);
    } else if (layout == 2) {
        columns = name + values::LeftJustify(FieldOf(FieldId::Birthdate).title, 12) +
                  values::LeftJustify(FieldOf(FieldId::WeddingAnv).title, 12);
    } else {
        return {};
    }
    std::string out;
    // Layout 1 fills 64 columns and layout 2 fills 68; padding both to 70 puts Ref in columns 71
    // to 75, above the codes.
    Line(out, values::LeftJustify(columns, 70) + values::RightJustify("Ref", 5));
    return out;
}

std::string RecordBlock(const AddressRecord& r, int layout) {
    std::string out;
    switch (layout) {
        case 1:
            // 2 + 40 + 2 + 20 + 6 = 70 columns before the reference code; layout 2 reaches the
            // same 70 with 2 + 40 + 2 + 12 + 12 + 2.
            Line(out, "  " + values::LeftJustify(r.Name, 40) + "  " +
                          values::LeftJustify(r.Telephone, 20) + std::string(6, ' ') +
                          RefColumn(r.RefCode));
            break;
        case 2:
            Line(out, "  " + values::LeftJustify(r.Name, 40) + "  " +
                          values::LeftJustify(DateText(r.Birthdate), 12) +
                          values::LeftJustify(DateText(r.WeddingAnv), 12) + "  " +
                          RefColumn(r.RefCode));
            break;
        case 3:
            Line(out, "  " + values::LeftJustify(r.Name, 73));
            for (FieldId id : AddressLines) {
                std::string_view field = FieldOf(id).text(r);
                // Empty or all-blank fields take no line, so the label closes up: without District
                // and County it has 1 + 3 + 1 = 5 lines. The name is printed even when blank.
                if (HoldsNonBlank(field)) Line(out, "  " + values::LeftJustify(field, 73));
            }
            Line(out, "");
            break;
        case 4:
            FullRecord(out, r);
            break;
        default:
            break;
    }
    return out;
}

}  // namespace velt
