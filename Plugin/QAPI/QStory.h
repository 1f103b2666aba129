// Story text as the plug-in walks and edits it: a snapshot of the story a
// box shows (StoryInfo), the story's run tables and its text as bytes
// (StoryText) with a cursor that steps from run end to run end, and a list
// of ranges deleted from the story in one pass (RangeList). Snapshots go
// stale when the text-change counter moves; a stale one asks the host again
// before its next host call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QAPI/QHandle.h"
#include "QAPI/TextChangeCounter.h"
#include "xtapi/text.h"

class StoryInfo {
 public:
  // A snapshot of the story `box` shows; a box that is not positive has an
  // empty story. Leaves the host's text mode at 1.
  explicit StoryInfo(std::int32_t box);

  // Asks the host again, putting its text mode back afterwards.
  void Refresh();
  bool IsStale() const { return stamp != TextChangeCounter::Value(); }
  void RefreshIfStale() {
    if (IsStale()) Refresh();
  }

  std::int32_t box;
  std::uint32_t story = 0;
  std::int32_t length = 0;  // never negative
  std::int32_t firstExtra = 0;
  std::int32_t secondExtra = 0;
  // As taken at construction, never refreshed.
  std::int32_t snapshotLength = 0;
  std::int32_t snapshotFirstExtra = 0;
  std::int32_t snapshotSecondExtra = 0;
  std::uint32_t stamp = 0;

 private:
  void Query(bool restoreMode);
};

// A run table the host filled: {value, length} entries in a host handle.
class RunTable {
 public:
  // Fills the table with the story's style runs or text runs; throws
  // std::bad_alloc when the host cannot. Trailing empty entries are dropped.
  void Fill(StoryInfo& info, bool styleRuns);

  std::uint32_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  // The Count() entries in one piece.
  const xtapi::XTRunEntry* Entries() const { return entries_.get(); }
  // Entry `index` (below Count()); a negative length reads as 0.
  xtapi::XTRunEntry Entry(std::uint32_t index) const {
    return index < count_ ? entries_[index] : xtapi::XTRunEntry{0, 0};
  }

 private:
  HandleBuffer handle_;
  // The handle's entries as filled, read at every step of a walk: copied
  // once rather than asked of the host each time.
  std::unique_ptr<xtapi::XTRunEntry[]> entries_;
  std::uint32_t count_ = 0;
};

class StoryText : public StoryInfo {
 public:
  // What a load of the story takes: a walk that never asks for Text() (of
  // runs and their attributes alone) spares reading the whole text.
  enum class Load { kRunsAndText, kRuns };

  // Loads the story of the box: its run tables and, unless only the runs
  // are asked for, its whole text, each character narrowed to its low byte.
  explicit StoryText(std::int32_t box, Load load = Load::kRunsAndText);

  const RunTable& StyleRuns() const { return styleRuns_; }
  const RunTable& TextRuns() const { return textRuns_; }
  // Zero-terminated, snapshotLength bytes before the terminator. A story
  // loaded for its runs alone reads its text here, on the first call.
  const char* Text() const;
  // The low bytes of the loaded text's characters [from, end), which lie
  // inside it (what Text() holds there, without making all of it).
  std::string LoadedBytes(std::int32_t from, std::int32_t end) const;
  // The whole text as the host keeps it (ReadWideText): the one read with
  // the loaded text while the text is unchanged, else asked of the host;
  // valid until the next call.
  std::u16string_view WideText();
  // `count` characters from `start` of the text read with the loaded text,
  // while the text is unchanged and they lie inside it; null otherwise (the
  // caller asks the host).
  const char16_t* LoadedUnits(std::int32_t start, std::int32_t count) const;
  // The host's text reference of the story (GetTextRef), asked once while
  // the text is unchanged.
  std::uint32_t TextRef();
  // The text is not loaded yet, or was loaded since the last text change.
  bool TextIsCurrent() const { return !loaded_ || textStamp_ == TextChangeCounter::Value(); }
  // A 64-bit digest of the story as read here: its reference, its text as
  // the host keeps it and both run tables. False when they were not all read
  // since the last text change, or the text could not be read in one piece.
  bool ContentDigest(std::uint64_t& digest) const;
  // GetRunInfo for this story (refreshed first when stale); the answer for
  // a style value is kept while the text is unchanged, as every walk over
  // the story meets the same few values at every style run.
  void RunInfo(std::uint32_t styleValue, xtapi::XTCharAttrRec* attributes, std::uint16_t* runValue);
  // The flag word of a text run value (the host's text run record), kept
  // in the same way: a story's runs share a few values.
  std::int32_t RunFlags(std::uint32_t textRunValue);

  // Walks the text in steps that end wherever a style run or a text run
  // ends, keeping the host's attributes of the current style run.
  struct RunCursor {
    struct SubCursor {
      std::uint32_t zero = 0;
      const RunTable* table = nullptr;
      std::int32_t start = 0;
      std::uint32_t index = 0;
    };

    xtapi::XTCharAttrRec attributes{};
    SubCursor style;
    SubCursor text;
    std::uint16_t runValue = 0;
    std::int32_t position = 0;
    std::int32_t length = 0;
    StoryText* story = nullptr;

    // The steps of a walk are defined here: every walk takes them once or
    // more for every run of its story.
    RunCursor& Begin(StoryText& story);
    // The same for a walk that never reads `attributes` or `runValue`: the
    // host's attributes of its style runs are not asked for.
    RunCursor& BeginRuns(StoryText& story);
    bool HasMore() const { return text.table && text.start < length && text.index < text.table->Count(); }
    std::int32_t RunEnd() const { return Clamp(std::min(StyleEnd(), TextEnd())); }
    bool RunsInOrder() const { return StyleEnd() <= TextEnd(); }
    // The low 16 bits of the current text run's value.
    std::uint16_t CurrentChar() const {
      if (!text.table || text.index >= text.table->Count()) return 0;
      return static_cast<std::uint16_t>(text.table->Entry(text.index).value & 0xFFFF);
    }
    void RunValueAt(xtapi::XTTextRunRec& record, std::uint16_t* value);
    // The current text run's flag word.
    std::int32_t Current() {
      if (known_.table != nullptr && known_.table == text.table && known_.index == text.index &&
          known_.story == story && known_.stamp == TextChangeCounter::Value()) {
        return known_.flags;
      }
      return AskCurrent();
    }
    RunCursor& Next();

   private:
    static constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();
    static std::int32_t Clamp(std::int64_t value) {
      return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
    }
    // Where the current run of each table ends; a table that has run out
    // never ends a step.
    std::int64_t StyleEnd() const {
      if (!style.table || style.index >= style.table->Count()) return kNoEnd;
      return std::int64_t{style.start} + style.table->Entry(style.index).length;
    }
    std::int64_t TextEnd() const {
      if (!text.table || text.index >= text.table->Count()) return text.start;
      return std::int64_t{text.start} + text.table->Entry(text.index).length;
    }
    // Current() of a run it has not asked about yet.
    std::int32_t AskCurrent();
    // The host's attributes of a new style run, for Next(), which stays
    // free of calls on its common steps.
    [[gnu::noinline]] RunCursor& TakeStyle(std::uint32_t styleValue);

    // The flag word Current() last asked the host for: the walk asks for it
    // again and again at one run, and it stays while the text is unchanged.
    struct KnownFlags {
      const RunTable* table = nullptr;
      std::uint32_t index = 0;
      std::uint32_t stamp = 0;
      const StoryText* story = nullptr;
      std::int32_t flags = 0;
    };
    KnownFlags known_;
    bool withAttributes_ = true;
  };

 private:
  struct KnownStyle {
    std::uint32_t value;
    std::uint32_t stamp;
    xtapi::XTCharAttrRec attributes;
    std::uint16_t runValue;
  };
  struct KnownFlags {
    std::uint32_t value;
    std::uint32_t stamp;
    std::int32_t flags;
  };
  // A story of more values than this asks the host for the rest.
  static constexpr std::size_t kKnownStyles = 64;

  void LoadText() const;
  // RunFlags of a value not kept (or of a stale story): the host is asked.
  std::int32_t AskRunFlags(std::uint32_t textRunValue);

  RunTable styleRuns_;
  RunTable textRuns_;
  // Filled by the constructor, or by the first Text() of a runs-only load:
  // the characters as read (when the host could read them; their low bytes
  // are made on the first Text()), else their low bytes as read a piece at
  // a time, and the count of text changes when they were read.
  mutable bool loaded_ = false;
  mutable std::vector<char> text_;
  mutable std::unique_ptr<char16_t[]> units_;
  mutable std::size_t unitCount_ = 0;
  mutable bool unitsRead_ = false;
  mutable std::uint32_t textStamp_ = 0;
  // The count of text changes when the run tables were filled, and the
  // digest of the content once made.
  std::uint32_t tablesStamp_ = 0;
  mutable bool digestMade_ = false;
  mutable std::uint64_t digest_ = 0;
  // WideText() of a changed story.
  std::u16string reread_;
  std::uint32_t textRef_ = 0;
  std::uint32_t textRefStamp_ = 0;
  std::uint32_t textRefStory_ = 0;
  std::vector<KnownStyle> knownStyles_;
  std::vector<KnownFlags> knownFlags_;
};

// Inline as well: asked at every run of every walk.
inline std::int32_t StoryText::RunFlags(std::uint32_t textRunValue) {
  // Asked at every run of every walk: a value kept for the story as it
  // stands is answered here, anything else asks on.
  if (stamp == TextChangeCounter::Value()) {
    for (const KnownFlags& known : knownFlags_) {
      if (known.value == textRunValue && known.stamp == stamp) return known.flags;
    }
  }
  return AskRunFlags(textRunValue);
}

inline std::int32_t StoryText::RunCursor::AskCurrent() {
  const std::uint32_t stamp = TextChangeCounter::Value();
  // Only a run the host was asked about is remembered; a cursor without
  // a run reads as plain text.
  if (!story || !text.table || text.index >= text.table->Count()) return 0;
  const std::int32_t flags = story->RunFlags(text.table->Entry(text.index).value);
  known_ = {text.table, text.index, stamp, story, flags};
  return flags;
}

// Inline: every walk takes this step at every run of its story.
inline StoryText::RunCursor& StoryText::RunCursor::Next() {
  const RunTable* const texts = text.table;
  const RunTable* const styles = style.table;
  if (!texts || !styles) return *this;
  // The tables read through locals: the cursor's own fields change below.
  const std::uint32_t textCount = texts->Count();
  const std::uint32_t styleCount = styles->Count();
  const xtapi::XTRunEntry* const textEntries = texts->Entries();
  const xtapi::XTRunEntry* const styleEntries = styles->Entries();
  // Each table's end is found once: moving one table on leaves the other's
  // end where it was.
  const std::int64_t textEnd =
      text.index < textCount ? std::int64_t{text.start} + textEntries[text.index].length : text.start;
  const std::int64_t styleEnd =
      style.index < styleCount ? std::int64_t{style.start} + styleEntries[style.index].length : kNoEnd;
  position = Clamp(std::min(styleEnd, textEnd));
  if (textEnd == position && text.index < textCount) {
    text.start = Clamp(textEnd);
    ++text.index;
    if (text.index >= textCount) return *this;
  }
  if (style.index >= styleCount || styleEnd != position) return *this;
  const std::uint32_t value = styleEntries[style.index].value;
  style.start = Clamp(styleEnd);
  ++style.index;
  if (!withAttributes_ || style.index >= styleCount || styleEntries[style.index].value == value) return *this;
  return TakeStyle(styleEntries[style.index].value);
}

// Deletes a list of ranges from the story of a box in one pass, from the
// front (shifting later ranges by what went before) or from the back.
class RangeList {
 public:
  struct Range {
    std::int32_t start;
    std::int32_t end;
  };

  RangeList(std::int32_t box, bool fromBack) : box_(box), fromBack_(fromBack) {}
  ~RangeList() { Clear(); }
  RangeList(const RangeList&) = delete;
  RangeList& operator=(const RangeList&) = delete;

  // Ranges come in ascending order and do not overlap; an empty one is not
  // listed, but its end is remembered.
  void Add(std::int32_t start, std::int32_t end);
  void Clear();
  void DeleteText();

  const std::vector<Range>& Ranges() const { return ranges_; }
  std::int32_t Total() const { return total_; }
  std::int32_t LastEnd() const { return lastEnd_; }

 private:
  std::vector<Range> ranges_;
  std::int32_t box_;
  std::int32_t total_ = 0;
  std::int32_t lastEnd_ = 0;
  bool fromBack_;
};

// The attributes and run value of a style value of the story.
void GetRunInfo(std::uint32_t story, std::uint32_t styleValue, xtapi::XTCharAttrRec* attributes,
                std::uint16_t* runValue);
// Reads `count` characters from `start` into `destination`, the low byte of
// each; the host's status.
xtapi::XTStatus ReadStoryChars(std::uint32_t story, std::int32_t start, std::int32_t count, char* destination);
// The story's whole text as the host keeps it (the loaded text of a
// StoryText keeps only the low byte of each character, which cannot tell a
// break from a letter whose low byte is 13); empty when the host cannot read
// it.
std::u16string ReadWideText(const StoryInfo& info);
