// The search command: its menus, the value prompts and the search itself.
#pragma once

#include <cstdint>
#include <string>

namespace velt {

void SearchCommand();
void EnterSearchValue();
void DoSearch();
// A pick of the search field menu (codes 74-84); returns the menu result 2.
int ChooseSearchField(std::uint16_t code);

// The search field menu's text for a field (1 to 11), with the check mark
// when it is the field searched.
std::string SearchFieldPickText(int field);
// Gives the eleven picks of the search field menu their texts and the mark.
void RewriteSearchFieldPicks();

}  // namespace velt
