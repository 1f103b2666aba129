// Internal to the container library: the code file as the typed-field layer
// shares it. Every folder, field and bundle holds a reference; the code file
// is completed when the last one goes. The writing side also knows every
// code-file stream and folder still open on it, so that one call can finish
// the whole tree in order (fields and folders, the code file, then the
// compound file it is in) and report what failed.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "intrusive_list.h"
#include "kvl/code_file.h"
#include "kvl/code_folder.h"
#include "kvl/ole_storage.h"
#include "kvl/referred_object.h"
#include "recycled_blocks.h"

namespace kvl {

template <typename S>
class KVL_ReferredContainer;

// An open code-file stream or folder of a field or folder object, as the
// container knows it while the object lives.
template <typename T>
struct KVL_Enrolment : ListHook<KVL_Enrolment<T>> {
  explicit KVL_Enrolment(T& opened) : object(opened) {}
  T& object;
};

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

  void* TakeFolderBlock(std::size_t size) { return m_folderBlocks.Take(size); }
  void GiveFolderBlock(void* block) noexcept { m_folderBlocks.Give(block); }

  // Open objects register while they live, in the order they were made.
  void Enrol(KVL_Enrolment<CF_OutStream>& stream) noexcept { m_streams.PushBack(stream); }
  void Enrol(KVL_Enrolment<CF_OutFolder>& folder) noexcept { m_folders.PushBack(folder); }
  void Leave(KVL_Enrolment<CF_OutStream>& stream) noexcept { m_streams.Remove(stream); }
  void Leave(KVL_Enrolment<CF_OutFolder>& folder) noexcept { m_folders.Remove(folder); }

  // Fields first, then folders (each writes its name table as a stream),
  // then the code file, then the compound file is committed: the only way
  // to learn that its completion worked. A field that failed before fails
  // here again: the tree it belongs to is not whole.
  void Finish() {
    for (auto* stream = m_streams.First(); stream != nullptr; stream = m_streams.Next(*stream)) stream->object.Finish();
    for (auto* folder = m_folders.First(); folder != nullptr; folder = m_folders.Next(*folder)) folder->object.Finish();
    m_file->Finish();
    m_storage.Commit();
  }

 private:
  OLEStorage m_storage;
  std::unique_ptr<CF_OutStorage> m_file;
  IntrusiveList<KVL_Enrolment<CF_OutStream>> m_streams;
  IntrusiveList<KVL_Enrolment<CF_OutFolder>> m_folders;
  RecycledBlocks m_folderBlocks;
};

template <>
class KVL_ReferredContainer<CF_InStorage> final : public ReferredObject {
 public:
  explicit KVL_ReferredContainer(std::unique_ptr<CF_InStorage> file) : m_file(std::move(file)) {}
  CF_InStorage& File() { return *m_file; }

  void* TakeFolderBlock(std::size_t size) { return m_folderBlocks.Take(size); }
  void GiveFolderBlock(void* block) noexcept { m_folderBlocks.Give(block); }

 private:
  std::unique_ptr<CF_InStorage> m_file;
  RecycledBlocks m_folderBlocks;
};

using KVL_OutContainer = KVL_ReferredContainer<CF_OutStorage>;
using KVL_InContainer = KVL_ReferredContainer<CF_InStorage>;

}  // namespace kvl
