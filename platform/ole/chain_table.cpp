/*
 * Walks a chain of units through an allocation table and collects it either as a plain list or as
 * runs of consecutive units. Follow and FollowRuns wrap the caller's vector, which is cleared
 * first, and both hand it to the one template Walk. Walk checks each unit against the limit and
 * runs cheaply while the units keep rising. At the first step back it marks every unit passed so
 * far and goes on with cycle checks. The marks and the walk counter live in the table across
 * walks, so Walk changes the table's state.
 */
#include "chain_table.h"

#include <algorithm>

#include "format.h"

namespace xtplatform::ole {

ChainTable::ChainTable(std::vector<std::uint32_t> next, std::uint32_t limit)
    : next_(std::move(next)), limit_(static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, next_.size()))) {}

namespace {

// The units of a walk, one by one.
class UnitList {
 public:
  explicit UnitList(std::vector<std::uint32_t>& units) : units_(units) { units_.clear(); }
  void Reserve(std::uint64_t count) { units_.reserve(static_cast<std::size_t>(count)); }
  bool Empty() const { return units_.empty(); }
  std::uint32_t Last() const { return units_.back(); }
  std::size_t Size() const { return units_.size(); }
  void Push(std::uint32_t unit) { units_.push_back(unit); }
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const std::uint32_t unit : units_) visit(unit);
  }

 private:
  std::vector<std::uint32_t>& units_;
};

// The units of a walk as runs of consecutive ones.
class RunList {
 public:
  explicit RunList(std::vector<UnitRun>& runs) : runs_(runs) { runs_.clear(); }
  void Reserve(std::uint64_t /*count*/) {}
  bool Empty() const { return runs_.empty(); }
  // The last unit of the last run: first 5 with count 3 gives 7.
  std::uint32_t Last() const { return runs_.back().first + runs_.back().count - 1; }
  std::size_t Size() const { return size_; }
  void Push(std::uint32_t unit) {
    // Unsigned subtraction: a unit below the run's first wraps to a huge value and starts a new
    // run. With run {5, 3}, unit 8 gives 8 - 5 == 3, so the run grows to 4.
    if (!runs_.empty() && unit - runs_.back().first == runs_.back().count) {
      ++runs_.back().count;
    } else {
      // `at` is the unit's place in the chain so far, which ForEachRunRange searches by.
      runs_.push_back({unit, 1, static_cast<std::uint32_t>(size_)});
    }
    ++size_;
  }
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const UnitRun& run : runs_) {
      for (std::uint32_t k = 0; k < run.count; ++k) visit(run.first + k);
    }
  }

 private:
  std::vector<UnitRun>& runs_;
  std::size_t size_ = 0;
};

}  // namespace

HRESULT ChainTable::Follow(std::uint32_t start, std::optional<std::uint64_t> count,
                           std::vector<std::uint32_t>& units) {
  UnitList list(units);
  return Walk(start, count, list);
}

HRESULT ChainTable::FollowRuns(std::uint32_t start, std::optional<std::uint64_t> count, std::vector<UnitRun>& runs) {
  RunList list(runs);
  return Walk(start, count, list);
}

template <typename Units>
HRESULT ChainTable::Walk(std::uint32_t start, std::optional<std::uint64_t> count, Units& units) {
  // A zero count succeeds with an empty list, without even looking at `start`.
  if (count && *count == 0) return S_OK;
  // More units than the limit cannot all be distinct, so such a count must fail. This check also
  // bounds the Reserve.
  if (count && *count > limit_) return STG_E_DOCFILECORRUPT;
  if (count) units.Reserve(*count);
  // While every unit lies past the one before it, none can repeat, so the
  // walk needs no marks until the chain first steps back. Chains written in
  // one go only step forward, and then the marks are never touched.
  std::uint32_t unit = start;
  while (true) {
    // With a count, the end mark does not stop the walk: only `count` units do.
    if (unit == kEndOfChain && !count) return S_OK;
    if (unit >= limit_) return STG_E_DOCFILECORRUPT;
    // Leaves with `unit` not yet pushed; the second loop takes it first.
    if (!units.Empty() && unit <= units.Last()) break;
    units.Push(unit);
    if (count && units.Size() == *count) return S_OK;
    unit = next_[unit];
  }
  // Sized on the first walk that needs marks.
  if (marks_.size() != limit_) marks_.assign(limit_, 0);
  // After the counter wraps, old marks could equal the new number, so all are cleared. 0 stays
  // "never passed".
  if (++walk_ == 0) {
    std::fill(marks_.begin(), marks_.end(), 0);
    walk_ = 1;
  }
  // Marks the rising units already taken, so a step back onto any of them is caught.
  units.ForEach([&](std::uint32_t passed) { marks_[passed] = walk_; });
  while (true) {
    if (unit == kEndOfChain && !count) return S_OK;
    // Each unit can be marked once, so this loop ends within limit_ steps.
    if (unit >= limit_ || marks_[unit] == walk_) return STG_E_DOCFILECORRUPT;
    marks_[unit] = walk_;
    units.Push(unit);
    if (count && units.Size() == *count) return S_OK;
    unit = next_[unit];
  }
}

}  // namespace xtplatform::ole
