#include "QAPI/TextChangeCounter.h"

#include "Mixer/StoryOps.h"

namespace {

std::uint32_t& Count() {
  static std::uint32_t count = 0;
  return count;
}

}  // namespace

std::uint32_t TextChangeCounter::Value() { return Count(); }

bool TextChangeCounter::Bump(std::int32_t value) {
  HostTextNotify(value);
  return ++Count() != 0;
}

void TextChangeCounter::Step() { ++Count(); }
