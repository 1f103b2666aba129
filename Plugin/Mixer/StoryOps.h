// Box and story operations of the layout code: making a box current, telling
// the host about text changes, finding the partner of a hidden-content
// marker, and a story's text for the log.
#pragma once

#include <cstdint>
#include <string>

#include "xtapi/xtapi.h"

// Passes the value to the host call that follows every text change; 0.
// Callers then step the text-change counter.
xtapi::XTStatus HostTextNotify(std::int32_t value);

// Makes `box` current (with the host in text mode 1) and settles it;
// answers the box that was current before.
std::int32_t SetCurrentBox(std::int32_t box);

// The story's text as bytes, or "#-#-#- WARNING: EMPTY STORY -#-#-#".
std::string StoryTextOrEmptyMark(std::int32_t box);
inline constexpr const char* kEmptyStoryMark = "#-#-#- WARNING: EMPTY STORY -#-#-#";

// The host's marker search: a marker of the kind in `flags` from *position
// towards `limit` (direction 1 forward, 0 backward); true and its position
// when the search meets it before any other marker.
bool HostTextCall4(std::uint32_t story, std::int32_t* position, std::int32_t direction, std::uint32_t flags,
                   std::int32_t argument, std::int32_t limit);

// Hidden-content markers nest at most this deep for FindHiddenPartner.
inline constexpr int kMaxHiddenNesting = 64;

// Finds the marker of the kind in `flags` that pairs with the one the search
// starts after, passing over nested pairs of markers: closing markers (0x20)
// are searched forward (direction 1), opening ones (0x40) backward
// (direction 0). True with its position in `position`; false (position -1
// once a nested pair was met) when there is none before `limit` or the
// markers nest deeper than kMaxHiddenNesting.
bool FindHiddenPartner(std::uint32_t story, std::int32_t& position, std::int32_t direction, std::uint32_t flags,
                       std::int32_t argument, std::int32_t limit);
