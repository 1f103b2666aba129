#include "model/Story.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xthost::model {
namespace {

// The character a one-character run stands on, or 0 for runs that hold text.
char16_t RunChar(const TextRun& run) {
  switch (run.flags) {
    case kRunObject:
      return run.item != 0 ? kAnchorChar : 0;
    case kRunPageLast:
      return kPageLastChar;
    case kRunPageCurrent:
      return kPageCurrentChar;
    case kRunPageNext:
      return kPageNextChar;
    case kRunHiddenEnd:
    case kRunHiddenStart:
      return kMarkerChar;
    default:
      return 0;
  }
}

bool IsOwnMeaningChar(char16_t c) { return c >= kPageLastChar && c <= kAnchorChar; }

// Whether `one` holds for any of `count` characters; `eight` marks with
// all bits the lanes of eight units where it holds. One look at each
// character, without a branch: eight at a time, the last few with the eight
// that end the text (some looked at again).
template <class Eight, class One>
bool AnyUnit(const char16_t* text, std::size_t count, [[maybe_unused]] Eight eight, One one) {
  unsigned any = 0;
  std::size_t k = 0;
#if defined(__SSE2__)
  __m128i found = _mm_setzero_si128();
  const auto look = [&](std::size_t at) {
    found = _mm_or_si128(found, eight(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at))));
  };
  for (; k + 8 <= count; k += 8) look(k);
  if (k < count && count >= 8) {
    look(count - 8);
    k = count;
  }
  any = static_cast<unsigned>(_mm_movemask_epi8(found));
#endif
  for (; k < count; ++k) any |= static_cast<unsigned>(one(text[k]));
  return any != 0;
}

// Whether any of `count` characters is one of the host's own.
bool AnyOwnMeaningChar(const char16_t* text, std::size_t count) {
#if defined(__SSE2__)
  // From kPageLastChar to kAnchorChar (units from 0x8000 up are below 0 to
  // the signed compare).
  const __m128i low = _mm_set1_epi16(static_cast<short>(kPageLastChar - 1));
  const __m128i high = _mm_set1_epi16(static_cast<short>(kAnchorChar + 1));
  const auto eight = [&](__m128i units) { return _mm_and_si128(_mm_cmpgt_epi16(units, low), _mm_cmplt_epi16(units, high)); };
#else
  const auto eight = [](auto) { return 0; };
#endif
  return AnyUnit(text, count, eight, [](char16_t c) {
    return static_cast<char16_t>(c - kPageLastChar) <= kAnchorChar - kPageLastChar;
  });
}

// What text to be inserted holds, found in one look at each character.
struct Holds {
  bool own = false;           // a host character
  bool paragraphEnd = false;
};
Holds Look(const char16_t* text, std::size_t count) {
  Holds holds;
  std::size_t k = 0;
#if defined(__SSE2__)
  // Eight at a time, the last few with the eight that end the text.
  const __m128i low = _mm_set1_epi16(static_cast<short>(kPageLastChar - 1));
  const __m128i high = _mm_set1_epi16(static_cast<short>(kAnchorChar + 1));
  const __m128i end = _mm_set1_epi16(static_cast<short>(kParagraphEnd));
  __m128i own = _mm_setzero_si128();
  __m128i ends = _mm_setzero_si128();
  const auto look = [&](std::size_t at) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    own = _mm_or_si128(own, _mm_and_si128(_mm_cmpgt_epi16(units, low), _mm_cmplt_epi16(units, high)));
    ends = _mm_or_si128(ends, _mm_cmpeq_epi16(units, end));
  };
  for (; k + 8 <= count; k += 8) look(k);
  if (k < count && count >= 8) {
    look(count - 8);
    k = count;
  }
  holds.own = _mm_movemask_epi8(own) != 0;
  holds.paragraphEnd = _mm_movemask_epi8(ends) != 0;
#endif
  for (; k < count; ++k) {
    holds.own = holds.own || IsOwnMeaningChar(text[k]);
    holds.paragraphEnd = holds.paragraphEnd || text[k] == kParagraphEnd;
  }
  return holds;
}

// Whether any of `count` characters is a paragraph end.
bool AnyParagraphEnd(const char16_t* text, std::size_t count) {
#if defined(__SSE2__)
  const __m128i end = _mm_set1_epi16(static_cast<short>(kParagraphEnd));
  const auto eight = [&](__m128i units) { return _mm_cmpeq_epi16(units, end); };
#else
  const auto eight = [](auto) { return 0; };
#endif
  return AnyUnit(text, count, eight, [](char16_t c) { return c == kParagraphEnd; });
}

// Where the first paragraph end, column break or frame break (13, 11, 12)
// of `count` characters stands; `count` for none. Sixteen units are looked
// at together.
std::size_t FirstBreak(const char16_t* text, std::size_t count) {
  std::size_t k = 0;
#if defined(__SSE2__)
  // Narrowed with saturation, units from 0x100 up become 0xFF or 0 (those
  // from 0x8000 up are below 0 to the signed pack): no break. Less 11, the
  // breaks are the bytes 0 to 2, which less 2 more (saturating) leave 0.
  const __m128i first = _mm_set1_epi8(11);
  const __m128i span = _mm_set1_epi8(2);
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= count; k += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k + 8));
    const __m128i from = _mm_sub_epi8(_mm_packus_epi16(low, high), first);
    const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(from, span), zero));
    if (found != 0) return k + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
  }
  // The last few with the sixteen that end the text: those looked at
  // again hold no break.
  if (k < count && count >= 16) {
    k = count - 16;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k + 8));
    const __m128i from = _mm_sub_epi8(_mm_packus_epi16(low, high), first);
    const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(from, span), zero));
    if (found != 0) return k + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(found)));
    return count;
  }
#endif
  for (; k < count; ++k) {
    if (text[k] == 13 || text[k] == 11 || text[k] == 12) return k;
  }
  return count;
}

// The positions of the paragraph ends of `text` and those of its host
// characters, each in order, from one look at the text. Stretches without
// either are passed over a block at a time.
void ScanText(std::u16string_view text, std::vector<std::int32_t>& ends, std::vector<std::int32_t>& own) {
  std::size_t k = 0;
  const auto take = [&](std::size_t at) {
    if (text[at] == kParagraphEnd) ends.push_back(static_cast<std::int32_t>(at));
    if (IsOwnMeaningChar(text[at])) own.push_back(static_cast<std::int32_t>(at));
  };
#if defined(__SSE2__)
  // Sixteen units at a time; the few blocks that hold any are gone through
  // unit by unit.
  const __m128i end = _mm_set1_epi16(static_cast<short>(kParagraphEnd));
  // From kPageLastChar to kAnchorChar (units from 0x8000 up are below 0 to
  // the signed compare).
  const __m128i low = _mm_set1_epi16(static_cast<short>(kPageLastChar - 1));
  const __m128i high = _mm_set1_epi16(static_cast<short>(kAnchorChar + 1));
  const auto marks = [&](__m128i units) {
    return _mm_or_si128(_mm_cmpeq_epi16(units, end),
                        _mm_and_si128(_mm_cmpgt_epi16(units, low), _mm_cmplt_epi16(units, high)));
  };
  for (; k + 16 <= text.size(); k += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + k + 8));
    auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(marks(first), marks(second))));
    for (; found != 0; found &= found - 1) take(k + static_cast<std::size_t>(std::countr_zero(found)));
  }
#endif
  for (; k < text.size(); ++k) take(k);
}

// Why a special run cannot stand as it is, or "" (made without copying
// any text: the runs of every story read are checked).
std::string CheckSpecial(const TextRun& run) {
  switch (run.flags) {
    case kRunObject:
      if (run.item == 0 && run.opcode == 0) return "an object run needs an item or an opcode";
      if (run.item != 0 && run.opcode != 0 && !IsMarkOpcode(run.opcode)) {
        return "an anchored item carries no opcode but a text mark";
      }
      if (run.item < 0) return "an anchored item id must be positive";
      if (run.item != 0 && run.length != 1) return "an anchored item stands on one character";
      if (run.length < 1) return "an opcode run needs a length";
      return {};
    case kRunHiddenStart:
      if (run.opcode != 0 || run.item != 0) return "only object runs carry an opcode or item";
      if (run.length < 1) return "an opening marker's run needs its marker";
      return {};
    case kRunPageLast:
    case kRunPageCurrent:
    case kRunPageNext:
    case kRunHiddenEnd:
      if (run.opcode != 0 || run.item != 0) return "only object runs carry an opcode or item";
      if (run.length != 1) return "page-number and closing marker runs are one character long";
      return {};
    default:
      return "unknown run flag word " + std::to_string(run.flags);
  }
}

std::int64_t Sum(const auto& runs) {
  std::int64_t total = 0;
  for (const auto& run : runs) total += run.length;
  return total;
}

std::size_t ParagraphIndexAt(std::u16string_view text, std::size_t position) {
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + position, kParagraphEnd));
}

// The first of the sorted positions not before `position`.
std::size_t LowerBound(const GapBuffer<std::vector<std::int32_t>, true>& positions, std::int32_t position) {
  std::size_t low = 0;
  std::size_t high = positions.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (positions[middle] < position) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Cuts [start, end) out of a covering run list. Runs that lose all their
// characters go; `gone` sees each of them.
template <typename Run, typename Gone>
void CutRange(RunList<Run>& runs, std::int32_t start, std::int32_t end, Gone gone) {
  std::size_t i = runs.IndexAt(start);
  while (i < runs.size() && runs.Start(i) < end) {
    const Run run = runs[i];
    const std::int32_t overlap = std::min(runs.End(i), end) - std::max(runs.Start(i), start);
    if (overlap > 0) {
      end -= overlap;
      if (overlap == run.length) {
        gone(run);
        runs.Erase(i, 1);
        continue;
      }
      runs.Grow(i, -overlap);
    }
    ++i;
  }
}

// The runs around [start, end), one neighbour on each side included: the
// window an edit of the range rewrites.
template <typename Run>
std::pair<std::size_t, std::size_t> Window(const RunList<Run>& runs, std::int32_t start, std::int32_t end) {
  std::size_t first = runs.IndexAt(start);
  std::size_t last = std::min(runs.IndexAt(end - 1), runs.size() - 1);
  if (first > 0) --first;
  if (last + 1 < runs.size()) ++last;
  return {first, last + 1};
}

}  // namespace

std::optional<Story> Story::Make(std::u16string text, std::vector<StyleRun> styleRuns,
                                 const std::vector<SpecialRun>& specials, std::vector<std::uint16_t> paragraphs,
                                 std::string& error) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
    error = "text too long";
    return std::nullopt;
  }
  const auto length = static_cast<std::int32_t>(text.size());
  std::vector<TextRun> textRuns;
  std::int32_t covered = 0;
  for (const SpecialRun& special : specials) {
    if (const std::string problem = CheckSpecial(special.run); !problem.empty()) {
      error = "run at " + std::to_string(special.position) + ": " + problem;
      return std::nullopt;
    }
    if (special.position < covered || special.position > length || special.run.length > length - special.position) {
      error = "run at " + std::to_string(special.position) + " overlaps another or leaves the text";
      return std::nullopt;
    }
    if (special.position > covered) textRuns.push_back({special.position - covered});
    textRuns.push_back(special.run);
    covered = special.position + special.run.length;
  }
  if (covered < length) textRuns.push_back({length - covered});

  Story story;
  // The paragraph ends are kept; the host characters are only checked.
  std::vector<std::int32_t> ends;
  std::vector<std::int32_t> own;
  ScanText(text, ends, own);
  story.text_ = GapBuffer<std::u16string>(std::move(text));
  story.styleRuns_ = RunList<StyleRun>(std::move(styleRuns));
  story.textRuns_ = RunList<TextRun>(std::move(textRuns));
  story.paragraphs_ = GapBuffer<std::vector<std::uint16_t>>(std::move(paragraphs));
  story.paragraphEnds_ = GapBuffer<std::vector<std::int32_t>, true>(std::move(ends));

  // The kept ends were just made from the same runs and text: only what
  // they were made from needs checking.
  error = story.CheckRuns(&own);
  if (error.empty()) error = story.CheckParagraphCount(story.paragraphEnds_.size());
  if (!error.empty()) return std::nullopt;
  return story;
}

std::string Story::CheckConsistency() const {
  if (std::string problem = CheckRuns(); !problem.empty()) return problem;
  const std::u16string& text = Text();
  const std::size_t paragraphEnds = ParagraphIndexAt(text, text.size());
  if (std::string problem = CheckParagraphCount(paragraphEnds); !problem.empty()) return problem;
  const std::vector<StyleRun>& styleRuns = StyleRuns();
  const std::vector<TextRun>& textRuns = TextRuns();
  // The positions kept beside the runs and paragraphs.
  std::int32_t end = 0;
  for (std::size_t i = 0; i < styleRuns.size(); ++i) {
    if (styleRuns_.End(i) != (end += styleRuns[i].length)) return "style-run ends out of step";
  }
  end = 0;
  for (std::size_t i = 0; i < textRuns.size(); ++i) {
    if (textRuns_.End(i) != (end += textRuns[i].length)) return "text-run ends out of step";
  }
  // As many kept ends as the text has, ascending, each on a paragraph end:
  // the same positions.
  if (paragraphEnds_.size() != paragraphEnds) return "paragraph ends out of step";
  std::int32_t previous = -1;
  for (std::size_t i = 0; i < paragraphEnds_.size(); ++i) {
    const std::int32_t at = paragraphEnds_[i];
    if (at <= previous || static_cast<std::size_t>(at) >= text.size() || text[static_cast<std::size_t>(at)] != kParagraphEnd) {
      return "paragraph ends out of step";
    }
    previous = at;
  }
  return {};
}

std::string Story::CheckParagraphCount(std::size_t paragraphEnds) const {
  if (paragraphs_.size() != paragraphEnds + 1) {
    return std::to_string(paragraphs_.size()) + " paragraph formats for " + std::to_string(paragraphEnds + 1) +
           " paragraphs";
  }
  return {};
}

std::string Story::CheckRuns(const std::vector<std::int32_t>* own) const {
  const std::u16string& text = Text();
  const std::vector<StyleRun>& styleRuns = StyleRuns();
  const std::vector<TextRun>& textRuns = TextRuns();
  // Whether any of the `count` characters from `from` is a host character:
  // from the places given, which runs ask for in text order, else from the
  // text.
  std::size_t next = 0;
  const auto anyOwn = [&](std::int32_t from, std::int32_t count) {
    if (!own) return AnyOwnMeaningChar(text.data() + from, static_cast<std::size_t>(count));
    while (next < own->size() && (*own)[next] < from) ++next;
    return next < own->size() && (*own)[next] < from + count;
  };
  for (const StyleRun& run : styleRuns) {
    if (run.length < 0) return "negative style-run length";
  }
  if (Sum(styleRuns) != Length())
    return "style runs cover " + std::to_string(Sum(styleRuns)) + " of " + std::to_string(Length()) + " characters";
  if (!text.empty() && styleRuns.empty()) return "text without style runs";
  if (Sum(textRuns) != Length()) return "text runs do not cover the text";
  std::int32_t position = 0;
  for (std::size_t i = 0; i < textRuns.size(); ++i) {
    const TextRun& run = textRuns[i];
    if (run.length < 1) return "empty text run";
    if (run.IsPlain()) {
      if (i > 0 && textRuns[i - 1].IsPlain()) return "adjacent plain runs";
      if (!anyOwn(position, run.length)) {
        position += run.length;
        continue;
      }
      for (std::int32_t k = position; k < position + run.length; ++k) {
        if (IsOwnMeaningChar(text[k]))
          return "character " + std::to_string(text[k]) + " at " + std::to_string(k) + " outside its run";
      }
    } else {
      if (const std::string problem = CheckSpecial(run); !problem.empty()) return problem;
      const char16_t expected = RunChar(run);
      if (expected != 0 && text[position] != expected) {
        return "run at " + std::to_string(position) + " stands on character " + std::to_string(text[position]) +
               ", not " + std::to_string(expected);
      }
      if (expected == 0 && anyOwn(position, run.length)) {
        for (std::int32_t k = position; k < position + run.length; ++k) {
          if (IsOwnMeaningChar(text[k])) return "character " + std::to_string(text[k]) + " inside an opcode run";
        }
      }
      for (std::int32_t k = position + 1; run.flags == kRunHiddenStart && k < position + run.length; ++k) {
        if (IsOwnMeaningChar(text[k]) || text[k] == kParagraphEnd) {
          return "character " + std::to_string(text[k]) + " inside hidden content";
        }
      }
    }
    position += run.length;
  }
  return {};
}

void Story::CopyText(std::int32_t start, std::int32_t count, char16_t* out) const {
  text_.CopyOut(static_cast<std::size_t>(start), static_cast<std::size_t>(count), out);
}

std::vector<Story::StyleSpan> Story::StyleSpans(std::int32_t start, std::int32_t end) const {
  std::vector<StyleSpan> spans;
  ForEachStyleSpan(start, end, [&spans](const StyleSpan& span) { spans.push_back(span); });
  return spans;
}

std::vector<SpecialRun> Story::Specials() const {
  std::vector<SpecialRun> specials;
  std::int32_t position = 0;
  for (const TextRun& run : TextRuns()) {
    if (!run.IsPlain()) specials.push_back({position, run});
    position += run.length;
  }
  return specials;
}

const Story::Anchors& Story::Anchored() const {
  if (anchors_.built) return anchors_;
  Anchors anchors;
  for (std::size_t i = 0; i < textRuns_.size(); ++i) {
    const TextRun run = textRuns_[i];
    if (run.flags == kRunObject && run.item != 0) anchors.inOrder.push_back(run.item);
  }
  anchors.sorted = anchors.inOrder;
  std::sort(anchors.sorted.begin(), anchors.sorted.end());
  anchors.built = true;
  anchors_ = std::move(anchors);
  return anchors_;
}

const std::vector<std::int32_t>& Story::AnchoredItems() const { return Anchored().inOrder; }

bool Story::HoldsAnchored(std::int32_t item) const {
  const auto& sorted = Anchored().sorted;
  return std::binary_search(sorted.begin(), sorted.end(), item);
}

std::size_t Story::TextRunAt(std::int32_t position, std::int32_t* runStart) const {
  const std::size_t index = textRuns_.IndexAt(position);
  if (runStart) *runStart = textRuns_.Start(index);
  return index;
}

std::size_t Story::ParagraphAt(std::int32_t position) const {
  // The paragraph found last and the one after it first: edits and reads
  // move along the story.
  const std::size_t count = paragraphEnds_.size();
  for (std::size_t near = paragraphHint_; near <= count && near <= paragraphHint_ + 1; ++near) {
    if (near < count && paragraphEnds_[near] < position) continue;
    if (near > 0 && paragraphEnds_[near - 1] >= position) break;
    paragraphHint_ = near;
    return near;
  }
  // Then the one before it: deletions from the back step back.
  if (paragraphHint_ > 0 && paragraphHint_ - 1 < count) {
    const std::size_t before = paragraphHint_ - 1;
    if (paragraphEnds_[before] >= position && (before == 0 || paragraphEnds_[before - 1] < position)) {
      paragraphHint_ = before;
      return before;
    }
  }
  paragraphHint_ = LowerBound(paragraphEnds_, position);
  return paragraphHint_;
}

std::uint16_t Story::StyleValueAt(std::int32_t position) const {
  if (styleRuns_.empty()) return 0;
  const std::size_t run = styleRuns_.IndexAt(position);
  if (run < styleRuns_.size()) return styleRuns_[run].format;
  // The end of the text: the last run that holds characters.
  for (std::size_t last = styleRuns_.size(); last > 0; --last) {
    if (styleRuns_[last - 1].length > 0) return styleRuns_[last - 1].format;
  }
  return styleRuns_[0].format;
}

template <typename Visit>
void Story::ForEachRunPiece(Visit&& visit) const {
  const std::u16string& text = Text();
  const std::vector<StyleRun>& styleRuns = StyleRuns();
  std::size_t style = 0;
  std::int32_t styleEnd = styleRuns.empty() ? 0 : styleRuns[0].length;
  std::int32_t position = 0;
  for (const TextRun& run : TextRuns()) {
    const std::int32_t runEnd = position + run.length;
    while (position < runEnd) {
      while (style + 1 < styleRuns.size() && styleEnd <= position) styleEnd += styleRuns[++style].length;
      const std::uint16_t format = styleRuns.empty() ? 0 : styleRuns[style].format;
      std::int32_t pieceEnd = std::min(runEnd, std::max(styleEnd, position + 1));
      // Plain text also ends its piece after a paragraph end, column break or
      // frame break, so that each such break closes a run of its own.
      if (run.IsPlain()) {
        const auto count = static_cast<std::size_t>(pieceEnd - position);
        const std::size_t brk = FirstBreak(text.data() + position, count);
        if (brk != count) pieceEnd = position + static_cast<std::int32_t>(brk) + 1;
      }
      visit(((run.flags & 0xFFFF) << 16) | format, pieceEnd - position, run);
      position = pieceEnd;
    }
  }
}

std::vector<TextRunPiece> Story::TextRunTable() const {
  std::vector<TextRunPiece> pieces;
  pieces.reserve(textRuns_.size() + styleRuns_.size());
  ForEachRunPiece([&pieces](std::uint32_t value, std::int32_t length, const TextRun& run) {
    pieces.push_back({value, length, run});
  });
  return pieces;
}

const std::vector<RunTableEntry>& Story::RunTable() const {
  if (!runTable_.built) {
    std::vector<RunTableEntry> entries;
    entries.reserve(textRuns_.size() + styleRuns_.size());
    ForEachRunPiece([&entries](std::uint32_t value, std::int32_t length, const TextRun&) {
      entries.push_back({value, length});
    });
    runTable_.entries = std::move(entries);
    runTable_.built = true;
  }
  return runTable_.entries;
}

void Story::InsertCharacters(std::int32_t position, std::u16string_view text, std::optional<std::uint16_t> format,
                             std::optional<bool> paragraphEnds) {
  const auto count = static_cast<std::int32_t>(text.size());
  // Style runs: the run of the character before the insertion point grows.
  if (format) {
    InsertStyled(position, count, *format);
  } else if (styleRuns_.empty()) {
    styleRuns_.Insert(0, {{0, count}});
  } else {
    styleRuns_.Grow(position == 0 ? 0 : styleRuns_.IndexAt(position - 1), count);
  }
  // Paragraphs: each new paragraph end splits the paragraph it lands in,
  // and the new paragraphs keep its format.
  const std::size_t paragraph = ParagraphAt(position);
  paragraphEnds_.Shift(paragraph, count);
  if (!(paragraphEnds ? *paragraphEnds : AnyParagraphEnd(text.data(), text.size()))) {
    text_.Insert(static_cast<std::size_t>(position), text.begin(), text.end());
    return;
  }
  std::vector<std::int32_t> ends;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == kParagraphEnd) ends.push_back(position + static_cast<std::int32_t>(k));
  }
  if (!ends.empty()) {
    paragraphEnds_.Insert(paragraph, ends.begin(), ends.end());
    paragraphs_.Insert(paragraph + 1, ends.size(), paragraphs_[paragraph]);
  }
  text_.Insert(static_cast<std::size_t>(position), text.begin(), text.end());
}

void Story::EraseCharacters(std::int32_t start, std::int32_t end) {
  // Paragraph ends that go join their paragraphs; the first keeps its format.
  const std::size_t first = ParagraphAt(start);
  const std::size_t joined = ParagraphAt(end) - first;
  paragraphEnds_.Erase(first, joined);
  paragraphEnds_.Shift(first, start - end);
  paragraphs_.Erase(first + 1, joined);
  text_.Erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

void Story::JoinPlain(std::size_t index) {
  if (index == 0 || index >= textRuns_.size()) return;
  if (!textRuns_[index - 1].IsPlain() || !textRuns_[index].IsPlain()) return;
  const std::int32_t length = textRuns_[index].length;
  textRuns_.Erase(index, 1);
  textRuns_.Grow(index - 1, length);
}

bool Story::InsertText(std::int32_t position, std::u16string_view text) {
  return InsertPlain(position, text, std::nullopt);
}

bool Story::InsertText(std::int32_t position, std::u16string_view text, std::uint16_t format) {
  return InsertPlain(position, text, format);
}

bool Story::InsertPlain(std::int32_t position, std::u16string_view text, std::optional<std::uint16_t> format) {
  runTable_.built = false;
  if (position < 0 || position > Length()) return false;
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2) - text_.size()) {
    return false;
  }
  const Holds holds = Look(text.data(), text.size());
  if (holds.own) return false;
  const auto count = static_cast<std::int32_t>(text.size());

  // Text runs: a plain run or an opcode run that holds the insertion point
  // grows, and hidden content that holds it or ends at it before its closing
  // marker; at a boundary a plain neighbour grows, else a new plain run
  // begins.
  const std::size_t i = textRuns_.IndexAt(position);
  const bool inside = i < textRuns_.size() && position > textRuns_.Start(i);
  const bool fenced = !inside && i > 0 && i < textRuns_.size() && textRuns_[i - 1].flags == kRunHiddenStart &&
                      textRuns_[i].flags == kRunHiddenEnd;
  const bool hidden = fenced || (inside && textRuns_[i].flags == kRunHiddenStart);
  if (hidden && holds.paragraphEnd) return false;
  if (fenced) {
    textRuns_.Grow(i - 1, count);
  } else if (inside) {
    textRuns_.Grow(i, count);
  } else if (i > 0 && textRuns_[i - 1].IsPlain()) {
    textRuns_.Grow(i - 1, count);
  } else if (i < textRuns_.size() && textRuns_[i].IsPlain()) {
    textRuns_.Grow(i, count);
  } else {
    textRuns_.Insert(i, {TextRun{count}});
  }
  InsertCharacters(position, text, format, holds.paragraphEnd);
  return true;
}

bool Story::DeleteText(std::int32_t start, std::int32_t end, std::vector<std::int32_t>* removedItems) {
  runTable_.built = false;
  if (start < 0 || end < start || end > Length()) return false;
  if (start == end) return true;

  // An empty story keeps the format of its text for the next insertion: no
  // style run is left only when the whole text goes.
  const bool whole = start == 0 && end == Length();
  const std::uint16_t firstFormat = whole ? StyleValueAt(start) : 0;
  CutRange(styleRuns_, start, end, [](const StyleRun&) {});
  if (styleRuns_.empty()) styleRuns_.Insert(0, {{firstFormat, 0}});

  // An opening marker's run that outlives the range but loses its marker:
  // nothing fences what is left of its hidden content, which goes on as
  // plain text (the run would otherwise stand on a letter).
  const std::size_t last = textRuns_.IndexAt(end - 1);
  const bool unfenced = textRuns_[last].flags == kRunHiddenStart && textRuns_.Start(last) >= start &&
                        textRuns_.End(last) > end;
  CutRange(textRuns_, start, end, [&](const TextRun& run) {
    if (run.flags == kRunObject && run.item != 0) {
      anchors_.built = false;
      if (removedItems) removedItems->push_back(run.item);
    }
  });
  // The runs on either side of the cut meet.
  const std::size_t after = textRuns_.IndexAt(start);
  if (unfenced) {
    textRuns_.Set(after, TextRun{textRuns_[after].length});
    JoinPlain(after + 1);
  }
  JoinPlain(after);
  EraseCharacters(start, end);
  return true;
}

std::optional<StoryPiece> Story::Extract(std::int32_t start, std::int32_t end) const {
  if (start < 0 || end < start || end > Length()) return std::nullopt;
  StoryPiece piece;
  piece.text.resize(static_cast<std::size_t>(end - start));
  CopyText(start, end - start, piece.text.data());
  for (const StyleSpan& span : StyleSpans(start, end)) {
    if (!piece.styleRuns.empty() && piece.styleRuns.back().format == span.format) {
      piece.styleRuns.back().length += span.end - span.start;
    } else {
      piece.styleRuns.push_back({span.format, span.end - span.start});
    }
  }
  if (piece.styleRuns.empty()) piece.styleRuns.push_back({StyleValueAt(start), 0});
  for (std::size_t i = textRuns_.IndexAt(start); i < textRuns_.size() && textRuns_.Start(i) < end; ++i) {
    TextRun run = textRuns_[i];
    const std::int32_t runStart = textRuns_.Start(i);
    if (run.IsPlain() || runStart < start) continue;
    // An opening marker comes with the part of its hidden content the range
    // holds; any other run cut at the end comes as plain text.
    if (textRuns_.End(i) > end) {
      if (run.flags != kRunHiddenStart) continue;
      run.length = end - runStart;
    }
    piece.specials.push_back({runStart - start, run});
  }
  std::size_t paragraph = ParagraphAt(start);
  for (const char16_t c : piece.text) {
    if (c == kParagraphEnd) piece.endFormats.push_back(paragraphs_[paragraph++]);
  }
  return piece;
}

bool Story::Insert(std::int32_t position, const StoryPiece& piece) {
  runTable_.built = false;
  if (position < 0 || position > Length()) return false;
  if (piece.text.empty()) return true;
  const auto count = static_cast<std::int32_t>(piece.text.size());
  if (piece.text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2) - text_.size()) {
    return false;
  }
  if (Sum(piece.styleRuns) != count ||
      piece.endFormats.size() !=
          static_cast<std::size_t>(std::count(piece.text.begin(), piece.text.end(), kParagraphEnd))) {
    return false;
  }

  // Style runs: those before the position, the piece's, those after.
  const std::vector<StyleRun>& styleRuns = StyleRuns();
  std::vector<StyleRun> styles;
  styles.reserve(styleRuns.size() + piece.styleRuns.size() + 1);
  const auto append = [&styles](std::uint16_t format, std::int32_t length) {
    if (length <= 0) return;
    if (!styles.empty() && styles.back().format == format) {
      styles.back().length += length;
    } else {
      styles.push_back({format, length});
    }
  };
  std::int32_t runStart = 0;
  for (const StyleRun& run : styleRuns) {
    append(run.format, std::min(runStart + run.length, position) - runStart);
    runStart += run.length;
  }
  for (const StyleRun& run : piece.styleRuns) append(run.format, run.length);
  runStart = 0;
  for (const StyleRun& run : styleRuns) {
    append(run.format, runStart + run.length - std::max(runStart, position));
    runStart += run.length;
  }

  // Special runs: a run that holds the position inside it (an opcode run)
  // takes plain text only, and grows by it.
  std::vector<SpecialRun> specials;
  specials.reserve(textRuns_.size() + piece.specials.size());
  bool inserted = false;
  const auto insertPiece = [&] {
    for (SpecialRun special : piece.specials) {
      special.position += position;
      specials.push_back(special);
    }
    inserted = true;
  };
  std::int32_t at = 0;
  for (const TextRun& run : TextRuns()) {
    if (!inserted && at >= position) insertPiece();
    if (!run.IsPlain()) {
      SpecialRun special{at < position ? at : at + count, run};
      if (at < position && position < at + run.length) {
        if (!piece.specials.empty()) return false;
        special.run.length += count;
        inserted = true;
      }
      specials.push_back(special);
    }
    at += run.length;
  }
  if (!inserted) insertPiece();

  // Paragraphs: the paragraph at the position is split by the piece's ends,
  // each closing a paragraph of the format it brought.
  std::vector<std::uint16_t> paragraphs = Paragraphs();
  const std::size_t paragraph = ParagraphAt(position);
  paragraphs.insert(paragraphs.begin() + static_cast<std::ptrdiff_t>(paragraph), piece.endFormats.begin(),
                    piece.endFormats.end());

  std::u16string text = Text();
  text.insert(static_cast<std::size_t>(position), piece.text);
  if (styles.empty()) styles.push_back({StyleValueAt(position), 0});
  std::string problem;
  std::optional<Story> made = Make(std::move(text), std::move(styles), specials, std::move(paragraphs), problem);
  if (!made) return false;
  *this = std::move(*made);
  return true;
}

bool Story::SetFormat(std::int32_t start, std::int32_t end, std::uint16_t format) {
  runTable_.built = false;
  if (start < 0 || end < start || end > Length()) return false;
  if (start == end) return true;
  // Only the runs the range touches and their neighbours are written again.
  // A window of a few runs is read once, and rebuilt, on the stack.
  const auto [first, last] = Window(styleRuns_, start, end);
  constexpr std::size_t kFewRuns = 8;
  struct Span {
    std::uint16_t format;
    std::int32_t start;
    std::int32_t end;
  };
  const std::size_t size = last - first;
  std::array<Span, kFewRuns> fewSpans;
  std::vector<Span> manySpans;
  if (size > kFewRuns) manySpans.resize(size);
  Span* const spans = size > kFewRuns ? manySpans.data() : fewSpans.data();
  for (std::size_t k = 0, i = first; k < size; ++k, ++i) {
    spans[k] = {styleRuns_[i].format, k == 0 ? styleRuns_.Start(i) : spans[k - 1].end, styleRuns_.End(i)};
  }
  // Runs that have the format wherever the range touches them, none empty
  // and no two neighbours alike, would be written again as they are.
  bool settled = true;
  for (std::size_t k = 0; settled && k < size; ++k) {
    const Span& span = spans[k];
    const bool touched = span.end > start && span.start < end;
    settled = span.end > span.start && (!touched || span.format == format) &&
              (k == 0 || spans[k - 1].format != span.format);
  }
  if (settled) return true;
  // At most one run for each run of the window on either side of the range
  // and one for the range.
  std::array<StyleRun, kFewRuns> few;
  std::vector<StyleRun> many;
  const std::size_t room = 2 * size + 1;
  if (room > kFewRuns) many.resize(room);
  StyleRun* const runs = room > kFewRuns ? many.data() : few.data();
  std::size_t count = 0;
  const auto append = [&](std::uint16_t value, std::int32_t length) {
    if (length <= 0) return;
    if (count > 0 && runs[count - 1].format == value) {
      runs[count - 1].length += length;
    } else {
      runs[count++] = {value, length};
    }
  };
  // What lies before the range, the range, then what lies after it.
  for (std::size_t k = 0; k < size; ++k) append(spans[k].format, std::min(spans[k].end, start) - spans[k].start);
  append(format, end - start);
  const std::size_t ranged = count - 1;  // the run that ends the range
  for (std::size_t k = 0; k < size; ++k) append(spans[k].format, spans[k].end - std::max(spans[k].start, end));
  styleRuns_.Erase(first, last - first);
  styleRuns_.InsertRuns(first, std::span<const StyleRun>(runs, count));
  // Text is most often written on right after the range.
  styleRuns_.Expect(first + ranged);
  return true;
}

bool Story::InsertStyledInRun(std::int32_t position, std::int32_t count, std::uint16_t format, std::size_t grown) {
  // Neighbours that hold characters in a format of their own stay as they
  // are; the window below would join one of the run's format to it.
  const StyleRun run = styleRuns_[grown];
  const auto apart = [&](std::size_t i) {
    const StyleRun neighbour = styleRuns_[i];
    return neighbour.length > 0 && neighbour.format != run.format;
  };
  const bool nextApart = grown + 1 >= styleRuns_.size() || apart(grown + 1);
  if (!nextApart) return false;
  if (format == run.format) {
    // The run grows, and the run before it in the same format takes it in.
    if (grown == 0 || apart(grown - 1) || styleRuns_[grown - 1].length <= 0) return false;
    styleRuns_.Grow(grown - 1, run.length + count);
    styleRuns_.Erase(grown, 1);
    styleRuns_.Expect(grown - 1);
    return true;
  }
  // Inside the run, another format splits it.
  const std::int32_t runEnd = styleRuns_.End(grown);
  if (position >= runEnd || (grown > 0 && !apart(grown - 1))) return false;
  const std::array<StyleRun, 2> split{StyleRun{format, count}, StyleRun{run.format, runEnd - position}};
  styleRuns_.Grow(grown, position - runEnd);
  styleRuns_.InsertRuns(grown + 1, split);
  styleRuns_.Expect(grown + 1);
  return true;
}

void Story::InsertStyled(std::int32_t position, std::int32_t count, std::uint16_t format) {
  if (styleRuns_.empty()) {
    styleRuns_.Insert(0, {{format, count}});
    return;
  }
  // The run the characters would join, and the window of SetFormat() over
  // them once it has grown: it and a neighbour on either side.
  const std::size_t grown = position == 0 ? 0 : styleRuns_.IndexAt(position - 1);
  if (position > 0 && InsertStyledInRun(position, count, format, grown)) return;
  const std::size_t first = grown > 0 ? grown - 1 : 0;
  const std::size_t size = std::min(grown + 2, styleRuns_.size()) - first;
  const std::int32_t end = position + count;
  std::array<StyleRun, 3> old;
  struct Span {
    std::uint16_t format;
    std::int32_t start;
    std::int32_t end;
  };
  std::array<Span, 3> spans;
  bool settled = true;
  for (std::size_t k = 0, i = first; k < size; ++k, ++i) {
    old[k] = styleRuns_[i];
    const std::int32_t start = k == 0 ? styleRuns_.Start(i) : spans[k - 1].end;
    spans[k] = {old[k].format, start, styleRuns_.End(i) + (i >= grown ? count : 0)};
    const Span& span = spans[k];
    const bool touched = span.end > position && span.start < end;
    settled = settled && span.end > span.start && (!touched || span.format == format) &&
              (k == 0 || spans[k - 1].format != span.format);
  }
  if (settled) {
    styleRuns_.Grow(grown, count);
    return;
  }
  // What SetFormat() makes of the window: what lies before the characters,
  // they, then what lies after them.
  std::array<StyleRun, 7> runs;
  std::size_t made = 0;
  const auto append = [&](std::uint16_t value, std::int32_t length) {
    if (length <= 0) return;
    if (made > 0 && runs[made - 1].format == value) {
      runs[made - 1].length += length;
    } else {
      runs[made++] = {value, length};
    }
  };
  for (std::size_t k = 0; k < size; ++k) append(spans[k].format, std::min(spans[k].end, position) - spans[k].start);
  append(format, count);
  const std::size_t ranged = made - 1;
  for (std::size_t k = 0; k < size; ++k) append(spans[k].format, spans[k].end - std::max(spans[k].start, end));
  // Only the runs that differ from the window's are written: the runs both
  // begin and end with stay, those in between are changed in place as far
  // as they pair up, and the rest inserted or removed.
  std::size_t same = 0;
  while (same < size && same < made && old[same] == runs[same]) ++same;
  std::size_t sameEnd = 0;
  while (sameEnd < size - same && sameEnd < made - same && old[size - 1 - sameEnd] == runs[made - 1 - sameEnd]) {
    ++sameEnd;
  }
  const std::size_t oldCount = size - same - sameEnd;
  const std::size_t newCount = made - same - sameEnd;
  const std::size_t paired = std::min(oldCount, newCount);
  for (std::size_t k = same; k < same + paired; ++k) {
    const std::size_t i = first + k;
    if (old[k].format != runs[k].format) styleRuns_.Set(i, {runs[k].format, old[k].length});
    if (old[k].length != runs[k].length) styleRuns_.Grow(i, runs[k].length - old[k].length);
  }
  if (newCount > paired) {
    styleRuns_.InsertRuns(first + same + paired, std::span<const StyleRun>(runs.data() + same + paired, newCount - paired));
  } else if (oldCount > paired) {
    styleRuns_.Erase(first + same + paired, oldCount - paired);
  }
  // Text is most often written on right after the characters.
  styleRuns_.Expect(first + ranged);
}

bool Story::SetParagraphFormat(std::size_t index, std::uint16_t format) {
  if (index >= paragraphs_.size()) return false;
  paragraphs_.Set(index, format);
  return true;
}

bool Story::SetMark(std::int32_t start, std::int32_t end, std::uint32_t opcode) {
  runTable_.built = false;
  if (start < 0 || end < start || end > Length()) return false;
  if (start == end) return true;
  const auto [first, last] = Window(textRuns_, start, end);
  std::vector<TextRun> runs;
  const auto push = [&runs](const TextRun& run) {
    if (run.length <= 0) return;
    if (!runs.empty() && ((runs.back().IsPlain() && run.IsPlain()) ||
                          (runs.back().IsMarkedText() && run.IsMarkedText() && runs.back().opcode == run.opcode))) {
      runs.back().length += run.length;
    } else {
      runs.push_back(run);
    }
  };
  for (std::size_t i = first; i < last; ++i) {
    const TextRun run = textRuns_[i];
    const std::int32_t runStart = textRuns_.Start(i);
    const std::int32_t runEnd = textRuns_.End(i);
    const std::int32_t from = std::max(runStart, start);
    const std::int32_t to = std::min(runEnd, end);
    const bool anchored = run.flags == kRunObject && run.item != 0;
    if (to <= from || !(run.IsPlain() || run.IsMarkedText() || anchored)) {
      push(run);
    } else if (anchored) {
      TextRun marked = run;
      marked.opcode = opcode;
      push(marked);
    } else {
      TextRun before = run;
      before.length = from - runStart;
      TextRun after = run;
      after.length = runEnd - to;
      const TextRun middle = opcode != 0 ? TextRun{to - from, kRunObject, opcode, 0} : TextRun{to - from};
      push(before);
      push(middle);
      push(after);
    }
  }
  textRuns_.Erase(first, last - first);
  textRuns_.Insert(first, runs);
  return true;
}

bool Story::InsertRun(std::int32_t position, std::u16string_view text, const TextRun& run) {
  runTable_.built = false;
  if (position < 0 || position > Length() || text.empty()) return false;
  if (std::find(text.begin(), text.end(), kParagraphEnd) != text.end()) return false;
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2) - text_.size()) {
    return false;
  }
  TextRun inserted = run;
  inserted.length = static_cast<std::int32_t>(text.size());
  if (!CheckSpecial(inserted).empty()) return false;
  const char16_t expected = RunChar(inserted);
  if (expected != 0 ? text.front() != expected : std::any_of(text.begin(), text.end(), IsOwnMeaningChar)) {
    return false;
  }
  const std::size_t i = textRuns_.IndexAt(position);
  if (i < textRuns_.size() && position > textRuns_.Start(i)) {
    // Plain text, and marked text (only an attribute of its characters),
    // goes on after the new run; no run stands inside any other.
    const TextRun holder = textRuns_[i];
    if (!holder.IsPlain() && !holder.IsMarkedText()) return false;
    TextRun before = holder;
    before.length = position - textRuns_.Start(i);
    TextRun after = holder;
    after.length = textRuns_.End(i) - position;
    textRuns_.Erase(i, 1);
    textRuns_.Insert(i, {before, inserted, after});
  } else {
    textRuns_.Insert(i, {inserted});
  }
  if (inserted.flags == kRunObject && inserted.item != 0) anchors_.built = false;
  InsertCharacters(position, text);
  return true;
}

}  // namespace xthost::model
