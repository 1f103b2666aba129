// The capture of a story's XPress Tags text: the host's "XPress Tags" export
// filter writes the story of a box through an output hook into one
// process-wide buffer of 128000 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "xtapi/entry.h"

class HandleBuffer;

inline constexpr std::uint32_t kTagsCaptureSize = 128000;

// What one capture gives: the box whose story is exported, the bytes
// captured, whether the capture overflowed, and the bytes themselves.
struct TagsCaptureRecord {
  std::int32_t box = 0;
  std::uint32_t length = 0;
  // Set when a piece of the text did not fit: the bytes are only the
  // beginning of the text then, never a whole text with a piece missing.
  std::uint32_t overflowed = 0;
  std::array<char, kTagsCaptureSize> data{};
};

// Exports the story of record.box through "XPress Tags" in Windows-1252 and
// fills the record; true when the whole text was captured.
bool FindXTagsFilter(TagsCaptureRecord& record);

// Turns captured Windows-1252 bytes into 16-bit text through the host's
// converter: `units` receives the host memory that holds *unitCount units
// and *converted tells whether the conversion succeeded. Answers the host's
// status (0 also when the host has no converter, *converted staying false).
xtapi::XTStatus ConvertCapturedText(std::uint32_t byteCount, const char* bytes, std::int32_t* unitCount,
                                    HandleBuffer& units, bool* converted);

// The XPress Tags text of the story of `box` as 16-bit text, up to its first
// unit 0; empty when the capture or the conversion gave nothing. `truncated`
// (when given) tells whether a piece of the text did not fit the capture.
std::u16string ExportToTag(std::int32_t box, bool* truncated = nullptr);
