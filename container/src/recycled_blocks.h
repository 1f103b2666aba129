// Internal to the container library: memory for objects of one size that
// come and go by the tens of thousands while a book is written or read (the
// folder objects, the import's runs), of which a reader may hold many at
// once: a block given back is taken again.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace kvl {

// Every block has the size of the first one asked for.
class RecycledBlocks {
 public:
  RecycledBlocks() = default;
  RecycledBlocks(const RecycledBlocks&) = delete;
  RecycledBlocks& operator=(const RecycledBlocks&) = delete;
  ~RecycledBlocks() {
    for (void* const block : m_free) ::operator delete(block);
  }

  void* Take(std::size_t size) {
    if (m_free.empty()) return ::operator new(size);
    void* const block = m_free.back();
    m_free.pop_back();
    return block;
  }
  void Give(void* block) noexcept {
    try {
      m_free.push_back(block);
    } catch (...) {
      ::operator delete(block);
    }
  }

 private:
  std::vector<void*> m_free;
};

}  // namespace kvl
