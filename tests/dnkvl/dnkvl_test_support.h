// Helpers of the export and import interface tests: reading what a container
// stores below the interfaces, and texts for messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kvl/dn_kvl.h"
#include "kvl/filter_exception.h"
#include "kvl/kvl_storage.h"
#include "kvl/processors.h"
#include "storage_test_support.h"

namespace dnkvl_test {

inline std::string Narrow(const char16_t* text) {
  if (text == nullptr) return "(null)";
  std::string out;
  for (; *text != u'\0'; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

using storage_test::ErrorOf;

// The folder at a path of (name, index) steps below the code file's root of
// the container at `path`; null when a step is missing. The container stays
// open while the handle lives.
using Steps = std::vector<std::pair<const char*, int>>;
inline kvl::KVL_Handle<kvl::KVL_InFolder2> FolderAt(const char* path, const Steps& steps) {
  const kvl::OLEStorage file(path, kvl::CD_OpenRead);
  kvl::KVL_Handle<kvl::KVL_InFolder2> folder = kvl::OpenKVL2(file)->OpenRootFolder();
  for (const auto& [name, index] : steps) {
    if (!folder) return nullptr;
    folder = folder->OpenFolder(name, index);
  }
  return folder;
}

inline bool HasAttrs(const kvl::KVL_Handle<kvl::KVL_InFolder2>& folder) {
  return folder && folder->OpenBundle(kvl::KVL_Attr_Rec(), kvl::names::Attrs, 0);
}

}  // namespace dnkvl_test
