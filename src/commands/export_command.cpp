/*
 * Keeps the user's export choices and turns the chosen records into files. The menu picks store
 * scope and format in the session's exportChoice and redraw the check marks from it; the export
 * run later reads the same two values. The run settles the output names first, then builds the
 * whole output in memory and writes it at the end. Bad names and an empty selection are reported
 * in a message, while a failed final write goes to the I/O error exit.
 */
#include "commands/export_command.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "model/colours.h"
#include "model/database_files.h"
#include "model/export_lines.h"
#include "model/record_table.h"
#include "platform/file_read_write.h"
#include "platform/machine.h"
#include "screens/ask_file_name.h"
#include "screens/memory_check.h"
#include "screens/menu_kept_open.h"
#include "screens/menus.h"
#include "ui/menu_engine.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace velt {

namespace {

constexpr char CheckMark = '\xFB';

// Only reports, so the caller must return by itself. It also picks the column that centres its
// text: 18 characters start at (80 - 18) / 2 = 31.
void Refuse(ui::Toolkit& tk, const Palette& palette, int x, std::string_view text) {
    ui::ErrorBeep(tk);
    ui::ShowMessage(tk, x, 11, palette.WindowColour.fg, palette.WindowColour.bg, 7, text);
}

// Creates or empties the file; a failure here is one no message covers.
void CreateOrEnd(const platform::DosFiles& files, const std::string& dosName) {
    platform::IoResult r = platform::WriteWholeFile(files.HostPath(dosName), "");
    if (r.Failed()) platform::IoErrorExit(files, r.code, platform::OperationName(r.step), dosName);
}

// The host path is what gets written, while the DOS name is what the error exit is given to
// report.
void WriteOrEnd(const platform::DosFiles& files, const std::string& dosName,
                std::string_view bytes) {
    platform::IoResult r = platform::WriteWholeFile(files.HostPath(dosName), bytes);
    if (r.Failed()) platform::IoErrorExit(files, r.code, platform::OperationName(r.step), dosName);
}

// Any scope but 2 takes the record without looking at its tag. The slot must lie in 1 to
// RecordCount, since its pointer is followed unchecked.
bool Exported(const AddressBook& book, int scope, int slot) {
    return scope != 2 || book.RecordTable[slot]->Tagged == 1;
}

}  // namespace

// Both forms of each pick are written every time, so the old mark goes as the new one appears. In
// the Data menu the mark replaces the last blank, which keeps both forms 16 characters long.
void SetExportChoiceTexts(ui::Toolkit& tk, Menus& menus, const ExportChoice& choice) {
    ui::Set_Pick_Text(tk, menus.ExportDataMenu, 1,
                      choice.ExportScope == 1 ? std::string("All Records    ") + CheckMark
                                              : std::string("All Records     "));
    ui::Set_Pick_Text(tk, menus.ExportDataMenu, 2,
                      choice.ExportScope == 2 ? std::string("Tagged Records ") + CheckMark
                                              : std::string("Tagged Records  "));
    ui::Set_Pick_Text(tk, menus.FileFormatMenu, 1,
                      choice.ExportFormat == 1 ? std::string("ASCII C      ") + CheckMark
                                               : std::string("ASCII C        "));
    ui::Set_Pick_Text(tk, menus.FileFormatMenu, 2,
                      choice.ExportFormat == 2 ? std::string("ASCII L      ") + CheckMark
                                               : std::string("ASCII L        "));
    ui::Set_Pick_Text(tk, menus.FileFormatMenu, 3,
                      choice.ExportFormat == 3 ? std::string("PC FILE+ 3.0 ") + CheckMark
                                               : std::string("PC FILE+ 3.0   "));
}

Changed ChooseExportScope(Session& session, int scope) {
    ui::Toolkit& tk = session.toolkit;
    session.exportChoice.ExportScope = scope;
    SetExportChoiceTexts(tk, session.menus, session.exportChoice);
    // Only pick texts have changed, and the menu engine holds those, so the main screen needs no
    // redraw.
    return Changed::Nothing;
}

Changed ChooseExportFormat(Session& session, int format) {
    ui::Toolkit& tk = session.toolkit;
    session.exportChoice.ExportFormat = format;
    SetExportChoiceTexts(tk, session.menus, session.exportChoice);
    return Changed::Nothing;
}

Changed OpenExportMenu(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    if (!MemoryCheck(tk, session.palette, *session.machine.memory)) return Changed::Nothing;
    // The choices move their check marks in place.
    SetExportChoiceTexts(tk, session.menus, session.exportChoice);
    RunMenuKeptOpen(tk, session.menus.ExportMenu);
    // Reported whatever was picked, even when the menu was simply left.
    return Changed::Records | Changed::Status;
}

void RunExport(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    const AddressBook& book = session.book;
    const int scope = session.exportChoice.ExportScope;
    const int format = session.exportChoice.ExportFormat;
    // Leaves before the prompt, because asking for a name already creates a file.
    if (book.RecordCount == 0) return;
    // AskFileName has created the name as typed, whatever the format makes of
    // it: a PC-File+ export leaves that empty file beside the pair.
    const platform::DosFiles& files = *session.machine.files;
    std::string name = AskFileName(tk, session.Settings, files, session.palette);
    if (name.empty()) return;

    std::string dataName = name + ".DTA";
    std::string indexName = name + ".INX";
    // Here the name is a stem: FRIENDS gives FRIENDS.DTA and FRIENDS.INX. A name with an extension
    // is refused, as A.TXT would become A.TXT.DTA.
    if (format == 3) {
        if (!ui::FileExtPart(name).empty()) {
            Refuse(tk, session.palette, 20, " No File extension for PC FILE filename. ");
            return;
        }
        // The pair's own names are checked as the prompt checked the name.
        if (!OutputNameAllowed(session.Settings, files, dataName) ||
            !OutputNameAllowed(session.Settings, files, indexName)) {
            ShowFileNameError(tk, session.palette);
            return;
        }
        // Both names have passed the check before either file is made, so a refused index name
        // leaves no data file behind.
        CreateOrEnd(files, dataName);
        CreateOrEnd(files, indexName);
    } else if (platform::WriteWholeFile(files.HostPath(name), "").Failed()) {
        Refuse(tk, session.palette, 29, " Incorrect Filename. ");
        return;
    }

    if (scope == 2 && book.TaggedCount == 0) {
        Refuse(tk, session.palette, 31, " No Tagged Files. ");
        return;
    }

    // Format 3 fills both strings, while the two text formats use data alone and leave index
    // empty.
    std::string data, index;
    std::uint16_t written = 0;
    for (int slot = 1; slot <= book.RecordCount; ++slot) {
        if (!Exported(book, scope, slot)) continue;
        switch (format) {
            case 1:
                WriteCommaLine(data, *book.RecordTable[slot]);
                break;
            case 2:
                WriteFieldLines(data, *book.RecordTable[slot]);
                break;
            default:
                // Numbered by place in the exported data file, not by slot.
                WriteDataLine(data, *book.RecordTable[slot]);
                // The count rises only for exported records: with slots 2 and 5 tagged, a tagged
                // export numbers them 1 and 2.
                WriteIndexEntry(index, *book.RecordTable[slot], ++written);
                break;
        }
    }
    if (format == 3) {
        // The data file goes first, so a failure there ends the run before the index gets entries
        // pointing into it.
        WriteOrEnd(files, dataName, data);
        WriteOrEnd(files, indexName, index);
    } else {
        WriteOrEnd(files, name, data);
    }
}

}  // namespace velt
