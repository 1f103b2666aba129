/*
 * Keeps two maps on one process-wide instance, counts of live objects by name and descriptions of
 * live objects by address, and turns them into a text report; while the tracker is disabled, Add,
 * Remove and Report do nothing.
 */
#include "AllocationTracker.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <utility>
#include <vector>

AllocationTracker& AllocationTracker::Instance() {
  static AllocationTracker tracker;
  return tracker;
}

void AllocationTracker::Add(const std::string& name, const void* address, const std::string& detail) {
  if (!enabled_) return;
  if (!name.empty()) ++counts_[name];
  // A second Add at the same address replaces its description.
  if (address) objects_[address] = detail.empty() ? name : name + ": " + detail;
}

void AllocationTracker::Remove(const std::string& name, const void* address) {
  if (!enabled_) return;
  if (!name.empty()) --counts_[name];
  if (address) objects_.erase(address);
}

std::string AllocationTracker::Report() const {
  if (!enabled_) return {};
  std::ostringstream out;
  bool countsWritten = false;
  for (const auto& [name, count] : counts_) {
    // Only zero counts are skipped, so a negative count left by extra Removes still shows.
    if (count == 0) continue;
    out << std::left << std::setw(64) << name << std::right << std::setw(16) << count << '\n';
    countsWritten = true;
  }
  if (countsWritten) out << '\n';

  std::vector<std::pair<const std::string*, const void*>> byDescription;
  byDescription.reserve(objects_.size());
  for (const auto& [address, description] : objects_) byDescription.emplace_back(&description, address);
  // The map yields ascending addresses, and the stable sort keeps that order among equal
  // descriptions.
  std::stable_sort(byDescription.begin(), byDescription.end(),
                   [](const auto& a, const auto& b) { return *a.first < *b.first; });
  for (const auto& [description, address] : byDescription) {
    // The first width pads the literal "0x" to ten columns and the second the hex address to 68,
    // so each description starts after 78 columns.
    out << std::left << std::setw(10) << "0x" << std::setw(68) << std::hex << reinterpret_cast<std::uintptr_t>(address)
        << std::dec << *description << '\n';
  }
  return out.str();
}
