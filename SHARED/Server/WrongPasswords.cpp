/*
 * WaitLeft reads the wait that Failed sets for an address, and Failures reports how long its
 * current run is.
 */
#include "WrongPasswords.h"

#include <algorithm>

WrongPasswords::Clock::duration WrongPasswords::WaitLeft(std::uint32_t address, Clock::time_point now) const {
  const auto found = records_.find(address);
  // No record, or a wait already over, means zero.
  if (found == records_.end() || found->second.waitEnds <= now) return Clock::duration::zero();
  return found->second.waitEnds - now;
}

WrongPasswords::Clock::duration WrongPasswords::Failed(std::uint32_t address, Clock::time_point now) {
  auto found = records_.find(address);
  if (found == records_.end()) {
    // When the table is full, a scan evicts the address whose last failure is oldest.
    if (records_.size() >= kMostAddresses) {
      records_.erase(std::min_element(records_.begin(), records_.end(), [](const auto& a, const auto& b) {
        return a.second.last < b.second.last;
      }));
    }
    found = records_.emplace(address, Record{}).first;
  }
  Record& record = found->second;
  // A run older than kForgetAfter starts over from one failure.
  if (record.failures > 0 && now - record.last > kForgetAfter) record = Record{};
  ++record.failures;
  record.last = now;
  if (record.failures <= kFreeFailures) return Clock::duration::zero();
  // The fourth failure waits the first wait, the fifth twice it, and from the tenth on the wait
  // stays at 64 times.
  const unsigned doublings = std::min(record.failures - kFreeFailures - 1, kMostDoublings);
  const Clock::duration wait = firstWait_ * (1u << doublings);
  record.waitEnds = now + wait;
  return wait;
}

unsigned WrongPasswords::Failures(std::uint32_t address) const {
  const auto found = records_.find(address);
  return found == records_.end() ? 0 : found->second.failures;
}
