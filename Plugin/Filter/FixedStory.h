// What of a host story must survive when its translation replaces the text:
// a snapshot, taken before the first change, of the story as a sequence of
// segments from 0 to its length. Free text lies between the fixed items:
// line, frame and paragraph breaks that end text runs, and the objects and
// hidden markers the layout analysis registered. The writer of translated
// paragraphs walks the segments front to back; their positions refer to the
// story as it was when the snapshot was taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class Mapper;
class StoryText;
struct StoryAnswers;

struct FixedSegment {
  std::int32_t id = 0;     // kFixedText, kFixedBreak, or the register's number of the marker
  std::int32_t kind = 0;   // of a marker its HiddenMarkerKind (0, 1 or 1000); 0 otherwise
  std::int32_t first = 0;  // inclusive
  std::int32_t end = 0;    // exclusive

  bool operator==(const FixedSegment&) const = default;
};

// A stretch of the story's text, [start, end).
struct FixedRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
};

// Never empty; replaced by the translation.
inline constexpr std::int32_t kFixedText = -3;
// One character: 11, 12 or 13 at the end of a text run.
inline constexpr std::int32_t kFixedBreak = -2;

class FixedStory {
 public:
  using Segments = std::vector<FixedSegment>;

  // The snapshot of the story the box shows; the mapper's hidden-content
  // register tells which object runs and markers are fixed.
  FixedStory(std::int32_t box, const Mapper& mapper);
  // The same of a story loaded already (its whole text), unchanged since;
  // what a walk over it asked already (`answers`, when given) is not asked
  // again.
  FixedStory(StoryText& text, const Mapper& mapper, const StoryAnswers* answers = nullptr);

  Segments::const_iterator begin() const { return segments_.begin(); }
  Segments::const_iterator end() const { return segments_.end(); }
  std::size_t size() const { return segments_.size(); }
  bool empty() const { return segments_.empty(); }
  const FixedSegment& operator[](std::size_t index) const { return segments_[index]; }
  // The box whose story was taken and the story's length then.
  std::int32_t Box() const { return box_; }
  // The host's reference of the story taken.
  std::uint32_t StoryRef() const { return story_; }
  std::int32_t Length() const { return length_; }
  // The character of the break segment `index` (11, 12 or 13).
  char16_t BreakCharacter(std::size_t index) const;
  // The story's paragraph-id runs, each whole, in text order, whether the
  // register knows them or not.
  const std::vector<FixedRange>& ParagraphIds() const { return paragraphIds_; }

 private:
  void Take(StoryText& text, const Mapper& mapper, const StoryAnswers* answers);

  Segments segments_;
  // The breaks that are not paragraph ends, by segment index, ascending:
  // the writer asks for every break, and nearly all are paragraph ends.
  std::vector<std::pair<std::size_t, char16_t>> otherBreaks_;
  std::vector<FixedRange> paragraphIds_;
  std::int32_t box_;
  std::uint32_t story_ = 0;
  std::int32_t length_ = 0;
};
