// The record's eleven fields described once: how wide each is, where it lies
// in the data file's line, how the record editor labels and takes it, what
// the print-outs and the search menu call it and what the converter's CSV
// files call it. The editor, the data file's reader and writer,
// the search, the print blocks, the exports and the converter go by it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "model/record_table.h"

namespace velt {

// In the order of the data file's columns, which is the record's own order.
enum class FieldId : std::uint8_t {
    Name,
    Address,
    District,
    City,
    County,
    PostCode,
    Telephone,
    Birthdate,
    WeddingAnv,
    RefCode,
    Information,
};
constexpr std::size_t RecordFieldCount = 11;

// A text (what the editor lets into it is its picture's business), a
// DateNumber, or RefCode's number.
enum class FieldKind : std::uint8_t { Text, Date, Number };

struct RecordField {
    FieldId id;
    FieldKind kind;
    // A text's characters, which its column in the data line holds as well;
    // a date's or a number's columns in the data line.
    std::size_t width;
    std::size_t column;  // the first of its columns in the data line, from 1
    // The record editor: the label (none for an empty one), the row and the
    // form's picture. A text longer than its picture is edited on as many
    // rows as it takes, one after the other, the label on the first.
    std::string_view label;
    int editorRow;
    std::string_view picture;
    std::string_view title;        // in the print-outs: their headings and layout 4
    std::string_view searchTitle;  // in the search field menu
    std::string_view csvName;      // the converter's CSV header
    // A text is read and stored (cut to its width) through these two; a date
    // or a number is the member.
    std::string_view (*text)(const AddressRecord&);
    void (*storeText)(AddressRecord&, std::string_view);
    std::uint16_t AddressRecord::*number;
};

namespace record_fields {

template <auto Member>
std::string_view TextOf(const AddressRecord& record) {
    return (record.*Member).view();
}
template <auto Member>
void StoreTextOf(AddressRecord& record, std::string_view text) {
    (record.*Member).assign(text);  // a FixedText keeps what its width holds
}

// The picture of n times the character c.
template <char C, std::size_t N>
inline constexpr std::array<char, N> Repeated = [] {
    std::array<char, N> chars{};
    chars.fill(C);
    return chars;
}();
template <char C, std::size_t N>
constexpr std::string_view Picture() {
    return {Repeated<C, N>.data(), N};
}

struct Names {
    std::string_view label;
    int editorRow;
    std::string_view picture, title, searchTitle, csvName;
};

// A text's width is its FixedText's.
template <typename T>
struct TextWidth;
template <std::size_t N>
struct TextWidth<FixedText<N>> {
    static constexpr std::size_t value = N;
};
template <auto Member>
constexpr std::size_t WidthOf =
    TextWidth<std::remove_cvref_t<decltype(std::declval<AddressRecord>().*Member)>>::value;

template <auto Member>
constexpr RecordField Text(FieldId id, std::size_t column, Names n) {
    return {id,        FieldKind::Text, WidthOf<Member>,
            column,    n.label,         n.editorRow,
            n.picture, n.title,         n.searchTitle,
            n.csvName, &TextOf<Member>, &StoreTextOf<Member>,
            nullptr};
}
constexpr RecordField Value(FieldId id, FieldKind kind, std::uint16_t AddressRecord::*member,
                            std::size_t width, std::size_t column, Names n) {
    return {id,      kind,          width,     column,  n.label, n.editorRow, n.picture,
            n.title, n.searchTitle, n.csvName, nullptr, nullptr, member};
}

}  // namespace record_fields

// Columns of the data line that a date and RefCode take.
constexpr std::size_t DateColumnWidth = 8;
constexpr std::size_t RefCodeColumnWidth = 3;
// The record editor's Information is two lines of this many characters.
constexpr std::size_t InformationLineWidth = 50;

// Each text field's width is its FixedText's. After the column: the editor's
// label, row and picture, the printed title, the search menu's title and the
// CSV name.
inline constexpr std::array<RecordField, RecordFieldCount> RecordFields = [] {
    using namespace record_fields;
    using R = AddressRecord;
    using F = FieldId;
    constexpr std::string_view Text40 = Picture<'*', 40>();
    constexpr std::string_view Capitals40 = Picture<'!', 40>();
    return std::array<RecordField, RecordFieldCount>{{
        Text<&R::Name>(F::Name, 1, {" Name       :", 5, Text40, "Name", "Name", "Name"}),
        Text<&R::Address>(F::Address, 41,
                          {" Address    :", 6, Text40, "Address", "Address", "Street"}),
        Text<&R::District>(F::District, 81,
                           {" District   :", 7, Text40, "District", "District", "District"}),
        Text<&R::City>(F::City, 121, {" City       :", 8, Capitals40, "City", "City", "City"}),
        Text<&R::County>(F::County, 161,
                         {" County     :", 9, Capitals40, "County", "County", "County"}),
        Text<&R::PostCode>(
            F::PostCode, 201,
            {" Postcode   :", 10, Picture<'!', 10>(), "Post Code", "Post Code", "Post Code"}),
        Text<&R::Telephone>(
            F::Telephone, 211,
            {" Telephone  :", 12, Picture<'T', 20>(), "Telephone", "Telephone", "Telephone"}),
        Value(F::Birthdate, FieldKind::Date, &R::Birthdate, DateColumnWidth, 231,
              {" Birthdate  :", 13, "##/##/##", "Birthdate", "Birthdate", "Birthday"}),
        Value(F::WeddingAnv, FieldKind::Date, &R::WeddingAnv, DateColumnWidth, 239,
              {" Wedding Anv:", 14, "##/##/##", "Wedding Anv", "Wedding Anv", "Anniversary"}),
        // An empty picture: the form's own, five digits.
        Value(F::RefCode, FieldKind::Number, &R::RefCode, RefCodeColumnWidth, 247,
              {" Ref Code   :", 15, "", "Ref Code", "Ref Code", "Reference"}),
        Text<&R::Information>(F::Information, 250,
                              {" Information:", 16, Picture<'*', InformationLineWidth>(),
                               "Information", "Info", "Notes"}),
    }};
}();

constexpr const RecordField& FieldOf(FieldId id) {
    return RecordFields[static_cast<std::size_t>(id)];
}

// The columns of the data line before its carriage return.
constexpr std::size_t DataLineWidth = RecordFields.back().column - 1 + RecordFields.back().width;

namespace record_fields {
constexpr bool InOrderAndSideBySide() {
    std::size_t column = 1;
    for (std::size_t i = 0; i < RecordFieldCount; ++i) {
        const RecordField& f = RecordFields[i];
        if (static_cast<std::size_t>(f.id) != i || f.column != column) return false;
        if ((f.kind == FieldKind::Text) != (f.number == nullptr)) return false;
        column += f.width;
    }
    return true;
}
static_assert(InOrderAndSideBySide(), "each field's columns follow the one before's");
static_assert(DataLineWidth == 349);
}  // namespace record_fields

// Calls visit(field) for every field in order, each known at compile time, so
// that a loop over the fields costs what the same code written out field by
// field would: the accessors are called directly and the kinds chosen once.
template <typename Visit>
constexpr void ForEachField(Visit&& visit) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (visit(std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<RecordFieldCount>{});
}

// The fields in the order of the search field menu, whose picks count from 1:
// Information and RefCode change places.
inline constexpr std::array<FieldId, RecordFieldCount> SearchFieldOrder = {
    FieldId::Name,       FieldId::Address,     FieldId::District,  FieldId::City,
    FieldId::County,     FieldId::PostCode,    FieldId::Telephone, FieldId::Birthdate,
    FieldId::WeddingAnv, FieldId::Information, FieldId::RefCode,
};

// Pick n (from 1) of the search field menu; nullptr for any other n.
const RecordField* SearchFieldAt(int n);
// The pick's text: its title left-justified in thirteen characters.
std::string SearchPickText(const RecordField& field);
constexpr std::size_t SearchPickWidth = 13;

}  // namespace velt
