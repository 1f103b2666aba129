// Container library, structured-storage layer: storages of a compound file.
// An OLEStorage is a value that shares its open storage: copies use the same
// one, and every storage or stream opened under it keeps it open, so the
// wrapper that opened a parent may go first. The file is complete when the
// last wrapper on it goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kvl/export.h"
#include "kvl/ole_object.h"
#include "kvl/streams.h"
#include "platform/ole_storage.h"

namespace kvl {

// One reference to an open storage, stream or enumerator of the platform,
// released with the last holder; it keeps its parent storage's reference.
template <typename Interface>
class OLEHandler;

class OLEStream;
class OLEStorageEnumerator;

// What a storage reported about itself when it was opened.
class KVL_API OLEStat : public OLEObject {
 public:
  ~OLEStat() override;

  // The 16 bytes of the class id.
  virtual void WriteClass(OutStream& out) const = 0;
  // Reads 16 bytes and makes them the storage's class id; false when the
  // input ends first.
  virtual bool ReadClass(InStream& in) = 0;
  // The name is not kept here (pwcsName is null): see Name().
  virtual const STATSTG& Get() const = 0;
  virtual const std::u16string& Name() const = 0;

 protected:
  OLEStat() = default;
  OLEStat(const OLEStat&) = default;
  OLEStat& operator=(const OLEStat&) = default;
};

// The stat of an open storage: a copy of its STATSTG and the storage itself.
class KVL_API OLEStat_Impl final : public OLEStat {
 public:
  OLEStat_Impl(const OLEStat_Impl&) = default;
  OLEStat_Impl& operator=(const OLEStat_Impl&) = default;
  ~OLEStat_Impl() override;

  void WriteClass(OutStream& out) const override;
  bool ReadClass(InStream& in) override;
  const STATSTG& Get() const override { return m_stat; }
  const std::u16string& Name() const override { return m_name; }

 private:
  friend class OLEStorage;
  OLEStat_Impl(std::shared_ptr<OLEHandler<IStorage>> storage, const OLECHAR* itemName);

  std::shared_ptr<OLEHandler<IStorage>> m_storage;
  STATSTG m_stat{};
  std::u16string m_name;
};

class KVL_API OLEStorage : public OLEObject {
 public:
  // The root storage of the compound file at a Windows path: CD_OpenRead
  // opens it (others may read it too), CD_OpenCreate creates or replaces it
  // (for this wrapper alone).
  OLEStorage(const char* path, CD_OpenMode mode);
  // The storage `name` in `parent`, opened or (CD_OpenCreate) created.
  OLEStorage(const OLEStorage& parent, const OLECHAR* name, CD_OpenMode mode);
  // Takes over the caller's reference.
  explicit OLEStorage(IStorage* storage);
  OLEStorage(const OLEStorage& other) = default;
  OLEStorage& operator=(const OLEStorage& other) = default;
  ~OLEStorage() override;

  virtual OLEStorageEnumerator CreateEnumerator() const;
  // False when there is no such element; an element of the other kind does
  // not count. An element that cannot be opened raises its error.
  virtual bool StorageExists(const OLECHAR* name) const;
  virtual bool StreamExists(const OLECHAR* name) const;
  virtual OLEStorage OpenStorage(const OLECHAR* name, CD_OpenMode mode) const;
  virtual OLEStream OpenStream(const OLECHAR* name, CD_OpenMode mode) const;
  // Copies or moves an element into `target` under `newName` (null keeps the
  // name).
  virtual void CopyItem(const OLECHAR* name, const OLEStorage& target, const OLECHAR* newName, bool move) const;
  virtual void DestroyItem(const OLECHAR* name) const;
  virtual void RenameItem(const OLECHAR* oldName, const OLECHAR* newName) const;
  // The element's name; the path for a root storage.
  virtual const std::u16string& Name() const;
  virtual const OLEStat& Stat() const;
  virtual OLEStat& Stat();
  // The bytes of every stream below, at any depth.
  virtual std::uint64_t GetSize() const;
  // Completes the compound file now, whichever of its storages this is, and
  // raises the failure when that, or any write before it, failed. The file
  // is completed again when the last wrapper goes, but a failure there has
  // nobody to reach: a writer that must know commits before it lets go.
  void Commit() const;

 private:
  friend class OLEStream;
  friend class OLEStorageEnumerator;
  explicit OLEStorage(std::shared_ptr<OLEHandler<IStorage>> handler, const OLECHAR* itemName);

  IStorage* Interface() const;

  std::shared_ptr<OLEHandler<IStorage>> m_handler;
  OLEStat_Impl m_stat;
};

}  // namespace kvl
