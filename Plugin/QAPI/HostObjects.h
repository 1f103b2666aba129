// Owners of the host objects a wrapper makes for the length of one operation:
// a host string, a file object, a file reference and a file dialog. Each disposes its object
// when it goes, so an operation never leaves one behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "xtapi/files.h"
#include "xtapi/strings.h"

namespace qapi {

template <typename Dispose>
class HostValue {
 public:
  HostValue() = default;
  explicit HostValue(std::uint32_t value) : value_(value) {}
  HostValue(HostValue&& other) noexcept : value_(std::exchange(other.value_, 0)) {}
  HostValue& operator=(HostValue&& other) noexcept {
    if (this != &other) {
      Reset();
      value_ = std::exchange(other.value_, 0);
    }
    return *this;
  }
  HostValue(const HostValue&) = delete;
  HostValue& operator=(const HostValue&) = delete;
  ~HostValue() { Reset(); }

  std::uint32_t Value() const { return value_; }
  std::uint32_t* Out() {
    Reset();
    return &value_;
  }
  explicit operator bool() const { return value_ != 0; }
  void Reset() {
    if (value_ != 0) Dispose{}(std::exchange(value_, 0));
  }

 private:
  std::uint32_t value_ = 0;
};

struct DisposeString {
  void operator()(std::uint32_t value) const;
};
struct DisposeFileObject {
  void operator()(std::uint32_t value) const;
};
struct DisposeFileRef {
  void operator()(std::uint32_t value) const;
};
struct DisposeFileDialog {
  void operator()(std::uint32_t value) const;
};

using HostString = HostValue<DisposeString>;
using HostFileObject = HostValue<DisposeFileObject>;
using HostFileRef = HostValue<DisposeFileRef>;
using HostFileDialog = HostValue<DisposeFileDialog>;

// A host string of the bytes (the system code page); `status` gets the host's answer.
HostString MakeHostString(std::string_view bytes, xtapi::XTStatus* status = nullptr);
// A host string of 16-bit text.
HostString MakeWideHostString(std::u16string_view text, xtapi::XTStatus* status = nullptr);
// A file object for a path with a creator code.
HostFileObject MakeFileObject(std::string_view path, std::uint32_t creator, xtapi::XTStatus* status = nullptr);
HostFileObject MakeEmptyFileObject(xtapi::XTStatus* status = nullptr);

// The host's error report, which calls that return nothing answer through.
void SetHostError(xtapi::XTStatus status);
xtapi::XTStatus HostError();

}  // namespace qapi
