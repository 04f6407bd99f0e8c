// The export command: its menus with their check marks, and the export run.
#pragma once

#include <cstdint>

namespace velt {

extern int ExportScope;   // 1 all records, 2 tagged records
extern int ExportFormat;  // 1 ASCII Comma, 2 ASCII Line, 3 PC-File+ 3.0

void OpenExportMenu();
void RunExport();
// Codes 104-108: a choice in the Data or File Format menu; returns the menu
// result 2.
int ExportChoice(std::uint16_t code);

// All Records and ASCII Comma, as at start-up.
void ResetExportChoices();
// Rewrites the picks of the Data and File Format menus with the check mark on
// the current choices.
void SetExportChoiceTexts();

}  // namespace velt
