/*
 * Bump notifies the host before counting; Step counts without notifying.
 */
#include "QAPI/TextChangeCounter.h"

#include "Mixer/StoryOps.h"

bool TextChangeCounter::Bump(std::int32_t value) {
  HostTextNotify(value);
  return ++count_ != 0;
}

void TextChangeCounter::Step() { ++count_; }
