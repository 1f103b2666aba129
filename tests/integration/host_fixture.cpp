#include "host_fixture.h"

#include <algorithm>

namespace integration {

HostFixture::HostFixture(xthost::Faults faults) {
  const auto plugins = AppFolder() / "XTensions";
  std::filesystem::create_directories(plugins);
  std::filesystem::create_symlink(DURNO_PLUGIN_PATH, plugins / "Durno.xnt");
  host_ = std::make_unique<xthost::Host>(xthost::Host::Options{AppFolder(), std::move(faults)});
}

std::vector<std::string> HostFixture::Lines(const std::vector<std::string>& kinds) const {
  std::vector<std::string> lines;
  for (const auto& entry : journal().Entries()) {
    if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), entry.kind) == kinds.end()) continue;
    lines.push_back(entry.detail.empty() ? entry.kind : entry.kind + " " + entry.detail);
  }
  return lines;
}

}  // namespace integration
