/*
 * Builds the function tables handed to plug-ins. Define records a typed entry under a table code
 * and selector in a nested map. Build turns one request into a vector of function pointers, taking
 * each word's entry from that map or, failing that, from a stub. The stubs are generated at
 * compile time, one for each index 0..kMaxSelector; each journals its index and answers
 * kNotAvailable. Every built vector is kept in built_, and Build returns a pointer to its data.
 * Appending to a deque leaves earlier elements in place.
 */
#include "tables/TableRegistry.h"

#include <array>
#include <utility>

#include "core/Host.h"

namespace xthost {
namespace {

// What every stub does; kept out of line, so that the thousand stubs stay
// one call each.
[[gnu::noinline]] xtapi::XTStatus StubCalled(std::size_t index) {
  // This journals directly, even when JournalOn would say the journal is not recording.
  if (Host* const host = Host::Current()) host->GetJournal().Add("stub-call", "entry=" + std::to_string(index));
  return xtapi::kNotAvailable;
}

// One stub per entry index, so the journal says which entry was called.
template <std::size_t Index>
xtapi::XTStatus StubEntry() {
  return StubCalled(Index);
}

// Expands the index pack into an array of stub pointers, each cast to the generic entry type.
template <std::size_t... Index>
constexpr auto MakeStubs(std::index_sequence<Index...>) {
  return std::array<xtapi::XTFunc, sizeof...(Index)>{reinterpret_cast<xtapi::XTFunc>(&StubEntry<Index>)...};
}

// kMaxSelector + 1 stubs, so every table index Build can produce has a stub.
const auto kStubs = MakeStubs(std::make_index_sequence<TableRegistry::kMaxSelector + 1>());

}  // namespace

void TableRegistry::Define(std::uint32_t tableCode, std::uint32_t selector, xtapi::XTFunc entry) {
  // Selector 0 and selectors above kMaxSelector are ignored without notice. Defining a selector
  // again replaces the earlier entry.
  if (selector == 0 || selector > kMaxSelector) return;
  defined_[tableCode][selector] = entry;
}

xtapi::XTTable TableRegistry::Build(std::uint32_t tableCode, const std::uint32_t* selectors, std::uint32_t words) {
  const auto found = defined_.find(tableCode);
  // A defined entry for the selector if there is one; otherwise the stub at the word's position in
  // the table. With a list, that position can differ from the selector.
  const auto entryFor = [&](std::uint32_t selector, std::size_t index) {
    if (found != defined_.end()) {
      const auto entry = found->second.find(selector);
      if (entry != found->second.end()) return entry->second;
    }
    return kStubs[index];
  };

  std::vector<xtapi::XTFunc> table;
  if (selectors) {
    // Word 0 must be the list header. The word count is capped so that every k stays within
    // kStubs. Word 0 of the table is left null.
    if (words == 0 || words > kMaxSelector + 1 || selectors[0] != xtapi::kSelectorListHeader) return nullptr;
    table.resize(words);
    for (std::uint32_t k = 1; k < words; ++k) {
      // A single zero or out-of-range selector rejects the whole request.
      if (selectors[k] == 0 || selectors[k] > kMaxSelector) return nullptr;
      table[k] = entryFor(selectors[k], k);
    }
  } else {
    // The highest defined selector is the map's last key. With no definitions, the table is a
    // single null word.
    const std::uint32_t highest =
        found == defined_.end() || found->second.empty() ? 0 : found->second.rbegin()->first;
    table.resize(highest + 1);
    for (std::uint32_t k = 1; k <= highest; ++k) table[k] = entryFor(k, k);
  }
  built_.push_back(std::move(table));
  return built_.back().data();
}

}  // namespace xthost
