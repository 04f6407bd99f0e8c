// The program's fourteen menus as data: built once at start-up, coloured by
// the scheme, and with the record picks enabled only while records exist.
#pragma once

#include "model/pick_codes.h"
#include "ui/menu_engine.h"

namespace velt {

extern ui::Menu MainMenu, EditMenu, PrintMenu, DeleteMenu, TagMenu, UntagMenu, SortMenu,
    SortField1Menu, SortField2Menu, SearchMenu, SearchFieldMenu, ExportMenu, ExportDataMenu,
    FileFormatMenu;

void BuildMenus();
// The menu colours of the colour or the monochrome scheme, for start-up.
void SetMenuColours(bool monochrome);
void DisableRecordPicks();
void EnableRecordPicks();

}  // namespace velt
