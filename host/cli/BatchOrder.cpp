#include "cli/BatchOrder.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/paths.h"
#include "platform/replacing_file.h"

namespace xthost {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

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
    if (!fs::exists(file, failure) && !failure) return lines;
    return std::nullopt;
  }
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (in.bad()) return std::nullopt;
  return lines;
}

// The value of `key` in `section` of an ini file's lines, or nothing.
std::optional<std::string> IniValue(const std::vector<std::string>& lines, const std::string& section,
                                    const std::string& key) {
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
  if (!file.IsOpen()) return error = file.Error(), false;
  file.Stream() << text;
  if (!file.Commit()) return error = file.Error(), false;
  return true;
}

// The batch settings file durno.ini names, naming one when it names none.
std::optional<std::string> OrderFileOf(const fs::path& appFolder, std::string& error) {
  const fs::path options = appFolder / "XTensions" / "durno.ini";
  const std::optional<std::vector<std::string>> read = Lines(options);
  // Written anew from what could be read, it would lose the options.
  if (!read) {
    error = "cannot read " + options.string();
    return std::nullopt;
  }
  const std::vector<std::string>& lines = *read;
  if (const auto named = IniValue(lines, "Path", "BatchFilePath"); named && named->size() >= 2) return *named;
  const std::string path = xtplatform::ToWindowsPath(fs::absolute(appFolder / "XTensions" / "DurnoBatch.ini").string());
  std::vector<std::string> written;
  bool placed = false;
  for (const std::string& line : lines) {
    const std::string trimmed = Lower(Trim(line));
    // A key without a usable value gives way to the new one.
    if (trimmed.rfind("batchfilepath", 0) == 0 && trimmed.find('=') != std::string::npos) continue;
    written.push_back(line);
    if (!placed && trimmed == "[path]") {
      written.push_back("BatchFilePath=" + path);
      placed = true;
    }
  }
  if (!placed) {
    written.push_back("[Path]");
    written.push_back("BatchFilePath=" + path);
  }
  std::string text;
  for (const std::string& line : written) text += line + "\r\n";
  if (!WriteWhole(options.string(), text, error)) return std::nullopt;
  return path;
}

}  // namespace

bool CheckBatchOrder(const BatchOrder& order, std::string& error) {
  const bool exporting = order.mode == "Export";
  if (order.source.empty()) return error = "--batch needs --source", false;
  if (exporting ? order.target.empty() && order.pdfDir.empty() : order.target.empty()) {
    return error = exporting ? "--batch export needs --target or --pdf-dir" : "--batch import needs --target", false;
  }
  if (!exporting && !order.pdfDir.empty()) return error = "--pdf-dir belongs to an export", false;
  return true;
}

bool WriteBatchOrder(const fs::path& appFolder, const BatchOrder& order, std::string& orderFile, std::string& error) {
  if (!CheckBatchOrder(order, error)) return false;
  std::error_code failure;
  const auto source = xtplatform::ToNativePath(order.source);
  if (!source || !fs::exists(*source, failure)) {
    return error = "the batch source " + order.source + " does not exist", false;
  }

  const auto file = OrderFileOf(appFolder, error);
  if (!file) return false;
  const auto native = xtplatform::ToNativePath(*file);
  if (!native || native->empty()) return error = "the batch settings file " + *file + " is on no mapped drive", false;
  if (fs::exists(*native, failure)) {
    return error = "a batch order is pending in " + *file + " (remove it, or let its host run it)", false;
  }
  fs::create_directories(fs::path(*native).parent_path(), failure);
  const auto path = [](const std::string& value) { return value.empty() ? std::string(" ") : value; };
  const std::string text = "[General]\r\nMode=" + order.mode + "\r\nRecursive=" + (order.recursive ? "True" : "False") +
                           "\r\nWaitOnIdle=False\r\n[Path]\r\nSource=" + path(order.source) +
                           "\r\nTarget=" + path(order.target) + "\r\nPdfDir=" + path(order.pdfDir) +
                           "\r\n[Status]\r\nCount=0\r\nTotal=0\r\nActive=False\r\n";
  if (!WriteWhole(*native, text, error)) return false;
  orderFile = *file;
  return true;
}

BatchOutcome ReadBatchOutcome(const std::string& orderFile, const fs::path& reportLog) {
  BatchOutcome outcome;
  const auto native = xtplatform::ToNativePath(orderFile);
  std::error_code failure;
  if (native) {
    const fs::path file(*native);
    const auto lines = Lines(file);
    const auto mode = lines ? IniValue(*lines, "General", "Mode") : std::nullopt;
    outcome.ran = !fs::exists(file, failure) || mode == "Done";
  }
  static const std::string kNotConverted = " not converted!";
  const auto log = Lines(reportLog);
  outcome.logRead = log.has_value();
  for (const std::string& line : log.value_or(std::vector<std::string>{})) {
    if (line.size() > kNotConverted.size() && line.ends_with(kNotConverted)) {
      outcome.notConverted.push_back(line.substr(0, line.size() - kNotConverted.size()));
      continue;
    }
    // A folder run lists its files under this line and ends with its
    // count; one that stopped between the two converted an unknown part.
    if (line == "##### IMPORT/EXPORT-FILES #####") {
      ++outcome.unfinished;
      continue;
    }
    long converted = 0;
    long total = 0;
    char tail[32] = {};
    if (std::sscanf(line.c_str(), "##### %ld of %ld files converted %31s", &converted, &total, tail) == 3 &&
        std::string(tail) == "#####") {
      outcome.converted += converted;
      outcome.total += total;
      if (outcome.unfinished > 0) --outcome.unfinished;
    }
  }
  return outcome;
}

std::string BatchOutcome::Summary(const std::string& mode) const {
  std::ostringstream line;
  line << "batch " << Lower(mode) << ": ";
  if (!ran) {
    line << "the order did not run";
  } else {
    line << converted << " of " << total << " files converted";
  }
  if (!logRead) line << "; the report log could not be read";
  if (unfinished > 0) line << "; " << unfinished << " folder run(s) stopped before their end";
  if (!notConverted.empty()) {
    line << "; not converted:";
    for (const std::string& path : notConverted) line << ' ' << path;
  }
  if (!Succeeded()) line << " (see DurnoLogfile.txt)";
  return line.str();
}

}  // namespace xthost
