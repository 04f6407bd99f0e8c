// The export command: its menus with their check marks, and the export run.
#pragma once

#include "model/export_lines.h"
#include "screens/main_screen.h"
#include "screens/session.h"
#include "ui/toolkit.h"

namespace velt {

Changed OpenExportMenu(Session& session);
void RunExport(Session& session);
// A choice in the Data or the File Format menu, which moves its check mark.
Changed ChooseExportScope(Session& session, int scope);
Changed ChooseExportFormat(Session& session, int format);

// Rewrites the picks of the Data and File Format menus with the check mark on
// the choice.
void SetExportChoiceTexts(ui::Toolkit& tk, Menus& menus, const ExportChoice& choice);

}  // namespace velt
