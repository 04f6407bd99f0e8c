// The search command: its menus, the value prompts and the search itself.
#pragma once

#include <string>

#include "screens/main_screen.h"
#include "screens/session.h"
#include "ui/toolkit.h"

namespace velt {

Changed SearchCommand(Session& session);
void EnterSearchValue(Session& session);
// Tags every record that matches.
Changed DoSearch(Session& session);
// Makes the field (1 to 11) the one searched and moves the check mark to it.
Changed ChooseSearchField(Session& session, int field);

// The search field menu's text for a field (1 to 11), with the check mark
// when it is the field the choice searches.
std::string SearchFieldPickText(const SearchChoice& choice, int field);
// Gives the eleven picks of the search field menu their texts and the mark.
void RewriteSearchFieldPicks(ui::Toolkit& tk, Menus& menus, const SearchChoice& choice);

}  // namespace velt
