/*
 * The threshold is re-read from the options on every call until they report loaded; the
 * standard-error echo ignores level and log.
 */
#include "LogWriter.h"

#include <iostream>

#include "LogFile.h"
#include "PluginOptions.h"

void LogWriter::Write(const PluginOptions& options, ct_LogFile* log, const std::string& title, const std::string& text,
                      int level) {
  if (!thresholdFixed_) {
    threshold_ = options.GetServerLogMinPriority();
    thresholdFixed_ = options.IsLoaded();
  }
  if (log && Passes(level, threshold_)) log->Write(title, text);
  std::cerr << title << ":\n" << text;
}
