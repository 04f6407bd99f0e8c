// The program's fourteen menus as data: built once at start-up, coloured by
// the scheme, and with the record picks enabled only while records exist.
#pragma once

#include "model/pick_codes.h"
#include "ui/menu_engine.h"
#include "ui/toolkit.h"

namespace velt {

// A session's fourteen menus. Start-up builds them; the main loop enables
// and disables their record picks; the sort, search and export commands
// rewrite their choices' check marks.
struct Menus {
    ui::Menu MainMenu, EditMenu, PrintMenu, DeleteMenu, TagMenu, UntagMenu, SortMenu,
        SortField1Menu, SortField2Menu, SearchMenu, SearchFieldMenu, ExportMenu, ExportDataMenu,
        FileFormatMenu;
};

void BuildMenus(ui::Toolkit& tk, Menus& menus);
// The menu colours of the colour or the monochrome scheme, for start-up.
void SetMenuColours(ui::Toolkit& tk, bool monochrome);
void DisableRecordPicks(ui::Toolkit& tk, Menus& menus);
void EnableRecordPicks(ui::Toolkit& tk, Menus& menus);

}  // namespace velt
