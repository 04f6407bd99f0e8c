// The configuration screen: database path and name, display and format.
#pragma once

namespace velt {

void ConfigurationCommand();

}  // namespace velt
