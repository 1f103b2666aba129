#include "model/Story.h"

#include <algorithm>
#include <limits>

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

// Why a special run cannot stand as it is, or "".
std::string CheckSpecial(const TextRun& run) {
  switch (run.flags) {
    case kRunObject:
      if (run.item == 0 && run.opcode == 0) return "an object run needs an item or an opcode";
      if (run.item != 0 && run.opcode != 0 && !IsMarkOpcode(run.opcode)) {
        return "an anchored item carries no opcode but a text mark";
      }
      if (run.item < 0) return "an anchored item id must be positive";
      if (run.item != 0 && run.length != 1) return "an anchored item stands on one character";
      return run.length < 1 ? "an opcode run needs a length" : "";
    case kRunPageLast:
    case kRunPageCurrent:
    case kRunPageNext:
    case kRunHiddenEnd:
    case kRunHiddenStart:
      if (run.opcode != 0 || run.item != 0) return "only object runs carry an opcode or item";
      return run.length == 1 ? "" : "page-number and marker runs are one character long";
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

// Cuts [start, end) out of a covering run list. Runs that lose all their
// characters go; `gone` sees each of them.
template <typename Run, typename Gone>
void CutRange(std::vector<Run>& runs, std::int32_t start, std::int32_t end, Gone gone) {
  std::vector<Run> kept;
  kept.reserve(runs.size());
  std::int32_t runStart = 0;
  for (Run& run : runs) {
    const std::int32_t runEnd = runStart + run.length;
    const std::int32_t overlap = std::max(0, std::min(runEnd, end) - std::max(runStart, start));
    runStart = runEnd;
    if (overlap > 0) {
      run.length -= overlap;
      if (run.length == 0) {
        gone(run);
        continue;
      }
    }
    kept.push_back(run);
  }
  runs = std::move(kept);
}

void MergePlainNeighbours(std::vector<TextRun>& runs) {
  std::vector<TextRun> merged;
  merged.reserve(runs.size());
  for (const TextRun& run : runs) {
    if (!merged.empty() && run.IsPlain() && merged.back().IsPlain()) {
      merged.back().length += run.length;
    } else {
      merged.push_back(run);
    }
  }
  runs = std::move(merged);
}

}  // namespace

std::optional<Story> Story::Make(std::u16string text, std::vector<StyleRun> styleRuns,
                                 const std::vector<SpecialRun>& specials, std::vector<std::uint16_t> paragraphs,
                                 std::string& error) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
    error = "text too long";
    return std::nullopt;
  }
  Story story;
  story.text_ = std::move(text);
  story.styleRuns_ = std::move(styleRuns);
  story.paragraphs_ = std::move(paragraphs);

  std::int32_t covered = 0;
  for (const SpecialRun& special : specials) {
    if (const std::string problem = CheckSpecial(special.run); !problem.empty()) {
      error = "run at " + std::to_string(special.position) + ": " + problem;
      return std::nullopt;
    }
    if (special.position < covered || special.position > story.Length() ||
        special.run.length > story.Length() - special.position) {
      error = "run at " + std::to_string(special.position) + " overlaps another or leaves the text";
      return std::nullopt;
    }
    if (special.position > covered) story.textRuns_.push_back({special.position - covered});
    story.textRuns_.push_back(special.run);
    covered = special.position + special.run.length;
  }
  if (covered < story.Length()) story.textRuns_.push_back({story.Length() - covered});

  error = story.CheckConsistency();
  if (!error.empty()) return std::nullopt;
  return story;
}

std::string Story::CheckConsistency() const {
  for (const StyleRun& run : styleRuns_) {
    if (run.length < 0) return "negative style-run length";
  }
  if (Sum(styleRuns_) != Length())
    return "style runs cover " + std::to_string(Sum(styleRuns_)) + " of " + std::to_string(Length()) + " characters";
  if (!text_.empty() && styleRuns_.empty()) return "text without style runs";
  if (Sum(textRuns_) != Length()) return "text runs do not cover the text";
  std::int32_t position = 0;
  for (std::size_t i = 0; i < textRuns_.size(); ++i) {
    const TextRun& run = textRuns_[i];
    if (run.length < 1) return "empty text run";
    if (run.IsPlain()) {
      if (i > 0 && textRuns_[i - 1].IsPlain()) return "adjacent plain runs";
      for (std::int32_t k = position; k < position + run.length; ++k) {
        if (IsOwnMeaningChar(text_[k]))
          return "character " + std::to_string(text_[k]) + " at " + std::to_string(k) + " outside its run";
      }
    } else {
      if (const std::string problem = CheckSpecial(run); !problem.empty()) return problem;
      const char16_t expected = RunChar(run);
      if (expected != 0 && text_[position] != expected) {
        return "run at " + std::to_string(position) + " stands on character " + std::to_string(text_[position]) +
               ", not " + std::to_string(expected);
      }
      if (expected == 0) {
        for (std::int32_t k = position; k < position + run.length; ++k) {
          if (IsOwnMeaningChar(text_[k])) return "character " + std::to_string(text_[k]) + " inside an opcode run";
        }
      }
    }
    position += run.length;
  }
  if (paragraphs_.size() != ParagraphIndexAt(text_, text_.size()) + 1) {
    return std::to_string(paragraphs_.size()) + " paragraph formats for " +
           std::to_string(ParagraphIndexAt(text_, text_.size()) + 1) + " paragraphs";
  }
  return {};
}

std::vector<SpecialRun> Story::Specials() const {
  std::vector<SpecialRun> specials;
  std::int32_t position = 0;
  for (const TextRun& run : textRuns_) {
    if (!run.IsPlain()) specials.push_back({position, run});
    position += run.length;
  }
  return specials;
}

const Story::Index& Story::Indexed() const {
  if (index_.built) return index_;
  Index index;
  index.textRunEnds.reserve(textRuns_.size());
  std::int32_t end = 0;
  for (const TextRun& run : textRuns_) {
    end += run.length;
    index.textRunEnds.push_back(end);
    if (run.flags == kRunObject && run.item != 0) index.anchored.push_back(run.item);
  }
  end = 0;
  index.styleRunEnds.reserve(styleRuns_.size());
  for (const StyleRun& run : styleRuns_) {
    end += run.length;
    index.styleRunEnds.push_back(end);
  }
  for (std::size_t k = 0; k < text_.size(); ++k) {
    if (text_[k] == kParagraphEnd) index.paragraphEnds.push_back(static_cast<std::int32_t>(k));
  }
  index.anchoredSorted = index.anchored;
  std::sort(index.anchoredSorted.begin(), index.anchoredSorted.end());
  index.built = true;
  index_ = std::move(index);
  return index_;
}

const std::vector<std::int32_t>& Story::AnchoredItems() const { return Indexed().anchored; }

bool Story::HoldsAnchored(std::int32_t item) const {
  const auto& sorted = Indexed().anchoredSorted;
  return std::binary_search(sorted.begin(), sorted.end(), item);
}

std::size_t Story::TextRunAt(std::int32_t position, std::int32_t* runStart) const {
  const auto& ends = Indexed().textRunEnds;
  const auto index = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), position) - ends.begin());
  if (runStart) *runStart = index == 0 ? 0 : ends[index - 1];
  return index;
}

std::size_t Story::ParagraphAt(std::int32_t position) const {
  const auto& ends = Indexed().paragraphEnds;
  return static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), position) - ends.begin());
}

std::uint16_t Story::StyleValueAt(std::int32_t position) const {
  if (styleRuns_.empty()) return 0;
  const auto& ends = Indexed().styleRunEnds;
  const auto run = std::upper_bound(ends.begin(), ends.end(), position);
  if (run != ends.end()) return styleRuns_[static_cast<std::size_t>(run - ends.begin())].format;
  // The end of the text: the last run that holds characters.
  for (auto last = styleRuns_.rbegin(); last != styleRuns_.rend(); ++last) {
    if (last->length > 0) return last->format;
  }
  return styleRuns_.front().format;
}

std::vector<TextRunPiece> Story::TextRunTable() const {
  std::vector<TextRunPiece> pieces;
  pieces.reserve(textRuns_.size() + styleRuns_.size());
  std::size_t style = 0;
  std::int32_t styleEnd = styleRuns_.empty() ? 0 : styleRuns_[0].length;
  std::int32_t position = 0;
  for (const TextRun& run : textRuns_) {
    const std::int32_t runEnd = position + run.length;
    while (position < runEnd) {
      while (style + 1 < styleRuns_.size() && styleEnd <= position) styleEnd += styleRuns_[++style].length;
      const std::uint16_t format = styleRuns_.empty() ? 0 : styleRuns_[style].format;
      std::int32_t pieceEnd = std::min(runEnd, std::max(styleEnd, position + 1));
      // Plain text also ends its piece after a paragraph end, column break or
      // frame break, so that each such break closes a run of its own.
      if (run.IsPlain()) {
        const auto from = text_.begin() + position;
        const auto to = text_.begin() + pieceEnd;
        const auto brk = std::find_if(from, to, [](char16_t c) { return c == 13 || c == 11 || c == 12; });
        if (brk != to) pieceEnd = static_cast<std::int32_t>(brk - text_.begin()) + 1;
      }
      pieces.push_back({((run.flags & 0xFFFF) << 16) | format, pieceEnd - position, run});
      position = pieceEnd;
    }
  }
  return pieces;
}

bool Story::InsertText(std::int32_t position, std::u16string_view text) {
  const IndexDropper dropIndex{index_};
  if (position < 0 || position > Length()) return false;
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2) - text_.size()) {
    return false;
  }
  if (std::any_of(text.begin(), text.end(), IsOwnMeaningChar)) return false;
  const auto count = static_cast<std::int32_t>(text.size());

  // Style runs: the run of the character before the insertion point grows.
  if (styleRuns_.empty()) {
    styleRuns_.push_back({0, count});
  } else if (position == 0) {
    styleRuns_.front().length += count;
  } else {
    std::int32_t end = 0;
    for (StyleRun& run : styleRuns_) {
      end += run.length;
      if (position - 1 < end) {
        run.length += count;
        break;
      }
    }
  }

  // Text runs: a plain run or an opcode run that holds the insertion point
  // grows; at a boundary a plain neighbour grows, else a new plain run begins.
  std::int32_t start = 0;
  std::size_t i = 0;
  for (; i < textRuns_.size(); ++i) {
    if (position < start + textRuns_[i].length) break;
    start += textRuns_[i].length;
  }
  const bool inside = i < textRuns_.size() && position > start;
  if (inside) {
    textRuns_[i].length += count;
  } else if (i > 0 && textRuns_[i - 1].IsPlain()) {
    textRuns_[i - 1].length += count;
  } else if (i < textRuns_.size() && textRuns_[i].IsPlain()) {
    textRuns_[i].length += count;
  } else {
    textRuns_.insert(textRuns_.begin() + static_cast<std::ptrdiff_t>(i), TextRun{count});
  }

  // Paragraphs: each new paragraph end splits the paragraph it lands in,
  // and the new paragraphs keep its format.
  const auto newEnds = std::count(text.begin(), text.end(), kParagraphEnd);
  if (newEnds > 0) {
    const std::size_t paragraph = ParagraphIndexAt(text_, static_cast<std::size_t>(position));
    paragraphs_.insert(paragraphs_.begin() + static_cast<std::ptrdiff_t>(paragraph) + 1,
                       static_cast<std::size_t>(newEnds), paragraphs_[paragraph]);
  }
  text_.insert(static_cast<std::size_t>(position), text);
  return true;
}

bool Story::DeleteText(std::int32_t start, std::int32_t end, std::vector<std::int32_t>* removedItems) {
  const IndexDropper dropIndex{index_};
  if (start < 0 || end < start || end > Length()) return false;
  if (start == end) return true;

  const std::uint16_t firstFormat = StyleValueAt(start);
  CutRange(styleRuns_, start, end, [](const StyleRun&) {});
  // An empty story keeps the format of its text for the next insertion.
  if (styleRuns_.empty()) styleRuns_.push_back({firstFormat, 0});

  CutRange(textRuns_, start, end, [&](const TextRun& run) {
    if (removedItems && run.flags == kRunObject && run.item != 0) removedItems->push_back(run.item);
  });
  MergePlainNeighbours(textRuns_);

  // Paragraph ends that go join their paragraphs; the first keeps its format.
  const std::size_t first = ParagraphIndexAt(text_, static_cast<std::size_t>(start));
  const auto joined = std::count(text_.begin() + start, text_.begin() + end, kParagraphEnd);
  paragraphs_.erase(paragraphs_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                    paragraphs_.begin() + static_cast<std::ptrdiff_t>(first) + 1 + joined);
  text_.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  return true;
}

std::optional<StoryPiece> Story::Extract(std::int32_t start, std::int32_t end) const {
  if (start < 0 || end < start || end > Length()) return std::nullopt;
  StoryPiece piece;
  piece.text = text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  std::int32_t runStart = 0;
  for (const StyleRun& run : styleRuns_) {
    const std::int32_t overlap = std::min(runStart + run.length, end) - std::max(runStart, start);
    runStart += run.length;
    if (overlap <= 0) continue;
    if (!piece.styleRuns.empty() && piece.styleRuns.back().format == run.format) {
      piece.styleRuns.back().length += overlap;
    } else {
      piece.styleRuns.push_back({run.format, overlap});
    }
  }
  if (piece.styleRuns.empty()) piece.styleRuns.push_back({StyleValueAt(start), 0});
  std::int32_t position = 0;
  for (const TextRun& run : textRuns_) {
    if (!run.IsPlain() && position >= start && position + run.length <= end) {
      piece.specials.push_back({position - start, run});
    }
    position += run.length;
  }
  std::size_t paragraph = ParagraphIndexAt(text_, static_cast<std::size_t>(start));
  for (std::int32_t k = start; k < end; ++k) {
    if (text_[k] == kParagraphEnd) piece.endFormats.push_back(paragraphs_[paragraph++]);
  }
  return piece;
}

bool Story::Insert(std::int32_t position, const StoryPiece& piece) {
  const IndexDropper dropIndex{index_};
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
  std::vector<StyleRun> styles;
  styles.reserve(styleRuns_.size() + piece.styleRuns.size() + 1);
  const auto append = [&styles](std::uint16_t format, std::int32_t length) {
    if (length <= 0) return;
    if (!styles.empty() && styles.back().format == format) {
      styles.back().length += length;
    } else {
      styles.push_back({format, length});
    }
  };
  std::int32_t runStart = 0;
  for (const StyleRun& run : styleRuns_) {
    append(run.format, std::min(runStart + run.length, position) - runStart);
    runStart += run.length;
  }
  for (const StyleRun& run : piece.styleRuns) append(run.format, run.length);
  runStart = 0;
  for (const StyleRun& run : styleRuns_) {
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
  for (const TextRun& run : textRuns_) {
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
  std::vector<std::uint16_t> paragraphs = paragraphs_;
  const std::size_t paragraph = ParagraphIndexAt(text_, static_cast<std::size_t>(position));
  paragraphs.insert(paragraphs.begin() + static_cast<std::ptrdiff_t>(paragraph), piece.endFormats.begin(),
                    piece.endFormats.end());

  std::u16string text = text_;
  text.insert(static_cast<std::size_t>(position), piece.text);
  if (styles.empty()) styles.push_back({StyleValueAt(position), 0});
  std::string problem;
  std::optional<Story> made = Make(std::move(text), std::move(styles), specials, std::move(paragraphs), problem);
  if (!made) return false;
  *this = std::move(*made);
  return true;
}

bool Story::SetFormat(std::int32_t start, std::int32_t end, std::uint16_t format) {
  const IndexDropper dropIndex{index_};
  if (start < 0 || end < start || end > Length()) return false;
  if (start == end) return true;
  std::vector<StyleRun> runs;
  runs.reserve(styleRuns_.size() + 2);
  const auto append = [&runs](std::uint16_t value, std::int32_t length) {
    if (length <= 0) return;
    if (!runs.empty() && runs.back().format == value) {
      runs.back().length += length;
    } else {
      runs.push_back({value, length});
    }
  };
  // What lies before the range, the range, then what lies after it.
  std::int32_t runStart = 0;
  for (const StyleRun& run : styleRuns_) {
    append(run.format, std::min(runStart + run.length, start) - runStart);
    runStart += run.length;
  }
  append(format, end - start);
  runStart = 0;
  for (const StyleRun& run : styleRuns_) {
    append(run.format, runStart + run.length - std::max(runStart, end));
    runStart += run.length;
  }
  styleRuns_ = std::move(runs);
  return true;
}

bool Story::SetParagraphFormat(std::size_t index, std::uint16_t format) {
  const IndexDropper dropIndex{index_};
  if (index >= paragraphs_.size()) return false;
  paragraphs_[index] = format;
  return true;
}

bool Story::SetMark(std::int32_t start, std::int32_t end, std::uint32_t opcode) {
  const IndexDropper dropIndex{index_};
  if (start < 0 || end < start || end > Length()) return false;
  if (start == end) return true;
  std::vector<TextRun> runs;
  runs.reserve(textRuns_.size() + 2);
  const auto push = [&runs](const TextRun& run) {
    if (run.length <= 0) return;
    if (!runs.empty() && ((runs.back().IsPlain() && run.IsPlain()) ||
                          (runs.back().IsMarkedText() && run.IsMarkedText() && runs.back().opcode == run.opcode))) {
      runs.back().length += run.length;
    } else {
      runs.push_back(run);
    }
  };
  std::int32_t runStart = 0;
  for (const TextRun& run : textRuns_) {
    const std::int32_t runEnd = runStart + run.length;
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
    runStart = runEnd;
  }
  textRuns_ = std::move(runs);
  return true;
}

bool Story::InsertRun(std::int32_t position, std::u16string_view text, const TextRun& run) {
  if (position < 0 || position > Length() || text.empty()) return false;
  if (std::find(text.begin(), text.end(), kParagraphEnd) != text.end()) return false;
  const IndexDropper dropIndex{index_};
  Story trial = *this;
  trial.index_.built = false;
  // Marked text is only an attribute of its characters: a new run may stand
  // inside it, which then goes on after the new run.
  std::int32_t runStart = 0;
  for (std::size_t i = 0; i < trial.textRuns_.size(); ++i) {
    TextRun& holder = trial.textRuns_[i];
    if (runStart < position && position < runStart + holder.length && holder.IsMarkedText()) {
      TextRun rest = holder;
      rest.length = runStart + holder.length - position;
      holder.length = position - runStart;
      trial.textRuns_.insert(trial.textRuns_.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
      break;
    }
    runStart += holder.length;
  }
  StoryPiece piece;
  piece.text = text;
  const auto count = static_cast<std::int32_t>(text.size());
  const std::uint16_t format =
      styleRuns_.empty() ? 0 : (position == 0 ? styleRuns_.front().format : StyleValueAt(position - 1));
  piece.styleRuns = {{format, count}};
  TextRun inserted = run;
  inserted.length = count;
  piece.specials = {{0, inserted}};
  if (!trial.Insert(position, piece)) return false;
  *this = std::move(trial);
  return true;
}

}  // namespace xthost::model
