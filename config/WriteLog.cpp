/*
 * Holds the server log pointer and hands each log call, with the plug-in options and that pointer,
 * to one writer.
 */
#include "WriteLog.h"

#include "LogWriter.h"
#include "PluginOptions.h"

namespace {
ct_LogFile* serverLog = nullptr;
}  // namespace

ct_LogFile* ServerLog() { return serverLog; }
void SetServerLog(ct_LogFile* log) { serverLog = log; }

void WriteLog(const std::string& title, const std::string& text, int level) {
  // Built on the first call, then shared by every later one.
  static LogWriter writer;
  writer.Write(GlobalPluginOptions(), serverLog, title, text, level);
}
