#include "model/help_context.h"

namespace velt {

std::uint16_t HelpContext = 1;

}  // namespace velt
