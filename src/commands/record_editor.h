// The commands that change the table from the main screen: the record form
// for adding and modifying, deleting, tagging and untagging. Each returns what
// it changed on the main screen, for the main loop to repaint.
#pragma once

#include "screens/main_screen.h"
#include "screens/session.h"

namespace velt {

enum class EditMode { New, Modify };

Changed EditRecord(Session& session, EditMode mode);
Changed DeleteCurrentRecord(Session& session);
Changed DeleteTaggedRecords(Session& session);
Changed DeleteAllRecords(Session& session);
Changed TagCurrentRecord(Session& session);
Changed UntagCurrentRecord(Session& session);
Changed TagAllRecords(Session& session);
Changed UntagAllRecords(Session& session);

}  // namespace velt
