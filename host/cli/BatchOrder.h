// The command line's batch orders: the batch settings file the plug-in reads
// on idle, written from the options, and after the run what it converted, as
// the plug-in's report log and the archived order tell it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace xthost {

struct BatchOrder {
  std::string mode;  // "Export" or "Import"
  std::string source;  // Windows paths; empty when not given
  std::string target;
  std::string pdfDir;
  bool recursive = false;
};

// Whether the order's parts make an order: false with what the command
// line lacks.
bool CheckBatchOrder(const BatchOrder& order, std::string& error);

// Checks the order, then writes it (not active yet: the plug-in activates
// it) into the batch settings file that the application folder's durno.ini
// names; a durno.ini without BatchFilePath gets one naming
// XTensions\DurnoBatch.ini. An order still pending there is refused. The
// settings file's Windows path, or false with the reason.
bool WriteBatchOrder(const std::filesystem::path& appFolder, const BatchOrder& order, std::string& orderFile,
                     std::string& error);

struct BatchOutcome {
  bool ran = false;  // the plug-in ended the order (archived it)
  long converted = 0;
  long total = 0;
  std::vector<std::string> notConverted;
  bool logRead = true;  // false: the report log exists but could not be read
  long unfinished = 0;  // folder runs the log shows started, not counted at their end

  bool Succeeded() const { return ran && logRead && unfinished == 0 && notConverted.empty() && converted == total; }
  // One line: what the run converted and what it did not.
  std::string Summary(const std::string& mode) const;
};

// Reads the outcome from the order's settings file and the report log.
BatchOutcome ReadBatchOutcome(const std::string& orderFile, const std::filesystem::path& reportLog);

}  // namespace xthost
