/*
 * Writes a batch order as an ini file in a private temporary folder, points durno.ini's [Path]
 * BatchFilePath at it, and afterwards puts durno.ini back and reads what the run did. Start and
 * Resume both go through Begin, which checks the order, keeps durno.ini's earlier text in
 * original_, and writes the order file before durno.ini. End runs once (ended_), also from the
 * destructor: it restores durno.ini, deletes the folder, and removes the interrupted record after
 * a resumed run. KeepInterrupted copies the stopped order into that record, and Start refuses to
 * run while the record exists. ReadBatchOutcome turns the report log into per-file counts.
 */
#include "cli/BatchOrder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/paths.h"
#include "platform/replacing_file.h"

namespace xthost {

namespace {

namespace fs = std::filesystem;

// Lowercases ASCII letters only; every other byte stays as it is, so section and key comparisons
// ignore case only for ASCII.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Strips spaces, tabs and carriage returns from both ends; a blank line becomes empty. Example: "
// a b\r" gives "a b".
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The file's lines: none for a file that does not exist, nothing at all
// for one that exists but cannot be read to its end (its lines so far are
// no stand-in for it).
std::optional<std::vector<std::string>> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    std::error_code failure;
    // An open that fails is read as an empty file only when exists cleanly reports the file
    // absent; if exists itself fails, the result is nullopt.
    if (!fs::exists(file, failure) && !failure) return lines;
    return std::nullopt;
  }
  for (std::string line; std::getline(in, line);) {
    // Drops the CR of CRLF endings so lines from Windows-side files compare like LF lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Checks bad() rather than fail(), because the last getline at end of file sets failbit as its
  // normal end.
  if (in.bad()) return std::nullopt;
  return lines;
}

// The value of `key` in `section` of an ini file's lines, or nothing.
std::optional<std::string> IniValue(const std::vector<std::string>& lines, const std::string& section,
                                    const std::string& key) {
  // Starts with no section, so keys before any header match only when section is "". The first
  // match wins. Example: "[PATH]" then " batchfilepath = C:\x " gives "C:\x" for ("Path",
  // "BatchFilePath").
  std::string current;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = Lower(line.substr(1, line.size() - 2));
      continue;
    }
    const auto equals = line.find('=');
    if (current == Lower(section) && equals != std::string::npos && Lower(Trim(line.substr(0, equals))) == Lower(key)) {
      return Trim(line.substr(equals + 1));
    }
  }
  return std::nullopt;
}

bool WriteWhole(const std::string& nativePath, const std::string& text, std::string& error) {
  xtplatform::ReplacingFile file = xtplatform::ReplacingFile::AtNativePath(nativePath);
  // Sets error and returns false through the comma expression when the file cannot be opened or
  // committed.
  if (!file.IsOpen()) return error = file.Error(), false;
  file.Stream() << text;
  if (!file.Commit()) return error = file.Error(), false;
  return true;
}

// The bytes of a file: none when it does not exist; false when it exists but
// cannot be read to its end.
bool ReadWhole(const fs::path& file, std::optional<std::string>& text) {
  // Resetting first leaves text empty both for a missing file (true) and an unreadable one
  // (false), so callers tell the two apart by the return value.
  text.reset();
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    std::error_code failure;
    return !fs::exists(file, failure) && !failure;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return false;
  text = bytes.str();
  return true;
}

// Same CR stripping as Lines. A final newline adds no empty last line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool IsBatchFilePathLine(const std::string& line) {
  const std::string trimmed = Lower(Trim(line));
  // Matches such a line in any section, not only [Path].
  return trimmed.rfind("batchfilepath", 0) == 0 && trimmed.find('=') != std::string::npos;
}

// The options text with BatchFilePath naming `path` in its [Path] section,
// in place of any it named.
std::string NamingOrderFile(const std::vector<std::string>& lines, const std::string& path) {
  // Drops every old BatchFilePath line, joins the rest with CRLF, and puts the new line right
  // after the first [Path] header. Example: ["[Path]", "BatchFilePath=old", "Other=1"] gives
  // "[Path]\r\nBatchFilePath=new\r\nOther=1\r\n". With no header, a [Path] section is appended at
  // the end.
  std::string text;
  bool placed = false;
  for (const std::string& line : lines) {
    if (IsBatchFilePathLine(line)) continue;
    text += line + "\r\n";
    if (!placed && Lower(Trim(line)) == "[path]") {
      text += "BatchFilePath=" + path + "\r\n";
      placed = true;
    }
  }
  if (!placed) text += "[Path]\r\nBatchFilePath=" + path + "\r\n";
  return text;
}

// The private folders of the runs are named so, which tells a run's order
// file from one a user keeps.
constexpr char kRunFolderPrefix[] = "xthost-batch-";

}  // namespace

bool CheckBatchOrder(const BatchOrder& order, std::string& error) {
  // The comparison is case-sensitive. Any mode other than "Export" is checked as an import, so it
  // needs a target and no pdfDir.
  const bool exporting = order.mode == "Export";
  if (order.source.empty()) return error = "--batch needs --source", false;
  if (exporting ? order.target.empty() && order.pdfDir.empty() : order.target.empty()) {
    return error = exporting ? "--batch export needs --target or --pdf-dir" : "--batch import needs --target", false;
  }
  if (!exporting && !order.pdfDir.empty()) return error = "--pdf-dir belongs to an export", false;
  return true;
}

fs::path InterruptedOrderFile(const fs::path& appFolder) {
  return appFolder / "XTensions" / "DurnoBatch.interrupted.ini";
}

std::unique_ptr<BatchRun> BatchRun::Start(const fs::path& appFolder, const BatchOrder& order, std::string& error) {
  std::error_code failure;
  // exists returns false when its own check fails, so only a record seen to exist blocks the
  // start.
  if (fs::exists(InterruptedOrderFile(appFolder), failure)) {
    error = "an interrupted batch order waits in " + InterruptedOrderFile(appFolder).string() +
            " (--batch resume runs it again; or remove it)";
    return nullptr;
  }
  return Begin(appFolder, order, error);
}

std::unique_ptr<BatchRun> BatchRun::Resume(const fs::path& appFolder, BatchOrder& order, std::string& error) {
  const fs::path record = InterruptedOrderFile(appFolder);
  const auto lines = Lines(record);
  std::error_code failure;
  // Lines gives an empty list for a missing file and nullopt for an unreadable one. The exists
  // check turns the empty case into "nothing waits".
  if (!lines || !fs::exists(record, failure)) {
    error = lines ? "no interrupted batch order waits in " + record.string() : "cannot read " + record.string();
    return nullptr;
  }
  // Begin writes an empty path as a single space, so a lone space read back means empty. A missing
  // key also gives empty.
  const auto value = [&](const char* section, const char* key) {
    const std::string text = IniValue(*lines, section, key).value_or("");
    return text == " " ? std::string() : text;
  };
  BatchOrder recorded;
  recorded.mode = value("General", "Mode");
  recorded.source = value("Path", "Source");
  recorded.target = value("Path", "Target");
  recorded.pdfDir = value("Path", "PdfDir");
  // Begin writes "True" or "False"; lowercasing accepts either spelling.
  recorded.recursive = Lower(value("General", "Recursive")) == "true";
  if (recorded.mode != "Export" && recorded.mode != "Import") {
    error = record.string() + " holds no export or import to run";
    return nullptr;
  }
  std::unique_ptr<BatchRun> run = Begin(appFolder, recorded, error);
  if (!run) return nullptr;
  // Set only once Begin succeeded, so End deletes the record only after a run that actually began.
  // The caller's order is replaced so it reports on the recorded order.
  run->resumed_ = true;
  order = recorded;
  return run;
}

bool BatchRun::KeepInterrupted(std::string& error) {
  // The plug-in moves an order it stopped aside (NAME.interrupted); one it
  // had not taken up yet is where it was written.
  std::optional<std::string> text;
  const fs::path order = folder_ / "order.ini";
  // Tries the moved-aside name first, then the original. The first file that exists wins; a read
  // failure of either ends the search with an error.
  for (const fs::path& file : {fs::path(order.string() + ".interrupted"), order}) {
    if (!ReadWhole(file, text)) return error = "cannot read the interrupted order " + file.string(), false;
    if (text) break;
  }
  // Run to its end, or never written: nothing waits.
  if (!text) return true;
  // Copies the order as the plug-in left it, with whatever [Status] Count and Total it holds;
  // InterruptedOrderNotice reads those.
  if (!WriteWhole(record_.string(), *text, error)) return false;
  // kept_ makes End keep the record even for a resumed run.
  kept_ = true;
  return true;
}

std::string InterruptedOrderNotice(const fs::path& appFolder) {
  std::error_code failure;
  const fs::path record = InterruptedOrderFile(appFolder);
  if (fs::exists(record, failure)) {
    // An unreadable record still gives a notice, using the generic word "order" and no progress.
    const auto lines = Lines(record).value_or(std::vector<std::string>{});
    const std::string mode = Lower(IniValue(lines, "General", "Mode").value_or(""));
    const std::string count = IniValue(lines, "Status", "Count").value_or("0");
    const std::string total = IniValue(lines, "Status", "Total").value_or("0");
    // Example: Mode=Export, Count=3, Total=10 gives "a batch export interrupted after 3 of 10
    // files waits in …". A Total of 0, or none, leaves out the progress.
    return "a batch " + (mode == "export" || mode == "import" ? mode : std::string("order")) + " interrupted" +
           (total != "0" ? " after " + count + " of " + total + " files" : std::string()) + " waits in " +
           record.string() + ": --batch resume runs it again (or remove the file)";
  }
  // An order of someone else's that the plug-in stopped.
  const auto options = Lines(appFolder / "XTensions" / "durno.ini");
  const auto named = options ? IniValue(*options, "Path", "BatchFilePath") : std::nullopt;
  // A name inside one of this program's run folders is skipped, because those runs are reported
  // through the record above.
  if (!named || named->size() < 2 || named->find(kRunFolderPrefix) != std::string::npos) return {};
  const auto aside = xtplatform::ToNativePath(*named + ".interrupted");
  if (!aside || !fs::exists(*aside, failure)) return {};
  return "a batch order interrupted earlier waits in " + *named + ".interrupted: rename it to " + *named +
         " to run it again (or remove it)";
}

std::unique_ptr<BatchRun> BatchRun::Begin(const fs::path& appFolder, const BatchOrder& order, std::string& error) {
  if (!CheckBatchOrder(order, error)) return nullptr;
  std::error_code failure;
  const auto source = xtplatform::ToNativePath(order.source);
  // The source must map to a native path that exists.
  if (!source || !fs::exists(*source, failure)) {
    error = "the batch source " + order.source + " does not exist";
    return nullptr;
  }

  std::unique_ptr<BatchRun> run(new BatchRun);
  run->record_ = InterruptedOrderFile(appFolder);
  run->options_ = appFolder / "XTensions" / "durno.ini";
  // Written anew from what could be read, it would lose the options.
  if (!ReadWhole(run->options_, run->original_)) {
    error = "cannot read " + run->options_.string();
    return nullptr;
  }
  std::vector<std::string> lines = SplitLines(run->original_.value_or(""));
  if (const auto named = IniValue(lines, "Path", "BatchFilePath");
      named && named->find(kRunFolderPrefix) != std::string::npos) {
    const auto order = xtplatform::ToNativePath(*named);
    // A BatchFilePath into a run folder whose folder still exists belongs to a live run and is
    // refused. Otherwise the line is dropped and original_ is rebuilt without it (CRLF-joined), so
    // End does not restore it.
    if (order && fs::exists(fs::path(*order).parent_path(), failure)) {
      error = "another batch run is using " + appFolder.string() + " (durno.ini names its order " + *named + ")";
      return nullptr;
    }
    // A run that could not put durno.ini back left its line: it goes now.
    std::erase_if(lines, IsBatchFilePathLine);
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    run->original_ = text;
  }

  std::string pattern = (fs::temp_directory_path(failure) / (std::string(kRunFolderPrefix) + "XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder for
  // the owner only.
  if (failure || ::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a folder for the batch order in " + fs::temp_directory_path(failure).string();
    return nullptr;
  }
  run->folder_ = pattern;
  const fs::path orderFile = run->folder_ / "order.ini";
  // The plug-in is given the Windows form of the path.
  run->orderFile_ = xtplatform::ToWindowsPath(orderFile.string());
  // Empty values are written as one space; Resume's value lambda maps them back to empty.
  const auto path = [](const std::string& value) { return value.empty() ? std::string(" ") : value; };
  const std::string text = "[General]\r\nMode=" + order.mode + "\r\nRecursive=" + (order.recursive ? "True" : "False") +
                           "\r\nWaitOnIdle=False\r\n[Path]\r\nSource=" + path(order.source) +
                           "\r\nTarget=" + path(order.target) + "\r\nPdfDir=" + path(order.pdfDir) +
                           "\r\n[Status]\r\nCount=0\r\nTotal=0\r\nActive=False\r\n";
  // Returning null here destroys run. Its End removes the folder already made, and durno.ini is
  // untouched because optionsChanged_ is still false.
  if (!xtplatform::ToNativePath(run->orderFile_)) {
    error = "the batch order's folder " + run->folder_.string() + " is on no mapped drive (XT_DRIVES)";
    return nullptr;
  }
  // The order file is written before durno.ini, so durno.ini never names a file that was not
  // written.
  if (!WriteWhole(orderFile.string(), text, error)) return nullptr;
  // A failed write replaces nothing.
  if (!WriteWhole(run->options_.string(), NamingOrderFile(lines, run->orderFile_), error)) return nullptr;
  // Set only after durno.ini was written, so End restores durno.ini only when this run changed it.
  run->optionsChanged_ = true;
  return run;
}

BatchRun::~BatchRun() {
  std::string ignored;
  // If End already ran, ended_ makes this call do nothing.
  End(ignored);
}

bool BatchRun::End(std::string& error) {
  if (ended_) return true;
  ended_ = true;
  bool restored = true;
  if (optionsChanged_) {
    // Writes back the saved text, which has any stale BatchFilePath line removed. When there was
    // no durno.ini, the one written for the run is deleted instead.
    if (original_) {
      std::string reason;
      if (!WriteWhole(options_.string(), *original_, reason)) {
        error = options_.string() + " could not be put back as it was: " + reason;
        restored = false;
      }
    } else {
      std::error_code failure;
      fs::remove(options_, failure);
      if (failure) {
        error = options_.string() + " could not be removed again: " + failure.message();
        restored = false;
      }
    }
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    // A failure to delete the folder is ignored and does not change the result.
    fs::remove_all(folder_, ignored);
  }
  // A resumed order that ran to its end waits no more.
  if (resumed_ && !kept_) {
    std::error_code failure;
    fs::remove(record_, failure);
    // Reported only when nothing failed earlier, so the first error message is kept.
    if (failure && restored) {
      error = "the interrupted order " + record_.string() + " could not be removed after it ran: " + failure.message();
      restored = false;
    }
  }
  return restored;
}

BatchOutcome ReadBatchOutcome(const std::string& orderFile, const fs::path& reportLog) {
  BatchOutcome outcome;
  // If the Windows path maps to no native path, ran stays false.
  const auto native = xtplatform::ToNativePath(orderFile);
  std::error_code failure;
  if (native) {
    const fs::path file(*native);
    const auto lines = Lines(file);
    const auto mode = lines ? IniValue(*lines, "General", "Mode") : std::nullopt;
    // The order counts as run when its file is gone or its Mode reads "Done". An unreadable file
    // gives no mode, so it counts as run only if it is missing.
    outcome.ran = !fs::exists(file, failure) || mode == "Done";
  }
  static const std::string kNotConverted = " not converted!";
  static const std::string kSkipped = " skipped: not a project";
  static const std::string kCause = "Cause: ";
  const auto log = Lines(reportLog);
  // A missing log reads as empty and still counts as read; only an unreadable one clears logRead.
  outcome.logRead = log.has_value();
  std::vector<std::string> listed;  // in the order first listed
  std::set<std::string> seen;
  std::map<std::string, std::string> failed;  // path -> cause
  std::set<std::string> skipped;
  std::set<std::string> notReached;
  std::vector<std::string> runList;  // the files of the folder run at hand, in its order
  std::string cause;
  bool inList = false;
  for (const std::string& line : log.value_or(std::vector<std::string>{})) {
    // A folder run lists its files under this line and ends with its
    // count; one that stopped between the two converted an unknown part.
    if (line == "##### IMPORT/EXPORT-FILES #####") {
      // Each list header counts a folder run as unfinished until its "converted" footer takes it
      // off again.
      ++outcome.unfinished;
      inList = true;
      runList.clear();
      continue;
    }
    const auto dot = line.find(".) ");
    // Entries look like "  12.) path": ".) " within the first nine characters, with only spaces
    // and digits before it. Example: "3.) C:\a.kvr" gives "C:\a.kvr". A path listed by several
    // runs is kept once in listed.
    if (inList && dot != std::string::npos && dot <= 8 && line.find_first_not_of(" 0123456789") == dot) {
      const std::string path = line.substr(dot + 3);
      runList.push_back(path);
      if (seen.insert(path).second) listed.push_back(path);
      continue;
    }
    // A run stopped on request names the first file it left alone.
    long first = 0;
    long of = 0;
    if (std::sscanf(line.c_str(), "##### Interrupted before file %ld of %ld", &first, &of) == 2 && first >= 1) {
      // Example: "Interrupted before file 4 of 6" with six listed files marks indices 3 to 5 as
      // not reached. The first >= 1 test keeps first - 1 from going negative.
      for (auto i = static_cast<std::size_t>(first - 1); i < runList.size(); ++i) notReached.insert(runList[i]);
      continue;
    }
    // Any non-empty line that is not all '#' ends the list.
    if (inList && !line.empty() && line.find_first_not_of('#') != std::string::npos) inList = false;
    if (line.starts_with(kCause)) {
      cause = line.substr(kCause.size());
      continue;
    }
    // Each conversion's block begins so: a cause before it was another's.
    if (line.starts_with("Starting ")) cause.clear();
    if (line.size() > kNotConverted.size() && line.ends_with(kNotConverted)) {
      // emplace keeps the first cause when a path fails twice.
      failed.emplace(line.substr(0, line.size() - kNotConverted.size()), cause);
      cause.clear();
      continue;
    }
    if (line.size() > kSkipped.size() && line.ends_with(kSkipped)) {
      skipped.insert(line.substr(0, line.size() - kSkipped.size()));
      cause.clear();
      continue;
    }
    long converted = 0;
    long total = 0;
    char tail[32] = {};
    if (std::sscanf(line.c_str(), "##### %ld of %ld files converted %31s", &converted, &total, tail) == 3 &&
        std::string(tail) == "#####") {
      if (outcome.unfinished > 0) --outcome.unfinished;
    }
  }
  for (const std::string& path : listed) {
    // A skip counts only when the file never failed; skipped files stay out of total. Example:
    // listed a, b, c with b failed and c not reached gives total 3, converted 1, notReached 1.
    if (skipped.contains(path) && !failed.contains(path)) {
      outcome.skipped.push_back(path);
      continue;
    }
    ++outcome.total;
    if (const auto it = failed.find(path); it != failed.end()) {
      outcome.notConverted.push_back({path, it->second});
    } else if (notReached.contains(path)) {
      ++outcome.notReached;
    } else {
      ++outcome.converted;
    }
  }
  // Not listed (a failure before the list), yet named as not converted.
  for (const auto& [path, why] : failed) {
    if (!seen.contains(path)) {
      ++outcome.total;
      outcome.notConverted.push_back({path, why});
    }
  }
  return outcome;
}

bool ReportLogWritable(std::string& error) {
  // Opened to append, as a check only: the plug-in empties it when it loads.
  FILE* const log = std::fopen("DurnoLogfile.txt", "a");
  if (log) {
    std::fclose(log);
    return true;
  }
  // errno is read right after fopen fails. The three permission errors are worded alike; any other
  // error uses strerror's text.
  const std::string reason = errno == EACCES || errno == EPERM || errno == EROFS ? "permission denied"
                                                                                  : std::strerror(errno);
  std::error_code failure;
  error = "the report log DurnoLogfile.txt cannot be written in " + fs::current_path(failure).string() + ": " +
          reason + " (run from a folder you can write to)";
  return false;
}

std::string BatchOutcome::Summary(const std::string& mode, const std::string& source) const {
  std::ostringstream line;
  const bool exporting = Lower(mode) == "export";
  line << "batch " << Lower(mode) << ": ";
  // "Nothing to convert" is said only when the log was read and no folder run is unfinished.
  // Example: 2 of 3 converted, with b failed for cause X, gives "batch export: 2 of 3 files
  // converted; not converted: b (X) (see DurnoLogfile.txt)".
  if (!ran) {
    line << "the order did not run";
  } else if (total == 0 && logRead && unfinished == 0) {
    line << "no " << (exporting ? "projects" : "containers (.kvr)") << " to " << Lower(mode) << " in " << source;
  } else {
    line << converted << " of " << total << " files converted";
  }
  if (!logRead) line << "; the report log could not be read";
  if (unfinished > 0) line << "; " << unfinished << " folder run(s) stopped before their end";
  if (notReached > 0) line << "; " << notReached << " not reached (the run was stopped)";
  if (!notConverted.empty()) {
    line << "; not converted:";
    for (const Failure& failure : notConverted) {
      line << ' ' << failure.path;
      if (!failure.cause.empty()) line << " (" << failure.cause << ')';
    }
  }
  if (!Succeeded() && total > 0) line << " (see DurnoLogfile.txt)";
  return line.str();
}

std::vector<std::string> BatchOutcome::SkippedLines(const std::string& mode) const {
  std::vector<std::string> lines;
  // One line for each skipped path, in the order the log first listed them.
  for (const std::string& path : skipped) lines.push_back("batch " + Lower(mode) + ": skipped " + path + ": not a project");
  return lines;
}

}  // namespace xthost
