// The sort command: the Sort menus with their check marks, and sorting.
#pragma once

#include "model/record_table.h"
#include "screens/main_screen.h"

namespace velt {

void ResetSortKeys();
Changed SortCommand();

// The options of the two sort-field menus: each sets its key's field or
// order, or both back to the first ones, and moves the menu's check mark.
enum class SortKey { First, Second };
Changed ChooseSortField(SortKey key, SortField field);
Changed ChooseSortOrder(SortKey key, SortOrder order);
Changed ResetSortKey(SortKey key);
// "Sort Database ": sorts the table by the chosen keys.
Changed SortDatabase();

}  // namespace velt
