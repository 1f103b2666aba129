// Internal to the container library: the folder of a code file being read
// (see kvl/code_folder.h), for the layers above that make sub-folders where
// they need them (in an object of their own, or on the stack for one call)
// rather than each in an allocation of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "cf_folder_names.h"
#include "kvl/code_folder.h"
#include "kvl/failure_report.h"
#include "short_copy.h"

namespace kvl {

class CF_InFolderImpl final : public CF_EnumerableInFolder {
 public:
  // The root folder.
  explicit CF_InFolderImpl(CF_InStorage& source) : m_source(source) { Open(); }
  CF_InFolderImpl(const CF_InFolderImpl&) = delete;
  CF_InFolderImpl& operator=(const CF_InFolderImpl&) = delete;

  // The sub-folder `id` of the folder with that prefix.
  CF_InFolderImpl(CF_InStorage& source, std::string_view parent, std::uint32_t id) : m_source(source) {
    char digits[8];
    const std::size_t count = codefolder::IdDigits(id, digits);
    m_prefixSize = parent.size() + 1 + count;
    char* prefix = m_inlineName.data();
    if (m_prefixSize + 2 > kInlineName) {
      m_heapPrefix = std::make_unique_for_overwrite<char[]>(m_prefixSize);
      prefix = m_heapPrefix.get();
    }
    CopyShort(prefix, parent.data(), parent.size());
    prefix[parent.size()] = CF_NameSeparator;
    CopyShort(prefix + parent.size() + 1, digits, count);
    Open();
  }

  Variant GetProperty(std::int32_t id) override { return m_source.GetProperty(id); }

  std::unique_ptr<CF_InStream> OpenStream(const char* name, std::int32_t index) override {
    return WithPlainName(name, std::unique_ptr<CF_InStream>(),
                         [&](std::string_view composed) { return m_source.OpenStream(composed.data(), index); });
  }

  std::uint32_t ReadWhole(const char* name, std::int32_t index, void* buffer, std::uint32_t capacity) override {
    return WithPlainName(name, kNoStream, [&](std::string_view composed) {
      return m_source.ReadWholeSized(composed, index, buffer, capacity);
    });
  }

  bool EnumerateStreams(IdentifierReceiver& receiver) override {
    // Only the folder's own streams: after the prefix and the separator,
    // a name without further markers.
    class IdFilter final : public IdentifierReceiver {
     public:
      IdFilter(IdentifierReceiver& receiver, std::string_view prefix) : m_receiver(receiver), m_prefix(prefix) {}
      bool Receive(const char* name, std::int32_t index) override {
        const std::string_view view(name);
        if (!view.starts_with(m_prefix) || view.size() == m_prefix.size() ||
            view[m_prefix.size()] != CF_NameSeparator) {
          return true;
        }
        const std::string_view rest = view.substr(m_prefix.size() + 1);
        return !codefolder::IsPlainName(rest) || m_receiver.Receive(rest.data(), index);
      }

     private:
      IdentifierReceiver& m_receiver;
      std::string_view m_prefix;
    } filter(receiver, Prefix());
    return dynamic_cast<CF_EnumerableInStorage&>(m_source).EnumerateStreams(filter);
  }

  bool EnumerateFolders(IdentifierReceiver& receiver) override {
    for (const CF_FolderTableEntry& entry : m_table) {
      const std::string name(NameOf(entry));
      if (!receiver.Receive(name.c_str(), entry.index)) return false;
    }
    return true;
  }

  std::unique_ptr<CF_EnumerableInStorage> GetUnfoldedStorage() override;

  // The id of the sub-folder (name, index); false when there is none.
  bool FindFolder(const char* name, std::int32_t index, std::uint32_t& id) {
    if (name == nullptr) return false;
    const std::string_view wanted(name);
    // Readers mostly open a set's elements one after another: the entry
    // after the one found last is looked at first.
    auto found = m_table.begin() + static_cast<std::ptrdiff_t>(m_next);
    if (found == m_table.end() || found->index != index || NameOf(*found) != wanted) {
      found = std::lower_bound(
          m_table.begin(), m_table.end(), std::pair(wanted, index),
          [this](const CF_FolderTableEntry& entry, const auto& key) { return Before(entry, key.first, key.second); });
      if (found == m_table.end() || NameOf(*found) != wanted || found->index != index) return false;
    }
    m_next = static_cast<std::size_t>(found - m_table.begin()) + 1;
    id = found->id;
    return true;
  }

  // The sub-folder `id` read for one call where its table is there and
  // empty, as a bundle's folder's is, without a folder object: `use` is
  // called with a function that reads one of its streams as ReadWhole
  // does. False, and no call, where the table holds more (or the
  // sub-folder's names would not fit on the stack): the caller makes the
  // sub-folder then, which reads its table again the same way. A missing
  // table is damage, as for the sub-folder made.
  template <typename Use>
  bool WithEmptySubFolder(std::uint32_t id, Use&& use) {
    char digits[8];
    const std::size_t count = codefolder::IdDigits(id, digits);
    const std::string_view parent = Prefix();
    const std::size_t prefixSize = parent.size() + 1 + count;
    std::array<char, kStackName> name;
    if (prefixSize + 2 > name.size()) return false;
    CopyShort(name.data(), parent.data(), parent.size());
    name[parent.size()] = CF_NameSeparator;
    CopyShort(name.data() + parent.size() + 1, digits, count);
    name[prefixSize] = CF_TableMarker;
    name[prefixSize + 1] = '\0';
    std::array<char, kInlineBytes> table;
    const std::uint32_t size =
        m_source.ReadWholeSized(std::string_view(name.data(), prefixSize + 1), 0, table.data(), kInlineBytes);
    if (size == kNoStream) Error(CF_ErrorShortRead);
    if (size != 0) return false;
    name[prefixSize] = CF_NameSeparator;
    const auto read = [&](const char* field, std::int32_t index, void* buffer, std::uint32_t capacity) {
      if (field == nullptr) return kNoStream;
      const std::size_t length = std::strlen(field);
      if (HasMarkerByte(field, length)) return kNoStream;
      if (prefixSize + 1 + length >= name.size()) {
        std::string composed(name.data(), prefixSize + 1);
        composed.append(field, length);
        return m_source.ReadWholeSized(composed, index, buffer, capacity);
      }
      CopyShort(name.data() + prefixSize + 1, field, length + 1);
      return m_source.ReadWholeSized(std::string_view(name.data(), prefixSize + 1 + length), index, buffer, capacity);
    };
    use(read);
    return true;
  }

  // Whether the table names any sub-folder.
  bool HoldsFolders() const { return !m_table.empty(); }

  // What a sub-folder is made from.
  CF_InStorage& Source() const { return m_source; }
  std::string_view Prefix() const {
    return std::string_view(m_heapPrefix ? m_heapPrefix.get() : m_inlineName.data(), m_prefixSize);
  }

 protected:
  CF_EnumerableInFolder* NewFolder(const char* name, std::int32_t index) override {
    std::uint32_t id = 0;
    if (!FindFolder(name, index, id)) return nullptr;
    return std::make_unique<CF_InFolderImpl>(m_source, Prefix(), id).release();
  }

 private:
  // Calls `use` with the code-file name of the prefix, the separator and
  // `name` (a NUL after it); gives `refused` for a name that is not plain (null, or holding
  // a marker). Most names are composed in place after the prefix as they
  // are checked: a name is short, and the folder's calls do not nest.
  template <typename Result, typename Use>
  Result WithPlainName(const char* name, Result refused, Use&& use) {
    if (name == nullptr) return refused;
    if (!m_heapPrefix) {
      const std::size_t length = std::strlen(name);
      char* const out = m_inlineName.data() + m_prefixSize + 1;
      if (length < kInlineName - 1 - (m_prefixSize + 1)) {
        if (HasMarkerByte(name, length)) return refused;
        CopyShort(out, name, length + 1);
        out[-1] = CF_NameSeparator;
        return use(std::string_view(m_inlineName.data(), m_prefixSize + 1 + length));
      }
    }
    const std::string_view plain(name);
    if (!codefolder::IsPlainName(plain)) return refused;
    return WithComposed(CF_NameSeparator, plain, std::forward<Use>(use));
  }

  // Whether the `length` bytes of a name hold a marker. Both markers lie
  // below every other byte but the NUL, which the name does not hold: the
  // bytes are looked at eight at a time for one below 3.
  static bool HasMarkerByte(const char* name, std::size_t length) {
    static_assert(CF_NameSeparator == 1 && CF_TableMarker == 2);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto below3 = [](std::uint64_t word) { return ((word - 3 * kOnes) & ~word & kHighs) != 0; };
    if (length >= 8) {
      std::uint64_t word;
      for (std::size_t at = 0; at + 8 < length; at += 8) {
        std::memcpy(&word, name + at, 8);
        if (below3(word)) return true;
      }
      // The last eight bytes, which may overlap those before.
      std::memcpy(&word, name + length - 8, 8);
      return below3(word);
    }
    for (std::size_t at = 0; at < length; ++at) {
      if (static_cast<unsigned char>(name[at]) < 3) return true;
    }
    return false;
  }

  // Calls `use` with the code-file name of the prefix, the marker and the
  // name (a NUL after it).
  template <typename Use>
  std::invoke_result_t<Use, std::string_view> WithComposed(char marker, std::string_view name, Use&& use) {
    const std::string_view prefix = Prefix();
    const std::size_t length = prefix.size() + 1 + name.size();
    std::array<char, kStackName> onStack;
    std::unique_ptr<char[]> onHeap;
    char* composed = onStack.data();
    if (length >= kStackName) {
      onHeap = std::make_unique_for_overwrite<char[]>(length + 1);
      composed = onHeap.get();
    }
    std::copy(prefix.begin(), prefix.end(), composed);
    composed[prefix.size()] = marker;
    std::copy(name.begin(), name.end(), composed + prefix.size() + 1);
    composed[length] = '\0';
    return use(std::string_view(composed, length));
  }

  // Reads the folder's table: a small one at once into the folder object.
  // Its name is composed in place after the prefix where there is room.
  void Open() {
    const auto read = [&](std::string_view composed) {
      const std::uint32_t size = m_source.ReadWholeSized(composed, 0, m_inlineBytes.data(), kInlineBytes);
      if (size == kNoStream) Error(CF_ErrorShortRead);
      if (size != kLongStream) {
        m_bytes = std::string_view(m_inlineBytes.data(), size);
      } else {
        const std::unique_ptr<CF_InStream> table = m_source.OpenStream(composed.data(), 0);
        if (!table) Error(CF_ErrorShortRead);
        ReadTableBytes(*table);
      }
    };
    if (!m_heapPrefix) {
      m_inlineName[m_prefixSize] = CF_TableMarker;
      m_inlineName[m_prefixSize + 1] = '\0';
      read(std::string_view(m_inlineName.data(), m_prefixSize + 1));
    } else {
      WithComposed(CF_TableMarker, std::string_view(), read);
    }
    // An empty table, most runs', holds nothing to parse.
    if (!m_bytes.empty()) ParseTable();
  }

  // A sub-folder's key and id; its name lies in the table's bytes.
  struct CF_FolderTableEntry {
    std::uint32_t nameAt;
    std::uint32_t nameLength;
    std::int32_t index;
    std::uint32_t id;
  };

  std::string_view NameOf(const CF_FolderTableEntry& entry) const {
    return m_bytes.substr(entry.nameAt, entry.nameLength);
  }
  bool Before(const CF_FolderTableEntry& entry, std::string_view name, std::int32_t index) const {
    const int order = NameOf(entry).compare(name);
    return order < 0 || (order == 0 && entry.index < index);
  }

  // A table too long for the folder object, read in parts, so a stated
  // length the stream cannot back never becomes an allocation.
  void ReadTableBytes(InStream& table) {
    for (;;) {
      char part[kNamePart];
      const std::uint32_t got = table.GetData(part, kNamePart);
      m_heapBytes.append(part, got);
      if (got < kNamePart) break;
    }
    m_bytes = m_heapBytes;
  }

  // The table's entries. An entry cut short, one with no name bytes at all
  // or more than a name may have, keys out of order or twice, and ids out of
  // range or twice are damage.
  void ParseTable() {
    const char* const data = m_bytes.data();
    const auto* const bytes = reinterpret_cast<const unsigned char*>(data);
    const std::size_t size = m_bytes.size();
    std::size_t count = 0;
    std::string_view previous;
    std::int32_t previousIndex = 0;
    for (std::size_t at = 0; at < size; ++count) {
      if (size - at < 4) Error(CF_ErrorShortRead);
      const std::uint32_t length = le::Load32(bytes + at);
      if (length == 0 || length > codefolder::kMaxNameBytes + 1 || size - at - 4 < std::size_t{length} + 8) {
        Error(CF_ErrorShortRead);
      }
      // The last byte is the name's NUL; the name ends at the first one.
      const char* const name = data + at + 4;
      const void* const nul = std::memchr(name, '\0', length - 1);
      const std::size_t nameLength = nul != nullptr ? static_cast<const char*>(nul) - name : length - 1;
      const std::string_view key(name, nameLength);
      const auto index = static_cast<std::int32_t>(le::Load32(bytes + at + 4 + length));
      // Keys in their order, each once, as a writer's table always holds
      // them, so that no two keys share a folder.
      if (count > 0) {
        const int order = previous.compare(key);
        if (order > 0 || (order == 0 && previousIndex >= index)) Error(CF_ErrorShortRead);
      }
      previous = key;
      previousIndex = index;
      const CF_FolderTableEntry entry{static_cast<std::uint32_t>(at + 4), static_cast<std::uint32_t>(nameLength),
                                      index, le::Load32(bytes + at + 8 + length)};
      if (count < kInlineEntries) {
        m_inlineEntries[count] = entry;
      } else {
        if (count == kInlineEntries) {
          // Room for as many entries as the bytes left could hold.
          m_heapEntries.reserve(count + 1 + (size - at) / kLeastEntryBytes);
          m_heapEntries.assign(m_inlineEntries.begin(), m_inlineEntries.end());
        }
        m_heapEntries.push_back(entry);
      }
      at += 4 + std::size_t{length} + 8;
    }
    m_table = count <= kInlineEntries ? std::span<CF_FolderTableEntry>(m_inlineEntries.data(), count)
                                      : std::span<CF_FolderTableEntry>(m_heapEntries);
    // Ids 0 to count - 1, each once.
    if (count <= 64) {
      std::uint64_t seen = 0;
      for (const CF_FolderTableEntry& entry : m_table) {
        if (entry.id >= count || (seen >> entry.id & 1) != 0) Error(CF_ErrorShortRead);
        seen |= std::uint64_t{1} << entry.id;
      }
    } else {
      std::vector<bool> seen(count);
      for (const CF_FolderTableEntry& entry : m_table) {
        if (entry.id >= count || seen[entry.id]) Error(CF_ErrorShortRead);
        seen[entry.id] = true;
      }
    }
  }

  // Long tables are read in parts of this size.
  static constexpr std::uint32_t kNamePart = 256;
  // Small tables, nearly all of them, stay in the folder object; so do
  // most prefixes, with room for a name after them; other names composed
  // from them stay on the stack.
  static constexpr std::uint32_t kInlineBytes = 128;
  static constexpr std::size_t kInlineEntries = 6;
  // The least an entry takes: its length, a one-byte name, index and id.
  static constexpr std::size_t kLeastEntryBytes = 4 + 1 + 8;
  static constexpr std::size_t kInlineName = 112;
  static constexpr std::size_t kStackName = 160;

  CF_InStorage& m_source;
  // The prefix, and after it the name of the call at hand.
  std::array<char, kInlineName> m_inlineName;
  std::unique_ptr<char[]> m_heapPrefix;
  std::size_t m_prefixSize = 0;
  std::array<char, kInlineBytes> m_inlineBytes;
  std::string m_heapBytes;
  std::string_view m_bytes;
  std::array<CF_FolderTableEntry, kInlineEntries> m_inlineEntries;
  std::vector<CF_FolderTableEntry> m_heapEntries;
  std::span<CF_FolderTableEntry> m_table;
  // The entry after the one found last.
  std::size_t m_next = 0;
};

}  // namespace kvl
