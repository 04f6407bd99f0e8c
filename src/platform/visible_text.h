// Text for the console that quotes what somebody else wrote (a file's
// contents, a file name): every byte that a terminal would take as a command
// or could not show is written out visibly instead.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// What the console's bytes are read as: UTF-8, a single-byte charset
// (ISO-8859-1 and its kind, whose bytes 0xA0-0xFF are characters) or ASCII
// (the C locale).
enum class OutputCharset { Utf8, SingleByte, Ascii };

// The charset of the locale in use (setlocale has been called): learn it once
// and hand it to every VisibleText.
OutputCharset LocaleOutputCharset();
// The charset that nl_langinfo(CODESET) names, for tests.
OutputCharset OutputCharsetNamed(std::string_view codeset);

// The bytes with tab, line feed and carriage return as \t, \n and \r, every
// other C0 control, DEL and every byte the charset does not hold as \xHH (two
// lower-case hex digits), and the C1 controls as \u0080 to \u009f in UTF-8 and
// as \x80 to \x9f in a single-byte charset. Everything else stands as it is.
std::string VisibleText(std::string_view bytes, OutputCharset charset);
// The same, appended to out.
void AppendVisibleText(std::string& out, std::string_view bytes, OutputCharset charset);

}  // namespace platform
