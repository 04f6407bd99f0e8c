// The search command: its menus, the value prompts and the search itself.
#pragma once

#include <string>

#include "screens/main_screen.h"

namespace velt {

Changed SearchCommand();
void EnterSearchValue();
// Tags every record that matches.
Changed DoSearch();
// Makes the field (1 to 11) the one searched and moves the check mark to it.
Changed ChooseSearchField(int field);

// The search field menu's text for a field (1 to 11), with the check mark
// when it is the field searched.
std::string SearchFieldPickText(int field);
// Gives the eleven picks of the search field menu their texts and the mark.
void RewriteSearchFieldPicks();

}  // namespace velt
