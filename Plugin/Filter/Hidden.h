// The hidden-content register of a layout analysis: every marker of a story
// (hidden-content markers, anchored items and other object runs) gets a
// number, so that the export can write a reference in its place and the
// import can put the content back by number. An opening marker and its
// closing marker share one key and so one number.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "QAPI/QStory.h"

// What a marker is, read at a cursor position.
struct HiddenMarker {
  std::uint32_t flags = 0;   // the run flag word; 0 when the position holds no usable marker
  std::uint32_t opcode = 0;  // the host's opcode of an object run, else 0
  std::string firstText;     // the hidden text after the opening marker (of an object run: its text)
  std::string secondText;    // the text after the closing marker
  std::int32_t item = 0;     // the anchored item of an object run, 0 for none
};

// What a walk has asked the host about an object run already, at the run's
// position, so that reading its marker need not ask again.
struct KnownObjectRun {
  bool hasOpcode = false;
  std::uint32_t opcode = 0;  // GetRunOpcode's answer
  bool hasItem = false;
  std::int32_t item = 0;  // AnchoredItemAt's answer for the box that shows the story
};

// The register's answer: the marker's number (-1 for none) and the record.
struct HiddenAnswer {
  std::int32_t number = -1;
  HiddenMarker marker;
  // The host's text-run boundary from the marker's position, as the
  // analysis had it when it read the marker there; -1 when not kept.
  std::int32_t runEnd = -1;
};

// 1 for a closing marker (bits 0x60 are 0x20), 0 for an opening one (0x40),
// 1000 for any other run.
std::int32_t HiddenMarkerKind(std::uint32_t flags);
// A closing marker's flag word in its opening form; any other word as it is.
std::uint32_t HiddenMarkerPartner(std::uint32_t flags);

// Sets the record's opcode: the host's opcode of the run when the flag word
// is 1, else 0 (an unusual flag word is logged). Always true.
bool HostTextOpFilter(HiddenMarker& marker, StoryText::RunCursor& cursor);
// The characters of the loaded text from position + 1 up to the next text
// boundary, which becomes the new position.
std::string ReadStoryText(StoryText::RunCursor& cursor, std::int32_t& position);
// The same, telling whether the host gave the boundary.
std::string ReadStoryText(StoryText::RunCursor& cursor, std::int32_t& position, bool& answered);
// The text of the cursor's object run; the cursor moves past it.
std::string ReadHiddenRun(StoryText::RunCursor& cursor);
void SkipHiddenRun(StoryText::RunCursor& cursor);
// Steps the cursor until its run begins at `position` or the text ends;
// true when it stopped inside the text.
bool SkipToRunAt(StoryText::RunCursor& cursor, std::int32_t position);
// Steps the cursor past the text run that holds its position, whatever
// style runs cut it: past a marker's run with the hidden content it fences,
// past the whole of an opcode run. Where the run ends. `boundary` receives
// the host's text-run boundary from the cursor's position when the host
// gave one (else -1); a `known` boundary of 0 or more is that answer as the
// caller had it already, and the host is not asked again.
std::int32_t SkipTextRun(StoryText::RunCursor& cursor, std::int32_t* boundary = nullptr, std::int32_t known = -1);
// The marker at the cursor; the cursor moves past what it read. `known`
// holds what the caller asked about an object run there already; `runEnd`
// receives the host's text-run boundary from the cursor's position when
// reading the run gave it (an object run longer than one character), else
// -1.
HiddenMarker ReadHiddenMarker(StoryText::RunCursor& cursor, const KnownObjectRun* known = nullptr,
                              std::int32_t* runEnd = nullptr);
// The host's search for a marker of `flags` from `position` towards `limit`
// in `direction`; true with its position when found.
bool FindHiddenMarkerAt(std::uint32_t story, std::int32_t& position, std::int32_t direction, std::uint32_t flags,
                        std::int32_t limit);

class HiddenRegister {
 public:
  // The marker at the cursor, as ReadHiddenMarker reads it (the caller's
  // cursor stays where it is). What was read is kept for the story and
  // position while the text stays unchanged, so that Find there need not
  // read it again; a read that reported something is not kept.
  HiddenMarker Read(StoryText::RunCursor cursor, const KnownObjectRun* known = nullptr,
                    std::int32_t* runEnd = nullptr);
  // Registers the marker at the cursor under `number`; false when the run is
  // no marker or its key is registered already (the key keeps its number).
  // The caller's cursor stays where it is.
  bool Add(StoryText::RunCursor cursor, std::int32_t number, const KnownObjectRun* known = nullptr,
           std::int32_t* runEnd = nullptr);
  // The same for a marker read at the cursor earlier (ReadHiddenMarker),
  // while the text stood as it was then.
  bool Add(HiddenMarker marker, std::int32_t number);
  // The same for the marker Read at `position` of `story`: when Read kept
  // it there, a later Find there has its number without looking up its key.
  bool Add(HiddenMarker marker, std::int32_t number, std::uint32_t story, std::int32_t position);
  // Read and Add at the cursor in one, without the number, for a caller
  // that reads its markers in another order than it numbers them: the
  // key's slot and whether the key is new; kNoSlot (and false) for a run
  // that is no marker. A new key's number is -1 until SetNumber gives it
  // one. The caller's cursor stays where it is.
  std::pair<std::size_t, bool> ReadUnnumbered(StoryText::RunCursor cursor, const KnownObjectRun* known = nullptr,
                                              std::int32_t* runEnd = nullptr);
  void SetNumber(std::size_t slot, std::int32_t number) { numbers_[slot] = number; }
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  // The number and record of the marker at the cursor; -1 and empty texts
  // when none is registered there.
  HiddenAnswer Find(StoryText::RunCursor cursor) const;
  // Find's number alone.
  std::int32_t NumberAt(const StoryText::RunCursor& cursor) const;
  // Find's number with the marker's run flags and the run end kept there
  // (-1 when not kept), without the texts; 0 flags when no number.
  struct Place {
    std::int32_t number = -1;
    std::uint32_t flags = 0;
    std::int32_t runEnd = -1;
  };
  Place PlaceAt(const StoryText::RunCursor& cursor) const;
  // Lets go of what was kept of the story's places (nothing asks there
  // again).
  void ForgetPlaces(std::uint32_t story);
  // Keeps the host's text-run boundary from a place where a marker was Read
  // (SkipTextRun's), for Find's answer there.
  void KeepRunEnd(std::uint32_t story, std::int32_t position, std::int32_t runEnd);
  // What was read at a place of the story for a run of `flags`, while it
  // holds there: the run's opcode (of an object run, as GetRunOpcode gave
  // it) and its text-run boundary (-1 when not kept). False when nothing is
  // kept there.
  bool KnownRun(const StoryText& story, std::int32_t position, std::uint32_t flags, std::uint32_t& opcode,
                std::int32_t& runEnd) const;
  // A place kept for a story: what KnownRun and PlaceAt answer there for a
  // run of its flags.
  struct KeptPlace {
    std::int32_t position = 0;
    std::uint32_t flags = 0;
    std::uint32_t opcode = 0;
    std::int32_t runEnd = -1;
    Place place;
  };
  // Every place kept for the story while they hold for it, in text order
  // (empty when none holds): one look-up for a walk that asks at many.
  std::vector<KeptPlace> KeptPlaces(const StoryText& story) const;
  // The kept place at `position` among `places`, null for none; asked in
  // text order, from `next` on.
  static const KeptPlace* KeptAt(std::span<const KeptPlace> places, std::size_t& next, std::int32_t position) {
    while (next < places.size() && places[next].position < position) ++next;
    return next < places.size() && places[next].position == position ? &places[next] : nullptr;
  }
  std::size_t Size() const { return numbers_.size(); }
  // Keeps no marker by place from now on (the text changes next).
  void KeepNoPlaces() {
    keepPlaces_ = false;
    stories_.clear();
    storyIndex_.clear();
  }
  // Keeps what was read at a place of a story also past changes of other
  // stories: a place holds while its story reads as it was read there (the
  // same text and runs), not only while no text changed at all.
  void KeepPlacesByContent() { byContent_ = true; }

 private:
  // Flag word in its opening form, the number derived from the opcode, the
  // first text, and the anchored item, which keeps two objects that are
  // followed by the same text apart.
  using Key = std::tuple<std::uint32_t, std::uint32_t, std::string, std::int32_t>;
  static Key KeyOf(const HiddenMarker& marker);
  // The key's hash, spread over 32 bits: its low bits pick the key's first
  // cell in the index.
  static std::uint32_t HashOf(const Key& key);
  // A cell of the key index: a key's hash and slot; kEmptyCell when empty.
  static constexpr std::uint32_t kEmptyCell = 0xFFFFFFFF;
  struct IndexCell {
    std::uint32_t hash = 0;
    std::uint32_t slot = kEmptyCell;
  };
  // The cell that holds the key, or the empty cell where it would go.
  IndexCell& CellOf(const Key& key, std::uint32_t hash);
  const IndexCell& CellOf(const Key& key, std::uint32_t hash) const;
  // The slot of a registered key; kNoSlot for none.
  std::size_t SlotOfKey(const Key& key) const;
  // Twice the cells (the first ones when there are none), the keys placed
  // again.
  void GrowIndex();
  // Registers the key of a usable marker under `number` unless it is
  // registered already: the key's slot, whether it is new, and the key as
  // kept.
  struct Registered {
    std::size_t slot;
    bool added;
    const Key* key;
  };
  Registered Register(HiddenMarker marker, std::int32_t number);

  // A marker Read at a place of a story, with the run flags it was read
  // for; the slot of its key once registered there or found by a Find. Once
  // the slot is known the key holds the record, and the marker is kept only
  // for a text after its closing marker.
  struct Placed {
    std::int32_t position = 0;
    std::uint32_t flags = 0;
    mutable std::unique_ptr<HiddenMarker> marker;
    mutable std::size_t slot = kNoSlot;
    mutable const Key* key = nullptr;  // the slot's
    std::int32_t runEnd = -1;
  };
  // The record of a kept marker.
  static HiddenMarker RecordOf(const Placed& placed);
  // The slot of a kept marker is known: what the key holds is let go.
  void Slotted(const Placed& placed, std::size_t slot) const;
  // The places kept of one story, by ascending position, with the count of
  // text changes they were read at and, when kept by content, the story's
  // content then.
  struct StoryPlaces {
    std::uint32_t story = 0;
    std::uint32_t stamp = 0;
    bool hasContent = false;
    std::uint64_t content = 0;
    std::vector<Placed> places;
    // The place found last: walks ask in text order.
    mutable std::size_t last = 0;
  };
  // The index of the story's kept places in stories_, kNoSlot for none.
  std::size_t IndexOf(std::uint32_t story) const;
  // The place at `position` among a story's kept places, null for none.
  template <typename Kept>
  static auto* PlaceIn(Kept& kept, std::int32_t position);
  // Keeps what Read found at a place; the place, which holds a copy of
  // `marker` unless it is null.
  Placed& Keep(StoryText& story, std::int32_t position, std::uint32_t flags, const HiddenMarker* marker);
  // What Read keeps: a marker of the story's text as it stands, that was
  // paired or an object, of a kind the filter does not log.
  bool Keeps(const StoryText* story, bool fresh, std::uint32_t flags, const HiddenMarker& marker) const;
  // Add's registration of the marker Read at `position` of `story`, the
  // number left to SetNumber.
  std::pair<std::size_t, bool> AddUnnumbered(HiddenMarker marker, std::uint32_t story, std::int32_t position);
  // The places kept of the story, while they hold for it as it stands.
  const StoryPlaces* HoldingPlaces(const StoryText* story) const;
  // The marker kept for a place of the story, while it still holds there.
  const Placed* PlacedAt(const StoryText* story, std::int32_t position, std::uint32_t flags) const;
  // The slot of a kept marker's key; false when the key is not registered.
  bool SlotOf(const Placed& placed) const;

  // By slot: the number and the key. Keys are never taken out one by one:
  // their blocks come from the register's own arena, which goes with it,
  // and a key stays where it is while others are added.
  std::deque<std::int32_t> numbers_;
  std::pmr::monotonic_buffer_resource keyArena_;
  std::pmr::deque<Key> keys_{&keyArena_};
  // The slots of the keys by hash, probed from the cell the hash names on
  // (never more than three quarters full): a look-up reads one flat table
  // rather than a chain of nodes spread over the heap.
  std::vector<IndexCell> index_;
  std::vector<StoryPlaces> stories_;
  std::unordered_map<std::uint32_t, std::size_t> storyIndex_;
  // The index in stories_ last looked up: walks ask about one story at a time.
  mutable std::size_t lastStory_ = 0;
  bool keepPlaces_ = true;
  bool byContent_ = false;
};

// What a walk over a loaded story asked about the object run that begins at
// `start`, for a later walk over the same story while it is unchanged: the
// register's kept answers (KnownRun's opcode and run end), else the host's
// opcode.
struct ObjectRunAnswer {
  enum Source : std::uint8_t { kKept, kHostOpcode, kRefused };
  std::int32_t start = 0;
  Source source = kRefused;
  std::uint32_t opcode = 0;
  std::int32_t runEnd = -1;
};

// What a walk over a loaded story asked of the register and the host, in
// text order, for a later walk over the same story while it is unchanged.
struct StoryAnswers {
  std::vector<HiddenRegister::KeptPlace> places;
  std::vector<ObjectRunAnswer> objectRuns;
};
