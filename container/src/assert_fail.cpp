#include "kvl/assert_fail.h"

#include <cstdio>
#include <string_view>

namespace kvl {

namespace {

// Source paths may be Windows or native paths.
std::string_view FileName(std::string_view path) {
  std::size_t cut = path.find_last_of('\\');
  if (cut == std::string_view::npos) cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

void AssertFail(const char* file, int line, const char* text) {
  const std::string_view name = FileName(file ? file : "");
  std::fprintf(stderr, "Unexpected error at %.*s %d: %s\n", static_cast<int>(name.size()), name.data(), line,
               text ? text : "");
}

}  // namespace kvl
