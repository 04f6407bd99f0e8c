// The toolkit's text and file-name services: the text helpers of
// values/text.h under the names the toolkit's callers use, and the one that
// asks the machine's file system.
#pragma once

#include <string_view>

#include "values/text.h"

namespace ui {

struct Toolkit;

using values::AsciiUpperCase;
using values::CentreJustify;
using values::DigitsOnly;
using values::FileExtPart;
using values::FileNamePart;
using values::FirstCapital;
using values::IntToText;
using values::LastCharPos;
using values::LeftJustify;
using values::ParseInteger;
using values::RepeatChar;
using values::RightJustify;
using values::Strip;
using values::TextToInt;
using values::UpperCase;
using values::UpperChar;

// Any directory entry, directories included.
bool FileExists(Toolkit& tk, std::string_view dosPath);

}  // namespace ui
