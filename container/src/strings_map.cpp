#include "kvl/strings_map.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "flat_index.h"
#include "kvl/code_file.h"
#include "kvl/failure_report.h"
#include "kvl/records.h"

namespace kvl {

namespace {

std::uint32_t HashText(std::u16string_view text) {
  return HashBytes(std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)));
}

// Texts are copied into blocks of this many units; a longer text gets a
// block of its own.
constexpr std::size_t kBlockUnits = 32768;

}  // namespace

class KVL_StringsMap::Index : public FlatIndex {};

// The texts, each followed by a NUL, back to back in blocks that never move.
class KVL_StringsMap::Arena {
 public:
  const char16_t* Copy(std::u16string_view text) {
    const std::size_t units = text.size() + 1;
    if (units > m_left) {
      const std::size_t size = std::max(units, kBlockUnits);
      m_blocks.push_back(std::make_unique<char16_t[]>(size));
      m_free = m_blocks.back().get();
      m_left = size;
    }
    char16_t* const copy = m_free;
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = u'\0';
    m_free += units;
    m_left -= units;
    return copy;
  }

 private:
  std::vector<std::unique_ptr<char16_t[]>> m_blocks;
  char16_t* m_free = nullptr;
  std::size_t m_left = 0;
};

KVL_StringsMap::KVL_StringsMap() : m_index(std::make_unique<Index>()), m_arena(std::make_unique<Arena>()) {
  m_remembered.fill(-1);
}
KVL_StringsMap::~KVL_StringsMap() = default;

const char16_t* KVL_StringsMap::operator[](std::int32_t id) const {
  return Holds(id) ? m_entries[static_cast<std::size_t>(id)].text : nullptr;
}

std::int32_t KVL_StringsMap::operator[](const char16_t* text) {
  return Intern(text != nullptr ? std::u16string_view(text) : std::u16string_view());
}

std::int32_t KVL_StringsMap::find(const char16_t* text) const {
  if (text == nullptr) return Find(std::u16string_view());
  FoundText& found = m_found[FoundSlot(text)];
  if (found.text == text && IsTextOf(text, found.id)) return found.id;
  const std::int32_t id = Find(std::u16string_view(text));
  if (id != -1) found = FoundText{text, id};
  return id;
}

bool KVL_StringsMap::IsTextOf(const char16_t* text, std::int32_t id) const {
  const Entry& entry = m_entries[static_cast<std::size_t>(id)];
  // A slot only holds an id found for a caller's text, which has no NUL:
  // its pool text has none either, so the compare stops at the caller's
  // NUL at the latest.
  for (std::uint32_t at = 0; at < entry.length; ++at) {
    if (text[at] != entry.text[at]) return false;
  }
  return text[entry.length] == u'\0';
}

std::int32_t KVL_StringsMap::Find(std::u16string_view text) const {
  const std::uint32_t found = m_index->Find(HashText(text), [&](std::uint32_t id) { return Text(id) == text; });
  return found == FlatIndex::kAbsent ? -1 : static_cast<std::int32_t>(found);
}

std::int32_t KVL_StringsMap::Intern(std::u16string_view text) {
  ShortId* shortId = nullptr;
  if (text.size() <= kShortUnits) {
    const std::uint64_t key = ShortKey(text);
    shortId = &m_shortIds[ShortSlot(key)];
    if (shortId->id != -1 && shortId->key == key) return shortId->id;
    shortId->key = key;
    shortId->id = -1;
  }
  const std::uint32_t hash = HashText(text);
  const std::uint32_t found = m_index->Find(hash, [&](std::uint32_t id) { return Text(id) == text; });
  const std::int32_t id = found != FlatIndex::kAbsent ? static_cast<std::int32_t>(found) : Add(text, hash);
  if (shortId != nullptr) shortId->id = id;
  return id;
}

std::int32_t KVL_StringsMap::Add(std::u16string_view text, std::uint32_t hash) {
  if (m_entries.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      text.size() > std::numeric_limits<std::uint32_t>::max()) {
    Error(OLE_ErrorInvalidArgument);
  }
  const auto id = static_cast<std::int32_t>(m_entries.size());
  m_entries.push_back(Entry{m_arena->Copy(text), static_cast<std::uint32_t>(text.size()), hash});
  m_index->Add(hash, static_cast<std::uint32_t>(id));
  return id;
}

bool KVL_StringsMap::Replace(const std::vector<std::u16string_view>& texts) {
  KVL_StringsMap replaced;
  for (const std::u16string_view text : texts) {
    const std::uint32_t hash = HashText(text);
    if (replaced.m_index->Find(hash, [&](std::uint32_t id) { return replaced.Text(id) == text; }) !=
        FlatIndex::kAbsent) {
      return false;
    }
    replaced.Add(text, hash);
  }
  for (std::size_t id = 0; id < m_entries.size(); ++id) replaced.Intern(Text(static_cast<std::int32_t>(id)));
  std::swap(m_entries, replaced.m_entries);
  std::swap(m_index, replaced.m_index);
  std::swap(m_arena, replaced.m_arena);
  // Texts now stand under other ids.
  m_remembered.fill(-1);
  m_shortIds.fill(ShortId{});
  m_found.fill(FoundText{});
  return true;
}

std::vector<std::int32_t> KVL_StringsMap::IdsInTextOrder() const {
  // Sorted by the first four units packed into one number, then by the
  // whole text where those agree: most comparisons stay within the array.
  struct Key {
    std::uint64_t first;
    std::int32_t id;
  };
  std::vector<Key> keys(m_entries.size());
  for (std::size_t id = 0; id < m_entries.size(); ++id) {
    const std::u16string_view text = Text(static_cast<std::int32_t>(id));
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < 4; ++i) first = first << 16 | (i < text.size() ? text[i] : 0);
    keys[id] = {first, static_cast<std::int32_t>(id)};
  }
  std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) {
    if (a.first != b.first) return a.first < b.first;
    return Text(a.id) < Text(b.id);
  });
  std::vector<std::int32_t> ids(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) ids[i] = keys[i].id;
  return ids;
}

void KVL_StringsMap_Out::Store(KVL_OutFolder& folder, const char* name) {
  folder.ProcessBundle(*this, KVL_NumberedString(), name, 0);
}

void KVL_StringsMap_Out::Call(KVL_OutBundle& bundle) {
  for (const std::int32_t id : IdsInTextOrder()) bundle.Put(KVL_NumberedString_Out(id, std::u16string(Text(id))));
}

bool KVL_StringsMap_In::Restore(KVL_InFolder& folder, const char* name) {
  return folder.ProcessBundle(*this, KVL_NumberedString(), name, 0);
}

bool KVL_StringsMap_In::Call(KVL_InBundle& bundle) {
  KVL_NumberedString_In record;
  // Each record's id and where its text ends among all texts, which lie
  // back to back.
  std::vector<std::pair<std::int32_t, std::size_t>> records;
  std::u16string units;
  while (bundle.Get(record)) {
    // A text is what comes before its first NUL.
    const std::size_t end = std::min(record.m_String.find(u'\0'), record.m_String.size());
    units.append(record.m_String, 0, end);
    records.emplace_back(record.m_Ref, units.size());
  }
  // A stored pool holds each text once, under the ids 0 to its size - 1,
  // each once: any other pool would give a text two ids or an id two texts.
  std::vector<std::u16string_view> texts(records.size());
  std::vector<bool> seen(records.size());
  std::size_t start = 0;
  for (const auto& [id, end] : records) {
    if (id < 0 || static_cast<std::size_t>(id) >= records.size() || seen[id]) Error(CF_ErrorShortRead);
    seen[id] = true;
    texts[id] = std::u16string_view(units).substr(start, end - start);
    start = end;
  }
  if (!Replace(texts)) Error(CF_ErrorShortRead);
  return true;
}

}  // namespace kvl
