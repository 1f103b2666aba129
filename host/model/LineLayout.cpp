#include "model/LineLayout.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xthost::model {
namespace {

Fixed Clamp(std::int64_t value) { return static_cast<Fixed>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)); }

// Where a line ends: after its last character, and whether that is a soft
// hyphen that shows.
struct Fit {
  std::int32_t end = -1;
  bool hyphen = false;
};

// A character of the line being wrapped, as far as the line's measures
// need it.
struct Cell {
  Fixed advance = 0;
  std::int32_t item = 0;                             // an anchored item
  std::uint32_t style = StorySetter::kNoStyle;       // the setter's style of it
  Setting setting = Setting::Nothing;
};

// What the characters of a line up to some point come to, counted while it
// is wrapped so that its measures need no second pass over it.
class Tally {
 public:
  void Add(const Cell& cell, const StorySetter& setter) {
    advance += cell.advance;
    if (cell.setting == Setting::Space) ++spaces;
    if (cell.setting == Setting::IndentHere || cell.setting == Setting::Anchor) special = true;
    // Characters past the style runs have no size and no descent.
    if (cell.setting != Setting::Nothing && cell.style != StorySetter::kNoStyle) Count(cell.style, setter);
    if (cell.setting == Setting::LineBreak || cell.setting == Setting::Space || cell.setting == Setting::Nothing) {
      Trail(cell.advance, cell.setting == Setting::Space);
    } else {
      Ink();
    }
    broken = cell.setting == Setting::LineBreak;
  }
  // A glyph or space of a plain stretch of style `style`.
  void AddPlain(Fixed width, bool space, std::uint32_t style, const StorySetter& setter) {
    advance += width;
    Count(style, setter);
    if (space) {
      ++spaces;
      Trail(width, true);
    } else {
      Ink();
    }
  }

  // Has the line's size and descent take in style `style` (a stretch's
  // characters count it once).
  void Count(std::uint32_t style, const StorySetter& setter) {
    if (style == counted_) return;
    counted_ = style;
    size = std::max(size, setter.SizeOf(style));
    descent = std::max(descent, setter.DescentOf(style));
  }

  std::int64_t advance = 0;
  std::int64_t spaces = 0;
  Fixed size = 0;  // the largest of the characters that show or take room
  std::int64_t descent = 0;
  // Of the spaces, breaks and characters that show nothing at the end: what
  // the line's extent leaves out.
  std::int64_t trailing = 0;
  std::int64_t trailingSpaces = 0;
  bool special = false;  // an anchored item or "indent here" among them
  bool broken = false;   // the last one is a break

 private:
  void Trail(Fixed width, bool space) {
    trailing += width;
    if (space) ++trailingSpaces;
  }
  void Ink() { trailing = trailingSpaces = 0; }

  std::uint32_t counted_ = StorySetter::kNoStyle;  // the last style counted in
};

// One story laid out box after box.
class Flow {
 public:
  Flow(const Project& project, const Story& story, PlaceIndex* places)
      : project_(project),
        text_(story.Text()),
        paragraphs_(story.Paragraphs()),
        setter_(project, story, places),
        advances_(setter_.StyleCount() * kAdvances, kSlow),
        blockAdvances_(setter_.StyleCount() * kAdvances, kNotInBlocks) {}

  BoxLines LayOut(const Item& box, std::int32_t previous, std::int32_t next, bool last) {
    BoxLines laid{box.id, position_, {}};
    setter_.SetBox(box.id, previous, next);
    const std::int64_t width = std::int64_t{box.bounds.right} - box.bounds.left;
    const std::int64_t innerBottom = std::int64_t{box.bounds.bottom} - box.bounds.top - box.inset;
    std::int64_t y = box.inset;
    const auto length = static_cast<std::int32_t>(text_.size());
    while (position_ < length) {
      const ParaFormat& format = FormatOfParagraph(project_, paragraphs_, paragraph_);
      setter_.SetParagraph(format, box.inset);
      const bool start = position_ == 0 || text_[static_cast<std::size_t>(position_) - 1] == 13;
      if (start) indentHere_.reset();
      LaidLine line;
      line.start = position_;
      line.paragraph = paragraph_;
      line.paragraphStart = start;
      const std::int64_t indent = std::int64_t{box.inset} + format.leftIndent;
      line.indent = start ? Clamp(indent + format.firstIndent) : indentHere_.value_or(Clamp(indent));
      const std::int64_t right = width - box.inset - format.rightIndent;
      const Fit fit = Wrap<false>(line.start, line.indent, std::max<std::int64_t>(0, right - line.indent));
      line.length = fit.end - line.start;
      line.hyphen = fit.hyphen;
      const std::optional<Fixed> indentHere = Measure(line, format, right);
      const std::int64_t top = y + (start && !laid.lines.empty() ? format.spaceBefore : 0);
      line.placed = placing_ && top + line.height <= innerBottom;
      if (!line.placed && !last) break;  // the next box takes it
      if (!line.placed) placing_ = false;
      line.top = Clamp(top);
      y = top + line.height + (line.paragraphEnd ? format.spaceAfter : 0);
      laid.lines.push_back(line);
      position_ = fit.end;
      if (indentHere) indentHere_ = indentHere;
      if (line.paragraphEnd) ++paragraph_;
    }
    return laid;
  }

 private:
  // Where the line from `start`, set from `indent`, ends within `room`;
  // what its characters come to is kept in tally_ for Measure. Plain text is
  // set stretch by stretch, its common characters from the setter's tables.
  // A line with an anchored item or "indent here" is wrapped again keeping
  // each character set in chars_, which Measure then goes through.
  template <bool kKeep>
  Fit Wrap(std::int32_t start, Fixed indent, std::int64_t room) {
    const auto length = static_cast<std::int32_t>(text_.size());
    if constexpr (kKeep) chars_.clear();
    Tally now;  // of the characters set so far
    Tally atBreak;
    Fit breakAt;
    const auto ends = [this](const Tally& tally, Fit fit) {
      tally_ = tally;
      return fit;
    };
    for (std::int32_t at = start; at < length;) {
      const StorySetter::Stretch stretch = setter_.StretchAt(at);
      Fixed* const quick = stretch.plain ? setter_.QuickAdvances(stretch.style) : nullptr;
      const bool spaceBreaks = stretch.plain && setter_.SpaceBreaks(stretch.style);
      for (; at < stretch.end; ++at) {
        if constexpr (!kKeep) {
          // SetQuick() stops at once at a character of another kind.
          if (quick && StorySetter::IsQuick(text_[static_cast<std::size_t>(at)])) {
            at = SetQuick(at, stretch.end, start, room, quick, stretch.style, spaceBreaks, now, atBreak, breakAt);
            if (at == stretch.end) break;
          }
        }
        if constexpr (!kKeep) {
          if (stretch.silent) {
            // Up to a paragraph end its characters show nothing and take no
            // room: passed at once, as the loop below passes each.
            const char16_t* const text = text_.data();
            const auto stop =
                static_cast<std::int32_t>(std::find(text + at, text + stretch.end, char16_t{13}) - text);
            if (stop > at) {
              const std::int32_t first = std::max(at, start + 1);
              if (now.advance > room && first < stop) {
                return breakAt.end > start ? ends(atBreak, breakAt) : ends(now, {first, false});
              }
              now.broken = false;
              at = stop;
              if (at == stretch.end) break;
            }
          }
        }
        const char16_t c = text_[static_cast<std::size_t>(at)];
        if (quick && StorySetter::IsQuick(c)) {
          const Fixed advance = setter_.QuickAdvance(quick, stretch.style, c);
          const bool space = c == u' ' && spaceBreaks;
          const Cell cell{advance, 0, stretch.style, space ? Setting::Space : Setting::Glyph};
          if (now.advance + advance > room && at > start) {
            if (space) {
              Keep<kKeep>(cell);
              now.AddPlain(advance, true, stretch.style, setter_);
              return ends(now, {at + 1, false});
            }
            return breakAt.end > start ? ends(atBreak, breakAt) : ends(now, {at, false});
          }
          Keep<kKeep>(cell);
          now.AddPlain(advance, space, stretch.style, setter_);
          if (space) {
            breakAt = {at + 1, false};
            atBreak = now;
          }
          continue;
        }
        if (stretch.silent && c != 13) {
          // Shows nothing and takes no room: it only ends a line that is
          // already too long.
          if (at > start && now.advance > room) {
            return breakAt.end > start ? ends(atBreak, breakAt) : ends(now, {at, false});
          }
          Keep<kKeep>(Cell{0, 0, stretch.style, Setting::Nothing});
          now.broken = false;
          continue;
        }
        if (c == 13) {
          // A paragraph end, which Set() would make a break of no width.
          const Cell cell{0, 0, stretch.style, Setting::LineBreak};
          Keep<kKeep>(cell);
          now.Add(cell, setter_);
          return ends(now, {at + 1, false});
        }
        Cell cell;
        cell.style = stretch.style;
        const SetChar set = setter_.Set(at, Clamp(indent + now.advance));
        cell.setting = set.setting;
        cell.advance = set.advance;
        cell.item = set.item;
        if constexpr (!kKeep) {
          if (cell.setting == Setting::IndentHere || cell.setting == Setting::Anchor) {
            return Wrap<true>(start, indent, room);
          }
        }
        if (cell.setting == Setting::LineBreak) {
          Keep<kKeep>(cell);
          now.Add(cell, setter_);
          return ends(now, {at + 1, false});
        }
        if (at > start && now.advance + cell.advance > room) {
          if (cell.setting == Setting::Space) {
            Keep<kKeep>(cell);
            now.Add(cell, setter_);
            return ends(now, {at + 1, false});
          }
          return breakAt.end > start ? ends(atBreak, breakAt) : ends(now, {at, false});
        }
        Keep<kKeep>(cell);
        now.Add(cell, setter_);
        if (cell.setting == Setting::Space) {
          breakAt = {at + 1, false};
          atBreak = now;
        }
        if (cell.setting == Setting::SoftHyphen && now.advance + HyphenWidth(at) <= room) {
          breakAt = {at + 1, true};
          atBreak = now;
        }
      }
    }
    return ends(now, {length, false});
  }

  // Sets the quick characters of a plain stretch from `at` on, up to
  // `end`, as Wrap() sets them one by one, while they fit in `room`. Returns
  // where it stopped: at `end`, at a character of another kind, or at one
  // that does not fit, which Wrap() then ends the line at. Kept out of line,
  // so that its loop has the registers to itself: most characters of a
  // story pass through it. The loop keeps only the advance, the count of
  // breaking spaces and where the last one ends; what trails a point is
  // worked out once, after it (the breaking spaces of a stretch are all
  // as wide).
  [[gnu::noinline]] std::int32_t SetQuick(std::int32_t at, const std::int32_t end, const std::int32_t start,
                                          const std::int64_t room, Fixed* const quick, const std::uint32_t style,
                                          const bool spaceBreaks, Tally& now, Tally& atBreak, Fit& breakAt) {
    const char16_t* const text = text_.data();
    // No character is 0xFFFF here: without breaking spaces none matches.
    const std::size_t breaking = spaceBreaks ? u' ' : 0xFFFF;
    std::int64_t* const advances = advances_.data() + std::size_t{style} * kAdvances;
    const std::uint32_t* const blockAdvances = blockAdvances_.data() + std::size_t{style} * kAdvances;
    // The room the line has left, and the count of its breaking spaces.
    std::int64_t left = room - now.advance;
    std::int64_t spaces = now.spaces;
    // Right after the last space that breaks: where it ends and the room
    // left there.
    const char16_t* breakEnd = nullptr;
    std::int64_t breakLeft = 0;
    const std::int32_t from = at;
    const char16_t* const first = text + start;
    const char16_t* const stop = text + end;
    const char16_t* next = text + at;
#if defined(__SSE2__)
    // Blocks of kBlock characters that all fit are set at once: their
    // advances summed, their breaking spaces counted together. A block with
    // a character of another kind or one that blockAdvances_ leaves to the
    // loop one by one (the sum then reaches kNotInBlocks), or one that does
    // not fit, is set one by one as below; the next block is tried after
    // it. What a block's last breaking space ends is worked out after the
    // loop, for the last such block only.
    const __m128i wide = _mm_set1_epi16(static_cast<short>(0xFFFF - (kAdvances - 1)));
    const __m128i breaks = _mm_set1_epi16(static_cast<short>(breaking));
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i zero = _mm_setzero_si128();
    __m128i blockSpaces = zero;
    const char16_t* spaceBlock = nullptr;  // the last block with a breaking space
    unsigned spaceMask = 0;                // its breaking spaces
    std::int64_t spaceLeft = 0;            // the room left before it
#endif
    for (;;) {
#if defined(__SSE2__)
      for (; stop - next >= kBlock; next += kBlock) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + 8));
        const __m128i outside = _mm_and_si128(_mm_or_si128(low, high), wide);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, zero)) != 0xFFFF) break;
        std::uint32_t sum = 0;
        for (std::ptrdiff_t k = 0; k < kBlock; ++k) sum += blockAdvances[next[k]];
        if (sum >= kNotInBlocks || std::int64_t{sum} > left) break;
        const __m128i found = _mm_packs_epi16(_mm_cmpeq_epi16(low, breaks), _mm_cmpeq_epi16(high, breaks));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));
        if (mask != 0) {
          blockSpaces = _mm_add_epi64(blockSpaces, _mm_sad_epu8(_mm_and_si128(found, ones), zero));
          spaceBlock = next;
          spaceMask = mask;
          spaceLeft = left;
        }
        left -= sum;
      }
      const char16_t* const limit = stop - next > kBlock ? next + kBlock : stop;
#else
      const char16_t* const limit = stop;
#endif
      for (; next < limit; ++next) {
        const std::size_t c = *next;
        if (c >= kAdvances) break;
        std::int64_t width = advances[c];
        // kSlow is more than any room: one look finds a character that does
        // not fit, one whose advance is not known yet and one of another
        // kind.
        if (width > left) [[unlikely]] {
          if (width == kSlow) {
            width = FirstAdvance(advances, quick, style, c);
            if (width == kSlow) break;
          }
          if (width > left && next > first) break;
        }
        left -= width;
        if (c == breaking) {
          ++spaces;
          breakEnd = next + 1;
          breakLeft = left;
#if defined(__SSE2__)
          spaceBlock = nullptr;
#endif
        }
      }
      if (next != limit || next == stop) break;
    }
#if defined(__SSE2__)
    spaces += _mm_cvtsi128_si64(blockSpaces) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(blockSpaces, blockSpaces));
    if (spaceBlock) {
      const auto last = static_cast<std::size_t>(std::bit_width(spaceMask) - 1);
      breakEnd = spaceBlock + last + 1;
      breakLeft = spaceLeft;
      for (std::size_t k = 0; k <= last; ++k) breakLeft -= blockAdvances[spaceBlock[k]];
    }
#endif
    at = static_cast<std::int32_t>(next - text);
    if (at == from) return at;
    // The style counts from the first character added; a space that breaks
    // comes after it, so the tally then is the same but for the counts.
    now.Count(style, setter_);
    const std::int64_t trailing = now.trailing;
    const std::int64_t trailingSpaces = now.trailingSpaces;
    // The tally at `to` (after `from`), given the advance there: the spaces
    // that end it trail, and those before `from` too when only spaces came.
    const auto tallyAt = [&](std::int32_t to, std::int64_t advanceThere, Tally& tally) {
      std::int32_t first = to;
      while (first > from && text[first - 1] == breaking) --first;
      const std::int64_t count = to - first;
      // Only read when a breaking space was set, which made it known.
      const std::int64_t width = count > 0 ? count * quick[u' '] : 0;
      const bool onlySpaces = first == from;
      tally.advance = advanceThere;
      tally.spaces = spaces;
      tally.trailing = onlySpaces ? trailing + width : width;
      tally.trailingSpaces = onlySpaces ? trailingSpaces + count : count;
    };
    tallyAt(at, room - left, now);
    if (breakEnd) {
      const auto end = static_cast<std::int32_t>(breakEnd - text);
      breakAt = {end, false};
      // No breaking space comes after the last one: the count there is the
      // same.
      atBreak = now;
      tallyAt(end, room - breakLeft, atBreak);
    }
    return at;
  }

  // SetQuick()'s advance of a character below 256 not set before, set now
  // (kSlow for one of another kind), out of its loop.
  [[gnu::noinline]] std::int64_t FirstAdvance(std::int64_t* advances, Fixed* quick, std::uint32_t style,
                                              std::size_t c) {
    if (!StorySetter::IsQuick(static_cast<char16_t>(c))) return kSlow;
    const Fixed advance = setter_.QuickAdvance(quick, style, static_cast<char16_t>(c));
    if (advance >= 0 && static_cast<std::uint32_t>(advance) < kNotInBlocks) {
      blockAdvances_[std::size_t{style} * kAdvances + c] = static_cast<std::uint32_t>(advance);
    }
    return advances[c] = advance;
  }

  template <bool kKeep>
  void Keep(const Cell& cell) {
    if constexpr (kKeep) chars_.push_back(cell);
  }

  Fixed HyphenWidth(std::int32_t at) const { return setter_.StyleAt(at).Advance(u'-', false); }

  // Completes a wrapped line: its extent, height and baseline, and where
  // alignment puts it. Returns the place of an "indent here" character in it.
  std::optional<Fixed> Measure(LaidLine& line, const ParaFormat& format, std::int64_t rightEdge) {
    const auto count = static_cast<std::size_t>(line.length);
    const char16_t last = line.length > 0 ? text_[static_cast<std::size_t>(line.start + line.length) - 1] : 0;
    line.paragraphEnd = last == 13;
    const bool broken = tally_.broken;

    std::int64_t extent = 0, descent = 0, anchored = 0, spaces = 0;
    std::optional<Fixed> indentHere;
    if (!tally_.special) {
      // The line's tally, less its trailing spaces and breaks.
      extent = tally_.advance - tally_.trailing;
      spaces = tally_.spaces - tally_.trailingSpaces;
      line.size = tally_.size;
      descent = tally_.descent;
    } else {
      // Wrapped keeping its characters.
      std::size_t inked = count;
      while (inked > 0 && (chars_[inked - 1].setting == Setting::LineBreak ||
                           chars_[inked - 1].setting == Setting::Space || chars_[inked - 1].setting == Setting::Nothing))
        --inked;
      for (std::size_t k = 0; k < count; ++k) {
        const Cell& set = chars_[k];
        if (set.setting == Setting::IndentHere) indentHere = Clamp(line.indent + extent);
        if (k < inked) {
          extent += set.advance;
          if (set.setting == Setting::Space) ++spaces;
        }
        if (set.setting == Setting::Nothing) continue;
        // Characters past the style runs have no size and no descent.
        if (set.style != StorySetter::kNoStyle) {
          line.size = std::max(line.size, setter_.SizeOf(set.style));
          descent = std::max(descent, setter_.DescentOf(set.style));
        }
        if (set.setting == Setting::Anchor) {
          if (const Item* const item = project_.FindItem(set.item)) {
            anchored = std::max<std::int64_t>(anchored, std::int64_t{item->bounds.bottom} - item->bounds.top);
          }
        }
      }
    }
    if (line.hyphen) extent += HyphenWidth(line.start + line.length - 1);
    const std::int64_t automatic = std::int64_t{line.size} * 6 / 5;
    const std::int64_t height = std::max({std::int64_t{format.leading}, automatic, anchored + descent});
    line.height = Clamp(height);
    line.baseline = Clamp(height - descent);

    std::int64_t shift = 0;
    const std::int64_t free = rightEdge - line.indent - extent;
    const bool lastOfStory = line.start + line.length >= static_cast<std::int32_t>(text_.size());
    if (free > 0) {
      switch (format.alignment) {
        case Alignment::Centre:
          shift = free / 2;
          break;
        case Alignment::Right:
          shift = free;
          break;
        case Alignment::Justified:
          if (!line.paragraphEnd && !broken && !lastOfStory && spaces > 0) line.spaceExtra = Clamp(free / spaces);
          break;
        case Alignment::Forced:
          if (spaces > 0) line.spaceExtra = Clamp(free / spaces);
          break;
        case Alignment::Left:
          break;
      }
    }
    line.left = Clamp(line.indent + shift);
    line.right = Clamp(line.left + extent + std::int64_t{line.spaceExtra} * spaces);
    return indentHere;
  }

  const Project& project_;
  const std::u16string& text_;
  const std::vector<std::uint16_t>& paragraphs_;
  StorySetter setter_;
  std::vector<Cell> chars_;  // of a line wrapped keeping them
  // SetQuick()'s advances of the characters below 256, per style: those
  // that are quick (StorySetter::IsQuick) once set, kSlow for the others.
  // What a line has left stays far below kSlow: its room is a difference of
  // 32-bit values, an advance is at most half the 32-bit range either way,
  // and a story holds fewer than 2^31 characters.
  static constexpr std::size_t kAdvances = 256;
  static constexpr std::ptrdiff_t kBlock = 16;  // SetQuick()'s characters set at once
  static constexpr std::int64_t kSlow = std::numeric_limits<std::int64_t>::max() / 2;
  std::vector<std::int64_t> advances_;
  // The same for SetQuick()'s blocks: an advance from 0 to below
  // kNotInBlocks, kNotInBlocks for every other (a block's sum of sixteen
  // stays far from the 32-bit limit).
  static constexpr std::uint32_t kNotInBlocks = 1u << 26;
  std::vector<std::uint32_t> blockAdvances_;
  Tally tally_;              // of the line's characters up to where it ends
  std::int32_t position_ = 0;
  std::int32_t paragraph_ = 0;
  std::optional<Fixed> indentHere_;  // where the paragraph's later lines begin
  bool placing_ = true;
};

}  // namespace

std::unordered_map<std::int32_t, std::int32_t> PreviousBoxes(const Project& project) {
  std::unordered_map<std::int32_t, std::int32_t> previous;
  for (const auto& [id, item] : project.items) {
    // A damaged project could name one box as the next of two; the first
    // in id order counts, as a search in id order finds it.
    if (item.IsTextBox() && item.next != 0) previous.emplace(item.next, id);
  }
  return previous;
}

std::vector<std::int32_t> ChainOf(const Project& project, std::int32_t box,
                                  const std::unordered_map<std::int32_t, std::int32_t>& previous) {
  std::unordered_set<std::int32_t> seen{box};
  std::int32_t first = box;
  for (auto before = previous.find(first); before != previous.end(); before = previous.find(first)) {
    if (!seen.insert(before->second).second) break;
    first = before->second;
  }
  std::vector<std::int32_t> chain;
  seen.clear();
  for (std::int32_t at = first; at != 0 && seen.insert(at).second;) {
    const Item* const item = project.FindItem(at);
    if (!item || !item->IsTextBox()) break;
    chain.push_back(at);
    at = item->next;
  }
  return chain;
}

std::vector<BoxLines> LayOutChain(const Project& project, std::int32_t box) {
  const Item* const item = project.FindItem(box);
  if (!item || !item->IsTextBox()) return {};
  return LayOutChain(project, ChainOf(project, box, PreviousBoxes(project)));
}

std::vector<BoxLines> LayOutChain(const Project& project, const std::vector<std::int32_t>& chain,
                                  PlaceIndex* places) {
  if (chain.empty()) return {};
  const Item* const item = project.FindItem(chain.front());
  if (!item || !item->IsTextBox()) return {};
  const Story* const story = project.FindStory(item->story);
  if (!story) return {};
  Flow flow(project, *story, places);
  std::vector<BoxLines> boxes;
  boxes.reserve(chain.size());
  for (std::size_t k = 0; k < chain.size(); ++k) {
    const std::int32_t previous = k > 0 ? chain[k - 1] : 0;
    const std::int32_t next = k + 1 < chain.size() ? chain[k + 1] : 0;
    boxes.push_back(flow.LayOut(*project.FindItem(chain[k]), previous, next, k + 1 == chain.size()));
  }
  return boxes;
}

BoxLines LayOutBox(const Project& project, std::int32_t box) {
  for (BoxLines& lines : LayOutChain(project, box)) {
    if (lines.box == box) return std::move(lines);
  }
  return {box, 0, {}};
}

}  // namespace xthost::model

namespace xthost::model {

const ParaFormat& ParagraphFormat(const Project& project, const Story& story, std::int32_t index) {
  return FormatOfParagraph(project, story.Paragraphs(), index);
}

const ParaFormat& FormatOfParagraph(const Project& project, const std::vector<std::uint16_t>& paragraphs,
                                    std::int32_t index) {
  static const ParaFormat kPlain;
  if (index < 0 || static_cast<std::size_t>(index) >= paragraphs.size()) return kPlain;
  const std::uint16_t format = paragraphs[static_cast<std::size_t>(index)];
  return project.paraFormats.Has(format) ? project.paraFormats.At(format) : kPlain;
}

void LinePlacer::SetBox(const Item& box, std::int32_t previous, std::int32_t next) {
  setter_.SetBox(box.id, previous, next);
  inset_ = box.inset;
}

std::vector<PlacedChar> LinePlacer::Place(const LaidLine& line) {
  setter_.SetParagraph(ParagraphFormat(setter_.GetProject(), setter_.GetStory(), line.paragraph), inset_);
  const std::u16string& text = setter_.GetStory().Text();
  std::vector<PlacedChar> placed;
  placed.reserve(static_cast<std::size_t>(std::max(line.length, 0)));
  // Characters are set from where the layout set them and drawn where
  // alignment moved them; plain text stretch by stretch, as it was wrapped.
  std::int64_t pen = line.indent;
  std::int64_t x = line.left;
  const std::int64_t end = std::int64_t{line.start} + std::max(line.length, 0);
  for (std::int32_t at = line.start; at < end;) {
    const StorySetter::Stretch stretch = setter_.StretchAt(at);
    Fixed* const quick = stretch.plain ? setter_.QuickAdvances(stretch.style) : nullptr;
    // One style run, or past the runs: one style.
    const TextStyle* const style = &setter_.StyleAt(at);
    const std::int64_t stop = std::min<std::int64_t>(stretch.end, end);
    for (; at < stop; ++at) {
      const char16_t c = at >= 0 && static_cast<std::size_t>(at) < text.size() ? text[static_cast<std::size_t>(at)] : 0;
      // Made where it stays: a set character copied whole just after its
      // fields were written costs more than setting it.
      PlacedChar& each = placed.emplace_back();
      each.position = at;
      each.style = style;
      SetChar& set = each.set;
      if (quick && c >= 32 && c < 127) {
        const bool space = c == u' ' && setter_.SpaceBreaks(stretch.style);
        set.setting = space ? Setting::Space : Setting::Glyph;
        set.shown = c;
        if (setter_.Style(stretch.style).style & (kAllCaps | kSmallCaps)) [[unlikely]] {
          const SetChar quickSet = setter_.QuickSet(stretch.style, c);
          set.shown = quickSet.shown;
          set.small = quickSet.small;
        }
        set.advance = setter_.QuickAdvance(quick, stretch.style, c);
      } else if (!stretch.silent || c == 13) {
        set = setter_.Set(at, Clamp(pen));
      }
      pen += set.advance;
      if (set.setting == Setting::Space) set.advance = Clamp(std::int64_t{set.advance} + line.spaceExtra);
      each.x = Clamp(x);
      x += set.advance;
    }
  }
  return placed;
}

}  // namespace xthost::model
