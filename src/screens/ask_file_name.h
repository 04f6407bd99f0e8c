// The file-name prompt that printing to a file and the export share.
#pragma once

#include <string>

namespace velt {

// Asks "Path & Filename :" and tests the name by creating it, so a name that
// is returned names an existing, empty file; an old file of that name has been
// emptied. Empty when there is no usable name (the user was told why).
std::string AskFileName();

}  // namespace velt
