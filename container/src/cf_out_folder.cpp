#include <map>
#include <string>
#include <utility>

#include "byte_order.h"
#include "cf_folder_names.h"
#include "final_write.h"
#include "kvl/code_folder.h"
#include "kvl/failure_report.h"
#include "kvl/mem_file.h"
#include "kvl/ole_object.h"

namespace kvl {

CF_OutFolder::~CF_OutFolder() = default;

namespace {

using FolderKey = std::pair<std::string, std::int32_t>;

// A caller's name, refused when it is missing, holds a marker byte or is
// longer than a stored name may be.
std::string_view CallerName(const char* name) {
  if (name == nullptr) Error(OLE_ErrorInvalidPointer);
  const std::string_view view(name);
  if (!codefolder::IsPlainName(view) || view.size() > codefolder::kMaxNameBytes) Error(OLE_ErrorInvalidName);
  return view;
}

class CF_OutFolderImpl final : public CF_OutFolder, private CF_NameComposer {
 public:
  CF_OutFolderImpl(CF_OutStorage& target, std::string prefix)
      : CF_NameComposer(std::move(prefix)), m_target(target), m_uncaughtAtConstruction(UncaughtNow()) {}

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
    FolderKey key(CallerName(name), index);
    const auto [entry, added] = m_table.try_emplace(std::move(key), static_cast<std::uint32_t>(m_table.size()));
    return std::make_unique<CF_OutFolderImpl>(m_target, IdName(entry->second));
  }

  std::unique_ptr<CF_OutStream> CreateStream(const char* name, std::int32_t index, int mode) override {
    RequireOpen();
    return m_target.CreateStream(StreamName(CallerName(name)).c_str(), index, mode);
  }

  CF_OutStream* RenameStream(const char* oldName, std::int32_t oldIndex, const char* newName,
                             std::int32_t newIndex) override {
    RequireOpen();
    const std::string newComposed = StreamName(CallerName(newName));
    if (oldName == nullptr || !codefolder::IsPlainName(oldName)) return nullptr;
    return m_target.RenameStream(StreamName(oldName).c_str(), oldIndex, newComposed.c_str(), newIndex);
  }

  void SetProperty(std::int32_t id, const Variant& value) override { m_target.SetProperty(id, value); }

  // Writes the name table, also when it is empty.
  void Finish() override {
    if (m_state == State::Finished) return;
    RequireOpen();
    m_state = State::Failed;
    MemFile table;
    for (const auto& [key, id] : m_table) {
      const auto& [name, index] = key;
      le::Put32(table, static_cast<std::uint32_t>(name.size() + 1));
      table.PutData(name.c_str(), static_cast<std::uint32_t>(name.size() + 1));
      le::Put32(table, static_cast<std::uint32_t>(index));
      le::Put32(table, id);
    }
    const std::unique_ptr<CF_OutStream> stream = m_target.CreateStream(FolderTableName().c_str(), 0, CF_Automatic);
    stream->PutData(table.Data(), table.Size());
    stream->Finish();
    m_state = State::Finished;
  }

 private:
  enum class State { Open, Finished, Failed };

  void RequireOpen() const {
    if (m_state != State::Open) Error(OLE_ErrorReverted);
  }

  CF_OutStorage& m_target;
  std::map<FolderKey, std::uint32_t> m_table;
  State m_state = State::Open;
  const int m_uncaughtAtConstruction;
};

}  // namespace

std::unique_ptr<CF_OutFolder> CreateCodeFolder(CF_OutStorage& storage) {
  return std::make_unique<CF_OutFolderImpl>(storage, std::string());
}

}  // namespace kvl
