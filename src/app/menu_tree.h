// The menu despatcher and pick hook that connect the program's menus to the
// commands.
#pragma once

#include <cstdint>

namespace velt {

void DespatchPick(std::uint16_t& code, int& result);
void PickHelp(std::uint16_t& code);

}  // namespace velt
