// A box's record as the host lends it: locked on construction, written back
// on request, and released exactly once (at the latest when it goes); and
// likewise the record of the spread that holds a box.
#pragma once

#include <cstdint>

#include "xtapi/box_records.h"
#include "xtapi/pages.h"

class BoxRecordLock {
 public:
  explicit BoxRecordLock(std::int32_t box);
  ~BoxRecordLock() { Unlock(); }
  BoxRecordLock(const BoxRecordLock&) = delete;
  BoxRecordLock& operator=(const BoxRecordLock&) = delete;

  explicit operator bool() const { return record_ != nullptr; }
  xtapi::XTBoxRecord* operator->() const { return record_; }
  xtapi::XTBoxRecord* Get() const { return record_; }
  // Gives the box what the record says; the host's status and its
  // constraint-violation code.
  xtapi::XTStatus Write(std::int32_t* violation);
  // The host's status of the release (0 when nothing was locked).
  xtapi::XTStatus Unlock();

 private:
  xtapi::XTBoxRecord* record_ = nullptr;
};

// The record of the spread that holds the box, with the box's page index on
// it; empty when the page information, the spread or its record cannot be
// had.
class SpreadRecordLock {
 public:
  explicit SpreadRecordLock(std::int32_t box);
  ~SpreadRecordLock() { Unlock(); }
  SpreadRecordLock(const SpreadRecordLock&) = delete;
  SpreadRecordLock& operator=(const SpreadRecordLock&) = delete;

  explicit operator bool() const { return record_ != nullptr; }
  const xtapi::XTSpreadRecord* operator->() const { return record_; }
  std::int16_t PageIndex() const { return pageIndex_; }
  xtapi::XTStatus Unlock();

 private:
  xtapi::XTSpreadRecord* record_ = nullptr;
  std::int16_t pageIndex_ = 0;
};
