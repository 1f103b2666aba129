// The story text walker of the export: what one story's runs become in the
// container. The export driver walks a story's cursor run by run, opens one
// container paragraph per host paragraph and hands each run here: ordinary
// text becomes text runs split where the code page or the kind of unit
// changes (RunAccumulator, ExportTextRun), page numbers become
// special-character records, anchored objects place holders, and hidden
// markers and other objects reference points or place holders with their
// number in the hidden-content register (WriteRefPoints). Beside the runs
// it writes where each paragraph stands on its page and the story's layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "Filter/Attrib_DN.h"
#include "QAPI/QStory.h"
#include "kvl/dn_kvl.h"
#include "xtapi/lines.h"

class Mapper;

// The pending units of one text run: one container text run is written for
// each longest sequence of units of one code page and one kind.
class RunAccumulator {
 public:
  // Kinds of units and the container run they go to.
  static constexpr std::uint32_t kUnicode = 16;    // UTF-16 text
  static constexpr std::uint32_t kMultibyte = 32;  // bytes (the initial kind)
  static constexpr std::uint32_t kSpecial = 64;    // host special-character codes
  static constexpr std::uint32_t kWide = 128;      // 16-bit units of a multibyte encoding
  // Code pages with a meaning of their own.
  static constexpr std::uint32_t kMarkerCodePage = 5;  // the code page of the run's font, when the next unit comes
  static constexpr std::uint32_t kUtf16CodePage = 1200;
  static constexpr std::uint32_t kNoCodePage = 65535;
  static constexpr std::uint32_t kDefaultCodePage = 1252;

  // The paragraph is held while the accumulator lives.
  RunAccumulator(Ref<DN_KVL::Export::IPara> paragraph, Attribs& attribs);
  // Writes what is pending.
  ~RunAccumulator();
  RunAccumulator(const RunAccumulator&) = delete;
  RunAccumulator& operator=(const RunAccumulator&) = delete;

  void AppendUnicode(char16_t unit, std::uint32_t codePage);
  // The same for `count` units in a row, which stay where they are until
  // the next Flush (they are only copied when more units follow them).
  void AppendUnicodes(const char16_t* units, std::size_t count, std::uint32_t codePage);
  // A unit of the code page; code page 65535 stands for 1252.
  void AppendCodePageUnit(char16_t unit, std::uint32_t codePage);
  void AppendSpecial(std::uint8_t code, std::uint32_t codePage);
  void AppendWide(char16_t unit, std::uint32_t codePage);
  void Flush();

  std::uint32_t CodePage() const { return mCodePage; }
  std::uint32_t Kind() const { return mKind; }
  const Attribs& RunAttribs() const { return mAttribs; }

 private:
  void Switch(std::uint32_t codePage, std::uint32_t kind);
  // The borrowed units become the start of the units kept.
  void KeepBorrowed();

  Ref<DN_KVL::Export::IPara> mParagraph;
  Attribs& mAttribs;
  // Pending UTF-16 text that is still where the caller keeps it: a run of
  // plain text is written without being copied.
  std::u16string_view mBorrowed;
  std::u16string mUnits;  // kinds 16 and 128
  std::string mBytes;     // kinds 32 and 64
  std::uint32_t mCodePage;
  std::uint32_t mKind = kMultibyte;
};

// Takes one character of a text run into the accumulator by the
// special-character and control-character tables; false when the tables
// leave it to be written as ordinary UTF-16 text. `nonBreaking` selects the
// non-breaking variants (bit 0x0080 of the run's style word).
bool ClassifyTextUnit(RunAccumulator& accumulator, char16_t unit, bool nonBreaking);
// Whether ClassifyTextUnit takes the unit and puts nothing into the
// accumulator for it (paragraph and line ends and the other dropped
// characters).
bool DropsTextUnit(char16_t unit, bool nonBreaking);

// The text runs of the characters from the cursor's position to its run
// end. A text the host cannot read is passed over.
void ExportTextRun(Ref<DN_KVL::Export::IPara> paragraph, StoryText::RunCursor& cursor, Attribs& attribs);
// ExportTextRun surely writes nothing for the cursor's run: the run is
// empty, or its characters, as loaded with the story, are all dropped ones
// for the run's style word.
bool TextRunWritesNothing(const StoryText::RunCursor& cursor);
// The place holder or reference point of the object or hidden marker at the
// cursor, by its number in the mapper's hidden-content register; nothing
// when none is registered there.
void WriteRefPoints(Ref<DN_KVL::Export::IPara> paragraph, StoryText::RunCursor& cursor, Attribs& attribs,
                    const Mapper& mapper);
// One special-character run for the page-number characters of the
// cursor's run (kinds 5, 6, 7): a {"page_number", "Last" / "Curr" / "Next"}
// record for each.
void WritePageNumberRun(Ref<DN_KVL::Export::IPara> paragraph, StoryText::RunCursor& cursor, Attribs& attribs);
// The place holder of the anchored item at the cursor, with its number in
// the mapper's hidden-content register; an item without one writes nothing
// and is logged. Whether a place holder was written.
bool WriteAnchoredObject(Ref<DN_KVL::Export::IPara> paragraph, StoryText::RunCursor& cursor, const Mapper& mapper);

// Reads `count` characters at the position, keeping the low byte of each
// (no terminator added); the host's status.
xtapi::XTStatus ReadStoryChars(StoryText& story, std::int32_t position, std::int32_t count, char* buffer);
// The attributes into the set, with their own code page.
xtapi::XTStatus WriteAttribsTo(Attribs& attribs, const Ref<DN_KVL::Export::IAttrs>& set);
// "layer_name" and "layer_visibility" of the box's layer into the story's
// set; false (the other attribute still written) when either cannot be had,
// and for a box the skip flags leave out.
bool WriteLayerAttrs(std::int32_t box, const Ref<DN_KVL::Export::IAttrs>& set, bool skipNonText, bool skipMaster);
// The master spread recorded for the story (1-based), 0 for none.
std::int16_t StoryPageOfIndex(const Mapper& mapper, std::int32_t story);

// Where a box stands: its frame and angle (16.16 points and degrees), the
// number of the page that holds it and that page's bounds in its spread.
// Off the pages a document box counts on the first or the last page of its
// spread, by the side it lies on, a master box (a master-page index other
// than 0) on the page nearest. Values the host does not give stay 0.
struct BoxOnPage {
  std::int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::int32_t angle = 0;
  std::int32_t page = 0;
  xtapi::XTFixedRect pageBounds{};
};
BoxOnPage LocateBox(std::int32_t box, std::int16_t masterPageIndex);
// The lines the host laid out in the box, their starts as story positions;
// none when the host gives no records.
std::vector<xtapi::XTLineRecord> PlacedLines(std::int32_t box);
// A placed line and the box of its chain that shows it.
struct ChainLine {
  std::int32_t box = 0;
  xtapi::XTLineRecord record{};
};
// The placed lines of every box of the chain from `box` on, in the chain's
// order, each box asked once.
std::vector<ChainLine> PlacedChainLines(std::int32_t box);
// The lines of the paragraph [first, end) among a story's chain lines: from
// the line that begins at `first` on, in the box that shows it (what flows
// on into the next box stands on another page); none when no line begins
// there. Paragraphs come in story order, so the search goes on from
// `cursor`, which is left at the paragraph's first line.
std::span<const ChainLine> ParagraphLines(const std::vector<ChainLine>& lines, std::size_t& cursor,
                                          std::int32_t first, std::int32_t end);

// Where the paragraphs of the stories stand on their pages. One lives with
// an export: it keeps the geometry it wrote last, which a paragraph that no
// laid-out line begins gets again, and the line records of the story being
// walked, fetched once per story and searched forward.
class ParagraphPlacement {
 public:
  // "stylename" (when asked and a story is given), "sectional_pos",
  // "angle" (when the box is turned), "horizontal_pos", "vertical_pos",
  // "width" and "height" of the text [first, end) of the box's story, in
  // whole points from the top-left corner of its page. An empty range
  // places the box itself; otherwise the lines of the paragraph are placed,
  // in the box of its chain that shows them. A master-page index other than
  // 0 numbers the page among the master pages.
  void WriteParagraphAttrs(std::int32_t box, StoryText* story, DN_KVL::Export::IAttrs& set, std::int32_t first,
                           std::int32_t end, std::int16_t masterPageIndex, bool withStyleName, const Mapper& mapper);

 private:
  struct Geometry {
    std::int32_t horizontal = 0;
    std::int32_t vertical = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
  };
  // The box as LocateBox finds it, asked once per box and master-page index.
  const BoxOnPage& PlaceOf(std::int32_t box, std::int16_t masterPageIndex);
  void LoadLines(std::int32_t box);
  const std::u16string* StyleName(std::int16_t sheet);

  Geometry mKept;
  std::int32_t mKeptAngle = 0;
  // The story whose lines are loaded: its first box and the text-change
  // count they were read at.
  std::int32_t mLinesBox = 0;
  std::uint32_t mLinesStamp = 0;
  std::vector<ChainLine> mLines;
  std::size_t mCursor = 0;
  std::map<std::pair<std::int32_t, std::int16_t>, BoxOnPage> mPlaces;
  std::map<std::int16_t, std::u16string> mStyleNames;
};
