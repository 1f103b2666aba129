/*
 * Turns a story's characters into settable pieces for line layout. StyleOf derives a TextStyle
 * (face, sizes, rise, scale and tracking) from each distinct character format. StorySetter builds
 * that style table once, along with cumulative run ends, hidden-content ranges and a list of
 * stretches that share style and settability. It then answers per-position queries: Classify sorts
 * characters, Set measures them, and TabAdvance finds tab stops. Lookups go through mutable
 * cursors (styleCursor_, textCursor_, hiddenCursor_) that step from the last queried position, so
 * nearby queries in order are cheap. Advances of low character codes are cached per style.
 */
#include "model/TextSetting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>

#include "model/Geometry.h"

namespace xthost::model {
namespace {

// Clamping to half the Fixed range keeps any two results summable in 32 bits.
Fixed FixedOf(double points) {
  return static_cast<Fixed>(std::clamp<long long>(std::llround(points * kFixedOne), INT32_MIN / 2, INT32_MAX / 2));
}

// Whether Classify() lets a character of the run show before it looks at
// the run's kind: page numbers and anchored items.
bool Shows(const TextRun& run) {
  return run.flags == kRunPageLast || run.flags == kRunPageCurrent || run.flags == kRunPageNext ||
         (run.flags == kRunObject && run.item != 0);
}

// Line breaks are CR, vertical tab, form feed, code 7, LF, and the Unicode line and paragraph
// separators.
bool IsBreak(char16_t c) { return c == 13 || c == 11 || c == 12 || c == 7 || c == 10 || c == 0x2028 || c == 0x2029; }

}  // namespace

// Width is in thousandths of an em. A width of 500 at 12 pt gives 6 pt, plus tracking, times
// scale.
Fixed TextStyle::Advance(char16_t shown, bool small) const {
  const double size = small ? capsSize : glyphSize;
  return FixedOf((Width(shown) * size / 1000 + tracking) * scale);
}

TextStyle StyleOf(const Project& project, const CharFormat& format) {
  TextStyle style;
  const auto font = project.fonts.find(format.font);
  // A format whose font is missing from the project falls back to the Sans family.
  const FaceKey key{font != project.fonts.end() ? FamilyOfFontName(font->second.name) : FontFamily::Sans,
                    (format.style & kBold) != 0, (format.style & kItalic) != 0};
  style.face = FaceFor(key);
  style.style = format.style;
  style.size = std::max(0.0, FixedToPoints(format.size));
  style.glyphSize = style.size;
  style.rise = FixedToPoints(format.baselineShift);
  // Superior shrinks the glyphs and raises them by capHeight times the size lost, so their cap
  // tops meet the full-size cap height. A face without metrics assumes a cap height of 700.
  // Superior wins over superscript, which wins over subscript.
  if (format.style & kSuperior) {
    style.glyphSize = style.size * kSuperiorSize;
    const double capHeight = (style.face ? style.face->CapHeight() : 700) / 1000.0;
    style.rise += capHeight * (style.size - style.glyphSize);
  } else if (format.style & kSuperscript) {
    style.rise += style.size * kScriptOffset;
  } else if (format.style & kSubscript) {
    style.rise -= style.size * kScriptOffset;
  }
  style.capsSize = (format.style & kSmallCaps) ? style.glyphSize * kSmallCapsSize : style.glyphSize;
  // The horizontal scale is a percentage: 100 becomes a factor of 1.0, kept between 0 and 100.
  style.scale = std::clamp(FixedToPoints(format.horizontalScale) / 100, 0.0, 100.0);
  // Tracking and kerning add up in units per em, scaled to the point size.
  style.tracking = (FixedToPoints(format.tracking) + FixedToPoints(format.kerning)) / kTrackingUnitsPerEm * style.size;
  style.colour = format.colour;
  style.shade = format.shade;
  return style;
}

char16_t UpperCase(char16_t c) {
  // For blocks where cases alternate by code: upperEven says whether capitals have even codes. c
  // is kept if it has the capital's parity, else lowered by one. So 0x101 with upperEven true
  // gives 0x100.
  const auto pair = [c](bool upperEven) -> char16_t {
    return ((c % 2 == 0) == upperEven) ? c : static_cast<char16_t>(c - 1);
  };
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c < 0xB5) return c;
  if (c == 0xB5) return 0x39C;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return u'I';
    if (c == 0x17F) return u'S';
    if (c == 0x138 || c == 0x149) return c;
    // In these stretches of Latin Extended-A the capitals sit at odd codes.
    if ((c >= 0x139 && c <= 0x148) || c >= 0x179) return pair(false);
    return pair(true);
  }
  // Greek small letters map 32 down, and final sigma maps to the one capital sigma.
  if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? char16_t{0x3A3} : static_cast<char16_t>(c - 32);
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 37);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 63);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) return pair(true);
  if (c >= 0x4C1 && c <= 0x4CE) return pair(false);
  if (c == 0x4CF) return 0x4C0;
  if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) return pair(true);
  return c;
}

// Only characters UpperCase changes count as lower case, so letters outside its table never take
// small caps.
bool IsLowerCase(char16_t c) { return UpperCase(c) != c; }

StorySetter::Stretch StorySetter::MakeStretch(std::int64_t at, std::int64_t length, const Run* style,
                                              const TextRun* run, std::int64_t runEnd, const Range* fence) {
  Stretch stretch;
  // The stretch ends at the nearest of the text's end, the style run's end, the text run's end and
  // the fence edge.
  std::int64_t end = length;
  if (style != nullptr) {
    stretch.style = static_cast<std::uint32_t>(style->style);
    end = std::min(end, style->end);
  }
  bool plain = false;
  stretch.silent = true;
  if (run != nullptr) {
    end = std::min(end, runEnd);
    plain = run->IsPlain() || run->IsMarkedText();
    const bool shows = Shows(*run);
    if (fence != nullptr) {
      // From the fence start onward the stretch lies in hidden content and is never plain; before
      // it, the stretch stops at the fence so hidden text starts a new stretch.
      if (at >= fence->start) {
        plain = false;
        end = std::min(end, fence->end);
      } else {
        end = std::min(end, fence->start);
      }
    }
    stretch.silent = !shows && !plain;
  }
  // A stretch always covers at least one character, so callers walking stretches always advance.
  stretch.end = static_cast<std::int32_t>(std::max(end, at + 1));
  // Text without a style run is never plain.
  stretch.plain = plain && stretch.style != kNoStyle;
  return stretch;
}

StorySetter::StorySetter(const Project& project, const Story& story, PlaceIndex* places)
    : project_(project),
      story_(story),
      places_(places ? *places : ownPlaces_),
      text_(story.Text()),
      textRuns_(story.TextRuns()) {
  // One style per distinct format of the story, so that a story of many
  // runs in few formats reads each format once.
  std::unordered_map<std::uint16_t, std::size_t> styleOf;
  std::int64_t end = 0;
  const std::vector<StyleRun>& runs = story.StyleRuns();
  styleRuns_.reserve(runs.size());
  for (const StyleRun& run : runs) {
    auto found = styleOf.find(run.format);
    if (found == styleOf.end()) {
      // A format id the project lacks reads as the default format.
      const CharFormat format = project.charFormats.Has(run.format) ? project.charFormats.At(run.format) : CharFormat{};
      styles_.push_back(StyleOf(project, format));
      sizes_.push_back(std::max<Fixed>(format.size, 0));
      found = styleOf.emplace(run.format, styles_.size() - 1).first;
    }
    // styleRuns_ keeps cumulative ends and style indexes. Runs (format 4, 3 long), (7, 2), (4, 5)
    // give two styles and ends 3, 5, 10 with styles 0, 1, 0.
    styleRuns_.push_back({end += run.length, found->second});
  }
  // A story with no style runs still gets one default style, so styles_.front() always exists.
  if (styles_.empty()) {
    styles_.push_back(StyleOf(project, CharFormat{}));
    sizes_.push_back(CharFormat{}.size);
  }
  for (const TextStyle& style : styles_) {
    if (style.style & (kUnderline | kWordUnderline | kStrikeThrough)) ruled_ = true;
  }
  // Each style has two blocks of kKnownAdvances cached advances: normal, then small caps.
  advances_.assign(styles_.size() * 2 * kKnownAdvances, kUnknownAdvance);
  quick_.assign(styles_.size() * kKnownAdvances, kUnknownAdvance);
  descents_.reserve(styles_.size());
  for (std::size_t k = 0; k < styles_.size(); ++k) {
    // Descent is in thousandths of an em, negated and scaled by the format's size.
    descents_.push_back(-std::int64_t{styles_[k].Descent()} * sizes_[k] / 1000);
  }
  end = 0;
  textRunEnds_.reserve(textRuns_.size());
  // A hidden start opens a range only when none is open, and the next hidden end closes it; an
  // unclosed start makes no range.
  std::int64_t opened = -1;
  for (const TextRun& run : textRuns_) {
    const std::int64_t start = end;
    textRunEnds_.push_back(end += run.length);
    if (run.flags == kRunHiddenStart && opened < 0) opened = start;
    if (run.flags == kRunHiddenEnd && opened >= 0) {
      hidden_.push_back({opened, end});
      opened = -1;
    }
  }
  // The stretches: text run after text run, each cut at the ends of the
  // style runs inside it; past the text runs, at the style runs' ends alone.
  // Hidden content begins and ends with text runs: a text run lies inside
  // it whole or not at all, so what a run's stretches set is known once for
  // the run. Each stretch ends at one end at least.
  stretches_.resize(styleRuns_.size() + textRunEnds_.size() + 2 * hidden_.size() + 1);
  const std::span<const Run> styleRuns(styleRuns_);
  const std::span<const Range> hidden(hidden_);
  const auto length = static_cast<std::int64_t>(text_.size());
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  Stretch* made = stretches_.data();
  std::size_t style = 0;
  std::int64_t styleEnd = styleRuns.empty() ? kNever : styleRuns[0].end;
  std::size_t fenced = 0;
  std::int64_t at = 0;
  // The stretches up to `to`, all plain or silent alike.
  const auto cut = [&](std::int64_t to, bool plain, bool silent) {
    while (at < to) {
      while (at >= styleEnd) styleEnd = ++style < styleRuns.size() ? styleRuns[style].end : kNever;
      const std::uint32_t format =
          style < styleRuns.size() ? static_cast<std::uint32_t>(styleRuns[style].style) : kNoStyle;
      const std::int64_t end = std::min(to, styleEnd);
      *made++ = Stretch{static_cast<std::int32_t>(end), format, plain && format != kNoStyle, silent};
      at = end;
    }
  };
  // Run ends are clamped to the text length, and runs past the text are skipped.
  for (std::size_t k = 0; k < textRuns_.size() && at < length; ++k) {
    const std::int64_t runEnd = std::min(textRunEnds_[k], length);
    if (runEnd <= at) continue;
    while (fenced < hidden.size() && at >= hidden[fenced].end) ++fenced;
    const TextRun& run = textRuns_[k];
    const bool inside = fenced < hidden.size() && at >= hidden[fenced].start;
    const bool plain = (run.IsPlain() || run.IsMarkedText()) && !inside;
    cut(runEnd, plain, !Shows(run) && !plain);
  }
  // Text past the last text run is one silent, non-plain run.
  cut(length, false, true);
  // Trims the vector to the stretches actually made.
  stretches_.resize(static_cast<std::size_t>(made - stretches_.data()));
}

bool StorySetter::Hidden(std::int32_t at) const {
  // The cursor steps back or forward from its last position, so the cost grows with the distance
  // from the previous query.
  std::size_t& k = hiddenCursor_;
  while (k > 0 && at < hidden_[k - 1].end) --k;
  while (k < hidden_.size() && at >= hidden_[k].end) ++k;
  return k < hidden_.size() && at >= hidden_[k].start;
}

template <typename T>
std::size_t StorySetter::Step(const std::vector<T>& runs, std::size_t& cursor, std::int32_t at) {
  // T is either a plain end (textRunEnds_) or a run with an end field (styleRuns_).
  const auto endOf = [&runs](std::size_t k) -> std::int64_t {
    if constexpr (std::is_same_v<T, std::int64_t>) {
      return runs[k];
    } else {
      return runs[k].end;
    }
  };
  while (cursor > 0 && at < endOf(cursor - 1)) --cursor;
  while (cursor < runs.size() && at >= endOf(cursor)) ++cursor;
  return cursor;
}

const TextStyle& StorySetter::StyleAt(std::int32_t at) const {
  const std::size_t run = Step(styleRuns_, styleCursor_, at);
  // Past the runs (or in a story without any) the last run's style holds.
  if (run < styleRuns_.size()) return styles_[styleRuns_[run].style];
  return styleRuns_.empty() ? styles_.front() : styles_[styleRuns_.back().style];
}

Fixed StorySetter::AdvanceOf(std::size_t style, char16_t shown, bool small) const {
  // Only codes below kKnownAdvances are cached; others are measured on each call.
  if (shown >= kKnownAdvances) return styles_[style].Advance(shown, small);
  // The slot is picked by style, then small-caps half, then character code.
  Fixed& known = advances_[(2 * style + (small ? 1 : 0)) * kKnownAdvances + shown];
  // An advance is clamped to half the range: kUnknownAdvance is never one.
  if (known == kUnknownAdvance) known = styles_[style].Advance(shown, small);
  return known;
}

Fixed StorySetter::GlyphAdvance(std::size_t style, char16_t c) const {
  const std::uint16_t bits = styles_[style].style;
  const char16_t shown = (bits & (kAllCaps | kSmallCaps)) ? UpperCase(c) : c;
  const bool small = (bits & kSmallCaps) && !(bits & kAllCaps) && IsLowerCase(c);
  return AdvanceOf(style, shown, small);
}

StorySetter::Stretch StorySetter::StretchPast(std::int32_t at) const {
  const std::size_t run = Step(styleRuns_, styleCursor_, at);
  const std::size_t index = Step(textRunEnds_, textCursor_, at);
  const bool texted = index < textRunEnds_.size();
  const Range* fence = nullptr;
  if (texted) {
    Hidden(at);  // moves the cursor to the hidden content holding or following `at`
    if (hiddenCursor_ < hidden_.size()) fence = &hidden_[hiddenCursor_];
  }
  // The text length caps the stretch when no run limits it.
  return MakeStretch(at, static_cast<std::int64_t>(text_.size()), run < styleRuns_.size() ? &styleRuns_[run] : nullptr,
                     texted ? &textRuns_[index] : nullptr, texted ? textRunEnds_[index] : 0, fence);
}

Fixed StorySetter::SizeAt(std::int32_t at) const {
  const std::size_t run = Step(styleRuns_, styleCursor_, at);
  // Past the style runs the size is 0, unlike StyleAt, which keeps the last style.
  return run < styleRuns_.size() ? sizes_[styleRuns_[run].style] : 0;
}

Setting StorySetter::Classify(std::int32_t at, char16_t c, std::int32_t& item) const {
  // A paragraph end always ends its line: the story's paragraphs are
  // counted by them.
  if (c == 13) return Setting::LineBreak;
  const std::size_t index = Step(textRunEnds_, textCursor_, at);
  if (index >= textRunEnds_.size()) return Setting::Nothing;
  const TextRun& run = textRuns_[index];
  // Page numbers and anchors are settled before the plain-text test, matching Shows.
  if (run.flags == kRunPageLast || run.flags == kRunPageCurrent || run.flags == kRunPageNext) {
    return Setting::PageNumber;
  }
  if (run.flags == kRunObject && run.item != 0) {
    item = run.item;
    return Setting::Anchor;
  }
  // Runs that are neither plain nor marked text set nothing.
  if (!run.IsPlain() && !run.IsMarkedText()) return Setting::Nothing;
  if (Hidden(at)) return Setting::Nothing;
  if (IsBreak(c)) return Setting::LineBreak;
  if (c == 9) return Setting::Tab;
  if (c == 30) return Setting::IndentHere;
  if (c == 31 || c == 0xAD) return Setting::SoftHyphen;
  // A space in a no-break style is set as a glyph so no line can break there.
  if (c == u' ') return (StyleAt(at).style & kNoBreak) ? Setting::Glyph : Setting::Space;
  if (c < 32 || c == 0x7F || c == 0xFFFE || c == 0xFFFF) return Setting::Nothing;
  // The low half of a surrogate pair goes with the high half before it.
  if (c >= 0xDC00 && c <= 0xDFFF && at > 0) {
    const char16_t before = text_[static_cast<std::size_t>(at) - 1];
    if (before >= 0xD800 && before <= 0xDBFF) return Setting::Nothing;
  }
  return Setting::Glyph;
}

SetChar StorySetter::Set(std::int32_t at, Fixed pen) const {
  SetChar set;
  // Positions outside the text give a default SetChar.
  if (at < 0 || static_cast<std::size_t>(at) >= text_.size()) return set;
  const char16_t c = text_[static_cast<std::size_t>(at)];
  set.setting = Classify(at, c, set.item);
  const TextStyle& style = StyleAt(at);
  switch (set.setting) {
    case Setting::Glyph:
    case Setting::Space: {
      // Characters beyond the Basic Multilingual Plane (and unpaired halves)
      // show as the replacement character.
      const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
      set.shown = surrogate ? char16_t{0xFFFD} : (style.style & (kAllCaps | kSmallCaps)) ? UpperCase(c) : c;
      set.small = (style.style & kSmallCaps) && !(style.style & kAllCaps) && IsLowerCase(c);
      // StyleAt returns a reference into styles_, so the pointer difference is the style's index.
      set.advance = AdvanceOf(static_cast<std::size_t>(&style - styles_.data()), set.shown, set.small);
      break;
    }
    case Setting::SoftHyphen:
      set.shown = u'-';
      break;
    case Setting::Tab:
      // TabAdvance writes the stop's fill character into set.shown.
      set.advance = TabAdvance(at, pen, set.shown);
      break;
    case Setting::PageNumber: {
      const std::uint32_t kind = textRuns_[Step(textRunEnds_, textCursor_, at)].flags;
      // The three page-number texts are built once, on first need. boxes_[1] is this box,
      // boxes_[0] the previous box and boxes_[2] the next. This relies on the three page-number
      // kinds being consecutive from kRunPageLast.
      if (!numbered_) {
        for (int k = 0; k < 3; ++k) {
          numbers_[k] = PageNumberText(project_, places_, kRunPageLast + static_cast<std::uint32_t>(k), boxes_[1], boxes_[0],
                                       boxes_[2]);
        }
        numbered_ = true;
      }
      set.text = numbers_[kind - kRunPageLast];
      // The digits are measured at full size, never in small caps.
      for (const char16_t digit : set.text) set.advance += style.Advance(digit, false);
      break;
    }
    case Setting::Anchor:
      if (const Item* const item = project_.FindItem(set.item)) {
        // An anchored item is as wide as its bounds, clamped to 0 and half the Fixed range.
        set.advance = static_cast<Fixed>(std::clamp<std::int64_t>(
            std::int64_t{item->bounds.right} - item->bounds.left, 0, INT32_MAX / 2));
      }
      break;
    case Setting::LineBreak:
    case Setting::IndentHere:
    case Setting::Nothing:
      break;
  }
  return set;
}

Fixed StorySetter::TabAdvance(std::int32_t at, Fixed pen, char16_t& fill) const {
  static const ParaFormat kPlain;
  // With no paragraph format set, a default ParaFormat supplies the stops.
  const ParaFormat& format = paragraph_ ? *paragraph_ : kPlain;
  // Stop positions are measured from the inset, so the pen is moved into that frame.
  const std::int64_t from = std::int64_t{pen} - inset_;
  fill = u' ';
  // What follows up to the next tab or break, which a right-aligned stop
  // ends at and a centred one centres on; measured when first needed.
  std::optional<std::int64_t> following;
  // The width of what follows is computed at most once per call, by setting each later character
  // until the next tab or line break.
  const auto width = [&] {
    if (!following) {
      following = 0;
      for (std::int32_t k = at + 1; static_cast<std::size_t>(k) < text_.size(); ++k) {
        std::int32_t item = 0;
        const Setting setting = Classify(k, text_[static_cast<std::size_t>(k)], item);
        if (setting == Setting::Tab || setting == Setting::LineBreak) break;
        *following += Set(k, 0).advance;
      }
    }
    return *following;
  };
  // The paragraph's stops past the pen in order; a right-aligned or centred
  // stop that what follows cannot reach is passed over for the next.
  std::int64_t last = 0;
  for (const TabStop& own : format.tabs) last = std::max<std::int64_t>(last, own.position);
  std::int64_t after = from;
  // Takes the nearest stop past after. With a right stop at 100, the pen at 40 and 30 following,
  // the gap is 30. If 70 follows, the gap is -10 and the next stop is tried.
  for (;;) {
    const TabStop* stop = nullptr;
    for (const TabStop& own : format.tabs) {
      if (own.position > after && (!stop || own.position < stop->position)) stop = &own;
    }
    if (!stop) break;
    std::int64_t gap = stop->position - from;
    if (stop->alignment == Alignment::Right) gap -= width();
    if (stop->alignment == Alignment::Centre) gap -= width() / 2;
    if (gap >= 0) {
      fill = stop->fill;
      return static_cast<Fixed>(std::min<std::int64_t>(gap, INT32_MAX / 2));
    }
    after = stop->position;
  }
  // Past the paragraph's stops: the next default stop.
  const std::int64_t past = std::max(from, last);
  // With no usable stop, the pen goes to the next multiple of kDefaultTabInterval past both the
  // pen and the last stop. A pen before the inset goes to 0.
  const std::int64_t position = (past < 0 ? 0 : past / kDefaultTabInterval + 1) * kDefaultTabInterval;
  return static_cast<Fixed>(std::clamp<std::int64_t>(position - from, 0, INT32_MAX / 2));
}

std::u16string PageNumberText(const Project& project, PlaceIndex& places, std::uint32_t kind, std::int32_t box,
                              std::int32_t previous, std::int32_t next) {
  // kind picks which of the three boxes the number shows.
  const std::int32_t shown = kind == kRunPageLast ? previous : kind == kRunPageNext ? next : box;
  // No box gives an empty text.
  if (shown == 0) return {};
  const std::optional<ItemPlace> place = places.SpreadPlace(project, shown);
  const std::optional<PageInfo> page = places.PageInfoOf(project, shown);
  // Shows "#" when the box has no known place, sits on a master spread, or lies off the pages.
  if (!place || !page || place->spread.master || page->page == kOffPages) return u"#";
  std::u16string digits;
  // The page number's ASCII digits widened to UTF-16.
  for (const char c : std::to_string(page->page)) digits += static_cast<char16_t>(c);
  return digits;
}

}  // namespace xthost::model
