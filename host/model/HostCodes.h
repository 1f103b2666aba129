// The host's own character codes in story text: a soft return, column and
// frame breaks, an indent-here mark and a discretionary hyphen. Each stands
// for a character (and what the layout does with it) of its own; every
// other character of a story is the Unicode character it is, and is laid
// out, drawn and written out as itself.
#pragma once

namespace xthost::model {

inline constexpr char16_t kSoftReturn = 7;
inline constexpr char16_t kColumnBreak = 11;
inline constexpr char16_t kFrameBreak = 12;
inline constexpr char16_t kIndentHere = 30;
inline constexpr char16_t kDiscretionaryHyphen = 31;

constexpr bool IsHostCode(char16_t c) {
  return c == kSoftReturn || c == kColumnBreak || c == kFrameBreak || c == kIndentHere || c == kDiscretionaryHyphen;
}

// The character a host code stands for where text is laid out, drawn or
// handed on as plain text: a soft return is a line separator, an indent-here
// mark shows nothing (a zero-width space), a discretionary hyphen is a soft
// hyphen (shown only where a line breaks at it); the breaks stand for
// themselves (vertical tab and form feed), which no font draws. Any other
// character stands for itself.
constexpr char16_t CharacterOf(char16_t c) {
  switch (c) {
    case kSoftReturn:
      return u'\u2028';
    case kIndentHere:
      return u'\u200B';
    case kDiscretionaryHyphen:
      return u'\u00AD';
    default:
      return c;
  }
}

}  // namespace xthost::model
