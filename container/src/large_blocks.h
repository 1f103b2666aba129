// Internal to the container library: memory for the tables of big code
// files (names and entries of every stream, the sort of the name table,
// the directory read back), which reach tens of megabytes. Fresh memory
// costs a page fault per 4 KiB page, which dominates the time of filling
// such tables; blocks of 2 MiB, aligned so the kernel may back each with one
// huge page, cost one. Small tables keep to ordinary allocations, so a
// small file does not pay for a whole block.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace kvl {

// The size of a large block.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{2} << 20;

struct LargeBlockFree {
  void operator()(void* memory) const noexcept { std::free(memory); }
};
using LargeBlockPtr = std::unique_ptr<unsigned char[], LargeBlockFree>;

// At least `bytes`, uninitialised; whole large blocks when `bytes` is half
// a block or more. Throws std::bad_alloc.
LargeBlockPtr AllocateBlocks(std::size_t bytes);

// A fixed number of values of a trivial type, uninitialised until set.
template <typename T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit LargeArray(std::size_t count) : m_memory(AllocateBlocks(count * sizeof(T) + 1)), m_count(count) {}
  LargeArray(LargeArray&&) noexcept = default;
  LargeArray& operator=(LargeArray&&) noexcept = default;

  T& operator[](std::size_t at) { return Data()[at]; }
  const T& operator[](std::size_t at) const { return Data()[at]; }
  T* begin() { return Data(); }
  T* end() { return Data() + m_count; }
  const T* begin() const { return Data(); }
  const T* end() const { return Data() + m_count; }
  std::size_t size() const { return m_count; }

 private:
  T* Data() const { return reinterpret_cast<T*>(m_memory.get()); }

  LargeBlockPtr m_memory;
  std::size_t m_count;
};

}  // namespace kvl
