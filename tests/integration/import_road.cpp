/*
 * Drives the import menu item and reduces the project it writes to plain values that tests can
 * compare. ImportThroughMenu queues both chooser answers before picking the item, then returns
 * only the journal lines the pick added. ReadProject parses a saved project. DumpStories keys each
 * story by its first box, with formats written out per character. TaggedItems lists the items that
 * still carry either data tag.
 */
#include "import_road.h"

#include <gtest/gtest.h>

#include <set>

#include "ui/MenuBar.h"
#include "ui/UiRecorder.h"

namespace integration {

std::vector<std::string> ImportThroughMenu(HostFixture& fixture, const std::string& container,
                                           const std::string& output) {
  using Paths = std::vector<std::string>;
  // Both answers must be queued before the pick, container first and then output; an empty path
  // queues an empty list.
  fixture.host().Ui().QueueFiles(container.empty() ? Paths{} : Paths{container});
  fixture.host().Ui().QueueFiles(output.empty() ? Paths{} : Paths{output});
  // The journal size is taken before the pick, so the returned lines are only those the import
  // added.
  const std::size_t mark = fixture.JournalSize();
  EXPECT_TRUE(xthost::PickMenuItem(fixture.host(), " Import Morvane file"));
  return fixture.Lines({}, mark);
}

nlohmann::json ReadProject(const std::filesystem::path& file) {
  const std::string bytes = ReadAll(file);
  // With exceptions turned off, malformed text gives a discarded value rather than throwing; an
  // empty or unreadable file gives null.
  return bytes.empty() ? nlohmann::json() : nlohmann::json::parse(bytes, nullptr, false);
}

namespace {

const nlohmann::json* ById(const nlohmann::json& list, std::int64_t id) {
  for (const auto& entry : list) {
    // An entry without an "id" compares as -1, so it matches only a search for -1.
    if (entry.value("id", std::int64_t{-1}) == id) return &entry;
  }
  return nullptr;
}

// Decodes UTF-8 by its lead byte without validating it; for example, 0x1F600 minus 0x10000 is
// 0xF600, which gives the surrogates 0xD83D and 0xDE00.
std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t code = c;
    std::size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The lead byte's payload mask is 0x1F, 0x0F or 0x07 for one, two or three continuation bytes.
    if (extra) code = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    i += extra + 1;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

// A character format with its font and colour written out.
std::string FormatText(const nlohmann::json& project, std::int64_t index) {
  const auto& formats = project.at("characterFormats");
  // An index outside the table gives "?" rather than throwing.
  if (index < 0 || static_cast<std::size_t>(index) >= formats.size()) return "?";
  nlohmann::json format = formats.at(static_cast<std::size_t>(index));
  if (format.contains("font")) {
    if (const auto* font = ById(project.at("fonts"), format["font"].get<std::int64_t>())) format["font"] = *font;
  }
  if (format.contains("colour")) {
    if (const auto* colour = ById(project.at("colours"), format["colour"].get<std::int64_t>())) {
      nlohmann::json named = *colour;
      // The colour's id is dropped so formats compare by the colour's content, while the font
      // keeps its id.
      named.erase("id");
      format["colour"] = named;
    }
  }
  return format.dump();
}

}  // namespace

std::map<std::int64_t, StoryDump> DumpStories(const nlohmann::json& project) {
  std::map<std::int64_t, StoryDump> dumps;
  // Any box named as another's "next" continues a chain and is skipped, so each chain is dumped
  // once, under its first box.
  std::set<std::int64_t> following;
  for (const auto& item : project.at("items")) {
    if (item.contains("next")) following.insert(item["next"].get<std::int64_t>());
  }
  for (const auto& item : project.at("items")) {
    if (item.value("kind", "") != "text" || !item.contains("story")) continue;
    const std::int64_t id = item["id"].get<std::int64_t>();
    if (following.count(id)) continue;
    const auto* story = ById(project.at("stories"), item["story"].get<std::int64_t>());
    if (!story) continue;
    StoryDump dump;
    dump.text = Utf16(story->value("text", ""));
    for (const auto& run : story->value("styleRuns", nlohmann::json::array())) {
      const std::string format = FormatText(project, run.at(0).get<std::int64_t>());
      // Each run is [format index, length] and is expanded per character; for example,
      // [[0,2],[1,3]] gives five entries.
      for (std::int64_t k = 0; k < run.at(1).get<std::int64_t>(); ++k) dump.formats.push_back(format);
    }
    for (const auto& paragraph : story->value("paragraphs", nlohmann::json::array())) {
      const auto index = paragraph.get<std::size_t>();
      const auto& formats = project.at("paragraphFormats");
      // A paragraph index past the table is kept as the bare number.
      dump.paragraphs.push_back(index < formats.size() ? formats.at(index) : nlohmann::json(index));
    }
    for (const auto& special : story->value("specials", nlohmann::json::array())) dump.specials.push_back(special);
    dumps.emplace(id, std::move(dump));
  }
  return dumps;
}

std::vector<std::int64_t> TaggedItems(const nlohmann::json& project) {
  std::vector<std::int64_t> tagged;
  for (const auto& item : project.at("items")) {
    const auto data = item.value("data", nlohmann::json::object());
    // The tags are stored as hex-string keys in the item's "data" object.
    if (data.contains("0x08414B42") || data.contains("0x09414B42")) tagged.push_back(item["id"].get<std::int64_t>());
  }
  return tagged;
}

}  // namespace integration
