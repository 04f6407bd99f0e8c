#include "commands/configuration_screen.h"

#include <string>
#include <vector>

#include "model/colours.h"
#include "model/database_lock.h"
#include "model/help_context.h"
#include "model/settings.h"
#include "screens/main_screen.h"
#include "screens/memory_check.h"
#include "ui/form_engine.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace velt {

namespace {

constexpr int TextColumn = 8;
constexpr int FieldColumn = 27;

void DrawConfigurationWindow(ui::Toolkit& tk, const Palette& palette) {
    const Colour& w = palette.WindowColour;
    ui::OpenWindow(tk, 3, 3, 77, 21, w.fg, w.bg, 2);
    ui::WriteCentred(tk, 3, w.fg, w.bg, " Configuration ");
    struct Line {
        int row;
        const char* text;
    };
    static const Line lines[] = {
        {5, " Database Path :"},
        {7, " Database Name :"},
        {9, " Display       :"},
        {11, " Format        :"},
        {14, " Please change configuration as required"},
        {15, " and Press F10 to Save, Or ESC to Abort."},
        {19, " ALT D : Erase Current Field"},
        {20, " [INS] : Toggle Insert/Overwrite  [DEL] : Delete Character"},
    };
    for (const Line& line : lines) ui::WriteAt(tk, TextColumn, line.row, w.fg, w.bg, line.text);
}

// The path is used by plain concatenation with the file name, so it must end
// with a backslash; an emptied path becomes the root.
std::string CleanPath(const std::string& typed) {
    std::string path = ui::Strip('B', ' ', typed);
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

std::string CleanName(const std::string& typed) {
    return ui::FileNamePart(ui::Strip('B', ' ', typed));
}

int Centred(const std::string& text) {
    return (ui::ScreenColumns - static_cast<int>(text.size())) / 2;
}

// Why the typed path and name cannot be stored, or empty. A path with no room
// left for its closing backslash would lose it and name another folder. The
// database typed is locked as at a start, and the one held before let go: one
// that another copy of the program has open, or whose lock cannot be taken,
// is not taken over. Where nothing of it is there yet, the next backup takes
// its lock.
std::string SwitchRefusal(const platform::DosFiles& files, DatabaseState& db,
                          const SettingsRecord& settings, const std::string& path,
                          const std::string& name) {
    if (CleanPath(path).size() > MaxDatabasePath) return " Database Path Too Long. ";
    SettingsRecord typed = settings;
    SetDatabasePath(typed, CleanPath(path));
    SetDatabaseName(typed, CleanName(name));
    DatabaseLockState lock;
    bool found = false;
    const platform::IoResult locked = LockDatabaseIfFound(files, typed, db, lock, found);
    if (locked.Failed()) return DatabaseLockFailedMessage(locked);
    return lock.inUse ? DatabaseInUseMessage() : std::string();
}

}  // namespace

void ConfigurationCommand(Session& session) {
    ui::Toolkit& tk = session.toolkit;
    const Palette& palette = session.palette;
    session.help.HelpContext = help::Configuration;
    if (!MemoryCheck(tk, session.palette, *session.machine.memory)) return;

    DrawConfigurationWindow(tk, session.palette);

    std::string path = session.Settings.DatabasePath;
    std::string name = session.Settings.DatabaseName;
    int display = session.Settings.Display;
    int format = session.Settings.Format;

    ui::Create_Fields(tk, 4);
    ui::Set_Colours(tk, palette.ActiveFieldColour.fg, palette.ActiveFieldColour.bg,
                    palette.FieldColour.fg, palette.FieldColour.bg, palette.MessageLineColour.fg,
                    palette.MessageLineColour.bg);
    // A ring from the path down to the format and round again.
    ui::Add_Field(tk, 1, 4, 2, 4, 2, FieldColumn, 5);
    ui::Add_Field(tk, 2, 1, 3, 1, 3, FieldColumn, 7);
    ui::Add_Field(tk, 3, 2, 4, 2, 4, FieldColumn, 9);
    ui::Add_Field(tk, 4, 3, 1, 3, 1, FieldColumn, 11);
    ui::Add_String_Field(tk, 1, path, std::string(MaxDatabasePath, 'P'));
    ui::Add_String_Field(tk, 2, name, "NNNNNNNN");
    ui::Add_Choice_Field(tk, 3, display, {"Mono", "Color"}, 2);
    ui::Add_Choice_Field(tk, 4, format,
                         {"Name & Telephone No", "Name & Birthday/Anv", "Address Labels     ",
                          "Total Information  "},
                         4);
    ui::Allow_Escape(tk, true);
    ui::Set_Beep(tk, true);

    ui::SetViewport(tk, 1, 1, ui::ScreenColumns, ui::ScreenRows);
    ui::CursorOn(tk);
    bool stored = false;
    for (;;) {
        ui::Process_Input(tk, 1);
        ui::KeyCode last = ui::LastFormKey(tk);
        if (last == ui::key::Escape || last == ui::key::MouseRightButton) break;
        // A refused value sends the user back into the form as it was typed.
        if (std::string refusal = SwitchRefusal(*session.machine.files, session.database,
                                                session.Settings, path, name);
            !refusal.empty()) {
            ui::ErrorBeep(tk);
            ui::ShowMessage(tk, Centred(refusal), 11, palette.WindowColour.fg,
                            palette.WindowColour.bg, 7, refusal);
            continue;
        }
        stored = true;
        break;
    }
    ui::CursorOff(tk);
    ui::Dispose_fields(tk);

    if (stored) {
        SetDatabasePath(session.Settings, CleanPath(path));
        SetDatabaseName(session.Settings, CleanName(name));
        // Nothing is applied to the running program: the colours and the
        // first layout take effect at the next start.
        session.Settings.Display = static_cast<std::uint8_t>(display);
        session.Settings.Format = static_cast<std::uint8_t>(format);
        SaveSettings(*session.machine.files, session.Settings);
    }

    ui::CloseWindow(tk);
    SetRecordAreaViewport(tk, session.palette);
    ui::DoneTone(tk);
}

}  // namespace velt
