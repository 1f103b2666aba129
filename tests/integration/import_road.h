// The import road through the real plug-in: " Import Morvane file" picked
// with the open and save choosers answered, and the projects it wrote
// compared with their sources story by story.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace integration {

// Picks " Import Morvane file" with the open chooser answering `container`
// and the save chooser `output` (Windows paths; empty: cancelled); the
// journal entries the import added.
std::vector<std::string> ImportThroughMenu(HostFixture& fixture, const std::string& container,
                                           const std::string& output);

// A project file as JSON (null when it cannot be read).
nlohmann::json ReadProject(const std::filesystem::path& file);

// What a text box's story holds, by the box's item id: the text, each
// character's format written out in full (font name, size, style, colour
// by name and value), the paragraph formats and the special runs; anchored
// items by their item id.
struct StoryDump {
  std::u16string text;
  std::vector<std::string> formats;  // one per character
  std::vector<nlohmann::json> paragraphs;
  std::vector<nlohmann::json> specials;
  bool operator==(const StoryDump&) const = default;
};
// Every text box of the project that begins a story; by item id.
std::map<std::int64_t, StoryDump> DumpStories(const nlohmann::json& project);

// The item ids that carry the plug-in's data tags, and the text items
// that are working boxes (tagged -1 or -2).
std::vector<std::int64_t> TaggedItems(const nlohmann::json& project);

}  // namespace integration
