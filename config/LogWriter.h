// What one WriteLog call does, apart from the process-wide state it reads:
// the level filter of the server log and the standard-error echo. The filter's
// threshold follows the options until they are loaded, then stays.
#pragma once

#include <string>

class PluginOptions;
class ct_LogFile;

class LogWriter {
 public:
  // Writes one server-log line through `log` (when there is one) if the level
  // passes the threshold; always echoes title and text to standard error.
  void Write(const PluginOptions& options, ct_LogFile* log, const std::string& title, const std::string& text,
             int level);

  // Levels 0-8 from the threshold up reach the server log; 9 and more, and
  // negative levels, never do.
  static bool Passes(int level, int threshold) { return level >= 0 && level >= threshold && level < 9; }

 private:
  int threshold_ = 7;
  bool thresholdFixed_ = false;
};
