// The records of the ASCII exports. Both carry the eleven fields of the
// database's data line at the data line's widths, trailing blanks included:
// ASCII Comma puts them on one line between commas, ASCII Line one to a line
// with an empty line after each record. Lines end with carriage return and
// line feed. The PC-File+ 3.0 export writes the database's own data line and
// index entry (model/database_files.h).
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "model/record_fields.h"
#include "model/record_table.h"

namespace velt {

constexpr std::size_t ExportFieldCount = RecordFieldCount;
// Before the line end: the data line's columns and a comma after each field
// but the last.
constexpr std::size_t CommaLineWidth = DataLineWidth + ExportFieldCount - 1;

// What the Export command writes, chosen in its Data and File Format menus
// and kept for the session: all records and ASCII Comma at the start.
struct ExportChoice {
    int ExportScope = 1;   // 1 all records, 2 tagged records
    int ExportFormat = 1;  // 1 ASCII Comma, 2 ASCII Line, 3 PC-File+ 3.0
};

// The eleven fields as the data line renders them, in its order.
std::array<std::string, ExportFieldCount> ExportFields(const AddressRecord& record);

// Appends the record's ASCII Comma line: nothing quoted, nothing escaped.
void WriteCommaLine(std::string& file, const AddressRecord& record);
// Appends the record's twelve ASCII Line lines.
void WriteFieldLines(std::string& file, const AddressRecord& record);

}  // namespace velt
