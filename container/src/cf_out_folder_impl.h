// Internal to the container library: the writing code-file folder, which
// the typed-field layer holds by value in its own folder objects.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cf_folder_names.h"
#include "cf_out_parts.h"
#include "cf_out_table.h"
#include "final_write.h"
#include "kvl/code_folder.h"
#include "kvl/failure_report.h"
#include "kvl/ole_object.h"

namespace kvl {

class CF_OutFolderImpl final : public CF_OutFolder {
 public:
  // The root folder over the code file.
  explicit CF_OutFolderImpl(CF_OutStorage& target)
      : CF_OutFolderImpl(target, dynamic_cast<CF_PartsWriter*>(&target)) {}
  // `parts` is the target when it takes names in parts, else null.
  CF_OutFolderImpl(CF_OutStorage& target, CF_PartsWriter* parts)
      : m_target(target), m_parts(parts), m_uncaughtAtConstruction(UncaughtNow()) {}

  // A sub-folder's leaf: its id's digits.
  struct Leaf {
    char digits[8];
    std::size_t count;
    std::string_view View() const { return {digits, count}; }
  };
  // The leaf of the sub-folder (name, index), entered in the table.
  Leaf SubFolder(const char* name, std::int32_t index) {
    RequireOpen();
    Leaf leaf;
    leaf.count = codefolder::IdDigits(m_table.Id(CallerName(name), index), leaf.digits);
    return leaf;
  }
  // The sub-folder `leaf` of `parent`.
  CF_OutFolderImpl(const CF_OutFolderImpl& parent, const Leaf& leaf)
      : m_target(parent.m_target),
        m_parts(parent.m_parts),
        m_prefix(parent.m_prefix, CF_NameSeparator, leaf.View()),
        m_uncaughtAtConstruction(UncaughtNow()) {}

  // A sub-folder that the scope making it finishes: left unfinished only
  // when an exception leaves that scope, it never writes as it goes, and
  // needs no count of exceptions.
  struct FinishedInScope {};
  CF_OutFolderImpl(const CF_OutFolderImpl& parent, const Leaf& leaf, FinishedInScope)
      : m_target(parent.m_target),
        m_parts(parent.m_parts),
        m_prefix(parent.m_prefix, CF_NameSeparator, leaf.View()),
        m_finishedInScope(true),
        m_uncaughtAtConstruction(0) {}

  ~CF_OutFolderImpl() override {
    if (m_state != State::Open || m_finishedInScope || Unwinding(m_uncaughtAtConstruction)) return;
    try {
      Finish();
    } catch (...) {
      WarnFailedFinalWrite();
    }
  }

  std::unique_ptr<CF_OutFolder> CreateFolder(const char* name, std::int32_t index) override {
    return std::make_unique<CF_OutFolderImpl>(*this, SubFolder(name, index));
  }

  // The sub-folder lives on the stack while its streams are written.
  void WriteFolder(const char* name, std::int32_t index, std::span<const WholeStream> streams) override {
    CF_OutFolderImpl folder(*this, SubFolder(name, index), FinishedInScope{});
    for (const WholeStream& stream : streams) folder.WriteStream(stream.name, 0, CF_Automatic, stream.data, stream.length);
    folder.Finish();
  }

  std::unique_ptr<CF_OutStream> CreateStream(const char* name, std::int32_t index, int mode) override {
    RequireOpen();
    return Create(CF_NameSeparator, CallerName(name), index, mode);
  }

  void WriteStream(const char* name, std::int32_t index, int mode, const void* data, std::uint32_t length) override {
    RequireOpen();
    Put(CF_NameSeparator, CallerName(name), index, mode, data, length);
  }

  // A stream of the folder (index 0) in two steps, where the code file
  // takes names in parts: its entry now, as CreateStream makes it (false,
  // and nothing made, where it does not), then the stream opened or
  // written whole.
  bool EnterStream(const char* name, std::uint32_t& entry) {
    RequireOpen();
    if (m_parts == nullptr) return false;
    entry = m_parts->EnterStream(m_prefix, CF_NameSeparator, CallerName(name), 0);
    return true;
  }
  std::unique_ptr<CF_OutStream> OpenEntered(std::uint32_t entry, int mode) {
    RequireOpen();
    return m_parts->OpenEntered(entry, 0, mode);
  }
  void WriteEntered(std::uint32_t entry, int mode, const void* data, std::uint32_t length) {
    RequireOpen();
    m_parts->WriteEntered(entry, 0, mode, data, length);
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
    const std::span<const unsigned char> table = m_table.Bytes();
    if (table.size() > std::uint32_t{0xFFFFFFFF}) Error(OLE_ErrorOutOfMemory);
    Put(CF_TableMarker, {}, 0, CF_Automatic, table.data(), static_cast<std::uint32_t>(table.size()));
    m_state = State::Finished;
  }

 private:
  enum class State { Open, Finished, Failed };

  // A caller's name, refused when it is missing, holds a marker byte or is
  // longer than a stored name may be.
  static std::string_view CallerName(const char* name) {
    if (name == nullptr) Error(OLE_ErrorInvalidPointer);
    // One pass to the NUL, stopping early at a marker byte (both lie below
    // every other byte but the NUL).
    static_assert(CF_NameSeparator == 1 && CF_TableMarker == 2);
    std::size_t length = 0;
    while (static_cast<unsigned char>(name[length]) > 2) ++length;
    if (name[length] != '\0' || length > codefolder::kMaxNameBytes) Error(OLE_ErrorInvalidName);
    return {name, length};
  }

  void RequireOpen() const {
    if (m_state != State::Open) Error(OLE_ErrorReverted);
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
  CF_OutTable m_table;
  State m_state = State::Open;
  const bool m_finishedInScope = false;
  const int m_uncaughtAtConstruction;
};


}  // namespace kvl
