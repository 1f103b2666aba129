// Loads the real plug-in into the host replacement inside a sandbox: the
// application folder <sandbox>/app holds XTensions/Durno.xnt (and durno.ini
// when a test writes one); the registry lives in <sandbox>/registry.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Host.h"
#include "sandbox.h"

namespace integration {

class HostFixture {
 public:
  explicit HostFixture(xthost::Faults faults = {}, const std::filesystem::path& plugin = DURNO_PLUGIN_PATH);
  ~HostFixture();
  HostFixture(const HostFixture&) = delete;
  HostFixture& operator=(const HostFixture&) = delete;

  xthost::Host& host() { return *host_; }
  const xthost::Journal& journal() const { return host_->GetJournal(); }
  // "kind detail" lines of the journal, optionally only of the given kinds,
  // from entry `from` on.
  std::vector<std::string> Lines(const std::vector<std::string>& kinds = {}, std::size_t from = 0) const;
  std::size_t JournalSize() const { return journal().Entries().size(); }
  const testing_support::Sandbox& sandbox() const { return sandbox_; }
  std::filesystem::path AppFolder() const { return sandbox_.Root() / "app"; }
  std::filesystem::path RegistryFolder() const { return sandbox_.Root() / "registry"; }

  // Writes the plug-in's options file (before the plug-in loads).
  void WriteOptions(const std::string& text) const;
  // The options file as it is now.
  std::string Options() const;
  // The plug-in's report log (DurnoLogfile.txt in the current folder).
  std::string ReportLog() const;

 private:
  testing_support::Sandbox sandbox_;
  std::unique_ptr<xthost::Host> host_;
};

// Runs the built xthost with the arguments (shell words) and collects what
// it writes to both its streams, or with `errors` its standard output in
// `output` and its standard error in `*errors`; answers its exit status (-1
// when it did not exit). Needs DURNO_BUILD_DIR, which ctest sets.
int RunXthost(const std::string& arguments, std::string& output, std::string* errors = nullptr);

// Runs a command of the probe build loaded into the fixture's host
// (DurnoProbeRun); its reply, "" when the probe cannot be reached.
std::string RunProbe(HostFixture& fixture, const std::string& command);

// Sets an environment variable for the life of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// How often `part` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& part);
// A file's bytes, "" when it cannot be read.
std::string ReadAll(const std::filesystem::path& file);

}  // namespace integration
