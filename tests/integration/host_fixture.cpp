#include "host_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace integration {

HostFixture::HostFixture(xthost::Faults faults, const std::filesystem::path& plugin) {
  const auto plugins = AppFolder() / "XTensions";
  std::filesystem::create_directories(plugins);
  std::filesystem::create_symlink(plugin, plugins / "Durno.xnt");
  setenv("XT_REGISTRY", RegistryFolder().c_str(), 1);
  host_ = std::make_unique<xthost::Host>(xthost::Host::Options{AppFolder(), std::move(faults)});
}

HostFixture::~HostFixture() {
  host_.reset();
  unsetenv("XT_REGISTRY");
}

std::vector<std::string> HostFixture::Lines(const std::vector<std::string>& kinds, std::size_t from) const {
  std::vector<std::string> lines;
  const auto& entries = journal().Entries();
  for (std::size_t i = from; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), entry.kind) == kinds.end()) continue;
    lines.push_back(entry.detail.empty() ? entry.kind : entry.kind + " " + entry.detail);
  }
  return lines;
}

void HostFixture::WriteOptions(const std::string& text) const {
  std::ofstream(AppFolder() / "XTensions" / "durno.ini", std::ios::binary) << text;
}

std::string HostFixture::Options() const { return ReadAll(AppFolder() / "XTensions" / "durno.ini"); }

std::string HostFixture::ReportLog() const { return ReadAll(sandbox_.Root() / "DurnoLogfile.txt"); }

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace integration
