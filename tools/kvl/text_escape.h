// The dump's stable text forms: printable ASCII stays as it is, everything
// else is escaped, so a dump is plain ASCII whatever the container holds
// and two dumps compare line by line.
#pragma once

#include <string>
#include <string_view>

namespace kvltool {

// One UTF-16 unit: "\u00E9" outside printable ASCII, "\\" and "\"" for the
// backslash and the quote, `also` (when not 0) as "\uXXXX" too.
void AppendUnit(std::string& out, char16_t unit, char also = 0);
// One byte of an 8-bit text: "\xE9" outside printable ASCII.
void AppendByte(std::string& out, unsigned char byte);
// A whole text, unit by unit.
void AppendText(std::string& out, std::u16string_view text, char also = 0);

}  // namespace kvltool
