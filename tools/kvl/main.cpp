// kvl: inspects exchange containers. Every failure ends the run with one
// line on the standard error stream and a non-zero status.
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "dump.h"
#include "failure.h"
#include "kvl/failure_report.h"
#include "platform/paths.h"
#include "pseudo.h"

namespace {

using kvltool::FileFailure;
using kvltool::UsageFailure;

// The version is joined to the text by string-literal concatenation at compile time, so
// DURNO_VERSION must expand to a string literal.
constexpr const char* kVersion = "kvl (Durno) " DURNO_VERSION "\n";

// Printed whenever --help or -h stands anywhere on the command line, even after an unknown
// command.
constexpr const char* kUsage = R"(usage: kvl [-v | -q] dump [--own] FILE
       kvl [-v | -q] pseudo [--force] [--expand PCT] [--accents] IN OUT
       kvl --help | --version

Inspects exchange containers.

  dump FILE      Prints the container's tree to the standard output: the book,
                 its documents with their styles, stories, paragraphs and runs,
                 the attributes of every node and set folder, and last the
                 stored host projects with their sizes and CRC-32s. A node's
                 own attributes show as name=value, those it inherits from the
                 enclosing nodes and sets as ^name=value; the book's own are
                 what it stores, and the default attributes a reader adds show
                 as inherited. Texts are quoted; outside printable ASCII a
                 unit shows as \uXXXX (Unicodes, WideMultibytes, names and
                 values) and a byte as \xHH (Multibytes).
    --own        Leaves out the inherited ^name=value lines.
  pseudo IN OUT  Writes a copy of IN to OUT whose Unicodes texts are
                 pseudo-translated by ROT13: the ASCII letters a-z and A-Z move
                 13 places in the alphabet, every other character (spaces,
                 digits, punctuation, accented and other scripts) stays. Lengths
                 are kept, and a second pass gives the original texts back.
                 Everything else is copied unchanged: the tree, attributes,
                 style refs, records, the other runs, and the stored projects
                 byte for byte. An existing OUT is refused.
    --force      Replaces an existing OUT.
    --accents    Swaps the ASCII letters for accented look-alikes (Hello
                 becomes Ĥéĺĺó) in place of ROT13.
    --expand PCT Lengthens every Unicodes text by about PCT percent (0 to 1000)
                 with filler words ("~~~") between its words, so that a
                 translation longer than its source is tried: words stay
                 whole, and a text too short to take a filler keeps its
                 length.

  -v, --verbose  Says on the standard error what was written (pseudo: how
                 many texts, and how much longer they became).
  -q, --quiet    Says nothing but errors (the default says nothing more).
  --version      Prints the version.

Paths are native (/data/a.kvl is Z:\data\a.kvl; XT_DRIVES maps other drives),
relative, or Windows paths; messages name them as given. Exit status: 0 done,
1 a file could not be read or written, 2 a wrong command line. A failure of the
container library names its error number and what the number means.
)";

// The library's side reports: log events would mix into a dump, and a
// warning that follows a failure says nothing new.
std::optional<int> g_warning;
// Only the first warning's number is kept; later ones are dropped. Run looks at it only after a
// command has finished without throwing, so a warning that comes before a failure is never
// printed.
void KeepWarning(const kvl::FilterException& report) {
  if (!g_warning) g_warning = report.Id();
}
void IgnoreLogEvent(const kvl::FilterException&) {}

// Native paths, as a shell passes them, name drive Z: (or the drive
// XT_DRIVES maps there); Windows and relative paths stay as given.
kvltool::FileName File(const std::string& path) {
  // Only a leading '/' marks a native path: "/data/a.kvl" goes through ToWindowsPath, while
  // "a.kvl" and "C:\a.kvl" pass as given. The empty string stays empty, and `typed` always keeps
  // the argument for messages.
  return {path, !path.empty() && path.front() == '/' ? xtplatform::ToWindowsPath(path) : path};
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Its result is the exit status: 0 once the text is flushed, 1 when the flush fails.
int Print(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Line breaks become spaces, so each message stays one line even when a path or a library reason
// contains them.
void Say(std::string line) {
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "kvl: %s\n", line.c_str());
}

// "30" as a percentage of 0 to 1000.
std::optional<int> Percent(const std::string& text) {
  // Allowing at most four digits keeps stoi from overflowing, and it refuses signs, spaces and the
  // empty value. So "1000" passes, "1001" fails the range check below, and "-5" or "+5" never
  // reach stoi.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int value = std::stoi(text);
  if (value > 1000) return std::nullopt;
  return value;
}

int Run(std::vector<std::string> args) {
  // The options of every command, wherever they stand.
  bool verbose = false;
  bool quiet = false;
  // A first pass over all arguments: help and version win wherever they stand, and -v/-q are
  // removed so the commands' own parsing never sees them. erase returns the next element, which is
  // why that branch does not advance.
  for (auto arg = args.begin(); arg != args.end();) {
    if (IsHelp(*arg)) return Print(kUsage);
    if (*arg == "--version") return Print(kVersion);
    if (*arg == "-v" || *arg == "--verbose" || *arg == "-q" || *arg == "--quiet") {
      (*arg == "-v" || *arg == "--verbose" ? verbose : quiet) = true;
      arg = args.erase(arg);
    } else {
      ++arg;
    }
  }
  // Checked after the whole pass, so "-v x -q" is refused too.
  if (verbose && quiet) throw UsageFailure{"--verbose and --quiet exclude each other"};
  if (args.empty()) throw UsageFailure{"no command given"};
  const std::string& command = args[0];
  if (command == "dump") {
    kvltool::DumpOptions options;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--own") {
        options.inherited = false;
      } else if (args[i].size() > 2 && args[i].rfind("--", 0) == 0) {
        throw UsageFailure{"dump has no option '" + args[i] + "'"};
      } else {
        files.push_back(args[i]);
      }
    }
    // Zero or several files are refused alike.
    if (files.size() != 1) throw UsageFailure{"dump takes one file"};
    kvltool::Dump(File(files[0]), stdout, options);
  } else if (command == "pseudo") {
    kvltool::PseudoOptions options;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--force") {
        options.force = true;
      } else if (args[i] == "--accents") {
        options.accents = true;
      } else if (args[i] == "--expand" || args[i].rfind("--expand=", 0) == 0) {
        // "--expand 30" takes the next argument and advances i, so the value is not also read as a
        // file. "--expand=30" takes what follows the nine characters of "--expand=". A missing
        // value becomes the empty string, which Percent refuses.
        const std::string value = args[i] == "--expand" ? (++i < args.size() ? args[i] : "") : args[i].substr(9);
        const std::optional<int> percent = Percent(value);
        if (!percent) throw UsageFailure{"--expand needs a percentage from 0 to 1000"};
        // A later --expand replaces an earlier one.
        options.expandPercent = *percent;
      } else if (args[i].size() > 2 && args[i].rfind("--", 0) == 0) {
        throw UsageFailure{"pseudo has no option '" + args[i] + "'"};
      } else {
        files.push_back(args[i]);
      }
    }
    if (files.size() != 2) throw UsageFailure{"pseudo takes an input and an output file"};
    const kvltool::PseudoReport report = kvltool::Pseudo(File(files[0]), File(files[1]), options);
    if (verbose) {
      // Growth in percent: 200 units read and 230 written gives 100 * (1.15 - 1) = +15. A copy
      // that read no units shows 0 instead of dividing by zero.
      const double grown = report.unitsRead == 0 ? 0.0
                                                 : 100.0 * (static_cast<double>(report.unitsWritten) /
                                                                static_cast<double>(report.unitsRead) -
                                                            1.0);
      // The files are named as typed, and %+.0f always prints the sign, as in "+15%".
      std::fprintf(stderr, "kvl: wrote %s: %llu texts of %s, %llu characters, now %llu (%+.0f%%)\n",
                   files[1].c_str(), static_cast<unsigned long long>(report.texts), files[0].c_str(),
                   static_cast<unsigned long long>(report.unitsRead),
                   static_cast<unsigned long long>(report.unitsWritten), grown);
    }
  } else {
    throw UsageFailure{"unknown command '" + command + "'"};
  }
  // A command that completed still ends with status 1 when the library warned during it.
  if (g_warning) {
    Say("the container library warned of a failure (" + kvltool::ErrorNumber(*g_warning) + ")");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Installed before Run, so that warnings and log events raised during any command reach these
  // handlers.
  kvl::SetWarningMessenger(KeepWarning);
  kvl::SetLogEventMessenger(IgnoreLogEvent);
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageFailure& failure) {
    Say(failure.reason + " (kvl --help tells more)");
    return 2;
  } catch (const FileFailure& failure) {
    Say(failure.path + ": " + failure.reason);
  } catch (const kvl::FilterException& failure) {
    Say(kvltool::Reason(failure, kvltool::Side::Reading));
  } catch (const std::bad_alloc&) {
    Say("out of memory");
  } catch (const std::exception& failure) {
    Say(std::string("unexpected failure: ") + failure.what());
  } catch (...) {
    Say("unexpected failure");
  }
  return 1;
}
