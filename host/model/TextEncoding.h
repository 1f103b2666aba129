// Text encodings the host converts between: UTF-16 (host text), Windows-1252
// (the system code page of paths and plug-in byte strings) and UTF-8 (project
// files and the journal).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xthost::model {

std::u16string Windows1252ToUtf16(std::string_view bytes);
// Characters Windows-1252 lacks become '?'.
std::string Utf16ToWindows1252(std::u16string_view text);

// The Windows-1252 byte of one character; nothing when the code page lacks it.
std::optional<unsigned char> Windows1252Byte(char16_t c);
// Appends the UTF-8 form of a code point (below 0x110000).
void AppendUtf8(std::string& out, char32_t c);

// Nothing for malformed input (bad sequences, unpaired surrogates).
std::optional<std::u16string> Utf8ToUtf16(std::string_view bytes);
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);
// For messages: unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8Lossy(std::u16string_view text);

}  // namespace xthost::model
