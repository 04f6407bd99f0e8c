/*
 * Draws the address book's main screen and moves the user through it; TopIndex, RowsPerRecord and
 * PageSize in the view turn a record's slot into a place on the screen. DrawRecord chooses between
 * the list and the full record, and takes the list's colour from view.drawingAttribute, which
 * Highlight and Unhighlight set before they call it. The navigation functions change CurrentIndex
 * and, where the page moves, TopIndex, then repaint two records, shift the view by one or rebuild
 * the page with RedrawRecords. A record that is repainted in plain colours must be drawn before
 * TopIndex changes, because its row is worked out from it.
 */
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

namespace {

constexpr int AreaWidth = RecordAreaX2 - RecordAreaX1 + 1;  // 75
constexpr int AreaRows = RecordAreaY2 - RecordAreaY1 + 1;   // 18
constexpr int HeaderRow = RecordAreaY1 - 1;
constexpr int StatusRow = 1;
constexpr int KeyBarRow = 24;
constexpr int TitleRow = 25;
constexpr int ClockColumn = 68;
constexpr int TodayColumn = 41;

// Screen rows that one record takes, by layout. Layouts count from 1, so entry 0 is a filler that
// must not be used: SetLayout divides by the entry. The 18 rows of the area give pages of 18, 18,
// 2 and 1 records.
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

// Slots count from 1. A slot outside the book or the table gives null, as does an empty entry, so
// callers may ask for any slot and must test the result.
const AddressRecord* RecordAt(const AddressBook& book, int slot) {
    if (slot < 1 || slot > book.RecordCount || slot > book.RecordTable.Capacity()) return nullptr;
    return book.RecordTable[slot].get();
}

std::string TagMark(const AddressRecord& r) {
    return r.Tagged == 1 ? "*" : " ";
}

// The columns must match those of DrawListLines: tag mark, space, 40 characters of name and two
// spaces make the 44 of the first heading. The heading's 70 and the reference's 5 fill the area's
// width of 75.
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

// Rows outside the record area are dropped, so a record that does not fit cannot paint over the
// header or the key bar.
void WriteAreaLine(ui::Toolkit& tk, int row, std::uint8_t attribute, std::string_view text) {
    if (row >= RecordAreaY1 && row <= RecordAreaY2) {
        ui::WriteAttrAt(tk, RecordAreaX1, row, attribute, text);
    }
}

void ClearRecordArea(ui::Toolkit& tk, const Palette& palette) {
    SetRecordAreaViewport(tk, palette);
    ui::ClearViewport(tk);
}

void DrawListLines(ui::Toolkit& tk, const MainView& view, const AddressRecord& r, int row,
                   std::uint8_t attribute) {
    using ui::LeftJustify;
    std::string ref = ui::RightJustify(Number(r.RefCode, 3), 5);
    switch (view.Layout) {
        case 1:
            WriteAreaLine(tk, row, attribute,
                          LeftJustify(TagMark(r) + " " + LeftJustify(r.Name, 40) + "  " +
                                          LeftJustify(r.Telephone, 20),
                                      70) +
                              ref);
            break;
        case 2:
            WriteAreaLine(tk, row, attribute,
                          LeftJustify(TagMark(r) + " " + LeftJustify(r.Name, 40) + "  " +
                                          LeftJustify(Date(r.Birthdate), 12) +
                                          LeftJustify(Date(r.WeddingAnv), 12),
                                      70) +
                              ref);
            break;
        case 3: {
            // Mark, space and 73 characters cover the full width of 75, so the colour of the row
            // runs from edge to edge. A label uses seven of its nine rows: the name, a blank one
            // and five for the address.
            WriteAreaLine(tk, row, attribute, TagMark(r) + " " + LeftJustify(r.Name, 73));
            WriteAreaLine(tk, row + 1, attribute, std::string(AreaWidth, ' '));
            const std::string_view lines[] = {r.Address, r.District, r.City, r.County, r.PostCode};
            for (int i = 0; i < 5; ++i) {
                WriteAreaLine(tk, row + 2 + i, attribute, "  " + LeftJustify(lines[i], 73));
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
void DrawFullRecord(ui::Toolkit& tk, const Palette& palette, const AddressRecord& r) {
    ClearRecordArea(tk, palette);
    std::uint8_t a = Attr(palette.WindowColour);
    constexpr int x = 8;
    // The full record ignores view.drawingAttribute, so the tag has the window's colour like the
    // rest.
    if (r.Tagged == 1) ui::WriteAttrAt(tk, 6, 5, a, "*");
    struct Line {
        const char* label;
        std::string_view text;
    };
    const Line padded[] = {{" Name       : ", r.Name},     {" Address    : ", r.Address},
                           {" District   : ", r.District}, {" City       : ", r.City},
                           {" County     : ", r.County},   {" Postcode   : ", r.PostCode}};
    for (int i = 0; i < 6; ++i) {
        ui::WriteAttrAt(tk, x, 5 + i, a, padded[i].label + ui::LeftJustify(padded[i].text, 42));
    }
    ui::WriteAttrAt(tk, x, 12, a, " Telephone  : " + r.Telephone.str());
    ui::WriteAttrAt(tk, x, 13, a, " Birthdate  : " + Date(r.Birthdate));
    ui::WriteAttrAt(tk, x, 14, a, " Wedding Anv: " + Date(r.WeddingAnv));
    ui::WriteAttrAt(tk, x, 15, a, " Ref Code   : " + Number(r.RefCode, 3));
    std::string_view info = r.Information;
    ui::WriteAttrAt(tk, x, 16, a, " Information: " + std::string(info.substr(0, 50)));
    // The second row takes characters 51 to 100, and anything after them is not shown. The size is
    // tested first because substr throws when it starts beyond the end. The 14 spaces below are as
    // wide as the label, which lines the two rows up.
    std::string_view rest = info.size() > 50 ? info.substr(50, 50) : std::string_view{};
    ui::WriteAttrAt(tk, x, 17, a, std::string(14, ' ') + std::string(rest));
}

// Moves the area's rows by whole records. The screen is presented only
// before a wait for a key, so one move of n rows leaves the same picture as n
// moves of one row: the uncovered rows end blank in the colours of the edge
// row that each single move blanked.
void ScrollArea(ui::Toolkit& tk, int rows, bool up) {
    rows = std::clamp(rows, 1, AreaRows);
    int edge = up ? RecordAreaY2 : RecordAreaY1;
    // A buffer holds a character and its attribute in turn. Blanking the even positions therefore
    // clears the text of the edge row and keeps its colours, and this one row then serves for
    // every row uncovered.
    ui::AreaBuffer blank;
    ui::SaveArea(tk, RecordAreaX1, edge, RecordAreaX2, edge, blank);
    for (std::size_t i = 0; i < blank.size(); i += 2) blank[i] = ' ';
    // A move by the whole area leaves no row to keep: the source block would start below its own
    // end. Every row is then simply blanked.
    if (rows < AreaRows) {
        if (up) {
            ui::MoveBlock(tk, RecordAreaX1, RecordAreaY1 + rows, RecordAreaX2, RecordAreaY2,
                          RecordAreaX1, RecordAreaY1);
        } else {
            ui::MoveBlock(tk, RecordAreaX1, RecordAreaY1, RecordAreaX2, RecordAreaY2 - rows,
                          RecordAreaX1, RecordAreaY1 + rows);
        }
    }
    // Scrolling up uncovers rows at the bottom, scrolling down at the top. With 9 rows up, the
    // last 9 of the 18 are blanked.
    int first = up ? RecordAreaY2 - rows + 1 : RecordAreaY1;
    for (int y = first; y < first + rows; ++y) {
        ui::RestoreArea(tk, RecordAreaX1, y, RecordAreaX2, y, blank);
    }
}

// The record before or after the page comes into view: the list moves by one
// record, the full record is simply replaced.
void ShiftView(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette,
               bool forward) {
    // This comes before the scroll: the highlight's colours would otherwise move along with the
    // row, and the record's row is still the one that TopIndex gives.
    Unhighlight(tk, book, view, palette, book.CurrentIndex);
    if (view.Layout == LayoutCount) {
        ClearRecordArea(tk, palette);
    } else {
        ScrollArea(tk, view.RowsPerRecord, forward);
    }
    int step = forward ? 1 : -1;
    // Both indexes take the same step, so the current record keeps its row on the screen. In
    // layout 1 with TopIndex 1 and CurrentIndex 18, a step forward gives 2 and 19: still the last
    // row, which the scroll has just uncovered.
    book.CurrentIndex += step;
    view.TopIndex += step;
    Highlight(tk, book, view, palette, book.CurrentIndex);
}

}  // namespace

// The three fields belong together and are set only as a group here. An unknown layout falls back
// to 1, which keeps the table index in range and the divisor above zero.
void SetLayout(MainView& view, int layout) {
    if (layout < 1 || layout > LayoutCount) layout = 1;
    view.Layout = layout;
    view.RowsPerRecord = LayoutRows[layout];
    view.PageSize = AreaRows / view.RowsPerRecord;
}

void SetRecordAreaViewport(ui::Toolkit& tk, const Palette& palette) {
    ui::SetViewport(tk, RecordAreaX1, RecordAreaY1, RecordAreaX2, RecordAreaY2);
    tk.ConsoleAttribute = Attr(palette.FieldColour);
}

void DrawMainScreen(ui::Toolkit& tk, const AddressBook& book, MainView& view,
                    const Palette& palette, const platform::Memory& gauge) {
    ui::CursorOff(tk);
    std::string background(ui::ScreenColumns, palette.ColourDisplay ? ShadeCharacter : ' ');
    // The background covers the key bar's row as well; RedrawRecords, called last, writes the key
    // bar over it.
    for (int y = 2; y <= 24; ++y)
        ui::WriteAttrAt(tk, 1, y, Attr(palette.DesktopColour), background);
    ui::WriteAttrAt(tk, 1, StatusRow, Attr(palette.MessageLineColour),
                    std::string(ui::ScreenColumns, ' '));
    // Column 80 of the last row stays untouched: writing there scrolls many
    // real terminals.
    ui::WriteAttrAt(tk, 1, TitleRow, Attr(palette.MessageLineColour), ui::LeftJustify(Title, 79));
    // The record area's window: its blank frame is covered by the list header
    // and the record area, so only its shadow shows.
    ui::OpenWindow(tk, RecordAreaX1, HeaderRow, RecordAreaX2, RecordAreaY2, palette.WindowColour.bg,
                   palette.WindowColour.fg, 5);
    SetRecordAreaViewport(tk, palette);
    DrawStatus(tk, book, view, palette, gauge);
    RedrawRecords(tk, book, view, palette);
}

void DrawStatus(ui::Toolkit& tk, const AddressBook& book, const MainView& view,
                const Palette& palette, const platform::Memory& gauge) {
    std::string status = "Records : " + Number(book.RecordCount, 3) +
                         " Tagged : " + Number(book.TaggedCount, 3) + "  " +
                         Number(static_cast<long>(LargestFreeBlock(gauge) / 1024), 3) + "K Free";
    // The status is padded to 40 characters so that the date starts in column 41. Its 25
    // characters end in column 65, short of the clock in column 68. With numbers of three digits
    // the status takes 37.
    std::string line =
        ui::LeftJustify(status, TodayColumn - 1) + ui::LeftJustify(ui::TodayText(tk), 25);
    ui::WriteAttrAt(tk, 1, StatusRow, Attr(palette.MessageLineColour),
                    ui::LeftJustify(line, ui::ScreenColumns));
    ui::SetClockPlace(tk, ClockColumn, StatusRow, palette.MessageLineColour.fg,
                      palette.MessageLineColour.bg);
    // The clock comes after the status line, which is padded to the full width of the screen and
    // would wipe it out. The list header is drawn here too, so a change of layout needs this
    // function as well as RedrawRecords.
    ui::ShowClock(tk);
    ui::WriteAttrAt(tk, RecordAreaX1, HeaderRow, Attr(palette.MessageLineColour),
                    ListHeader(view.Layout));
}

void RedrawRecords(ui::Toolkit& tk, const AddressBook& book, MainView& view,
                   const Palette& palette) {
    // Brings a current record that lies just below the page back onto it: in layout 1 with
    // TopIndex 1 and CurrentIndex 19, the distance of 18 reaches AreaRows and TopIndex becomes 2.
    // It moves by one record only, so callers must set TopIndex themselves after a longer jump.
    if ((book.CurrentIndex - view.TopIndex) * view.RowsPerRecord >= AreaRows) ++view.TopIndex;
    Unhighlight(tk, book, view, palette, book.CurrentIndex);
    ClearRecordArea(tk, palette);
    // DrawRecord reads its colour from the view, so the plain one must be in place for the whole
    // loop; Highlight changes it afterwards.
    view.drawingAttribute = Attr(palette.FieldColour);
    for (int i = 0; i < view.PageSize; ++i) {
        int slot = view.TopIndex + i;
        // The current record is drawn once, highlighted, just below.
        if (slot <= book.RecordCount && slot != book.CurrentIndex)
            DrawRecord(tk, book, view, palette, slot);
    }
    Highlight(tk, book, view, palette, book.CurrentIndex);
    ui::WriteAttrAt(tk, 1, KeyBarRow, Attr(palette.WindowColour), KeyBar);
}

void Repaint(ui::Toolkit& tk, const AddressBook& book, MainView& view, const Palette& palette,
             const platform::Memory& gauge, Changed changed) {
    // A redraw of the records ends by highlighting the current one, so CurrentRow needs no work of
    // its own when both are asked for.
    if (Includes(changed, Changed::Records)) {
        RedrawRecords(tk, book, view, palette);
    } else if (Includes(changed, Changed::CurrentRow)) {
        Highlight(tk, book, view, palette, book.CurrentIndex);
    }
    if (Includes(changed, Changed::Status)) DrawStatus(tk, book, view, palette, gauge);
}

void DrawRecord(ui::Toolkit& tk, const AddressBook& book, const MainView& view,
                const Palette& palette, int slot) {
    const AddressRecord* r = RecordAt(book, slot);
    if (!r) return;
    if (view.Layout == LayoutCount) {
        DrawFullRecord(tk, palette, *r);
    } else {
        // In layout 3 with TopIndex 5, slot 6 starts 9 rows below the top of the area. A slot that
        // holds no record has already returned, leaving its rows as they were.
        DrawListLines(tk, view, *r, RecordAreaY1 + (slot - view.TopIndex) * view.RowsPerRecord,
                      view.drawingAttribute);
    }
}

void Highlight(ui::Toolkit& tk, const AddressBook& book, MainView& view, const Palette& palette,
               int slot) {
    // The attribute stays in the view after the call, so a later DrawRecord uses it until
    // something sets another.
    view.drawingAttribute = Attr(palette.ActiveFieldColour);
    DrawRecord(tk, book, view, palette, slot);
}

void Unhighlight(ui::Toolkit& tk, const AddressBook& book, MainView& view, const Palette& palette,
                 int slot) {
    view.drawingAttribute = Attr(palette.FieldColour);
    // The full record looks the same with or without the highlight, and drawing it clears the
    // whole area, so only the attribute is reset.
    if (view.Layout != LayoutCount) DrawRecord(tk, book, view, palette, slot);
}

void NextRecord(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette) {
    if (book.CurrentIndex >= book.RecordCount) return;
    // The left side is the record's place on the page, counted from 1. In layout 3 with TopIndex 5
    // and CurrentIndex 6 it is 2, the page size, so the view has to shift. The full record has a
    // page of 1 and therefore shifts at every step.
    if (book.CurrentIndex - view.TopIndex + 1 >= view.PageSize) {
        ShiftView(tk, book, view, palette, true);
        return;
    }
    Unhighlight(tk, book, view, palette, book.CurrentIndex);
    ++book.CurrentIndex;
    Highlight(tk, book, view, palette, book.CurrentIndex);
}

void PreviousRecord(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette) {
    if (book.CurrentIndex <= 1) return;
    // On the top record of the page there is nothing above to highlight, so the view shifts
    // instead.
    if (book.CurrentIndex <= view.TopIndex) {
        ShiftView(tk, book, view, palette, false);
        return;
    }
    Unhighlight(tk, book, view, palette, book.CurrentIndex);
    --book.CurrentIndex;
    Highlight(tk, book, view, palette, book.CurrentIndex);
}

void FirstRecord(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette) {
    Unhighlight(tk, book, view, palette, book.CurrentIndex);
    view.TopIndex = 1;
    // In an empty book this still sets slot 1; nothing is drawn for it because RecordAt gives
    // null.
    book.CurrentIndex = 1;
    RedrawRecords(tk, book, view, palette);
}

void LastRecord(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette) {
    if (book.RecordCount < 1) return;
    Unhighlight(tk, book, view, palette, book.CurrentIndex);
    // The last record lands on the bottom row of a full page: 100 records with a page of 18 give
    // TopIndex 83, showing 83 to 100. A book smaller than the page starts at 1, since the
    // subtraction would give zero or less.
    view.TopIndex = view.PageSize > book.RecordCount ? 1 : book.RecordCount - view.PageSize + 1;
    book.CurrentIndex = book.RecordCount;
    RedrawRecords(tk, book, view, palette);
}

void NextPage(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette) {
    if (view.TopIndex + view.PageSize >= book.RecordCount) return;
    Unhighlight(tk, book, view, palette, book.CurrentIndex);
    // The page moves by its full size and its first record becomes the current one: TopIndex 1 in
    // layout 1 becomes 19.
    view.TopIndex += view.PageSize;
    book.CurrentIndex = view.TopIndex;
    RedrawRecords(tk, book, view, palette);
}

void PreviousPage(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette) {
    if (view.TopIndex <= 1) return;
    Unhighlight(tk, book, view, palette, book.CurrentIndex);
    // A page that would start before the first record starts at 1: with a page of 18, TopIndex 25
    // gives 7 and TopIndex 10 gives 1.
    view.TopIndex = view.PageSize < view.TopIndex ? view.TopIndex - view.PageSize : 1;
    book.CurrentIndex = view.TopIndex;
    RedrawRecords(tk, book, view, palette);
}

void NextLayout(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette,
                const platform::Memory& gauge) {
    if (view.Layout >= LayoutCount) return;
    int next = view.Layout + 1;
    // A label or the full record needs the room of the page: the current
    // record goes to the top so that it stays on the screen.
    if (next >= 3) view.TopIndex = book.CurrentIndex;
    // The layout must be set before the two calls below, which take the list header and the size
    // of the page from the view.
    SetLayout(view, next);
    DrawStatus(tk, book, view, palette, gauge);
    RedrawRecords(tk, book, view, palette);
}

void PreviousLayout(ui::Toolkit& tk, AddressBook& book, MainView& view, const Palette& palette,
                    const platform::Memory& gauge) {
    if (view.Layout <= 1) return;
    // TopIndex can stay: a lower layout has a page at least as large, so a current record that was
    // on the page is still on it.
    SetLayout(view, view.Layout - 1);
    DrawStatus(tk, book, view, palette, gauge);
    RedrawRecords(tk, book, view, palette);
}

}  // namespace velt
