// Function tables offered to plug-ins. Each table's typed entries are defined
// by selector number (1..N in the order its header declares them); a request
// gets a table whose entry k serves word k of its selector list. Entries the
// host does not define are stubs that journal the call and answer
// kNotAvailable, so every request of the binding passes succeeds.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "xtapi/xtapi.h"

namespace xthost {

class TableRegistry {
 public:
  // The largest selector number a list may name.
  static constexpr std::uint32_t kMaxSelector = 1024;

  void Define(std::uint32_t tableCode, std::uint32_t selector, xtapi::XTFunc entry);
  template <typename Fn>
  void Define(std::uint32_t tableCode, std::uint32_t selector, Fn entry) {
    Define(tableCode, selector, reinterpret_cast<xtapi::XTFunc>(entry));
  }

  // The table for one request, kept alive as long as the registry; null when
  // the selector list is malformed. Without a list the table holds every
  // entry up to the highest defined selector.
  xtapi::XTTable Build(std::uint32_t tableCode, const std::uint32_t* selectors, std::uint32_t words);

 private:
  std::map<std::uint32_t, std::map<std::uint32_t, xtapi::XTFunc>> defined_;
  std::deque<std::vector<xtapi::XTFunc>> built_;
};

}  // namespace xthost
