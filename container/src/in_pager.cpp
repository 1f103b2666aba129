#include "kvl/in_pager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "kvl/filter_exception.h"

namespace kvl {

namespace {

// Enough pages for the scattered records of one code file, few enough that a
// linear walk over them costs nothing.
constexpr std::size_t kMaxPages = 32;
// Pages are aligned to this block...
constexpr std::uint64_t kBlock = 1024;
// ...and reach at least this far past the position they were made for.
constexpr std::uint64_t kMinAhead = 256;
// A gap this long is read straight into the caller's buffer: copying it
// through a page would cost more than the read it saves.
constexpr std::uint32_t kDirectReadFrom = 768;
// The widest window: a block before the page that follows, up to that page.
constexpr std::size_t kPageBytes = 2 * kBlock;

constexpr std::uint64_t BlockOf(std::uint64_t offset) { return offset / kBlock * kBlock; }

}  // namespace

struct InPager::Page {
  bool Contains(std::uint32_t offset) const { return offset >= m_begin && offset < m_end; }

  std::uint32_t m_begin = 0;
  std::uint32_t m_end = 0;
  std::array<char, kPageBytes> m_data;
};

InPager::InPager(InFile& inner) : m_inner(&inner) { Init(); }

InPager::InPager(std::unique_ptr<InFile> inner) : m_ownedInner(std::move(inner)), m_inner(m_ownedInner.get()) {
  Init();
}

InPager::~InPager() = default;

void InPager::Init() {
  m_position = m_inner->Seek(0, SeekOrigin::Current);
  m_size = m_inner->Seek(0, SeekOrigin::End);
}

std::uint32_t InPager::Seek(std::int32_t offset, SeekOrigin origin) {
  std::uint32_t target = m_position;
  const auto delta = static_cast<std::uint32_t>(offset);
  switch (origin) {
    case SeekOrigin::Begin: target = delta; break;
    case SeekOrigin::Current: target = m_position + delta; break;
    case SeekOrigin::End: target = m_size + delta; break;
  }
  if (target <= m_size) {
    m_position = target;
  } else {
    m_inner->Seek(static_cast<std::int32_t>(m_position), SeekOrigin::Begin);
    m_position = m_inner->Seek(offset, origin);
  }
  return m_position;
}

std::uint32_t InPager::GetData(void* buffer, std::uint32_t length) {
  if (length == 0 || m_position >= m_size) return 0;
  const std::uint32_t count = std::min(length, m_size - m_position);
  auto* const out = static_cast<char*>(buffer);
  if (m_useOrder.empty() && MakePage() == nullptr) return DirectRead(out, count);

  std::uint32_t done = 0;
  Page* last = nullptr;
  bool fromPagesOnly = true;
  while (done < count) {
    const auto follower = m_offsetOrder.upper_bound(m_position);
    if (follower != m_offsetOrder.begin()) {
      const auto before = std::prev(follower);
      if (before->second->Contains(m_position)) {
        done += CopyFromPages(before, out + done, count - done, last);
        continue;
      }
    }
    std::uint32_t gap = count - done;
    if (follower != m_offsetOrder.end()) gap = std::min(gap, follower->first - m_position);
    // The new page holds the position, so the next round copies from it.
    if (gap < kDirectReadFrom && MakePage() != nullptr) continue;

    fromPagesOnly = false;
    const std::uint32_t got = DirectRead(out + done, gap);
    done += got;
    if (got < gap) {
      done += DirectRead(out + done, count - done);
      return done;
    }
  }
  if (fromPagesOnly && last != nullptr) MakeMostRecentlyUsed(*last);
  return done;
}

std::uint32_t InPager::CopyFromPages(OffsetOrder::iterator at, char* out, std::uint32_t length, Page*& last) {
  std::uint32_t copied = 0;
  for (;;) {
    Page& page = *at->second;
    const std::uint32_t count = std::min(length - copied, page.m_end - m_position);
    std::memcpy(out + copied, page.m_data.data() + (m_position - page.m_begin), count);
    copied += count;
    m_position += count;
    last = &page;
    if (copied == length) break;
    ++at;
    if (at == m_offsetOrder.end() || at->first > m_position) break;
  }
  return copied;
}

InPager::Page* InPager::MakePage() {
  auto slot = m_useOrder.end();
  try {
    if (m_useOrder.size() < kMaxPages) {
      slot = m_useOrder.emplace(m_useOrder.end());
    } else {
      // Reuse the least recently used page, but never the one the new page
      // must end against.
      slot = std::prev(m_useOrder.end());
      const auto follower = m_offsetOrder.upper_bound(m_position);
      if (follower != m_offsetOrder.end() && follower->second == slot) slot = std::prev(slot);
      m_offsetOrder.erase(slot->m_begin);
    }
    if (FillPage(*slot)) {
      m_offsetOrder.emplace(slot->m_begin, slot);
      return &*slot;
    }
  } catch (const FilterException&) {
    // A page is only a shortcut: the caller reads directly instead, and a
    // failure that is real shows up there.
  } catch (const std::bad_alloc&) {
  }
  if (slot != m_useOrder.end()) m_useOrder.erase(slot);
  return nullptr;
}

bool InPager::FillPage(Page& page) {
  const std::uint64_t position = m_position;
  const auto follower = m_offsetOrder.upper_bound(m_position);
  const Page* const after = follower == m_offsetOrder.end() ? nullptr : &*follower->second;
  const Page* const before = follower == m_offsetOrder.begin() ? nullptr : &*std::prev(follower)->second;

  std::uint64_t start = BlockOf(position);
  std::uint64_t end = std::max(start + kBlock, position + kMinAhead);
  if (after != nullptr && BlockOf(after->m_begin) <= start + kBlock) {
    // Close to the following page: end there and take the block before it.
    end = after->m_begin;
    start = BlockOf(after->m_begin) >= kBlock ? BlockOf(after->m_begin) - kBlock : 0;
  }
  end = std::min<std::uint64_t>(end, m_size);

  std::uint64_t first = start;
  if (before != nullptr && BlockOf(before->m_end) == start) {
    first = before->m_end;
  } else if (position - start > kMinAhead && start != 0 && end < m_size) {
    first = start + kMinAhead;
  }
  // Pages never overlap, so every offset has at most one page.
  if (before != nullptr) first = std::max<std::uint64_t>(first, before->m_end);

  const auto length = static_cast<std::uint32_t>(end - first);
  if (length > page.m_data.size()) return false;
  m_inner->Seek(static_cast<std::int32_t>(first), SeekOrigin::Begin);
  if (m_inner->GetData(page.m_data.data(), length) != length) return false;
  page.m_begin = static_cast<std::uint32_t>(first);
  page.m_end = static_cast<std::uint32_t>(end);
  return true;
}

void InPager::MakeMostRecentlyUsed(const Page& page) {
  const auto found = m_offsetOrder.find(page.m_begin);
  if (found == m_offsetOrder.end()) return;
  const auto slot = found->second;
  // The two most recent pages stay where they are: swapping them on every
  // alternating read would buy nothing.
  if (slot == m_useOrder.begin() || slot == std::next(m_useOrder.begin())) return;
  m_useOrder.splice(m_useOrder.begin(), m_useOrder, slot);
}

std::uint32_t InPager::DirectRead(char* out, std::uint32_t length) {
  m_inner->Seek(static_cast<std::int32_t>(m_position), SeekOrigin::Begin);
  const std::uint32_t got = m_inner->GetData(out, length);
  m_position = m_inner->Seek(0, SeekOrigin::Current);
  return got;
}

}  // namespace kvl
