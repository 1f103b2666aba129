// Container library, lowest layer: a read cache over a seekable input. Many
// small reads at scattered offsets (directory records, piece lists) cost few
// reads of the input: they are served from up to 32 pages, 1024-aligned
// windows that reach at least 256 bytes past the wanted position. Reads of
// 768 bytes or more go straight to the input.
//
// The input's size is taken once, at construction: the pager serves a file
// that does not change while it is read.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "kvl/export.h"
#include "kvl/streams.h"

namespace kvl {

class KVL_API InPager : public InFile {
 public:
  // Starts at the input's current position.
  explicit InPager(InFile& inner);
  explicit InPager(std::unique_ptr<InFile> inner);
  InPager(const InPager&) = delete;
  InPager& operator=(const InPager&) = delete;
  ~InPager() override;

  std::uint32_t GetData(void* buffer, std::uint32_t length) override;
  // Positions up to the size are the pager's own; beyond it the input decides.
  std::uint32_t Seek(std::int32_t offset, SeekOrigin origin) override;

 private:
  struct Page;
  using UseOrder = std::list<Page>;
  using OffsetOrder = std::map<std::uint32_t, UseOrder::iterator>;

  void Init();
  Page* MakePage();
  bool FillPage(Page& page);
  std::uint32_t CopyFromPages(OffsetOrder::iterator at, char* out, std::uint32_t length, Page*& last);
  void MakeMostRecentlyUsed(const Page& page);
  // Reads at the paged position straight from the input.
  std::uint32_t DirectRead(char* out, std::uint32_t length);

  std::unique_ptr<InFile> m_ownedInner;
  InFile* m_inner;
  std::uint32_t m_size = 0;
  std::uint32_t m_position = 0;
  // Front: the most recently used page; new pages join at the back, the end
  // that is reused first.
  UseOrder m_useOrder;
  OffsetOrder m_offsetOrder;
};

}  // namespace kvl
