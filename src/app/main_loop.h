// The main loop's key tables.
#pragma once

#include "ui/types.h"

namespace velt {

// The record keys act while records exist; the general keys always. Each
// returns false for a key that is not in its table.
bool RunRecordKey(ui::KeyCode key);
bool RunGeneralKey(ui::KeyCode key);

}  // namespace velt
