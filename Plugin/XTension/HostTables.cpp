/*
 * Binds the host's function tables into Variables and NamedTables through the registration record.
 * Both passes first require an exact interface-level match, then request each listed table with a
 * selector list, then each list-free table. The first pass then looks up three named tables and
 * their names; the second pass instead requests kSecondPassRepeats again. Each step stops at the
 * first non-zero status, leaving earlier slots filled. Unbind clears every slot.
 */
#include "XTension/HostTables.h"

#include <algorithm>

namespace host_tables {
namespace {

// Every selector list is a prefix of this one: the header, then 1..N.
constexpr std::uint32_t kMaxSelectors = 369;
// Passing the first selectors+1 entries gives the header followed by 1..selectors; a table with 5
// selectors gets the header and 1..5, which is 6 words.
constexpr auto kSelectorList = [] {
  std::array<std::uint32_t, kMaxSelectors + 1> list{};
  list[0] = xtapi::kSelectorListHeader;
  for (std::uint32_t i = 1; i <= kMaxSelectors; ++i) list[i] = i;
  return list;
}();
// A table asking for more selectors than the list holds fails to compile.
static_assert(std::all_of(std::begin(kListedTables), std::end(kListedTables),
                          [](const ListedTable& t) { return t.selectors <= kMaxSelectors; }));

// Named-table look-up results.
std::uint32_t nameATPX = 0;
std::uint32_t nameQLY = 0;
std::uint32_t nameXPDF = 0;

// Major, minor and build must all match exactly, and a null level fails.
bool LevelMatches(const xtapi::XTRegistrationRec& record) {
  const xtapi::XTInterfaceLevel* const level = record.level;
  return level && level->major == xtapi::kInterfaceLevel.major && level->minor == xtapi::kInterfaceLevel.minor &&
         level->build == xtapi::kInterfaceLevel.build;
}

bool RequestListed(const xtapi::XTRegistrationRec& record) {
  // The list requests go through a private copy of the record's 13 words.
  const xtapi::XTRegistrationRec copy = record;
  for (std::size_t i = 0; i < kListedCount; ++i) {
    const ListedTable& table = kListedTables[i];
    // Listed table i is written into Variables()[i], so kListedTables' order fixes the slots.
    if (copy.requestTable(table.code, &Variables()[i], kSelectorList.data(), table.selectors + 1) != 0) return false;
  }
  return true;
}

bool RequestWithoutList(const xtapi::XTRegistrationRec& record, std::uint32_t code) {
  // The slot is chosen by IndexOf(code), not by the order of the requests.
  return record.requestTable(code, &Variables()[IndexOf(code)], nullptr, 0) == 0;
}

bool RequestListFree(const xtapi::XTRegistrationRec& record) {
  return std::all_of(std::begin(kListFreeTables), std::end(kListFreeTables),
                     [&](std::uint32_t code) { return RequestWithoutList(record, code); });
}

bool RequestNamed(const xtapi::XTRegistrationRec& record) {
  std::uint32_t tableCode = 0;
  auto& named = NamedTables();
  // For ATPX the table is requested before its name is looked up; QLY and XPDF look up their names
  // first. The results fill named[0], named[1] and named[2].
  if (record.lookupTableName(kNameATPX, &tableCode) != 0) return false;
  if (record.requestTable(tableCode, &named[0], nullptr, 0) != 0) return false;
  if (record.lookupName(kNameATPX, &nameATPX) != 0) return false;

  if (record.lookupName(kNameQLY, &nameQLY) != 0) return false;
  if (record.lookupTableName(kNameQLY, &tableCode) != 0) return false;
  if (record.requestTable(tableCode, &named[1], nullptr, 0) != 0) return false;

  if (record.lookupName(kNameXPDF, &nameXPDF) != 0) return false;
  if (record.lookupTableName(kNameXPDF, &tableCode) != 0) return false;
  return record.requestTable(tableCode, &named[2], nullptr, 0) == 0;
}

}  // namespace

std::array<xtapi::XTTable, kTableCount>& Variables() {
  static std::array<xtapi::XTTable, kTableCount> variables{};
  return variables;
}

void Unbind() {
  // Both arrays are reset to null, so a table used after unloading is a null table rather than one
  // bound before.
  Variables().fill(nullptr);
  NamedTables().fill(nullptr);
}

std::array<xtapi::XTTable, 3>& NamedTables() {
  static std::array<xtapi::XTTable, 3> named{};
  return named;
}

bool BindFirstPass(const xtapi::XTRegistrationRec& record) {
  return LevelMatches(record) && RequestListed(record) && RequestListFree(record) && RequestNamed(record);
}

bool BindSecondPass(const xtapi::XTRegistrationRec& record) {
  return LevelMatches(record) && RequestListed(record) && RequestListFree(record) &&
         std::all_of(std::begin(kSecondPassRepeats), std::end(kSecondPassRepeats),
                     [&](std::uint32_t code) { return RequestWithoutList(record, code); });
}

}  // namespace host_tables
