// Container library, failure reporting: the calls that stop an operation
// (Error) or report on the side (Warning, LogEvent). Warnings and log events go
// to process-wide messengers that the application may replace; the defaults
// write a line and never wait for a person.
//
// The library carries no message texts: a report holds its number (and, for
// the Localized forms, a position). The variable arguments name what a text
// would mention; they are accepted so that call sites keep their details, and
// are not kept.
#pragma once

#include "kvl/export.h"
#include "kvl/filter_exception.h"

namespace kvl {

// Throws a FilterException of type Error at position (0, 0).
[[noreturn]] KVL_API void Error(int id, ...);
[[noreturn]] KVL_API void LocalizedError(int id, FE_Position position, ...);

// Hand a FilterException of type Warning to the warning messenger.
KVL_API void Warning(int id, ...);
KVL_API void LocalizedWarning(int id, FE_Position position, ...);
// Reports a caught failure as a warning (the messenger sees type Warning).
KVL_API void Warning(const FilterException& failure);

// Hand a FilterException of type LogEvent to the log-event messenger.
KVL_API void LogEvent(int id, ...);
KVL_API void LocalizedLogEvent(int id, FE_Position position, ...);

using MessengerHook = void (*)(const FilterException& report);
// A null hook puts the default back: warnings are written to the standard
// error stream as "Warning (<id>) <text>", log events to the standard output
// as "(<id>) <text>".
KVL_API void SetWarningMessenger(MessengerHook hook);
KVL_API void SetLogEventMessenger(MessengerHook hook);

}  // namespace kvl
