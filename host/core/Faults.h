// Failures the host replacement can be told to produce, so tests reach the
// plug-in's failure paths.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "xtapi/xtapi.h"

namespace xthost {

struct Faults {
  // The n-th callback-code request fails (1-based; 0: none).
  int refuseCodeRequest = 0;
  // A table request fails: (table code, its k-th request, 1-based).
  std::set<std::pair<std::uint32_t, int>> refusedTableRequests;
  // Identifier registrations that fail.
  std::set<std::uint32_t> refusedIdentifiers;
  // The interface level the host offers (the plug-in's own when unset).
  std::optional<xtapi::XTInterfaceLevel> interfaceLevel;
  // Named host operations that fail ("quit", ...), for later areas.
  std::set<std::string, std::less<>> failingOperations;
  // Named host operations answer these statuses, one per call and in order,
  // without doing their work; a 0 lets that call work as usual. Once the list
  // is used up the operation works normally.
  std::map<std::string, std::deque<xtapi::XTStatus>, std::less<>> scriptedResults;
  // Project opens that succeed but answer these statuses (the host opened the
  // project and reported a problem), one per open.
  std::deque<xtapi::XTStatus> openWarnings;
  // Writes through the file suite that run short, one per write and in
  // order: each keeps at most that many bytes, reports the shorter count and
  // answers a full disk, as a write that fills the volume does.
  std::deque<std::int32_t> shortWrites;
  // Every write through the file suite keeps at most this many bytes and
  // answers success with the count it kept, as a host that writes in pieces
  // does (0: a host that takes nothing and says nothing).
  std::optional<std::int32_t> writeLimit;
  // Every read through the file suite gives at most this many bytes and
  // answers success until the end is reached (0: a host that gives nothing
  // and never says the file ended).
  std::optional<std::int32_t> readLimit;
};

}  // namespace xthost
