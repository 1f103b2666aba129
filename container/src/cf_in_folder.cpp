#include <algorithm>
#include <map>
#include <string>
#include <typeinfo>
#include <utility>

#include "byte_order.h"
#include "cf_folder_names.h"
#include "kvl/code_folder.h"
#include "kvl/failure_report.h"

namespace kvl {

CF_InFolder::~CF_InFolder() = default;
CF_EnumerableInFolder::~CF_EnumerableInFolder() = default;

namespace {

using FolderKey = std::pair<std::string, std::int32_t>;

// Table names are read in parts of this size, so a stated length the
// stream cannot back never becomes an allocation.
constexpr std::uint32_t kNamePart = 256;

// The code file's streams with every composed name hidden.
class CF_UnfoldedStorage final : public CF_EnumerableInStorage {
 public:
  explicit CF_UnfoldedStorage(CF_EnumerableInStorage& storage) : m_storage(storage) {}

  Variant GetProperty(std::int32_t id) override { return m_storage.GetProperty(id); }

  std::unique_ptr<CF_InStream> OpenStream(const char* name, std::int32_t index) override {
    if (name == nullptr || !codefolder::IsPlainName(name)) return nullptr;
    return m_storage.OpenStream(name, index);
  }

  bool EnumerateStreams(IdentifierReceiver& receiver) override {
    class IdFilter final : public IdentifierReceiver {
     public:
      explicit IdFilter(IdentifierReceiver& receiver) : m_receiver(receiver) {}
      bool Receive(const char* name, std::int32_t index) override {
        return !codefolder::IsPlainName(name) || m_receiver.Receive(name, index);
      }

     private:
      IdentifierReceiver& m_receiver;
    } filter(receiver);
    return m_storage.EnumerateStreams(filter);
  }

 private:
  CF_EnumerableInStorage& m_storage;
};

class CF_InFolderImpl final : public CF_EnumerableInFolder, private CF_NameComposer {
 public:
  CF_InFolderImpl(CF_InStorage& source, std::string prefix) : CF_NameComposer(std::move(prefix)), m_source(source) {
    const std::unique_ptr<CF_InStream> table = m_source.OpenStream(FolderTableName().c_str(), 0);
    if (!table) Error(CF_ErrorShortRead);
    while (ReadEntry(*table)) {
    }
  }

  Variant GetProperty(std::int32_t id) override { return m_source.GetProperty(id); }

  std::unique_ptr<CF_InStream> OpenStream(const char* name, std::int32_t index) override {
    if (name == nullptr || !codefolder::IsPlainName(name)) return nullptr;
    return m_source.OpenStream(StreamName(name).c_str(), index);
  }

  bool EnumerateStreams(IdentifierReceiver& receiver) override {
    // Only the folder's own streams: after the prefix and the separator,
    // a name without further markers.
    class IdFilter final : public IdentifierReceiver {
     public:
      IdFilter(IdentifierReceiver& receiver, const std::string& prefix) : m_receiver(receiver), m_prefix(prefix) {}
      bool Receive(const char* name, std::int32_t index) override {
        const std::string_view view(name);
        if (!view.starts_with(m_prefix) || view.size() == m_prefix.size() || view[m_prefix.size()] != CF_NameSeparator) {
          return true;
        }
        const std::string_view rest = view.substr(m_prefix.size() + 1);
        return !codefolder::IsPlainName(rest) || m_receiver.Receive(rest.data(), index);
      }

     private:
      IdentifierReceiver& m_receiver;
      const std::string& m_prefix;
    } filter(receiver, Prefix());
    return dynamic_cast<CF_EnumerableInStorage&>(m_source).EnumerateStreams(filter);
  }

  bool EnumerateFolders(IdentifierReceiver& receiver) override {
    for (const auto& [key, id] : m_table) {
      if (!receiver.Receive(key.first.c_str(), key.second)) return false;
    }
    return true;
  }

  std::unique_ptr<CF_EnumerableInStorage> GetUnfoldedStorage() override {
    return std::make_unique<CF_UnfoldedStorage>(dynamic_cast<CF_EnumerableInStorage&>(m_source));
  }

 protected:
  CF_EnumerableInFolder* NewFolder(const char* name, std::int32_t index) override {
    if (name == nullptr) return nullptr;
    const auto found = m_table.find(FolderKey(name, index));
    if (found == m_table.end()) return nullptr;
    return std::make_unique<CF_InFolderImpl>(m_source, IdName(found->second)).release();
  }

 private:
  // One entry; false at the end of the table. An entry cut short, one with
  // no name bytes at all or more than a name may have, and a key met twice
  // are damage.
  bool ReadEntry(InStream& table) {
    unsigned char field[4];
    const std::uint32_t got = table.GetData(field, 4);
    if (got == 0) return false;
    if (got != 4) Error(CF_ErrorShortRead);
    const std::uint32_t length = le::Load32(field);
    if (length == 0 || length > codefolder::kMaxNameBytes + 1) Error(CF_ErrorShortRead);
    std::string bytes;
    for (std::uint32_t left = length; left > 0;) {
      const std::uint32_t part = std::min(left, kNamePart);
      char buffer[kNamePart];
      if (table.GetData(buffer, part) != part) Error(CF_ErrorShortRead);
      bytes.append(buffer, part);
      left -= part;
    }
    // The last byte is the name's NUL; the name ends at the first one.
    bytes.back() = '\0';
    std::string name(bytes.c_str());
    std::uint32_t index = 0;
    std::uint32_t id = 0;
    if (!le::Get32(table, index) || !le::Get32(table, id)) Error(CF_ErrorShortRead);
    if (!m_table.try_emplace(FolderKey(std::move(name), static_cast<std::int32_t>(index)), id).second) {
      Error(CF_ErrorShortRead);
    }
    return true;
  }

  CF_InStorage& m_source;
  std::map<FolderKey, std::uint32_t> m_table;
};

}  // namespace

std::unique_ptr<CF_InFolder> OpenCodeFolder(CF_InStorage& storage) {
  return std::make_unique<CF_InFolderImpl>(storage, std::string());
}

std::unique_ptr<CF_EnumerableInFolder> OpenEnumerableCodeFolder(CF_EnumerableInStorage& storage) {
  return std::make_unique<CF_InFolderImpl>(storage, std::string());
}

}  // namespace kvl
