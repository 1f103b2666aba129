/*
 * Gives every fuzz target one pair of scratch files, input and output, inside a private folder.
 * The folder is made on first use under TMPDIR, or /tmp when that is unset or empty. It lives in a
 * function-local static, so it is created once per process and removed with all its contents at
 * exit. Storage calls get the Windows form of each path, while raw reads and writes use the native
 * path.
 */
#include "fuzz_files.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/paths.h"

namespace storage_fuzz {

namespace {

const char* TempRoot() {
  const char* temp = std::getenv("TMPDIR");
  return temp && *temp ? temp : "/tmp";
}

// A private folder, removed when the process ends. Without one there is
// nowhere safe to put inputs (and nothing the destructor may remove), so
// the process stops.
struct Folder {
  Folder() : native(std::string(TempRoot()) + "/kvl-fuzz-XXXXXX") {
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the template is kept in a
    // writable string.
    if (mkdtemp(native.data()) == nullptr) {
      std::perror("storage fuzz: cannot make a temporary folder");
      std::abort();
    }
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(native, ignored);
  }
  std::string Native(const char* name) const { return native + "/" + name; }
  std::string Windows(const char* name) const { return xtplatform::ToWindowsPath(Native(name)); }
  std::string native;
};

const Folder& TheFolder() {
  // The function-local static makes every caller share one folder, created on first call.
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

void WriteInputFile(const std::uint8_t* data, std::size_t size) {
  std::ofstream(TheFolder().Native("input.kvl"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadOutputFile() {
  std::ifstream in(TheFolder().Native("output.kvl"), std::ios::binary);
  // An output file that is missing or unreadable yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace storage_fuzz
