#include "cli/HeapSetup.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace xthost {
namespace {

// The heap grows at once by this much address space (memory is only taken
// where it is touched), so that it is one range the system can back with
// large pages. It covers what a large document's run uses (a 100,000-
// paragraph import peaks near 160 MB): a heap that outgrew a smaller range
// went on in small pages, a fault each 4 KiB, and a large run cost more per
// paragraph than a small one. A system that will not lend that much address
// space gives the heap its usual growth, without the advice.
constexpr std::size_t kHeapReserve = std::size_t{1} << 30;
// Blocks up to this size come from the heap (the library's own upper bound
// for its adaptive threshold).
constexpr int kMapThreshold = 32 << 20;
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

}  // namespace

void PrepareHeapForRun() {
  // Another allocator (a sanitizer's) takes no such settings: leave it be.
  if (mallopt(M_MMAP_THRESHOLD, kMapThreshold) != 1) return;
  // Never handed back: a trim would drop the advice with the range.
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_TOP_PAD, static_cast<int>(kHeapReserve));
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // Larger than what the heap has free, so that it grows by the reserve.
  void* const block = std::malloc(std::size_t{1} << 20);
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, 128 << 10);  // the library's default
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  // Only a heap that grew in place is advised (the block may begin in what
  // it had free before): one the library had to map elsewhere is left as
  // it is. The block goes back to the heap last.
  if (at != 0 && after > before && at + (std::size_t{1} << 20) <= after) {
    const std::uintptr_t start = (at + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = after & ~(kLargePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  std::free(block);
}

}  // namespace xthost
