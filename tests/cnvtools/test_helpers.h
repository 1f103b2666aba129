// Helpers of the file-tool tests: both string types the tools are written
// for, with the text their log titles begin with, conversions for tests
// written with plain strings, and a temporary-folder override.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

using ByteString = std::basic_string<unsigned char>;

template <class TStr>
TStr S(std::string_view text) {
  return TStr(text.begin(), text.end());
}

template <class TStr>
std::string Narrow(const TStr& text) {
  return std::string(text.begin(), text.end());
}

template <class TStr>
struct HeaderName;
template <>
struct HeaderName<std::string> {
  static constexpr const char* kText = "CnvTools";
};
template <>
struct HeaderName<ByteString> {
  static constexpr const char* kText = "Shared/Server/CnvTools";
};

using BothStringTypes = testing::Types<std::string, ByteString>;

// How often `part` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Points TMPDIR somewhere for one test.
class TempDirOverride {
 public:
  explicit TempDirOverride(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) {
      saved_ = old;
      hadValue_ = true;
    }
    setenv("TMPDIR", value.c_str(), 1);
  }
  ~TempDirOverride() {
    if (hadValue_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::string saved_;
  bool hadValue_ = false;
};
