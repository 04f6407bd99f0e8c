#include "app/program_state.h"

#include "platform/machine.h"
#include "screens/menus.h"
#include "ui/form_engine.h"
#include "ui/keyboard.h"
#include "ui/menu_engine.h"
#include "ui/reader_line.h"
#include "ui/screen.h"

namespace velt {

void ResetToolkit() {
    ui::InitScreen();
    ui::IdleHook = nullptr;
    ui::KeyPressedHook = nullptr;
    ui::ResetFormEngine();
    ui::Init_Reader();
    ui::Init_Menus();
}

void SetToolkitColours(bool monochrome) {
    SetMenuColours(monochrome);
    ui::SetReaderColours(monochrome);
}

void BindPrinter(platform::Machine& m) {
    if (m.bindPrinter) m.bindPrinter();
}

}  // namespace velt
