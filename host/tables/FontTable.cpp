// Font table: the font list of a project, prepared as two handles and walked
// font by font.
#include <cstring>

#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/fonts.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Removes both handles of any previous walk and resets the walk to its default state, so handle
// numbers from an earlier PrepareFontList no longer resolve.
void DropWalk(model::HostState& state) {
  state.objects.handles.Remove(state.fontList.listHandle);
  state.objects.handles.Remove(state.fontList.namesHandle);
  state.fontList = {};
}

// The old walk is dropped only after the project is found, so an unknown project ref leaves the
// previous walk and its handles in place.
XTStatus PrepareFontList(std::int32_t project) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::HostState& state = host->State();
  if (const auto fault = InjectedFault(*host, "prepare-font-list")) return *fault;
  const model::OpenProject* const open = state.documents.FindByRef(project);
  if (!open) return xtapi::kParamError;
  DropWalk(state);
  model::FontListWalk walk;
  for (const auto& [id, font] : open->project.fonts) walk.fonts.emplace_back(id, font.name);

  // The list handle holds an int16 count followed by one int16 id per font, in the order of the
  // project's font map. For example, three fonts make 8 bytes.
  std::vector<std::uint8_t> list((walk.fonts.size() + 1) * sizeof(std::int16_t));
  const auto count = static_cast<std::int16_t>(walk.fonts.size());
  std::memcpy(list.data(), &count, sizeof count);
  std::vector<std::uint8_t> names;
  for (std::size_t i = 0; i < walk.fonts.size(); ++i) {
    std::memcpy(list.data() + (i + 1) * sizeof(std::int16_t), &walk.fonts[i].first, sizeof(std::int16_t));
    const std::u16string& name = walk.fonts[i].second;
    const auto* const bytes = reinterpret_cast<const std::uint8_t*>(name.c_str());
    // Each name is appended as UTF-16 units including its terminating zero, back to back and in
    // the same order as the ids. For example, "Arial" adds 12 bytes.
    names.insert(names.end(), bytes, bytes + (name.size() + 1) * sizeof(char16_t));
  }
  // The handles are created empty and then have their contents replaced by the built vectors.
  walk.listHandle = state.objects.NewHandle(0);
  walk.namesHandle = state.objects.NewHandle(0);
  *state.objects.handles.Find(walk.listHandle) = std::move(list);
  *state.objects.handles.Find(walk.namesHandle) = std::move(names);
  // The walk keeps the id and name pairs so that NextFont can hand them out one at a time.
  state.fontList = std::move(walk);
  return xtapi::kNoError;
}

// Gives back the handle numbers stored by the latest walk; nothing here checks that a list has
// been prepared.
XTStatus GetFontListHandles(std::uint32_t* fontList, std::uint32_t* fontNames) {
  Host* const host = Host::Current();
  if (!host || !fontList || !fontNames) return xtapi::kParamError;
  *fontList = host->State().fontList.listHandle;
  *fontNames = host->State().fontList.namesHandle;
  return xtapi::kNoError;
}

// Hands out fonts one per call in the prepared order, advancing the shared cursor; after the last
// one it answers kParamError. A name is cut to capacity minus one units and always
// zero-terminated. For example, capacity 4 turns "Arial" into "Ari".
XTStatus NextFont(std::int16_t* fontId, char16_t* name, std::int32_t capacity) {
  Host* const host = Host::Current();
  if (!host || !fontId || !name || capacity < 1) return xtapi::kParamError;
  model::FontListWalk& walk = host->State().fontList;
  if (walk.next >= walk.fonts.size()) return xtapi::kParamError;
  const auto& [id, text] = walk.fonts[walk.next++];
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
  std::memcpy(name, text.data(), count * sizeof(char16_t));
  name[count] = u'\0';
  *fontId = id;
  return xtapi::kNoError;
}

// Searches only the front document's fonts, and the first match in map order wins. With no match,
// fontId stays 0 and the call still answers kNoError. Any-case matching folds only ASCII A to Z,
// so other letters must match exactly.
XTStatus FindFontByName(std::uint32_t name, std::int32_t mode, std::int16_t* fontId) {
  Host* const host = Host::Current();
  if (!host || !fontId) return xtapi::kParamError;
  *fontId = 0;
  const auto text = HostStringText(host->State(), name);
  const model::OpenProject* const front = host->State().documents.Front();
  if (!text || !front || (mode != xtapi::xfue::kFontExactName && mode != xtapi::xfue::kFontAnyCase)) {
    return xtapi::kParamError;
  }
  const auto folded = [](std::u16string value) {
    for (char16_t& c : value) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return value;
  };
  for (const auto& [id, font] : front->project.fonts) {
    if (font.name == *text || (mode == xtapi::xfue::kFontAnyCase && folded(font.name) == folded(*text))) {
      *fontId = id;
      break;
    }
  }
  if (JournalOn(*host))
    host->GetJournal().Add("find-font",
                           JournalText(*text) + " mode=" + std::to_string(mode) + " -> " + std::to_string(*fontId));
  return xtapi::kNoError;
}

}  // namespace

// Makes the four font calls reachable through the table registry.
void InstallFontTable(TableRegistry& tables) {
  DefineEntry<xtapi::xfue::PrepareFontList>(tables, &PrepareFontList);
  DefineEntry<xtapi::xfue::GetFontListHandles>(tables, &GetFontListHandles);
  DefineEntry<xtapi::xfue::NextFont>(tables, &NextFont);
  DefineEntry<xtapi::xfue::FindFontByName>(tables, &FindFontByName);
}

}  // namespace xthost
