// A story: UTF-16 text with three covering run lists kept consistent through
// every edit.
// - Style runs give each character its character format (an index into the
//   project's table: the run's style value).
// - Text runs give each character its kind: plain text, an anchored item or
//   an opcode stored in the text (flag word 1), a hidden-content marker (0x40
//   opening, 0x20 closing) or a page-number character (5 previous, 6 current,
//   7 next box's page). Plain runs are never adjacent.
// - Paragraphs: one paragraph-format index per paragraph; a paragraph ends
//   with character 13.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xthost::model {

// Run flag words.
inline constexpr std::uint32_t kRunText = 0;
inline constexpr std::uint32_t kRunObject = 1;
inline constexpr std::uint32_t kRunPageLast = 5;
inline constexpr std::uint32_t kRunPageCurrent = 6;
inline constexpr std::uint32_t kRunPageNext = 7;
inline constexpr std::uint32_t kRunHiddenEnd = 0x20;
inline constexpr std::uint32_t kRunHiddenStart = 0x40;

// Characters with a meaning of their own. Each appears in the text only as
// the one character of its run.
inline constexpr char16_t kParagraphEnd = 13;
inline constexpr char16_t kPageLastChar = 1;
inline constexpr char16_t kPageCurrentChar = 2;
inline constexpr char16_t kPageNextChar = 3;
inline constexpr char16_t kMarkerChar = 4;
inline constexpr char16_t kAnchorChar = 5;

// A plug-in's text mark is an opcode whose low byte is 0 and whose upper 24
// bits hold the plug-in's identifier (byte-reversed); host opcodes such as
// the paragraph id (136) are not marks.
constexpr bool IsMarkOpcode(std::uint32_t opcode) { return opcode != 0 && (opcode & 0xFF) == 0; }

struct TextRun {
  std::int32_t length = 0;
  std::uint32_t flags = kRunText;
  // Flag word 1: the opcode stored in the text; an anchored item carries only
  // a text mark here (0 when it is unmarked).
  std::uint32_t opcode = 0;
  std::int32_t item = 0;  // flag word 1: the anchored item (0 for an opcode)

  bool IsPlain() const { return flags == kRunText && opcode == 0 && item == 0; }
  // Marked text: an opcode run of a text mark.
  bool IsMarkedText() const { return flags == kRunObject && item == 0 && IsMarkOpcode(opcode); }
  bool operator==(const TextRun&) const = default;
};

struct StyleRun {
  std::uint16_t format = 0;
  std::int32_t length = 0;
  bool operator==(const StyleRun&) const = default;
};

// A text run that is not plain text, with its position.
struct SpecialRun {
  std::int32_t position = 0;
  TextRun run;
  bool operator==(const SpecialRun&) const = default;
};

// A piece of the host's text-run table: a text run cut at style-run
// boundaries and after each character 13, 11 and 12 of plain text. Its value
// carries the flag word in the high 16 bits and the style value of its
// formatting in the low 16, so the low half of a text-run value and the
// style-run value of the same text agree.
struct TextRunPiece {
  std::uint32_t value = 0;
  std::int32_t length = 0;
  TextRun run;  // the text run the piece belongs to
};

// A range of a story with everything that formats it, to be inserted into a
// story elsewhere: the text, its style runs, its special runs (positions
// from the range's start) and the paragraph formats of the paragraph ends it
// holds, in order.
struct StoryPiece {
  std::u16string text;
  std::vector<StyleRun> styleRuns;
  std::vector<SpecialRun> specials;
  std::vector<std::uint16_t> endFormats;
};

class Story {
 public:
  Story() = default;
  // A story checked for consistency; nothing (with the reason) when the runs
  // do not cover the text, special runs overlap or misplace their characters,
  // or the paragraph count does not match the paragraph ends.
  static std::optional<Story> Make(std::u16string text, std::vector<StyleRun> styleRuns,
                                   const std::vector<SpecialRun>& specials, std::vector<std::uint16_t> paragraphs,
                                   std::string& error);

  const std::u16string& Text() const { return text_; }
  std::int32_t Length() const { return static_cast<std::int32_t>(text_.size()); }
  const std::vector<StyleRun>& StyleRuns() const { return styleRuns_; }
  const std::vector<TextRun>& TextRuns() const { return textRuns_; }
  const std::vector<std::uint16_t>& Paragraphs() const { return paragraphs_; }
  std::vector<SpecialRun> Specials() const;
  // The anchored items of the text, in text order.
  const std::vector<std::int32_t>& AnchoredItems() const;
  bool HoldsAnchored(std::int32_t item) const;

  // The style value of the character at `position` (of the last character
  // for the end of the text; of the first run for an empty story).
  std::uint16_t StyleValueAt(std::int32_t position) const;
  // The index of the text run that holds `position` (TextRuns().size() past
  // the end), and where that run begins.
  std::size_t TextRunAt(std::int32_t position, std::int32_t* runStart = nullptr) const;
  // The index of the paragraph that holds `position` (the count of
  // paragraph ends before it).
  std::size_t ParagraphAt(std::int32_t position) const;
  std::vector<TextRunPiece> TextRunTable() const;

  // ---- edits (false, changing nothing, for a range outside the text) ----
  // Inserts plain text with the formatting at the insertion point (that of
  // the character before it). Text holding a character with a meaning of its
  // own (kMarkerChar, ...) is refused.
  bool InsertText(std::int32_t position, std::u16string_view text);
  // Deletes [start, end); the anchored items whose runs went are added to
  // `removedItems` when given.
  bool DeleteText(std::int32_t start, std::int32_t end, std::vector<std::int32_t>* removedItems = nullptr);
  // [start, end) with its formatting; nothing for a range outside the text.
  // An opcode run that the range cuts comes along as plain text.
  std::optional<StoryPiece> Extract(std::int32_t start, std::int32_t end) const;
  // Inserts a piece at `position`: its runs keep their formats, and each of
  // its paragraph ends closes a paragraph of the format it brought. False,
  // changing nothing, for a position outside the text, a piece whose runs do
  // not fit its text, or special runs inside an opcode run.
  bool Insert(std::int32_t position, const StoryPiece& piece);
  // Gives [start, end) the character format `format`.
  bool SetFormat(std::int32_t start, std::int32_t end, std::uint16_t format);
  // Gives [start, end) the text mark `opcode` (0 clears marks): plain and
  // marked text becomes marked text, anchored items carry the mark as their
  // opcode; page numbers, hidden markers and host opcode runs stay as they
  // are. Adjacent marked text of one mark joins.
  bool SetMark(std::int32_t start, std::int32_t end, std::uint32_t opcode);
  // Inserts one character that stands for a run of its own (a page number,
  // an opcode run with its text) with the formatting at the insertion point.
  // Marked text around the position is split; false (changing nothing) for
  // a position outside the text or inside a host opcode run.
  bool InsertRun(std::int32_t position, std::u16string_view text, const TextRun& run);
  // Gives the paragraph `index` the paragraph format `format`.
  bool SetParagraphFormat(std::size_t index, std::uint16_t format);

  // Empty when the story is consistent, else what is wrong.
  std::string CheckConsistency() const;

  bool operator==(const Story&) const = default;

 private:
  // What the queries above look up, made from the runs at the first query
  // after an edit, so that a walk over the story asks in logarithmic time.
  struct Index {
    bool built = false;
    std::vector<std::int32_t> textRunEnds;
    std::vector<std::int32_t> styleRunEnds;
    std::vector<std::int32_t> paragraphEnds;  // positions of the paragraph ends
    std::vector<std::int32_t> anchored;       // in text order
    std::vector<std::int32_t> anchoredSorted;
    // Derived data: two stories with the same text and runs are equal.
    bool operator==(const Index&) const { return true; }
  };
  const Index& Indexed() const;
  // Drops the index when an edit ends, whatever the edit looked up before.
  struct IndexDropper {
    Index& index;
    ~IndexDropper() { index.built = false; }
  };

  std::u16string text_;
  std::vector<StyleRun> styleRuns_;
  std::vector<TextRun> textRuns_;
  std::vector<std::uint16_t> paragraphs_ = {0};
  mutable Index index_;
};

}  // namespace xthost::model
