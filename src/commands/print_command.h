// Printing to the printer or to a file.
#pragma once

#include <string>

#include "screens/session.h"

namespace velt {

void PrintCurrentNow(Session& session);
// The picks of the Print menu: "Current Record", "Tagged Records", "All Records".
enum class PrintChoice { Current, Tagged, All };
void PrintMenuPick(Session& session, PrintChoice choice);

// Where one print run goes: straight to the printer channel, or into the bytes
// of a print file that the run writes out when it ends.
struct PrintDestination {
    std::string* file = nullptr;  // none: the printer
};

// The slot's block in the current layout. A failed write to the printer ends
// the program with the run-time error report.
void PrintRecord(const Session& session, int slot, PrintDestination destination);

}  // namespace velt
