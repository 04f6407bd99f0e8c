// The main screen: status line, list header, record area in four layouts,
// key bar and title line; and moving the highlight through the table.
#pragma once

namespace velt {

constexpr int LayoutCount = 4;

extern int Layout;         // 1..LayoutCount
extern int TopIndex;       // slot of the first record shown
extern int RowsPerRecord;  // 1, 1, 9, 18 for layouts 1 to 4
extern int PageSize;       // 18 div RowsPerRecord

// Sets Layout and the rows and page size that follow it (an out-of-range
// layout falls back to 1).
void SetLayout(int layout);

void DrawMainScreen();
void DrawStatus();
void RedrawRecords();
void DrawRecord(int slot);
void Highlight(int slot);
void Unhighlight(int slot);

void NextRecord();
void PreviousRecord();
void FirstRecord();
void LastRecord();
void NextPage();
void PreviousPage();
void NextLayout();
void PreviousLayout();

// The record area and the console viewport that the main screen keeps.
constexpr int RecordAreaX1 = 3, RecordAreaY1 = 4, RecordAreaX2 = 77, RecordAreaY2 = 21;
void SetRecordAreaViewport();

}  // namespace velt
