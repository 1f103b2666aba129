// Internal to the container library: the code file as the typed-field layer
// shares it. Every folder, field and bundle holds a reference; the code file
// is completed when the last one goes. The writing side also knows every
// code-file stream and folder still open on it, so that one call can finish
// the whole tree in order (fields and folders, the code file, then the
// compound file it is in) and report what failed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "kvl/code_file.h"
#include "kvl/code_folder.h"
#include "kvl/ole_storage.h"
#include "kvl/referred_object.h"

namespace kvl {

template <typename S>
class KVL_ReferredContainer;

template <>
class KVL_ReferredContainer<CF_OutStorage> final : public ReferredObject {
 public:
  // `storage` is the one the code file was created in.
  KVL_ReferredContainer(std::unique_ptr<CF_OutStorage> file, const OLEStorage& storage)
      : m_storage(storage), m_file(std::move(file)) {}
  // Completes the code file unless it was finished or an exception is
  // unwinding (the code file's own rule).
  ~KVL_ReferredContainer() override = default;

  CF_OutStorage& File() { return *m_file; }

  // Open objects register while they live; the serial unregisters them.
  std::uint64_t Enrol(CF_OutStream& stream) {
    m_streams.emplace(m_next, &stream);
    return m_next++;
  }
  std::uint64_t Enrol(CF_OutFolder& folder) {
    m_folders.emplace(m_next, &folder);
    return m_next++;
  }
  void Leave(std::uint64_t serial) noexcept {
    m_streams.erase(serial);
    m_folders.erase(serial);
  }

  // Fields first, then folders (each writes its name table as a stream),
  // then the code file, then the compound file is committed: the only way
  // to learn that its completion worked. A field that failed before fails
  // here again: the tree it belongs to is not whole.
  void Finish() {
    for (const auto& [serial, stream] : m_streams) stream->Finish();
    for (const auto& [serial, folder] : m_folders) folder->Finish();
    m_file->Finish();
    m_storage.Commit();
  }

 private:
  OLEStorage m_storage;
  std::unique_ptr<CF_OutStorage> m_file;
  std::map<std::uint64_t, CF_OutStream*> m_streams;
  std::map<std::uint64_t, CF_OutFolder*> m_folders;
  std::uint64_t m_next = 0;
};

template <>
class KVL_ReferredContainer<CF_InStorage> final : public ReferredObject {
 public:
  explicit KVL_ReferredContainer(std::unique_ptr<CF_InStorage> file) : m_file(std::move(file)) {}
  CF_InStorage& File() { return *m_file; }

 private:
  std::unique_ptr<CF_InStorage> m_file;
};

using KVL_OutContainer = KVL_ReferredContainer<CF_OutStorage>;
using KVL_InContainer = KVL_ReferredContainer<CF_InStorage>;

}  // namespace kvl
