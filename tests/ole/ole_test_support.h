// Helpers for tests of the compound-file layer: a reference holder, patterned
// data, and whole-tree reading through the public interfaces only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ole.h"

namespace ole_testing {

// Holds one reference to an interface.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { Reset(); }

  // For an out parameter: drops what is held and gives the slot.
  T** Out() {
    Reset();
    return &object_;
  }
  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

inline constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
inline constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
inline constexpr DWORD kReadRoot = STGM_READ | STGM_SHARE_DENY_WRITE;

std::u16string U16(std::string_view ascii);
std::string Narrow(std::u16string_view text);

// `size` bytes that differ with `seed` and with the position.
std::string Pattern(std::size_t size, unsigned seed);

HRESULT CreateFile(const std::string& windowsPath, Ref<IStorage>& root, DWORD mode = kCreate);
HRESULT OpenFile(const std::string& windowsPath, Ref<IStorage>& root);

HRESULT WriteAll(IStream* stream, std::string_view bytes);
// Reads from the seek position to the end, in pieces of `piece` bytes.
HRESULT ReadToEnd(IStream* stream, std::string& bytes, ULONG piece = 4096);
// Creates (replacing) a stream and writes it whole.
HRESULT PutStream(IStorage* storage, std::string_view name, std::string_view bytes);
HRESULT GetStream(IStorage* storage, std::string_view name, std::string& bytes);

struct Entry {
  std::string path;  // "a/b/c"
  bool storage = false;
  std::uint64_t size = 0;
  std::string bytes;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// Every element below a storage, storages first in each level's enumeration
// order, with the bytes of every stream; stops at the first failure.
HRESULT ReadTree(IStorage* storage, std::vector<Entry>& entries);

// The names of a storage's elements, in enumeration order.
std::vector<std::string> ElementNames(IStorage* storage);

}  // namespace ole_testing
