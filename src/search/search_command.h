// The search command: its menus, the value prompts and the search itself.
#pragma once

#include <cstdint>

namespace velt {

void SearchCommand();
void EnterSearchValue();
void DoSearch();
// A pick of the search field menu (codes 74-84); returns the menu result 2.
int ChooseSearchField(std::uint16_t code);

}  // namespace velt
