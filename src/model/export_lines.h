// The records of the ASCII exports. Both carry the eleven fields of the
// database's data line at the data line's widths, trailing blanks included:
// ASCII Comma puts them on one line between commas, ASCII Line one to a line
// with an empty line after each record. Lines end with carriage return and
// line feed. The PC-File+ 3.0 export writes the database's own data line and
// index entry (database/database_files.h).
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "model/record_table.h"

namespace velt {

constexpr std::size_t ExportFieldCount = 11;
// Name, Address, District, City, County, PostCode, Telephone, Birthdate,
// WeddingAnv, RefCode, Information.
constexpr std::array<std::size_t, ExportFieldCount> ExportFieldWidths{40, 40, 40, 40, 40, 10,
                                                                      20, 8,  8,  3,  100};
constexpr std::size_t CommaLineWidth = 359;  // before the line end

// The eleven fields as the data line renders them.
std::array<std::string, ExportFieldCount> ExportFields(const AddressRecord& record);

// Appends the record's ASCII Comma line: nothing quoted, nothing escaped.
void WriteCommaLine(std::string& file, const AddressRecord& record);
// Appends the record's twelve ASCII Line lines.
void WriteFieldLines(std::string& file, const AddressRecord& record);

}  // namespace velt
