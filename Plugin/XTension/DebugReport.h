// Debug reporters used across the plug-in. They hand their text to a trace
// sink that writes nothing in a normal run and never stop the program; tests
// may install a sink to see what was reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class DurnoException;

struct DebugReport {
  enum class Kind { InternalError, CallBackFailed, Error } kind;
  std::string text;       // the formatted trace text
  std::int16_t code = 0;  // the error code, where there is one
};

using DebugTraceSink = std::function<void(const DebugReport&)>;
// Installs a sink (null: nothing is written); returns the previous one.
DebugTraceSink SetDebugTraceSink(DebugTraceSink sink);

// "\n QuarkInternalError line %s %d"; returns the line.
int ReportInternalError(const char* sourceName, int line);
// "\n CallBackFailed", for an error a callback could not hand to the host.
void ReportCallBackFailed(const DurnoException& error);
// Hands the exception being handled to ReportCallBackFailed: a
// DurnoException with its own code, std::bad_alloc and a thrown int as 1001
// (low memory), anything else as 1002 (unexpected). Only inside a catch block.
void ReportCaughtException() noexcept;
// "\n Error %d" with the signed 16-bit code.
void ReportError(std::int16_t code);
// The same for an error record, its text after the code; answers the code.
std::int16_t ReportError(const DurnoException& error);
