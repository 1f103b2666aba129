#include "Mixer/BoxRecordLock.h"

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
