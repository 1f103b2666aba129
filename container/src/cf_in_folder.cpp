/*
 * Presents a code file's storage with its folder structure hidden, and opens the root code folder.
 * CF_UnfoldedStorage forwards properties, opening and enumeration to the wrapped storage. It
 * refuses null names or names holding a marker byte, and drops such names from enumerations, so
 * only plain streams are seen. GetUnfoldedStorage requires the folder's source to be enumerable;
 * the reference dynamic_cast throws std::bad_cast otherwise.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "cf_folder_names.h"
#include "cf_in_folder_impl.h"
#include "kvl/code_folder.h"
#include "kvl/failure_report.h"

namespace kvl {

CF_InFolder::~CF_InFolder() = default;
CF_EnumerableInFolder::~CF_EnumerableInFolder() = default;

namespace {

// The code file's streams with every composed name hidden.
class CF_UnfoldedStorage final : public CF_EnumerableInStorage {
 public:
  explicit CF_UnfoldedStorage(CF_EnumerableInStorage& storage) : m_storage(storage) {}

  Variant GetProperty(std::int32_t id) override { return m_storage.GetProperty(id); }

  std::unique_ptr<CF_InStream> OpenStream(const char* name, std::int32_t index) override {
    if (name == nullptr || !codefolder::IsPlainName(name)) return nullptr;
    return m_storage.OpenStream(name, index);
  }

  bool EnumerateStreams(IdentifierReceiver& receiver) override {
    class IdFilter final : public IdentifierReceiver {
     public:
      explicit IdFilter(IdentifierReceiver& receiver) : m_receiver(receiver) {}
      bool Receive(const char* name, std::int32_t index) override {
        // A composed name gives true, so it is skipped and the walk goes on; a plain name's result
        // comes from the caller's receiver, which may stop it.
        return !codefolder::IsPlainName(name) || m_receiver.Receive(name, index);
      }

     private:
      IdentifierReceiver& m_receiver;
    } filter(receiver);
    return m_storage.EnumerateStreams(filter);
  }

 private:
  CF_EnumerableInStorage& m_storage;
};


}  // namespace

std::unique_ptr<CF_EnumerableInStorage> CF_InFolderImpl::GetUnfoldedStorage() {
  return std::make_unique<CF_UnfoldedStorage>(dynamic_cast<CF_EnumerableInStorage&>(m_source));
}

// The root folder reads and checks its table as it is made, so a damaged table is reported here
// rather than at a later open.
std::unique_ptr<CF_InFolder> OpenCodeFolder(CF_InStorage& storage) { return std::make_unique<CF_InFolderImpl>(storage); }

std::unique_ptr<CF_EnumerableInFolder> OpenEnumerableCodeFolder(CF_EnumerableInStorage& storage) {
  return std::make_unique<CF_InFolderImpl>(storage);
}

}  // namespace kvl
