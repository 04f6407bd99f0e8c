/*
 * Serves the search field menu: a pick's number is checked against the menu's own order before it
 * indexes the field table, and titles are padded to one width.
 */
#include "model/record_fields.h"

#include "values/text.h"

namespace velt {

const RecordField* SearchFieldAt(int n) {
    if (n < 1 || n > static_cast<int>(SearchFieldOrder.size())) return nullptr;
    return &FieldOf(SearchFieldOrder[static_cast<std::size_t>(n - 1)]);
}

std::string SearchPickText(const RecordField& field) {
    return values::LeftJustify(field.searchTitle, static_cast<int>(SearchPickWidth));
}

}  // namespace velt
