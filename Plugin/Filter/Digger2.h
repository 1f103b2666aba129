// The import's position walker over one host story. The story as it stood
// before the import (a FixedStory) becomes a table of entries: old text,
// breaks, registered objects and paragraph-id markers. Translated text goes
// in front of the old text of each paragraph, so entries ahead of the walker
// keep their offsets through one running length delta, and what the walker
// has passed never moves again. Objects are placed where the translation
// refers to them: in place when they stand there, moved (copied with their
// content and attributes, the original taken out) when they stand
// elsewhere; the two markers of a hidden note travel as one, so that no
// text is ever written between them. The old text is deleted when the
// walker is finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Filter/FixedStory.h"

class Attribs;
class AttrNames;
#include "XTension/RefObject.h"
#include "kvl/dn_kvl.h"
#include "xtapi/text.h"

// One entry of the walker's table.
struct RunPosition {
  // An object's number (0 or more), or one of the kinds below.
  std::int32_t object = 0;
  // Of an object its marker kind (0 opening, 1 closing, 1000 any other), of
  // a break its character (11, 12 or 13).
  std::int32_t kind = 0;
  // Where the entry began and ended in the story as it was read.
  std::int32_t offset = 0;
  std::int32_t end = 0;

  std::int32_t Length() const { return end - offset; }
  bool operator==(const RunPosition&) const = default;
};

// Old text, replaced by the translation: deleted once passed.
inline constexpr std::int32_t kRunOldText = -3;
// What the table gives past its last entry.
inline constexpr std::int32_t kRunTableEnd = -2;
// A break that stays where it is; 13 ends a paragraph.
inline constexpr std::int32_t kRunBreak = -1;
// An old paragraph-id marker (opcode 136): it stays unless its paragraph gets
// a new one, so that no paragraph ever holds two.
inline constexpr std::int32_t kRunParagraphId = -4;

// A registered object of the story, as the walker tracks it.
struct PendingObject {
  // Position and length in the story as read; not yet passed, one
  // reference expected.
  void Initialise(std::int32_t initialPosition, std::int32_t initialLength, std::size_t tableEntry);
  // The new offset once known, else `fallback`; plus `base`.
  std::int32_t NewOffsetOr(std::int32_t fallback, std::int32_t base) const;
  // Records `offset` as the new offset the first time it lies at or after
  // the object's initial position; with `consume` one expected reference
  // fewer.
  void NoteReference(std::int32_t offset, bool consume);

  std::int32_t position = 0;
  std::int32_t length = 0;
  std::int32_t newOffset = -1;  // where it stands since the walker passed it
  std::int32_t references = 1;
  std::size_t entry = 0;     // its entry in the table
  std::int32_t record = -1;  // its record in the position map once passed
};

// What the walker has passed, in story order: ranges to delete at the end and
// objects and markers left in place. Positions here are current ones; an
// insertion shifts only the records at or after it, found from the back, so
// one at the walker's own offset shifts none.
class PositionMap {
 public:
  struct Record {
    std::int32_t start;
    std::int32_t end;
    bool remove;
    std::int32_t object;  // index of a PendingObject kept in place, -1 for none
  };

  // Room for `count` records.
  void Reserve(std::size_t count) { records_.reserve(count); }
  // Appends a record (never before the last one); its index.
  std::int32_t Add(std::int32_t start, std::int32_t end, bool remove, std::int32_t object);
  // A record holds the position inside it.
  bool Holds(std::int32_t position) const;
  // Moves the records at or after `position` by `count`, and the new offsets
  // of the objects they keep.
  void Shift(std::int32_t position, std::int32_t count, std::vector<PendingObject>& objects);
  // The record's range is deleted at the end; it keeps no object any more.
  void Remove(std::int32_t record);

  const std::vector<Record>& Records() const { return records_; }

 private:
  std::vector<Record> records_;
};

class Digger : public CantCopy {
 public:
  // A walker at the beginning of the story the snapshot was taken of, which
  // must not have changed since; the walker keeps what it needs of the
  // snapshot. With `translatedBreaks` the translation brings the column and
  // frame breaks of its paragraphs, and the story's own go with the old
  // text; otherwise they stay where they are.
  explicit Digger(const FixedStory& story, bool translatedBreaks = false);
  // Finishes the walk when Finish() was not called, unless an exception
  // ends it.
  ~Digger();

  // ---- the table ----
  // A copy of the current entry ({kRunTableEnd, 0, end, end} past the last).
  RunPosition CurrentRunEntry() const;
  // The current entry's offset in the story as read (the table's end offset
  // past the last entry), and that offset where it stands now.
  std::int32_t CurrentRunOffset() const { return index_ < table_.size() ? table_[index_].offset : endOffset_; }
  std::int32_t currentRunOffset() const { return CurrentRunOffset() + delta_; }
  std::int32_t LengthDelta() const { return delta_; }
  const std::vector<RunPosition>& Table() const { return table_; }
  std::size_t CurrentIndex() const { return index_; }

  // ---- insertions (each counts its text change; a refused one changes
  // nothing and answers 0) ----
  // One unit at `position`, which lies at or before the walker's offset;
  // the inserted length.
  std::int32_t InsertUnitAt(std::int32_t position, char16_t unit);
  // `count` units at the walker's offset; with `nonBreaking` the inserted
  // text takes style bit 0x0080. The inserted length.
  std::int32_t InsertTextAtCurrentRun(std::int32_t count, const char16_t* text, bool nonBreaking);
  // A host special character (a page number) at the walker's offset; the
  // length delta grows by `count` (units already standing at the walker's
  // offset that it has not counted yet) plus the character, which is the
  // answer.
  std::int32_t InsertSpecialAtCurrentRun(std::uint16_t code, std::int32_t count);
  std::int32_t InsertSpaceAtCurrentRun();
  // An opcode run with its characters at the walker's offset (the host puts
  // its lead character first); the inserted length. A paragraph-id run makes
  // the old paragraph-id markers of the current paragraph go.
  std::int32_t InsertOpcodeAtCurrentRun(std::uint32_t opcode, std::u16string_view characters);

  // ---- the walk ----
  // Passes the old-text entries at the walker; the change of its offset.
  std::int32_t PassMarkedRuns();
  // Places the object of this number and kind (0 opening, 1 closing, 1000
  // any other marker or object) at the walker's offset: it stays when it
  // stands there or further on in the same paragraph (the old text up to it
  // is passed), else it is moved here. The two markers of a hidden note go
  // as one, with the content between them, where the first of their
  // references puts them: text written between the references comes after
  // the note, never into it. `firstTime`: the reference is a new one and
  // needs an object not placed yet (the other marker of a note placed
  // already answers true, once); otherwise a reference to an object placed
  // before is answered true. False when nothing can be placed.
  bool PlaceObject(std::int32_t id, std::int32_t kind, bool firstTime);
  // Passes the rest of the current paragraph, its paragraph end included,
  // and the paragraph id that begins the next.
  void NextParagraph();
  // Passes the rest of the table and deletes the old text, last range first.
  void Finish();

  // A container run of 8-bit text is not written: it is only released.
  static void ReleaseMultibyteRun(Ref<DN_KVL::Import::IRun>& run);

  // ---- writing translated runs (DiggerInsert.cpp) ----
  // Writes the text of a container run at the walker's offset and gives it
  // the run's attributes through `attribs`; reference points and place
  // holders write nothing here. With a `sample` (the host formatting of the
  // source run, from the working box) the text starts from that formatting,
  // which the run's attributes then change where they differ. A run item
  // larger than the run buffer throws DurnoException 1003. With `names`
  // the attributes are read by the ids of the run's book. Always true.
  bool InsertRun(Ref<DN_KVL::Import::IRun>& run, Attribs& attribs, bool lastInParagraph,
                 const xtapi::XTCharAttrRec* sample = nullptr, const AttrNames* names = nullptr);
  // The paragraph id as the host's paragraph-id run of its 8 characters
  // ("%8d") at the walker's offset; the inserted length.
  std::int32_t InsertHidden(std::int32_t id);

  std::int32_t Box() const { return box_; }
  std::uint32_t Story() const { return story_; }
  std::uint32_t TextRef() const { return text_; }

 private:
  void BuildTable(const FixedStory& fixed, bool translatedBreaks);
  void GroupObjects();
  struct ObjectGroup;
  ObjectGroup* FindGroup(std::int32_t id, std::int32_t kind);
  // The other marker of the note of object `ordinal` when the two can be
  // placed as one: neither placed yet, the other the next of its group to
  // be placed, and both still side by side (both ahead of the walker, or
  // both passed and left in place with nothing put between them); else -1.
  std::int32_t NotePartner(std::int32_t ordinal);
  // Places object `lead` with `tail` (-1 for none), which follows it
  // directly, at the walker's offset.
  bool PlaceAt(std::int32_t lead, std::int32_t tail);
  // Copies the `length` characters at `from` with their content and
  // attributes to `newOffset`, marking the original with the plug-in's text
  // mark, which the copy does not keep; the caller accounts for the copy and
  // the original.
  bool MoveObjectTo(std::int32_t from, std::int32_t newOffset, std::int32_t length);
  // Accounts for `count` units inserted at `position`.
  void Inserted(std::int32_t position, std::int32_t count);
  // Passes the current entry, leaving it where it is or marking it for
  // deletion.
  void PassEntry();
  // A paragraph's own id stays at its beginning: the translation goes after
  // it, and a new id replaces it.
  void PassParagraphIds();
  bool IsParagraphEnd(std::size_t index) const;
  // No paragraph ends between the walker and entry `index`.
  bool InCurrentParagraph(std::size_t index) const;
  void SelectAt(std::int32_t start, std::int32_t end) const;
  // Inserts the units as one chunk at the walker's offset; the length.
  std::int32_t FlushChunk(std::u16string& chunk);
  // Adds the units to the chunk, which goes in whenever it is full.
  void AppendUnits(std::u16string& chunk, const char16_t* units, std::size_t count);
  // Style bit 0x0080 on [start, end) exactly when `nonBreaking`.
  void SetNonBreaking(std::int32_t start, std::int32_t end, bool nonBreaking) const;
  bool IsMarkedAt(std::int32_t position) const;

  std::int32_t box_;
  std::uint32_t story_ = 0;
  std::uint32_t text_ = 0;
  std::vector<RunPosition> table_;
  std::size_t index_ = 0;
  std::int32_t endOffset_ = 0;
  std::int32_t delta_ = 0;
  PositionMap map_;
  // Every registered object of the table, in table order.
  std::vector<PendingObject> objects_;
  std::vector<std::int32_t> objectOfEntry_;
  // By object: the other marker of its hidden note (an opening marker's
  // closing one stands right after it), -1 for none.
  std::vector<std::int32_t> partner_;
  // The objects of one number and kind: `count` ordinals from `first` on in
  // byNumber_, in table order, of which the first `placed` are placed (a
  // reference always takes the first object not placed yet), and `owed`
  // references still to come for markers placed with the other marker of
  // their note. Ordered by number and kind.
  struct ObjectGroup {
    std::int32_t id;
    std::int32_t kind;
    std::size_t first;
    std::size_t count;
    std::size_t placed;
    std::size_t owed;
  };
  std::vector<ObjectGroup> groups_;
  std::vector<std::int32_t> byNumber_;
  // Table indices of the paragraph ends, ascending.
  std::vector<std::size_t> paragraphEnds_;
  // The current paragraph has a new paragraph id; the map records of its old
  // ones left in place so far.
  bool newParagraphId_ = false;
  std::vector<std::int32_t> keptParagraphIds_;
  bool finished_ = false;
  int exceptionsAtStart_;
  // The formatting the text of the run being written starts from; none
  // while no run with a sample is written.
  const xtapi::XTCharAttrRec* sample_ = nullptr;
  // The units of a run gathered for one host insertion.
  std::u16string chunk_;
  // Where the run's plain spaces and hyphens went, to be made breaking once
  // its attributes are on.
  std::vector<std::int32_t> breaking_;
};
