// The file-name prompt that printing to a file and the export share.
#pragma once

#include <string>

#include "model/colours.h"
#include "model/settings.h"
#include "platform/dos_files.h"
#include "ui/toolkit.h"

namespace velt {

// Asks "Path & Filename :" and tests the name by creating it, so a name that
// is returned names an existing, empty file; an old file of that name has been
// emptied. Empty when there is no usable name (the user was told why): no
// name, one that cannot be created, or one OutputNameAllowed refuses.
std::string AskFileName(ui::Toolkit& tk, const SettingsRecord& settings,
                        const platform::DosFiles& files, const Palette& palette);

// Whether output may go to that DOS name: never the open database's data,
// index or lock file, VELT.CFG or VELT.HLP (through whatever name or link),
// and never anything but a regular file or a character device (a FIFO, a
// socket or a directory is refused without waiting on it).
bool OutputNameAllowed(const SettingsRecord& settings, const platform::DosFiles& files,
                       const std::string& dosName);

// The prompt's own message for a name that cannot be created.
void ShowFileNameError(ui::Toolkit& tk, const Palette& palette);

}  // namespace velt
