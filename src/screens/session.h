// One run of the program: the machine it runs on and every part of its state,
// made by whoever starts the run (main, a test) and handed by reference to
// the main loop, the command table and each command, which pass on to the
// model and the screens only the parts they use.
#pragma once

#include <string>

#include "model/colours.h"
#include "model/database_state.h"
#include "model/export_lines.h"
#include "model/help_context.h"
#include "model/record_table.h"
#include "model/search_matcher.h"
#include "model/settings.h"
#include "platform/machine.h"
#include "screens/main_screen.h"
#include "screens/menus.h"
#include "ui/toolkit.h"

namespace velt {

struct Session {
    // The book's records are noted on the machine's memory account.
    explicit Session(platform::Machine& m)
        : machine(m), toolkit(m), book(m.memory ? &m.memory->Account() : nullptr) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    platform::Machine& machine;
    ui::Toolkit toolkit;      // the toolkit's windows, hooks and engines, on the same machine
    SettingsRecord Settings;  // VELT.CFG and the command line, set by start-up
    AddressBook book;
    DatabaseState database;
    MainView view;
    Palette palette;
    SearchChoice search;
    ExportChoice exportChoice;
    HelpState help;
    Menus menus;
    bool QuitRequested = false;  // set by the quit question, read by the main loop
    std::string StartDirectory;  // the DOS name of the start directory, set by start-up
};

}  // namespace velt
