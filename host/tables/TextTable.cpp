// Text table: story information, run tables, text reads and the text edits
// plug-ins make, each keeping the story's runs, paragraphs and anchored items
// consistent, and the marker search over hidden-content markers.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "tables/BuiltinTables.h"
#include "tables/MasterDerivation.h"
#include "tables/TableSupport.h"
#include "tables/TextAccess.h"
#include "xtapi/text.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Looks the box up in the front document only. A missing document, a missing box or a box that is
// not a text box is a parameter error, and nothing is written out before these checks pass. The
// story number returned is the workspace's reference for that story, and the selection is the open
// project's per-story selection.
XTStatus GetStoryInfo(std::int32_t box, std::uint32_t* story, std::int32_t* length, std::int32_t* selectionStart,
                      std::int32_t* selectionEnd) {
  Host* const host = Host::Current();
  if (!host || !story || !length || !selectionStart || !selectionEnd) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "story-info")) return *fault;
  model::OpenProject* const open = host->State().documents.Front();
  const model::Item* const item = open ? open->project.FindItem(box) : nullptr;
  if (!item || !item->IsTextBox()) return xtapi::kParamError;
  const model::Story& text = *open->project.FindStory(item->story);
  *story = host->State().documents.StoryRef(*open, item->story);
  *length = text.Length();
  const model::Selection selection = open->selections[item->story];
  *selectionStart = selection.start;
  *selectionEnd = selection.end;
  return xtapi::kNoError;
}

// Fills the handle with a story's run table: `fill(story, bytes)` writes
// the table's entries to the handle's bytes and gives their count.
template <typename Fill>
XTStatus FillRunTable(const char* operation, std::uint32_t story, std::uint32_t handle, std::uint32_t* count,
                      Fill fill) {
  const auto at = ResolveStory(story);
  if (!at || !count) return xtapi::kParamError;
  // An injected fault returns before the handle is looked up, so the handle's bytes and the count
  // stay untouched. The count is in entries, not bytes, and fill sizes the handle itself, so an
  // empty story leaves the handle empty with a count of 0.
  if (const auto fault = InjectedFault(at->host, operation)) return *fault;
  std::vector<std::uint8_t>* const bytes = at->host.State().objects.handles.Find(handle);
  if (!bytes) return xtapi::kParamError;
  *count = static_cast<std::uint32_t>(fill(at->story, *bytes));
  return xtapi::kNoError;
}

XTStatus GetStyleRuns(std::uint32_t story, std::uint32_t handle, std::uint32_t* count) {
  return FillRunTable("style-runs", story, handle, count, [](const model::Story& text, std::vector<std::uint8_t>& bytes) {
    const std::vector<model::StyleRun>& runs = text.StyleRuns();
    // Each run is built as a plug-in entry and copied byte by byte, so the byte buffer needs no
    // alignment for XTRunEntry. Three runs fill 3 * sizeof(XTRunEntry) bytes.
    bytes.resize(runs.size() * sizeof(xtapi::XTRunEntry));
    std::uint8_t* out = bytes.data();
    for (const model::StyleRun& run : runs) {
      const xtapi::XTRunEntry entry{run.format, run.length};
      std::memcpy(out, &entry, sizeof entry);
      out += sizeof entry;
    }
    return runs.size();
  });
}

// The host keeps its text-run table as the entries plug-ins are given.
static_assert(sizeof(model::RunTableEntry) == sizeof(xtapi::XTRunEntry) &&
              offsetof(model::RunTableEntry, value) == offsetof(xtapi::XTRunEntry, value) &&
              offsetof(model::RunTableEntry, length) == offsetof(xtapi::XTRunEntry, length));

XTStatus GetTextRuns(std::uint32_t story, std::uint32_t handle, std::uint32_t* count) {
  return FillRunTable("text-runs", story, handle, count, [](const model::Story& text, std::vector<std::uint8_t>& bytes) {
    const std::vector<model::RunTableEntry>& table = text.RunTable();
    // The static_assert above lets the host table be copied raw, because its entries have the
    // plug-in layout byte for byte.
    const auto* const entries = reinterpret_cast<const std::uint8_t*>(table.data());
    bytes.assign(entries, entries + table.size() * sizeof(xtapi::XTRunEntry));
    return table.size();
  });
}

XTStatus ReadText(std::uint32_t story, std::int32_t start, std::int32_t count, char16_t* buffer) {
  const auto at = ResolveStory(story);
  // The end check adds in 64 bits: a start of 2147483600 with a count of 100 would wrap a 32-bit
  // sum negative and pass. A count of 0 needs no buffer, and start may equal the length.
  if (!at || start < 0 || count < 0 || (count > 0 && !buffer) || std::int64_t{start} + count > at->story.Length()) {
    return xtapi::kParamError;
  }
  if (const auto fault = InjectedFault(at->host, "read-text")) return *fault;
  if (count > 0) at->story.CopyText(start, count, buffer);
  return xtapi::kNoError;
}

XTStatus GetTextRef(std::uint32_t story, std::uint32_t* text) {
  // A text reference is the story number with kTextRefBit set; InsertText masks the bit off again
  // for its journal line.
  if (!ResolveStory(story) || !text) return xtapi::kParamError;
  *text = story | kTextRefBit;
  return xtapi::kNoError;
}

XTStatus GetRunAttributes(std::uint32_t text, std::uint32_t styleValue, xtapi::XTCharAttrRec* attributes,
                          std::uint16_t* runValue) {
  const auto at = ResolveText(text);
  if (!at || !attributes || !runValue) return xtapi::kParamError;
  const model::Project& project = at->open.project;
  // The range check comes before the narrowing cast, so 0x10005 is refused rather than read as
  // format 5.
  if (styleValue > 0xFFFF || !project.charFormats.Has(styleValue)) return xtapi::kParamError;
  if (const auto fault = InjectedFault(at->host, "run-attributes")) return *fault;
  const xtapi::XTCharAttrRec record = CharAttrRecOf(project.charFormats.At(static_cast<std::uint16_t>(styleValue)));
  std::memcpy(attributes, &record, sizeof record);
  *runValue = static_cast<std::uint16_t>(styleValue);
  if (JournalOn(at->host)) at->host.GetJournal().Add("run-attributes", std::to_string(styleValue));
  return xtapi::kNoError;
}

XTStatus GetTextRunRecord(std::uint32_t story, std::uint32_t runValue, xtapi::XTTextRunRec* record,
                          std::uint16_t* value) {
  if (!ResolveStory(story) || !record || !value) return xtapi::kParamError;
  xtapi::XTTextRunRec filled{};
  // Splits the run value into the low 16 bits as the style value and the high 16 bits as flags, so
  // 0x00020005 gives style 5 with flags 2. The story must resolve, but the style value is not
  // checked against the project's formats.
  filled.styleValue = static_cast<std::uint16_t>(runValue & 0xFFFF);
  filled.flags = runValue >> 16;
  std::memcpy(record, &filled, sizeof filled);
  *value = filled.styleValue;
  return xtapi::kNoError;
}

// Only journals the value; nothing in the model changes.
XTStatus TextChanged(std::int32_t value) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  if (JournalOn(*host)) host->GetJournal().Add("text-changed", std::to_string(value));
  return xtapi::kNoError;
}

XTStatus GetStorySwitch(std::uint32_t story, std::int32_t which, std::uint8_t* on) {
  const auto at = ResolveStory(story);
  if (!at || !on) return xtapi::kParamError;
  // A switch never set reads as on (1).
  const auto found = at->open.storySwitches.find({at->id, which});
  *on = found == at->open.storySwitches.end() ? 1 : found->second;
  return xtapi::kNoError;
}

XTStatus SetStorySwitch(std::uint32_t story, std::int32_t which, std::uint8_t on) {
  const auto at = ResolveStory(story);
  if (!at) return xtapi::kParamError;
  // Any nonzero value is stored as 1, so a later read gives only 0 or 1.
  at->open.storySwitches[{at->id, which}] = on ? 1 : 0;
  if (JournalOn(at->host))
    at->host.GetJournal().Add("story-switch",
                              std::to_string(story) + " " + std::to_string(which) + "=" + std::to_string(on ? 1 : 0));
  return xtapi::kNoError;
}

XTStatus SetSelection(std::uint32_t story, std::int32_t start, std::int32_t end, std::int32_t flags) {
  auto at = ResolveStory(story);
  if (!at) return xtapi::kParamError;
  // The journal line is built before validation, so refused calls are journalled with their
  // arguments too; with the journal off it stays empty.
  const std::string call = JournalOn(at->host) ? std::to_string(story) + " " + std::to_string(start) + " " +
                                                     std::to_string(end) + " " + std::to_string(flags)
                                               : std::string();
  // start equal to end is a caret, and end may equal the length, after the last character.
  if (start < 0 || end < start || end > at->story.Length()) {
    return Journalled(at->host, "set-selection", call, xtapi::kParamError);
  }
  at->open.selections[at->id] = {start, end};
  // Moving the selection drops any attributes pending for the next insertion into this story.
  at->open.insertionAttributes.erase(at->id);
  return Journalled(at->host, "set-selection", call, xtapi::kNoError);
}

XTStatus DeleteText(std::uint32_t story, std::int32_t start, std::int32_t end) {
  auto at = ResolveStory(story);
  if (!at) return xtapi::kParamError;
  const std::string call = JournalOn(at->host)
                               ? std::to_string(story) + " " + std::to_string(start) + " " + std::to_string(end)
                               : std::string();
  // An injected fault returns before MasterEdit is built.
  if (const auto fault = InjectedFault(at->host, "delete-text"))
    return Journalled(at->host, "delete-text", call, *fault);
  // An invalid range is refused whole: the text stays as it was.
  MasterEdit followers(at->host, at->open, at->id);
  // followers is built before the edit, and returning here skips Commit, so followers are
  // committed only after a successful deletion has been journalled.
  if (!at->open.project.DeleteText(at->id, start, end)) {
    return Journalled(at->host, "delete-text", call, xtapi::kParamError);
  }
  at->open.insertionAttributes.erase(at->id);
  Edited(*at);
  Journalled(at->host, "delete-text", call, xtapi::kNoError);
  followers.Commit();
  return xtapi::kNoError;
}

// Like TextChanged, only records its three arguments in the journal.
XTStatus UpdateText(std::int32_t a, std::int32_t b, std::int32_t c) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  if (JournalOn(*host))
    host->GetJournal().Add("update-text", std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
  return xtapi::kNoError;
}

XTStatus InsertText(std::uint32_t text, std::int32_t position, const char16_t* characters, std::int32_t length,
                    std::int32_t) {
  auto at = ResolveText(text);
  // A null pointer with length 0 is allowed and read as empty text. The last argument is ignored.
  if (!at || length < 0 || (length > 0 && !characters)) return xtapi::kParamError;
  const std::string call = JournalOn(at->host)
                               ? std::to_string(text & ~kTextRefBit) + " " + std::to_string(position) + " " +
                                     JournalText(std::u16string_view(characters ? characters : u"", length))
                               : std::string();
  if (const auto fault = InjectedFault(at->host, "insert-text"))
    return Journalled(at->host, "insert-text", call, *fault);
  MasterEdit followers(at->host, at->open, at->id);
  // The model decides whether the position is valid. A refusal returns before Commit and before
  // any insertion attributes are applied.
  if (!at->open.project.InsertText(
          at->id, position, std::u16string_view(characters ? characters : u"", static_cast<std::size_t>(length)))) {
    return Journalled(at->host, "insert-text", call, xtapi::kParamError);
  }
  // Runs after the model insertion, so the range it is given already holds the new characters.
  ApplyInsertionAttributes(*at, position, length);
  Grown(*at);
  Journalled(at->host, "insert-text", call, xtapi::kNoError);
  followers.Commit();
  return xtapi::kNoError;
}

// Shared by ChangeText and CopyText, with kind naming both the fault to inject and the journal
// operation. Source and target must be the same open project; this is checked before CopyText, so
// a cross-project call copies nothing. After a copy the target story is looked up afresh to build
// a StoryAt, and end - start characters are given to ApplyInsertionAttributes.
XTStatus Copy(Host& host, model::OpenProject& from, std::int32_t fromStory, std::int32_t start, std::int32_t end,
              model::OpenProject& to, std::int32_t toStory, std::int32_t position, const char* kind) {
  const std::string call = JournalOn(host) ? "story " + std::to_string(fromStory) + " " + std::to_string(start) + " " +
                                                 std::to_string(end) + " -> story " + std::to_string(toStory) + " " +
                                                 std::to_string(position)
                                           : std::string();
  if (const auto fault = InjectedFault(host, kind)) return Journalled(host, kind, call, *fault);
  // Formats, fonts and colours are a project's own: text moves within one.
  MasterEdit followers(host, to, toStory);
  if (&from != &to || !to.project.CopyText(fromStory, start, end, toStory, position)) {
    return Journalled(host, kind, call, xtapi::kParamError);
  }
  StoryAt at{host, to, toStory, *to.project.FindStory(toStory)};
  ApplyInsertionAttributes(at, position, end - start);
  Edited(at);
  Journalled(host, kind, call, xtapi::kNoError);
  followers.Commit();
  return xtapi::kNoError;
}

XTStatus ChangeText(std::uint32_t fromText, std::int32_t start, std::int32_t end, std::uint32_t toText,
                    std::int32_t position) {
  // Both references must resolve, otherwise nothing is journalled; Copy's status passes straight
  // through.
  const auto from = ResolveText(fromText);
  const auto to = ResolveText(toText);
  if (!from || !to) return xtapi::kParamError;
  return Copy(from->host, from->open, from->id, start, end, to->open, to->id, position, "change-text");
}

// Takes document numbers and box ids instead of references, and both boxes must be text boxes. It
// answers 1 on success and 0 otherwise, so the caller loses the status Copy returned.
std::uint8_t CopyText(std::uint16_t fromDoc, std::int32_t fromBox, std::int32_t start, std::int32_t end,
                      std::uint16_t toDoc, std::int32_t toBox, std::int32_t position) {
  Host* const host = Host::Current();
  if (!host) return 0;
  model::Workspace& documents = host->State().documents;
  model::OpenProject* const from = documents.FindByDoc(fromDoc);
  model::OpenProject* const to = documents.FindByDoc(toDoc);
  const model::Item* const fromItem = from ? from->project.FindItem(fromBox) : nullptr;
  const model::Item* const toItem = to ? to->project.FindItem(toBox) : nullptr;
  if (!fromItem || !toItem || !fromItem->IsTextBox() || !toItem->IsTextBox()) return 0;
  return Copy(*host, *from, fromItem->story, start, end, *to, toItem->story, position, "copy-text") == xtapi::kNoError
             ? 1
             : 0;
}

// Reports success even when nothing is found: found says whether a marker matched, and position
// changes only then. Both position and limit must lie within [0, length], and the two unnamed
// arguments are ignored.
XTStatus FindMarker(std::uint32_t story, std::int32_t* position, std::int32_t limit, std::uint32_t flags, std::int32_t,
                    std::int32_t direction, std::int32_t, std::uint8_t* found) {
  const auto at = ResolveStory(story);
  if (!at || !position || !found) return xtapi::kParamError;
  *found = 0;
  const std::int32_t length = at->story.Length();
  if (*position < 0 || *position > length || limit < 0 || limit > length) return xtapi::kParamError;
  // kind keeps only the two marker bits of flags; if neither is asked for, no marker can match.
  const std::uint32_t kind = flags & (xtapi::kRunFlagHiddenStart | xtapi::kRunFlagHiddenEnd);
  // The search stops at the first marker it meets, of either kind: it finds
  // the one asked for only when no other marker stands between. It walks
  // the runs from the position, never the whole story.
  const model::Story& text = at->story;
  // A run counts as a marker only when its flags equal exactly one of the two marker values, so a
  // marker run carrying any other flag is passed over.
  const auto isMarker = [&text](std::size_t i) {
    const std::uint32_t runFlags = text.TextRunByIndex(i).flags;
    return runFlags == model::kRunHiddenStart || runFlags == model::kRunHiddenEnd;
  };
  std::optional<std::pair<std::int32_t, std::uint32_t>> met;
  // The forward loop starts at the run TextRunAt gives for the position, which may begin before
  // it; that is why runs starting earlier are skipped. With runs at 0, 5 (hidden start), 9 and 12,
  // a forward search from 3 skips run 0 and meets run 1 at 5. A backward search from position 0
  // has nothing before it and finds nothing.
  if (direction == xtapi::kSearchForward) {
    // [position, limit)
    for (std::size_t i = text.TextRunAt(*position); i < text.TextRunCount() && text.TextRunStart(i) < limit; ++i) {
      if (text.TextRunStart(i) >= *position && isMarker(i)) {
        met.emplace(text.TextRunStart(i), text.TextRunByIndex(i).flags);
        break;
      }
    }
  } else if (*position > 0) {
    // [limit, position), from the position down
    for (std::size_t i = text.TextRunAt(*position - 1) + 1; i-- > 0 && text.TextRunStart(i) >= limit;) {
      // i starts one past the run of the character before the position, and i-- > 0 decrements
      // before use, so that run is examined first and the loop ends after run 0. With the runs
      // above, searching back from 12 examines run 2 (from 9) and then meets run 1 at 5; the run
      // at 12 itself lies outside the range.
      if (isMarker(i)) {
        met.emplace(text.TextRunStart(i), text.TextRunByIndex(i).flags);
        break;
      }
    }
  }
  // The marker met counts only if its flags share a bit with the kind asked for. Asked for an end
  // marker, the example's start marker at 5 leaves found at 0 and the position unchanged.
  if (met && (met->second & kind) != 0) {
    *position = met->first;
    *found = 1;
  }
  return xtapi::kNoError;
}

}  // namespace

// Registers each entry point above under its slot in t.
void InstallTextTable(TableRegistry& tables) {
  namespace t = xtapi::xtyg;
  DefineEntry<t::GetStoryInfo>(tables, &GetStoryInfo);
  DefineEntry<t::GetStyleRuns>(tables, &GetStyleRuns);
  DefineEntry<t::GetTextRuns>(tables, &GetTextRuns);
  DefineEntry<t::ReadText>(tables, &ReadText);
  DefineEntry<t::GetTextRef>(tables, &GetTextRef);
  DefineEntry<t::GetRunAttributes>(tables, &GetRunAttributes);
  DefineEntry<t::GetTextRunRecord>(tables, &GetTextRunRecord);
  DefineEntry<t::TextChanged>(tables, &TextChanged);
  DefineEntry<t::GetStorySwitch>(tables, &GetStorySwitch);
  DefineEntry<t::SetStorySwitch>(tables, &SetStorySwitch);
  DefineEntry<t::SetSelection>(tables, &SetSelection);
  DefineEntry<t::DeleteText>(tables, &DeleteText);
  DefineEntry<t::UpdateText>(tables, &UpdateText);
  DefineEntry<t::InsertText>(tables, &InsertText);
  DefineEntry<t::ChangeText>(tables, &ChangeText);
  DefineEntry<t::CopyText>(tables, &CopyText);
  DefineEntry<t::FindMarker>(tables, &FindMarker);
}

}  // namespace xthost
