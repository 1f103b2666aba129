// Internal to the host's text entries: a story or text reference resolved to
// its open project and story, and the bookkeeping after an edit. Plug-ins
// never include this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Host.h"
#include "model/HostState.h"
#include "xtapi/text.h"

namespace xthost {

// Text references are story references with this bit, so that one is never
// taken for the other.
inline constexpr std::uint32_t kTextRefBit = 0x80000000;

struct StoryAt {
  Host& host;
  model::OpenProject& open;
  std::int32_t id;
  model::Story& story;
};

std::optional<StoryAt> ResolveStory(std::uint32_t ref);
std::optional<StoryAt> ResolveText(std::uint32_t text);
// The story of the current box of the front document.
std::optional<StoryAt> CurrentBoxStory();

// After an edit: the project changed, and selections stay inside their text.
void Edited(StoryAt& at);
// The same after an edit that only inserted text, which leaves every
// selection inside its text.
void Grown(StoryAt& at);

// The host's record of a character format, and the format of a record.
xtapi::XTCharAttrRec CharAttrRecOf(const model::CharFormat& format);
model::CharFormat CharFormatOf(const xtapi::XTCharAttrRec& record);

// After `count` characters were inserted at `position`: the attributes set
// on that insertion point of the story apply to them, and are dropped.
void ApplyInsertionAttributes(StoryAt& at, std::int32_t position, std::int32_t count);

}  // namespace xthost
