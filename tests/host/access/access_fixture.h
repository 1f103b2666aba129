// The plug-in's own code, linked into the test, activated through the host
// replacement inside a sandbox (mapped as C:, with the registry in it), so
// its host tables are bound by its real registration and its wrappers can be
// called directly. Tests
// may replace host entries before Start() and read the host's state and
// journal after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Host.h"
#include "model/HostState.h"
#include "sandbox.h"
#include "xtapi/filespec.h"
#include "xtapi/tables.h"

namespace host_access {

class HostAccessTest : public testing::Test {
 protected:
  HostAccessTest();
  ~HostAccessTest() override;

  // Activates the plug-in (asserting that registration succeeded).
  void Start();

  xthost::Host& host() { return *host_; }
  xthost::model::HostState& state() { return host_->State(); }
  xthost::Faults& faults() { return host_->GetFaults(); }
  const testing_support::Sandbox& sandbox() const { return sandbox_; }

  // The journal lines of the given kinds ("kind detail").
  std::vector<std::string> Lines(const std::vector<std::string>& kinds) const;
  // Copies a sample project into the sandbox under `windowsPath`.
  void CopySample(const std::string& sample, const std::string& windowsPath) const;
  // Opens a project file in the host (as the user would) and asserts success.
  xthost::model::OpenProject& OpenInHost(const std::string& windowsPath);
  // Every host string, file object, file reference and converter is gone.
  void ExpectNoHostObjectsLeft();
  // Writes a project file (JSON text) into the sandbox.
  void WriteProject(const std::string& windowsPath, const std::string& json) const;

  // The host's own entry of a table, as a plug-in would get it.
  template <typename E>
  typename E::Fn HostEntryOf() {
    std::vector<std::uint32_t> list = {xtapi::kSelectorListHeader};
    for (std::uint32_t k = 1; k <= static_cast<std::uint32_t>(E::kIndex); ++k) list.push_back(k);
    return xtapi::TableEntry<typename E::Fn>(
        host().Tables().Build(E::kTable, list.data(), static_cast<std::uint32_t>(list.size())), E::kIndex);
  }
  // Puts another function in place of a host entry (before Start()).
  template <typename E>
  void ReplaceEntry(typename E::Fn entry) {
    host().Tables().Define(E::kTable, static_cast<std::uint32_t>(E::kIndex), entry);
  }

 private:
  testing_support::Sandbox sandbox_;
  std::optional<std::string> previousRegistry_;
  std::unique_ptr<xthost::Host> host_;
  bool started_ = false;
};

// Captures what the plug-in writes to its report log while it lives.
class ReportLogCapture {
 public:
  ReportLogCapture();
  ~ReportLogCapture();
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

// The four characters of a code in file order ("QXP" and a zero byte...).
std::string CodeBytes(std::uint32_t code);

}  // namespace host_access
