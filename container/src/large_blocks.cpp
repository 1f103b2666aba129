#include "large_blocks.h"

#include <sys/mman.h>

#include <new>

namespace kvl {

LargeBlockPtr AllocateBlocks(std::size_t bytes) {
  if (bytes < kLargeBlockBytes / 2) {
    void* memory = std::malloc(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return LargeBlockPtr(static_cast<unsigned char*>(memory));
  }
  const std::size_t whole = (bytes + kLargeBlockBytes - 1) / kLargeBlockBytes * kLargeBlockBytes;
  void* memory = std::aligned_alloc(kLargeBlockBytes, whole);
  if (memory == nullptr) throw std::bad_alloc();
  // Only a hint: where huge pages are not to be had, ordinary ones serve.
  (void)madvise(memory, whole, MADV_HUGEPAGE);
  return LargeBlockPtr(static_cast<unsigned char*>(memory));
}

}  // namespace kvl
