/*
 * Reads the markers of a story's runs and numbers them. Free functions read the flag word at a
 * cursor, find a hidden marker's partner through the host, read the text up to the next run
 * boundary and step the cursor past what they read. HiddenRegister keys each marker by flag word
 * in opening form, opcode, first text and item, keeps the keys in a deque and finds them through
 * an open-addressed hash index, with one number per slot. It also keeps what Read found at each
 * story position, stamped with TextChangeCounter, so Find, NumberAt and PlaceAt can answer there
 * without asking the host again until the text changes.
 */
#include "Filter/Hidden.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <string_view>
#include <utility>

#include "Filter/CodePage_DN.h"
#include "Mixer/StoryOps.h"
#include "QAPI/HostCall.h"
#include "QAPI/TextChangeCounter.h"
#include "ReportLog.h"
#include "XTension/BreakPoint.h"
#include "XTension/DebugReport.h"
#include "xtapi/text.h"

namespace {

// Bits 0x60 tell opening from closing markers; bits 0xE0 are the ones checked for an unusual run
// kind.
constexpr std::uint32_t kMarkerBits = 0x60;
constexpr std::uint32_t kKindBits = 0xE0;
constexpr int kBoundaryBeforePositionLine = 96;

}  // namespace

// Only bits 0x60 count: 0x21 gives 1 (closing), 0x41 gives 0 (opening), while 0x61 and 0x01 both
// give 1000.
std::int32_t HiddenMarkerKind(std::uint32_t flags) {
  switch (flags & kMarkerBits) {
    case xtapi::kRunFlagHiddenEnd:
      return 1;
    case xtapi::kRunFlagHiddenStart:
      return 0;
    default:
      return 1000;
  }
}

std::uint32_t HiddenMarkerPartner(std::uint32_t flags) {
  // Flipping both bits turns 0x20 into 0x40 and leaves the rest alone: 0x21 becomes 0x41, so a
  // closing marker gets its opening marker's key.
  return (flags & kMarkerBits) == xtapi::kRunFlagHiddenEnd ? flags ^ kMarkerBits : flags;
}

// Only a flag word exactly equal to the object flag, read with a story, asks the host for an
// opcode. Any other word gets opcode 0 and is logged when its kind bits are 0xA0, 0xC0 or 0xE0.
bool HostTextOpFilter(HiddenMarker& marker, StoryText::RunCursor& cursor) {
  if (marker.flags == xtapi::kRunFlagObject && cursor.story) {
    cursor.story->RefreshIfStale();
    const std::uint32_t story = cursor.story->story;
    std::uint32_t opcode = 0;
    DebugCheck(qapi::HostCall<xtapi::xtyg::GetRunOpcode>(story, cursor.position, cursor.story->TextRef(), &opcode));
    marker.opcode = opcode;
    return true;
  }
  if ((marker.flags & kKindBits) > 0x80) {
    ReportLog() << "non-usual optype=" << (marker.flags & kKindBits) << "  opcode=" << marker.flags << '\n';
    ReportLog().flush();
  }
  marker.opcode = 0;
  return true;
}

std::string ReadStoryText(StoryText::RunCursor& cursor, std::int32_t& position) {
  bool answered = false;
  return ReadStoryText(cursor, position, answered);
}

// Reading starts one past the marker. For example, position 10 with a boundary at 15 gives bytes
// 11 to 14, and position becomes 15. Position moves even when nothing is read, and a boundary that
// lies before the start is reported and leaves position as it was.
std::string ReadStoryText(StoryText::RunCursor& cursor, std::int32_t& position, bool& answered) {
  answered = false;
  if (!cursor.story) return {};
  StoryText& text = *cursor.story;
  text.RefreshIfStale();
  const std::int32_t from = position + 1;
  std::int32_t boundary = from;
  const xtapi::XTStatus status = DebugCheck(qapi::HostCall<xtapi::xtyg::NextTextBoundary>(
      text.story, from, xtapi::kSearchForward, xtapi::kTextRunBoundary, &boundary));
  if (boundary < from) {
    ReportInternalError("Hidden", kBoundaryBeforePositionLine);
    return {};
  }
  answered = status == xtapi::kNoError;
  position = boundary;
  // Only what the loaded text holds can be read.
  const std::int32_t end = std::min(boundary, text.snapshotLength);
  if (from >= end) return {};
  return text.LoadedBytes(from, end);
}

// Only a run that begins exactly at `position` stops the walk; a position inside a run makes the
// cursor step on until the runs run out.
bool SkipToRunAt(StoryText::RunCursor& cursor, std::int32_t position) {
  while (cursor.HasMore() && cursor.position != position) {
    const std::int32_t before = cursor.position;
    cursor.Next();
    // A cursor that cannot step further has reached the end of its tables.
    if (cursor.position == before) return false;
  }
  return cursor.HasMore();
}

// The run end can only grow: the larger of the cursor's own run end and the host boundary (or
// `known`) wins. That way the whole text run is passed even when style runs cut it into pieces.
std::int32_t SkipTextRun(StoryText::RunCursor& cursor, std::int32_t* boundary, std::int32_t known) {
  std::int32_t end = cursor.RunEnd();
  if (boundary) *boundary = -1;
  if (cursor.story) {
    cursor.story->RefreshIfStale();
    std::int32_t found = known;
    if (found < 0 && qapi::HostCall<xtapi::xtyg::NextTextBoundary>(cursor.story->story, cursor.position,
                                                                   xtapi::kSearchForward, xtapi::kTextRunBoundary,
                                                                   &found) != xtapi::kNoError) {
      found = -1;
    }
    if (found >= 0) {
      if (boundary) *boundary = found;
      end = std::max(end, found);
    }
  }
  while (cursor.HasMore() && cursor.position < end) {
    const std::int32_t before = cursor.position;
    // Both table indexes are saved because Next may step through the text table or the style table
    // without changing the position. Only when none of the three moves is the cursor stuck.
    const std::uint32_t textIndex = cursor.text.index;
    const std::uint32_t styleIndex = cursor.style.index;
    cursor.Next();
    // A cursor that cannot step any further has run out of runs.
    if (cursor.position == before && cursor.text.index == textIndex && cursor.style.index == styleIndex) break;
  }
  return end;
}

// Reads from position + 1 up to the host's next boundary, then moves the cursor to the run that
// begins at that boundary.
std::string ReadHiddenRun(StoryText::RunCursor& cursor) {
  std::int32_t position = cursor.position;
  std::string text = ReadStoryText(cursor, position);
  SkipToRunAt(cursor, position);
  return text;
}

void SkipHiddenRun(StoryText::RunCursor& cursor) { ReadHiddenRun(cursor); }

bool FindHiddenMarkerAt(std::uint32_t story, std::int32_t& position, std::int32_t direction, std::uint32_t flags,
                        std::int32_t limit) {
  return HostTextCall4(story, &position, direction, flags, 0, limit);
}

// The opcode starts as the flag word and is replaced for any nonzero word. A cached opcode from
// `known` is used only for an object run with a story; every other run goes through
// HostTextOpFilter. Without a story only the flag word and the opcode are filled in.
HiddenMarker ReadHiddenMarker(StoryText::RunCursor& cursor, const KnownObjectRun* known, std::int32_t* runEnd) {
  if (runEnd) *runEnd = -1;
  HiddenMarker marker;
  const auto flags = static_cast<std::uint32_t>(cursor.Current());
  marker.flags = flags;
  marker.opcode = flags;
  // Plain text holds no marker.
  if (flags == 0) return marker;
  if (known && known->hasOpcode && flags == xtapi::kRunFlagObject && cursor.story) {
    marker.opcode = known->opcode;
  } else {
    HostTextOpFilter(marker, cursor);
  }
  if (!cursor.story) return marker;
  StoryText& text = *cursor.story;

  // The partner form covers both halves: an opening marker (0x40) and a closing one (0x20) both
  // map to 0x40 here.
  if ((HiddenMarkerPartner(flags) & kMarkerBits) == xtapi::kRunFlagHiddenStart) {
    const bool closing = (flags & kMarkerBits) == xtapi::kRunFlagHiddenEnd;
    const std::int32_t myOffset = cursor.position;
    std::int32_t openOffset = myOffset;
    std::int32_t closeOffset = myOffset;
    // A closing marker searches backward from its own position for the opening one; an opening
    // marker searches forward from the next position for the closing one, up to the story's
    // length.
    const std::int32_t searchStart = closing ? myOffset : myOffset + 1;
    std::int32_t found = searchStart;
    text.RefreshIfStale();
    const bool paired =
        closing ? FindHiddenPartner(text.story, found, xtapi::kSearchBackward, xtapi::kRunFlagHiddenStart, 0, 0)
                : FindHiddenPartner(text.story, found, xtapi::kSearchForward, xtapi::kRunFlagHiddenEnd, 0, text.length);
    (closing ? openOffset : closeOffset) = found;
    if (!paired) {
      const std::string report =
          "Unable to find paren:  mOpcode=" + std::to_string(marker.opcode) +
          "  srchStart=" + std::to_string(searchStart) + "  openOffset=" + std::to_string(openOffset) +
          "  closeOffset=" + std::to_string(closeOffset) + "  story->mTextLen=" + std::to_string(text.length) +
          "  myOffset=" + std::to_string(myOffset);
      BreakPoint_DN(report.c_str());
      SkipHiddenRun(cursor);
      // A marker without its partner gets no number.
      marker.flags = 0;
      return marker;
    }
    // ReadStoryText moves each offset to its next boundary. After the second read, closeOffset is
    // past the closing marker's text, so the cursor skips the whole pair and its contents.
    marker.firstText = ReadStoryText(cursor, openOffset);
    marker.secondText = ReadStoryText(cursor, closeOffset);
    SkipToRunAt(cursor, closeOffset);
    return marker;
  }

  // An object run: an anchored item, or an opcode stored in the text.
  if (known && known->hasItem) {
    marker.item = known->item;
  } else {
    text.RefreshIfStale();
    marker.item = qapi::HostCall<xtapi::xtyg::AnchoredItemAt>(text.TextRef(), cursor.position, 0);
  }
  // The text runs from the character after the run's first up to the next
  // boundary: within a run longer than one character, its own end.
  const bool longer = cursor.RunEnd() > cursor.position + 1;
  std::int32_t position = cursor.position;
  bool answered = false;
  marker.firstText = ReadStoryText(cursor, position, answered);
  if (runEnd && longer && answered) *runEnd = position;
  SkipToRunAt(cursor, position);
  return marker;
}

// The flag word is taken in opening form, so an opening marker and its closing marker share one
// key.
HiddenRegister::Key HiddenRegister::KeyOf(const HiddenMarker& marker) {
  return {HiddenMarkerPartner(marker.flags), marker.opcode, marker.firstText, marker.item};
}

// Flags, story and position are taken before reading, because the read moves its own copy of the
// cursor. `fresh` is tested before the read can refresh a stale story.
HiddenMarker HiddenRegister::Read(StoryText::RunCursor cursor, const KnownObjectRun* known, std::int32_t* runEnd) {
  const auto flags = static_cast<std::uint32_t>(cursor.Current());
  StoryText* const story = cursor.story;
  const std::int32_t position = cursor.position;
  const bool fresh = story && !story->IsStale();
  HiddenMarker marker = ReadHiddenMarker(cursor, known, runEnd);
  if (Keeps(story, fresh, flags, marker)) Keep(*story, position, flags, &marker);
  return marker;
}

// This condition matches the one HostTextOpFilter logs for. A kept place would answer later
// without reading, and so without logging, so such a run is never kept. The story must also have
// stayed fresh through the read, and the marker must have been paired.
bool HiddenRegister::Keeps(const StoryText* story, bool fresh, std::uint32_t flags, const HiddenMarker& marker) const {
  // Kept only what a later read would give again in silence.
  const bool logged = flags != xtapi::kRunFlagObject && (flags & kKindBits) > 0x80;
  return keepPlaces_ && fresh && !story->IsStale() && story->TextIsCurrent() && flags != 0 && marker.flags != 0 &&
         !logged;
}

// The caller numbers later through SetNumber; every path registers with -1.
std::pair<std::size_t, bool> HiddenRegister::ReadUnnumbered(StoryText::RunCursor cursor, const KnownObjectRun* known,
                                                            std::int32_t* runEnd) {
  const auto flags = static_cast<std::uint32_t>(cursor.Current());
  StoryText* const story = cursor.story;
  const std::int32_t position = cursor.position;
  const bool fresh = story && !story->IsStale();
  HiddenMarker marker = ReadHiddenMarker(cursor, known, runEnd);
  if (!story) {
    if (marker.flags == 0) return {kNoSlot, false};
    const Registered registered = Register(std::move(marker), -1);
    return {registered.slot, registered.added};
  }
  // When the read is not kept, AddUnnumbered still attaches the slot to a place kept earlier at
  // this position.
  if (!Keeps(story, fresh, flags, marker)) return AddUnnumbered(std::move(marker), story->story, position);
  // The place takes its slot at once: the marker is copied only for a text
  // after its closing marker, which the key does not hold.
  Placed& placed = Keep(*story, position, flags, marker.secondText.empty() ? nullptr : &marker);
  const Registered registered = Register(std::move(marker), -1);
  placed.slot = registered.slot;
  placed.key = registered.key;
  return {registered.slot, registered.added};
}

// The story last looked up is tried before the hash map.
std::size_t HiddenRegister::IndexOf(std::uint32_t story) const {
  if (lastStory_ < stories_.size() && stories_[lastStory_].story == story) return lastStory_;
  const auto found = storyIndex_.find(story);
  if (found == storyIndex_.end()) return kNoSlot;
  lastStory_ = found->second;
  return lastStory_;
}

// One template serves const and mutable StoryPlaces; `last` is mutable, so a const look-up can
// still move it forward.
template <typename Kept>
auto* HiddenRegister::PlaceIn(Kept& kept, std::int32_t position) {
  auto& places = kept.places;
  // Walks read and ask in text order: the last place, and the one after the
  // place found last, are tried first.
  if (!places.empty() && places.back().position == position) return &places.back();
  if (kept.last + 1 < places.size() && places[kept.last + 1].position == position) return &places[++kept.last];
  const auto at = std::lower_bound(places.begin(), places.end(), position,
                                   [](const Placed& placed, std::int32_t value) { return placed.position < value; });
  // The null is cast to the element pointer type, so every return gives `auto*` the same type.
  if (at == places.end() || at->position != position) return static_cast<decltype(&*at)>(nullptr);
  kept.last = static_cast<std::size_t>(at - places.begin());
  return &*at;
}

// Places stay sorted by position with one place per position: an append when the position lies
// past the last place, otherwise a replacement or an insertion at the lower bound. A stamp
// different from the current change count clears the story's places first.
HiddenRegister::Placed& HiddenRegister::Keep(StoryText& story, std::int32_t position, std::uint32_t flags,
                                              const HiddenMarker* marker) {
  const std::uint32_t now = TextChangeCounter::Value();
  std::size_t index = IndexOf(story.story);
  if (index == kNoSlot) {
    index = stories_.size();
    storyIndex_.emplace(story.story, index);
    lastStory_ = index;
    stories_.push_back({story.story, now, false, 0, {}});
  }
  StoryPlaces* const kept = &stories_[index];
  if (kept->stamp != now) {
    // What was kept at another count of changes never holds again.
    kept->places.clear();
    kept->stamp = now;
    kept->hasContent = false;
  }
  // The content digest is taken when the first place is kept at a new stamp, that is, the story as
  // it was read.
  if (byContent_ && kept->places.empty()) kept->hasContent = story.ContentDigest(kept->content);
  Placed placed{position, flags, marker ? std::make_unique<HiddenMarker>(*marker) : nullptr};
  auto& places = kept->places;
  if (places.empty() || places.back().position < position) return places.emplace_back(std::move(placed));
  const auto at = std::lower_bound(places.begin(), places.end(), position,
                                   [](const Placed& entry, std::int32_t value) { return entry.position < value; });
  if (at != places.end() && at->position == position) return *at = std::move(placed);
  return *places.insert(at, std::move(placed));
}

// At the same change count the places hold. After any other change they hold only when a digest
// was kept and the story's digest still equals it; without KeepPlacesByContent that never happens.
const HiddenRegister::StoryPlaces* HiddenRegister::HoldingPlaces(const StoryText* story) const {
  if (stories_.empty() || !story || story->IsStale() || !story->TextIsCurrent()) return nullptr;
  const std::size_t index = IndexOf(story->story);
  if (index == kNoSlot) return nullptr;
  const StoryPlaces* const kept = &stories_[index];
  if (kept->stamp != TextChangeCounter::Value()) {
    // Other text changed since: the story's own text and runs must read as
    // they did.
    std::uint64_t content = 0;
    if (!kept->hasContent || !story->ContentDigest(content) || content != kept->content) return nullptr;
  }
  return kept;
}

// The run flags must match exactly, so a place kept for another kind of run does not answer.
const HiddenRegister::Placed* HiddenRegister::PlacedAt(const StoryText* story, std::int32_t position,
                                                       std::uint32_t flags) const {
  const StoryPlaces* const kept = HoldingPlaces(story);
  if (!kept) return nullptr;
  const Placed* const placed = PlaceIn(*kept, position);
  return placed && placed->flags == flags ? placed : nullptr;
}

void HiddenRegister::ForgetPlaces(std::uint32_t story) {
  const std::size_t index = IndexOf(story);
  // Swapping with an empty vector gives back the storage, which clear would keep. The entry stays
  // with its stamp.
  if (index != kNoSlot) std::vector<Placed>().swap(stories_[index].places);
}

void HiddenRegister::KeepRunEnd(std::uint32_t story, std::int32_t position, std::int32_t runEnd) {
  const std::size_t index = IndexOf(story);
  if (index == kNoSlot) return;
  if (Placed* const placed = PlaceIn(stories_[index], position)) placed->runEnd = runEnd;
}

// Each place holds a marker copy, a key, or both: Keep stores a null marker only in
// ReadUnnumbered, which sets the key at once, and Slotted drops the copy only after it sets the
// key.
bool HiddenRegister::KnownRun(const StoryText& story, std::int32_t position, std::uint32_t flags,
                              std::uint32_t& opcode, std::int32_t& runEnd) const {
  const Placed* const placed = PlacedAt(&story, position, flags);
  if (!placed) return false;
  opcode = placed->marker ? placed->marker->opcode : std::get<1>(*placed->key);
  runEnd = placed->runEnd;
  return true;
}

std::vector<HiddenRegister::KeptPlace> HiddenRegister::KeptPlaces(const StoryText& story) const {
  std::vector<KeptPlace> answers;
  const StoryPlaces* const kept = HoldingPlaces(&story);
  if (!kept) return answers;
  answers.reserve(kept->places.size());
  for (const Placed& placed : kept->places) {
    KeptPlace& answer = answers.emplace_back();
    answer.position = placed.position;
    answer.flags = placed.flags;
    answer.opcode = placed.marker ? placed.marker->opcode : std::get<1>(*placed.key);
    answer.runEnd = placed.runEnd;
    // A place whose key is not yet registered gives its opcode and run end, but an empty Place.
    if (SlotOf(placed)) answer.place = {numbers_[placed.slot], placed.flags, placed.runEnd};
  }
  return answers;
}

// While the slot is unknown, the marker copy is still held, so its key can be looked up. A hit is
// stored through the mutable fields even in a const call.
bool HiddenRegister::SlotOf(const Placed& placed) const {
  if (placed.slot != kNoSlot) return true;
  const std::size_t slot = SlotOfKey(KeyOf(*placed.marker));
  if (slot == kNoSlot) return false;
  // A key keeps its slot once registered.
  Slotted(placed, slot);
  return true;
}

// The copy is let go only when the key already holds everything: nothing after a closing marker.
void HiddenRegister::Slotted(const Placed& placed, std::size_t slot) const {
  placed.slot = slot;
  placed.key = &keys_[slot];
  if (placed.marker && placed.marker->secondText.empty()) placed.marker.reset();
}

HiddenMarker HiddenRegister::RecordOf(const Placed& placed) {
  if (placed.marker) return *placed.marker;
  // The key is the record's: the flag word in its opening form, the opcode,
  // the first text and the item.
  const Key& key = *placed.key;
  HiddenMarker marker;
  marker.flags = placed.flags;
  marker.opcode = std::get<1>(key);
  marker.firstText = std::get<2>(key);
  marker.item = std::get<3>(key);
  return marker;
}

// With a story, the position taken before the read lets the number reach the place that Read kept.
bool HiddenRegister::Add(StoryText::RunCursor cursor, std::int32_t number, const KnownObjectRun* known,
                         std::int32_t* runEnd) {
  if (!cursor.story) return Add(Read(cursor, known, runEnd), number);
  const std::uint32_t story = cursor.story->story;
  const std::int32_t position = cursor.position;
  return Add(Read(cursor, known, runEnd), number, story, position);
}

bool HiddenRegister::Add(HiddenMarker marker, std::int32_t number) {
  if (marker.flags == 0) return false;
  return Register(std::move(marker), number).added;
}

bool HiddenRegister::Add(HiddenMarker marker, std::int32_t number, std::uint32_t story, std::int32_t position) {
  if (marker.flags == 0) return false;
  const bool added = AddUnnumbered(std::move(marker), story, position).second;
  // A new key is the last one Register pushed, so back() is its number.
  if (added) numbers_.back() = number;
  return added;
}

// The place at this position takes the slot only when its kept marker has the registered key. The
// cheap words are compared before the text.
std::pair<std::size_t, bool> HiddenRegister::AddUnnumbered(HiddenMarker marker, std::uint32_t story,
                                                           std::int32_t position) {
  if (marker.flags == 0) return {kNoSlot, false};
  const auto [slot, added, registered] = Register(std::move(marker), -1);
  const std::size_t index = IndexOf(story);
  Placed* const kept = index == kNoSlot ? nullptr : PlaceIn(stories_[index], position);
  if (kept && kept->slot == kNoSlot) {
    const HiddenMarker& read = *kept->marker;
    const Key& key = *registered;
    // Only the marker that was read there takes the slot.
    if (std::get<0>(key) == HiddenMarkerPartner(read.flags) && std::get<1>(key) == read.opcode &&
        std::get<3>(key) == read.item && std::get<2>(key) == read.firstText) {
      Slotted(*kept, slot);
    }
  }
  return {slot, added};
}

// The string's hash is folded with the three words by xor and multiply, then multiplied by a
// 64-bit odd constant. The high 32 bits are kept, so every input bit reaches the low bits CellOf
// masks.
std::uint32_t HiddenRegister::HashOf(const Key& key) {
  std::uint64_t hash = std::hash<std::string_view>()(std::get<2>(key));
  for (const std::uint32_t word :
       {std::get<0>(key), std::get<1>(key), static_cast<std::uint32_t>(std::get<3>(key))}) {
    hash = (hash ^ word) * 1099511628211ULL;
  }
  return static_cast<std::uint32_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32);
}

// The stored hash is compared before the key, so most non-matching cells cost no tuple comparison.
const HiddenRegister::IndexCell& HiddenRegister::CellOf(const Key& key, std::uint32_t hash) const {
  // The index's size is a power of two: the probe starts at the cell the
  // hash names and goes on to the next until it meets the key or an empty
  // cell (there is always one).
  const std::size_t mask = index_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const IndexCell& cell = index_[at];
    if (cell.slot == kEmptyCell || (cell.hash == hash && keys_[cell.slot] == key)) return cell;
  }
}

HiddenRegister::IndexCell& HiddenRegister::CellOf(const Key& key, std::uint32_t hash) {
  return const_cast<IndexCell&>(std::as_const(*this).CellOf(key, hash));
}

// Before the first Register the index has no cells, and CellOf must not be called on it.
std::size_t HiddenRegister::SlotOfKey(const Key& key) const {
  if (index_.empty()) return kNoSlot;
  const IndexCell& cell = CellOf(key, HashOf(key));
  return cell.slot == kEmptyCell ? kNoSlot : cell.slot;
}

// Cells are moved by their stored hash, so no key is hashed again. After the swap, `cells` holds
// the old table.
void HiddenRegister::GrowIndex() {
  constexpr std::size_t kFirstCells = 256;
  std::vector<IndexCell> cells(index_.empty() ? kFirstCells : index_.size() * 2);
  cells.swap(index_);
  const std::size_t mask = index_.size() - 1;
  for (const IndexCell& cell : cells) {
    if (cell.slot == kEmptyCell) continue;
    std::size_t at = cell.hash & mask;
    while (index_[at].slot != kEmptyCell) at = (at + 1) & mask;
    index_[at] = cell;
  }
}

// The index grows before it would pass three quarters full. The first call grows it from 0 to 256
// cells. With 256 cells, the 193rd key gives 772 > 768, so the index grows to 512 and at most 192
// of 256 cells are ever full.
HiddenRegister::Registered HiddenRegister::Register(HiddenMarker marker, std::int32_t number) {
  if ((keys_.size() + 1) * 4 > index_.size() * 3) GrowIndex();
  // The first text is moved into the key, so the marker's text is gone after registration.
  Key key{HiddenMarkerPartner(marker.flags), marker.opcode, std::move(marker.firstText), marker.item};
  const std::uint32_t hash = HashOf(key);
  IndexCell& cell = CellOf(key, hash);
  if (cell.slot != kEmptyCell) return {cell.slot, false, &keys_[cell.slot]};
  cell = {hash, static_cast<std::uint32_t>(keys_.size())};
  // keys_ is a deque, so the returned pointer stays valid while later keys are added.
  const Key& kept = keys_.emplace_back(std::move(key));
  numbers_.push_back(number);
  return {cell.slot, true, &kept};
}

// A kept place answers without reading. One whose key was never registered answers none, without a
// second read. Otherwise the marker is read at the cursor copy and its key is looked up; the run
// end stays -1.
HiddenAnswer HiddenRegister::Find(StoryText::RunCursor cursor) const {
  HiddenAnswer answer;
  const auto flags = static_cast<std::uint32_t>(cursor.Current());
  // Plain text holds no marker.
  if (flags == 0) return answer;
  if (const Placed* const placed = PlacedAt(cursor.story, cursor.position, flags)) {
    if (!SlotOf(*placed)) return answer;
    answer.number = numbers_[placed->slot];
    answer.marker = RecordOf(*placed);
    answer.runEnd = placed->runEnd;
    return answer;
  }
  HiddenMarker marker = ReadHiddenMarker(cursor);
  if (marker.flags == 0) return answer;
  const std::size_t slot = SlotOfKey(KeyOf(marker));
  if (slot == kNoSlot) return answer;
  answer.number = numbers_[slot];
  answer.marker = std::move(marker);
  return answer;
}

// When a place is kept, only the number is taken, without copying the record's texts the way Find
// does.
std::int32_t HiddenRegister::NumberAt(const StoryText::RunCursor& cursor) const {
  StoryText::RunCursor at = cursor;
  const auto flags = static_cast<std::uint32_t>(at.Current());
  if (flags == 0) return -1;
  if (const Placed* const placed = PlacedAt(at.story, at.position, flags)) {
    return SlotOf(*placed) ? numbers_[placed->slot] : -1;
  }
  return Find(at).number;
}

// Without a kept place the marker is read again; its flags are those read, and the run end is -1.
HiddenRegister::Place HiddenRegister::PlaceAt(const StoryText::RunCursor& cursor) const {
  StoryText::RunCursor at = cursor;
  const auto flags = static_cast<std::uint32_t>(at.Current());
  // Plain text holds no marker.
  if (flags == 0) return {};
  if (const Placed* const placed = PlacedAt(at.story, at.position, flags)) {
    if (!SlotOf(*placed)) return {};
    return {numbers_[placed->slot], placed->flags, placed->runEnd};
  }
  const HiddenMarker marker = ReadHiddenMarker(at);
  if (marker.flags == 0) return {};
  const std::size_t slot = SlotOfKey(KeyOf(marker));
  if (slot == kNoSlot) return {};
  return {numbers_[slot], marker.flags, -1};
}
