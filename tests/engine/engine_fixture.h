// The engine's tests: the plug-in activated in the host replacement with a
// small project open, the internal checks and error reports it makes
// collected, and the host's item data at hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "XTension/DebugReport.h"
#include "access_fixture.h"

namespace engine_tests {

// One print layout with two master spreads (A used by the page, B unused)
// and one spread; box 1 shows story 1 (text with hidden markers and an
// anchored box 4), box 2 story 2 ("Second", chained on to box 3), box 5 on
// master A shows story 5 and box 6 on master B story 6; box 8 shows story 7
// ("Rich", character format 2 of many attributes), box 9 story 9 ("Plain
// text", format 0).
// (tests/fixtures/engine.qxp; the same project the integration tests use.)
std::string EngineProjectJson();
// The text of a file of tests/fixtures.
std::string FixtureText(const std::string& name);

class EngineTest : public host_access::HostAccessTest {
 protected:
  EngineTest();
  ~EngineTest() override;

  // Writes the project (the engine project when `json` is empty) and opens it
  // in the host (the plug-in started).
  xthost::model::OpenProject& OpenProject(const std::string& json = {});
  // The bytes the host keeps on an item under a tag (empty for none).
  std::vector<std::uint8_t> ItemData(std::int32_t item, std::uint32_t tag);
  // Loads the plug-in's options from this text (an ini file's lines).
  void SetOptions(const std::string& ini);
  // Internal checks and error reports made since the last call, and cleared.
  std::vector<std::string> TakeReports();

  xthost::model::OpenProject* project = nullptr;

 private:
  std::vector<std::string> reports_;
  DebugTraceSink previousSink_;
};

}  // namespace engine_tests
