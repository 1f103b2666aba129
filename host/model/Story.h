// A story: UTF-16 text with three covering run lists kept consistent through
// every edit.
// - Style runs give each character its character format (an index into the
//   project's table: the run's style value).
// - Text runs give each character its kind: plain text, an anchored item or
//   an opcode stored in the text (flag word 1), a hidden-content marker (0x40
//   opening, 0x20 closing) or a page-number character (5 previous, 6 current,
//   7 next box's page). Plain runs are never adjacent. Hidden content is the
//   text a pair of markers fences: it belongs to the opening marker's run,
//   which holds the marker and that text up to the closing marker, so that
//   it is never plain text (never printed, never translated).
// - Paragraphs: one paragraph-format index per paragraph; a paragraph ends
//   with character 13.
// Text, runs and paragraphs are kept in gap buffers with the positions
// where runs and paragraphs end, so that an edit costs what it changes plus
// how far it is from the last one: writing a story front to back is linear.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/GapBuffer.h"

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
// the first character of its run (a marker, a page number and an anchored
// item are runs of one character; an opening marker's run goes on with the
// hidden content it fences).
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
  // An opening marker's run: the marker and the hidden content after it.
  std::int32_t length = 0;
  std::uint32_t flags = kRunText;
  // Flag word 1: the opcode stored in the text; an anchored item carries only
  // a text mark here (0 when it is unmarked).
  std::uint32_t opcode = 0;
  std::int32_t item = 0;  // flag word 1: the anchored item (0 for an opcode)

  bool IsPlain() const { return flags == kRunText && opcode == 0 && item == 0; }
  // A hidden-content marker's run; its characters (the markers and the
  // content they fence) are never printed.
  bool IsHidden() const { return flags == kRunHiddenStart || flags == kRunHiddenEnd; }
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

// An entry of the host's text-run table as plug-ins are given it.
struct RunTableEntry {
  std::uint32_t value = 0;
  std::int32_t length = 0;
  bool operator==(const RunTableEntry&) const = default;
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

  // Whole views put the gap behind the end: cheap after edits at the end,
  // a copy of what follows the last edit otherwise.
  const std::u16string& Text() const { return text_.View(); }
  std::int32_t Length() const { return static_cast<std::int32_t>(text_.size()); }
  char16_t CharAt(std::int32_t position) const { return text_[static_cast<std::size_t>(position)]; }
  // Copies [start, start + count) (inside the text) to `out`.
  void CopyText(std::int32_t start, std::int32_t count, char16_t* out) const;
  const std::vector<StyleRun>& StyleRuns() const { return styleRuns_.View(); }
  const std::vector<TextRun>& TextRuns() const { return textRuns_.View(); }
  std::size_t TextRunCount() const { return textRuns_.size(); }
  TextRun TextRunByIndex(std::size_t index) const { return textRuns_[index]; }
  std::int32_t TextRunStart(std::size_t index) const { return textRuns_.Start(index); }
  // The style runs' pieces inside [start, end) with where each begins.
  struct StyleSpan {
    std::int32_t start;
    std::int32_t end;
    std::uint16_t format;
  };
  std::vector<StyleSpan> StyleSpans(std::int32_t start, std::int32_t end) const;
  // Calls `visit` with each span StyleSpans would list, in text order.
  template <typename Visit>
  void ForEachStyleSpan(std::int32_t start, std::int32_t end, Visit&& visit) const {
    for (std::size_t i = styleRuns_.IndexAt(start); i < styleRuns_.size() && styleRuns_.Start(i) < end; ++i) {
      const std::int32_t from = std::max(styleRuns_.Start(i), start);
      const std::int32_t to = std::min(styleRuns_.End(i), end);
      if (from < to) visit(StyleSpan{from, to, styleRuns_[i].format});
    }
  }
  // The first span of [position, end); position must lie in the text and
  // before `end`.
  StyleSpan StyleSpanAt(std::int32_t position, std::int32_t end) const {
    const std::size_t i = styleRuns_.IndexAt(position);
    return {position, std::min(styleRuns_.End(i), end), styleRuns_[i].format};
  }
  // The format of the first style run (0 for a story without runs), which
  // text inserted at the beginning takes.
  std::uint16_t FirstStyleValue() const { return styleRuns_.empty() ? 0 : styleRuns_[0].format; }
  bool HasStyleRuns() const { return !styleRuns_.empty(); }
  const std::vector<std::uint16_t>& Paragraphs() const { return paragraphs_.View(); }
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
  // The pieces' values and lengths, built at the first call after an edit
  // and kept: every walk of a plug-in over the story asks for the table.
  const std::vector<RunTableEntry>& RunTable() const;

  // ---- edits (false, changing nothing, for a range outside the text) ----
  // Inserts plain text with the formatting at the insertion point (that of
  // the character before it). Text holding a character with a meaning of its
  // own (kMarkerChar, ...) is refused. Text inserted inside hidden content,
  // or between an opening marker's run and its closing marker, is hidden
  // content too (a paragraph end there is refused).
  bool InsertText(std::int32_t position, std::u16string_view text);
  // The same with the text in the character format `format`: the story
  // that SetFormat() on the inserted text would leave, made in one edit.
  bool InsertText(std::int32_t position, std::u16string_view text, std::uint16_t format);
  // Deletes [start, end); the anchored items whose runs went are added to
  // `removedItems` when given. Hidden content whose opening marker went
  // while some of it stays is plain text from then on.
  bool DeleteText(std::int32_t start, std::int32_t end, std::vector<std::int32_t>* removedItems = nullptr);
  // [start, end) with its formatting; nothing for a range outside the text.
  // An opcode run that the range cuts comes along as plain text, an opening
  // marker with the part of its hidden content the range holds.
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

  bool operator==(const Story& other) const {
    return text_ == other.text_ && styleRuns_ == other.styleRuns_ && textRuns_ == other.textRuns_ &&
           paragraphs_ == other.paragraphs_;
  }

 private:
  // The anchored items, found at the first query after an edit that added
  // or removed one.
  struct Anchors {
    bool built = false;
    std::vector<std::int32_t> inOrder;
    std::vector<std::int32_t> sorted;
  };
  const Anchors& Anchored() const;
  // Parts of CheckConsistency(): the runs against the text, and the count
  // of paragraph formats against the count of paragraph ends.
  // Given the places of the text's host characters (kPageLastChar to
  // kAnchorChar) in order, those alone are looked at.
  std::string CheckRuns(const std::vector<std::int32_t>* own = nullptr) const;
  std::string CheckParagraphCount(std::size_t paragraphEnds) const;
  // InsertText() with the format of the insertion point or, given, its own.
  bool InsertPlain(std::int32_t position, std::u16string_view text, std::optional<std::uint16_t> format);
  // Inserts characters into the text, the style runs and the paragraphs
  // (the caller keeps the text runs): they take `format` or, without it,
  // the format of the character before `position`, and each paragraph end
  // splits its paragraph (whether the text holds any may be given).
  void InsertCharacters(std::int32_t position, std::u16string_view text,
                        std::optional<std::uint16_t> format = std::nullopt,
                        std::optional<bool> paragraphEnds = std::nullopt);
  // The style runs of InsertCharacters() with a format of their own.
  void InsertStyled(std::int32_t position, std::int32_t count, std::uint16_t format);
  // The same at once for the two edits an import makes most, in the run
  // `grown` that holds the character before `position`: text of the run's
  // format where the run before it has that format too (the two join), and
  // text of another format inside the run (it splits); false, changing
  // nothing, for any other.
  bool InsertStyledInRun(std::int32_t position, std::int32_t count, std::uint16_t format, std::size_t grown);
  // Removes [start, end) from the text, the style runs and the paragraphs.
  void EraseCharacters(std::int32_t start, std::int32_t end);
  // Calls `visit(value, length, run)` with each piece of the text-run table
  // in order.
  template <typename Visit>
  void ForEachRunPiece(Visit&& visit) const;
  // Merges text runs `index` - 1 and `index` when both are plain.
  void JoinPlain(std::size_t index);

  GapBuffer<std::u16string> text_;
  RunList<StyleRun> styleRuns_;
  RunList<TextRun> textRuns_;
  GapBuffer<std::vector<std::uint16_t>> paragraphs_{std::vector<std::uint16_t>{0}};
  GapBuffer<std::vector<std::int32_t>, true> paragraphEnds_;  // positions of the paragraph ends
  mutable Anchors anchors_;
  // Where ParagraphAt() found the last paragraph: a place to look first.
  mutable std::size_t paragraphHint_ = 0;
  // RunTable(), cleared by every edit of the text or its runs.
  struct RunTableCache {
    bool built = false;
    std::vector<RunTableEntry> entries;
  };
  mutable RunTableCache runTable_;
};

}  // namespace xthost::model
