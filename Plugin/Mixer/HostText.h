// Host text for the plug-in: host strings and 16-bit host text turned into
// byte strings through the host's text converter, and the parameter texts of
// the next host alert. Host strings the wrappers make are disposed before
// they return.
#pragma once

#include <cstdint>
#include <string>

#include "xtapi/strings.h"

// The argument errors ConvertHostText reports through the host's error call.
inline constexpr xtapi::XTStatus kConvertNoSource = 4;
inline constexpr xtapi::XTStatus kConvertNullSource = 5;
inline constexpr xtapi::XTStatus kConvertNoRoom = 6;
inline constexpr xtapi::XTStatus kConvertNullDestination = 7;
inline constexpr xtapi::XTStatus kConvertNullFlag = 8;

// Converts `sourceLength` characters into `destination`, which holds
// *destinationSize bytes; the converter writes nothing past that size, and
// text that does not fit is refused with the destination untouched. On
// success *destinationSize is the converted length and *converted 1. The
// status goes to the host's error call.
void ConvertHostText(std::int32_t sourceLength, const char16_t* source, std::int32_t* destinationSize,
                     char* destination, std::uint8_t* converted, std::uint32_t encoding);

// The text of a host string as bytes of the system code page; `converted`
// tells whether it was converted (`text` is empty otherwise). Answers the
// sum of the host statuses.
xtapi::XTStatus hostStringToStd(std::uint32_t hostString, std::string& text, std::uint8_t* converted);

// The parameter texts of the next host alert; answers the host's status.
xtapi::XTStatus setHostParamTexts(const std::string& text1, const std::string& text2, const std::string& text3,
                                  const std::string& text4);
