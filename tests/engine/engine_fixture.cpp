/*
 * Sets up the engine tests: each test's debug trace sink is swapped for one that collects report
 * texts and is restored on teardown. OpenProject writes a project (the fixtures' engine project
 * when none is given), starts the host and keeps the opened project, which ItemData then reads, so
 * OpenProject must come first.
 */
#include "engine_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PluginOptions.h"

namespace engine_tests {

// The replaced sink is kept so the destructor can put it back.
EngineTest::EngineTest() {
  previousSink_ = SetDebugTraceSink([this](const DebugReport& report) { reports_.push_back(report.text); });
}

EngineTest::~EngineTest() { SetDebugTraceSink(previousSink_); }

std::string FixtureText(const std::string& name) {
  std::ifstream in(std::filesystem::path(DURNO_FIXTURES_DIR) / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string EngineProjectJson() { return FixtureText("engine.qxp"); }

xthost::model::OpenProject& EngineTest::OpenProject(const std::string& json) {
  WriteProject("C:\\engine.qxp", json.empty() ? EngineProjectJson() : json);
  Start();
  project = &OpenInHost("C:\\engine.qxp");
  return *project;
}

// at() throws std::out_of_range for an unknown item, while an absent tag gives empty bytes.
std::vector<std::uint8_t> EngineTest::ItemData(std::int32_t item, std::uint32_t tag) {
  const auto& data = project->project.items.at(item).itemData;
  const auto found = data.find(tag);
  return found == data.end() ? std::vector<std::uint8_t>{} : found->second;
}

void EngineTest::SetOptions(const std::string& ini) {
  sandbox().WriteFile("C:\\XTensions\\durno.ini", ini);
  ASSERT_TRUE(GlobalPluginOptions().Load("C:\\XTensions\\durno.ini"));
}

// std::exchange hands back the collected texts and leaves the list empty, so each call sees only
// newer reports.
std::vector<std::string> EngineTest::TakeReports() { return std::exchange(reports_, {}); }

}  // namespace engine_tests
