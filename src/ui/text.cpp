/*
 * Asks the machine's file system, whose pointer must be set.
 */
#include "ui/text.h"

#include "ui/toolkit.h"

namespace ui {

bool FileExists(Toolkit& tk, std::string_view dosPath) {
    return tk.machine.files->Exists(dosPath);
}

}  // namespace ui
