// The conversion server's memory of wrong passwords, by client address:
// after a few wrong passwords in a row from one address, that address has to
// wait a growing time before its next password is even looked at. Guessing
// from one address becomes slow, while the server goes on serving everyone
// else at once: nothing here makes the server itself wait. A right password
// forgets the address.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

class WrongPasswords {
 public:
  using Clock = std::chrono::steady_clock;

  // Wrong passwords in a row that cost nothing (typing errors).
  static constexpr unsigned kFreeFailures = 3;
  // Each wrong password after them doubles the wait, which starts at the
  // first wait and stops growing at 2^6 = 64 times it.
  static constexpr unsigned kMostDoublings = 6;
  // A run of wrong passwords is over once the last one lies this far back.
  static constexpr Clock::duration kForgetAfter = std::chrono::hours(1);
  // Addresses remembered at most; a new one takes the place of the one whose
  // last wrong password lies furthest back.
  static constexpr std::size_t kMostAddresses = 1024;

  explicit WrongPasswords(std::chrono::milliseconds firstWait) : firstWait_(firstWait) {}

  // The time `address` still has to wait before its next password is
  // checked; zero when it may try now.
  Clock::duration WaitLeft(std::uint32_t address, Clock::time_point now) const;
  // Counts a wrong password from `address`: the wait it brings (zero for the
  // first few).
  Clock::duration Failed(std::uint32_t address, Clock::time_point now);
  // Wrong passwords in a row from `address`.
  unsigned Failures(std::uint32_t address) const;
  void Succeeded(std::uint32_t address) { records_.erase(address); }

 private:
  struct Record {
    unsigned failures = 0;
    Clock::time_point last;
    Clock::time_point waitEnds;
  };

  std::chrono::milliseconds firstWait_;
  std::unordered_map<std::uint32_t, Record> records_;
};
