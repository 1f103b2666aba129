// Short host call sequences of the engine: the working text box, style
// sheets by name, named RGB colours, host strings as wide text, insert, copy
// and change of story text, and the character attributes of the selection.
// Every status passes through DebugCheck.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xtapi/styles.h"
#include "xtapi/text.h"

// The engine's own failure status.
inline constexpr xtapi::XTStatus kSequenceFailed = 12;

// A new text box on page 1 of the current document, bounds (0, 0, 40, 40)
// with 4 pt text inset and a 1 pt frame; 0 when the host made none.
std::int32_t CreateWorkingTextBox();

// The first paragraph style sheet whose whole name equals the host string
// (at most 64 characters); its record and id go to the outputs that are
// given. False for an empty or longer name or without a current document.
bool FindStyleByName(std::uint32_t name, xtapi::XTStyleSheetRec* record, std::int16_t* id);

// A new colour of the table named `name` with the components of `rgb`
// (red in bits 16-23, green 8-15, blue 0-7); its id goes to `id` on success
// only. The host's status, or kSequenceFailed.
xtapi::XTStatus CreateNamedRgbColor(std::uint32_t rgb, std::u16string_view name, std::int16_t* id,
                                    std::uint32_t colourTable);

// The text of a host string; empty for none or a failed read.
std::u16string HostStringToWide(std::uint32_t string);
// The first `length` bytes (cut to `maximum` when it is not 0 and not above
// the length) as wide text through a host string; empty for null bytes.
std::u16string NarrowToWide(const char* bytes, std::int32_t length, std::int32_t maximum);

xtapi::XTStatus InsertStoryText(std::uint32_t text, std::int32_t position, const char16_t* characters,
                                std::int32_t length, std::int32_t flags);
// 0, or kSequenceFailed when the host does not report the copy done.
xtapi::XTStatus CopyStoryText(std::uint16_t fromDoc, std::int32_t fromBox, std::int32_t start, std::int32_t end,
                              std::uint16_t toDoc, std::int32_t toBox, std::int32_t position);
// On success the host is told about the change and the change counted.
xtapi::XTStatus ChangeStoryText(std::uint32_t fromText, std::int32_t start, std::int32_t end, std::uint32_t toText,
                                std::int32_t position);

// One character attribute on the selection of the story (0: the current
// box's), through the host's text suite.
xtapi::XTStatus SetTextAttribute(std::uint32_t story, std::int32_t selector, std::int32_t value);
xtapi::XTStatus GetSelectionAttributes(std::uint32_t story, xtapi::XTCharAttrRec& attributes);
