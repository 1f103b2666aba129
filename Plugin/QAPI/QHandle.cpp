/*
 * Implements HandleBuffer over the host's memory-handle calls. Allocate and Adopt first dispose of
 * the held handle, so at most one is ever owned. Data asks the host for the bytes on every call.
 * LogHostMemory formats the host's handle statistics.
 */
#include "QAPI/QHandle.h"

#include <new>

#include "QAPI/HostCall.h"
#include "XTension/DebugReport.h"
#include "xtapi/handles.h"

void HandleBuffer::Allocate(std::int32_t size) {
  Dispose();
  std::uint32_t handle = 0;
  qapi::HostCall<xtapi::xmme::NewHandle>(size, &handle);
  // A zero handle means the host refused. The old handle was already disposed of, so the buffer is
  // left empty when bad_alloc is thrown.
  if (handle == 0) {
    ReportInternalError("QHandle", 28);
    throw std::bad_alloc();
  }
  handle_ = handle;
}

void HandleBuffer::Dispose() {
  if (handle_ != 0) qapi::HostCall<xtapi::xmme::DisposeHandle>(handle_);
  handle_ = 0;
}

std::int32_t HandleBuffer::HandleInfo() const {
  if (handle_ == 0) return 0;
  std::int32_t size = 0;
  qapi::HostCall<xtapi::xmme::GetHandleSize>(handle_, &size);
  return size;
}

void* HandleBuffer::Data() const {
  const auto entry = qapi::HostEntry<xtapi::xmme::HandleData>();
  return handle_ != 0 && entry ? entry(handle_) : nullptr;
}

void LogHostMemory(std::string& text, std::int32_t) {
  std::int32_t handles = 0;
  std::int32_t kilobytes = 0;
  if (qapi::HostCall<xtapi::xmme::GetHandleStatistics>(&handles, &kilobytes) != xtapi::kNoError) {
    text = "Host memory: unknown";
    return;
  }
  text = "Host memory: " + std::to_string(handles) + " handles, " + std::to_string(kilobytes) + " KB";
}
