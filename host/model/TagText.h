// XPress Tags text of a story: what the host's "XPress Tags" export filter
// writes. The host's tag language:
//
//   text       := "<v1.00><e" code-page ">" CRLF paragraph*
//   paragraph  := "@" sheet ":" para-tag* (char-tag | character | special)* CRLF?
//   sheet      := the paragraph's style sheet name ('\' before '\', ':', '<',
//                 '>'), or "$" when it has none
//   para-tag   := "<*" alignment ">"   L, C, R, J or F
//               | "<*p(" left "," first "," right "," leading "," before "," after ")>"
//               | "<*t(" (position "," alignment "," fill)* ")>" -- ";" between tab stops
//                 (each written only when it differs from the style sheet's format)
//   char-tag   := "<f\"" font "\">" | "<z" size ">" | "<c\"" colour "\">" | "<s" shade ">"
//               | "<h" scale ">" | "<k" kerning ">" | "<t" tracking ">" | "<b" shift ">"
//               | "<" style-letters ">" ("P" for plain) | "<g" script "," region ">"
//                 (each written where a style run changes it; all at the first)
//   special    := "<\t>" tab | "<\n>" soft return | "<\c>" column break | "<\b>" frame break
//               | "<\pl>" "<\pc>" "<\pn>" previous, current, next box's page number
//               | "<\[>" "<\]>" hidden-content markers | "<\a>" anchored item
//               | "<\o#" opcode ">" before the text of an opcode run
//               | "<\<>" "<\\>" "<\@>" | "<\#" code ">" any other control character
//                 or character the encoding lacks
//
// Paragraph ends become CRLF; numbers are points in their shortest decimal
// form. The same story always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "model/Project.h"

namespace xthost::model {

// Code pages the writer encodes in.
inline constexpr std::uint32_t kTagsWindows1252 = 1252;
inline constexpr std::uint32_t kTagsUtf8 = 65001;

std::string StoryTagText(const Project& project, const Story& story, std::uint32_t codePage);

}  // namespace xthost::model
