// The toolkit's date services: the date values and texts of values/dates.h,
// under the names the toolkit's callers use.
#pragma once

#include "ui/types.h"
#include "values/dates.h"

namespace ui {

using enum values::DateFormat;
using values::DateFormat;
using values::DateFormatName;
using values::DateFormatPicture;
using values::DateToNumber;
using values::DateValid;
using values::NumberToDate;

}  // namespace ui
