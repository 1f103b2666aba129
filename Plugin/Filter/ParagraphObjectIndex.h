// What writing one container story back into its box has to do, in order:
// write a text run, place an object, end a paragraph. Built from the
// container story alone before anything is written, read front to back.
// The paragraphs and text runs opened for it are kept for the writing, up
// to a bound, so that a story of ordinary size is opened once.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kvl/dn_kvl.h"

struct ParagraphObjectEntry {
  // An object's reference (0 or more), kIndexTextRun or kIndexParagraphEnd.
  std::int32_t ref = 0;
  // Of an object: kIndexPoint, kIndexOpening or kIndexClosing.
  std::int32_t role = 0;
  std::int32_t paragraph = 0;
  // -1 for a paragraph end.
  std::int32_t run = 0;

  bool IsObject() const { return ref >= 0; }
  bool operator==(const ParagraphObjectEntry&) const = default;
};

inline constexpr std::int32_t kIndexTextRun = -3;
inline constexpr std::int32_t kIndexParagraphEnd = -2;
// The roles of objects: a single point or a place holder, the opening and
// the closing of a range (the marker kinds the position walker places).
inline constexpr std::int32_t kIndexPoint = 1000;
inline constexpr std::int32_t kIndexOpening = 0;
inline constexpr std::int32_t kIndexClosing = 1;

class ParagraphObjectIndex {
 public:
  using Entries = std::vector<ParagraphObjectEntry>;

  // The whole index of the story; the story is not kept.
  explicit ParagraphObjectIndex(DN_KVL::Import::IStory& story);

  Entries::const_iterator begin() const { return entries_.begin(); }
  Entries::const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  const ParagraphObjectEntry& operator[](std::size_t index) const { return entries_[index]; }
  // The paragraph as the index opened it, while it is kept; null when the
  // caller has to open it again.
  Ref<DN_KVL::Import::IPara> KeptPara(std::int32_t paragraph) const;
  // The text run as the index opened it (nothing read from it yet), handed
  // over once; null when the caller has to open it again.
  Ref<DN_KVL::Import::IRun> TakeRun(std::int32_t paragraph, std::int32_t run) const;
  // At least one entry places an object.
  bool HasObject() const { return hasObject_; }
  // A special-character run writes a column or frame break: the story's
  // breaks come with its text (containers of older exports carry none, and
  // the host's breaks then stay where they are).
  bool HasBreaks() const { return hasBreaks_; }

 private:
  void AddRefPoints(DN_KVL::Import::IRun& run, std::int32_t paragraph, std::int32_t index);
  void NoteBreaks(DN_KVL::Import::IRun& run);
  void CloseOpenRanges();

  struct KeptParagraph {
    Ref<DN_KVL::Import::IPara> para;
    // Its runs in keptRuns_, by run index from `first` on, up to its last
    // text run.
    std::size_t first = 0;
    std::size_t count = 0;
  };

  Entries entries_;
  // The first paragraphs of the story, with their text runs, while fewer
  // than kMaxKeptRuns runs are kept: each holds its buffers and fields.
  // Handing a run over changes nothing the index tells.
  mutable std::vector<KeptParagraph> kept_;
  // The kept paragraphs' runs one after the other; null for a run that is
  // not a text run.
  mutable std::vector<Ref<DN_KVL::Import::IRun>> keptRuns_;
  bool hasObject_ = false;
  bool hasBreaks_ = false;
  std::int32_t pointId_ = -1;
  std::int32_t startId_ = -1;
  std::int32_t endId_ = -1;
  std::int32_t columnBreakId_ = -1;
  std::int32_t frameBreakId_ = -1;
  // The entry indices of the ranges opened and not closed yet, per
  // reference, innermost last.
  std::map<std::int32_t, std::vector<std::size_t>> open_;
};
