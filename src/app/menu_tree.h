// The program's fourteen menus, built once at start-up, and the menu
// despatcher and pick hook that connect them to the commands.
#pragma once

#include <cstdint>

#include "ui/menu_engine.h"

namespace velt {

extern ui::Menu MainMenu, EditMenu, PrintMenu, DeleteMenu, TagMenu, UntagMenu, SortMenu,
    SortField1Menu, SortField2Menu, SearchMenu, SearchFieldMenu, ExportMenu, ExportDataMenu,
    FileFormatMenu;

void BuildMenus();
// The menu colours of the colour or the monochrome scheme, for start-up.
void SetMenuColours(bool monochrome);
void DespatchPick(std::uint16_t& code, int& result);
void PickHelp(std::uint16_t& code);
void DisableRecordPicks();
void EnableRecordPicks();

}  // namespace velt
