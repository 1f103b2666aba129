#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "cf_folder_names.h"
#include "cf_out_parts.h"
#include "final_write.h"
#include "kvl/code_folder.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"

namespace kvl {

CF_OutFolder::~CF_OutFolder() = default;

namespace {

// A folder's name table goes to its stream in parts of this many bytes.
constexpr std::size_t kTablePart = 1024;

// A caller's name, refused when it is missing, holds a marker byte or is
// longer than a stored name may be.
std::string_view CallerName(const char* name) {
  if (name == nullptr) Error(OLE_ErrorInvalidPointer);
  const std::string_view view(name);
  if (!codefolder::IsPlainName(view) || view.size() > codefolder::kMaxNameBytes) Error(OLE_ErrorInvalidName);
  return view;
}

class CF_OutFolderImpl final : public CF_OutFolder {
 public:
  // `parts` is the target when it takes names in parts, else null.
  CF_OutFolderImpl(CF_OutStorage& target, CF_PartsWriter* parts)
      : m_target(target), m_parts(parts), m_uncaughtAtConstruction(UncaughtNow()) {}
  // The sub-folder `leaf` of `parent`.
  CF_OutFolderImpl(const CF_OutFolderImpl& parent, std::string_view leaf)
      : m_target(parent.m_target),
        m_parts(parent.m_parts),
        m_prefix(parent.m_prefix, CF_NameSeparator, leaf),
        m_uncaughtAtConstruction(UncaughtNow()) {}

  ~CF_OutFolderImpl() override {
    if (m_state != State::Open || Unwinding(m_uncaughtAtConstruction)) return;
    try {
      Finish();
    } catch (...) {
      WarnFailedFinalWrite();
    }
  }

  std::unique_ptr<CF_OutFolder> CreateFolder(const char* name, std::int32_t index) override {
    RequireOpen();
    char digits[8];
    const std::size_t count = codefolder::IdDigits(FolderId(CallerName(name), index), digits);
    return std::make_unique<CF_OutFolderImpl>(*this, std::string_view(digits, count));
  }

  std::unique_ptr<CF_OutStream> CreateStream(const char* name, std::int32_t index, int mode) override {
    RequireOpen();
    return Create(CF_NameSeparator, CallerName(name), index, mode);
  }

  void WriteStream(const char* name, std::int32_t index, int mode, const void* data, std::uint32_t length) override {
    RequireOpen();
    Put(CF_NameSeparator, CallerName(name), index, mode, data, length);
  }

  CF_OutStream* RenameStream(const char* oldName, std::int32_t oldIndex, const char* newName,
                             std::int32_t newIndex) override {
    RequireOpen();
    const std::string newComposed = m_prefix.Compose(CF_NameSeparator, CallerName(newName));
    if (oldName == nullptr || !codefolder::IsPlainName(oldName)) return nullptr;
    return m_target.RenameStream(m_prefix.Compose(CF_NameSeparator, oldName).c_str(), oldIndex, newComposed.c_str(),
                                 newIndex);
  }

  void SetProperty(std::int32_t id, const Variant& value) override { m_target.SetProperty(id, value); }

  // Writes the name table, also when it is empty.
  void Finish() override {
    if (m_state == State::Finished) return;
    RequireOpen();
    m_state = State::Failed;
    // Entries are gathered in parts; a table of one part, the usual, is
    // written whole.
    std::array<unsigned char, kTablePart> part;
    std::size_t fill = 0;
    std::size_t total = 0;
    for (const CF_FolderTableEntry& entry : m_table) total += 4 + entry.name.size() + 1 + 8;
    if (total <= part.size()) {
      for (const CF_FolderTableEntry& entry : m_table) fill += PutEntry(entry, part.data() + fill);
      Put(CF_TableMarker, {}, 0, CF_Automatic, part.data(), static_cast<std::uint32_t>(fill));
      m_state = State::Finished;
      return;
    }
    const std::unique_ptr<CF_OutStream> stream = Create(CF_TableMarker, {}, 0, CF_Automatic);
    for (const CF_FolderTableEntry& entry : m_table) {
      const std::size_t bytes = 4 + entry.name.size() + 1 + 8;
      if (part.size() - fill < bytes) {
        stream->PutData(part.data(), static_cast<std::uint32_t>(fill));
        fill = 0;
      }
      if (bytes > part.size()) {
        // Longer than a part (names are short): written piece by piece.
        unsigned char number[4];
        le::Store32(number, static_cast<std::uint32_t>(entry.name.size() + 1));
        stream->PutData(number, 4);
        stream->PutData(entry.name.c_str(), static_cast<std::uint32_t>(entry.name.size() + 1));
        le::Store32(number, static_cast<std::uint32_t>(entry.index));
        stream->PutData(number, 4);
        le::Store32(number, entry.id);
        stream->PutData(number, 4);
        continue;
      }
      fill += PutEntry(entry, part.data() + fill);
    }
    stream->PutData(part.data(), static_cast<std::uint32_t>(fill));
    stream->Finish();
    m_state = State::Finished;
  }

 private:
  enum class State { Open, Finished, Failed };

  // A sub-folder's key and id; the table is kept in key order.
  struct CF_FolderTableEntry {
    std::string name;
    std::int32_t index;
    std::uint32_t id;
  };

  static bool Before(const CF_FolderTableEntry& entry, std::string_view name, std::int32_t index) {
    const int order = std::string_view(entry.name).compare(name);
    return order < 0 || (order == 0 && entry.index < index);
  }

  void RequireOpen() const {
    if (m_state != State::Open) Error(OLE_ErrorReverted);
  }

  // The id of the key, which a new key receives from the table's size.
  // Keys mostly come in order (element folders by rising index), so the
  // common case appends.
  std::uint32_t FolderId(std::string_view name, std::int32_t index) {
    // Most folders hold a few sub-folders.
    if (m_table.empty()) m_table.reserve(4);
    auto at = m_table.end();
    if (!m_table.empty() && !Before(m_table.back(), name, index)) {
      at = std::lower_bound(
          m_table.begin(), m_table.end(), std::pair(name, index),
          [](const CF_FolderTableEntry& entry, const auto& key) { return Before(entry, key.first, key.second); });
      if (at != m_table.end() && at->name == name && at->index == index) return at->id;
    }
    const auto id = static_cast<std::uint32_t>(m_table.size());
    m_table.insert(at, CF_FolderTableEntry{std::string(name), index, id});
    return id;
  }

  // A table entry's bytes at `at`; their count.
  static std::size_t PutEntry(const CF_FolderTableEntry& entry, unsigned char* at) {
    le::Store32(at, static_cast<std::uint32_t>(entry.name.size() + 1));
    std::memcpy(at + 4, entry.name.c_str(), entry.name.size() + 1);
    at += 4 + entry.name.size() + 1;
    le::Store32(at, static_cast<std::uint32_t>(entry.index));
    le::Store32(at + 4, entry.id);
    return 4 + entry.name.size() + 1 + 8;
  }

  // The folder's stream prefix + marker + leaf, in parts where the code
  // file takes them.
  std::unique_ptr<CF_OutStream> Create(char marker, std::string_view leaf, std::int32_t index, int mode) {
    if (m_parts != nullptr) return m_parts->CreateStream(m_prefix, marker, leaf, index, mode);
    return m_target.CreateStream(m_prefix.Compose(marker, leaf).c_str(), index, mode);
  }
  void Put(char marker, std::string_view leaf, std::int32_t index, int mode, const void* data, std::uint32_t length) {
    if (m_parts != nullptr) {
      m_parts->WriteStream(m_prefix, marker, leaf, index, mode, data, length);
    } else {
      m_target.WriteStream(m_prefix.Compose(marker, leaf).c_str(), index, mode, data, length);
    }
  }

  CF_OutStorage& m_target;
  CF_PartsWriter* const m_parts;
  CF_NamePrefix m_prefix;
  std::vector<CF_FolderTableEntry> m_table;
  State m_state = State::Open;
  const int m_uncaughtAtConstruction;
};

}  // namespace

std::unique_ptr<CF_OutFolder> CreateCodeFolder(CF_OutStorage& storage) {
  return std::make_unique<CF_OutFolderImpl>(storage, dynamic_cast<CF_PartsWriter*>(&storage));
}

}  // namespace kvl
