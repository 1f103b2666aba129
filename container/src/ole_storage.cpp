/*
 * OLEStorage wraps one IStorage through a shared handler. A root storage is opened from a path, a
 * child from its parent's handler, and a raw pointer can be taken over. Each storage owns an
 * OLEStat_Impl that caches the element's STATSTG and name, and writes or reads its class id as 16
 * bytes. Queries, copy, move, rename and delete call the interface directly and raise failures
 * under the name of the element concerned. GetSize sums the sizes of all streams in the tree.
 */
#include "kvl/ole_storage.h"

#include <array>
#include <vector>

#include "byte_order.h"
#include "kvl/ole_storage_enumerator.h"
#include "kvl/ole_stream.h"
#include "kvl/ole_string.h"
#include "ole_handler.h"

namespace kvl {

namespace {

// A CLSID as stored: Data1 in 4 bytes, Data2 and Data3 in 2 bytes each, then Data4's 8 bytes.
constexpr std::size_t kClassBytes = 16;

// The share flags the wrappers add: a root opened for reading lets others
// read it too; everything else is held exclusively, as elements must be.
constexpr DWORD RootShare(CD_OpenMode mode) { return mode != 0 ? STGM_SHARE_EXCLUSIVE : STGM_SHARE_DENY_WRITE; }

std::shared_ptr<OLEHandler<IStorage>> OpenRoot(const OLEString& path, CD_OpenMode mode) {
  IStorage* opened = nullptr;
  HRESULT result = S_OK;
  // The STGM_CREATE bit of the mode chooses between creating and opening.
  if ((mode & STGM_CREATE) != 0) {
    result = StgCreateDocfile(path, mode | RootShare(mode), 0, &opened);
  } else {
    result = StgOpenStorage(path, nullptr, mode | RootShare(mode), nullptr, 0, &opened);
    // The platform's answer for a file that is not a compound file.
    if (result == STG_E_FILEALREADYEXISTS) result = STG_E_OLDFORMAT;
  }
  Check(result, path);
  return MakeHandler(opened);
}

std::shared_ptr<OLEHandler<IStorage>> OpenChild(const std::shared_ptr<OLEHandler<IStorage>>& parent,
                                                const OLECHAR* name, CD_OpenMode mode) {
  // An empty parent handler is reported as STG_E_REVERTED under the child's name.
  if (!parent) OLEObject::Abort(STG_E_REVERTED, name);
  IStorage* opened = nullptr;
  const DWORD shared = mode | STGM_SHARE_EXCLUSIVE;
  Check((mode & STGM_CREATE) != 0 ? parent->Get()->CreateStorage(name, shared, 0, 0, &opened)
                                  : parent->Get()->OpenStorage(name, nullptr, shared, nullptr, 0, &opened),
        name);
  // The child's handler holds the parent's, so the parent is released only after the child.
  return MakeHandler(opened, parent);
}

std::shared_ptr<OLEHandler<IStorage>> TakeOver(IStorage* storage) {
  // The handler takes over the caller's reference and releases it when the last holder goes, so
  // the caller must not release it too.
  if (storage == nullptr) OLEObject::Abort(STG_E_INVALIDPOINTER, u"IStorage");
  return MakeHandler(storage);
}

// Whether an element of one kind exists: opening it is the test, as for
// anyone else who asks the storage.
template <typename Open>
bool ElementExists(const OLECHAR* name, Open open) {
  IUnknown* opened = nullptr;
  const HRESULT result = open(opened);
  if (SUCCEEDED(result)) {
    opened->Release();
    return true;
  }
  // Only a missing element answers false; any other failure, such as a share violation, is raised.
  if (result == STG_E_FILENOTFOUND) return false;
  OLEObject::Abort(result, name);
}

}  // namespace

OLEStat::~OLEStat() = default;

OLEStat_Impl::OLEStat_Impl(std::shared_ptr<OLEHandler<IStorage>> storage, const OLECHAR* itemName)
    : m_storage(std::move(storage)) {
  // Stat with STATFLAG_DEFAULT returns a name from the task allocator. TakeTaskName copies it into
  // m_name and leaves m_stat.pwcsName null.
  Check(m_storage->Get()->Stat(&m_stat, STATFLAG_DEFAULT), itemName);
  m_name = TakeTaskName(m_stat.pwcsName);
}

OLEStat_Impl::~OLEStat_Impl() = default;

void OLEStat_Impl::WriteClass(OutStream& out) const {
  std::array<unsigned char, kClassBytes> bytes;
  const CLSID& id = m_stat.clsid;
  le::Store32(bytes.data(), id.Data1);
  le::Store16(bytes.data() + 4, id.Data2);
  le::Store16(bytes.data() + 6, id.Data3);
  // Integer fields are written little-endian whatever the host order; Data4 is copied byte for
  // byte.
  std::copy(std::begin(id.Data4), std::end(id.Data4), bytes.begin() + 8);
  out.PutData(bytes.data(), bytes.size());
}

bool OLEStat_Impl::ReadClass(InStream& in) {
  std::array<unsigned char, kClassBytes> bytes;
  // A short read returns false before the storage is touched.
  if (in.GetData(bytes.data(), bytes.size()) != bytes.size()) return false;
  CLSID id{};
  id.Data1 = le::Load32(bytes.data());
  id.Data2 = le::Load16(bytes.data() + 4);
  id.Data3 = le::Load16(bytes.data() + 6);
  std::copy(bytes.begin() + 8, bytes.end(), std::begin(id.Data4));
  Check(m_storage->Get()->SetClass(id), m_name.c_str());
  // The cached class id changes only after the SetClass result has been checked.
  m_stat.clsid = id;
  return true;
}

OLEStorage::OLEStorage(std::shared_ptr<OLEHandler<IStorage>> handler, const OLECHAR* itemName)
    : m_handler(std::move(handler)), m_stat(m_handler, itemName) {}

OLEStorage::OLEStorage(const char* path, CD_OpenMode mode)
    : OLEStorage(OpenRoot(OLEString(path), mode), OLEString(path)) {}

OLEStorage::OLEStorage(const OLEStorage& parent, const OLECHAR* name, CD_OpenMode mode)
    : OLEStorage(OpenChild(parent.m_handler, name, mode), name) {}

OLEStorage::OLEStorage(IStorage* storage) : OLEStorage(TakeOver(storage), u"IStorage") {}

OLEStorage::~OLEStorage() = default;

IStorage* OLEStorage::Interface() const { return m_handler->Get(); }

OLEStorageEnumerator OLEStorage::CreateEnumerator() const { return OLEStorageEnumerator(*this); }

bool OLEStorage::StorageExists(const OLECHAR* name) const {
  return ElementExists(name, [&](IUnknown*& opened) {
    IStorage* storage = nullptr;
    // Opened read-only and exclusive. The lambda hands the interface back, and ElementExists
    // releases it.
    const HRESULT result = Interface()->OpenStorage(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage);
    opened = storage;
    return result;
  });
}

bool OLEStorage::StreamExists(const OLECHAR* name) const {
  return ElementExists(name, [&](IUnknown*& opened) {
    IStream* stream = nullptr;
    const HRESULT result = Interface()->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    opened = stream;
    return result;
  });
}

OLEStorage OLEStorage::OpenStorage(const OLECHAR* name, CD_OpenMode mode) const { return OLEStorage(*this, name, mode); }

OLEStream OLEStorage::OpenStream(const OLECHAR* name, CD_OpenMode mode) const { return OLEStream(*this, name, mode); }

void OLEStorage::CopyItem(const OLECHAR* name, const OLEStorage& target, const OLECHAR* newName, bool move) const {
  // A null new name keeps the element's name at the target.
  const OLECHAR* const targetName = newName != nullptr ? newName : name;
  const HRESULT result =
      Interface()->MoveElementTo(name, target.Interface(), targetName, move ? STGMOVE_MOVE : STGMOVE_COPY);
  if (SUCCEEDED(result)) return;
  // These concern the element at the target.
  const bool aboutTarget =
      result == STG_E_SHAREVIOLATION || result == STG_E_ACCESSDENIED || result == STG_E_FILEALREADYEXISTS;
  Abort(result, aboutTarget ? targetName : name);
}

void OLEStorage::DestroyItem(const OLECHAR* name) const { Check(Interface()->DestroyElement(name), name); }

void OLEStorage::RenameItem(const OLECHAR* oldName, const OLECHAR* newName) const {
  const HRESULT result = Interface()->RenameElement(oldName, newName);
  if (SUCCEEDED(result)) return;
  // An existing element with the new name is reported under that name; other failures are reported
  // under the old name.
  Abort(result, result == STG_E_FILEALREADYEXISTS ? newName : oldName);
}

const std::u16string& OLEStorage::Name() const { return m_stat.Name(); }

const OLEStat& OLEStorage::Stat() const { return m_stat; }

OLEStat& OLEStorage::Stat() { return m_stat; }

void OLEStorage::Commit() const { Check(Interface()->Commit(STGC_DEFAULT), Name().c_str()); }

std::uint64_t OLEStorage::GetSize() const {
  // A walk without recursion: a file may nest storages deeply.
  std::uint64_t total = 0;
  // Storages are taken from the back, so the walk goes depth first, and only streams add to the
  // total. A root holding a 10-byte stream and a substorage with a 5-byte stream totals 15.
  std::vector<OLEStorage> pending{*this};
  while (!pending.empty()) {
    const OLEStorage storage = std::move(pending.back());
    pending.pop_back();
    OLEStorageEnumerator items(storage);
    while (items.Next()) {
      if (items.ItemIsStorage()) {
        pending.push_back(items.OpenStorage(CD_OpenRead));
      } else {
        total += items.GetItemSize();
      }
    }
  }
  return total;
}

}  // namespace kvl
