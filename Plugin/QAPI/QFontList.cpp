/*
 * Builds a map from host font id to a fixed-size FontRecord. It asks the host to prepare the
 * current project's font list, reads the font count from the first word of the list handle, then
 * calls NextFont that many times. Every record gets the same script and the code page derived from
 * it. Find looks a font up by id; FindByName scans the map in ascending id order.
 */
#include "QAPI/QFontList.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "Filter/CodePage_DN.h"
#include "QAPI/HostCall.h"
#include "ReportLog.h"
#include "XTension/DebugReport.h"
#include "xtapi/documents.h"
#include "xtapi/fonts.h"
#include "xtapi/handles.h"

namespace {

// Room for a name longer than a record holds, so that it is cut here.
constexpr std::int32_t kNameBuffer = 512;

// The count word at the start of the font-list handle; 0 when the handle is
// too short to hold one.
std::int16_t FontCount(std::uint32_t listHandle) {
  std::int32_t size = 0;
  // A failed size query, or a handle under two bytes, cannot hold the 16-bit count, so no fonts
  // are read.
  if (qapi::HostCall<xtapi::xmme::GetHandleSize>(listHandle, &size) != xtapi::kNoError || size < 2) return 0;
  const auto data = qapi::HostEntry<xtapi::xmme::HandleData>();
  const void* const bytes = data ? data(listHandle) : nullptr;
  if (!bytes) return 0;
  std::int16_t count = 0;
  // memcpy reads the count without assuming the handle's bytes are aligned for an int16_t.
  std::memcpy(&count, bytes, sizeof count);
  return count;
}

}  // namespace

QFontList::QFontList() {
  std::int32_t project = xtapi::kNoProject;
  qapi::HostCall<xtapi::xpsj::GetCurrentProject>(&project);
  if (project == xtapi::kNoProject || qapi::HostCall<xtapi::xfue::PrepareFontList>(project) != xtapi::kNoError) return;
  std::uint32_t list = 0;
  std::uint32_t names = 0;
  qapi::HostCall<xtapi::xfue::GetFontListHandles>(&list, &names);
  if (list == 0 || names == 0) return;

  const std::uint32_t codePage = WindowsCodePageOfScript(kListScript);
  // A count of zero or below reads no fonts. A failing NextFont ends the loop early and keeps the
  // records already stored.
  for (std::int16_t remaining = FontCount(list); remaining > 0; --remaining) {
    std::int16_t id = 0;
    char16_t name[kNameBuffer] = {};
    if (qapi::HostCall<xtapi::xfue::NextFont>(&id, name, kNameBuffer) != xtapi::kNoError) break;
    auto record = std::make_unique<FontRecord>();
    record->fontId = static_cast<std::uint16_t>(id);
    // A name longer than the record's room is cut to what it holds.
    const std::size_t length =
        std::min<std::size_t>(std::char_traits<char16_t>::length(name), FontRecord::kNameRoom - 1);
    std::copy_n(name, length, record->name);
    record->codePage = codePage;
    record->script = kListScript;
    auto& slot = fonts_[record->fontId];
    // A repeated id is reported, and the later record replaces the earlier one.
    if (slot) ReportInternalError("QFontList", 224);
    slot = std::move(record);
  }
}

const FontRecord* QFontList::Find(std::uint16_t fontId) const {
  const auto found = fonts_.find(fontId);
  if (found != fonts_.end()) return found->second.get();
  ReportLog() << "##### fontID " << std::hex << fontId << std::dec << "  (" << fontId << ") is not found"
              << " will return something" << '\n';
  ReportLog().flush();
  return nullptr;
}

const FontRecord* QFontList::FindByName(std::u16string_view name) const {
  for (const auto& [id, record] : fonts_) {
    if (std::u16string_view(record->name) == name) return record.get();
  }
  return nullptr;
}
