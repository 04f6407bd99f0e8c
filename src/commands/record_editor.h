// The commands that change the table from the main screen: the record form
// for adding and modifying, deleting, tagging and untagging. Each returns what
// it changed on the main screen, for the main loop to repaint.
#pragma once

#include "screens/main_screen.h"

namespace velt {

enum class EditMode { New, Modify };

Changed EditRecord(EditMode mode);
Changed DeleteCurrentRecord();
Changed DeleteTaggedRecords();
Changed DeleteAllRecords();
Changed TagCurrentRecord();
Changed UntagCurrentRecord();
Changed TagAllRecords();
Changed UntagAllRecords();

}  // namespace velt
