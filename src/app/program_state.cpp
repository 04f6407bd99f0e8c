/*
 * Brings a toolkit to its start-up state, the screen first and with both keyboard hooks cleared,
 * passes colours to the menus and reader, and binds the printer only where the machine supplies a
 * binder.
 */
#include "app/program_state.h"

#include "platform/machine.h"
#include "screens/menus.h"
#include "ui/form_engine.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"
#include "ui/reader_line.h"
#include "ui/screen.h"

namespace velt {

void ResetToolkit(ui::Toolkit& tk) {
    ui::InitScreen(tk);
    tk.IdleHook = nullptr;
    tk.KeyPressedHook = nullptr;
    ui::ResetFormEngine(tk);
    ui::Init_Reader(tk);
    ui::Init_Menus(tk);
}

void SetToolkitColours(ui::Toolkit& tk, bool monochrome) {
    SetMenuColours(tk, monochrome);
    ui::SetReaderColours(tk, monochrome);
}

void BindPrinter(platform::Machine& m) {
    if (m.bindPrinter) m.bindPrinter();
}

}  // namespace velt
