/*
 * Turns errors into DebugReport values and hands each one to a single replaceable sink held in a
 * function-local static. When no sink is set, reports are dropped. ReportCaughtException rethrows
 * the exception in flight to sort it into an error code, so it must be called inside a catch
 * block.
 */
#include "XTension/DebugReport.h"

#include <new>
#include <string>
#include <utility>

#include "XTension/DurnoException.h"

namespace {

DebugTraceSink& Sink() {
  static DebugTraceSink sink;
  return sink;
}

void Emit(DebugReport report) {
  // An empty function object tests false and is skipped rather than called.
  if (const DebugTraceSink& sink = Sink()) sink(report);
}

}  // namespace

// Returns the previous sink, so a caller can put it back later.
DebugTraceSink SetDebugTraceSink(DebugTraceSink sink) { return std::exchange(Sink(), std::move(sink)); }

int ReportInternalError(const char* sourceName, int line) {
  Emit({DebugReport::Kind::InternalError,
        "\n QuarkInternalError line " + std::string(sourceName ? sourceName : "") + " " + std::to_string(line), 0});
  // Returns the line it was given, so the call can stand inside an expression.
  return line;
}

void ReportCallBackFailed(const DurnoException& error) {
  Emit({DebugReport::Kind::CallBackFailed, "\n CallBackFailed", error.Code()});
}

void ReportCaughtException() noexcept {
  try {
    try {
      throw;
    } catch (const DurnoException& error) {
      ReportCallBackFailed(error);
    } catch (const std::bad_alloc&) {
      ReportCallBackFailed(DurnoException(kErrLowMemory));
    } catch (int) {
      ReportCallBackFailed(DurnoException(kErrLowMemory));
    } catch (...) {
      ReportCallBackFailed(DurnoException(kErrUnexpected));
    }
  } catch (...) {
    // A report that fails itself is dropped: nothing may reach the host.
  }
}

void ReportError(std::int16_t code) { Emit({DebugReport::Kind::Error, "\n Error " + std::to_string(code), code}); }

std::int16_t ReportError(const DurnoException& error) {
  // The message text is added after the code only when it is not empty.
  const std::string text = error.Message().Text();
  Emit({DebugReport::Kind::Error, "\n Error " + std::to_string(error.Code()) + (text.empty() ? "" : " " + text),
        error.Code()});
  return error.Code();
}
