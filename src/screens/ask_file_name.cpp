#include "screens/ask_file_name.h"

#include "model/colours.h"
#include "model/database_files.h"
#include "model/database_lock.h"
#include "model/settings.h"
#include "platform/file_read_write.h"
#include "platform/machine.h"
#include "ui/reader_line.h"
#include "ui/screen.h"

namespace velt {

bool OutputNameAllowed(const SettingsRecord& settings, const platform::DosFiles& files,
                       const std::string& dosName) {
    const std::string host = files.HostPath(dosName);
    // Looked at, never opened: a FIFO would wait for a reader for good.
    if (!platform::IsOutputFile(host)) return false;
    const std::string start = files.StartDirectory();
    const std::string own[] = {DataFileName(settings), IndexFileName(settings),
                               LockFileName(settings), ConfigFileName(files),
                               StartDirectoryFile(start, "VELT.HLP")};
    for (const std::string& name : own) {
        if (platform::SameFile(host, files.HostPath(name))) return false;
    }
    return true;
}

std::string AskFileName(ui::Toolkit& tk, const SettingsRecord& settings,
                        const platform::DosFiles& files, const Palette& palette) {
    // The prompt's window lies partly outside the record area, which is the
    // viewport the rest of the time.
    ui::SetViewport(tk, 1, 1, 80, 25);
    std::string name;
    int windows = ui::OpenWindowCount(tk);
    ui::Read_String(tk, 11, 11, 40, "Path & Filename :", 7, name);
    ui::SetViewport(tk, 3, 4, 77, 21);
    // A reader that could not open its window must not take another one down.
    if (ui::OpenWindowCount(tk) > windows) ui::CloseWindow(tk);

    if (name.empty()) {
        ui::ErrorBeep(tk);
        ui::ShowMessage(tk, 33, 11, palette.WindowColour.fg, palette.WindowColour.bg, 7,
                        " No Filename. ");
        return {};
    }
    std::string host = files.HostPath(name);
    if (!OutputNameAllowed(settings, files, name) || platform::WriteWholeFile(host, "").Failed()) {
        ShowFileNameError(tk, palette);
        return {};
    }
    return name;
}

void ShowFileNameError(ui::Toolkit& tk, const Palette& palette) {
    ui::ErrorBeep(tk);
    ui::ShowMessage(tk, 29, 11, palette.WindowColour.fg, palette.WindowColour.bg, 7,
                    " Error with filename ");
}

}  // namespace velt
