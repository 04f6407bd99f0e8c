// The sort command: the Sort menus with their check marks, and sorting.
#pragma once

#include "model/record_table.h"
#include "screens/main_screen.h"
#include "screens/session.h"

namespace velt {

// Name ascending, no second key: the keys each Sort command starts from.
void ResetSortKeys(SortKeys& keys);
Changed SortCommand(Session& session);

// The options of the two sort-field menus: each sets its key's field or
// order, or both back to the first ones, and moves the menu's check mark.
enum class SortKey { First, Second };
Changed ChooseSortField(Session& session, SortKey key, SortField field);
Changed ChooseSortOrder(Session& session, SortKey key, SortOrder order);
Changed ResetSortKey(Session& session, SortKey key);
// "Sort Database ": sorts the table by the chosen keys.
Changed SortDatabase(Session& session);

}  // namespace velt
