/*
 * Turns a story's text runs into runs of the exchange container and writes the position attributes
 * of its paragraphs. RunAccumulator gathers units of one kind and one code page, and Flush writes
 * them as one Unicode, multibyte, special-character or wide run, then that run's attributes.
 * ExportTextRun feeds it stretches of plain text and passes every other unit through the control
 * tables in SpecialChars. The other writers make reference points, page numbers, placeholders and
 * layer attributes. ParagraphPlacement caches box places, the placed lines of a box chain and
 * style-sheet names across paragraphs, reloading the lines when the box or the text change counter
 * changes.
 */
#include "Filter/StoryWalker.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "Filter/Hidden.h"
#include "Filter/Mapper.h"
#include "Filter/NumberText.h"
#include "Filter/SpecialChars.h"
#include "Mixer/BoxRecordLock.h"
#include "Mixer/HostQueries.h"
#include "Mixer/HostSequences.h"
#include "QAPI/HostCall.h"
#include "QAPI/QHandle.h"
#include "QAPI/TextChangeCounter.h"
#include "ReportLog.h"
#include "xtapi/box_records.h"
#include "xtapi/boxes.h"
#include "xtapi/pages.h"
#include "xtapi/strings.h"
#include "xtapi/styles.h"
#include "xtapi/text.h"

namespace {

using namespace std::string_view_literals;

// Bit of the run's style word that selects the non-breaking variants of the control and
// special-code tables.
constexpr std::uint16_t kNonBreakingBit = 0x0080;
// Under kMarkerBits the value kOpeningMarker marks an opening marker; kKindBits adds bit 0x80 to
// those two bits.
constexpr std::uint32_t kMarkerBits = 0x60;
constexpr std::uint32_t kKindBits = 0xE0;
constexpr std::uint32_t kOpeningMarker = 0x40;
// Passed to every run creation here, so no run names a style of its own.
constexpr std::int32_t kNoStyleRef = -1;
// Radians per degree, as the geometry has always turned boxes.
constexpr double kRadiansPerDegree = 0.01745;

// A 16.16 value in whole points, truncated towards zero.
std::int32_t WholePoints(double fixed) { return static_cast<std::int32_t>(std::trunc(fixed / 65536.0)); }

// The number goes to the container as decimal text, not as a numeric attribute.
void SetNumber(DN_KVL::Export::IAttrs& set, std::u16string_view name, std::int64_t value) {
  set.AddAttrOf(name, NumberText(value).View());
}

// The special-character row of a page-number run kind.
const SpecialCharEntry* PageNumberRow(std::int32_t kind) {
  // Kind 0 never matches, so a break or tab row is never returned. Kind 6, for example, gives the
  // row of code 0x02 with name page_number and value Curr.
  for (const SpecialCharEntry& row : SpecialCharTable()) {
    if (row.kind == kind && row.kind != 0) return &row;
  }
  return nullptr;
}

}  // namespace

// ---- RunAccumulator ---------------------------------------------------------------

RunAccumulator::RunAccumulator(Ref<DN_KVL::Export::IPara> paragraph, Attribs& attribs)
    : mParagraph(std::move(paragraph)), mAttribs(attribs), mCodePage(attribs.CodePage()) {}

RunAccumulator::~RunAccumulator() {
  // A failed write of the container is raised when the book closes.
  try {
    // Whatever is still pending becomes the last run here, so a caller that never flushes still
    // has its units written.
    Flush();
  } catch (...) {
  }
}

// A new run starts whenever the code page or the kind changes. Flush runs before the fields
// change, so the pending units are written with the code page they were gathered under.
void RunAccumulator::Switch(std::uint32_t codePage, std::uint32_t kind) {
  if (codePage == mCodePage && kind == mKind) return;
  Flush();
  mCodePage = codePage;
  mKind = kind;
}

// A borrowed view points into the caller's memory and cannot grow, so it is copied into mUnits
// before anything is appended.
void RunAccumulator::KeepBorrowed() {
  if (mBorrowed.empty()) return;
  mUnits.assign(mBorrowed);
  mBorrowed = {};
}

void RunAccumulator::AppendUnicode(char16_t unit, std::uint32_t codePage) {
  Switch(codePage, kUnicode);
  KeepBorrowed();
  mUnits.push_back(unit);
}

void RunAccumulator::AppendUnicodes(const char16_t* units, std::size_t count, std::uint32_t codePage) {
  if (count == 0) return;
  Switch(codePage, kUnicode);
  // When nothing is pending, the stretch is only referenced, not copied. Its units must stay valid
  // until the next Flush, and only a second append copies them.
  if (mUnits.empty() && mBorrowed.empty()) {
    mBorrowed = std::u16string_view(units, count);
    return;
  }
  KeepBorrowed();
  mUnits.append(units, count);
}

void RunAccumulator::AppendCodePageUnit(char16_t unit, std::uint32_t codePage) {
  // A unit without a code page is written under kDefaultCodePage.
  AppendUnicode(unit, codePage == kNoCodePage ? kDefaultCodePage : codePage);
}

void RunAccumulator::AppendSpecial(std::uint8_t code, std::uint32_t codePage) {
  Switch(codePage, kSpecial);
  // Special codes are kept as bytes. Flush turns each one into a special-character record.
  mBytes.push_back(static_cast<char>(code));
}

void RunAccumulator::AppendWide(char16_t unit, std::uint32_t codePage) {
  Switch(codePage, kWide);
  mUnits.push_back(unit);
}

// Each Flush writes at most one run. Attributes go last, with mCodePage, which Switch has not yet
// changed.
void RunAccumulator::Flush() {
  if (mUnits.empty() && mBytes.empty() && mBorrowed.empty()) return;
  Ref<DN_KVL::Export::IAttrs> set;
  if (mParagraph) {
    switch (mKind) {
      case kUnicode: {
        const std::u16string_view units = mBorrowed.empty() ? std::u16string_view(mUnits) : mBorrowed;
        // The length is given in bytes: five units are passed as 10.
        set = mParagraph->PutUnicodes(units.data(), static_cast<std::uint32_t>(units.size() * 2), kNoStyleRef);
        break;
      }
      case kMultibyte:
        set = mParagraph->PutMultibytes(mBytes.data(), static_cast<std::uint32_t>(mBytes.size()), kNoStyleRef);
        break;
      case kSpecial: {
        Ref<DN_KVL::Export::IRun<DN_KVL::CF_SpecialChar>> run;
        // Codes with no special-character row are skipped. The run is made on the first known
        // code, so a batch of only unknown codes makes no run and writes no attributes.
        for (const char code : mBytes) {
          const SpecialCharEntry* const row = FindSpecialCharEntry(static_cast<std::uint8_t>(code));
          if (!row) continue;
          if (!run) run = mParagraph->CreateSpecialCharsRun(kNoStyleRef);
          DN_KVL::Export::AddSpecialCharRecord(run, row->name, row->value);
        }
        set = run;
        break;
      }
      case kWide:
        set = mParagraph->PutWideMultibytes(reinterpret_cast<const std::uint16_t*>(mUnits.data()),
                                            static_cast<std::uint32_t>(mUnits.size()), kNoStyleRef);
        break;
      default:
        break;
    }
  }
  // The buffers are cleared even without a paragraph, so the units are then dropped.
  mBorrowed = {};
  mUnits.clear();
  mBytes.clear();
  if (set) mAttribs.WriteSelf(set, mCodePage);
}

// ---- text runs ------------------------------------------------------------------

bool ClassifyTextUnit(RunAccumulator& accumulator, char16_t unit, bool nonBreaking) {
  if (IsSpecialCharCode(unit, nonBreaking)) {
    accumulator.AppendWide(unit, RunAccumulator::kMarkerCodePage);
    return true;
  }
  // Under a marker run the code page comes from the attributes instead, so a substituted unit does
  // not take the marker code page.
  const std::uint32_t codePage = accumulator.CodePage() == RunAccumulator::kMarkerCodePage
                                     ? accumulator.RunAttribs().CodePage()
                                     : accumulator.CodePage();
  const ControlCharEntry* const entry = FindControlCharEntry(unit, nonBreaking);
  if (!entry) return false;
  // The whole class word decides. Without the non-breaking flag, unit 15 matches table A's
  // kSubstitute and is written as 0x2001. With the flag, table B's entry matches first and gives
  // the same value. Unit 13 (kDrop1) writes nothing, but true is still returned so the caller does
  // not write it raw.
  switch (entry->classWord) {
    case kSpecialByte:
      accumulator.AppendSpecial(static_cast<std::uint8_t>(unit), codePage);
      break;
    case kSubstitute:
    case kSubstituteNonBreaking:
    case kSubstituteInCodePage:
      accumulator.AppendCodePageUnit(entry->value, codePage);
      break;
    case kMarkerUnit:
      // A value of 0 means the marker unit is written as itself.
      accumulator.AppendUnicode(entry->value != 0 ? entry->value : unit, RunAccumulator::kMarkerCodePage);
      break;
    default:
      // Paragraph and line ends and the other dropped characters.
      break;
  }
  return true;
}

// Answers true only for units that ClassifyTextUnit would take without writing anything: dropped
// classes and kSubstituteOnImport.
bool DropsTextUnit(char16_t unit, bool nonBreaking) {
  if (IsPlainTextUnit(unit, nonBreaking) || IsSpecialCharCode(unit, nonBreaking)) return false;
  const ControlCharEntry* const entry = FindControlCharEntry(unit, nonBreaking);
  if (!entry) return false;
  switch (entry->classWord) {
    case kSpecialByte:
    case kSubstitute:
    case kSubstituteNonBreaking:
    case kSubstituteInCodePage:
    case kMarkerUnit:
      return false;
    default:
      return true;
  }
}

bool TextRunWritesNothing(const StoryText::RunCursor& cursor) {
  const std::int32_t first = cursor.position;
  const std::int32_t end = cursor.RunEnd();
  // An empty range, a missing story or a start beyond the text counts as writing nothing.
  if (first >= end || !cursor.story) return true;
  StoryText& story = *cursor.story;
  story.RefreshIfStale();
  if (first >= story.length) return true;
  const std::int32_t count = std::min(end, story.length) - first;
  const char16_t* const units = story.LoadedUnits(first, count);
  // Text not loaded with the story is not read from the host here; the run is assumed to write
  // something.
  if (!units) return false;
  // The style word the run's attributes are made from.
  const bool nonBreaking = (cursor.attributes.style & kNonBreakingBit) != 0;
  for (std::int32_t k = 0; k < count; ++k) {
    if (!DropsTextUnit(units[k], nonBreaking)) return false;
  }
  return true;
}

void ExportTextRun(Ref<DN_KVL::Export::IPara> paragraph, StoryText::RunCursor& cursor, Attribs& attribs) {
  const std::int32_t first = cursor.position;
  const std::int32_t end = cursor.RunEnd();
  if (first >= end || !cursor.story) return;
  StoryText& story = *cursor.story;
  // The characters read from the host outlive the accumulator, which may
  // write them from where they are.
  HandleBuffer buffer;
  // Built after the buffer, so it is destroyed before it: its destructor's last Flush can still
  // read units borrowed from the buffer.
  RunAccumulator accumulator(std::move(paragraph), attribs);
  story.RefreshIfStale();
  if (first >= story.length) return;
  const std::int32_t count = std::min(end, story.length) - first;
  // The run's characters as loaded with the story, else as the host reads
  // them now.
  const char16_t* units = story.LoadedUnits(first, count);
  if (!units) {
    // Two bytes for each unit, plus room for a terminating zero.
    buffer.Allocate(2 * count + 2);
    auto* const read = static_cast<char16_t*>(buffer.Data());
    // If the buffer cannot be had or the host read fails, the run writes nothing.
    if (!read || qapi::HostCall<xtapi::xtyg::ReadText>(story.story, first, count, read) != xtapi::kNoError) return;
    read[count] = 0;
    units = read;
  }
  const bool nonBreaking = (attribs.Style().mRecord.style & kNonBreakingBit) != 0;
  // For "ab", a tab, then "c": "ab" is borrowed, and the tab is classified as
  // kSubstituteInCodePage 0x0009 under the UTF-16 code page. "c" follows under the same page, so
  // Switch never flushes and one run "ab\tc" is written.
  for (std::int32_t k = 0; k < count;) {
    // Plain text goes over a stretch at a time, as ClassifyTextUnit would
    // pass it on unit by unit.
    const std::int32_t plain =
        k + static_cast<std::int32_t>(PlainTextLength(units + k, static_cast<std::size_t>(count - k), nonBreaking));
    if (plain > k) {
      accumulator.AppendUnicodes(units + k, static_cast<std::size_t>(plain - k), RunAccumulator::kUtf16CodePage);
      k = plain;
      continue;
    }
    // A unit that no table claims goes out as the unit it is.
    if (!ClassifyTextUnit(accumulator, units[k], nonBreaking)) {
      accumulator.AppendUnicode(units[k], RunAccumulator::kUtf16CodePage);
    }
    ++k;
  }
}

void WriteRefPoints(Ref<DN_KVL::Export::IPara> paragraph, StoryText::RunCursor& cursor, Attribs& attribs,
                    const Mapper& mapper) {
  const auto own = static_cast<std::uint32_t>(cursor.Current());
  const HiddenAnswer answer = mapper.StoryHiddenRecord(cursor);
  // Number -1 means the mapper has no hidden record for this position.
  if (answer.number == -1 || !paragraph) return;
  const std::uint32_t flags = HiddenMarkerPartner(answer.marker.flags);
  // A partner with no kind bits becomes a placeholder with the run's attributes rather than a
  // reference point.
  if ((flags & kKindBits) == 0) {
    Ref<DN_KVL::Export::IRun<DN_KVL::CF_PlaceHolder>> run = paragraph->CreatePlaceHoldersRun(kNoStyleRef);
    DN_KVL::Export::AddPlaceHolderRecord(run, answer.number, nullptr);
    WriteAttribsTo(attribs, run);
    return;
  }
  const char16_t* type = u"point";
  // The type is point unless the partner's marker bits are the opening value. Then it is start
  // when this run's own kind bits equal that value, else end.
  if ((flags & kMarkerBits) == kOpeningMarker) type = (own & kKindBits) == kOpeningMarker ? u"start" : u"end";
  DN_KVL::Export::AddRefPointRecord(paragraph->CreateRefPointsRun(kNoStyleRef), answer.number, type);
}

void WritePageNumberRun(Ref<DN_KVL::Export::IPara> paragraph, StoryText::RunCursor& cursor, Attribs& attribs) {
  const SpecialCharEntry* const row = PageNumberRow(cursor.Current());
  if (!row || !paragraph) return;
  Ref<DN_KVL::Export::IRun<DN_KVL::CF_SpecialChar>> run = paragraph->CreateSpecialCharsRun(kNoStyleRef);
  // One record for each position in the run: a run three units long writes the page number three
  // times.
  for (std::int32_t k = cursor.position; k < cursor.RunEnd(); ++k) {
    DN_KVL::Export::AddSpecialCharRecord(run, row->name, row->value);
  }
  WriteAttribsTo(attribs, run);
}

bool WriteAnchoredObject(Ref<DN_KVL::Export::IPara> paragraph, StoryText::RunCursor& cursor, const Mapper& mapper) {
  std::int32_t number = -1;
  // Without an id, the object is logged and nothing is written.
  if (!mapper.HasStoryHiddenRecord(cursor, &number)) {
    ReportLog() << "*** Anchored object without an id: position=" << cursor.position << '\n';
    ReportLog().flush();
    return false;
  }
  if (!paragraph) return false;
  DN_KVL::Export::AddPlaceHolderRecord(paragraph->CreatePlaceHoldersRun(kNoStyleRef), number, nullptr);
  return true;
}

xtapi::XTStatus ReadStoryChars(StoryText& story, std::int32_t position, std::int32_t count, char* buffer) {
  story.RefreshIfStale();
  if (const char16_t* const units = story.LoadedUnits(position, count)) {
    // Loaded text is narrowed to the low byte of each unit.
    for (std::int32_t i = 0; i < count; ++i) buffer[i] = static_cast<char>(units[i] & 0xFF);
    return xtapi::kNoError;
  }
  // Text not loaded is read through the host on the story itself.
  return ReadStoryChars(story.story, position, count, buffer);
}

xtapi::XTStatus WriteAttribsTo(Attribs& attribs, const Ref<DN_KVL::Export::IAttrs>& set) {
  return attribs.WriteSelf(set, attribs.CodePage());
}

// True only when both the layer name and the visibility were written. The host string is disposed
// whenever its handle is set, even if a call failed.
bool WriteLayerAttrs(std::int32_t box, const Ref<DN_KVL::Export::IAttrs>& set, bool skipNonText, bool skipMaster) {
  if (box == 0 || !set) return false;
  if (skipMaster && HostIsOnMasterPage(box)) return false;
  if (skipNonText && !HostIsTextBox(box)) return false;
  bool named = false;
  std::int32_t layer = 0;
  std::uint32_t name = 0;
  if (qapi::HostCall<xtapi::xbgl::GetBoxLayerId>(box, &layer) == xtapi::kNoError &&
      qapi::HostCall<xtapi::xbgl::GetLayerName>(layer, &name) == xtapi::kNoError) {
    set->AddAttr(u"layer_name", HostStringToWide(name).c_str());
    named = true;
  }
  if (name != 0) qapi::HostCall<xtapi::hstr::DisposeHostString>(name);
  std::uint8_t visible = 0;
  const bool shown = qapi::HostCall<xtapi::xbgl::IsBoxOnVisibleLayer>(box, &visible) == xtapi::kNoError;
  if (shown) set->AddAttr(u"layer_visibility", visible ? u"show" : u"hide");
  return named && shown;
}

std::int16_t StoryPageOfIndex(const Mapper& mapper, std::int32_t story) {
  const auto found = mapper.mStoryMasterSpread.find(story);
  // A story not in the map is treated as master page index 0.
  return found == mapper.mStoryMasterSpread.end() ? 0 : found->second;
}

// ---- ParagraphPlacement ---------------------------------------------------------------

BoxOnPage LocateBox(std::int32_t box, std::int16_t masterPageIndex) {
  BoxOnPage place;
  // If the box record cannot be locked, the bounds and angle keep BoxOnPage's defaults.
  if (BoxRecordLock record(box); record) {
    place.top = record->top;
    place.left = record->left;
    place.bottom = record->bottom;
    place.right = record->right;
    place.angle = record->angle;
  }
  xtapi::XTPageInfo info{};
  qapi::HostCall<xtapi::xpgl::GetPageInfoOfBox>(box, 0, &info);
  place.page = info.page;
  SpreadRecordLock spread(box);
  if (!spread || spread->pageCount <= 0) return place;
  const std::int32_t pages = std::min<std::int32_t>(spread->pageCount, xtapi::kMaxSpreadPages);
  // The spread's page index is clamped into its pages (at most kMaxSpreadPages).
  std::int32_t index = std::clamp<std::int32_t>(spread.PageIndex(), 0, pages - 1);
  // Page numbers above kMaxPageNumber take the spread page's number. With master page index 0, a
  // box whose left edge is below 0 takes the first page and any other box the last.
  if (info.page > xtapi::kMaxPageNumber) {
    if (masterPageIndex == 0) index = place.left < 0 ? 0 : pages - 1;
    place.page = spread->pages[index].pageNumber;
  }
  place.pageBounds = spread->pages[index].bounds;
  return place;
}

std::vector<xtapi::XTLineRecord> PlacedLines(std::int32_t box) {
  std::vector<xtapi::XTLineRecord> lines;
  HandleBuffer handle;
  handle.Allocate(0);
  std::int32_t offset = 0;
  if (qapi::HostCall<xtapi::ltye::GetLineRecords>(box, handle.Handle(), &offset) != xtapi::kNoError) return lines;
  // The handle's size is in bytes, so it is divided by the record size. A negative size counts as
  // no records.
  const auto count = static_cast<std::size_t>(std::max(handle.HandleInfo(), 0)) / sizeof(xtapi::XTLineRecord);
  const auto* const records = static_cast<const xtapi::XTLineRecord*>(handle.Data());
  for (std::size_t k = 0; k < count && records; ++k) {
    // Records the host marks (a box the text does not reach, lines that do
    // not fit) stand for no placed line.
    if (records[k].top >= xtapi::kLineEmpty) continue;
    lines.push_back(records[k]);
    // Adding the host's offset to each line start makes starts comparable with the paragraph
    // ranges.
    lines.back().start += offset;
  }
  return lines;
}

std::vector<ChainLine> PlacedChainLines(std::int32_t box) {
  std::vector<ChainLine> lines;
  std::vector<std::int32_t> seen;
  // The list of seen boxes ends the walk if the chain leads back to a box already visited.
  for (std::int32_t at = box; at != 0 && std::find(seen.begin(), seen.end(), at) == seen.end();
       at = qapi::HostCall<xtapi::xbyl::NextInChain>(at)) {
    seen.push_back(at);
    for (const xtapi::XTLineRecord& record : PlacedLines(at)) lines.push_back({at, record});
  }
  return lines;
}

std::span<const ChainLine> ParagraphLines(const std::vector<ChainLine>& lines, std::size_t& cursor,
                                          std::int32_t first, std::int32_t end) {
  // Paragraphs asked for in order continue from the last line. A cursor past the end, or a request
  // at or before the previous line's start, restarts from the beginning.
  if (cursor > lines.size() || (cursor > 0 && lines[cursor - 1].record.start >= first)) cursor = 0;
  while (cursor < lines.size() && lines[cursor].record.start < first) ++cursor;
  // Lines belong to the paragraph only if one starts exactly at `first`; otherwise the span is
  // empty.
  if (cursor == lines.size() || lines[cursor].record.start != first) return {};
  // The first line belongs to the paragraph even when the range is empty.
  std::size_t last = cursor + 1;
  while (last < lines.size() && lines[last].box == lines[cursor].box && lines[last].record.start < end) ++last;
  return {lines.data() + cursor, last - cursor};
}

// Places are cached by box and master page index until LoadLines clears them.
const BoxOnPage& ParagraphPlacement::PlaceOf(std::int32_t box, std::int16_t masterPageIndex) {
  const std::pair<std::int32_t, std::int16_t> key{box, masterPageIndex};
  auto found = mPlaces.find(key);
  if (found == mPlaces.end()) found = mPlaces.emplace(key, LocateBox(box, masterPageIndex)).first;
  return found->second;
}

void ParagraphPlacement::LoadLines(std::int32_t box) {
  // Lines are reloaded when the box or the text change counter differs. Cached places are dropped
  // with them, because geometry may have changed.
  const std::uint32_t stamp = TextChangeCounter::Value();
  if (box == mLinesBox && stamp == mLinesStamp) return;
  mLinesBox = box;
  mLinesStamp = stamp;
  mLines = PlacedChainLines(box);
  mCursor = 0;
  mPlaces.clear();
}

const std::u16string* ParagraphPlacement::StyleName(std::int16_t sheet) {
  const auto cached = mStyleNames.find(sheet);
  // Failed lookups and empty names are cached as empty, and both are answered with null without
  // asking the host again.
  if (cached != mStyleNames.end()) return cached->second.empty() ? nullptr : &cached->second;
  xtapi::XTStyleSheetRec record{};
  std::u16string name;
  if (qapi::HostCall<xtapi::xsij::GetStyleSheetRecord>(sheet, &record) == xtapi::kNoError) {
    name.assign(record.name, std::find(std::begin(record.name), std::end(record.name), u'\0'));
  }
  const std::u16string& kept = mStyleNames.emplace(sheet, std::move(name)).first->second;
  return kept.empty() ? nullptr : &kept;
}

void ParagraphPlacement::WriteParagraphAttrs(std::int32_t box, StoryText* story, DN_KVL::Export::IAttrs& set,
                                             std::int32_t first, std::int32_t end, std::int16_t masterPageIndex,
                                             bool withStyleName, const Mapper& mapper) {
  if (withStyleName && story) {
    story->RefreshIfStale();
    std::int32_t sheet = 0;
    if (qapi::HostCall<xtapi::ltye::GetParagraphAttribute>(story->story, first, end, xtapi::kParaStyleSheet, &sheet) ==
            xtapi::kNoError &&
        sheet > 0) {
      if (const std::u16string* name = StyleName(static_cast<std::int16_t>(sheet))) {
        set.AddAttrOf(u"stylename"sv, *name);
      }
    }
  }

  // The lines of the paragraph, in the box of the chain that shows them.
  std::span<const ChainLine> lines;
  // An empty range is placed by the box itself, not by lines.
  const bool byLines = first < end;
  if (byLines) {
    LoadLines(box);
    lines = ParagraphLines(mLines, mCursor, first, end);
  }
  const std::int32_t shownIn = lines.empty() ? box : lines.front().box;
  const BoxOnPage& place = PlaceOf(shownIn, masterPageIndex);

  std::int32_t page = place.page;
  // On master pages the number is shifted down. For example, page 7 with two master spreads is
  // written as 2.
  if (masterPageIndex != 0) page -= 3 + mapper.mMasterSpreadCount;
  SetNumber(set, u"sectional_pos"sv, page);

  // The angle is 16.16 fixed. A negative angle is brought into 0 to 360, so -90 becomes 270. A
  // turn under one degree writes no angle and leaves the box unturned below.
  double degrees = place.angle / 65536.0;
  if (degrees < 0) degrees += 360;
  const auto wholeDegrees = static_cast<std::int32_t>(degrees);
  if (wholeDegrees != 0) SetNumber(set, u"angle"sv, wholeDegrees);
  mKeptAngle = wholeDegrees;

  Geometry written;
  if (!byLines) {
    // The box itself, turned about its centre.
    const double halfWidth = (static_cast<double>(place.right) - place.left) / 2;
    const double halfHeight = (static_cast<double>(place.bottom) - place.top) / 2;
    double spanX = halfWidth;
    double spanY = halfHeight;
    if (wholeDegrees != 0) {
      const double turn = degrees * kRadiansPerDegree;
      // These are the half extents of the turned rectangle's bounding box. A box of half sizes 100
      // and 50 turned 90 degrees spans about 50 across and 100 down.
      spanX = std::abs(halfWidth * std::cos(turn)) + std::abs(halfHeight * std::sin(turn));
      spanY = std::abs(halfWidth * std::sin(turn)) + std::abs(halfHeight * std::cos(turn));
    }
    const double centreX = (static_cast<double>(place.left) + place.right) / 2;
    const double centreY = (static_cast<double>(place.top) + place.bottom) / 2;
    // Coordinates are 16.16 and relative to the page bounds; WholePoints truncates each to whole
    // points.
    written = {WholePoints(centreX - spanX - place.pageBounds.left),
               WholePoints(centreY - spanY - place.pageBounds.top), WholePoints(2 * spanX), WholePoints(2 * spanY)};
  } else if (lines.empty()) {
    // A paragraph with text but no line found repeats the geometry written for the previous
    // paragraph.
    written = mKept;
  } else {
    // From the top of the first line to the bottom of the last; as wide as
    // the narrowest line.
    double left = lines.front().record.left;
    // The leftmost left edge is combined with the narrowest width.
    double narrowest = std::abs(static_cast<double>(lines.front().record.right) - lines.front().record.left);
    for (const ChainLine& line : lines) {
      left = std::min<double>(left, line.record.left);
      narrowest = std::min(narrowest, std::abs(static_cast<double>(line.record.right) - line.record.left));
    }
    const double top = lines.front().record.top;
    double bottom = static_cast<double>(lines.back().record.top) + lines.back().record.height;
    if (bottom <= top && story) {
      // A line without height: the paragraph's leading, else 1.2 times its
      // font size.
      std::int32_t leading = 0;
      std::int32_t size = 0;
      qapi::HostCall<xtapi::ltye::GetParagraphAttribute>(story->story, first, end, xtapi::kParaLeading, &leading);
      qapi::HostCall<xtapi::ltye::GetCharacterAttribute>(story->story, first, end, xtapi::kCharFontSize, &size);
      // The taller of the two is used: leading 14 and size 10 give 14, and leading 0 and size 10
      // give 12.
      bottom = top + std::max<double>(leading, size * 1.2);
    }
    // Line coordinates are taken as relative to the box, so its top left is added before the page
    // bounds are subtracted.
    written = {WholePoints(static_cast<double>(place.left) - place.pageBounds.left + left),
               WholePoints(static_cast<double>(place.top) - place.pageBounds.top + top), WholePoints(narrowest),
               WholePoints(std::abs(bottom - top))};
  }
  SetNumber(set, u"horizontal_pos"sv, written.horizontal);
  SetNumber(set, u"vertical_pos"sv, written.vertical);
  SetNumber(set, u"width"sv, written.width);
  SetNumber(set, u"height"sv, written.height);
  // Kept for the next paragraph that has text but no placed line.
  mKept = written;
}
