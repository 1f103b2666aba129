#include "kvl/strings_map.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "byte_order.h"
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
      m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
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

namespace {

// A pool of more bytes than this is read record by record.
constexpr std::uint32_t kWholePoolBytes = 64u << 20;

// The pool's bundle read column by column, each column's stream at once:
// what the bundle of records gives where the columns hold the same count of
// whole elements and nothing after them. Anything else is left to the
// bundle, which reads it as it always has.
class WholeColumns final : public KVL_InFolderProcessor {
 public:
  bool Call(KVL_InFolder& folder) override {
    std::vector<unsigned char> bytes;
    const std::uint32_t size =
        folder.ReadWholeField(typeid(std::u16string), KVL_NumberedString::kStringColumn, 0, bytes, kWholePoolBytes);
    if (size == KVL_InFolder::kAbsent || size == KVL_InFolder::kNotAtOnce) return false;
    // Each text: its count of units, then the units. The texts take fewer
    // units than the column has bytes.
    units.resize(size / 2);
    std::size_t taken = 0;
    for (std::size_t at = 0; at < size;) {
      if (size - at < 2) return false;
      const std::size_t length = le::Load16(bytes.data() + at);
      at += 2;
      if (size - at < 2 * length) return false;
      // A text is what comes before its first NUL.
      const unsigned char* const text = bytes.data() + at;
      for (std::size_t k = 0; k < length; ++k) {
        const std::uint16_t unit = le::Load16(text + 2 * k);
        if (unit == 0) break;
        units[taken++] = static_cast<char16_t>(unit);
      }
      ends.push_back(taken);
      at += 2 * length;
    }
    units.resize(taken);
    if (ends.size() > kWholePoolBytes / sizeof(std::int32_t)) return false;
    const auto refBytes = static_cast<std::uint32_t>(ends.size() * sizeof(std::int32_t));
    if (folder.ReadWholeField(typeid(std::int32_t), KVL_NumberedString::kRefColumn, 0, bytes, refBytes) != refBytes) {
      return false;
    }
    ids.resize(ends.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      ids[i] = static_cast<std::int32_t>(le::Load32(bytes.data() + i * sizeof(std::int32_t)));
    }
    whole = true;
    return true;
  }

  // Set once both columns are read; then each record's id, and where its
  // text ends among all texts, which lie back to back.
  bool whole = false;
  std::vector<std::int32_t> ids;
  std::vector<std::size_t> ends;
  std::u16string units;
};

}  // namespace

bool KVL_StringsMap_In::Restore(KVL_InFolder& folder, const char* name) {
  // Nearly every pool is read whole at once. A failure on the way leaves
  // the pool to the bundle of records, which meets it again and reports it
  // as it always has.
  {
    WholeColumns columns;
    bool read = false;
    try {
      read = folder.ProcessFolder(columns, name, 0) && columns.whole;
    } catch (const FilterException&) {
    } catch (const std::exception&) {
    }
    if (read) {
      Take(columns.ids, columns.ends, columns.units);
      return true;
    }
  }
  return folder.ProcessBundle(*this, KVL_NumberedString(), name, 0);
}

bool KVL_StringsMap_In::Call(KVL_InBundle& bundle) {
  KVL_NumberedString_In record;
  std::vector<std::int32_t> ids;
  std::vector<std::size_t> ends;
  std::u16string units;
  while (bundle.Get(record)) {
    // A text is what comes before its first NUL.
    const std::size_t end = std::min(record.m_String.find(u'\0'), record.m_String.size());
    units.append(record.m_String, 0, end);
    ids.push_back(record.m_Ref);
    ends.push_back(units.size());
  }
  Take(ids, ends, units);
  return true;
}

void KVL_StringsMap_In::Take(std::span<const std::int32_t> ids, std::span<const std::size_t> ends,
                             std::u16string_view units) {
  // A stored pool holds each text once, under the ids 0 to its size - 1,
  // each once: any other pool would give a text two ids or an id two texts.
  std::vector<std::u16string_view> texts(ids.size());
  std::vector<bool> seen(ids.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::int32_t id = ids[i];
    if (id < 0 || static_cast<std::size_t>(id) >= ids.size() || seen[id]) Error(CF_ErrorShortRead);
    seen[id] = true;
    texts[id] = units.substr(start, ends[i] - start);
    start = ends[i];
  }
  if (!Replace(texts)) Error(CF_ErrorShortRead);
}

}  // namespace kvl
