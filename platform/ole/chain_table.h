// Internal to the compound-file layer: an allocation table read from a file
// (the FAT or the mini FAT) and the bounded walk of its sector chains.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ole_types.h"

namespace xtplatform::ole {

// Units `first`, first + 1, ..., `count` of them, in a chain from its
// unit number `at` (counting from 0).
struct UnitRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t at = 0;
};

class ChainTable {
 public:
  ChainTable() = default;
  // `next` links each unit to the following one; units from `limit` on are
  // out of range (past the table, or past the space they point into).
  ChainTable(std::vector<std::uint32_t> next, std::uint32_t limit);

  std::uint32_t Limit() const { return limit_; }

  // The units of the chain from `start`: exactly `count` of them (the chain
  // may go on), or, without a count, up to the end-of-chain mark. A unit out
  // of range, a unit seen twice (a cycle) or a chain too short for `count`
  // gives STG_E_DOCFILECORRUPT. At most Limit() steps, so it cannot hang.
  HRESULT Follow(std::uint32_t start, std::optional<std::uint64_t> count, std::vector<std::uint32_t>& units);
  // The same walk, its units kept as runs of consecutive ones: a chain
  // written in one go is a few runs however long it is.
  HRESULT FollowRuns(std::uint32_t start, std::optional<std::uint64_t> count, std::vector<UnitRun>& runs);

 private:
  template <typename Units>
  HRESULT Walk(std::uint32_t start, std::optional<std::uint64_t> count, Units& units);

  std::vector<std::uint32_t> next_;
  std::uint32_t limit_ = 0;
  // marks_[unit] == walk_ when this walk has passed the unit already; a new
  // walk only bumps walk_, so detecting cycles costs nothing per walk. Made
  // on the first walk that steps back.
  std::vector<std::uint32_t> marks_;
  std::uint32_t walk_ = 0;
};

}  // namespace xtplatform::ole
