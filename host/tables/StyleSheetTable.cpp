// Style-sheet table: the front project's style sheets and the application of
// a paragraph style sheet to text.
#include <algorithm>
#include <cstring>

#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "tables/TextAccess.h"
#include "xtapi/styles.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// The project of the front open document, or null when no document is open; the three getters
// below read only this project, while applying a sheet works on the project that owns the story.
model::Project* FrontProject(Host& host) {
  model::OpenProject* const front = host.State().documents.Front();
  return front ? &front->project : nullptr;
}

// A linear search by id. If two sheets share an id, the first one wins. Answers null when no sheet
// matches.
const model::StyleSheet* FindSheet(const model::Project& project, std::int16_t id) {
  const auto found = std::find_if(project.styleSheets.begin(), project.styleSheets.end(),
                                  [id](const model::StyleSheet& sheet) { return sheet.id == id; });
  return found == project.styleSheets.end() ? nullptr : &*found;
}

XTStatus GetStyleSheetCount(std::int32_t* count) {
  Host* const host = Host::Current();
  const model::Project* const project = host ? FrontProject(*host) : nullptr;
  // Fails without writing anything when there is no current host, no front document, or a null
  // out-pointer.
  if (!project || !count) return xtapi::kParamError;
  *count = static_cast<std::int32_t>(project->styleSheets.size());
  if (JournalOn(*host)) host->GetJournal().Add("style-sheet-count", std::to_string(*count));
  return xtapi::kNoError;
}

XTStatus GetStyleSheetAt(std::int32_t index, std::int16_t* id, std::uint16_t* kind) {
  Host* const host = Host::Current();
  const model::Project* const project = host ? FrontProject(*host) : nullptr;
  // The index must lie in [0, count). With 3 sheets, an index of 3 or -1 gives kParamError and
  // leaves *id and *kind untouched.
  if (!project || !id || !kind || index < 0 || static_cast<std::size_t>(index) >= project->styleSheets.size()) {
    return xtapi::kParamError;
  }
  const model::StyleSheet& sheet = project->styleSheets[static_cast<std::size_t>(index)];
  *id = sheet.id;
  *kind = sheet.kind == model::StyleSheetKind::Paragraph ? xtapi::kParagraphStyleSheet : xtapi::kCharacterStyleSheet;
  if (JournalOn(*host))
    host->GetJournal().Add("style-sheet-at",
                           std::to_string(index) + " -> " + std::to_string(*id) + " kind " + std::to_string(*kind));
  return xtapi::kNoError;
}

XTStatus GetStyleSheetRecord(std::int16_t id, xtapi::XTStyleSheetRec* record) {
  Host* const host = Host::Current();
  const model::Project* const project = host ? FrontProject(*host) : nullptr;
  const model::StyleSheet* const sheet = project ? FindSheet(*project, id) : nullptr;
  if (!sheet || !record) return xtapi::kParamError;
  // Zero-filled first, so the characters after a short name stay zero. The caller's record is
  // written only once, by the memcpy below, after every field is set.
  xtapi::XTStyleSheetRec filled{};
  // Names longer than the record holds are cut to its 64 characters.
  std::copy_n(sheet->name.begin(), std::min<std::size_t>(sheet->name.size(), std::size(filled.name)), filled.name);
  filled.id = sheet->id;
  filled.kind =
      sheet->kind == model::StyleSheetKind::Paragraph ? xtapi::kParagraphStyleSheet : xtapi::kCharacterStyleSheet;
  filled.charFormat = sheet->charFormat;
  filled.paraFormat = sheet->paraFormat;
  std::memcpy(record, &filled, sizeof filled);
  if (JournalOn(*host))
    host->GetJournal().Add("style-sheet-record", std::to_string(id) + " " + JournalText(sheet->name));
  return xtapi::kNoError;
}

XTStatus ApplyParagraphStyleSheet(std::uint32_t story, std::int32_t start, std::int32_t end, std::int16_t id) {
  auto at = ResolveStory(story);
  if (!at) return xtapi::kParamError;
  // Built before any check, so that a refused call is journalled with the arguments it was given.
  const std::string call =
      std::to_string(story) + " " + std::to_string(start) + " " + std::to_string(end) + " sheet=" + std::to_string(id);
  model::Project& project = at->open.project;
  const model::StyleSheet* const sheet = FindSheet(project, id);
  // Character sheets are refused, and the range must satisfy 0 <= start <= end <= story length.
  if (!sheet || sheet->kind != model::StyleSheetKind::Paragraph || start < 0 || end < start ||
      end > at->story.Length()) {
    return Journalled(at->host, "apply-style-sheet", call, xtapi::kParamError);
  }
  // Checked only after validation, so an injected fault replaces a call that would otherwise have
  // gone ahead.
  if (const auto fault = InjectedFault(at->host, "apply-style-sheet")) {
    return Journalled(at->host, "apply-style-sheet", call, *fault);
  }
  // The paragraphs the range touches, from the start of the first to the end
  // of the last (its paragraph end included).
  const std::u16string& text = at->story.Text();
  // Walks back to just after the previous paragraph end, or to 0.
  std::int32_t first = start;
  while (first > 0 && text[static_cast<std::size_t>(first) - 1] != model::kParagraphEnd) --first;
  // An empty range still covers the paragraph that holds start. For text "ab", paragraph end, "cd"
  // with start = end = 1: first goes to 0, last grows from 2 to 3 (just past the paragraph end),
  // and both counts below give paragraph 0.
  std::int32_t last = std::max(end, start + 1);
  while (last < at->story.Length() && text[static_cast<std::size_t>(last) - 1] != model::kParagraphEnd) ++last;
  // start + 1 passes the story length when start equals it.
  last = std::min(last, at->story.Length());
  // A paragraph's index is the number of paragraph ends before it.
  const auto firstParagraph =
      static_cast<std::size_t>(std::count(text.begin(), text.begin() + first, model::kParagraphEnd));
  const auto lastParagraph = static_cast<std::size_t>(
      std::count(text.begin(), text.begin() + std::max(first, last - 1), model::kParagraphEnd));
  for (std::size_t p = firstParagraph; p <= lastParagraph; ++p) at->story.SetParagraphFormat(p, sheet->paraFormat);
  // Character formats across the whole span [first, last) are replaced by the sheet's character
  // format, not only within [start, end).
  at->story.SetFormat(first, last, sheet->charFormat);
  // Marks the project changed and pulls selections back inside the story's text.
  Edited(*at);
  return Journalled(at->host, "apply-style-sheet", call, xtapi::kNoError);
}

}  // namespace

void InstallStyleSheetTable(TableRegistry& tables) {
  namespace s = xtapi::xsij;
  DefineEntry<s::GetStyleSheetCount>(tables, &GetStyleSheetCount);
  DefineEntry<s::GetStyleSheetAt>(tables, &GetStyleSheetAt);
  DefineEntry<s::GetStyleSheetRecord>(tables, &GetStyleSheetRecord);
  DefineEntry<s::ApplyParagraphStyleSheet>(tables, &ApplyParagraphStyleSheet);
}

}  // namespace xthost
