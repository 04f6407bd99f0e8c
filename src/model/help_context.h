// What F1 shows: the number of the help page, 1 to 37, and the help file
// held open for the run.
#pragma once

#include <cstdint>
#include <string>

#include "model/help_file.h"

namespace velt {

// The help of one session. Start-up opens the file (OpenHelpFile); the main
// loop, the pick hook and the commands set HelpContext to the page of the
// place the user is at; the help window reads the page.
struct HelpState {
    std::uint16_t HelpContext = 1;
    bool HelpAvailable = false;  // a help file is open
    HelpFileReader helpFile;
    std::string openedName;  // the DOS name of the file held open, for the error reports
};

namespace help {
constexpr std::uint16_t MainScreen = 34;
constexpr std::uint16_t EditMenuEmpty = 35;  // replaces the Edit menu's page with no records
constexpr std::uint16_t RecordEditor = 36;
constexpr std::uint16_t Configuration = 37;
}  // namespace help

}  // namespace velt
