// Helpers for the tests of the container's upper layers: a container in the
// sandbox written through a root folder, its root folder read back, and the
// bytes of a code-file stream as stored.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "code_file_test_support.h"
#include "kvl/kvl_folder.h"
#include "kvl/ole.h"

namespace records_test {

using cf_test::kPath;
using cf_test::kText;

// Writes C:\c.kvl: `write` fills the root folder, then the whole code file
// is finished.
template <typename Write>
void WriteFolder(bool compress, Write&& write) {
  const kvl::OLEStorage root(kPath, kvl::CD_OpenCreate);
  const kvl::OLEStorage text(root, kText, kvl::CD_OpenCreate);
  const kvl::KVL_Handle<kvl::KVL_OutFolder2> folder = kvl::CreateKVLFolder2(text, compress);
  write(*folder);
  folder->FinishContainer();
}

// The root folder of C:\c.kvl; it keeps the file open.
inline kvl::KVL_Handle<kvl::KVL_InFolder2> ReadFolder() {
  const kvl::OLEStorage root(kPath, kvl::CD_OpenRead);
  return kvl::OpenKVLFolder2(kvl::OLEStorage(root, kText, kvl::CD_OpenRead));
}

// The bytes of the code-file stream with the composed name (index 0).
inline std::string StoredBytes(const std::string& composedName, std::int32_t index = 0) {
  cf_test::OpenFile open;
  const auto stream = open.file->OpenStream(composedName.c_str(), index);
  if (!stream) {
    ADD_FAILURE() << "no stream " << composedName;
    return {};
  }
  return cf_test::ReadAll(*stream);
}

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const unsigned char byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Typed access to a field handle, as the records make it (through a plain
// array: std::vector<bool> has none).
template <typename T>
void Put(kvl::KVL_OutStream2& field, const std::vector<T>& values) {
  const auto buffer = std::make_unique<T[]>(values.size());
  std::copy(values.begin(), values.end(), buffer.get());
  dynamic_cast<kvl::outstream<T>&>(field).PutData(buffer.get(), static_cast<std::uint32_t>(values.size()));
}

template <typename T>
std::vector<T> Get(kvl::KVL_InStream2& field, std::uint32_t count) {
  const auto buffer = std::make_unique<T[]>(count);
  const std::uint32_t got = dynamic_cast<kvl::instream<T>&>(field).GetData(buffer.get(), count);
  return std::vector<T>(buffer.get(), buffer.get() + got);
}

}  // namespace records_test
