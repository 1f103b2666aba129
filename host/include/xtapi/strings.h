// Host strings (16-bit text objects) and the host's text converter. Both
// tables are requested without a selector list.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

// Text encodings of host strings and converters. 0 is the system's code page,
// Windows-1252.
inline constexpr std::uint32_t kEncodingSystem = 0;
inline constexpr std::uint32_t kEncodingWindows1252 = 1252;
inline constexpr std::uint32_t kEncodingUtf8 = 65001;
// UTF-16, little-endian: the bytes of 16-bit units.
inline constexpr std::uint32_t kEncodingUtf16 = 1200;

// The converter's output did not fit the size it was given.
inline constexpr XTStatus kOutputBufferFull = -8785;
// What a converter creation leaves for an encoding the host cannot convert.
inline constexpr std::int32_t kNoConverter = -1;

namespace hstr {
inline constexpr std::uint32_t kCode = 0x51534201;
// A string of `length` bytes of `text` in `encoding`.
using NewHostString =
    Entry<kCode, 1, XTStatus (*)(const char* text, std::uint32_t encoding, std::int32_t length, std::uint32_t* string)>;
using DisposeHostString = Entry<kCode, 2, XTStatus (*)(std::uint32_t string)>;
using HostStringLength = Entry<kCode, 3, XTStatus (*)(std::uint32_t string, std::int32_t* length)>;
// Copies up to `capacity` characters (no terminator is added).
using HostStringChars = Entry<kCode, 4, XTStatus (*)(std::uint32_t string, char16_t* buffer, std::int32_t capacity)>;
}  // namespace hstr

namespace htxc {
inline constexpr std::uint32_t kCode = 0x51534301;
using NewTextConverter = Entry<kCode, 1, XTStatus (*)(std::uint32_t encoding, std::int32_t* converter)>;
// Converts `length` characters into `destination`, zero-terminated. On entry
// *size is the room in bytes, on return the bytes written with the
// terminator. Output that does not fit is kOutputBufferFull and leaves the
// destination untouched.
using ConvertText = Entry<kCode, 2,
                          XTStatus (*)(std::int32_t converter, const char16_t* source, std::int32_t length,
                                       char* destination, std::int32_t* size)>;
// Closes a converter of either direction.
using DisposeTextConverter = Entry<kCode, 3, XTStatus (*)(std::int32_t converter)>;
// A converter from bytes of `encoding` (0: the system code page) to 16-bit
// text. `create` 1 makes a new one; the host keeps none to share, so 0
// leaves kNoConverter, as does an encoding it cannot convert.
using OpenBytesConverter =
    Entry<kCode, 4, XTStatus (*)(std::uint32_t encoding, std::int32_t create, std::int32_t* converter)>;
// Converts `length` bytes into a new memory handle of *count 16-bit units
// (no terminator), which the caller disposes of; *units is 0 and *count 0
// when nothing was converted.
using ConvertBytes = Entry<kCode, 5,
                           XTStatus (*)(std::int32_t converter, const char* bytes, std::int32_t length,
                                        std::int32_t* count, std::uint32_t* units)>;
}  // namespace htxc

}  // namespace xtapi
