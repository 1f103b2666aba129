/*
 * Steps through one OLEStorage's elements with IEnumSTATSTG, caching the current element's name,
 * kind and size after each Next. It holds a copy of the storage, which keeps the storage open.
 * Rewind and Seek restart from the first element; OpenStorage, OpenStream and GetItemSize act on
 * the current element.
 */
#include "kvl/ole_storage_enumerator.h"

#include <utility>

#include "ole_handler.h"

namespace kvl {

void OLEStorageEnumerator::Releaser::operator()(IEnumSTATSTG* enumerator) const { enumerator->Release(); }

OLEStorageEnumerator::OLEStorageEnumerator(const OLEStorage& storage) : m_storage(storage) {
  // Elements of a storage opened for writing only cannot be listed.
  if ((m_storage.Stat().Get().grfMode & 0x3) == STGM_WRITE) return;
  IEnumSTATSTG* enumerator = nullptr;
  Check(m_storage.Interface()->EnumElements(0, nullptr, 0, &enumerator), m_storage.Name().c_str());
  m_enumerator.reset(enumerator);
}

OLEStorageEnumerator::OLEStorageEnumerator(OLEStorageEnumerator&&) noexcept = default;
OLEStorageEnumerator& OLEStorageEnumerator::operator=(OLEStorageEnumerator&&) noexcept = default;
OLEStorageEnumerator::~OLEStorageEnumerator() = default;

void OLEStorageEnumerator::Rewind() {
  m_itemName.reset();
  m_itemIsStorage = false;
  m_itemSize = 0;
  if (m_enumerator) Check(m_enumerator->Reset(), m_storage.Name().c_str());
}

bool OLEStorageEnumerator::Next(std::uint32_t count) {
  // A count of 0 keeps the current element and reports true.
  if (count == 0) return true;
  // The cache is cleared first, so any false return leaves no current element.
  m_itemName.reset();
  m_itemIsStorage = false;
  m_itemSize = 0;
  if (!m_enumerator) return false;
  const OLECHAR* const storageName = m_storage.Name().c_str();
  // Next(3) skips two elements and loads the third. S_FALSE from Skip means fewer elements were
  // left.
  if (count > 1) {
    const HRESULT skipped = m_enumerator->Skip(count - 1);
    Check(skipped, storageName);
    if (skipped != S_OK) return false;
  }
  STATSTG stat{};
  ULONG fetched = 0;
  Check(m_enumerator->Next(1, &stat, &fetched), storageName);
  if (fetched != 1) return false;
  m_itemName = TakeTaskName(stat.pwcsName);
  m_itemIsStorage = stat.type == STGTY_STORAGE;
  m_itemSize = stat.cbSize.QuadPart;
  return true;
}

const OLECHAR* OLEStorageEnumerator::ItemName() const { return m_itemName ? m_itemName->c_str() : nullptr; }

bool OLEStorageEnumerator::ItemIsStorage() const { return m_itemIsStorage; }

bool OLEStorageEnumerator::Seek(const OLECHAR* name) {
  Rewind();
  // The search always starts at the first element, and a miss leaves no current element.
  if (name == nullptr) return false;
  const std::u16string_view wanted(name);
  while (Next()) {
    if (*m_itemName == wanted) return true;
  }
  return false;
}

OLEStorage OLEStorageEnumerator::OpenStorage(CD_OpenMode mode) const { return OLEStorage(m_storage, ItemName(), mode); }

OLEStream OLEStorageEnumerator::OpenStream(CD_OpenMode mode) const { return OLEStream(m_storage, ItemName(), mode); }

std::uint64_t OLEStorageEnumerator::GetItemSize() const {
  if (!m_itemName) return 0;
  // A storage's size is the sum of the streams beneath it, taken from GetSize; a stream's size
  // comes from the cached stat.
  return m_itemIsStorage ? OpenStorage(CD_OpenRead).GetSize() : m_itemSize;
}

}  // namespace kvl
