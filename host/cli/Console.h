// What the command line shows, and where. Standard output carries results
// (and the journal when it is asked for there), standard error the
// command line's own messages. What the plug-ins print on the process's
// console (their log echoes, memory reports, server banners) is for a
// developer: it shows only with --verbose.
#pragma once

#include <unistd.h>

#include <cstdio>

namespace xthost {

// How much the command line says: --quiet only errors; the default adds
// results and progress on a terminal; --verbose adds progress off a terminal,
// which options file is read, and the plug-ins' console output.
enum class Verbosity { Quiet, Normal, Verbose };

// For as long as it lives, points the process's standard output and error
// at the plug-ins' console: nowhere below Verbose, standard error with
// Verbose (standard output stays for results and the journal). Messages()
// stays the real standard error throughout.
class PluginConsole {
 public:
  explicit PluginConsole(Verbosity verbosity);
  ~PluginConsole();
  PluginConsole(const PluginConsole&) = delete;
  PluginConsole& operator=(const PluginConsole&) = delete;

  // The real standard error, for the command line's own lines while the
  // plug-ins run (the progress display).
  std::FILE* Messages() const { return messages_; }
  // The real standard output, for the journal while the plug-ins run.
  int Output() const { return savedOut_ >= 0 ? savedOut_ : STDOUT_FILENO; }
  // Gives the process its standard streams back.
  void Restore();

 private:
  int savedOut_ = -1;
  int savedErr_ = -1;
  std::FILE* messages_ = stderr;
};

}  // namespace xthost
