// The text-change counter: one process-wide count of the story-text changes
// the plug-in made through the host. Story snapshots keep the count they were
// taken at and are stale once it moved on.
#pragma once

#include <cstdint>

class TextChangeCounter {
 public:
  static std::uint32_t Value();
  // Tells the host about a text change (HostTextNotify with `value`) and
  // counts it; false when the count wrapped round to 0.
  static bool Bump(std::int32_t value);
  // Counts a change the caller has told the host about already.
  static void Step();
};
