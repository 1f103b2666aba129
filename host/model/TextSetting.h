// How the host sets a story's characters: what each one shows and how far
// it moves the pen, the one measure that the line layout wraps with and the
// PDF output draws with, so that both place every character alike.
// - A character advances by its glyph's width in the face of its format
//   (model/FontFaces.h) at the format's size, plus the format's tracking and
//   kerning (1/200 em each, after the character), the whole times the
//   format's horizontal scale.
// - All caps shows letters as capitals; small caps shows lower-case letters
//   as capitals of 75 % size. Superscript stands 33 % of the size above the
//   baseline, subscript 33 % below, both at full size; superior is half size
//   with its capitals' tops at the capital height. The baseline shift moves
//   text up by its points.
// - Characters 13, 11, 12 and 7 (and line feed) end their line; a tab moves
//   to the next tab stop of the paragraph (stops every 36 points past the
//   last one); 30 ("indent here") sets the left edge of the paragraph's
//   following lines; 31 and U+00AD are soft hyphens, shown only at a line's
//   end. Page-number characters show the number of the current page, of the
//   previous box's page or of the next box's page. An anchored item is as
//   wide as its bounds. Hidden content (the markers and all they fence),
//   host opcode text and other control characters show nothing and take no
//   room.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/FontFaces.h"
#include "model/Geometry.h"
#include "model/Project.h"

namespace xthost::model {

// The size of small capitals, superior characters and the raise or drop of
// superscripts and subscripts, in parts of the format's size.
inline constexpr double kSmallCapsSize = 0.75;
inline constexpr double kSuperiorSize = 0.5;
inline constexpr double kScriptOffset = 1.0 / 3;
// Tracking and kerning count in 200ths of the em.
inline constexpr double kTrackingUnitsPerEm = 200;
// Tab stops past the paragraph's own stand this far apart.
inline constexpr Fixed kDefaultTabInterval = FixedFromInt(36);

// What a character format sets text with.
struct TextStyle {
  const TrueTypeFace* face = nullptr;  // nullptr: no DejaVu face could be read
  std::uint16_t style = 0;             // the format's style bits
  double size = 0;                     // the format's size, points
  double glyphSize = 0;                // what its glyphs are drawn at
  double capsSize = 0;                 // small caps: what lower-case letters are drawn at
  double scale = 1;                    // horizontal
  double tracking = 0;                 // points after each glyph, before the scale
  double rise = 0;                     // points above the baseline
  std::int16_t colour = 0;
  std::int16_t shade = 100;

  // Thousandths of the em of a character in the face.
  std::int32_t Width(char16_t c) const { return face ? face->Width(c) : kFallbackWidth; }
  std::int32_t Descent() const { return face ? face->Descent() : -200; }
  // How far a shown character moves the pen, drawn at glyph size or (small)
  // at small-caps size.
  Fixed Advance(char16_t shown, bool small) const;
};
TextStyle StyleOf(const Project& project, const CharFormat& format);

// The capital of a letter (Latin, Greek and Cyrillic); other characters as
// they are.
char16_t UpperCase(char16_t c);
bool IsLowerCase(char16_t c);

enum class Setting : std::uint8_t {
  Glyph,       // shows `shown`
  Space,       // U+0020: where a line may break; widened in justified lines
  Tab,         // moves to the next tab stop; its fill character fills the gap
  LineBreak,   // ends the line, takes no room
  SoftHyphen,  // where a line may break; shows a hyphen at the line's end only
  IndentHere,  // takes no room; later lines of the paragraph start where it stands
  PageNumber,  // shows `text`
  Anchor,      // an anchored item, as wide as its bounds
  Nothing,     // shows nothing, takes no room
};

// One character as it is set.
struct SetChar {
  Setting setting = Setting::Nothing;
  Fixed advance = 0;
  char16_t shown = 0;      // Glyph, Space, Tab (its fill), SoftHyphen (the hyphen)
  bool small = false;      // drawn at small-caps size
  std::u16string_view text;  // PageNumber: the digits
  std::int32_t item = 0;     // Anchor: the anchored item
};

// Sets one story, character after character; positions are story
// positions, pens box coordinates (from the box's left edge). Page numbers
// are found through `places`, which callers that set many stories share
// (the setter keeps an index of its own without one).
class StorySetter {
 public:
  StorySetter(const Project& project, const Story& story, PlaceIndex* places = nullptr);
  StorySetter(const StorySetter&) = delete;
  StorySetter& operator=(const StorySetter&) = delete;

  // The box whose text is set next: its page numbers (and those of the
  // boxes before and after it in its chain) are what page-number
  // characters show.
  void SetBox(std::int32_t box, std::int32_t previous, std::int32_t next) {
    boxes_[0] = previous, boxes_[1] = box, boxes_[2] = next;
    numbered_ = false;
  }
  // The paragraph format of the characters set next, and the box's inset
  // (tab stops are measured from it).
  void SetParagraph(const ParaFormat& format, Fixed inset) {
    paragraph_ = &format;
    inset_ = inset;
  }

  // The character at `at` set with the pen at `pen`; a tab looks ahead to
  // align what follows it up to the next tab or break.
  SetChar Set(std::int32_t at, Fixed pen) const;
  // The style and format size of the character at `at`.
  const TextStyle& StyleAt(std::int32_t at) const;
  Fixed SizeAt(std::int32_t at) const;
  const Story& GetStory() const { return story_; }
  const Project& GetProject() const { return project_; }

  // How far from `at` the characters are set alike: up to `end` they stand
  // in one style run, one text run and on one side of hidden content. In a
  // plain stretch (plain or marked text, not hidden) each character that
  // IsQuick() is a glyph or a space that QuickSetting() and QuickAdvance()
  // set as Set() does; in a silent one (hidden content, opcode text, past
  // the text runs) every character but 13 shows nothing and takes no room.
  // Other characters and other stretches go through Set().
  // The characters 32 to 126 and 128 to 255 but the soft hyphen.
  static bool IsQuick(char16_t c) { return (c >= 32 && c < 127) || (c >= 128 && c < 256 && c != 0xAD); }
  static constexpr std::uint32_t kNoStyle = UINT32_MAX;  // past the style runs
  struct Stretch {
    std::int32_t end = 0;
    std::uint32_t style = kNoStyle;  // of every character of the stretch
    bool plain = false;
    bool silent = false;
  };
  Stretch StretchAt(std::int32_t at) const {
    if (at < 0 || static_cast<std::size_t>(at) >= text_.size()) [[unlikely]] return StretchPast(at);
    // A layout asks for them in order: the stretch found last or one just
    // after it.
    std::size_t k = stretchCursor_;
    if (at >= stretches_[k].end) {
      do ++k;
      while (at >= stretches_[k].end);
    } else {
      while (k > 0 && at < stretches_[k - 1].end) --k;
    }
    stretchCursor_ = k;
    return stretches_[k];
  }
  Setting QuickSetting(std::uint32_t style, char16_t c) const {
    return c == u' ' && SpaceBreaks(style) ? Setting::Space : Setting::Glyph;
  }
  Fixed QuickAdvance(std::uint32_t style, char16_t c) const { return QuickAdvance(QuickAdvances(style), style, c); }
  // The same over a style's table, for loops that set a whole stretch; an
  // entry of the table is kUnknownAdvance until first set (an advance is
  // clamped to half the range: it is never one).
  static constexpr Fixed kUnknownAdvance = INT32_MIN;
  bool SpaceBreaks(std::uint32_t style) const { return !(styles_[style].style & kNoBreak); }
  Fixed* QuickAdvances(std::uint32_t style) const { return quick_.data() + std::size_t{style} * kKnownAdvances; }
  Fixed QuickAdvance(Fixed* table, std::uint32_t style, char16_t c) const {
    Fixed& known = table[c];
    if (known == kUnknownAdvance) [[unlikely]] known = GlyphAdvance(style, c);
    return known;
  }
  // What Set() makes of a character of a plain stretch of style `style`
  // that IsQuick(), less its advance.
  SetChar QuickSet(std::uint32_t style, char16_t c) const {
    SetChar set;
    set.setting = QuickSetting(style, c);
    set.shown = c;
    const std::uint16_t bits = styles_[style].style;
    if (bits & (kAllCaps | kSmallCaps)) [[unlikely]] {
      set.shown = UpperCase(c);
      set.small = (bits & kSmallCaps) && !(bits & kAllCaps) && IsLowerCase(c);
    }
    return set;
  }
  const TextStyle& Style(std::uint32_t style) const { return styles_[style]; }
  std::size_t StyleCount() const { return styles_.size(); }
  // Whether any character of the story is underlined or struck through.
  bool Ruled() const { return ruled_; }
  // The format size of a stretch's style, and how far its face reaches
  // below the baseline at that size.
  Fixed SizeOf(std::uint32_t style) const { return sizes_[style]; }
  std::int64_t DescentOf(std::uint32_t style) const { return descents_[style]; }

 private:
  struct Run {
    std::int64_t end = 0;
    std::size_t style = 0;  // into styles_
  };
  // The run holding `at`, stepping from the last one found (the setter
  // reads characters near the last one read).
  template <typename T>
  static std::size_t Step(const std::vector<T>& runs, std::size_t& cursor, std::int32_t at);
  // StretchAt() outside the text.
  Stretch StretchPast(std::int32_t at) const;
  Setting Classify(std::int32_t at, char16_t c, std::int32_t& item) const;
  bool Hidden(std::int32_t at) const;
  // Advance() of a character of style `style` (into styles_), worked out
  // once for each ASCII character and style: most of a story's text.
  Fixed AdvanceOf(std::size_t style, char16_t shown, bool small) const;
  // The advance of a character of the Basic Multilingual Plane that shows
  // as a glyph or space in style `style`, caps included.
  Fixed GlyphAdvance(std::size_t style, char16_t c) const;
  Fixed TabAdvance(std::int32_t at, Fixed pen, char16_t& fill) const;

  const Project& project_;
  const Story& story_;
  PlaceIndex ownPlaces_;
  PlaceIndex& places_;
  const std::u16string& text_;
  const std::vector<TextRun>& textRuns_;
  std::vector<TextStyle> styles_;   // distinct formats of the story
  std::vector<Fixed> sizes_;        // their sizes
  std::vector<std::int64_t> descents_;  // below the baseline at their sizes
  // Per style, the advances of the characters below 256 at glyph size,
  // then at small-caps size; kUnknownAdvance until first set.
  static constexpr std::size_t kKnownAdvances = 256;
  mutable std::vector<Fixed> advances_;
  // Per style, QuickAdvance() of each character below 256; kUnknownAdvance
  // until first set.
  mutable std::vector<Fixed> quick_;
  std::vector<Run> styleRuns_;
  std::vector<std::int64_t> textRunEnds_;
  // Hidden content: from an opening marker to the end of its closing one.
  struct Range {
    std::int64_t start = 0;
    std::int64_t end = 0;
  };
  std::vector<Range> hidden_;
  // The stretch from `at` on, of a text `length` long, given the style run
  // and the text run that hold `at` (null past the last; `runEnd` the
  // text run's end) and the hidden content that holds or follows it (null
  // when none is left).
  static Stretch MakeStretch(std::int64_t at, std::int64_t length, const Run* style, const TextRun* run,
                             std::int64_t runEnd, const Range* fence);
  // The stretches of the text one after the other, made with the setter:
  // every line of a layout begins one or more.
  std::vector<Stretch> stretches_;
  mutable std::size_t stretchCursor_ = 0;
  mutable std::size_t hiddenCursor_ = 0;
  mutable std::size_t styleCursor_ = 0;
  mutable std::size_t textCursor_ = 0;
  bool ruled_ = false;
  const ParaFormat* paragraph_ = nullptr;
  Fixed inset_ = 0;
  std::int32_t boxes_[3] = {};        // previous, current, next box
  mutable bool numbered_ = false;      // numbers_ are those of boxes_
  mutable std::u16string numbers_[3];  // the pages of boxes_
};

// The number a page-number character of kind `kind` (kRunPageLast,
// kRunPageCurrent, kRunPageNext) shows in `box`, given the boxes before and
// after it in its chain (0 for none): empty when there is no such box,
// "#" on master pages and off the pages.
std::u16string PageNumberText(const Project& project, PlaceIndex& places, std::uint32_t kind, std::int32_t box,
                              std::int32_t previous, std::int32_t next);

}  // namespace xthost::model
