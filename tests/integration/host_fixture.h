// Loads the real plug-in into the host replacement inside a sandbox: the
// application folder <sandbox>/app holds XTensions/Durno.xnt.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Host.h"
#include "sandbox.h"

namespace integration {

class HostFixture {
 public:
  explicit HostFixture(xthost::Faults faults = {});

  xthost::Host& host() { return *host_; }
  const xthost::Journal& journal() const { return host_->GetJournal(); }
  // "kind detail" lines of the journal, optionally only of the given kinds.
  std::vector<std::string> Lines(const std::vector<std::string>& kinds = {}) const;
  const testing_support::Sandbox& sandbox() const { return sandbox_; }
  std::filesystem::path AppFolder() const { return sandbox_.Root() / "app"; }

 private:
  testing_support::Sandbox sandbox_;
  std::unique_ptr<xthost::Host> host_;
};

}  // namespace integration
