#include "chain_table.h"

#include <algorithm>

#include "format.h"

namespace xtplatform::ole {

ChainTable::ChainTable(std::vector<std::uint32_t> next, std::uint32_t limit)
    : next_(std::move(next)), limit_(static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, next_.size()))) {}

HRESULT ChainTable::Follow(std::uint32_t start, std::optional<std::uint64_t> count,
                           std::vector<std::uint32_t>& units) {
  units.clear();
  if (count && *count == 0) return S_OK;
  if (count && *count > limit_) return STG_E_DOCFILECORRUPT;
  if (count) units.reserve(static_cast<std::size_t>(*count));
  // While every unit lies past the one before it, none can repeat, so the
  // walk needs no marks until the chain first steps back. Chains written in
  // one go only step forward, and then the marks are never touched.
  std::uint32_t unit = start;
  while (true) {
    if (unit == kEndOfChain && !count) return S_OK;
    if (unit >= limit_) return STG_E_DOCFILECORRUPT;
    if (!units.empty() && unit <= units.back()) break;
    units.push_back(unit);
    if (count && units.size() == *count) return S_OK;
    unit = next_[unit];
  }
  if (marks_.size() != limit_) marks_.assign(limit_, 0);
  if (++walk_ == 0) {
    std::fill(marks_.begin(), marks_.end(), 0);
    walk_ = 1;
  }
  for (const std::uint32_t passed : units) marks_[passed] = walk_;
  while (true) {
    if (unit == kEndOfChain && !count) return S_OK;
    if (unit >= limit_ || marks_[unit] == walk_) return STG_E_DOCFILECORRUPT;
    marks_[unit] = walk_;
    units.push_back(unit);
    if (count && units.size() == *count) return S_OK;
    unit = next_[unit];
  }
}

}  // namespace xtplatform::ole
