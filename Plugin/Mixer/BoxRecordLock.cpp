/*
 * Borrows the host's record of a box, or of the spread that holds it, for the life of the lock
 * object. Unlock clears the pointer before handing the record back. A second release, such as the
 * destructor's after an explicit Unlock, therefore returns 0 without calling the host.
 */
#include "Mixer/BoxRecordLock.h"

#include "Mixer/ProjectOps.h"
#include "QAPI/HostCall.h"
#include "xtapi/filespec.h"

BoxRecordLock::BoxRecordLock(std::int32_t box) {
  if (qapi::HostCall<xtapi::xbgl::LockBoxRecord>(0, box, 1, &record_) != xtapi::kNoError) record_ = nullptr;
}

xtapi::XTStatus BoxRecordLock::Write(std::int32_t* violation) {
  *violation = 0;
  if (!record_) return xtapi::kNoRecord;
  return qapi::HostCall<xtapi::xbgl::WriteBoxRecord>(record_, violation);
}

xtapi::XTStatus BoxRecordLock::Unlock() {
  if (!record_) return xtapi::kNoError;
  xtapi::XTBoxRecord* const record = record_;
  record_ = nullptr;
  return qapi::HostCall<xtapi::xbgl::UnlockBoxRecord>(record, 0);
}

SpreadRecordLock::SpreadRecordLock(std::int32_t box) {
  xtapi::XTPageInfo info{};
  std::int32_t spreadRef = 0;
  if (qapi::HostCall<xtapi::xpgl::GetPageInfoOfBox>(box, 0, &info) != xtapi::kNoError ||
      qapi::HostCall<xtapi::xpgl::GetSpreadRef>(GetDocRef(), info.spread, &spreadRef) != xtapi::kNoError ||
      qapi::HostCall<xtapi::xpgl::LockSpreadRecord>(spreadRef, &record_) != xtapi::kNoError) {
    record_ = nullptr;
  }
  // Set even when a call failed; it is 0 when the page query left the zeroed information
  // unwritten.
  pageIndex_ = info.pageIndex;
}

xtapi::XTStatus SpreadRecordLock::Unlock() {
  if (!record_) return xtapi::kNoError;
  xtapi::XTSpreadRecord* const record = record_;
  record_ = nullptr;
  return qapi::HostCall<xtapi::xpgl::UnlockSpreadRecord>(record);
}
