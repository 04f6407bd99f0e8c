// The sort command: the Sort menus with their check marks, and sorting.
#pragma once

#include <cstdint>

namespace velt {

void ResetSortKeys();
void SortCommand();
// A pick of the three sort menus (codes 42, 50-56, 60-67); returns the menu
// result (2 for an option, 4 after "Sort Database ").
int SortPick(std::uint16_t code);

}  // namespace velt
