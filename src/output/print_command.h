// Printing to the printer or to a file.
#pragma once

#include <cstdint>

namespace velt {

void PrintCurrentNow();
// Codes 14 "Current Record", 13 "Tagged Records", 12 "All Records".
void PrintMenuPick(std::uint16_t code);

}  // namespace velt
