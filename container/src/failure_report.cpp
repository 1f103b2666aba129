#include "kvl/failure_report.h"

#include <cstdio>
#include <string>

#include "platform/win_system.h"

namespace kvl {

namespace {

const char* TextOf(const FilterException& report) { return report.Text() ? report.Text() : ""; }

// The line on the standard error stream is the warning's log, kept even
// when nobody reads the box; the box goes through the host's message box,
// which answers by itself in unattended runs rather than wait for a person.
void DefaultWarningMessenger(const FilterException& report) {
  std::fprintf(stderr, "Warning (%d) %s\n", report.Id(), TextOf(report));
  std::fflush(stderr);
  const std::string text = std::to_string(report.Id()) + "\n\n" + TextOf(report);
  MessageBoxA(nullptr, text.c_str(), "Warning", MB_OK);
}

void DefaultLogEventMessenger(const FilterException& report) {
  std::fprintf(stdout, "(%d) %s\n", report.Id(), TextOf(report));
}

MessengerHook warningMessenger = DefaultWarningMessenger;
MessengerHook logEventMessenger = DefaultLogEventMessenger;

}  // namespace

void Error(int id, ...) { throw FilterException(id, sh_MessageType::Error); }

void LocalizedError(int id, FE_Position position, ...) {
  throw FilterException(id, sh_MessageType::Error, std::nullopt, position);
}

void Warning(int id, ...) { warningMessenger(FilterException(id, sh_MessageType::Warning)); }

void LocalizedWarning(int id, FE_Position position, ...) {
  warningMessenger(FilterException(id, sh_MessageType::Warning, std::nullopt, position));
}

void Warning(const FilterException& failure) {
  FilterException warning(failure);
  warning.SetType(sh_MessageType::Warning);
  warningMessenger(warning);
}

void LogEvent(int id, ...) { logEventMessenger(FilterException(id, sh_MessageType::LogEvent)); }

void LocalizedLogEvent(int id, FE_Position position, ...) {
  logEventMessenger(FilterException(id, sh_MessageType::LogEvent, std::nullopt, position));
}

void SetWarningMessenger(MessengerHook hook) { warningMessenger = hook ? hook : DefaultWarningMessenger; }

void SetLogEventMessenger(MessengerHook hook) { logEventMessenger = hook ? hook : DefaultLogEventMessenger; }

}  // namespace kvl
