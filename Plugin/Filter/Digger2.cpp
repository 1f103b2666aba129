#include "Filter/Digger2.h"

#include <algorithm>
#include <exception>

#include "Filter/Filter_DN.h"
#include "Filter/StoryCalls.h"
#include "Mixer/HostSequences.h"
#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/QStory.h"
#include "QAPI/TextChangeCounter.h"
#include "XTension/DebugReport.h"
#include "xtapi/text.h"

namespace {

constexpr int kStoryChangedLine = 118;
constexpr int kOffsetsNotIncreasingLine = 347;
constexpr int kInsertAheadLine = 402;
constexpr int kInsertInsidePassedLine = 405;

// The run code of text that carries the plug-in's own mark.
constexpr std::uint32_t kOwnMarkOpcode = xtapi::MarkOpcode(kPluginIdentifier);

}  // namespace

// ---- PendingObject ---------------------------------------------------------

void PendingObject::Initialise(std::int32_t initialPosition, std::int32_t initialLength, std::size_t tableEntry) {
  position = initialPosition;
  length = initialLength;
  newOffset = -1;
  references = 1;
  entry = tableEntry;
  record = -1;
}

std::int32_t PendingObject::NewOffsetOr(std::int32_t fallback, std::int32_t base) const {
  return (newOffset >= 0 ? newOffset : fallback) + base;
}

void PendingObject::NoteReference(std::int32_t offset, bool consume) {
  if (newOffset < 0 && offset >= position) newOffset = offset;
  if (consume && references > 0) --references;
}

// ---- PositionMap -----------------------------------------------------------

std::int32_t PositionMap::Add(std::int32_t start, std::int32_t end, bool remove, std::int32_t object) {
  records_.push_back({start, end, remove, object});
  return static_cast<std::int32_t>(records_.size() - 1);
}

bool PositionMap::Holds(std::int32_t position) const {
  const auto after = std::partition_point(records_.begin(), records_.end(),
                                          [position](const Record& record) { return record.start < position; });
  return after != records_.begin() && std::prev(after)->end > position;
}

void PositionMap::Shift(std::int32_t position, std::int32_t count, std::vector<PendingObject>& objects) {
  for (auto record = records_.rbegin(); record != records_.rend() && record->start >= position; ++record) {
    record->start += count;
    record->end += count;
    if (record->object >= 0) objects[static_cast<std::size_t>(record->object)].newOffset = record->start;
  }
}

void PositionMap::Remove(std::int32_t record) {
  if (record < 0 || static_cast<std::size_t>(record) >= records_.size()) return;
  records_[static_cast<std::size_t>(record)].remove = true;
  records_[static_cast<std::size_t>(record)].object = -1;
}

// ---- Digger: the table -----------------------------------------------------

Digger::Digger(const FixedStory& fixed, bool translatedBreaks)
    : box_(fixed.Box()), endOffset_(fixed.Length()), exceptionsAtStart_(std::uncaught_exceptions()) {
  const StoryInfo info(box_);
  story_ = info.story;
  qapi::HostCall<xtapi::xtyg::GetTextRef>(story_, &text_);
  // Offsets taken from a story that changed since would address other text.
  if (info.length != fixed.Length()) ReportInternalError("Digger2", kStoryChangedLine);
  BuildTable(fixed, translatedBreaks);
  // The walk passes every entry once and leaves a record of most.
  map_.Reserve(table_.size());
  PassParagraphIds();
}

Digger::~Digger() {
  // Left by an exception, the walk deletes nothing: the story keeps its old
  // text beside what was written of the translation.
  if (std::uncaught_exceptions() > exceptionsAtStart_) return;
  Finish();
}

void Digger::BuildTable(const FixedStory& fixed, bool translatedBreaks) {
  const std::vector<FixedRange>& ids = fixed.ParagraphIds();
  // A paragraph id inside free text splits it in three entries at most.
  table_.reserve(fixed.size() + 2 * ids.size());
  objectOfEntry_.reserve(table_.capacity());
  auto id = ids.begin();
  const auto append = [this](std::int32_t object, std::int32_t kind, std::int32_t first, std::int32_t end) {
    if (first >= end) return;
    table_.push_back({object, kind, first, end});
    objectOfEntry_.push_back(-1);
  };

  for (std::size_t k = 0; k < fixed.size(); ++k) {
    const FixedSegment& segment = fixed[k];
    while (id != ids.end() && id->start < segment.first) ++id;
    if (segment.id == kFixedText) {
      // A paragraph id the analysis did not register stands in the text:
      // it gets an entry of its own, so the old text around it can go
      // without it.
      std::int32_t from = segment.first;
      for (; id != ids.end() && id->start < segment.end; ++id) {
        append(kRunOldText, 0, from, id->start);
        from = std::min(id->end, segment.end);
        append(kRunParagraphId, 0, id->start, from);
      }
      append(kRunOldText, 0, from, segment.end);
    } else if (segment.id == kFixedBreak) {
      const std::int32_t character = fixed.BreakCharacter(k);
      if (character != 13 && translatedBreaks) {
        append(kRunOldText, 0, segment.first, segment.end);
      } else {
        append(kRunBreak, character, segment.first, segment.end);
        if (character == 13) paragraphEnds_.push_back(table_.size() - 1);
      }
    } else if (id != ids.end() && id->start == segment.first) {
      append(kRunParagraphId, 0, segment.first, segment.end);
    } else {
      append(segment.id, segment.kind, segment.first, segment.end);
      objects_.emplace_back();
      objects_.back().Initialise(segment.first, segment.end - segment.first, table_.size() - 1);
      const auto ordinal = static_cast<std::int32_t>(objects_.size() - 1);
      objectOfEntry_.back() = ordinal;
    }
  }
  // A note's closing marker ends its opening marker's run: the two are
  // neighbours in the table, of one number.
  partner_.assign(objects_.size(), -1);
  for (std::size_t k = 0; k + 1 < objects_.size(); ++k) {
    const std::size_t entry = objects_[k].entry;
    const RunPosition& opening = table_[entry];
    if (opening.kind != 0 || objects_[k + 1].entry != entry + 1) continue;
    const RunPosition& closing = table_[entry + 1];
    if (closing.kind != 1 || closing.object != opening.object || closing.offset != opening.end) continue;
    partner_[k] = static_cast<std::int32_t>(k + 1);
    partner_[k + 1] = static_cast<std::int32_t>(k);
  }
  GroupObjects();
}

void Digger::GroupObjects() {
  const auto numberOf = [this](std::int32_t ordinal) {
    const RunPosition& entry = table_[objects_[static_cast<std::size_t>(ordinal)].entry];
    return std::pair{entry.object, entry.kind};
  };
  byNumber_.resize(objects_.size());
  for (std::size_t i = 0; i < byNumber_.size(); ++i) byNumber_[i] = static_cast<std::int32_t>(i);
  // Stable: the objects of one number stay in table order.
  std::stable_sort(byNumber_.begin(), byNumber_.end(),
                   [&](std::int32_t a, std::int32_t b) { return numberOf(a) < numberOf(b); });
  for (std::size_t i = 0; i < byNumber_.size(); ++i) {
    const auto [id, kind] = numberOf(byNumber_[i]);
    if (groups_.empty() || groups_.back().id != id || groups_.back().kind != kind)
      groups_.push_back({id, kind, i, 0, 0, 0});
    ++groups_.back().count;
  }
}

RunPosition Digger::CurrentRunEntry() const {
  if (index_ < table_.size()) return table_[index_];
  return {kRunTableEnd, 0, endOffset_, endOffset_};
}

bool Digger::IsParagraphEnd(std::size_t index) const {
  return index < table_.size() && table_[index].object == kRunBreak && table_[index].kind == 13;
}

bool Digger::InCurrentParagraph(std::size_t index) const {
  const auto next = std::lower_bound(paragraphEnds_.begin(), paragraphEnds_.end(), index_);
  return next == paragraphEnds_.end() || *next >= index;
}

// ---- Digger: insertions ----------------------------------------------------

void Digger::SelectAt(std::int32_t start, std::int32_t end) const {
  qapi::HostCall<xtapi::xtyg::SetSelection>(story_, start, end, 0);
}

bool Digger::IsMarkedAt(std::int32_t position) const {
  std::uint32_t opcode = 0;
  return qapi::HostCall<xtapi::xtyg::GetRunOpcode>(story_, position, text_, &opcode) == xtapi::kNoError &&
         opcode != 0 && (opcode & 0xFFFFFF00) == kOwnMarkOpcode;
}

void Digger::Inserted(std::int32_t position, std::int32_t count) {
  // Everything ahead of the walker lies at or after the position.
  delta_ += count;
  map_.Shift(position, count, objects_);
}

std::int32_t Digger::InsertUnitAt(std::int32_t position, char16_t unit) {
  // Entries ahead of the walker follow one delta: an insertion between them
  // would move some and not others.
  if (position < 0 || position > currentRunOffset()) {
    ReportInternalError("Digger2", kInsertAheadLine);
    return 0;
  }
  // Inside passed text the insertion would be deleted with it, or split an
  // object left in place.
  if (map_.Holds(position)) {
    ReportInternalError("Digger2", kInsertInsidePassedLine);
    return 0;
  }
  SelectAt(position, position);
  SetTextAttribute(story_, xtapi::kAttrMark, 0);
  if (InsertStoryText(text_, position, &unit, 1, 0) != xtapi::kNoError) return 0;
  TextChangeCounter::Bump(0);
  Inserted(position, 1);
  return 1;
}

std::int32_t Digger::InsertTextAtCurrentRun(std::int32_t count, const char16_t* text, bool nonBreaking) {
  if (count <= 0 || !text) return 0;
  const std::int32_t at = currentRunOffset();
  // Text typed after marked text would carry the mark on. A text object
  // takes the sample's format whole, whatever waits at the insertion point:
  // it goes in where it is told, wherever the selection stands.
  if (!sample_) {
    SelectAt(at, at);
    if (at > 0 && IsMarkedAt(at - 1)) SetTextAttribute(story_, xtapi::kAttrMark, 0);
  }
  if (sample_) {
    // The source run's formatting, all of it, in place of what the text
    // before would give.
    const xtapi::XTTextObject object{text, count, *sample_};
    if (qapi::HostCall<xtapi::xtyg::InsertTextObject>(text_, at, &object) != xtapi::kNoError) return 0;
  } else if (StoryTextCall<xtapi::xtyg::InsertText>(story_, at, text, count, 0) != xtapi::kNoError) {
    return 0;
  }
  Inserted(at, count);
  if (nonBreaking) {
    SelectAt(at, at + count);
    xtapi::XTCharAttrRec attributes{};
    if (GetSelectionAttributes(story_, attributes) == xtapi::kNoError && attributes.style != 0xFFFF &&
        (attributes.style & 0x0080) == 0) {
      SetTextAttribute(story_, xtapi::kAttrStyle, attributes.style | 0x0080);
    }
  }
  TextChangeCounter::Bump(0);
  return count;
}

std::int32_t Digger::InsertSpecialAtCurrentRun(std::uint16_t code, std::int32_t count) {
  count = std::max(count, 0);
  // After the units the walker has not counted yet, so that they keep their
  // order.
  const std::int32_t at = currentRunOffset() + count;
  const bool inserted = qapi::HostCall<xtapi::xtyg::InsertSpecialChar>(text_, at, code) == xtapi::kNoError;
  if (inserted) TextChangeCounter::Bump(0);
  const std::int32_t grown = count + (inserted ? 1 : 0);
  Inserted(currentRunOffset(), grown);
  return grown;
}

std::int32_t Digger::InsertSpaceAtCurrentRun() { return InsertUnitAt(currentRunOffset(), u' '); }

std::int32_t Digger::InsertOpcodeAtCurrentRun(std::uint32_t opcode, std::u16string_view characters) {
  const std::int32_t at = currentRunOffset();
  SelectAt(at, at);
  if (qapi::HostCall<xtapi::xtyg::InsertOpcodeText>(text_, at, opcode, characters.data(),
                                                    static_cast<std::int32_t>(characters.size())) != xtapi::kNoError) {
    return 0;
  }
  TextChangeCounter::Bump(0);
  const auto inserted = static_cast<std::int32_t>(characters.size()) + 1;
  Inserted(at, inserted);
  if (opcode == xtapi::kParagraphIdOpcode) {
    newParagraphId_ = true;
    for (const std::int32_t record : keptParagraphIds_) map_.Remove(record);
    keptParagraphIds_.clear();
  }
  return inserted;
}

// ---- Digger: the walk ------------------------------------------------------

void Digger::PassEntry() {
  if (index_ >= table_.size()) return;
  const RunPosition& entry = table_[index_];
  const std::int32_t at = currentRunOffset();
  const std::int32_t end = at + entry.Length();
  switch (entry.object) {
    case kRunOldText:
      map_.Add(at, end, true, -1);
      break;
    case kRunBreak:
      if (entry.kind == 13) {
        newParagraphId_ = false;
        keptParagraphIds_.clear();
      }
      break;
    case kRunParagraphId:
      if (newParagraphId_) {
        map_.Add(at, end, true, -1);
      } else {
        keptParagraphIds_.push_back(map_.Add(at, end, false, -1));
      }
      break;
    default:
      // An object the translation has not referred to yet stays where it
      // stands, until a reference moves it.
      if (const std::int32_t ordinal = objectOfEntry_[index_]; ordinal >= 0) {
        PendingObject& object = objects_[static_cast<std::size_t>(ordinal)];
        object.NoteReference(at, false);
        object.record = map_.Add(at, end, false, ordinal);
      }
      break;
  }
  ++index_;
}

std::int32_t Digger::PassMarkedRuns() {
  const std::int32_t before = currentRunOffset();
  while (index_ < table_.size() && table_[index_].object == kRunOldText) {
    if (index_ + 1 < table_.size() && table_[index_ + 1].offset <= table_[index_].offset) {
      ReportInternalError("Digger2", kOffsetsNotIncreasingLine);
    }
    PassEntry();
  }
  return currentRunOffset() - before;
}

void Digger::NextParagraph() {
  while (index_ < table_.size()) {
    PassMarkedRuns();
    if (index_ >= table_.size()) return;
    const bool paragraphEnd = IsParagraphEnd(index_);
    PassEntry();
    if (paragraphEnd) break;
  }
  PassParagraphIds();
}

void Digger::PassParagraphIds() {
  while (index_ < table_.size() && table_[index_].object == kRunParagraphId) PassEntry();
}

Digger::ObjectGroup* Digger::FindGroup(std::int32_t id, std::int32_t kind) {
  const auto group = std::lower_bound(groups_.begin(), groups_.end(), std::pair{id, kind},
                                      [](const ObjectGroup& g, const std::pair<std::int32_t, std::int32_t>& key) {
                                        return std::pair{g.id, g.kind} < key;
                                      });
  return group == groups_.end() || group->id != id || group->kind != kind ? nullptr : &*group;
}

std::int32_t Digger::NotePartner(std::int32_t ordinal) {
  const std::int32_t other = partner_[static_cast<std::size_t>(ordinal)];
  if (other < 0) return -1;
  const RunPosition& entry = table_[objects_[static_cast<std::size_t>(other)].entry];
  const ObjectGroup* const group = FindGroup(entry.object, entry.kind);
  if (!group || group->placed == group->count || byNumber_[group->first + group->placed] != other) return -1;
  // The opening marker first.
  const PendingObject& lead = objects_[static_cast<std::size_t>(std::min(ordinal, other))];
  const PendingObject& tail = objects_[static_cast<std::size_t>(std::max(ordinal, other))];
  if (table_[lead.entry].object == kRunOldText || table_[tail.entry].object == kRunOldText) return -1;
  const bool ahead = lead.newOffset < 0 && tail.newOffset < 0 && lead.entry >= index_;
  const bool leftTogether = lead.newOffset >= 0 && tail.newOffset >= 0 && lead.record >= 0 && tail.record >= 0 &&
                            tail.newOffset == lead.newOffset + lead.length;
  return ahead || leftTogether ? other : -1;
}

bool Digger::PlaceObject(std::int32_t id, std::int32_t kind, bool firstTime) {
  ObjectGroup* const group = FindGroup(id, kind);
  if (!group) return false;
  // This marker came with the other marker of its note.
  if (firstTime && group->owed > 0) {
    --group->owed;
    return true;
  }
  // Every object of the group is placed already.
  if (group->placed == group->count) return !firstTime;
  const std::int32_t ordinal = byNumber_[group->first + group->placed];
  const std::int32_t other = NotePartner(ordinal);
  if (other < 0) {
    if (!PlaceAt(ordinal, -1)) return false;
    ++group->placed;
    return true;
  }
  // Placed anywhere apart, the markers would fence what is written between
  // them: it would be hidden. The note goes whole.
  const RunPosition& entry = table_[objects_[static_cast<std::size_t>(other)].entry];
  ObjectGroup* const partnerGroup = FindGroup(entry.object, entry.kind);
  if (!PlaceAt(std::min(ordinal, other), std::max(ordinal, other))) return false;
  ++group->placed;
  ++partnerGroup->placed;
  ++partnerGroup->owed;
  return true;
}

bool Digger::PlaceAt(std::int32_t leadOrdinal, std::int32_t tailOrdinal) {
  PendingObject& object = objects_[static_cast<std::size_t>(leadOrdinal)];
  PendingObject* const tail = tailOrdinal >= 0 ? &objects_[static_cast<std::size_t>(tailOrdinal)] : nullptr;
  const std::int32_t length = object.length + (tail ? tail->length : 0);
  const std::int32_t here = currentRunOffset();

  if (object.newOffset >= 0) {
    // Passed and left where it stood: it comes here.
    if (!MoveObjectTo(object.newOffset, here, length)) return false;
    map_.Remove(object.record);
    if (tail) map_.Remove(tail->record);
    Inserted(here, length);
    object.newOffset = here;
    if (tail) tail->newOffset = here + object.length;
  } else if (object.entry >= index_ && InCurrentParagraph(object.entry)) {
    // Further on in this paragraph: the old text up to it goes, it stays.
    while (index_ < object.entry) {
      PassMarkedRuns();
      if (index_ < object.entry) PassEntry();
    }
    object.NoteReference(currentRunOffset(), false);
    ++index_;
    if (tail) {
      tail->NoteReference(currentRunOffset(), false);
      ++index_;
    }
  } else {
    // In a later paragraph: it comes here, and the original goes when the
    // walker gets there.
    if (!MoveObjectTo(object.NewOffsetOr(object.position, delta_), here, length)) return false;
    table_[object.entry].object = kRunOldText;
    if (tail) table_[tail->entry].object = kRunOldText;
    Inserted(here, length);
    object.newOffset = here;
    if (tail) tail->newOffset = here + object.length;
  }
  object.NoteReference(here, true);
  if (tail) tail->NoteReference(here + object.length, true);
  return true;
}

bool Digger::MoveObjectTo(std::int32_t from, std::int32_t newOffset, std::int32_t length) {
  if (length <= 0) return false;
  // Marked, a copy the import leaves behind by accident is known as such
  // and taken out by the next import.
  SelectAt(from, from + length);
  const bool marked = SetTextAttribute(story_, xtapi::kAttrMark, kPluginIdentifier) == xtapi::kNoError;
  xtapi::XTStatus status = xtapi::kNoError;
  if (GlobalPluginOptions().UseObsoleteCopyText()) {
    const std::uint16_t document = CurDocAPI::GetCurrentDocId();
    status = CopyStoryText(document, box_, from, from + length, document, box_, newOffset);
    if (status == xtapi::kNoError) TextChangeCounter::Bump(0);
  } else {
    status = ChangeStoryText(text_, from, from + length, text_, newOffset);
  }
  if (status != xtapi::kNoError) {
    // The object stays as it was.
    if (marked) {
      SelectAt(from, from + length);
      SetTextAttribute(story_, xtapi::kAttrMark, 0);
    }
    return false;
  }
  SelectAt(newOffset, newOffset + length);
  SetTextAttribute(story_, xtapi::kAttrMark, 0);
  return true;
}

void Digger::Finish() {
  if (finished_) return;
  finished_ = true;
  while (index_ < table_.size()) {
    PassMarkedRuns();
    PassEntry();
  }
  RangeList ranges(box_, true);
  for (const PositionMap::Record& record : map_.Records()) {
    if (record.remove) ranges.Add(record.start, record.end);
  }
  if (!ranges.Ranges().empty()) ranges.DeleteText();
}

void Digger::ReleaseMultibyteRun(Ref<DN_KVL::Import::IRun>& run) { run.Reset(); }
