#include "fuzz_files.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"

namespace storage_fuzz {

namespace {

// A private folder, removed when the process ends.
struct Folder {
  Folder() {
    const char* temp = std::getenv("TMPDIR");
    native = std::string(temp && *temp ? temp : "/tmp") + "/kvl-fuzz-XXXXXX";
    if (mkdtemp(native.data()) == nullptr) native = ".";
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(native, ignored);
  }
  std::string Windows(const char* name) const { return xtplatform::ToWindowsPath(native + "/" + name); }
  std::string native;
};

const Folder& TheFolder() {
  static const Folder folder;
  return folder;
}

}  // namespace

const std::string& InputPath() {
  static const std::string path = TheFolder().Windows("input.kvl");
  return path;
}

const std::string& OutputPath() {
  static const std::string path = TheFolder().Windows("output.kvl");
  return path;
}

}  // namespace storage_fuzz
