#include "kvl/strings_map.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "kvl/code_file.h"
#include "kvl/failure_report.h"
#include "kvl/records.h"

namespace kvl {

KVL_StringsMap::~KVL_StringsMap() = default;

const std::u16string* KVL_StringsMap::FindText(std::int32_t id) const {
  if (id == -1) return nullptr;
  if (m_textsStale) {
    m_texts.clear();
    for (const auto& [text, textId] : m_ids) m_texts.try_emplace(textId, &text);
    m_textsStale = false;
  }
  const auto found = m_texts.find(id);
  return found != m_texts.end() ? found->second : nullptr;
}

const char16_t* KVL_StringsMap::operator[](std::int32_t id) const {
  const std::u16string* text = FindText(id);
  return text != nullptr ? text->c_str() : nullptr;
}

std::int32_t KVL_StringsMap::operator[](const char16_t* text) {
  const std::u16string_view key(text != nullptr ? text : u"");
  if (const auto found = m_lookup.find(key); found != m_lookup.end()) return found->second;
  const auto [where, added] = m_ids.try_emplace(std::u16string(key), m_nextId);
  m_lookup.emplace(where->first, where->second);
  ++m_nextId;
  if (!m_textsStale) m_texts.try_emplace(where->second, &where->first);
  return where->second;
}

std::int32_t KVL_StringsMap::find(const char16_t* text) const {
  const auto found = m_lookup.find(text != nullptr ? text : u"");
  return found != m_lookup.end() ? found->second : -1;
}

void KVL_StringsMap::Set(std::u16string text, std::int32_t id) {
  const auto [where, added] = m_ids.insert_or_assign(std::move(text), id);
  m_lookup.insert_or_assign(where->first, id);
  if (id >= m_nextId && id < std::numeric_limits<std::int32_t>::max()) m_nextId = id + 1;
  m_nextId = std::max(m_nextId, static_cast<std::int32_t>(m_ids.size()));
  m_textsStale = true;
}

void KVL_StringsMap_Out::Store(KVL_OutFolder& folder, const char* name) {
  folder.ProcessBundle(*this, KVL_NumberedString(), name, 0);
}

void KVL_StringsMap_Out::Call(KVL_OutBundle& bundle) {
  for (const auto& [text, id] : Entries()) bundle.Put(KVL_NumberedString_Out(id, text));
}

bool KVL_StringsMap_In::Restore(KVL_InFolder& folder, const char* name) {
  return folder.ProcessBundle(*this, KVL_NumberedString(), name, 0);
}

bool KVL_StringsMap_In::Call(KVL_InBundle& bundle) {
  KVL_NumberedString_In record;
  std::vector<std::int32_t> ids;
  std::vector<std::u16string> texts;
  while (bundle.Get(record)) {
    // A text is what comes before its first NUL.
    const std::size_t end = record.m_String.find(u'\0');
    texts.push_back(record.m_String.substr(0, end));
    Set(texts.back(), record.m_Ref);
    ids.push_back(record.m_Ref);
  }
  // A stored pool holds each text once, under the ids 0 to its size - 1,
  // each once: any other pool would give a text two ids or an id two texts.
  std::sort(texts.begin(), texts.end());
  if (std::adjacent_find(texts.begin(), texts.end()) != texts.end()) Error(CF_ErrorShortRead);
  std::vector<bool> seen(ids.size());
  for (const std::int32_t id : ids) {
    if (id < 0 || static_cast<std::size_t>(id) >= ids.size() || seen[id]) Error(CF_ErrorShortRead);
    seen[id] = true;
  }
  return true;
}

}  // namespace kvl
