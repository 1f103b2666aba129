// Container library, record-processor layer: the container's storages. An
// exchange container is a compound file whose root holds
// "MorvaneTextAndCode" (the code file with the record tree, processors.h)
// and, once asked for, "MorvanePluginPrivateData" (the stored host
// projects). The storage objects are counted like folders; every storage
// or folder opened through them keeps what it needs open, so they may be
// released as soon as the root folder is made.
#pragma once

#include "kvl/export.h"
#include "kvl/kvl_folder.h"
#include "kvl/ole_storage.h"
#include "kvl/referred_object.h"

namespace kvl {

namespace names {
inline constexpr const char16_t* TextAndCode = u"MorvaneTextAndCode";
inline constexpr const char16_t* PluginPrivateData = u"MorvanePluginPrivateData";
// In the private data: one zlib stream per stored host project, named by
// the decimal text of its id.
inline constexpr const char16_t* ExportTemplates = u"DurnoExportTemplates";
}  // namespace names

class KVL_API KVL_OutStorage2 : public ReferredObject {
 public:
  ~KVL_OutStorage2() override;
  // "MorvanePluginPrivateData", created at the first call; later calls
  // give the same storage.
  virtual const OLEStorage& PrivateDataStorage() = 0;
  // The root folder of a new code file in "MorvaneTextAndCode".
  virtual KVL_Handle<KVL_OutFolder2> CreateRootFolder() = 0;
};

class KVL_API KVL_InStorage2 : public ReferredObject {
 public:
  ~KVL_InStorage2() override;
  virtual bool HasPrivateData() = 0;
  // "MorvanePluginPrivateData", opened for reading at the first call; a
  // container without it raises the storage layer's error.
  virtual const OLEStorage& PrivateDataStorage() = 0;
  // The root folder of the code file in "MorvaneTextAndCode". Failures of
  // the code file (a missing stream, a damaged header or root table) are
  // raised as its errors.
  virtual KVL_Handle<KVL_InFolder2> OpenRootFolder() = 0;
};

// Whether the storage holds "MorvaneTextAndCode".
KVL_API bool IsKVL(const OLEStorage& storage);
// Creates "MorvaneTextAndCode" in the storage at once. With compress false
// every stream of the code file is raw.
KVL_API KVL_Handle<KVL_OutStorage2> CreateKVL2(const OLEStorage& storage, bool compress);
// Opens "MorvaneTextAndCode" for reading at once.
KVL_API KVL_Handle<KVL_InStorage2> OpenKVL2(const OLEStorage& storage);

}  // namespace kvl
