#include "screens/main_screen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/colours.h"
#include "model/record_table.h"
#include "ui/clock.h"
#include "ui/dates.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace velt {

int Layout = 1;
int TopIndex = 1;
int RowsPerRecord = 1;
int PageSize = 18;

namespace {

constexpr int AreaWidth = RecordAreaX2 - RecordAreaX1 + 1;  // 75
constexpr int AreaRows = RecordAreaY2 - RecordAreaY1 + 1;   // 18
constexpr int HeaderRow = RecordAreaY1 - 1;
constexpr int StatusRow = 1;
constexpr int KeyBarRow = 24;
constexpr int TitleRow = 25;
constexpr int ClockColumn = 68;
constexpr int TodayColumn = 41;

constexpr std::array<int, LayoutCount + 1> LayoutRows = {0, 1, 1, 9, 18};

constexpr std::string_view KeyBar =
    " F1 Help  F2 Menu F3 Add F4 Modify F5 Delete F6 Print F7 Tag  F8 UnTag  F9 Edit ";
// The build passes the version of the project in.
#ifndef VELT_VERSION
#error "the build defines VELT_VERSION"
#endif
constexpr std::string_view Title = " Veltaro Address Book  Version " VELT_VERSION;

// The background of rows 2-24: the shaded block only looks right where the
// adapter has colour; a monochrome screen shows it as noise.
constexpr std::uint8_t ShadeCharacter = 176;

// Layouts 1 to 3 draw in whichever of the two record colours the last
// Highlight or Unhighlight chose, so that other commands can redraw a line in
// the colour it already has.
std::uint8_t drawingAttribute = 0x1F;

std::uint8_t Attr(const Colour& c) {
    return ui::MakeAttribute(c.fg, c.bg);
}

// The right-justified number that the status line and the reference column
// show: wider numbers keep every digit instead of being cut.
std::string Number(long value, int width) {
    std::string digits = ui::IntToText(value);
    if (static_cast<int>(digits.size()) >= width) return digits;
    return ui::RightJustify(digits, width);
}

std::string Date(ui::DateNumber number) {
    return ui::NumberToDate(number, ui::DDMMYY);
}

const AddressRecord* RecordAt(int slot) {
    if (slot < 1 || slot > RecordCount || slot > RecordTable.Capacity()) return nullptr;
    return RecordTable[slot].get();
}

std::string TagMark(const AddressRecord& r) {
    return r.Tagged == 1 ? "*" : " ";
}

std::string ListHeader(int layout) {
    using ui::LeftJustify;
    using ui::RightJustify;
    switch (layout) {
        case 1:
            return LeftJustify(LeftJustify("  Name", 44) + LeftJustify("Telephone", 20), 70) +
                   RightJustify("Ref", 5);
        case 2:
            return LeftJustify(LeftJustify("  Name", 44) + LeftJustify("Birthdate", 12) +
                                   LeftJustify("Wedding Anv", 12),
                               70) +
                   RightJustify("Ref", 5);
        case 3:
            return LeftJustify("  Address Labels", 75);
        default:
            return LeftJustify("  Total Information.", 75);
    }
}

void WriteAreaLine(int row, std::uint8_t attribute, std::string_view text) {
    if (row >= RecordAreaY1 && row <= RecordAreaY2) {
        ui::WriteAttrAt(RecordAreaX1, row, attribute, text);
    }
}

void ClearRecordArea() {
    SetRecordAreaViewport();
    ui::ClearViewport();
}

void DrawListLines(const AddressRecord& r, int row, std::uint8_t attribute) {
    using ui::LeftJustify;
    std::string ref = ui::RightJustify(Number(r.RefCode, 3), 5);
    switch (Layout) {
        case 1:
            WriteAreaLine(row, attribute,
                          LeftJustify(TagMark(r) + " " + LeftJustify(r.Name, 40) + "  " +
                                          LeftJustify(r.Telephone, 20),
                                      70) +
                              ref);
            break;
        case 2:
            WriteAreaLine(row, attribute,
                          LeftJustify(TagMark(r) + " " + LeftJustify(r.Name, 40) + "  " +
                                          LeftJustify(Date(r.Birthdate), 12) +
                                          LeftJustify(Date(r.WeddingAnv), 12),
                                      70) +
                              ref);
            break;
        case 3: {
            WriteAreaLine(row, attribute, TagMark(r) + " " + LeftJustify(r.Name, 73));
            WriteAreaLine(row + 1, attribute, std::string(AreaWidth, ' '));
            const std::string_view lines[] = {r.Address, r.District, r.City, r.County, r.PostCode};
            for (int i = 0; i < 5; ++i) {
                WriteAreaLine(row + 2 + i, attribute, "  " + LeftJustify(lines[i], 73));
            }
            // The last two rows of a label stay as the cleared area left them.
            break;
        }
        default:
            break;
    }
}

// The full record: one record fills the area, always at the same place, so it
// is drawn on a freshly cleared area.
void DrawFullRecord(const AddressRecord& r) {
    ClearRecordArea();
    std::uint8_t a = Attr(WindowColour);
    constexpr int x = 8;
    if (r.Tagged == 1) ui::WriteAttrAt(6, 5, a, "*");
    struct Line {
        const char* label;
        std::string_view text;
    };
    const Line padded[] = {{" Name       : ", r.Name},     {" Address    : ", r.Address},
                           {" District   : ", r.District}, {" City       : ", r.City},
                           {" County     : ", r.County},   {" Postcode   : ", r.PostCode}};
    for (int i = 0; i < 6; ++i) {
        ui::WriteAttrAt(x, 5 + i, a, padded[i].label + ui::LeftJustify(padded[i].text, 42));
    }
    ui::WriteAttrAt(x, 12, a, " Telephone  : " + r.Telephone.str());
    ui::WriteAttrAt(x, 13, a, " Birthdate  : " + Date(r.Birthdate));
    ui::WriteAttrAt(x, 14, a, " Wedding Anv: " + Date(r.WeddingAnv));
    ui::WriteAttrAt(x, 15, a, " Ref Code   : " + Number(r.RefCode, 3));
    std::string_view info = r.Information;
    ui::WriteAttrAt(x, 16, a, " Information: " + std::string(info.substr(0, 50)));
    std::string_view rest = info.size() > 50 ? info.substr(50, 50) : std::string_view{};
    ui::WriteAttrAt(x, 17, a, std::string(14, ' ') + std::string(rest));
}

// Moves the area's rows by whole records. The screen is presented only
// before a wait for a key, so one move of n rows leaves the same picture as n
// moves of one row: the uncovered rows end blank in the colours of the edge
// row that each single move blanked.
void ScrollArea(int rows, bool up) {
    rows = std::clamp(rows, 1, AreaRows);
    int edge = up ? RecordAreaY2 : RecordAreaY1;
    ui::AreaBuffer blank;
    ui::SaveArea(RecordAreaX1, edge, RecordAreaX2, edge, blank);
    for (std::size_t i = 0; i < blank.size(); i += 2) blank[i] = ' ';
    if (rows < AreaRows) {
        if (up) {
            ui::MoveBlock(RecordAreaX1, RecordAreaY1 + rows, RecordAreaX2, RecordAreaY2,
                          RecordAreaX1, RecordAreaY1);
        } else {
            ui::MoveBlock(RecordAreaX1, RecordAreaY1, RecordAreaX2, RecordAreaY2 - rows,
                          RecordAreaX1, RecordAreaY1 + rows);
        }
    }
    int first = up ? RecordAreaY2 - rows + 1 : RecordAreaY1;
    for (int y = first; y < first + rows; ++y) {
        ui::RestoreArea(RecordAreaX1, y, RecordAreaX2, y, blank);
    }
}

// The record before or after the page comes into view: the list moves by one
// record, the full record is simply replaced.
void ShiftView(bool forward) {
    Unhighlight(CurrentIndex);
    if (Layout == LayoutCount) {
        ClearRecordArea();
    } else {
        ScrollArea(RowsPerRecord, forward);
    }
    int step = forward ? 1 : -1;
    CurrentIndex += step;
    TopIndex += step;
    Highlight(CurrentIndex);
}

}  // namespace

void SetLayout(int layout) {
    if (layout < 1 || layout > LayoutCount) layout = 1;
    Layout = layout;
    RowsPerRecord = LayoutRows[layout];
    PageSize = AreaRows / RowsPerRecord;
}

void SetRecordAreaViewport() {
    ui::SetViewport(RecordAreaX1, RecordAreaY1, RecordAreaX2, RecordAreaY2);
    ui::ConsoleAttribute = Attr(FieldColour);
}

void DrawMainScreen() {
    ui::CursorOff();
    std::string background(ui::ScreenColumns, ColourDisplay ? ShadeCharacter : ' ');
    for (int y = 2; y <= 24; ++y) ui::WriteAttrAt(1, y, Attr(DesktopColour), background);
    ui::WriteAttrAt(1, StatusRow, Attr(MessageLineColour), std::string(ui::ScreenColumns, ' '));
    // Column 80 of the last row stays untouched: writing there scrolls many
    // real terminals.
    ui::WriteAttrAt(1, TitleRow, Attr(MessageLineColour), ui::LeftJustify(Title, 79));
    // The record area's window: its blank frame is covered by the list header
    // and the record area, so only its shadow shows.
    ui::OpenWindow(RecordAreaX1, HeaderRow, RecordAreaX2, RecordAreaY2, WindowColour.bg,
                   WindowColour.fg, 5);
    SetRecordAreaViewport();
    DrawStatus();
    RedrawRecords();
}

void DrawStatus() {
    std::string status = "Records : " + Number(RecordCount, 3) +
                         " Tagged : " + Number(TaggedCount, 3) + "  " +
                         Number(static_cast<long>(LargestFreeBlock() / 1024), 3) + "K Free";
    std::string line =
        ui::LeftJustify(status, TodayColumn - 1) + ui::LeftJustify(ui::TodayText(), 25);
    ui::WriteAttrAt(1, StatusRow, Attr(MessageLineColour),
                    ui::LeftJustify(line, ui::ScreenColumns));
    ui::SetClockPlace(ClockColumn, StatusRow, MessageLineColour.fg, MessageLineColour.bg);
    ui::ShowClock();
    ui::WriteAttrAt(RecordAreaX1, HeaderRow, Attr(MessageLineColour), ListHeader(Layout));
}

void RedrawRecords() {
    if ((CurrentIndex - TopIndex) * RowsPerRecord >= AreaRows) ++TopIndex;
    Unhighlight(CurrentIndex);
    ClearRecordArea();
    drawingAttribute = Attr(FieldColour);
    for (int i = 0; i < PageSize; ++i) {
        int slot = TopIndex + i;
        // The current record is drawn once, highlighted, just below.
        if (slot <= RecordCount && slot != CurrentIndex) DrawRecord(slot);
    }
    Highlight(CurrentIndex);
    ui::WriteAttrAt(1, KeyBarRow, Attr(WindowColour), KeyBar);
}

void Repaint(Changed changed) {
    if (Includes(changed, Changed::Records)) {
        RedrawRecords();
    } else if (Includes(changed, Changed::CurrentRow)) {
        Highlight(CurrentIndex);
    }
    if (Includes(changed, Changed::Status)) DrawStatus();
}

void DrawRecord(int slot) {
    const AddressRecord* r = RecordAt(slot);
    if (!r) return;
    if (Layout == LayoutCount) {
        DrawFullRecord(*r);
    } else {
        DrawListLines(*r, RecordAreaY1 + (slot - TopIndex) * RowsPerRecord, drawingAttribute);
    }
}

void Highlight(int slot) {
    drawingAttribute = Attr(ActiveFieldColour);
    DrawRecord(slot);
}

void Unhighlight(int slot) {
    drawingAttribute = Attr(FieldColour);
    if (Layout != LayoutCount) DrawRecord(slot);
}

void NextRecord() {
    if (CurrentIndex >= RecordCount) return;
    if (CurrentIndex - TopIndex + 1 >= PageSize) {
        ShiftView(true);
        return;
    }
    Unhighlight(CurrentIndex);
    ++CurrentIndex;
    Highlight(CurrentIndex);
}

void PreviousRecord() {
    if (CurrentIndex <= 1) return;
    if (CurrentIndex <= TopIndex) {
        ShiftView(false);
        return;
    }
    Unhighlight(CurrentIndex);
    --CurrentIndex;
    Highlight(CurrentIndex);
}

void FirstRecord() {
    Unhighlight(CurrentIndex);
    TopIndex = 1;
    CurrentIndex = 1;
    RedrawRecords();
}

void LastRecord() {
    if (RecordCount < 1) return;
    Unhighlight(CurrentIndex);
    TopIndex = PageSize > RecordCount ? 1 : RecordCount - PageSize + 1;
    CurrentIndex = RecordCount;
    RedrawRecords();
}

void NextPage() {
    if (TopIndex + PageSize >= RecordCount) return;
    Unhighlight(CurrentIndex);
    TopIndex += PageSize;
    CurrentIndex = TopIndex;
    RedrawRecords();
}

void PreviousPage() {
    if (TopIndex <= 1) return;
    Unhighlight(CurrentIndex);
    TopIndex = PageSize < TopIndex ? TopIndex - PageSize : 1;
    CurrentIndex = TopIndex;
    RedrawRecords();
}

void NextLayout() {
    if (Layout >= LayoutCount) return;
    int next = Layout + 1;
    // A label or the full record needs the room of the page: the current
    // record goes to the top so that it stays on the screen.
    if (next >= 3) TopIndex = CurrentIndex;
    SetLayout(next);
    DrawStatus();
    RedrawRecords();
}

void PreviousLayout() {
    if (Layout <= 1) return;
    SetLayout(Layout - 1);
    DrawStatus();
    RedrawRecords();
}

}  // namespace velt
