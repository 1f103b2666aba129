// The command line's batch orders: the batch settings file the plug-in reads
// on idle, written from the options for one run, and after the run what it
// converted, as the plug-in's report log and the archived order tell it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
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

// One `xthost --batch` run's order, kept out of the application folder: it
// is written into a private folder of its own below the temporary folder,
// and XTensions/durno.ini names it (BatchFilePath) for the run only. When the
// run ends, the private folder goes (the order and its archived copy) and
// durno.ini is put back as it was, or removed when there was none: the
// application folder is left as the run found it.
class BatchRun {
 public:
  // Checks the order, writes it and points durno.ini at it; null, with the
  // reason, when it cannot. A durno.ini that names the order of another
  // run that is still going is refused, and so is a new order while an
  // interrupted one waits.
  static std::unique_ptr<BatchRun> Start(const std::filesystem::path& appFolder, const BatchOrder& order,
                                         std::string& error);
  // The interrupted order of the application folder, run again from its
  // first file (what it converted before is converted anew); its record
  // goes once this run ends without being interrupted itself.
  static std::unique_ptr<BatchRun> Resume(const std::filesystem::path& appFolder, BatchOrder& order,
                                          std::string& error);
  ~BatchRun();
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  // The order's settings file (a Windows path), for the outcome.
  const std::string& OrderFile() const { return orderFile_; }
  // After SIGINT or SIGTERM stopped the run: the order as it stands (how
  // far it came) is recorded in the application folder, where every later
  // start finds it (InterruptedOrderFile). False, with the reason, when it
  // cannot be written.
  bool KeepInterrupted(std::string& error);
  // Puts durno.ini back and removes the private folder; false, with the
  // reason, when durno.ini could not be put back.
  bool End(std::string& error);

 private:
  BatchRun() = default;
  static std::unique_ptr<BatchRun> Begin(const std::filesystem::path& appFolder, const BatchOrder& order,
                                         std::string& error);

  std::filesystem::path record_;            // where an interrupted order is recorded
  bool resumed_ = false;                    // the run resumes the order recorded there
  bool kept_ = false;                       // this run's order was recorded as interrupted

  std::filesystem::path options_;           // durno.ini
  std::optional<std::string> original_;     // its text before the run; none: there was none
  bool optionsChanged_ = false;             // durno.ini was written for the run
  std::filesystem::path folder_;            // the private folder (native)
  std::string orderFile_;
  bool ended_ = false;
};

// Where the interrupted order of an application folder is recorded
// (XTensions/DurnoBatch.interrupted.ini).
std::filesystem::path InterruptedOrderFile(const std::filesystem::path& appFolder);

// A line saying that an interrupted order waits for the application folder
// (one that `--batch` ran, or one the plug-in set aside beside the batch
// settings file that durno.ini names), how far it came and how to run it;
// empty when none waits.
std::string InterruptedOrderNotice(const std::filesystem::path& appFolder);

// What a run did, file by file: a file that two passes of one export
// listed (containers and PDF files) counts once, converted only when every
// pass converted it; a file skipped as no project does not count.
struct BatchOutcome {
  struct Failure {
    std::string path;
    std::string cause;  // the plug-in's "Cause:" line for it; empty when it gave none
  };
  bool ran = false;  // the plug-in ended the order (archived it)
  long converted = 0;
  long total = 0;
  std::vector<Failure> notConverted;
  std::vector<std::string> skipped;  // not projects, left alone
  bool logRead = true;  // false: the report log exists but could not be read
  long unfinished = 0;  // folder runs the log shows started, not counted at their end
  long notReached = 0;  // files listed by a run that was stopped before them (in `total`)

  bool Succeeded() const {
    return ran && logRead && unfinished == 0 && notReached == 0 && notConverted.empty() && total > 0 &&
           converted == total;
  }
  // One line: what the run converted and what it did not (with each file's
  // cause), or that the source held nothing to convert.
  std::string Summary(const std::string& mode, const std::string& source) const;
  // One line per skipped file, naming it.
  std::vector<std::string> SkippedLines(const std::string& mode) const;
};

// Whether the plug-in can write its report log in the current folder
// (DurnoLogfile.txt, which a batch run's outcome is read from); false with
// the reason.
bool ReportLogWritable(std::string& error);

// Reads the outcome from the order's settings file and the report log.
BatchOutcome ReadBatchOutcome(const std::string& orderFile, const std::filesystem::path& reportLog);

}  // namespace xthost
