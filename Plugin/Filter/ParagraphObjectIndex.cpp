/*
 * Builds the entry list of one import story in a single pass over its paragraphs and runs, in
 * reading order. AddRefPoints pairs range openings with closings through open_, and
 * CloseOpenRanges repairs the ranges left open before hasObject_ is computed. The paragraphs and
 * text runs opened on the way are kept for KeptPara and TakeRun.
 */
#include "Filter/ParagraphObjectIndex.h"

#include <algorithm>
#include <utility>

namespace {

// Text runs kept open for the writing at most: a few megabytes.
constexpr std::size_t kMaxKeptRuns = 1024;

}  // namespace

ParagraphObjectIndex::ParagraphObjectIndex(DN_KVL::Import::IStory& story)
    : pointId_(story.StringId(u"point")),
      startId_(story.StringId(u"start")),
      endId_(story.StringId(u"end")),
      columnBreakId_(story.StringId(u"column_break")),
      frameBreakId_(story.StringId(u"frame_break")) {
  std::size_t keptRuns = 0;
  // Paragraphs are opened by index until the story returns null, and every paragraph, even one
  // without runs, ends with a paragraph-end entry.
  for (std::int32_t p = 0;; ++p) {
    Ref<DN_KVL::Import::IPara> para = story.OpenPara(p);
    if (!para) break;
    // The limit is checked once per paragraph and keptRuns only grows, so kept_ holds a leading
    // prefix of the paragraphs and kept_[p] is paragraph p; a paragraph that is kept keeps all its
    // text runs, even past the limit.
    KeptParagraph* const kept =
        keptRuns < kMaxKeptRuns ? &kept_.emplace_back(KeptParagraph{para, keptRuns_.size(), 0}) : nullptr;
    for (std::int32_t r = 0;; ++r) {
      Ref<DN_KVL::Import::IRun> run = para->OpenRun(r);
      if (!run) break;
      switch (run->Kind()) {
        case DN_KVL::Import::RunSpecialChars:
          // Once one break is found, later special-character runs are not read for breaks.
          if (!hasBreaks_) NoteBreaks(*run);
          entries_.push_back({kIndexTextRun, 0, p, r});
          break;
        case DN_KVL::Import::RunUnicodes:
        case DN_KVL::Import::RunMultibytes:
        case DN_KVL::Import::RunWideMultibytes:
          entries_.push_back({kIndexTextRun, 0, p, r});
          if (kept) {
            kept->count = static_cast<std::size_t>(r) + 1;
            // Slots are addressed by run index, so resizing leaves empty slots for earlier
            // non-text runs; for example a special run 0 and a text run 1 give count 2, with the
            // text run in slot first+1.
            keptRuns_.resize(kept->first + kept->count);
            keptRuns_.back() = std::move(run);
            ++keptRuns;
          }
          break;
        case DN_KVL::Import::RunRefPoints:
          AddRefPoints(*run, p, r);
          break;
        case DN_KVL::Import::RunPlaceHolders: {
          DN_KVL::CF_PlaceHolder record;
          while (run->Get(&record) == static_cast<std::int32_t>(sizeof record)) {
            entries_.push_back({record.m_ObjectFolderID, kIndexPoint, p, r});
          }
          break;
        }
        default:
          break;
      }
    }
    entries_.push_back({kIndexParagraphEnd, 0, p, -1});
  }
  CloseOpenRanges();
  // Text runs (-3) and paragraph ends (-2) have negative refs, so only placed objects count.
  hasObject_ = std::any_of(entries_.begin(), entries_.end(), [](const auto& entry) { return entry.IsObject(); });
}

Ref<DN_KVL::Import::IPara> ParagraphObjectIndex::KeptPara(std::int32_t paragraph) const {
  if (paragraph < 0 || static_cast<std::size_t>(paragraph) >= kept_.size()) return nullptr;
  return kept_[static_cast<std::size_t>(paragraph)].para;
}

Ref<DN_KVL::Import::IRun> ParagraphObjectIndex::TakeRun(std::int32_t paragraph, std::int32_t run) const {
  if (paragraph < 0 || run < 0 || static_cast<std::size_t>(paragraph) >= kept_.size()) return nullptr;
  const KeptParagraph& kept = kept_[static_cast<std::size_t>(paragraph)];
  if (static_cast<std::size_t>(run) >= kept.count) return nullptr;
  // The run is moved out of its slot; the method can be const because keptRuns_ is mutable.
  return std::move(keptRuns_[kept.first + static_cast<std::size_t>(run)]);
}

void ParagraphObjectIndex::NoteBreaks(DN_KVL::Import::IRun& run) {
  if (columnBreakId_ < 0 && frameBreakId_ < 0) return;
  DN_KVL::CF_SpecialChar record;
  while (!hasBreaks_ && run.Get(&record) == static_cast<std::int32_t>(sizeof record)) {
    // The m_NameRef >= 0 test keeps a negative name from matching an id of -1.
    hasBreaks_ = record.m_NameRef >= 0 && (record.m_NameRef == columnBreakId_ || record.m_NameRef == frameBreakId_);
  }
}

void ParagraphObjectIndex::AddRefPoints(DN_KVL::Import::IRun& run, std::int32_t paragraph, std::int32_t index) {
  DN_KVL::CF_RefPoint record;
  while (run.Get(&record) == static_cast<std::int32_t>(sizeof record)) {
    const std::int32_t ref = record.m_ObjectFolderID;
    const std::int32_t name = record.m_RefTypeRef;
    if (name < 0) continue;
    if (name == pointId_) {
      entries_.push_back({ref, kIndexPoint, paragraph, index});
    } else if (name == startId_) {
      open_[ref].push_back(entries_.size());
      entries_.push_back({ref, kIndexOpening, paragraph, index});
    } else if (name == endId_) {
      const auto opened = open_.find(ref);
      // An end without an open start of the same reference adds no entry; otherwise it pops the
      // innermost opening.
      if (opened == open_.end() || opened->second.empty()) continue;
      opened->second.pop_back();
      entries_.push_back({ref, kIndexClosing, paragraph, index});
    }
  }
}

void ParagraphObjectIndex::CloseOpenRanges() {
  // A range the story never closed is closed right after its opening, so
  // that both markers of the pair stay in the text.
  std::vector<std::size_t> unclosed;
  for (const auto& [ref, positions] : open_) unclosed.insert(unclosed.end(), positions.begin(), positions.end());
  open_.clear();
  if (unclosed.empty()) return;
  std::sort(unclosed.begin(), unclosed.end());
  // One pass: a container may leave any number of ranges open.
  Entries merged;
  merged.reserve(entries_.size() + unclosed.size());
  auto next = unclosed.begin();
  for (std::size_t at = 0; at < entries_.size(); ++at) {
    merged.push_back(entries_[at]);
    // unclosed is sorted and holds each opening index once, so one forward step of next per match
    // suffices; for example an opening of A at 0 and a text run at 1, with 0 unclosed, become
    // opening A, closing A, text run.
    if (next != unclosed.end() && *next == at) {
      merged.push_back(entries_[at]);
      merged.back().role = kIndexClosing;
      ++next;
    }
  }
  entries_ = std::move(merged);
}
