// The main screen: status line, list header, record area in four layouts,
// key bar and title line; and moving the highlight through the table.
#pragma once

#include <cstdint>

#include "model/colours.h"
#include "model/record_table.h"
#include "platform/memory.h"
#include "ui/toolkit.h"

namespace velt {

constexpr int LayoutCount = 4;

// How the main screen shows the book: the layout and the part of the table
// in view. The main screen's moves and the commands that reorder or empty
// the table change it.
struct MainView {
    int Layout = 1;         // 1..LayoutCount
    int TopIndex = 1;       // slot of the first record shown
    int RowsPerRecord = 1;  // 1, 1, 9, 18 for layouts 1 to 4
    int PageSize = 18;      // 18 div RowsPerRecord
    // Layouts 1 to 3 draw in whichever of the two record colours the last
    // Highlight or Unhighlight chose, so that other commands can redraw a
    // line in the colour it already has.
    std::uint8_t drawingAttribute = 0x1F;
};

// Sets Layout and the rows and page size that follow it (an out-of-range
// layout falls back to 1).
void SetLayout(MainView& view, int layout);

// The functions that draw the status line take the machine's memory gauge for
// its "K Free", as a fourth parameter after the palette: only these five read
// it, and the moves and record drawing that do not keep their three.

// Start-up's whole screen; opens the record area's window, which stays open
// under every other window until the program ends.
void DrawMainScreen(ui::Toolkit& tk, const AddressBook& book, MainView& view,
                    const Palette& palette, const platform::Memory& gauge);
// The status line (counts, free memory, date, clock) and the list header.
void DrawStatus(ui::Toolkit& tk, const AddressBook& book, const MainView& view,
                const Palette& palette, const platform::Memory& gauge);
// The record area from TopIndex, the current record highlighted, and the key
// bar.
void RedrawRecords(ui::Toolkit& tk, const AddressBook& book, MainView& view,
                   const Palette& palette);
// The record's lines at their place, in the colour the last Highlight or
// Unhighlight chose; nothing for an empty slot, and list lines that would
// fall outside the record area are left out.
void DrawRecord(ui::Toolkit& tk, const AddressBook& book, const MainView& view,
                const Palette& palette, int slot);
void Highlight(ui::Toolkit& tk, const AddressBook& book, MainView& view, const Palette& palette,
               int slot);
void Unhighlight(ui::Toolkit& tk, const AddressBook& book, MainView& view, const Palette& palette,
                 int slot);  // nothing in layout 4

// The main screen's moves: the cursor (the book's CurrentIndex) and the view.
void NextRecord(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette);
void PreviousRecord(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette);
void FirstRecord(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette);
void LastRecord(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette);
void NextPage(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette);
void PreviousPage(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette);
// The layout moves redraw the status line's list header with the rest of it.
void NextLayout(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette,
                const platform::Memory& gauge);
void PreviousLayout(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette,
                    const platform::Memory& gauge);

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
void Repaint(ui::Toolkit& tk, const AddressBook& book, MainView& view, const Palette& palette,
             const platform::Memory& gauge, Changed changed);

// The record area and the console viewport that the main screen keeps.
constexpr int RecordAreaX1 = 3, RecordAreaY1 = 4, RecordAreaX2 = 77, RecordAreaY2 = 21;
void SetRecordAreaViewport(ui::Toolkit& tk, const Palette& palette);

}  // namespace velt
