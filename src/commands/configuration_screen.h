// The configuration screen: database path and name, display and format.
#pragma once

#include "screens/session.h"

namespace velt {

void ConfigurationCommand(Session& session);

}  // namespace velt
