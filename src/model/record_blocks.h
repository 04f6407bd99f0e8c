// The lines that printing sends to the printer or a print file: a heading for
// the list layouts and one block per record in the main screen's layout.
// Every line ends with carriage return and line feed; there are no page
// breaks, so a run is these blocks one after the other.
#pragma once

#include <cstdint>
#include <string>

#include "model/record_table.h"

namespace velt {

// The reference code as printed: right-aligned in three, a longer number
// taking the width it needs.
std::string PrintRefCodeText(std::uint16_t refCode);

// The heading of a "Tagged Records" or "All Records" run: a 75-character line
// for layouts 1 and 2, nothing for the others.
std::string HeadingLine(int layout);

// The record's block in the layout: one line in layouts 1 and 2, an address
// label of two to seven lines in layout 3, fourteen lines in layout 4, and
// nothing for a layout outside 1 to 4.
std::string RecordBlock(const AddressRecord& record, int layout);

}  // namespace velt
