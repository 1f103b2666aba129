/*
 * Opens the KVL layout within an OLE storage for writing or for reading. A text-and-code
 * sub-storage holds the root folder, and a plugin private-data sub-storage is opened only on first
 * request and then reused. IsKVL recognises a KVL storage by the text-and-code sub-storage alone.
 */
#include "kvl/kvl_storage.h"

#include <optional>

namespace kvl {

KVL_OutStorage2::~KVL_OutStorage2() = default;
KVL_InStorage2::~KVL_InStorage2() = default;

namespace {

class KVL_OutStorage_Impl final : public KVL_OutStorage2 {
 public:
  KVL_OutStorage_Impl(const OLEStorage& parent, bool compress)
      : m_parent(parent), m_text(parent, names::TextAndCode, CD_OpenCreate), m_compress(compress) {}

  const OLEStorage& PrivateDataStorage() override {
    // Opened on the first call and kept, so later calls return the same storage.
    if (!m_private) m_private.emplace(m_parent, names::PluginPrivateData, CD_OpenCreate);
    return *m_private;
  }

  // Each call makes a new container on m_text.
  KVL_Handle<KVL_OutFolder2> CreateRootFolder() override { return CreateKVLFolder2(m_text, m_compress); }

 private:
  OLEStorage m_parent;
  OLEStorage m_text;
  std::optional<OLEStorage> m_private;
  bool m_compress;
};

class KVL_InStorage_Impl final : public KVL_InStorage2 {
 public:
  explicit KVL_InStorage_Impl(const OLEStorage& parent)
      : m_parent(parent), m_text(parent, names::TextAndCode, CD_OpenRead) {}

  // Checks the parent without opening the private storage.
  bool HasPrivateData() override { return m_parent.StorageExists(names::PluginPrivateData); }

  const OLEStorage& PrivateDataStorage() override {
    if (!m_private) m_private.emplace(m_parent, names::PluginPrivateData, CD_OpenRead);
    return *m_private;
  }

  KVL_Handle<KVL_InFolder2> OpenRootFolder() override { return OpenKVLFolder2(m_text); }

 private:
  OLEStorage m_parent;
  OLEStorage m_text;
  std::optional<OLEStorage> m_private;
};

}  // namespace

bool IsKVL(const OLEStorage& storage) { return storage.StorageExists(names::TextAndCode); }

KVL_Handle<KVL_OutStorage2> CreateKVL2(const OLEStorage& storage, bool compress) {
  return KVL_Handle<KVL_OutStorage2>(new KVL_OutStorage_Impl(storage, compress));
}

KVL_Handle<KVL_InStorage2> OpenKVL2(const OLEStorage& storage) {
  return KVL_Handle<KVL_InStorage2>(new KVL_InStorage_Impl(storage));
}

}  // namespace kvl
