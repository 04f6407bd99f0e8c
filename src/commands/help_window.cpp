#include "commands/help_window.h"

#include <algorithm>
#include <string>

#include "model/colours.h"
#include "model/help_context.h"
#include "model/help_file.h"
#include "model/record_table.h"
#include "model/settings.h"
#include "platform/file_read_write.h"
#include "platform/machine.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace velt {

namespace {

// Page 9 explains the Edit menu's picks, most of which are inactive while the
// database is empty; page 35 tells how to begin instead.
constexpr std::uint16_t EditMenuPage = 9;

std::string HelpFileName(const platform::Machine& machine) {
    return StartDirectoryFile(machine.files->StartDirectory(), "VELT.HLP");
}

[[noreturn]] void HelpFileError(const platform::DosFiles& files, const HelpState& help,
                                const platform::IoResult& result) {
    platform::IoErrorExit(files, result, help.openedName);
}

// The help file that came with the program, when the start directory has
// none; seen: the look that found it.
std::string InstalledHelpFile(const platform::Machine& machine, platform::FileLook& seen) {
    for (const std::string& folder : machine.installedFileDirectories) {
        if (folder.empty()) continue;
        std::string candidate = folder.back() == '/' ? folder : folder + '/';
        candidate += "VELT.HLP";
        seen = platform::LookAt(candidate);
        if (seen.identity.exists) return candidate;
    }
    return {};
}

}  // namespace

void OpenHelpFile(HelpState& help, const platform::Machine& machine) {
    CloseHelpFile(help);
    platform::FileLook seen;
    std::string host = machine.files->HostPath(HelpFileName(machine), seen);
    if (seen.entry) {
        help.openedName = HelpFileName(machine);
    } else {
        host = InstalledHelpFile(machine, seen);
        if (host.empty()) return;
        // Every Linux path is a path on drive C.
        help.openedName = "C:" + host;
        std::replace(help.openedName.begin(), help.openedName.end(), '/', '\\');
    }
    platform::IoResult opened = help.helpFile.Open(host, &seen);
    if (opened.Failed()) HelpFileError(*machine.files, help, opened);
    help.HelpAvailable = true;
}

void CloseHelpFile(HelpState& help) {
    help.helpFile.Close();
    help.HelpAvailable = false;
}

void ShowHelp(const platform::DosFiles& files, ui::Toolkit& tk, HelpState& help,
              const AddressBook& book, const Palette& palette, ui::KeyCode& key) {
    if (key != ui::key::F1 || !help.HelpAvailable) return;

    std::uint16_t& HelpContext = help.HelpContext;
    if (book.RecordCount == 0 && HelpContext == EditMenuPage) HelpContext = help::EditMenuEmpty;
    // The page is read before anything is drawn, so a file cut short ends the
    // program without leaving half a window behind.
    HelpPage page;
    platform::IoResult read = help.helpFile.ReadPage(HelpContext, page);
    if (read.Failed()) HelpFileError(files, help, read);

    const Colour c = palette.WindowColour;
    // With ten windows open there is no room for this one; without it the
    // help would overwrite what it cannot restore.
    if (!ui::OpenWindow(tk, 3, 3, 77, 21, c.fg, c.bg, 2)) return;
    ui::WriteCentred(tk, 21, c.fg, c.bg, " ESC to Continue ");
    ui::WriteAt(tk, 5, 4, c.fg, c.bg, "VELT V3.00 Online Help.");
    // The record editor's cursor sits in a field that the window now covers.
    const bool editor = HelpContext == help::RecordEditor;
    if (editor) ui::CursorOff(tk);
    for (int i = 0; i < HelpLineCount; ++i) {
        ui::WriteAt(tk, 5, 6 + i, c.fg, c.bg, page[static_cast<std::size_t>(i)]);
    }

    // Keys typed before the window showed were meant for what lies under it.
    // Raw keys run no hooks: the clock stands still and F1 does not nest.
    ui::FlushKeyboard(tk);
    while (ui::ReadRawKey(tk).ch != ui::key::Escape) {
    }

    ui::CloseWindow(tk);
    if (editor) ui::CursorOn(tk);
}

}  // namespace velt
