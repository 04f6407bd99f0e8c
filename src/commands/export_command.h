// The export command: its menus with their check marks, and the export run.
#pragma once

#include "screens/main_screen.h"

namespace velt {

extern int ExportScope;   // 1 all records, 2 tagged records
extern int ExportFormat;  // 1 ASCII Comma, 2 ASCII Line, 3 PC-File+ 3.0

Changed OpenExportMenu();
void RunExport();
// A choice in the Data or the File Format menu, which moves its check mark.
Changed ChooseExportScope(int scope);
Changed ChooseExportFormat(int format);

// All Records and ASCII Comma, as at start-up.
void ResetExportChoices();
// Rewrites the picks of the Data and File Format menus with the check mark on
// the current choices.
void SetExportChoiceTexts();

}  // namespace velt
