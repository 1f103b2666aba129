// The two counters kept around host text updates: the text-change counter,
// one process-wide count of the story-text changes the plug-in made through
// the host (story snapshots keep the count they were taken at and are stale
// once it moved on), and a nesting counter of updates inside updates.
#pragma once

#include <cstdint>

class TextChangeCounter {
 public:
  // Asked at nearly every step of a story walk: read in place.
  static std::uint32_t Value() { return count_; }
  // Tells the host about a text change (HostTextNotify with `value`) and
  // counts it; false when the count wrapped round to 0.
  static bool Bump(std::int32_t value);
  // Counts a change the caller has told the host about already.
  static void Step();

 private:
  static inline std::uint32_t count_ = 0;
};

// Depth of nested updates; active while at least one level is open.
class NestingCounter {
 public:
  void Enter() {
    active_ = true;
    ++depth_;
  }
  // Leaves one level and answers the depth left; at depth 0 nothing changes
  // and the answer is 0. The last level leaving clears the active state.
  std::uint32_t Leave() {
    if (depth_ == 0) return 0;
    if (--depth_ == 0) active_ = false;
    return depth_;
  }
  bool IsActive() const { return active_; }
  std::uint32_t Depth() const { return depth_; }

 private:
  bool active_ = false;
  std::uint32_t depth_ = 0;
};
