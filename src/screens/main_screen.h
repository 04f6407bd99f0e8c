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

// Start-up's whole screen; opens the record area's window, which stays open
// under every other window until the program ends.
void DrawMainScreen();
// The status line (counts, free memory, date, clock) and the list header.
void DrawStatus();
// The record area from TopIndex, the current record highlighted, and the key
// bar.
void RedrawRecords();
// The record's lines at their place, in the colour the last Highlight or
// Unhighlight chose; nothing for an empty slot, and list lines that would
// fall outside the record area are left out.
void DrawRecord(int slot);
void Highlight(int slot);
void Unhighlight(int slot);  // nothing in the full-record layout

void NextRecord();
void PreviousRecord();
void FirstRecord();
void LastRecord();
void NextPage();
void PreviousPage();
void NextLayout();
void PreviousLayout();

// What a command changed that the main screen shows. The command draws none
// of it; the main loop repaints it once the command is done, through Repaint.
enum class Changed : unsigned {
    Nothing = 0,
    Records = 1,     // the table or the view of it: the whole record area
    CurrentRow = 2,  // the current record alone: its lines, highlighted
    Status = 4,      // the counts of the status line
};
constexpr Changed operator|(Changed a, Changed b) {
    return static_cast<Changed>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Includes(Changed set, Changed part) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(part)) != 0;
}
// The record area first (it settles the view), or only the current row, then
// the status line.
void Repaint(Changed changed);

// The record area and the console viewport that the main screen keeps.
constexpr int RecordAreaX1 = 3, RecordAreaY1 = 4, RecordAreaX2 = 77, RecordAreaY2 = 21;
void SetRecordAreaViewport();

}  // namespace velt
